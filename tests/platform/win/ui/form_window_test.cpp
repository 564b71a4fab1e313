// The Win32 views on a small form made by hand, with a control of every
// kind, driven through the messages of drive.h: typing, picking, the check
// box's states, the colour control and its palette, keys, the frame's close,
// a sizable window, unloading; and the message boxes and questions.
#include "tests/platform/win/ui/view_support.h"

#include "platform/win/ui/color_box.h"
#include "src/base/error.h"

namespace arv::win::ui::testing {
namespace {

using K = host::ControlKind;

// Each row gives a name, a kind, a caption, the name of the containing control (empty for the
// form), then left, top, width and height in twips. colKleur and chkLaag sit inside the frame.
constexpr host::ControlSpec kDesign[] = {
    {"fraKleur", K::kFrame, "&Kleur", "", 120, 120, 3000, 1500},
    {"colKleur", K::kColorControl, "", "fraKleur", 240, 360, 1815, 495},
    {"chkLaag", K::kCheckBox, "&Laag", "fraKleur", 240, 960, 1815, 255},
    {"lblNaam", K::kLabel, "&Naam", "", 120, 1800, 900, 255},
    {"txtNaam", K::kTextBox, "", "", 1080, 1800, 2040, 285},
    {"cboSoort", K::kComboBox, "", "", 1080, 2160, 2040, 315},
    {"lstSoort", K::kListBox, "", "", 120, 2580, 3000, 900},
    {"TabStrip", K::kTabStrip, "", "", 0, 0, 3360, 120},
    {"cmdAkkoord", K::kButton, "&Akkoord", "", 120, 3600, 1215, 375},
};

class FormWindowTest : public ::testing::Test {
 protected:
  // events_ is built on windows_ and form_ comes after both, so this declaration order must stay.
  // Connecting the two lets the window side run the model's events.
  FormWindowTest() : events_(windows_), form_("frmProef") {
    windows_.Connect(events_);
    form_.Declare(kDesign);
    form_.SetCaption("Proef");
    form_.SetSize(3360, 4200);
    // Set before its handler is attached, so changes_ counts only later changes.
    colour().SetColor(3);
    colour().on_change = [this] { ++changes_; };
    accept().on_click = [this] { ++clicks_; };
    naam().on_key_press = [this](int key) { keys_.push_back(key); };
    form_.Get<host::TabStrip>("TabStrip").SetTabs({"Een", "Twee"});
    auto& soort = form_.Get<host::ComboBox>("cboSoort");
    soort.AddItem("Tilia");
    soort.AddItem("Quercus");
    // 70000 needs more than 16 bits, so the test shows the item data crosses to the window's list
    // whole.
    soort.SetItemData(1, 70000);
    soort.on_click = [this] { ++picks_; };
  }
  // Closes every window the test made, so none outlives its form.
  ~FormWindowTest() override { windows_.CloseAll(); }

  HWND Shown() {
    windows_.Show(form_);
    return drive::FindForm(L"frmProef");
  }
  HWND Child(const char* name) { return drive::FindControl(drive::FindForm(L"frmProef"), Wide(name)); }
  // Sends the parent the WM_COMMAND the control itself would send, with the control id in the low
  // word and the notice in the high word. It returns the view's answer, such as drive::kDone.
  LRESULT Notify(const char* name, WORD code) {
    HWND child = Child(name);
    return SendMessageW(GetParent(child), WM_COMMAND,
                        MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(child)), code),
                        reinterpret_cast<LPARAM>(child));
  }
  host::ColorControl& colour() { return form_.Get<host::ColorControl>("colKleur"); }
  host::Button& accept() { return form_.Get<host::Button>("cmdAkkoord"); }
  host::TextBox& naam() { return form_.Get<host::TextBox>("txtNaam"); }
  host::CheckBox& laag() { return form_.Get<host::CheckBox>("chkLaag"); }

  WinWindowing windows_;
  host::EventRunner events_;
  host::Form form_;
  int changes_ = 0;
  int clicks_ = 0;
  int picks_ = 0;
  std::vector<int> keys_;
};

