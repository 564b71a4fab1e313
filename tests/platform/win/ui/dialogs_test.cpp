// The three dialogs of the server as Win32 windows, made by the server's
// own dialog objects and shown the way their calls show them, in each mode:
// every control where its twips put it and as its model holds it, topmost
// from the first show, and what is sent to the windows running the
// handlers.
#include "platform/win/registry_settings.h"
#include "tests/platform/win/ui/view_support.h"

namespace arv::win::ui::testing {
namespace {

// One way of opening the tree dialog: the word put into StartArg, the caption it gets, and whether
// the inspection fields and the measure fields are expected to be enabled.
struct Mode {
  const char* word;
  const char* caption;
  bool inspection;
  bool measure;
};

class TreeDialog : public DialogSession, public ::testing::WithParamInterface<Mode> {
 protected:
  // RunMode's last steps for an editing word.
  dialog::FrmArvelon& Open(const Mode& mode) {
    // The word goes into StartArg before the form is fetched and shown. The enabled state the
    // tests expect for each mode follows that word.
    server_.State().StartArg = mode.word;
    dialog::FrmArvelon& form = server_.frmArvelon();
    FillTreeDialog(form);
    form.SetCaption(mode.caption);
    form.pop_up();
    return form;
  }
};

TEST_P(TreeDialog, ShowsEveryControlAsItsModelHoldsTopmostFromTheFirstShow) {
  const Mode& mode = GetParam();
  // Made before Open, so the dialog's first show is among the events it records.
  ShowRecord shows;
  dialog::FrmArvelon& form = Open(mode);
  HWND window = Window(form);
  ASSERT_NE(window, nullptr);
  // One show, already topmost, and no hiding after it.
  const auto events = shows.Of(window);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].shown);
  EXPECT_TRUE(events[0].topmost);

  RECT client;
  GetClientRect(window, &client);
  // The client area in pixels for 4175 by 9515 twips, as Px converts them at the display's
  // resolution.
  EXPECT_EQ(client.right, Px(4175));
  EXPECT_EQ(client.bottom, Px(9515));
  WindowCheck::Expect(form);
  // The inspection date is enabled only for an inspection word, the measure only for a measure
  // word, and chkCk1 for either word. All three are disabled for BoomEigenschappen.
  EXPECT_EQ(IsWindowEnabled(Control(form, "txtInspectieDatum")) != FALSE, mode.inspection);
  EXPECT_EQ(IsWindowEnabled(Control(form, "txtMaatregel")) != FALSE, mode.measure);
  EXPECT_EQ(IsWindowEnabled(Control(form, "chkCk1")) != FALSE, mode.inspection || mode.measure);
  EXPECT_TRUE(IsWindowEnabled(Control(form, "cboWijk")));

  // The tab a person selects shows its column of frames.
  HWND tabs = Control(form, "TabStrip");
  EXPECT_EQ(drive::TabCaptions(tabs), (std::vector<std::wstring>{L"Element", L"Inspectie", L"Details"}));
  // Index 2 is the third tab, Details.
  EXPECT_EQ(Send(tabs, drive::kSelectTabMessage, 2), drive::kDone);
  EXPECT_EQ(form.TabStrip.SelectedCaption(), "Details");
  // On Details, chkCk1 shows and the district combo, which belongs to another tab's frames, is
  // hidden.
  EXPECT_TRUE(IsWindowVisible(Control(form, "chkCk1")));
  EXPECT_FALSE(IsWindowVisible(Control(form, "cboWijk")));
  WindowCheck::Expect(form);
}

// Each instance is named by its word, for example
// Modes/TreeDialog.ShowsEveryControlAsItsModelHoldsTopmostFromTheFirstShow/BoomControleBeheer.
INSTANTIATE_TEST_SUITE_P(Modes, TreeDialog,
                         ::testing::Values(Mode{"BoomEigenschappen", "Boom Eigenschappen", false, false},
                                           Mode{"BoomControleBeheer", "Boom Controle", true, false},
                                           Mode{"MaatregelenToevoegen", "Maatregel Toevoegen", false, true}),
                         [](const auto& mode) { return std::string(mode.param.word); });

