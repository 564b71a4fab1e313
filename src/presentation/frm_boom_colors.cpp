#include "src/presentation/frm_boom_colors.h"

#include <iterator>
#include <string>
#include <vector>

namespace arv::presentation {

namespace {

using K = host::ControlKind;
using startup::StatusColors;

constexpr host::ControlSpec kDesign[] = {
    {"lblNietGecontroleerd", K::kLabel, "Niet gecontroleerde bomen", "", 120, 240, 2175, 195},
    {"colNietGecontroleerd", K::kColorControl, "", "", 2280, 120, 1815, 495},
    {"lblGezond", K::kLabel, "Gezonde bomen", "", 120, 600, 1575, 195},
    {"colGezond", K::kColorControl, "", "", 2280, 480, 1815, 495},
    {"lblZoSpoedigMogelijk", K::kLabel, "Zo spoedig mogelijk", "", 120, 960, 1455, 195},
    {"colZoSpoedigMogelijk", K::kColorControl, "", "", 2280, 840, 1815, 495},
    {"lblKorteTermijn", K::kLabel, "Korte termijn", "", 120, 1320, 1215, 195},
    {"colKorteTermijn", K::kColorControl, "", "", 2280, 1200, 1815, 495},
    {"lblKomendeBeheerPeriode", K::kLabel, "Komende beheer periode", "", 120, 1680, 1455, 195},
    {"colKomendeBeheerPeriode", K::kColorControl, "", "", 2280, 1560, 1815, 495},
    {"lblNaderOnderzoek", K::kLabel, "Nader onderzoek", "", 120, 2040, 1455, 195},
    {"colNaderOnderzoek", K::kColorControl, "", "", 2280, 1920, 1815, 495},
    {"lblAccentueer", K::kLabel, "Accent kleur", "", 120, 2400, 1455, 195},
    {"colAccentueer", K::kColorControl, "", "", 2280, 2280, 1815, 495},
    {"chkPresentatie", K::kCheckBox, "Voor het tekenen presentatie layer leegmaken", "", 120, 2760,
     3975, 255},
    {"chkBoomLayer", K::kCheckBox, "Na het tekenen bomen layer uitzetten", "", 120, 3060, 3855,
     255},
    {"Frame1", K::kFrame, "", "", 120, 3420, 3855, 25},
    {"cmdOK", K::kButton, "Akkoord", "", 960, 3600, 975, 375},
    {"cmdCancel", K::kButton, "Annuleer", "", 2040, 3600, 975, 375},
};

// One colour row of the dialog: its controls, its settings key and variable.
struct ColorRow {
  const char* label;
  const char* control;
  const char* key;
  std::int16_t StatusColors::*variable;
};

// In the order the controls are set and the settings written; the accent
// row last.
constexpr ColorRow kRows[] = {
    {"lblNietGecontroleerd", "colNietGecontroleerd", "ColorNietGecontroleerd",
     &StatusColors::ColorNietGecontroleerd},
    {"lblGezond", "colGezond", "ColorGezond", &StatusColors::ColorGezond},
    {"lblZoSpoedigMogelijk", "colZoSpoedigMogelijk", "ColorZoSpoedigMogelijk",
     &StatusColors::ColorZoSpoedigMogelijk},
    {"lblKorteTermijn", "colKorteTermijn", "ColorKorteTermijn", &StatusColors::ColorKorteTermijn},
    {"lblKomendeBeheerPeriode", "colKomendeBeheerPeriode", "ColorKomendebeheerPeriode",
     &StatusColors::ColorKomendebeheerPeriode},
    {"lblNaderOnderzoek", "colNaderOnderzoek", "ColorNaderOnderzoek",
     &StatusColors::ColorNaderOnderzoek},
    {"lblAccentueer", "colAccentueer", "ColorAccentueer", &StatusColors::ColorAccentueer},
};
constexpr const ColorRow& kAccentRow = kRows[std::size(kRows) - 1];

host::Form& Declared(host::Form& form) {
  form.Declare(kDesign);
  form.SetCaption("Bomen");
  form.SetSize(4200, 4065);
  return form;
}

}  // namespace

FrmBoomColors::FrmBoomColors(startup::RunState& state, const startup::Seams& seams)
    : host::Form("frmBoomColors"),
      chkPresentatie(Declared(*this).Get<host::CheckBox>("chkPresentatie")),
      chkBoomLayer(Get<host::CheckBox>("chkBoomLayer")),
      cmdOK(Get<host::Button>("cmdOK")),
      cmdCancel(Get<host::Button>("cmdCancel")),
      state_(state),
      seams_(seams) {
  for (const ColorRow& row : kRows) {
    auto& control = Get<host::ColorControl>(row.control);
    control.on_change = [this, &control, &row] {
      state_.colors.*row.variable = static_cast<std::int16_t>(control.Color());
    };
  }
  cmdCancel.on_click = [this] { cmdCancel_Click(); };
  // Closing the window by its frame is "Annuleer".
  on_close = [this] { cmdCancel_Click(); };
}

void FrmBoomColors::pop_up() {
  for (const ColorRow& row : kRows) {
    std::int16_t& variable = state_.colors.*row.variable;
    // A stored value no colour control can show (edited by hand) would stop
    // every presentation; the row starts again from its default.
    if (variable < startup::kFirstColorIndex || variable > startup::kLastColorIndex) {
      variable = StatusColors{}.*row.variable;
    }
    Get<host::ColorControl>(row.control).SetColor(variable);
  }
  const bool problems = state_.StartArg == kDateProblemen;
  for (const ColorRow& row : kRows) {
    const bool visible = &row == &kAccentRow ? !problems : problems;
    Get<host::Label>(row.label).SetVisible(visible);
    Get<host::ColorControl>(row.control).SetVisible(visible);
  }
  // Topmost before the first show: a window made topmost once shown is
  // hidden and shown again, which a window manager may never map.
  seams_.ui.SetTopmost(*this);
  seams_.ui.Show(*this);
}

void FrmBoomColors::SaveColorSettings() {
  // All seven in one save, so an interrupted save leaves the old colours
  // or the new ones, never a mixture.
  std::vector<host::Setting> settings;
  for (const ColorRow& row : kRows) {
    settings.push_back({std::string(row.key), std::to_string(state_.colors.*row.variable)});
  }
  seams_.settings.SaveSettings(startup::kSettingsApplication, startup::kSettingsSection, settings);
}

LayerOptions FrmBoomColors::Layers() const {
  return LayerOptions{chkPresentatie.Value() == 1, chkBoomLayer.Value() == 1};
}

void FrmBoomColors::cmdOK_Click() {
  seams_.ui.Hide(*this);
  SaveColorSettings();
}

void FrmBoomColors::cmdCancel_Click() {
  seams_.ui.Hide(*this);
}

}  // namespace arv::presentation
