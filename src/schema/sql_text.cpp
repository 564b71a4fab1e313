#include "src/schema/sql_text.h"

#include "src/base/error.h"

namespace arv::schema {

namespace {

// Between two marks, each mark inside doubled: the one escaping rule of SQL.
std::string Enclose(std::string_view text, char mark) {
  std::string out(1, mark);
  for (char c : text) {
    out += c;
    if (c == mark) out += mark;
  }
  out += mark;
  return out;
}

}  // namespace

std::string Quote(std::string_view text) {
  return Enclose(text, '\'');
}

std::string QuoteName(std::string_view name) {
  return Enclose(name, '"');
}

std::string SqlNumber(const base::Variant& value) {
  if (value.IsNull()) return "NULL";
  if (const auto* text = value.As<std::string>()) {
    // A number stored as text must still read as one in the C notation.
    return base::CStr(base::Variant(base::ParseNumber(*text, base::Locale::English())),
                      base::Locale::English());
  }
  if (!value.IsNumeric() && value.Type() != base::VarType::kBoolean) {
    throw base::TypeMismatchError("not a number");
  }
  return base::CStr(base::Variant(base::CDbl(value, base::Locale::English())),
                    base::Locale::English());
}

}  // namespace arv::schema