TEST_F(FormWindowTest, EveryKindShowsWhatItsModelHoldsAndFollowsItsChanges) {
  HWND window = Shown();
  ASSERT_NE(window, nullptr);
  WindowCheck::Expect(form_);

  // What code changes shows at once, and raises nothing through the view.
  naam().SetText("Eik");
  laag().SetValue(2);
  colour().SetColor(200);
  auto& lijst = form_.Get<host::ListBox>("lstSoort");
  lijst.AddItem("Acer  ");
  lijst.AddItem("Fagus");
  lijst.SetListIndex(1);
  form_.Get<host::ComboBox>("cboSoort").SetText("Quercus");
  form_.Get<host::TabStrip>("TabStrip").SelectTab(1);
  // Hiding the frame must also hide colKleur, which it contains.
  form_.Find("fraKleur")->SetVisible(false);
  accept().SetEnabled(false);
  form_.Find("lblNaam")->SetBounds(240, 1830, 800, 255);
  form_.SetCaption("Proef 2");
  WindowCheck::Expect(form_);
  EXPECT_EQ(changes_, 1);  // the model's own change event, once
  EXPECT_EQ(picks_, 0) << "the combo's selection by its text raises no click";
  EXPECT_FALSE(IsWindowVisible(Child("colKleur"))) << "hidden with its frame";
}

TEST_F(FormWindowTest, TypingAndPickingReachTheModelAndRunItsEvents) {
  Shown();
  int typed = 0;
  naam().on_change = [&] { ++typed; };
  // One change of text raises on_change exactly once.
  SetWindowTextW(Child("txtNaam"), L"Linde 'Pallida'");
  EXPECT_EQ(naam().Text(), "Linde 'Pallida'");
  EXPECT_EQ(typed, 1);

  // Typed text into the combo's edit part selects the entry it names, and
  // clicks nothing; a pick from the list clicks.
  auto& soort = form_.Get<host::ComboBox>("cboSoort");
  SetWindowTextW(drive::ComboEdit(Child("cboSoort")), L"Tilia");
  EXPECT_EQ(soort.Text(), "Tilia");
  EXPECT_EQ(soort.ListIndex(), 0);
  EXPECT_EQ(picks_, 0);
  SendMessageW(Child("cboSoort"), CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Notify("cboSoort", CBN_SELCHANGE), drive::kDone);
  EXPECT_EQ(soort.ListIndex(), 1);
  EXPECT_EQ(soort.Text(), "Quercus");
  EXPECT_EQ(picks_, 1);
  // The item data given to the model reaches the window's list for entry 1.
  EXPECT_EQ(SendMessageW(Child("cboSoort"), CB_GETITEMDATA, 1, 0), 70000);

  auto& lijst = form_.Get<host::ListBox>("lstSoort");
  lijst.AddItem("Acer");
  lijst.AddItem("Fagus");
  int doubles = 0;
  lijst.on_dbl_click = [&] { ++doubles; };
  SendMessageW(Child("lstSoort"), LB_SETCURSEL, 1, 0);
  EXPECT_EQ(Notify("lstSoort", LBN_SELCHANGE), drive::kDone);
  EXPECT_EQ(lijst.ListIndex(), 1);
  EXPECT_EQ(Notify("lstSoort", LBN_DBLCLK), drive::kDone);
  EXPECT_EQ(doubles, 1);

  EXPECT_EQ(Send(Child("TabStrip"), drive::kSelectTabMessage, 1), drive::kDone);
  EXPECT_EQ(form_.Get<host::TabStrip>("TabStrip").SelectedIndex(), 1);
  EXPECT_EQ(Send(Child("TabStrip"), drive::kSelectedTabMessage), 1);
  // The strip has two tabs, so index 2 is refused.
  EXPECT_EQ(Send(Child("TabStrip"), drive::kSelectTabMessage, 2), drive::kRefused);

  SendMessageW(Child("cmdAkkoord"), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks_, 1);
  WindowCheck::Expect(form_);
}

TEST_F(FormWindowTest, ACheckBoxTakesTheStateItWasGivenAndAClickTicksOrUnticks) {
  Shown();
  HWND box = Child("chkLaag");
  struct Case {
    int before;
    int given;  // -1: the person's click
    int after;
  };
  // Each case gives the model's state, then either a state set on the box followed by BN_CLICKED,
  // or a click, and the expected result. A set state is taken as given. A click ticks 0 to 1,
  // unticks 1 to 0, and turns 2 into 1.
  const Case cases[] = {{0, 2, 2}, {2, 1, 1}, {1, 1, 1}, {0, -1, 1}, {1, -1, 0}, {2, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.given));
    laag().SetValue(c.before);
    if (c.given >= 0) {
      SendMessageW(box, BM_SETCHECK, static_cast<WPARAM>(c.given), 0);
      EXPECT_EQ(Notify("chkLaag", BN_CLICKED), drive::kDone);
    } else {
      SendMessageW(box, BM_CLICK, 0, 0);
    }
    EXPECT_EQ(laag().Value(), c.after);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), c.after);
  }
}

