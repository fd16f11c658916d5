// The dialog and control helpers on a real dialog from a 'DLOG'/'DITL': items and check boxes,
// 16-bit texts through every kind of text item, the replacement controls of static texts (kept
// by dialog and item, never parsed from an item's text), the preference icons, the font kinds,
// own static controls, lists, and a dialog rebuilt from a second item list with its rings and
// borders, saved as a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "support/AlertRecorder.h"
#include "tests/platform/WindowTestSupport.h"

using namespace windowtest;

namespace {

// The values are the item numbers of the dialog, counted from 1 to 11. Their order must match the
// item list: the tests use bare numbers such as 3 to 6 for kSmall to kShowStaves, and kPages + 1
// as the first number out of range.
enum Item { kOK = 1, kCancel, kSmall, kMedium, kLarge, kShowStaves, kName, kNumber, kEdit, kListArea, kPages };
constexpr short kDialogId = 900;
constexpr short kControlsDitl = 901;

// Gives each test a fresh, visible and selected dialog, with the shell links installed before it
// is created. The helpers below read texts, rectangles and pixels back from that dialog.
class DialogHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDialogResources();
    ResetWindowLayer();
    InstallRecordingLinks();
    ASSERT_EQ(noErr, FW_GetNewDialog(&dialog_, kDialogId, nullptr, nullptr, true));
    ASSERT_NE(nullptr, dialog_);
    FW_ShowWindow(GetDialogWindow(dialog_));
    FW_SelectWindow(GetDialogWindow(dialog_));
  }
  void TearDown() override {
    FW_DisposeDialog(dialog_);
    // The font test switches this global off, so it is put back here for the tests that run later.
    usingSysX = true;
    ResetWindowLayer();
  }
  std::u16string Text(int item) {
    // The buffer is not initialised, so this relies on UniGetDlgItemText writing a terminator even
    // when it refuses the dialog. The test with foreign dialogs expects an empty string from it.
    char16_t out[256];
    UniGetDlgItemText(dialog_, item, out, 256);
    return out;
  }
  Rect ItemRect(int item) {
    Rect r{};
    GetDialogItemRect(dialog_, item, &r);
    return r;
  }
  uint32_t Pixel(int h, int v) {
    // The current port is saved and restored, so reading a pixel in the middle of a test does not
    // change where later drawing goes.
    GrafPtr saved;
    GetPort(&saved);
    SetPortDialogPort(dialog_);
    RGBColor c;
    GetCPixel(int16_t(h), int16_t(v), &c);
    SetPort(saved);
    // The high byte of each 16-bit channel is kept, packed as red, green, blue: white, 0xFFFF
    // three times, becomes 0xFFFFFF.
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  // Bounds of the pixels of `colour` inside r (empty when none).
  Rect InkOf(const Rect& r, uint32_t colour, int* count = nullptr) {
    // The start values lie outside any real result, so the first hit replaces all four. The right
    // and bottom edges are one past the last pixel, as in a Rect, and right stays at -1 when
    // nothing matched. Only exact matches count, so blended edge pixels of a glyph are left out.
    int left = 32767, top = 32767, right = -1, bottom = -1, n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (Pixel(h, v) == colour) {
          left = std::min(left, h), top = std::min(top, v), right = std::max(right, h + 1),
          bottom = std::max(bottom, v + 1), ++n;
        }
    if (count) *count = n;
    return right < 0 ? Rect{} : MakeRect(left, top, right, bottom);
  }
  static uint32_t Rgb(const RGBColor& c) {
    // Packs the channels just as Pixel does, so that the two results can be compared directly.
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  static int ViewLeft(ListHandle list) {
    Rect v{};
    GetListViewBounds(list, &v);
    return v.left;
  }
  static int ViewTop(ListHandle list) {
    Rect v{};
    GetListViewBounds(list, &v);
    return v.top;
  }
  void ClearPort() {
    // The dialog's port stays current afterwards, and callers rely on that for the drawing that
    // follows.
    SetPortDialogPort(dialog_);
    Rect all{};
    GetPortBounds(GetDialogPort(dialog_), &all);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(&all);
  }
  DialogRef dialog_ = nullptr;
};

TEST_F(DialogHelpersTest, ForeignDialogsAreLeftAlone) {
  // From here on the shell link denies that the dialog is one of ours. Each helper must then
  // return null, false or an empty text and change nothing.
  AllDialogsMine() = false;
  CheckButton(dialog_, kShowStaves, false);
  EXPECT_EQ(nullptr, GetDlgItem(dialog_, kOK));
  EXPECT_FALSE(IsDlgButtonChecked(dialog_, kShowStaves));
  EXPECT_EQ(u"", Text(kEdit));
  EXPECT_EQ(nullptr, CreateList(dialog_, kListArea, 1, 0, true));
  EXPECT_EQ(nullptr, SetEditTextControls(dialog_, kControlsDitl));
  AllDialogsMine() = true;
  // The box was already checked before the refused CheckButton call, so a value that is still on
  // proves that the call had no effect.
  EXPECT_TRUE(IsDlgButtonChecked(dialog_, kShowStaves)) << "the value was not touched";
  EXPECT_EQ(nullptr, GetDlgItem(dialog_, 0));
  EXPECT_EQ(nullptr, GetDlgItem(dialog_, kPages + 1));
  EXPECT_EQ(nullptr, GetDlgItem(dialog_, kName)) << "a static text is no control";
}

TEST_F(DialogHelpersTest, RadioButtonsAndCheckBoxes) {
  struct Case {
    int first, last, checked;
    int values[4];  // items 3 to 6
  };
  // With 3, 5, 4 only item 4 goes on, items 3 and 5 go off, and item 6 lies outside the range and
  // keeps its 1.
  const Case cases[] = {
      {3, 5, 4, {0, 1, 0, 1}},
      {3, 5, 7, {0, 0, 0, 1}},  // nothing in range is checked: all off
      {3, 6, 3, {1, 0, 0, 0}},  // the check box in the range goes off too
      {3, 11, 5, {0, 0, 1, 0}}, // static texts and the edit text are skipped
  };
  for (const Case& c : cases) {
    // The check box is switched on before each row, so the last column shows whether the range
    // reached item 6.
    CheckButton(dialog_, kShowStaves, true);
    CheckRadioButton(dialog_, c.first, c.last, c.checked);
    for (int item = 3; item <= 6; ++item)
      EXPECT_EQ(c.values[item - 3], GetControlValue(GetDlgItem(dialog_, item))) << c.first << "-" << c.last << " item " << item;
  }
  // The last row left the box off, so the first toggle switches it on and the second off again.
  ToggleCheck(dialog_, kShowStaves);
  EXPECT_TRUE(IsDlgButtonChecked(dialog_, kShowStaves));
  ToggleCheck(dialog_, kShowStaves);
  EXPECT_FALSE(IsDlgButtonChecked(dialog_, kShowStaves));
  // OK and the check box stand for the whole dialog here; a third control, kLarge, is checked
  // after activation.
  DeactivateAllItems(dialog_);
  EXPECT_FALSE(IsControlActive(GetDlgItem(dialog_, kOK)));
  EXPECT_FALSE(IsControlActive(GetDlgItem(dialog_, kShowStaves)));
  ActivateAllItems(dialog_);
  EXPECT_TRUE(IsControlActive(GetDlgItem(dialog_, kLarge)));
}

// The texts mix accented Latin, Greek, a music sign and Japanese, so no single 8-bit script covers
// them. The empty one comes last and must replace the text before it.
const char16_t* const kTexts[] = {u"Été à Noël", u"Ωμέγα ♩ Grüße", u"日本語の楽譜", u""};

TEST_F(DialogHelpersTest, TextsRoundTripThroughEveryKindOfTextItem) {
  // The rebuild turns the edit texts into controls, so it has to come before the lookups below.
  // The static text of item 11 is then replaced separately.
  ControlRef root = SetEditTextControls(dialog_, kControlsDitl);
  ASSERT_NE(nullptr, root);
  MakeStaticTextControl(dialog_, kPages, 2, teJustRight);
  struct Target {
    int item;
    const char* kind;
  };
  // After the rebuild: 7 a Dialog Manager static text, 8 an 8-bit edit control (272), 9 a
  // Unicode edit control (912), 11 a static text replaced by a control.
  const Target targets[] = {{kName, "static text"}, {kNumber, "8-bit edit"}, {kEdit, "Unicode edit"}, {kPages, "replaced"}};
  for (const Target& t : targets)
    for (const char16_t* text : kTexts) {
      UniSetDlgItemText(dialog_, t.item, text);
      EXPECT_EQ(std::u16string(text), Text(t.item)) << t.kind;
    }
  // The control reference tells the 8-bit and the Unicode edit controls apart, which shows that
  // the loop covered both kinds.
  EXPECT_EQ(kEditTextControlRef, GetControlReference(GetDlgItem(dialog_, kNumber)));
  EXPECT_EQ(kUnicodeEditControlRef, GetControlReference(GetDlgItem(dialog_, kEdit)));
}

TEST_F(DialogHelpersTest, DialogManagerEditTextsRoundTripToo) {
  for (const char16_t* text : kTexts) {
    // Without the rebuild, item 9 is still a plain edit text of the Dialog Manager, so this takes
    // a different path from the test above.
    UniSetDlgItemText(dialog_, kEdit, text);
    EXPECT_EQ(std::u16string(text), Text(kEdit));
  }
  // Nothing has set this item, so the text comes from the item list and must already read back
  // correctly as 16-bit text.
  EXPECT_EQ(u"Pages: ♩ Ωμέγα", Text(kPages));
}

TEST_F(DialogHelpersTest, ReplacedStaticTextsAreFoundByDialogAndItem) {
  MakeStaticTextControls(dialog_);
  for (int item : {kName, kNumber, kPages}) {
    ControlRef control = ReplacementControl(dialog_, item);
    ASSERT_NE(nullptr, control) << item;
    EXPECT_EQ(kStaticTextControlRef, GetControlReference(control));
    // HideDialogItem shifts an item 16384 to the right, so a left edge beyond 8192 marks it as
    // hidden.
    EXPECT_GT(ItemRect(item).left, 8192) << "the item is hidden";
  }
  // An edit text is not a static text, so it gets no replacement.
  EXPECT_EQ(nullptr, ReplacementControl(dialog_, kEdit));
  // The hidden item keeps its own text; the visible control shows what is set.
  UniSetDlgItemText(dialog_, kNumber, u"Neu ♩");
  char16_t shown[64];
  // Reading the control directly shows that the new text reached the visible control, and the next
  // check that the item's own getter finds it there.
  GetControlText(ReplacementControl(dialog_, kNumber), shown, 64);
  EXPECT_EQ(u"Neu ♩", std::u16string(shown));
  EXPECT_EQ(u"Neu ♩", Text(kNumber));
  DialogItemType type = 0;
  Handle handle = nullptr;
  Rect box{};
  GetDialogItem(dialog_, kNumber, &type, &handle, &box);
  Str255 own;
  GetDialogItemText(handle, own);
  // The first byte of a Str255 is its length. The item still holds the 42 from the item list,
  // since the new text went only to the replacement.
  EXPECT_EQ("42", std::string(reinterpret_cast<const char*>(own + 1), own[0])) << "the hidden item keeps its text";
}

TEST_F(DialogHelpersTest, AHiddenItemWithoutAReplacementIsAPlainItemWhateverItsText) {
  // The decimal address of a real control in the hidden item's text: it must not be taken for a
  // replacement control.
  ControlRef ok = GetDlgItem(dialog_, kOK);
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(ok));
  std::u16string addressText(address.begin(), address.end());
  for (int item : {kName, kNumber}) {
    UniSetDlgItemText(dialog_, item, addressText.c_str());
    // Hiding the item makes it look like a replaced one, though no control is registered for it.
    // Setting the text must then change the item itself.
    HideDialogItem(dialog_, DialogItemIndex(item));
    ASSERT_GT(ItemRect(item).left, 8192);
    UniSetDlgItemText(dialog_, item, u"Plain");
    EXPECT_EQ(u"Plain", Text(item));
  }
  CFStringRef title = nullptr;
  CopyControlTitleAsCFString(ok, &title);
  // The title must still be two characters long; it would be five had "Plain" been written to the
  // button whose address was in the text.
  EXPECT_EQ(2, CFStringGetLength(title)) << "the OK button's title is untouched";
  CFRelease(title);
}

