#include "src/schema/sql_text.h"

#include "src/base/error.h"

namespace arv::schema {

std::string Quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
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
