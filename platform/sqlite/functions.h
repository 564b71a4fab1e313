// The dialect's functions that SQLite lacks, registered on each connection:
// ttoc, dtoc, empty, inlist and between(x, lo, hi).
#pragma once

#include "src/base/locale.h"

struct sqlite3;

namespace arv::sqlite {

// `locale` formats ttoc(x) and dtoc(x) without the argument 1; it must
// outlive the connection.
void RegisterFunctions(sqlite3* db, const base::Locale* locale);

}  // namespace arv::sqlite