TEST_F(DialogHelpersTest, ReplacementsAreForgottenWithTheirDialog) {
  MakeStaticTextControls(dialog_);
  ASSERT_NE(nullptr, ReplacementControl(dialog_, kName));
  // The old reference is kept only as a lookup key after the dialog is gone. A new dialog may get
  // the same address, so a leftover entry could hand it a dead control.
  DialogRef old = dialog_;
  FW_DisposeDialog(dialog_);
  EXPECT_EQ(nullptr, ReplacementControl(old, kName));
  // The new dialog goes into dialog_ again, so TearDown has a live one to dispose of.
  ASSERT_EQ(noErr, FW_GetNewDialog(&dialog_, kDialogId, nullptr, nullptr, true));
  EXPECT_EQ(nullptr, ReplacementControl(dialog_, kName));
  UniSetDlgItemText(dialog_, kName, u"Fresh");
  EXPECT_EQ(u"Fresh", Text(kName));
}

TEST_F(DialogHelpersTest, ControlTextsAreCutToTheBuffer) {
  ASSERT_NE(nullptr, SetEditTextControls(dialog_, kControlsDitl));
  for (int item : {kNumber, kEdit}) {
    ControlRef control = GetDlgItem(dialog_, item);
    SetControlText(control, u"ABCDEFGHIJKLMNOPQRST");
    char16_t out[10];
    // A size of 10 leaves room for nine characters and the terminator, so the text ends at I.
    GetControlText(control, out, 10);
    EXPECT_EQ(u"ABCDEFGHI", std::u16string(out)) << item;
    // A null control must still produce an empty string, and not leave the earlier text in the
    // buffer.
    GetControlText(nullptr, out, 10);
    EXPECT_EQ(u"", std::u16string(out));
  }
  // The 8-bit and the Unicode edit controls pass their text under different data tags. A button
  // has no text tag, so it gives 0 and the part for the entire control.
  EXPECT_EQ(kControlEditTextTextTag, TagName(GetDlgItem(dialog_, kNumber)));
  EXPECT_EQ(kControlEditTextCFStringTag, TagName(GetDlgItem(dialog_, kEdit)));
  EXPECT_EQ(0u, TagName(GetDlgItem(dialog_, kOK)));
  EXPECT_EQ(kControlEditTextPart, PartName(GetDlgItem(dialog_, kEdit)));
  EXPECT_EQ(kControlEntireControl, PartName(GetDlgItem(dialog_, kOK)));

  // Selecting text must also move the keyboard focus to the item. The selection is then read from
  // the focused control, so both effects are checked.
  SelectEditText(dialog_, kEdit, 2, 5);
  ControlRef focus = nullptr;
  GetKeyboardFocus(GetDialogWindow(dialog_), &focus);
  EXPECT_EQ(GetDlgItem(dialog_, kEdit), focus);
  ControlEditTextSelectionRec selection{};
  GetControlData(focus, kControlEditTextPart, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  EXPECT_EQ(2, selection.selStart);
  EXPECT_EQ(5, selection.selEnd);
}

TEST_F(DialogHelpersTest, PreferenceIconsTable) {
  struct Row {
    int icon, pane, kind, item;
  };
  // GetPrefsIcon returns the item and stores pane and kind through its pointers: icon 1 gives item
  // 2 on pane 1 with kind 0. An unknown icon, such as 0, 3, 42 or 49, gives -1 for all three.
  const Row rows[] = {
      {1, 1, 0, 2},  {2, 1, 0, 5},  {5, 2, 0, 2},  {16, 0, 0, 2}, {18, 1, 0, 4}, {19, 1, 0, 8},   {20, 0, 0, 8},
      {22, 0, 0, 5}, {23, 0, 0, 6}, {24, 0, 0, 7}, {25, 1, 0, 3}, {27, 2, 0, 4}, {28, 2, 0, 5},   {31, 3, 0, 2},
      {35, 1, 0, 7}, {36, 2, 0, 6}, {37, 3, 3, 5}, {38, 0, 0, 4}, {39, 0, 1, 11}, {40, 1, 4, 6},  {41, 1, 0, 12},
      {44, 1, 0, 9}, {45, 2, 0, 7}, {46, 2, 0, 8}, {47, 3, 0, 6}, {48, 3, 0, 7},  {0, -1, -1, -1}, {3, -1, -1, -1},
      {42, -1, -1, -1}, {49, -1, -1, -1},
  };
  for (const Row& r : rows) {
    // The preset 99 occurs in no row, so a pane or kind that was not written would fail the check.
    int pane = 99, kind = 99;
    EXPECT_EQ(r.item, GetPrefsIcon(r.icon, &pane, &kind)) << r.icon;
    EXPECT_EQ(r.pane, pane) << r.icon;
    EXPECT_EQ(r.kind, kind) << r.icon;
  }
}

TEST_F(DialogHelpersTest, PreferenceIconsOfAPaneNotShownOnlyStoreTheirValue) {
  // These globals tell the icon functions which dialog holds the preferences and which pane shows.
  // With origNPrefItems at 0, item 6 of pane 0 is item 6 of this dialog.
  prefsDlg = dialog_;
  origNPrefItems = 0;
  currPrefsPane = 0;
  WindowRef prefs = GetDialogWindow(dialog_);
  CheckButton(dialog_, kShowStaves, false);
  // The values are taken after the box is unchecked, for comparison once an icon of a hidden pane
  // has been set.
  std::vector<int> before;
  for (int item = kOK; item <= kShowStaves; ++item) before.push_back(GetControlValue(GetDlgItem(dialog_, item)));

  Icon_SetSelect(prefs, 1, 1);  // pane 1, item 2: not shown
  // Each pane has 64 slots in prefChecked, so pane 1, item 2 is slot 66, and pane 0, item 6
  // further down is slot 6.
  EXPECT_EQ(1, prefChecked[64 + 2]);
  EXPECT_EQ(1, Icon_GetSelect(prefs, 1));
  // Item 2 of the hidden pane must not be mistaken for item 2 of this dialog, so every control up
  // to the check box has to keep its value.
  for (int item = kOK; item <= kShowStaves; ++item)
    EXPECT_EQ(before[size_t(item - 1)], GetControlValue(GetDlgItem(dialog_, item))) << item;

  Icon_Select(prefs, 23);  // pane 0, item 6: shown
  // For a pane that is showing, both the stored value and the control on screen change.
  EXPECT_EQ(1, prefChecked[6]);
  EXPECT_TRUE(IsDlgButtonChecked(dialog_, kShowStaves));
  Icon_Deselect(prefs, 23);
  EXPECT_FALSE(IsDlgButtonChecked(dialog_, kShowStaves));
  EXPECT_EQ(0, Icon_GetSelect(prefs, 23));

  Icon_Shade(prefs, 23);
  EXPECT_FALSE(IsControlActive(GetDlgItem(dialog_, kShowStaves)));
  Icon_Unshade(prefs, 23);
  EXPECT_TRUE(IsControlActive(GetDlgItem(dialog_, kShowStaves)));

  // A text field cannot take a check state: the same report for the get and the set call.
  testenv::AlertRecorder alerts;
  // Icon 37 has kind 3 in the table above. Both calls must raise the alert, and the read gives 0.
  Icon_SetSelect(prefs, 37, 1);
  EXPECT_EQ(0, Icon_GetSelect(prefs, 37));
  ASSERT_EQ(2u, alerts.Shown().size());
  for (const auto& shown : alerts.Shown())
    EXPECT_EQ(u"Icon_SetSelect() - cannot update text field with an integer value", shown.text);
  // Another window is not the preferences dialog.
  EXPECT_EQ(0, Icon_GetSelect(reinterpret_cast<WindowRef>(3), 1));
}

TEST_F(DialogHelpersTest, ToolbarButtonsAreShadedThroughTheShell) {
  // The vector is static so that the lambda can reach it without a capture. It outlives one run of
  // the test, hence the clear.
  static std::vector<std::pair<int, bool>> calls;
  calls.clear();
  ShellEventLinks links{};
  links.oneOfMyDialogs = [](DialogRef) { return true; };
  // Command 30 is found at index 4, and any other command gives -1 for no button.
  links.FindTBButton = [](WindowRef, int command) { return command == 30 ? 4 : -1; };
  links.SetTBStatus = [](WindowRef, int index, bool disabled) { calls.push_back({index, disabled}); };
  InstallShellEventLinks(links);
  mainWin = PlainWindow(0, 30, 600, 27);
  Icon_Shade(mainWin, 30);
  Icon_Unshade(mainWin, 30);
  // Command 31 has no button, and the window in the next call is not the main one, so neither may
  // reach SetTBStatus.
  Icon_Shade(mainWin, 31);
  Icon_Shade(reinterpret_cast<WindowRef>(4), 30);
  // Shading passes true for disabled and unshading false, both with the found index 4 and not the
  // command number 30.
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{4, true}, {4, false}}), calls);
}

