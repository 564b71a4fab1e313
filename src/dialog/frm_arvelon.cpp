/*
 * The tree-inspection dialog. Its frames and controls come from the static kDesign table. Arrange
 * stacks each tab's frames in a column under the tab strip and sizes the form to the tallest
 * column plus the button frame. TabStrip_Click shows only the selected tab's frames. pop_up adapts
 * the species controls once, shows the form topmost, and enables the inspection and measure inputs
 * according to the start argument in the shared RunState. Cancel and closing the window only hide
 * the form through the UI seam.
 */
#include "src/dialog/frm_arvelon.h"

#include <array>
#include <limits>

#include "src/base/error.h"
#include "src/base/variant.h"

namespace arv::dialog {

namespace {

using host::ControlKind;
using K = host::ControlKind;

// pop_up compares these start arguments with RunState::StartArg to choose which groups of inputs
// are enabled.
constexpr const char* kControle = startup::kBoomControleBeheer;
constexpr const char* kMaatregel = startup::kMaatregelenToevoegen;

// Frames start this far below the tab strip's top, clear of its row of tabs.
constexpr int kTabRowHeight = 375;
// Space kept between the button frame and the bottom of the tab strip.
constexpr int kButtonsMargin = 300;

// The design of the dialog: frames first, then each frame's controls.
constexpr host::ControlSpec kDesign[] = {
    {"TabStrip", K::kTabStrip, "", "", 0, 0, 4095, 375},
    {"frmLocatie", K::kFrame, "Locatie", "", 0, 0, 4095, 1365},
    {"frmElementGegevens", K::kFrame, "Element Gegevens", "", 0, 0, 4095, 3975},
    {"frmInspectie", K::kFrame, "Inspectie", "", 0, 0, 4095, 2085},
    {"frmMaatregel", K::kFrame, "Maatregel", "", 0, 0, 4095, 1695},
    {"frmConditie", K::kFrame, "Conditie", "", 0, 0, 4095, 1725},
    {"frmKroon", K::kFrame, "Kroon", "", 0, 0, 4095, 3135},
    {"frmStam", K::kFrame, "Stam", "", 0, 0, 4095, 2895},
    {"frmWortel", K::kFrame, "Wortelstelsel", "", 0, 0, 4095, 1905},
    {"frmButtons", K::kFrame, "", "", 0, 0, 4095, 735},

    {"lblWijk", K::kLabel, "Wijk", "frmLocatie", 600, 240, 720, 255},
    {"cboWijk", K::kComboBox, "", "frmLocatie", 1440, 240, 2535, 315},
    {"LblBuurt", K::kLabel, "Buurt", "frmLocatie", 600, 600, 720, 255},
    {"cboBuurt", K::kComboBox, "", "frmLocatie", 1440, 600, 2535, 315},
    {"LblLocatie", K::kLabel, "Locatie", "frmLocatie", 240, 960, 1065, 255},
    {"txtLocatie", K::kTextBox, "", "frmLocatie", 1440, 960, 2535, 285},

    {"lblCode", K::kLabel, "Code", "frmElementGegevens", 600, 360, 735, 195},
    {"txtCode", K::kTextBox, "", "frmElementGegevens", 1440, 360, 2535, 285},
    {"lblSoort", K::kLabel, "Soort", "frmElementGegevens", 360, 720, 960, 255},
    {"txtSoort", K::kTextBox, "", "frmElementGegevens", 1440, 720, 2295, 285},
    {"cmdSoort", K::kButton, "...", "frmElementGegevens", 3720, 720, 255, 285},
    {"LblJaar", K::kLabel, "Jaar van aanleg", "frmElementGegevens", 120, 1080, 1200, 255},
    {"txtJaar", K::kTextBox, "", "frmElementGegevens", 1440, 1080, 2535, 315},
    {"lblControlePeriode(1)", K::kLabel, "Controle periode", "frmElementGegevens", 120, 1440, 1215,
     255},
    {"txtCycleLength", K::kTextBox, "", "frmElementGegevens", 1440, 1440, 615, 285},
    {"cboCycleUnit", K::kComboBox, "", "frmElementGegevens", 2040, 1440, 1935, 315},
    {"LblKroondiameter", K::kLabel, "Kroondiameter", "frmElementGegevens", 240, 1800, 1065, 255},
    {"cboKroondiameter", K::kComboBox, "", "frmElementGegevens", 1440, 1800, 2535, 315},
    {"LblOmtrek", K::kLabel, "Omtrek", "frmElementGegevens", 240, 2160, 1065, 255},
    {"cboOmtrek", K::kComboBox, "", "frmElementGegevens", 1440, 2160, 2535, 315},
    {"LblHoogte", K::kLabel, "Hoogte", "frmElementGegevens", 360, 2520, 945, 255},
    {"txtHoogte", K::kTextBox, "", "frmElementGegevens", 1440, 2520, 2535, 285},
    {"LblInventarisatie", K::kLabel, "Inventarisatie", "frmElementGegevens", 240, 2880, 1065, 255},
    {"CboInventarisatie", K::kComboBox, "", "frmElementGegevens", 1440, 2880, 2535, 315},
    {"LblBijzonderheden", K::kLabel, "Bijzonderheden", "frmElementGegevens", 120, 3240, 1155, 255},
    {"txtBijzonderheden", K::kTextBox, "", "frmElementGegevens", 1440, 3240, 2535, 285},
    {"lblVerplantbaar", K::kLabel, "Verplantbaar", "frmElementGegevens", 360, 3600, 945, 255},
    {"chkVerplantbaar", K::kCheckBox, "", "frmElementGegevens", 1440, 3600, 1695, 255},

    {"lblInspectieDatum", K::kLabel, "Datum", "frmInspectie", 480, 240, 855, 255},
    {"txtInspectieDatum", K::kTextBox, "", "frmInspectie", 1440, 240, 2535, 285},
    {"lblInspectieControleur", K::kLabel, "Controleur", "frmInspectie", 360, 600, 975, 255},
    {"cboInspectieControleur", K::kComboBox, "", "frmInspectie", 1440, 600, 2535, 315},
    {"lblInspectieOrganisatie", K::kLabel, "Organisatie", "frmInspectie", 120, 960, 1215, 255},
    {"cboInspectieOrganisatie", K::kComboBox, "", "frmInspectie", 1440, 960, 2535, 315},
    {"lblAanbeveling", K::kLabel, "Aanbeveling", "frmInspectie", 120, 1320, 1215, 255},
    {"cboAanbeveling", K::kComboBox, "", "frmInspectie", 1440, 1320, 2535, 315},
    {"lblOorzaak", K::kLabel, "Oorzaak", "frmInspectie", 360, 1680, 975, 255},
    {"txtOorzaak", K::kTextBox, "", "frmInspectie", 1440, 1680, 2535, 285},

    {"lblMaatregelDatum", K::kLabel, "Datum", "frmMaatregel", 600, 240, 735, 255},
    {"txtMaatregelDatum", K::kTextBox, "", "frmMaatregel", 1440, 240, 2535, 285},
    {"lblMaatregelControleur", K::kLabel, "Controleur", "frmMaatregel", 360, 600, 975, 255},
    {"cboMaatregelControleur", K::kComboBox, "", "frmMaatregel", 1440, 600, 2535, 315},
    {"lblMaatregelOrganisatie", K::kLabel, "Organisatie", "frmMaatregel", 120, 960, 1215, 255},
    {"cboMaatregelOrganisatie", K::kComboBox, "", "frmMaatregel", 1440, 960, 2535, 315},
    {"LblMaatregel", K::kLabel, "Maatregel:", "frmMaatregel", 240, 1320, 1095, 195},
    {"txtMaatregel", K::kTextBox, "", "frmMaatregel", 1440, 1320, 2535, 285},

    {"lblConditie", K::kLabel, "Conditie", "frmConditie", 360, 240, 975, 255},
    {"cboConditie", K::kComboBox, "", "frmConditie", 1440, 240, 2535, 315},
    {"lblUrgentie", K::kLabel, "Urgentie", "frmConditie", 360, 600, 975, 255},
    {"cboUrgentie", K::kComboBox, "", "frmConditie", 1440, 600, 2535, 315},
    {"lblGevaar", K::kLabel, "Gevaar", "frmConditie", 360, 960, 975, 255},
    {"cboGevaar", K::kComboBox, "", "frmConditie", 1440, 960, 2535, 315},
    {"lblRisico", K::kLabel, "Risico", "frmConditie", 360, 1320, 975, 255},
    {"cboRisico", K::kComboBox, "", "frmConditie", 1440, 1320, 2535, 315},

    {"chkCk1", K::kCheckBox, "Vruchtlichaam", "frmKroon", 240, 270, 1305, 255},
    {"txtCktxt1", K::kTextBox, "", "frmKroon", 1560, 270, 2415, 285},
    {"chkCk5", K::kCheckBox, "Ernstige inrotting/holte", "frmKroon", 240, 600, 2535, 255},
    {"chkCk4", K::kCheckBox, "Zware mechanische beschadiging", "frmKroon", 240, 960, 3135, 255},
    {"chkCk3", K::kCheckBox, "Ernstige mechanische belasting", "frmKroon", 240, 1320, 2895, 255},
    {"chkCk6", K::kCheckBox, "Ernstige kroonsterfte", "frmKroon", 240, 1680, 2895, 255},
    {"chkCk7", K::kCheckBox, "Plakoksel", "frmKroon", 240, 2040, 1575, 255},
    {"chkCk2", K::kCheckBox, "Tak-/stamscheuring", "frmKroon", 240, 2400, 2775, 255},
    {"chkCk9", K::kCheckBox, "Overig", "frmKroon", 240, 2760, 1185, 255},
    {"txtCktxt9", K::kTextBox, "", "frmKroon", 1560, 2760, 2415, 285},

    {"txtCstxt1", K::kTextBox, "", "frmStam", 1560, 300, 2415, 285},
    {"chkCs1", K::kCheckBox, "Vruchtlichaam", "frmStam", 240, 360, 1335, 255},
    {"chkCs5", K::kCheckBox, "Ernstige inrotting/holte", "frmStam", 240, 720, 2535, 255},
    {"chkCs4", K::kCheckBox, "Zware mechanische beschadiging", "frmStam", 240, 1080, 3135, 255},
    {"chkCs3", K::kCheckBox, "Ernstige mechanische belasting", "frmStam", 240, 1440, 2895, 255},
    {"chkCs6", K::kCheckBox, "Slechte aanhechting", "frmStam", 240, 1800, 2895, 255},
    {"chkCs2", K::kCheckBox, "Tak-/stamscheuring", "frmStam", 240, 2160, 2775, 255},
    {"chkcs7", K::kCheckBox, "Overig", "frmStam", 240, 2520, 855, 255},
    {"txtCstxt7", K::kTextBox, "", "frmStam", 1560, 2520, 2415, 285},

    {"txtCwtxt1", K::kTextBox, "", "frmWortel", 1560, 300, 2415, 285},
    {"chkCw1", K::kCheckBox, "Vruchtlichaam", "frmWortel", 240, 360, 1695, 255},
    {"chkCw3", K::kCheckBox, "Zware mechanische beschadiging", "frmWortel", 240, 720, 3135, 255},
    {"chkCw2", K::kCheckBox, "Ernstige mechanische belasting", "frmWortel", 240, 1080, 2895, 255},
    {"chkCw5", K::kCheckBox, "Overig", "frmWortel", 240, 1440, 855, 255},
    {"txtCwtxt5", K::kTextBox, "", "frmWortel", 1560, 1440, 2415, 285},

    {"cmdOK", K::kButton, "&OK", "frmButtons", 960, 240, 975, 375},
    {"cmdCancel", K::kButton, "Annuleer", "frmButtons", 2040, 240, 975, 375},
};

// Layout sums are held to 16-bit Integer range; 32768 or more raises Overflow instead of wrapping.
std::int16_t Int16Sum(int value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    throw base::OverflowError();
  }
  return static_cast<std::int16_t>(value);
}

// Builds the name of a defect control from the table. ("chk", "ck", 5) gives "chkCk5" and ("txt",
// "cs", 1) gives "txtCstxt1". `part` must be non-empty and start with a lower-case letter, since
// the first letter is upper-cased by offset.
std::string DefectName(std::string_view prefix, std::string_view part, int number) {
  // The trunk's "Overig" box was named with a lower-case c.
  if (prefix == "chk" && part == "cs" && number == 7) return "chkcs7";
  std::string name(prefix);
  name += static_cast<char>(part[0] - 'a' + 'A');
  name += part.substr(1);
  if (prefix == "txt") name += "txt";
  return name + std::to_string(number);
}

}  // namespace

