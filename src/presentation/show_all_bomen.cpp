#include "src/presentation/show_all_bomen.h"

#include <map>

#include <limits>

#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/schema/tables.h"
#include "src/startup/planning.h"

namespace arv::presentation {

namespace {

constexpr int kDotEvery = 10;
constexpr std::int16_t kAccent = 6;

// A text between the double quotes of a command-line LISP string: a quote or
// backslash in a layer name is escaped, so the name cannot end the string
// early and run something of its own. A line break would end the command
// line itself; no layer name holds one.
std::string LispString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw base::Error("EmptyLayer: de laagnaam '" + std::string(text) +
                        "' bevat een stuurteken en kan niet worden leeggemaakt");
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

int StatusColor(const startup::StatusColors& colors, std::int16_t code) {
  switch (code) {
    case 0:
      return colors.ColorNietGecontroleerd;
    case 1:
      return colors.ColorGezond;
    case 2:
      return colors.ColorZoSpoedigMogelijk;
    case 3:
      return colors.ColorKorteTermijn;
    case 4:
      return colors.ColorKomendebeheerPeriode;
    case 5:
      return colors.ColorNaderOnderzoek;
    case kAccent:
      return colors.ColorAccentueer;
    default:
      return 0;
  }
}

std::string StatusLabel(std::int16_t code) {
  static constexpr const char* kLabels[] = {
      "Niet gecontroleerde bomen", "Gezonde bomen",   "Zo spoedig mogelijk", "Korte termijn",
      "Komende beheer periode",    "Nader onderzoek", "Accent kleur"};
  if (code >= 0 && code <= kAccent) return kLabels[code];
  return "Status " + std::to_string(code);
}

bool ProgressCounter::Step() {
  if (count_ == std::numeric_limits<std::int16_t>::max()) return false;
  ++count_;
  return count_ % kDotEvery == 0;
}

Presentation::Presentation(startup::RunState& state, const startup::Seams& seams)
    : state_(state), seams_(seams), steps_(state, seams_) {}

bool Presentation::ShowAllBomen(const LayerOptions& options) {
  const std::string& word = state_.StartArg;
  const PresentationMode mode = ModeOf(word, state_.tNow);
  if (mode.selects == Selects::kUnknown) {
    seams_.ui.MsgBox("ShowAllBomen: onbekende mode '" + word + "'");
  }
  // Without the filter the query would end in "and" and select nothing
  // sensible; the start-up has named the empty field already.
  if (base::Trim(state_.ElemFilter).empty()) {
    seams_.ui.MsgBox(
        "ShowAllBomen: er is geen elementfilter (veld felem in bconfig), er worden geen bomen "
        "getekend.");
    return false;
  }

  host::RecordSet* rows = nullptr;
  try {
    rows = host::RunQuery(*state_.AdoZoek,
                          SelectionQuery(mode, state_.Kaart, state_.ElemFilter, state_.tNow));
  } catch (const base::Error& error) {
    // Before any layer is touched: the drawing stays as it was.
    seams_.ui.MsgBox(
        "ShowAllBomen: de selectie van de bomen is mislukt, er is niets getekend.\r\n" +
        std::string(error.what()));
    return false;
  }
  state_.last_drawn = startup::DrawnTrees{word, state_.Kaart, {}};
  if (rows == nullptr) {
    seams_.ui.MsgBox("Geen bomen gevonden die voldoen aan de gestelde selectie criteria");
    return false;
  }
  std::vector<startup::DrawnTree>& drawn_trees = state_.last_drawn->trees;

  steps_.OpenLayer(state_.PresLayer);
  if (options.empty_presentation_layer) EmptyLayer(state_.PresLayer);

  host::CadDocument& document = *state_.Acaddoc;
  ProgressCounter progress;
  std::map<std::int16_t, long long> drawn;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    if (mode.TestsPeriod() && !IsDue(*rows, mode.period)) continue;
    const std::optional<std::string> handle = Handle(*rows);
    if (!handle) continue;
    const std::shared_ptr<host::CadEntity> symbol = state_.Acaddoc->HandleToObject(*handle);
    if (!symbol) continue;
    const std::optional<std::int16_t> code = StatusCode(*rows, mode);
    if (!code) continue;

    // From here on a refusal of the CAD program costs only this tree (part
    // of) its copy; a fault of the program itself is not hidden.
    try {
      if (progress.Step()) document.Prompt(".");
    } catch (const base::Error&) {
    }
    try {
      // A symbol that is no block reference gets no copy, never the copy
      // of another tree.
      if (symbol->IsBlockReference() && DrawBoom(*symbol, *code)) {
        ++drawn[*code];
        drawn_trees.push_back({*handle, *code});
      }
    } catch (const base::Error&) {
    }
  }
  state_.last_presentation.clear();
  for (const auto& [code, count] : drawn) {
    state_.last_presentation.push_back(
        {StatusLabel(code), StatusColor(state_.colors, code), count});
  }

