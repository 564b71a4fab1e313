/*
 * Builds a table of the trees the latest presentation drew, one row per drawn tree in drawing
 * order, under the fixed headers of kHeaders. It reads the drawn map's elem rows once into a map
 * keyed by the trimmed, upper-cased handle. It also reads the wijk and objec names, the urgency
 * names, the optional species descriptions and the latest inspection of each tree number. Each
 * drawn tree is then joined to these by handle and by number. Reader wraps the query runner and
 * turns null or unconvertible values into empty text or none. A drawn tree without an elem row
 * still gets its map, handle and status cells.
 */
#include "src/presentation/tree_list.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/host/records.h"
#include "src/presentation/show_all_bomen.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"
#include "src/startup/planning.h"

namespace arv::presentation {

ListCell ListCell::Text(std::string value) {
  ListCell cell;
  // An empty string gives a kEmpty cell, so a blank text and a missing value look the same in the
  // list.
  cell.kind = value.empty() ? Kind::kEmpty : Kind::kText;
  cell.text = std::move(value);
  return cell;
}

ListCell ListCell::Number(double value) {
  ListCell cell;
  cell.kind = Kind::kNumber;
  cell.number = value;
  return cell;
}

ListCell ListCell::Date(base::DateTime value) {
  ListCell cell;
  cell.kind = Kind::kDate;
  cell.date = value;
  return cell;
}

namespace {

// The enum indexes both kHeaders and every row's cells, and kColumns is their count, so a new
// column needs its header at the same position.
enum Column : std::size_t {
  kKaart,
  kHandle,
  kBoomnummer,
  kWijk,
  kBuurt,
  kLocatie,
  kSoort,
  kPlantjaar,
  kStatus,
  kUrgentie,
  kLaatsteControle,
  kLaatsteMaatregel,
  kVolgendeControle,
  kControleur,
  kOrganisatie,
  kColumns
};

constexpr const char* kHeaders[kColumns] = {"Kaart",
                                            "Handle",
                                            "Boomnummer",
                                            "Wijk",
                                            "Buurt",
                                            "Locatie",
                                            "Soort",
                                            "Plantjaar",
                                            "Status",
                                            "Urgentie",
                                            "Laatste controle",
                                            "Laatste maatregel",
                                            "Volgende controle",
                                            "Controleur",
                                            "Organisatie"};

// Handles compare in any letter case, as the drawing finds them.
std::string Key(std::string_view handle) {
  // For example, " 2f3a" and "2F3A " both give the key "2F3A".
  return base::UCase(base::Trim(handle));
}

// Keeps references to the data control and the locale, so both must outlive the reader; every read
// gives empty text or none for a null field.
class Reader {
 public:
  Reader(host::DataControl& source, const base::Locale& locale)
      : source_(source), locale_(locale) {}

  // Runs the query and hands each row to `row`.
  template <typename F>
  void Each(std::string sql, F&& row) {
    host::RecordSet* rows = host::RunQuery(source_, std::move(sql));
    // When RunQuery gives no record set, the callback is never called and the caller's map stays
    // empty.
    if (rows == nullptr) return;
    for (; !rows->IsEOF(); rows->MoveNext()) row(*rows);
  }

  std::string Text(const host::RecordSet& row, std::string_view field) const {
    const base::Variant value = row.Value(field);
    // Text values are trimmed, so a column padded with blanks joins and compares as its bare text.
    return value.IsNull() ? std::string() : base::Trim(base::CStr(value, locale_));
  }
  std::optional<double> Number(const host::RecordSet& row, std::string_view field) const {
    const base::Variant value = row.Value(field);
    if (value.IsNull()) return std::nullopt;
    // A value CDbl cannot convert counts as missing, so one bad field blanks a cell instead of
    // stopping the whole list.
    try {
      return base::CDbl(value, locale_);
    } catch (const base::Error&) {
      return std::nullopt;
    }
  }
  std::optional<base::DateTime> Date(const host::RecordSet& row, std::string_view field) const {
    const base::Variant value = row.Value(field);
    if (value.IsNull()) return std::nullopt;
    try {
      const base::DateTime date = base::CDate(value, locale_);
      // The zero date is how an empty date comes back.
      if (date == base::DateTime()) return std::nullopt;
      return date;
    } catch (const base::Error&) {
      return std::nullopt;
    }
  }
  const base::Locale& locale() const { return locale_; }