TEST_F(DialogHelpersTest, IconTextsOfTheZoomDialogAndTheScoreBar) {
  zoomDlg = dialog_;
  WindowRef zoom = GetDialogWindow(dialog_);
  // In the zoom dialog icon 5 stands for item 8, which is read back directly as text to confirm
  // the mapping.
  Icon_SetInteger(zoom, 5, 125);
  EXPECT_EQ(u"125", Text(8));
  EXPECT_EQ(125, Icon_GetInteger(zoom, 5));
  Icon_SetText(zoom, 5, u"52.5");
  EXPECT_DOUBLE_EQ(52.5, Icon_GetDouble(zoom, 5));
  Icon_SetText(zoom, 4, u"x");
  EXPECT_EQ(u"52.5", Text(8)) << "other icons of the zoom dialog do nothing";

  outputBar = PlainWindow(0, 60, 600, 26);
  Rect r = MakeRect(10, 5, 40, 19);
  CFStringRef empty = TCHAR2CFnew(u"");
  // The two controls go into the globals in which the icon functions look for the page fields.
  // They share one rectangle, which does no harm since only their texts are checked.
  CreateStaticTextControl(outputBar, &r, empty, nullptr, &currpageIcon);
  CreateStaticTextControl(outputBar, &r, empty, nullptr, &numpagesIcon);
  CFRelease(empty);
  // This is the same reference that replaced static texts carry.
  SetControlReference(currpageIcon, kStaticTextControlRef);
  SetControlReference(numpagesIcon, kStaticTextControlRef);
  // Icon 11 is the current page and icon 10 the number of pages. Two different numbers show that
  // the fields are not swapped.
  Icon_SetInteger(outputBar, 11, 3);
  Icon_SetInteger(outputBar, 10, 12);
  EXPECT_EQ(3, Icon_GetInteger(outputBar, 11));
  EXPECT_EQ(12, Icon_GetInteger(outputBar, 10));
  // An icon without a control gives null, and reading its number gives 0.
  EXPECT_EQ(nullptr, IconToChild(outputBar, 9));
  EXPECT_EQ(0, Icon_GetInteger(outputBar, 9));
}

