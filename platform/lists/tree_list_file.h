// The list of a presentation's trees as a file to hand out: a workbook
// (.xlsx: a sheet "Alle bomen" and one per inspector, dates as dates, the
// header row frozen, an autofilter, columns as wide as their texts) or a
// text file for any spreadsheet program (.csv: UTF-8 with a byte-order mark;
// under nl-NL ';' between fields and a decimal comma, under en-US ',' and a
// point). Either replaces the file whole, or leaves it as it was.
#pragma once

#include <filesystem>
#include <string>

#include "src/base/locale.h"
#include "src/presentation/tree_list.h"

namespace arv::lists {

// The format by the file's extension; any other is an error.
void WriteTreeList(const std::filesystem::path& file, const presentation::TreeList& list,
                   const base::Locale& locale);

std::string CsvText(const presentation::TreeList& list, const base::Locale& locale);

// True for the extensions WriteTreeList takes, in any letter case.
bool IsListFile(const std::filesystem::path& file);

}  // namespace arv::lists