 private:
  host::DataControl& source_;
  const base::Locale& locale_;
};

// A configured table or column name that is a plain name, or none.
bool PlainName(std::string_view name) {
  // SoortField is pasted into the SQL as a column and as a table name, so only ASCII letters,
  // digits and underscores pass: "soort_1" passes, while "soort x" and "" fail and no species
  // column is read.
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

struct Element {
  // Each field is none when its column is null or not numeric.
  std::optional<double> volgnr, wijk, objec, jaar, urgentie, cycle_length, cycle_unit;
  std::string locatie, soort;
  std::optional<base::DateTime> lastcontr, lastmaatr;
};

ListCell NumberCell(const std::optional<double>& value) {
  // A default ListCell has kind kEmpty.
  return value ? ListCell::Number(*value) : ListCell{};
}

ListCell DateCell(const std::optional<base::DateTime>& value) {
  return value ? ListCell::Date(*value) : ListCell{};
}

// The id is cut to a whole number by the cast (3.0 gives 3); a missing id or an unknown number
// gives an empty name.
std::string NameOf(const std::map<long long, std::string>& names, const std::optional<double>& id) {
  if (!id) return {};
  const auto it = names.find(static_cast<long long>(*id));
  return it == names.end() ? std::string() : it->second;
}

}  // namespace

TreeList BuildTreeList(startup::RunState& state, const base::Locale& locale, host::Windowing& ui) {
  if (!state.last_drawn) {
    throw base::Error("er is in deze sessie nog geen presentatie getekend");
  }
  const startup::DrawnTrees& drawn = *state.last_drawn;
  TreeList list;
  list.word = drawn.word;
  list.kaart = drawn.kaart;
  // The headers are set before the empty check, so a presentation that drew nothing still gives a
  // list with headers and no rows.
  list.headers.assign(std::begin(kHeaders), std::end(kHeaders));
  list.inspector_column = kControleur;
  // With no trees, no query runs at all.
  if (drawn.trees.empty()) return list;

  Reader read(*state.AdoZoek, locale);
  // The quoted map number filters both the elem query and the inspection query.
  const std::string kaart = schema::Quote(drawn.kaart);
  const bool species_column = PlainName(state.SoortField);
  // A species column whose name starts with 'v' or 'V' is shown as stored; any other plain name is
  // also looked up as a table of descriptions.
  const bool species_described =
      species_column && !(state.SoortField[0] == 'v' || state.SoortField[0] == 'V');

  std::unordered_map<std::string, Element> elements;
  std::string columns =
      "e.handle, e.volgnr, e.wijk, e.objec, e.jaar, e.urgentie, e.cycle_length, e.cycle_unit, "
      "e.locatieoms, e.lastcontr, e.lastmaatr";
  if (species_column) columns += ", e." + state.SoortField;
  read.Each("select " + columns + " from elem as e where e.kaart = " + kaart,
            [&](const host::RecordSet& row) {
              Element e;
              e.volgnr = read.Number(row, schema::elem::volgnr);
              e.wijk = read.Number(row, schema::elem::wijk);
              e.objec = read.Number(row, schema::elem::objec);
              e.jaar = read.Number(row, schema::elem::jaar);
              e.urgentie = read.Number(row, schema::elem::urgentie);
              e.cycle_length = read.Number(row, schema::elem::cycle_length);
              e.cycle_unit = read.Number(row, schema::elem::cycle_unit);
              e.locatie = read.Text(row, schema::elem::locatieoms);
              if (species_column) e.soort = read.Text(row, state.SoortField);
              e.lastcontr = read.Date(row, schema::elem::lastcontr);
              e.lastmaatr = read.Date(row, schema::elem::lastmaatr);
              // emplace keeps the first row for a handle, so a later elem row with the same key is
              // dropped.
              elements.emplace(Key(read.Text(row, schema::elem::handle)), std::move(e));
            });

  std::map<long long, std::string> wijken, buurten;
  // A number that comes back more than once keeps the name of the last row read.
  read.Each("select nummer, roepnaam from wijk", [&](const host::RecordSet& row) {
    if (const auto id = read.Number(row, schema::wijk::nummer)) {
      wijken[static_cast<long long>(*id)] = read.Text(row, schema::wijk::roepnaam);
    }
  });
  read.Each("select nummer, roepnaam from objec", [&](const host::RecordSet& row) {
    if (const auto id = read.Number(row, schema::objec::nummer)) {
      buurten[static_cast<long long>(*id)] = read.Text(row, schema::objec::roepnaam);
    }
  });
  // The urgency names in the order the dialog lists them: a code is its
  // position plus one.
  std::map<long long, std::string> urgencies;
  // The code is the count read so far plus one: the first row becomes 1 and the second becomes 2,
  // whatever its id.
  read.Each("select id, name_ from urgentie", [&](const host::RecordSet& row) {
    urgencies[static_cast<long long>(urgencies.size()) + 1] =
        read.Text(row, schema::urgentie::name_);
  });
  std::unordered_map<std::string, std::string> species;
  if (species_described) {
    // Keys are the trimmed text of nummer, because the elem species value is read as text too, and
    // the two are compared as strings.
    read.Each("select nummer, omschrijf from " + state.SoortField, [&](const host::RecordSet& row) {
      species.emplace(read.Text(row, schema::soort::nummer),
                      read.Text(row, schema::soort::omschrijf));
    });
  }
  struct Inspection {
    std::string controleur, organisatie;
  };
  std::map<long long, Inspection> inspections;
  // The join picks each tree's type 'C' rows dated on the element's lastcontr, so only an
  // inspection on the latest inspection date fills these columns. ctype feeds the Organisatie
  // column, and a later row for the same code overwrites an earlier one.
  read.Each(
      "select b.code, b.controleur, b.ctype from bomen as b join elem as e on e.volgnr = b.code "
      "and e.lastcontr = b.datum where e.kaart = " +
          kaart + " and b.type = 'C'",
      [&](const host::RecordSet& row) {
        if (const auto code = read.Number(row, schema::bomen::code)) {
          inspections[static_cast<long long>(*code)] = {read.Text(row, schema::bomen::controleur),
                                                        read.Text(row, schema::bomen::ctype)};
        }
      });

  list.rows.reserve(drawn.trees.size());
  for (const startup::DrawnTree& tree : drawn.trees) {
    std::vector<ListCell> cells(kColumns);
    cells[kKaart] = ListCell::Text(drawn.kaart);
    cells[kHandle] = ListCell::Text(tree.handle);
    // The status comes from the drawn tree, so it is filled even when the elem row is gone.
    cells[kStatus] = ListCell::Text(StatusLabel(tree.status));
    // A tree removed from the container since it was drawn keeps its place
    // with what the drawing knows of it.
    const auto found = elements.find(Key(tree.handle));
    if (found != elements.end()) {
      const Element& e = found->second;
      cells[kBoomnummer] = NumberCell(e.volgnr);
      cells[kWijk] = ListCell::Text(NameOf(wijken, e.wijk));
      cells[kBuurt] = ListCell::Text(NameOf(buurten, e.objec));
      cells[kLocatie] = ListCell::Text(e.locatie);
      if (species_described) {
        const auto name = species.find(e.soort);
        // A code missing from the species table is shown as the code itself.
        cells[kSoort] = ListCell::Text(name == species.end() ? e.soort : name->second);
      } else {
        cells[kSoort] = ListCell::Text(e.soort);
      }
      cells[kPlantjaar] = NumberCell(e.jaar);
      if (e.urgentie) {
        const std::string name = NameOf(urgencies, e.urgentie);
        // The urgency name is used when one is known at that position; otherwise the bare number
        // is shown.
        cells[kUrgentie] = name.empty() ? ListCell::Number(*e.urgentie) : ListCell::Text(name);
      }
      cells[kLaatsteControle] = DateCell(e.lastcontr);
      cells[kLaatsteMaatregel] = DateCell(e.lastmaatr);
      // The next inspection is computed only when the last inspection date and both cycle fields
      // are present; NextControleDate tells `ui` of an unknown unit.
      if (e.lastcontr && e.cycle_length && e.cycle_unit) {
        try {
          const std::optional<base::DateTime> next = startup::NextControleDate(
              base::CInt(base::Variant(*e.cycle_length), locale),
              base::CInt(base::Variant(*e.cycle_unit), locale), *e.lastcontr, ui);
          // A zero date from the planner counts as no date, the same way Reader::Date treats it.
          if (next && *next != base::DateTime()) cells[kVolgendeControle] = ListCell::Date(*next);
        } catch (const base::Error&) {
          // A period too long for a 16-bit count plans nothing.
        }
      }
      // The inspector cells come from the inspection map, keyed by the tree number cut to a whole
      // number.
      if (e.volgnr) {
        const auto inspection = inspections.find(static_cast<long long>(*e.volgnr));
        if (inspection != inspections.end()) {
          cells[kControleur] = ListCell::Text(inspection->second.controleur);
          cells[kOrganisatie] = ListCell::Text(inspection->second.organisatie);
        }
      }
    }
    list.rows.push_back(std::move(cells));
  }
  return list;
}

}  // namespace arv::presentation