TEST_F(DialogHelpersTest, FontKindsOnBothLooks) {
  struct Row {
    int kind;
    const char* name;
    int size;
    Style face;
  };
  // Kinds 0 to 4 change font or size with the look: kind 2 is Lucida Grande 11 plain here but
  // Geneva 10 bold in the classic table. The Times kinds from 16 upwards are the same in both.
  const Row sysX[] = {{0, "Lucida Grande", 13, normal}, {1, "Lucida Grande", 13, bold}, {2, "Lucida Grande", 11, normal},
                      {3, "Lucida Grande", 10, normal}, {4, "Geneva", 10, italic},      {16, "Times", 15, normal},
                      {32, "Times", 15, normal},        {17, "Times", 15, bold},        {33, "Times", 15, bold},
                      {34, "Times", 13, bold},          {35, "Times", 13, normal},      {36, "Times", 13, italic}};
  const Row classic[] = {{0, "Geneva", 12, normal}, {1, "Geneva", 12, bold},   {2, "Geneva", 10, bold},
                         {3, "Geneva", 10, normal}, {4, "Geneva", 10, italic}, {16, "Times", 15, normal},
                         {34, "Times", 13, bold},   {36, "Times", 13, italic}};
  auto check = [](const Row& r) {
    ControlFontStyleRec style = CreateFontStyle(r.kind, teJustCenter);
    Str255 name;
    // The font lookup takes a Pascal string, so the length goes in byte 0 and the characters
    // follow without a terminator.
    name[0] = uint8_t(std::strlen(r.name));
    std::memcpy(name + 1, r.name, name[0]);
    EXPECT_EQ(0x47, style.flags) << r.kind;
    EXPECT_EQ(GetFontFromPString(name), style.font) << r.kind;
    EXPECT_EQ(r.size, style.size) << r.kind;
    EXPECT_EQ(r.face, style.style) << r.kind;
    EXPECT_EQ(teJustCenter, style.just) << r.kind;
  };
  for (const Row& r : sysX) check(r);
  // CreateFontStyle reads this global on each call, so the same check now meets the classic fonts.
  usingSysX = false;
  for (const Row& r : classic) check(r);
  // An unknown kind gives a style with no flags set, so that nothing in it applies.
  for (int unknown : {5, 15, 18, 99}) EXPECT_EQ(0, CreateFontStyle(unknown, 0).flags) << unknown;

  SetPortDialogPort(dialog_);
  CGrafPtr port = GetDialogPort(dialog_);
  // The classic look is still on, so kind 1 means 12 point bold, as in the table above.
  SetFont(1);
  EXPECT_EQ(12, GetPortTextSize(port));
  EXPECT_EQ(bold, GetPortTextFace(port));
  SetFont(34);  // known to the styles only: plain face, the port's default size
  EXPECT_EQ(0, GetPortTextSize(port));
  EXPECT_EQ(normal, GetPortTextFace(port));
}

