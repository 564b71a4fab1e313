/*
 * Provides, as SQLite functions, the dialect operations that translated SQL calls: date to text,
 * emptiness, list membership, between, case-sensitive containment and the dialect's +. List
 * membership and between share one comparison that gives no result when either side is NULL.
 * RegisterFunctions adds them all to a connection and hands each the locale pointer as user data.
 * The date functions read that pointer on every call, so the locale must live as long as the
 * connection can run them.
 */
#include "platform/sqlite/functions.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::sqlite {

namespace {

// The text is fetched before its byte count, as SQLite needs for the count to fit that text; a
// null text gives an empty view.
std::string_view Text(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text == nullptr ? std::string_view() : std::string_view(text, sqlite3_value_bytes(value));
}

void Fail(sqlite3_context* context, const std::string& message) {
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

bool IsNumber(int type) {
  return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// The dialect's comparison: numbers by value, texts without their trailing
// blanks. A number and a text are never equal; like SQLite, the number sorts
// first, so one odd value in an untyped column cannot stop a whole query.
// Nothing when either side is NULL.
std::optional<int> Compare(sqlite3_value* a, sqlite3_value* b) {
  const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return std::nullopt;
  // A number against a text never compares equal: 5 against 'abc' gives -1.
  if (IsNumber(ta) != IsNumber(tb)) return IsNumber(ta) ? -1 : 1;
  if (IsNumber(ta)) {
    // Two integers compare exactly as 64-bit values; if either side is a float, both compare as
    // doubles.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      const sqlite3_int64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Trailing blanks are cut first, so 'ab  ' and 'ab' are equal.
  const int c = base::TrimRight(Text(a)).compare(base::TrimRight(Text(b)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void InList(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 2) return Fail(context, "inlist needs a value and at least one candidate");
  bool unknown = false;
  for (int i = 1; i < argc; ++i) {
    const std::optional<int> c = Compare(argv[0], argv[i]);
    // A match wins over an unknown: inlist(3, NULL, 3) is 1, inlist(3, NULL, 4) is NULL and
    // inlist(3, 4) is 0.
    if (c == 0) return sqlite3_result_int(context, 1);
    unknown = unknown || !c;
  }
  if (unknown) return sqlite3_result_null(context);
  sqlite3_result_int(context, 0);
}

void Between(sqlite3_context* context, int, sqlite3_value** argv) {
  const std::optional<int> low = Compare(argv[0], argv[1]);
  const std::optional<int> high = Compare(argv[0], argv[2]);
  if (!low || !high) return sqlite3_result_null(context);
  // Both bounds are inclusive. The function is registered with exactly three arguments, so argv[2]
  // always exists.
  sqlite3_result_int(context, *low >= 0 && *high <= 0 ? 1 : 0);
}

// a $ b, case-sensitive; an empty text is contained in nothing.
void Contains(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return sqlite3_result_null(context);
  }
  const std::string needle(Text(argv[0]));
  const std::string_view haystack = Text(argv[1]);
  // The first argument is the needle and the second the haystack, and the bytes must match
  // exactly, case included.
  sqlite3_result_int(context,
                     !needle.empty() && haystack.find(needle) != std::string_view::npos ? 1 : 0);
}

// a + b + ... of the dialect, from the left: texts are joined and numbers
// added; a text and a number do not mix. NULL when any part is NULL.
void Plus(sqlite3_context* context, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(context);
  }
  // The first argument decides between joining and adding, and an argument of the other kind is an
  // error naming both values. For example, 'a' + 1 fails.
  const bool text = !IsNumber(sqlite3_value_type(argv[0]));
  for (int i = 1; i < argc; ++i) {
    if (IsNumber(sqlite3_value_type(argv[i])) == text) {
      sqlite3_value* t = argv[text ? 0 : i];
      sqlite3_value* n = argv[text ? i : 0];
      return Fail(context, "+ cannot join the text " + base::Quoted(Text(t)) + " and the number " +
                               std::string(Text(n)) + ": it joins texts or adds numbers");
    }
  }
  if (text) {
    std::string joined;
    for (int i = 0; i < argc; ++i) joined += Text(argv[i]);
    return sqlite3_result_text(context, joined.data(), static_cast<int>(joined.size()),
                               SQLITE_TRANSIENT);
  }
  // Whole numbers stay whole until they would overflow, as with SQLite's +.
  sqlite3_int64 whole = 0;
  int i = 0;
  // Integers are summed until one would overflow or a non-integer appears. Then the whole sum is
  // redone in doubles from the first argument, so 9223372036854775807 + 1 gives a float.
  for (; i < argc && sqlite3_value_type(argv[i]) == SQLITE_INTEGER; ++i) {
    const sqlite3_int64 v = sqlite3_value_int64(argv[i]);
    if (v > 0 ? whole > std::numeric_limits<sqlite3_int64>::max() - v
              : whole < std::numeric_limits<sqlite3_int64>::min() - v) {
      break;
    }
    whole += v;
  }
  if (i == argc) return sqlite3_result_int64(context, whole);
  double sum = 0;
  for (int k = 0; k < argc; ++k) sum += sqlite3_value_double(argv[k]);
  sqlite3_result_double(context, sum);
}

void Empty(sqlite3_context* context, int, sqlite3_value** argv) {
  bool empty = false;
  // NULL counts as not empty, so empty(NULL) is 0. A text of blanks only is empty.
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      empty = sqlite3_value_int64(argv[0]) == 0;
      break;
    case SQLITE_FLOAT:
      empty = sqlite3_value_double(argv[0]) == 0;
      break;
    case SQLITE_TEXT:
      empty = base::TrimRight(Text(argv[0])).empty();
      break;
    default:
      // Any other value, a blob, is empty only when it has no bytes.
      empty = sqlite3_value_bytes(argv[0]) == 0;
  }
  sqlite3_result_int(context, empty ? 1 : 0);
}

// ttoc(t[, 1]) and dtoc(d[, 1]): with 1 the fixed sortable text, otherwise
// the user's short date (and time).
template <bool kWithTime>
void DateText(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const char* name = kWithTime ? "ttoc" : "dtoc";
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  const std::string_view stored = Text(argv[0]);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    return Fail(context, std::string(name) + ": " + base::Quoted(stored) + " is not a date");
  }
  // A blank stored date gives an empty text rather than an error.
  if (base::TrimRight(stored).empty()) return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
  const auto date = base::ParseYearFirst(stored, base::YearFirstForm::kStored);
  if (!date) {
    return Fail(context, std::string(name) + ": " + base::Quoted(stored) + " is not a date");
  }
  std::string text;
  // With 1 the result is fixed-width digits, such as 20240201 for dtoc. Otherwise it is the
  // locale's short date, and ttoc adds the long time after a space.
  if (argc > 1 && sqlite3_value_int(argv[1]) == 1) {
    text = base::FormatDate(date->value, kWithTime ? "yyyymmddhhnnss" : "yyyymmdd");
  } else {
    const auto* locale = static_cast<const base::Locale*>(sqlite3_user_data(context));
    text = locale->ShortDate(date->value);
    if (kWithTime) {
      text += ' ';
      text += locale->LongTime(date->value);
    }
  }
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

void RegisterFunctions(sqlite3* db, const base::Locale* locale) {
  struct Function {
    const char* name;
    int arguments;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
  };
  // ttoc and dtoc are registered once for one argument and once for two, because SQLite keys a
  // function by name and argument count; -1 accepts any number of arguments.
  const Function functions[] = {
      {"ttoc", 1, DateText<true>},
      {"ttoc", 2, DateText<true>},
      {"dtoc", 1, DateText<false>},
      {"dtoc", 2, DateText<false>},
      {"empty", 1, Empty},
      {"inlist", -1, InList},
      {dialect::kBetweenFunction, 3, Between},
      {dialect::kContainsFunction, 2, Contains},
      {dialect::kPlusFunction, -1, Plus},
  };
  for (const Function& f : functions) {
    const int rc = sqlite3_create_function_v2(
        db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
        const_cast<base::Locale*>(locale), f.call, nullptr, nullptr, nullptr);
    // Stops at the first failure, and the functions registered before it stay registered.
    if (rc != SQLITE_OK) {
      throw base::Error(std::string("Cannot register the function ") + f.name + ": " +
                        sqlite3_errstr(rc));
    }
  }
}

}  // namespace arv::sqlite
