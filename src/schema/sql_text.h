// Putting values into SQL text: every value goes through one of these, so a
// cultivar name like Prunus serrulata 'Kanzan' cannot end a literal early.
#pragma once

#include <string>
#include <string_view>

#include "src/base/variant.h"

namespace arv::schema {

// A text literal: between single quotes, each apostrophe doubled.
std::string Quote(std::string_view text);

// A table or column name between double quotes, each double quote doubled,
// for names that come from the configuration or are keywords (`default`).
std::string QuoteName(std::string_view name);

// A number literal in the database's own notation (decimal point, no
// grouping), whatever the user's locale; NULL for a NULL value. Raises a type
// mismatch for a value that is no number.
std::string SqlNumber(const base::Variant& value);

}  // namespace arv::schema
