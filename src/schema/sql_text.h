// Putting values into SQL text: every value goes through one of these, so a
// cultivar name like Prunus serrulata 'Kanzan' cannot end a literal early.
#pragma once

#include <string>
#include <string_view>

#include "src/base/variant.h"

namespace arv::schema {

// A text literal: between single quotes, each apostrophe doubled.
std::string Quote(std::string_view text);

// A number literal in the database's own notation (decimal point, no
// grouping), whatever the user's locale; NULL for a NULL value. Raises a type
// mismatch for a value that is no number.
std::string SqlNumber(const base::Variant& value);

}  // namespace arv::schema