TEST_F(DialogHelpersTest, OwnStaticControlsAlignAndGreyOutOfFront) {
  WindowRef window = GetDialogWindow(dialog_);
  Rect bounds = MakeRect(20, 150, 260, 170);
  CFStringRef text = TCHAR2CFnew(u"Mmm");
  ControlRef control = nullptr;
  ASSERT_EQ(noErr, CreateStaticTextControl(window, &bounds, text, nullptr, &control));
  CFRelease(text);
  HideControl(control);  // only what DrawOwnStaticControl paints into the port is looked at
  SetControlReference(control, kStaticTextControlRef);
  SetControlText(control, u"Mmm");
  const uint32_t black = 0x000000;
  // The upper 16 bits of the reference are the alignment, 0xFFFF for right, 0 for left and 1 for
  // centre, and the lower 16 bits the font kind. So 0xFFFF0001 is right aligned in kind 1.
  struct Case {
    uint32_t reference;
    const char* what;
  };
  int inkPlain = 0, inkBold = 0;
  for (Case c : {Case{0xFFFF0001u, "right, kind 1"}, Case{0x00000001u, "left, kind 1"}, Case{0x00010001u, "centre"},
                 Case{0xFFFF0000u, "right, kind 0"}}) {
    // The port is wiped before each case, or ink from the last one would be counted too.
    ClearPort();
    SetControlReference(control, SInt32(c.reference));
    DrawOwnStaticControl(control);
    int count = 0;
    Rect ink = InkOf(MakeRect(20, 150, 260, 170), black, &count);
    ASSERT_GT(count, 0) << c.what;
    // The text has no descenders, so its lowest ink rests on the baseline. InkOf's bottom edge is
    // one past the last row, which explains the + 1 and a limit of 169.
    EXPECT_LE(ink.bottom, 170 - 2 + 1) << c.what << ": baseline two pixels above the bottom";
    const uint32_t alignment = c.reference >> 16;
    // The box runs from 20 to 260, so right-aligned ink must end within 5 pixels of 260 and
    // left-aligned ink start within 4 of 20. Centred ink lies around 140, with 6 pixels allowed
    // for rounding and side bearings.
    if (alignment == 0xFFFF) {
      EXPECT_GE(ink.right, 255) << c.what;
    } else if (alignment == 0) {
      EXPECT_LE(ink.left, 24) << c.what;
    } else {
      EXPECT_NEAR((ink.left + ink.right) / 2, 140, 6) << c.what;
    }
    if (c.reference == 0xFFFF0001u) inkBold = count;
    if (c.reference == 0xFFFF0000u) inkPlain = count;
  }
  // Both counts come from the same text with the same alignment, so more ink can only come from
  // the font.
  EXPECT_GT(inkBold, inkPlain) << "font kind 1 is the bold one";

  // Not the front process: grey.
  ShellEventLinks links{};
  // Only the dialog link is filled in, and without the others the program no longer counts as the
  // front process. The control keeps its reference from the last case, so the colour is what
  // should differ.
  links.oneOfMyDialogs = [](DialogRef) { return true; };
  InstallShellEventLinks(links);
  ClearPort();
  DrawOwnStaticControl(control);
  int blackCount = 0, greyCount = 0;
  InkOf(MakeRect(20, 150, 260, 170), black, &blackCount);
  InkOf(MakeRect(20, 150, 260, 170), Rgb(AcornColour[4]), &greyCount);
  EXPECT_EQ(0, blackCount);
  EXPECT_GT(greyCount, 0);
}

