// Making a new, empty database: a project container or a free-table store.
// The record sources never create a database; this is the one place that
// does, on purpose.
#pragma once

#include <string>

namespace arv::sqlite {

// Creates the SQLite file `path` and runs `ddl` in it, all or nothing. Raises
// an error naming the path when the file already exists (it is never
// overwritten) or the DDL fails; a failed creation leaves no file behind.
void CreateDatabase(const std::string& path, const std::string& ddl);

}  // namespace arv::sqlite