// Derived only so that these plain tests can reuse Open; they run once each, not once per mode.
class TreeDialogInput : public TreeDialog {};

TEST_F(TreeDialogInput, TypedTextChecksAndPicksReachTheModel) {
  dialog::FrmArvelon& form = Open({"BoomControleBeheer", "Boom Controle", true, false});
  // Setting the window text stands in for the person's typing, and the view must pass the new text
  // on to the model.
  SetWindowTextW(Control(form, "txtLocatie"), L"Laan 3");
  EXPECT_EQ(form.txtLocatie.Text(), "Laan 3");
  // "de Vries" names the entry at index 1 of the inspector list, so typing it selects that entry.
  SetWindowTextW(drive::ComboEdit(Control(form, "cboInspectieControleur")), L"de Vries");
  EXPECT_EQ(form.cboInspectieControleur.ListIndex(), 1);

  HWND box = Control(form, "chkVerplantbaar");
  // BM_SETCHECK alone tells the parent nothing. The BN_CLICKED notice sent next is what makes the
  // model read the new state.
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(GetParent(box), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(box)), BN_CLICKED),
               reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(form.chkVerplantbaar.Value(), 1);
  WindowCheck::Expect(form);
}

TEST_F(TreeDialogInput, APickInTheDistrictRunsItsHandlerWhichRefillsTheNeighbourhoods) {
  dialog::FrmArvelon& form = Open({"BoomEigenschappen", "Boom Eigenschappen", false, false});
  HWND wijk = Control(form, "cboWijk");
  HWND buurt = Control(form, "cboBuurt");
  // Before the pick, the neighbourhood combo holds exactly one entry.
  ASSERT_EQ(SendMessageW(buurt, CB_GETCOUNT, 0, 0), 1);
  BoxAnswerer boxes;
  // Answers the single error box the failed refill is expected to open.
  boxes.Queue(IDOK);
  // CB_SETCURSEL raises no notice by itself, so CBN_SELCHANGE is sent by hand, as a pick from the
  // list would send it.
  SendMessageW(wijk, CB_SETCURSEL, 1, 0);
  const LRESULT outcome =
      SendMessageW(GetParent(wijk), WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(wijk)), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(wijk));
  EXPECT_EQ(outcome, drive::kDone);
  EXPECT_EQ(form.cboWijk.ListIndex(), 1);
  // The handler emptied the neighbourhoods to refill them from the database;
  // here no driver serves it, and the error that ended the event is shown
  // as an error, in the dialog, which stays as it was.
  EXPECT_EQ(SendMessageW(buurt, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Text(buurt), "");
  const auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].error_icon) << seen[0].text;
  EXPECT_EQ(seen[0].owner, Window(form));
  EXPECT_TRUE(IsWindowVisible(Window(form)));
  EXPECT_TRUE(IsWindowEnabled(Window(form)));
  WindowCheck::Expect(form);
}

TEST_F(TreeDialogInput, OkWithoutAnInspectorShowsItsMessageAndTheDialogAgain) {
  dialog::FrmArvelon& form = Open({"BoomControleBeheer", "Boom Controle", true, false});
  HWND window = Window(form);
  BoxAnswerer boxes;
  boxes.Queue(IDOK);
  ShowRecord shows;
  // BM_CLICK returns 0 once the handler, and the message box it opened, have finished.
  EXPECT_EQ(SendMessageW(Control(form, "cmdOK"), BM_CLICK, 0, 0), 0);
  const auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Controleur niet bekend");
  EXPECT_FALSE(seen[0].error_icon);
  EXPECT_EQ(seen[0].buttons, std::vector<int>{IDOK});
  EXPECT_TRUE(seen[0].topmost);
  EXPECT_EQ(seen[0].owner, nullptr) << "OK hid the dialog before its checks";
  EXPECT_EQ(boxes.Unexpected(), 0);
  // Hidden by OK, shown again by the failed check, topmost all along.
  const auto events = shows.Of(window);
  // Exactly two events: the hide done by OK, then the show done by the failed check.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].shown);
  EXPECT_TRUE(events[1].shown);
  EXPECT_TRUE(events[1].topmost);
  EXPECT_TRUE(form.Visible());
  WindowCheck::Expect(form);
}