// The tabs are set before Arrange because Arrange ends in TabStrip_Click, which reads the selected
// caption.
FrmArvelon::FrmArvelon(startup::RunState& state, const startup::Seams& seams)
    : host::Form("frmArvelon", kDesign), state_(state), seams_(seams) {
  SetCaption("Arvelon");
  SetShowInTaskbar(false);
  TabStrip.SetTabs({"Element", "Inspectie", "Details"});
  TabStrip.on_click = [this] { TabStrip_Click(); };
  cboWijk.on_click = [this] { cboWijk_Click(); };
  cmdCancel.on_click = [this] { cmdCancel_Click(); };
  // Closing by the frame is Annuleer: nothing saved, ready for the next call.
  on_close = [this] { cmdCancel_Click(); };
  Arrange();
}

// The name must be one in kDesign for Get to find a control.
host::CheckBox& FrmArvelon::DefectBox(std::string_view part, int number) const {
  return Get<host::CheckBox>(DefectName("chk", part, number));
}

host::TextBox& FrmArvelon::DefectTextBox(std::string_view part, int number) const {
  return Get<host::TextBox>(DefectName("txt", part, number));
}

void FrmArvelon::Arrange() {
  TabStrip.SetLeft(0);
  // Every frame sits at left 0; frames of different tabs overlap, and only one tab's frames are
  // visible at a time.
  for (host::Frame* frame : {&frmLocatie, &frmElementGegevens, &frmInspectie, &frmMaatregel,
                             &frmConditie, &frmKroon, &frmStam, &frmWortel, &frmButtons}) {
    frame->SetLeft(0);
  }
  TabStrip.SetTop(0);

  // One column per tab. The first tab has only two frames, so nullptr pads its row and ends the
  // loop below.
  const std::array<std::array<host::Frame*, 3>, 3> columns{{
      {&frmLocatie, &frmElementGegevens, nullptr},
      {&frmInspectie, &frmMaatregel, &frmConditie},
      {&frmKroon, &frmStam, &frmWortel},
  }};
  int lowest = std::numeric_limits<int>::min();
  for (const auto& column : columns) {
    int top = TabStrip.Top() + kTabRowHeight;
    for (host::Frame* frame : column) {
      if (frame == nullptr) break;
      frame->SetTop(top);
      top = frame->Top() + frame->Height();
    }
    // With the design heights, the columns end at 5715, 5880 and 8310, so `lowest` is 8310.
    lowest = std::max(lowest, static_cast<int>(Int16Sum(top)));
  }

  // 8310 plus the button frame's 735 and the 300 margin gives a strip height of 9345.
  TabStrip.SetHeight(Int16Sum(lowest + frmButtons.Height() + kButtonsMargin));
  TabStrip.SetWidth(TabStrip.Width() + 100);
  // 9345 - 735 - 300 puts the buttons at 8310, just below the tallest column.
  frmButtons.SetTop(TabStrip.Height() + TabStrip.Top() - frmButtons.Height() - kButtonsMargin);
  // With a strip width of 4095 + 100, the form becomes 4175 by 9515.
  SetSize(TabStrip.Width() - 20, TabStrip.Height() + 170);
  // Shows the frames of the tab selected at that point.
  TabStrip_Click();
}