TEST_F(DialogHelpersTest, FocusOutlinesAreDrawnAndErased) {
  ASSERT_NE(nullptr, SetEditTextControls(dialog_, kControlsDitl));
  ControlRef edit = GetDlgItem(dialog_, kNumber);
  Rect bounds{};
  GetControlBounds(edit, &bounds);
  // The middle of an edge is sampled to stay clear of the corners.
  const int middle = (bounds.left + bounds.right) / 2;
  struct Case {
    bool focused;
    bool active;
    uint32_t colour;
  };
  for (Case c : {Case{true, true, 0x000000u}, Case{false, true, Rgb(AcornColour[1])},
                 Case{true, false, Rgb(AcornColour[1])}}) {
    // Starting from white, any coloured pixel must come from this case's call.
    ClearPort();
    if (c.active)
      ActivateControl(edit);
    else
      DeactivateControl(edit);
    // Black appears only when the control is both focused and active. In the other two cases the
    // outline is painted over in AcornColour[1].
    drawTextFocusOutline(edit, c.focused);
    // A 2 x 2 pen around the bounds outset by 4.
    EXPECT_EQ(c.colour, Pixel(middle, bounds.top - 4)) << c.focused << c.active;
    EXPECT_EQ(c.colour, Pixel(middle, bounds.top - 3)) << c.focused << c.active;
    // Two rows above the control the outline has ended, so the pen is no thicker than two pixels
    // and a gap remains.
    EXPECT_EQ(0xFFFFFFu, Pixel(middle, bounds.top - 2)) << c.focused << c.active;
    // On the right the pen covers the columns at right + 2 and right + 3, because the right edge
    // itself is one past the last column.
    EXPECT_EQ(c.colour, Pixel(bounds.right + 3, (bounds.top + bounds.bottom) / 2)) << c.focused << c.active;
  }
}