TEST_F(TreeDialogInput, TheFramesCloseIsAnnuleer) {
  dialog::FrmArvelon& form = Open({"BoomEigenschappen", "Boom Eigenschappen", false, false});
  // WM_CLOSE from the frame acts as the dialog's cancel: the model and the window are both hidden,
  // and the window itself is kept.
  SendMessageW(Window(form), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(IsWindowVisible(Window(form)));
  EXPECT_TRUE(IsWindow(Window(form))) << "kept for the next call";
}

class SpeciesDialog : public DialogSession {
 protected:
  // The end of appear: the list as a search left it, the dialog shown.
  dialog::FrmSelect& Open(std::initializer_list<const char*> found) {
    // The form is fetched before StartArg is set, and txtSoort is set to "Onbekend" so that each
    // test can tell whether a pick overwrote it.
    dialog::FrmSelect& form = server_.FrmSelect();
    server_.State().StartArg = "BoomEigenschappen";
    server_.frmArvelon().txtSoort.SetText("Onbekend");
    // Emptied first, so entries from an earlier Open on the same form do not stay.
    form.LstResult.Clear();
    for (const char* entry : found) form.LstResult.AddItem(entry);
    ui_.SetTopmost(form);
    ui_.Show(form);
    return form;
  }
};

TEST_F(SpeciesDialog, ShowsAsItsModelHoldsAndEnterTakesTheOnlyEntry) {
  ShowRecord shows;
  // The single entry has trailing spaces. Enter must take it trimmed, as "Tilia cordata".
  dialog::FrmSelect& form = Open({"Tilia cordata   "});
  HWND window = Window(form);
  const auto events = shows.Of(window);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].topmost);
  WindowCheck::Expect(form);
  // Key 13 is Enter, reported through the drive message rather than typed.
  EXPECT_EQ(Send(Control(form, "TxtSearch"), drive::kKeyMessage, 13), drive::kDone);
  EXPECT_EQ(server_.frmArvelon().txtSoort.Text(), "Tilia cordata");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindowVisible(Window(server_.frmArvelon())));
}

TEST_F(SpeciesDialog, ADoubleClickTakesTheEntryAndEscapeTakesNothing) {
  dialog::FrmSelect& form = Open({"Acer", "Quercus robur"});
  HWND list = Control(form, "LstResult");
  // LB_SETCURSEL raises no notice, so both the selection change and the double click are sent to
  // the parent by hand.
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  const WPARAM id = static_cast<WORD>(GetDlgCtrlID(list));
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK),
               reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(server_.frmArvelon().txtSoort.Text(), "Quercus robur");
  EXPECT_FALSE(form.Visible());

  // Open fetches the same form again and refills its list with two entries.
  Open({"Acer", "Fagus"});
  // The person's Escape in the search box.
  SendMessageW(Control(form, "TxtSearch"), WM_CHAR, 27, 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(server_.frmArvelon().txtSoort.Text(), "Onbekend");
}

// Clears the AcadArvelon key before and after each test, so colours stored elsewhere cannot change
// the values read. With nothing stored, those values are 5 for Gezond and 4 for Accentueer.
class ColoursDialog : public DialogSession {
 protected:
  ColoursDialog() { Clear(); }
  ~ColoursDialog() override { Clear(); }
  static void Clear() {
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kSettingsRoot) + L"\\AcadArvelon").c_str());
  }
  presentation::FrmBoomColors& Open(const char* word) {
    server_.State().StartArg = word;
    presentation::FrmBoomColors& form = server_.frmBoomColors();
    form.pop_up();
    return form;
  }
  // Reads through a fresh registry store, so the value comes from the registry and not from the
  // dialog's state.
  static std::string Stored(const char* key) { return RegistrySettings().GetSetting("AcadArvelon", "Settings", key); }
};