void FrmArvelon::TabStrip_Click() {
  // The button frame is not in the list, so it stays visible on every tab.
  for (host::Frame* frame : {&frmLocatie, &frmElementGegevens, &frmInspectie, &frmMaatregel,
                             &frmConditie, &frmKroon, &frmStam, &frmWortel}) {
    frame->SetVisible(false);
  }
  // The caption is compared in lower case. An unknown caption leaves all eight page frames hidden.
  const std::string tab = base::LCase(TabStrip.SelectedCaption());
  if (tab == "element") {
    frmLocatie.SetVisible(true);
    frmElementGegevens.SetVisible(true);
  } else if (tab == "inspectie") {
    frmInspectie.SetVisible(true);
    frmMaatregel.SetVisible(true);
    frmConditie.SetVisible(true);
  } else if (tab == "details") {
    frmKroon.SetVisible(true);
    frmStam.SetVisible(true);
    frmWortel.SetVisible(true);
  }
}

bool FrmArvelon::SpeciesIsFreeText() const {
  // True only when the species field starts with 'v' or 'V'; an empty field is false.
  return !state_.SoortField.empty() && base::LCase(state_.SoortField.substr(0, 1)) == "v";
}

void FrmArvelon::AdaptSpecies() {
  // The flag makes this run once per form; later pop_ups leave the species controls as they are.
  if (species_adapted_) return;
  species_adapted_ = true;
  // Free text hides the "..." button and keeps the text box enabled; otherwise the text box is
  // disabled and the button stays.
  if (SpeciesIsFreeText()) {
    cmdSoort.SetVisible(false);
  } else {
    txtSoort.SetEnabled(false);
  }
}