TEST_F(DialogHelpersTest, StaticTextsAreSizedToTheirTexts) {
  const Rect editBefore = ItemRect(kEdit);
  SetStaticSize(dialog_);
  SetPortDialogPort(dialog_);
  // The expected widths have to be measured in the same font as SetStaticSize uses, which is kind
  // 0.
  SetFont(0);
  struct Case {
    int item;
    const char16_t* text;
  };
  for (Case c : {Case{kName, u"Name:"}, Case{kNumber, u"42"}, Case{kPages, u"Pages: ♩ Ωμέγα"}}) {
    SIZE extent{0, 0};
    // A length of -1 measures up to the terminator.
    UniGetTextExtentPoint32(GetDialogPort(dialog_), c.text, -1, &extent);
    ASSERT_GT(extent.cx, 5);
    Rect r = ItemRect(c.item);
    // The item is one pixel wider than its text.
    EXPECT_EQ(extent.cx + 1, r.right - r.left) << c.item;
  }
  // Only static texts are resized, so the edit text keeps its rectangle.
  EXPECT_EQ(Str(editBefore), Str(ItemRect(kEdit)));
}

TEST_F(DialogHelpersTest, CaretPositionSelectsTheWholeEditText) {
  ASSERT_NE(nullptr, SetEditTextControls(dialog_, kControlsDitl));
  UniSetDlgItemText(dialog_, kEdit, u"Grüße");
  // The block names the window and the item, and the remaining fields are zero. Even so the whole
  // text is selected, not just a caret placed at the start.
  caret_block caret{GetDialogWindow(dialog_), kEdit, 0, 0, 0, 0};
  Wimp_SetCaretPosition(&caret);
  ControlRef focus = nullptr;
  GetKeyboardFocus(GetDialogWindow(dialog_), &focus);
  ASSERT_EQ(GetDlgItem(dialog_, kEdit), focus);
  ControlEditTextSelectionRec selection{};
  GetControlData(focus, kControlEditTextPart, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  EXPECT_EQ(0, selection.selStart);
  // The end is counted in 16-bit characters: Grüße has five, although it takes seven bytes in
  // UTF-8.
  EXPECT_EQ(5, selection.selEnd);
}

TEST_F(DialogHelpersTest, ListKeysMoveTheSelectionWithinTheRows) {
  ListHandle list = CreateList(dialog_, kListArea, 1, 0, true);
  ASSERT_NE(nullptr, list);
  Rect view{};
  GetListViewBounds(list, &view);
  // The item's rectangle ends at 236, and the view stops 15 pixels earlier to leave room for the
  // scroll bar.
  EXPECT_EQ(Str(16, 150, 236 - 15, 240), Str(view));
  LAddRow(3, 0, list);
  EXPECT_FALSE(HandleListKey(dialog_, list, 125, 0)) << "nothing selected";
  struct Case {
    int from, key;
    bool moved;
    int to;
  };
  // Key 125 moves down and 126 up. At the first and last row the selection stays put and the
  // result is false, as it is for 124, which is not a key for moving between rows.
  const Case cases[] = {{2, 125, false, 2}, {2, 126, true, 1}, {0, 126, false, 0}, {0, 125, true, 1}, {1, 124, false, 1}};
  for (const Case& c : cases) {
    // Selects the start row and clears the others, so nothing is left over from the case before.
    for (int row = 0; row < 3; ++row) LSetSelect(row == c.from, Cell{int16_t(row), 0}, list);
    EXPECT_EQ(c.moved, HandleListKey(dialog_, list, c.key, 2)) << c.from << " key " << c.key;
    Cell cell{0, 0};
    // LGetSelect searches from the given cell onwards and stores the selected cell it finds.
    ASSERT_TRUE(LGetSelect(true, &cell, list));
    EXPECT_EQ(c.to, cell.v) << c.from << " key " << c.key;
    // Searching again from the next row must find nothing, which proves that the old row was
    // deselected.
    ++cell.v;
    EXPECT_FALSE(LGetSelect(true, &cell, list)) << "one row selected";
  }
}

TEST_F(DialogHelpersTest, ADialogRebuiltFromItsItemListWithRingsBordersAndAList) {
  // Taken before the rebuild, because buttons must keep this place whatever the second item list
  // says.
  const Rect okBefore = ItemRect(kOK);
  ControlRef root = SetEditTextControls(dialog_, kControlsDitl);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(nullptr, SetEditTextControls(dialog_, kControlsDitl)) << "once only";
  // Controls keep the places they had; the edit texts take the new list's and sit in the root.
  EXPECT_EQ(Str(okBefore), Str(ItemRect(kOK)));
  // The item's rectangle and the control's own bounds are kept separately, so both are compared
  // with the old place.
  Rect okControl{};
  GetControlBounds(GetDlgItem(dialog_, kOK), &okControl);
  EXPECT_EQ(Str(okBefore), Str(okControl));
  EXPECT_EQ(Str(296, 44, 424, 64), Str(ItemRect(kNumber)));
  for (int item : {kNumber, kEdit}) {
    ControlRef parent = nullptr;
    GetSuperControl(GetDlgItem(dialog_, item), &parent);
    EXPECT_EQ(root, parent) << item;
  }
  ControlRef focus = nullptr;
  GetKeyboardFocus(GetDialogWindow(dialog_), &focus);
  EXPECT_EQ(GetDlgItem(dialog_, kNumber), focus) << "the first edit text has the focus";
  // The static texts are replaced only after the rebuild, so that the replacements go into the new
  // control hierarchy.
  MakeStaticTextControls(dialog_);
  ASSERT_NE(nullptr, ReplacementControl(dialog_, kPages));
  SetControlFont(dialog_, kNumber, 0, teJustLeft);
  UniSetDlgItemText(dialog_, kEdit, u"Été ♩ Ωμέγα");

  ListHandle list = CreateList(dialog_, kListArea, 1, 0, true);
  ASSERT_NE(nullptr, list);
  for (const char* name : {"Page 1", "Page 2 — Grüße", "Page 3"}) {
    // A row number past the end appends the row, and the returned number is the one it really got,
    // which the cell needs.
    int16_t row = LAddRow(1, 32767, list);
    // The list stores plain bytes, so the length is the byte count from strlen and not the number
    // of characters.
    LSetCell(name, int16_t(std::strlen(name)), Cell{row, 0}, list);
  }
  LSetSelect(true, Cell{1, 0}, list);

  // The drawing starts on a white port with the list's background first, so the header, border and
  // outlines that follow are not covered by it.
  ClearPort();
  DrawListBack(list);
  DrawListHeader(list);
  DrawListBorder(list, true, 1);
  drawFocusOutline(list, true, true);
  DrawDefaultBorder(dialog_, kOK);
  DrawFrame(10, 124, 430, 140);
  DrawTextBorder(dialog_, GetDlgItem(dialog_, kEdit), 2);
  LUpdate(nullptr, list);
  // The default ring: black, 4 pixels outside the button, 3 pixels thick.
  const int middle = (okBefore.left + okBefore.right) / 2;
  EXPECT_EQ(0x000000u, Pixel(middle, okBefore.top - 4));
  EXPECT_EQ(0x000000u, Pixel(middle, okBefore.top - 2));
  // The black rows are 4, 3 and 2 pixels above the button. The row directly above it must stay
  // free as a gap.
  EXPECT_NE(0x000000u, Pixel(middle, okBefore.top - 1));
  // The header's black line on the row just above the list.
  EXPECT_EQ(0x000000u, Pixel(ViewLeft(list) + 10, ViewTop(list) - 1));
  // The list's focus outline, 4 pixels outside its frame (with the header and the bar).
  EXPECT_EQ(0x000000u, Pixel(ViewLeft(list) - 4, ViewTop(list) + 20));

  std::filesystem::path picture = PictureFolder() / "dialog-from-ditl.png";
  // The picture is meant to be looked at; the test itself only checks that it was saved and is not
  // empty.
  EXPECT_TRUE(host::SaveWindowWithControls(GetDialogWindow(dialog_), picture.string()));
  EXPECT_TRUE(std::filesystem::file_size(picture) > 0);

  // An inactive (or pressed) default button gets a grey ring.
  DeactivateControl(GetDlgItem(dialog_, kOK));
  // The port is not cleared here, so the grey ring must fully replace the black one already there.
  DrawDefaultBorder(dialog_, kOK);
  // Row 3 is the middle of the ring's three rows, away from both its edges. The colour must be
  // neither black nor white.
  uint32_t grey = Pixel(middle, okBefore.top - 3);
  EXPECT_NE(0x000000u, grey);
  EXPECT_NE(0xFFFFFFu, grey);
}

}  // namespace