  steps_.UnlockLayer(state_.PresLayer);
  if (options.switch_off_tree_layers) {
    SwitchOffLayer(state_.BoomLayer);
    SwitchOffLayer(kFixedTreeLayer);
  }
  document.Prompt("Klaar!\n");
  return true;
}

bool Presentation::IsDue(const host::RecordSet& row, const Period& period) {
  const base::Variant length = row.Value(schema::elem::cycle_length);
  const base::Variant unit = row.Value(schema::elem::cycle_unit);
  const base::Variant last = row.Value(schema::elem::lastcontr);
  // A tree without a last inspection has no next one to plan.
  if (length.IsNull() || unit.IsNull() || last.IsNull()) return false;
  std::optional<base::DateTime> next;
  try {
    next =
        startup::NextControleDate(base::CInt(length, seams_.locale), base::CInt(unit, seams_.locale),
                                 base::CDate(last, seams_.locale), seams_.ui);
  } catch (const base::Error&) {
    // A period too long for a 16-bit count: this tree is not due in any
    // period the words can name.
    return false;
  }
  // Nor is a tree whose next inspection lies beyond the calendar.
  return next && *next < period.end;
}

std::optional<std::int16_t> Presentation::StatusCode(const host::RecordSet& row,
                                                     const PresentationMode& mode) {
  if (mode.selects != Selects::kProblems) return kAccent;
  const base::Variant urgency = row.Value(schema::elem::urgentie);
  if (urgency.IsNull()) return std::nullopt;
  try {
    return base::CInt(urgency, seams_.locale);
  } catch (const base::Error&) {
    return std::nullopt;
  }
}

std::optional<std::string> Presentation::Handle(const host::RecordSet& row) {
  const base::Variant value = row.Value(schema::elem::handle);
  if (value.IsNull()) return std::nullopt;
  std::string handle = base::Trim(base::CStr(value, seams_.locale));
  if (handle.empty() || handle.find('*') != std::string::npos) return std::nullopt;
  return handle;
}

bool Presentation::DrawBoom(host::CadEntity& symbol, std::int16_t code) {
  const host::Point3 at = symbol.InsertionPoint();
  const std::shared_ptr<host::CadEntity> copy =
      state_.Acaddoc->InsertBlock(host::Point3{at.x, at.y, 0}, state_.BoomBlock, 1.0, 1.0, 1.0, 0);
  copy->SetLayer(state_.PresLayer);
  copy->SetColor(StatusColor(state_.colors, code));
  copy->Update();
  return true;
}

bool Presentation::EmptyLayer(const std::string& layer) {
  const std::string command = "(VerwijderPreslayer " + LispString(layer) + ")\r";
  state_.AcadApp->ActiveDocument()->Activate();
  state_.Acaddoc->SendCommand(command);
  return true;
}

bool Presentation::SwitchOffLayer(const std::string& layer) {
  host::CadLayers& layers = state_.Acaddoc->Layers();
  for (int i = 0; i < layers.Count(); ++i) {
    const std::shared_ptr<host::CadLayer> item = layers.Item(i);
    if (item->Name() == layer) item->SetLayerOn(false);
  }
  return true;
}

}  // namespace arv::presentation
