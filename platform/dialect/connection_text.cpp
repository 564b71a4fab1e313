/*
 * Splits the text at semicolons into name=value options keyed by lower-cased name. It then takes
 * out Driver, SourceDB and SourceType, checks every remaining option against kOptions, and last
 * looks on disk for the container file or for the free-table folder and its SQLite file. Each
 * failure raises base::Error; nothing is opened or created.
 */
#include "platform/dialect/connection_text.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "src/base/error.h"
#include "src/base/variant.h"

namespace arv::dialect {

namespace {

// Compared with the lower-cased Driver value, so any case of the name matches.
constexpr char kDriver[] = "microsoft visual foxpro driver";

base::Error Bad(std::string_view text, const std::string& why) {
  return base::Error("Invalid connection text \"" + std::string(text) + "\": " + why);
}

// Options a data control may carry, with the values this driver honours: the
// database is always shared, NULLs pass, deleted rows stay hidden (SQLite
// deletes for real) and text compares in byte order.
struct Option {
  const char* name;     // in lower case: names and values ignore case
  const char* allowed;  // nullptr: any value
};
constexpr Option kOptions[] = {
    {"uid", nullptr},       {"pwd", nullptr}, {"exclusive", "no"}, {"backgroundfetch", nullptr},
    {"collate", "machine"}, {"null", "yes"},  {"deleted", "yes"},
};

struct Given {
  std::string name;  // as written, for the messages
  std::string value;
};

}  // namespace

ConnectionTarget ParseConnectionText(std::string_view text) {
  std::map<std::string, Given> values;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t eq = text.find('=', i);
    const std::size_t semi = text.find(';', i);
    // A segment with no '=' before its ';': blank ones, as in ";;", are skipped, and any other
    // text is refused.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      const std::string_view rest =
          text.substr(i, semi == std::string_view::npos ? semi : semi - i);
      if (!base::Trim(rest).empty()) throw Bad(text, "\"" + std::string(rest) + "\" has no '='");
      i = semi == std::string_view::npos ? text.size() : semi + 1;
      continue;
    }
    const std::string key = base::Trim(text.substr(i, eq - i));
    std::size_t end;
    std::string value;
    // A value is braced only when '{' follows '=' directly; an unbraced value is kept untrimmed,
    // spaces included.
    if (eq + 1 < text.size() && text[eq + 1] == '{') {
      // A braced value may hold ';' (a driver name, a path).
      const std::size_t close = text.find('}', eq + 1);
      if (close == std::string_view::npos) throw Bad(text, "the value of " + key + " lacks '}'");
      // The first '}' ends it, so the value cannot itself hold '}': Driver={A;B} gives A;B.
      value = std::string(text.substr(eq + 2, close - eq - 2));
      end = text.find(';', close);
      // Only blanks may stand between '}' and the next ';'.
      if (!base::Trim(text.substr(close + 1, end == std::string_view::npos ? end : end - close - 1))
               .empty()) {
        throw Bad(text, "text after the braced value of " + key);
      }
    } else {
      end = text.find(';', eq);
      value = std::string(text.substr(eq + 1, end == std::string_view::npos ? end : end - eq - 1));
    }
    if (key.empty()) throw Bad(text, "an option without a name");
    // Names compare lower-cased, so UID and uid together count as given twice.
    if (!values.emplace(base::LCase(key), Given{key, value}).second) {
      throw Bad(text, key + " is given twice");
    }
    i = end == std::string_view::npos ? text.size() : end + 1;
  }

  // Removes what it takes, so the loop below sees only the options left, and Driver, SourceDB and
  // SourceType need no entry in kOptions.
  const auto take = [&](const char* key) -> std::string {
    const auto it = values.find(base::LCase(key));
    if (it == values.end()) throw Bad(text, std::string(key) + " is missing");
    std::string value = it->second.value;
    values.erase(it);
    return value;
  };
  if (base::LCase(take("Driver")) != kDriver) {
    throw Bad(text, "unknown driver; expected {Microsoft Visual FoxPro Driver}");
  }
  ConnectionTarget target;
  target.source_db = take("SourceDB");
  if (target.source_db.empty()) throw Bad(text, "SourceDB is empty");
  const std::string type = base::LCase(take("SourceType"));
  if (type == "dbc") {
    target.kind = ConnectionTarget::Kind::kContainer;
  } else if (type == "dbf") {
    target.kind = ConnectionTarget::Kind::kFreeTables;
  } else {
    throw Bad(text, "SourceType must be DBC or DBF");
  }
  // An option with a fixed value must match it ignoring case: Exclusive=NO passes, Exclusive=Yes
  // is refused.
  for (const auto& [key, given] : values) {
    const Option* option = nullptr;
    for (const Option& o : kOptions) {
      if (key == o.name) option = &o;
    }
    if (option == nullptr) throw Bad(text, "unknown option " + given.name);
    if (option->allowed != nullptr && base::LCase(given.value) != option->allowed) {
      throw Bad(text,
                given.name + "=" + given.value + " is not supported; only " + option->allowed);
    }
  }

  namespace fs = std::filesystem;
  // With the error_code overloads, a path that cannot be examined counts as missing rather than
  // throwing a filesystem error.
  std::error_code ec;
  const fs::path source(target.source_db);
  if (target.kind == ConnectionTarget::Kind::kContainer) {
    if (!fs::is_regular_file(source, ec)) {
      throw base::Error("Database container " + target.source_db + " does not exist");
    }
    target.database_file = target.source_db;
  } else {
    if (!fs::is_directory(source, ec)) {
      throw base::Error("Free-table folder " + target.source_db + " does not exist");
    }
    // For free tables the SQLite file is kFreeTablesFile inside the folder, not the folder itself.
    const fs::path file = source / kFreeTablesFile;
    if (!fs::is_regular_file(file, ec)) {
      throw base::Error("Free-table folder " + target.source_db + " holds no " + kFreeTablesFile +
                        " (" + file.string() + ")");
    }
    target.database_file = file.string();
  }
  return target;
}

}  // namespace arv::dialect