void FrmArvelon::pop_up() {
  AdaptSpecies();
  // Topmost before the first show: a window made topmost once shown is
  // hidden and shown again, which a window manager may never map.
  seams_.ui.SetTopmost(*this);
  seams_.ui.Show(*this);

  const bool insp = state_.StartArg == kControle;
  const bool meas = state_.StartArg == kMaatregel;
  // The inspection inputs are enabled only when started with kControle, and the measure inputs
  // only with kMaatregel.
  for (host::Control* input : std::initializer_list<host::Control*>{
           &txtInspectieDatum, &cboInspectieControleur, &cboInspectieOrganisatie, &cboAanbeveling,
           &txtOorzaak}) {
    input->SetEnabled(insp);
  }
  for (host::Control* input : std::initializer_list<host::Control*>{
           &txtMaatregelDatum, &cboMaatregelControleur, &cboMaatregelOrganisatie, &txtMaatregel}) {
    input->SetEnabled(meas);
  }
  // The condition inputs are enabled under either start argument.
  for (host::Control* input :
       std::initializer_list<host::Control*>{&cboConditie, &cboUrgentie, &cboGevaar, &cboRisico}) {
    input->SetEnabled(insp || meas);
  }
  // Every check box and text box in the three Details frames follows the same rule. The frame is
  // found by its exact container name.
  for (const auto& control : Controls()) {
    const std::string& frame = control->Container();
    const bool defect = frame == "frmKroon" || frame == "frmStam" || frame == "frmWortel";
    const bool input = control->Kind() == host::ControlKind::kCheckBox ||
                       control->Kind() == host::ControlKind::kTextBox;
    if (defect && input) control->SetEnabled(insp || meas);
  }
}

void FrmArvelon::cmdCancel_Click() {
  // Only hides the form: nothing is saved and the form is kept for the next call.
  seams_.ui.Hide(*this);
}

void FrmArvelon::cboWijk_Click() {
  // The Buurt list is refilled before the selection is made, in that order.
  FillBuurtList();
  SelectBuurtOfElement();
}

}  // namespace arv::dialog