TEST_F(ColoursDialog, ShowsTheRowsOfTheWordTopmostFromTheFirstShow) {
  // DateProblemen shows the Gezond row and hides Accentueer; AlleBomen does the reverse.
  for (const char* word : {"DateProblemen", "AlleBomen"}) {
    SCOPED_TRACE(word);
    ShowRecord shows;
    presentation::FrmBoomColors& form = Open(word);
    const auto events = shows.Of(Window(form));
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.front().topmost);
    WindowCheck::Expect(form);
    const bool problems = std::string(word) == "DateProblemen";
    EXPECT_EQ(StyleHas(Control(form, "colGezond"), WS_VISIBLE), problems);
    EXPECT_EQ(StyleHas(Control(form, "colAccentueer"), WS_VISIBLE), !problems);
    // A caption wider than its label takes the room up to the colour beside it.
    HWND label = Control(form, "lblKomendeBeheerPeriode");
    // The caption is measured with the label's own font, since its pixel width depends on that
    // font.
    HDC dc = GetDC(label);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE caption{};
    GetTextExtentPoint32W(dc, L"Komende beheer periode", 22, &caption);
    ReleaseDC(label, dc);
    const RECT room = RectInParent(label);
    // The label must be at least as wide as its caption, unless the caption needs more than the
    // room between 120 and 2280 twips. In that case it must take all of that room, and its right
    // edge must never pass 2280 twips.
    EXPECT_GE(room.right - room.left, std::min(caption.cx, static_cast<LONG>(Px(2280 - 120))));
    EXPECT_LE(room.right, Px(2280));
    EXPECT_EQ(Send(Control(form, "colGezond"), drive::kColorMessage), 5);
    EXPECT_EQ(Send(Control(form, "colAccentueer"), drive::kColorMessage), 4);
    // Cancel only hides the form, so the next word in the loop opens the same window again.
    SendMessageW(Control(form, "cmdCancel"), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowVisible(Window(form)));
  }
}

TEST_F(ColoursDialog, APickedColourIsKeptAndAkkoordStoresIt) {
  presentation::FrmBoomColors& form = Open("AlleBomen");
  // Pick index 6 for Accentueer, which this word shows, goes straight into the server state.
  EXPECT_EQ(Send(Control(form, "colAccentueer"), drive::kPickColorMessage, 6), drive::kDone);
  EXPECT_EQ(server_.State().colors.ColorAccentueer, 6);
  // A hidden row takes no pick.
  EXPECT_EQ(Send(Control(form, "colGezond"), drive::kPickColorMessage, 6), drive::kRefused);
  EXPECT_EQ(server_.State().colors.ColorGezond, 5);
  // BM_CLICK toggles the unchecked box, so the model reads 1.
  HWND layer = Control(form, "chkBoomLayer");
  SendMessageW(layer, BM_CLICK, 0, 0);
  EXPECT_EQ(form.chkBoomLayer.Value(), 1);

  // Akkoord stores the colours and draws; with no start-up before it, the
  // drawing has no filter of the configuration and says so.
  BoxAnswerer boxes;
  boxes.Queue(IDOK);
  // OK stores both colours: the picked 6 and the unchanged 5.
  SendMessageW(Control(form, "cmdOK"), BM_CLICK, 0, 0);
  EXPECT_EQ(Stored("ColorAccentueer"), "6");
  EXPECT_EQ(Stored("ColorGezond"), "5");
  EXPECT_FALSE(IsWindowVisible(Window(form)));
  const auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 1u);
  // rfind at position 0 checks only that the text starts this way, since the rest of the message
  // may vary.
  EXPECT_EQ(seen[0].text.rfind("ShowAllBomen: er is geen elementfilter", 0), 0u) << seen[0].text;
  EXPECT_FALSE(seen[0].error_icon);
}

}  // namespace
}  // namespace arv::win::ui::testing