TEST_F(FormWindowTest, TheColourControlShowsAnIndexAndReportsThePaletteOrTheDriversPick) {
  Shown();
  HWND box = Child("colKleur");
  EXPECT_EQ(Send(box, drive::kColorMessage), 3);
  EXPECT_EQ(Send(box, drive::kPickColorMessage, 6), drive::kDone);
  EXPECT_EQ(colour().Color(), 6);
  EXPECT_EQ(changes_, 1);
  // An index the control cannot hold is refused and the box shows the model.
  EXPECT_EQ(Send(box, drive::kPickColorMessage, 300), drive::kRefused);
  EXPECT_EQ(colour().Color(), 6);
  EXPECT_EQ(Send(box, drive::kColorMessage), 6);

  // The keyboard opens the palette; a click on a cell picks its index.
  SendMessageW(box, WM_KEYDOWN, VK_F4, 0);
  HWND palette = OpenPalette(box);
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(IsWindowVisible(palette));
  RECT client;
  GetClientRect(palette, &client);
  HDC dc = GetDC(box);
  // A palette cell is 14 pixels at 96 DPI, scaled by the display's DPI. For example, 14 × 144 / 96
  // gives 21 at 144 DPI.
  const int cell = MulDiv(14, GetDeviceCaps(dc, LOGPIXELSX), 96);
  ReleaseDC(box, dc);
  const SIZE size = PaletteSize(cell);
  EXPECT_EQ(client.right, size.cx);
  EXPECT_EQ(client.bottom, size.cy);
  // Every index has a cell of its own inside the palette.
  std::vector<RECT> cells;
  // Every index from 1 to 255 must have a cell that is not empty, overlaps no earlier cell, lies
  // inside the client area, and whose centre maps back to that same index.
  for (int index = 1; index <= 255; ++index) {
    const RECT rect = PaletteCell(index, cell);
    ASSERT_LT(rect.left, rect.right) << index;
    RECT common;
    for (const RECT& other : cells) ASSERT_FALSE(IntersectRect(&common, &rect, &other)) << index;
    ASSERT_LE(rect.right, client.right);
    ASSERT_LE(rect.bottom, client.bottom);
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ASSERT_EQ(PaletteIndexAt(centre, cell), index);
    cells.push_back(rect);
  }
  const RECT target = PaletteCell(200, cell);
  // A button-up at the centre of cell 200 picks 200 and closes the palette, destroying its window.
  SendMessageW(palette, WM_LBUTTONUP, 0,
               MAKELPARAM((target.left + target.right) / 2, (target.top + target.bottom) / 2));
  EXPECT_EQ(colour().Color(), 200);
  EXPECT_EQ(OpenPalette(box), nullptr);
  EXPECT_FALSE(IsWindow(palette));

  // Escape closes it unpicked.
  SendMessageW(box, WM_KEYDOWN, VK_F4, 0);
  ASSERT_NE(OpenPalette(box), nullptr);
  SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(OpenPalette(box), nullptr);
  EXPECT_EQ(colour().Color(), 200);
}

