// What the database would refuse, told before anything is written: whether a
// column takes a value, judged by the column's type and declared size the
// way the record sources convert it, with a message in the user's words
// that names the field. And how the dialog's number boxes are read.
#pragma once

#include <string>
#include <string_view>

#include "src/base/locale.h"
#include "src/base/variant.h"
#include "src/host/records.h"

namespace arv::save {

// Why `column` of `rows` would not take `value`, naming the field as the
// user knows it; empty when the column takes it. A text longer than its
// column, a date text that is no date under the locale, a text that is no
// number for a numeric column, a number outside the column's range and a
// fraction for a whole-number column are refused.
std::string Refusal(const host::RecordSet& rows, std::string_view column,
                    const base::Variant& value, std::string_view field, const base::Locale& locale);

// The numeric value of a text as the runtime reads it (the number at its
// start, blanks skipped, 0 when there is none), taking the locale's decimal
// separator as well as a point.
double NumericValue(std::string_view text, const base::Locale& locale);

}  // namespace arv::save
