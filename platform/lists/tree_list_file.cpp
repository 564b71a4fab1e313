/*
 * Writes a TreeList as .csv or .xlsx, chosen by file extension regardless of case. CSV is built in
 * memory with a separator suited to the locale. XLSX is built with libxlsxwriter in a private
 * temporary folder: first a sheet of all rows, then one per distinct value of the inspector
 * column. Its bytes are read back from there. Both routes hand the finished bytes to
 * os::ReplaceFile under the description "the list".
 */
#include "platform/lists/tree_list_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "platform/os/file_system.h"
#include "platform/os/replace_file.h"
#include "src/base/error.h"
#include "src/base/variant.h"

namespace arv::lists {

namespace fs = std::filesystem;
using presentation::ListCell;
using presentation::TreeList;

namespace {

std::string Extension(const fs::path& file) {
  return base::LCase(file.extension().string());
}

std::string NumberText(double value, const base::Locale& locale) {
  // Whole values below 1e15 print without decimals: 42.0 gives "42". Values like 2.5 or 1e16 go
  // through base::FormatNumber with the locale.
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return base::FormatNumber(value, locale);
}

// Numbers and dates are never quoted. Text is quoted when it holds a quote, CR, LF or the
// separator, or starts or ends with a space; inner quotes are doubled, so a"b becomes "a""b".
std::string CsvField(const ListCell& cell, const base::Locale& locale, char separator) {
  switch (cell.kind) {
    case ListCell::Kind::kEmpty:
      return {};
    case ListCell::Kind::kNumber:
      return NumberText(cell.number, locale);
    case ListCell::Kind::kDate:
      return locale.ShortDate(cell.date);
    case ListCell::Kind::kText:
      break;
  }
  const std::string& text = cell.text;
  const bool quoted = text.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
                      text.front() == ' ' || text.back() == ' ';
  if (!quoted) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Characters, not bytes, for a column's width.
std::size_t Characters(std::string_view text) {
  // Counts bytes that are not UTF-8 continuation bytes: "é", two bytes, counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A sheet name Excel takes: at most 31 characters, none of []:*?/\, not
// empty, unique regardless of case.
std::string SheetName(std::string name, std::map<std::string, int>& taken) {
  // Forbidden characters and control bytes become '_' before the leading apostrophes are removed.
  for (char& c : name) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  if (name.empty()) name = "Zonder controleur";
  // Cuts only at a character's first byte, so a multi-byte character is never split, then drops
  // apostrophes the cut leaves at the end.
  const auto cut = [](std::string text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters) {
        text.resize(i);
        break;
      }
    }
    while (!text.empty() && text.back() == '\'') text.pop_back();
    return text;
  };
  name = cut(name, 31);
  std::string unique = name;
  // Suffixes count up from 2, with the base cut to leave room: "Jan" taken gives "Jan (2)", then
  // "Jan (3)"; a 31-character name is cut to 27 before " (2)".
  for (int number = 2; taken.count(base::LCase(unique)) != 0; ++number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    unique = cut(name, 31 - suffix.size()) + suffix;
  }
  // Keys are lowercased so that names differing only in case collide; only a key's presence is
  // checked.
  taken[base::LCase(unique)] = 1;
  return unique;
}

class Workbook {
 public:
  // Formats are made once per workbook: bold for header cells and a date format chosen by
  // locale.day_first.
  Workbook(const fs::path& file, const base::Locale& locale) : file_(file) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    workbook_ = workbook_new_opt(file.string().c_str(), &options);
    if (workbook_ == nullptr) throw base::Error("cannot make the workbook " + file.string());
    header_ = workbook_add_format(workbook_);
    format_set_bold(header_);
    date_ = workbook_add_format(workbook_);
    format_set_num_format(date_, locale.day_first ? "dd-mm-yyyy" : "mm/dd/yyyy");
  }
  ~Workbook() {
    if (workbook_ != nullptr) workbook_close(workbook_);
  }