TEST_F(FormWindowTest, KeysReachTheTextBoxAndOnlyIt) {
  Shown();
  // Key 13 from the drive message goes to on_key_press.
  EXPECT_EQ(Send(Child("txtNaam"), drive::kKeyMessage, 13), drive::kDone);
  // The person's key: told before it types.
  SendMessageW(Child("txtNaam"), WM_CHAR, 'x', 0);
  SendMessageW(Child("txtNaam"), WM_CHAR, 27, 0);
  EXPECT_EQ(keys_, (std::vector<int>{13, 'x', 27}));
  EXPECT_EQ(naam().Text(), "x");
  // The dialog's navigation leaves Enter and Escape to the text box.
  MSG enter{Child("txtNaam"), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  // DLGC_WANTALLKEYS makes the dialog's navigation pass Enter to the text box instead of treating
  // it as a press of the default button.
  EXPECT_NE(SendMessageW(Child("txtNaam"), WM_GETDLGCODE, VK_RETURN,
                         reinterpret_cast<LPARAM>(&enter)) &
                DLGC_WANTALLKEYS,
            0);
  // A button has no key event, so the key is refused and keys_ stays at three entries.
  EXPECT_EQ(Send(Child("cmdAkkoord"), drive::kKeyMessage, 13), drive::kRefused);
  naam().SetEnabled(false);
  EXPECT_EQ(Send(Child("txtNaam"), drive::kKeyMessage, 13), drive::kRefused);
  EXPECT_EQ(keys_.size(), 3u);
}

TEST_F(FormWindowTest, TheFramesCloseGoesToTheModelWhichAloneHidesTheWindow) {
  HWND window = Shown();
  // With no on_close set, WM_CLOSE changes nothing. The window hides only once the model's handler
  // hides the form.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window)) << "a form without close handling stays";
  form_.on_close = [this] { windows_.Hide(form_); };
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(form_.Visible());
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(FormWindowTest, ASizableWindowGivesTheRoomTheUserAddsToItsLists) {
  form_.SetBorderStyle(host::Form::Border::kSizable);
  HWND window = Shown();
  WindowCheck::Expect(form_);
  RECT outer;
  GetWindowRect(window, &outer);
  // Grows the outer window by 30 pixels in width and 45 in height. The size change must share that
  // room out among the controls.
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 30, outer.bottom - outer.top + 45,
               SWP_NOMOVE | SWP_NOZORDER);
  const RECT list = RectInParent(Child("lstSoort"));
  // The list takes all the added width and height. The text box takes the width; the button below
  // the list moves down by 45; the label above the list stays where it was.
  EXPECT_EQ(list.right - list.left, Px(3000) + 30);
  EXPECT_EQ(list.bottom - list.top, Px(900) + 45);
  const RECT text = RectInParent(Child("txtNaam"));
  EXPECT_EQ(text.right - text.left, Px(2040) + 30);
  EXPECT_EQ(RectInParent(Child("cmdAkkoord")).top, Px(3600) + 45) << "below the list, moved down";
  EXPECT_EQ(RectInParent(Child("lblNaam")).top, Px(1800)) << "above the list, where it was";
}

TEST_F(FormWindowTest, UnloadingLetsTheWindowAndItsNamesGoAndShowingAgainMakesNewOnes) {
  HWND first = Shown();
  const std::wstring name = L"frmProef";
  // While the form is shown, an atom exists for a control's name.
  EXPECT_NE(GlobalFindAtomW(L"cmdAkkoord"), 0);
  windows_.Unload(form_);
  EXPECT_EQ(windows_.ViewOf(form_), nullptr);
  EXPECT_FALSE(form_.Visible());
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GlobalFindAtomW(L"cmdAkkoord"), 0) << "the names' atoms went with the windows";
  EXPECT_EQ(drive::FindForm(name), nullptr);
  // The model changes while no view exists, and the next show must still display 9.
  colour().SetColor(9);  // told to no view any more

  HWND again = Shown();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Send(Child("colKleur"), drive::kColorMessage), 9);
  WindowCheck::Expect(form_);
}

TEST_F(FormWindowTest, MessagesAndQuestionsHaveNoIconAndErrorsHaveOne) {
  HWND window = Shown();
  // Answers are taken in order, one for each box that opens: OK, No, Yes, then OK for the error.
  BoxAnswerer boxes;
  boxes.Queue(IDOK);
  boxes.Queue(IDNO);
  boxes.Queue(IDYES);
  boxes.Queue(IDOK);
  windows_.MsgBox("Wijk niet bekend");
  EXPECT_FALSE(windows_.AskYesNo("Doorgaan?\r\nJa of nee"));
  EXPECT_TRUE(windows_.AskYesNo("Doorgaan?"));
  // An error that ends the user's event, in the box of the dialog in use.
  accept().on_click = [] { throw base::Error("Overflow"); };
  SendMessageW(Child("cmdAkkoord"), BM_CLICK, 0, 0);
  const auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{"Wijk niet bekend", "Doorgaan?\r\nJa of nee", "Doorgaan?",
                                      "Overflow"}));
  for (const auto& box : seen) {
    EXPECT_EQ(box.title, "AcadArvelon");
    EXPECT_TRUE(box.topmost);
  }
  EXPECT_EQ(seen[0].buttons, std::vector<int>{IDOK});
  EXPECT_EQ(seen[1].buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_FALSE(seen[0].error_icon);
  EXPECT_FALSE(seen[1].error_icon);
  EXPECT_TRUE(seen[3].error_icon);
  EXPECT_EQ(seen[0].owner, nullptr) << "no dialog was in use";
  EXPECT_EQ(seen[3].owner, window);
  EXPECT_EQ(boxes.Unexpected(), 0);
  // What the system's language gives the buttons of a question.
  std::printf("question buttons: %s / %s\n", seen[1].labels[0].c_str(), seen[1].labels[1].c_str());
}

}  // namespace
}  // namespace arv::win::ui::testing