  // Headers go in row 0 and data from row 1; each column's width is tracked in characters as cells
  // are written.
  void Sheet(const std::string& name, const TreeList& list,
             const std::vector<const std::vector<ListCell>*>& rows) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet == nullptr) throw base::Error("cannot add the sheet '" + name + "'");
    std::vector<std::size_t> widths(list.headers.size());
    for (std::size_t c = 0; c < list.headers.size(); ++c) {
      Check(worksheet_write_string(sheet, 0, Col(c), list.headers[c].c_str(), header_));
      widths[c] = Characters(list.headers[c]);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto row = static_cast<lxw_row_t>(r + 1);
      for (std::size_t c = 0; c < rows[r]->size(); ++c) {
        const ListCell& cell = (*rows[r])[c];
        switch (cell.kind) {
          case ListCell::Kind::kEmpty:
            break;
          case ListCell::Kind::kText:
            // A string cell, never a formula, whatever the text begins with.
            Check(worksheet_write_string(sheet, row, Col(c), cell.text.c_str(), nullptr));
            widths[c] = std::max(widths[c], Characters(cell.text));
            break;
          case ListCell::Kind::kNumber:
            Check(worksheet_write_number(sheet, row, Col(c), cell.number, nullptr));
            // to_string prints six decimals: 12.5 gives "12.500000", 9 characters, so 2 is
            // counted.
            widths[c] = std::max<std::size_t>(widths[c], std::to_string(cell.number).size() - 7);
            break;
          case ListCell::Kind::kDate: {
            const base::DateParts p = cell.date.Parts();
            lxw_datetime when{p.year, p.month,  p.day,
                              p.hour, p.minute, static_cast<double>(p.second)};
            Check(worksheet_write_datetime(sheet, row, Col(c), &when, date_));
            widths[c] = std::max<std::size_t>(widths[c], 10);
            break;
          }
        }
      }
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // Capped at 60 characters plus 2: a longest value of 80 gives 62, one of 5 gives 7.
      const double width = static_cast<double>(std::min<std::size_t>(widths[c], 60) + 2);
      Check(worksheet_set_column(sheet, Col(c), Col(c), width, nullptr));
    }
    // Freezes the header row; the filter spans the header through the last data row.
    worksheet_freeze_panes(sheet, 1, 0);
    Check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()),
                               Col(list.headers.size() - 1)));
  }

  void Close() {
    // The pointer is cleared before the result is checked, so the destructor does not close again
    // after a thrown error.
    const lxw_error error = workbook_close(workbook_);
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR) {
      throw base::Error("cannot write the workbook " + file_.string() + ": " + lxw_strerror(error));
    }
  }

 private:
  static lxw_col_t Col(std::size_t column) { return static_cast<lxw_col_t>(column); }
  void Check(lxw_error error) const {
    if (error != LXW_NO_ERROR) {
      throw base::Error("cannot write the workbook " + file_.string() + ": " + lxw_strerror(error));
    }
  }

  fs::path file_;
  lxw_workbook* workbook_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* date_ = nullptr;
};

// The workbook library writes to a name of its own choosing; it writes into
// a private folder, and the finished file replaces the list as any file the
// system replaces.
void WriteXlsx(const fs::path& file, const TreeList& list, const base::Locale& locale) {
  std::random_device random;
  fs::path folder;
  // Draws names until create_directory reports a new folder; it returns false for one that already
  // exists.
  for (;;) {
    folder = fs::temp_directory_path() / ("arv-list-" + std::to_string(random()));
    if (fs::create_directory(folder)) break;
  }
  // Removes the folder and everything in it on every exit, thrown errors included; a failure to
  // remove is ignored through the error_code.
  struct Gone {
    fs::path folder;
    ~Gone() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } gone{folder};
  const fs::path made = folder / "list.xlsx";
  {
    Workbook book(made, locale);
    std::vector<const std::vector<ListCell>*> all;
    std::map<std::string, std::vector<const std::vector<ListCell>*>> by_inspector;
    for (const auto& row : list.rows) {
      all.push_back(&row);
      // std::map orders the inspectors by their text. Because the all-rows sheet claims its name
      // first, an inspector of that name gets " (2)", and empty inspector text gets SheetName's
      // fallback.
      by_inspector[row[list.inspector_column].text].push_back(&row);
    }
    std::map<std::string, int> taken;
    book.Sheet(SheetName("Alle bomen", taken), list, all);
    for (const auto& [inspector, rows] : by_inspector) {
      book.Sheet(SheetName(inspector, taken), list, rows);
    }
    book.Close();
  }
  // Required by ReadFile; its value is not used.
  os::Fingerprint ignored;
  const std::string bytes = os::ReadFile(os::FileSystem::Real(), made, ignored);
  os::ReplaceFile(
      os::FileSystem::Real(), file, [&bytes](const os::Sink& sink) { sink(bytes); }, "the list");
}

}  // namespace

bool IsListFile(const fs::path& file) {
  const std::string extension = Extension(file);
  return extension == ".csv" || extension == ".xlsx";
}

std::string CsvText(const TreeList& list, const base::Locale& locale) {
  // A decimal comma cannot separate fields as well.
  const char separator = locale.decimal_separator == ',' ? ';' : ',';
  // Starts with the UTF-8 byte order mark; every line, headers included, ends in CR LF.
  std::string out = "\xEF\xBB\xBF";
  const auto line = [&](const std::vector<ListCell>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c != 0) out += separator;
      out += CsvField(cells[c], locale, separator);
    }
    out += "\r\n";
  };
  std::vector<ListCell> headers;
  for (const std::string& header : list.headers) headers.push_back(ListCell::Text(header));
  line(headers);
  for (const auto& row : list.rows) line(row);
  return out;
}

// An unknown extension throws before any file is touched.
void WriteTreeList(const fs::path& file, const TreeList& list, const base::Locale& locale) {
  const std::string extension = Extension(file);
  if (extension == ".xlsx") {
    WriteXlsx(file, list, locale);
  } else if (extension == ".csv") {
    const std::string text = CsvText(list, locale);
    os::ReplaceFile(
        os::FileSystem::Real(), file, [&text](const os::Sink& sink) { sink(text); }, "the list");
  } else {
    throw base::Error("a list is a .xlsx or a .csv file, not " + file.string());
  }
}

}  // namespace arv::lists
