// The clef and symbol dialogs: every row's object committed on a read score through the editor,
// the row the clef dialog opens at, the list cells drawn, OK without a choice, double clicks,
// the wheel, and the symbol list's own symbols released when it closes.
#include <gtest/gtest.h>

#include <cstring>

#include "dialogs/ClefSymbolDlgs.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/EditorObjectDlgs.h"
#include "document/EditorState.h"
#include "document/ObjectCreation.h"
#include "platform/DialogHelpers.h"
#include "platform/ImageList.h"
#include "shell/DispatcherHooks.h"
#include "tests/dialogs/EditorDialogFixture.h"

// The dialogs' numbers are the shell's.
static_assert(int(kEditorKeysigDlg) == int(kKeysigDlg) &&
              int(kEditorTupletDlg) == int(kTupletDlg) &&
              int(kEditorMultirestDlg) == int(kMultirestDlg) &&
              int(kEditorFingeringDlg) == int(kFingeringDlg) &&
              int(kEditorTextEditDlg) == int(kTextEditDlg) &&
              int(kEditorChordDiagramDlg) == int(kChordDiagramDlg) &&
              int(kEditorTimesigDlg) == int(kTimesigDlg) &&
              int(kEditorClefDlg) == int(kClefDlg) &&
              int(kEditorSymbolDlg) == int(kSymbolDlg) &&
              int(kEditorFindAndReplaceDlg) == int(kFindAndReplaceDlg));

namespace {

constexpr int kList = 4;
constexpr const char* kScore = "14-piano-etude";

class ClefSymbolDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void TearDown() override {
    if (clefDlg) SendDialogWindowEvent(clefDlg, kEventWindowClose);
    if (symbolDlg) SendDialogWindowEvent(symbolDlg, kEventWindowClose);
    EditorDialogTest::TearDown();
  }
  static int SelectedListRow(ListHandle list) {
    Cell cell{0, 0};
    return LGetSelect(true, &cell, list) ? cell.v : -1;
  }
  static bool OKActive(DialogRef dialog) { return IsControlActive(GetDlgItem(dialog, 1)); }
};

TEST_F(ClefSymbolDlgTest, EachClefRowReplacesTheSelectedClefWithItsBytes) {
  const Bytes expected[kClefRows] = {{9, 0},  {33, 0}, {41, 0}, {57, 0}, {9, 4},  {9, 2},  {9, 1}, {1, 0},
                                     {17, 0}, {25, 0}, {41, 1}, {57, 2}, {57, 1}, {49, 0}, {73, 0}};
  for (int row = 0; row < kClefRows; ++row) {
    SCOPED_TRACE(row);
    LoadRead(kScore);
    const int clef = RowOf(kClassClef, 1);
    ASSERT_GE(clef, 0);
    Select(clef);
    const int32_t used = manuscriptPtr[1];
    OpenClefDlg();
    ASSERT_NE(clefDlg, nullptr);
    ASSERT_TRUE(host::SelectDialogListRow(clefDlg, kList, row, false));
    EXPECT_TRUE(OKActive(clefDlg));
    ASSERT_TRUE(host::PressDialogItem(clefDlg, 1));
    EXPECT_EQ(clefDlg, nullptr);
    EXPECT_EQ(clefList, nullptr);
    EXPECT_EQ(RowBytes(clef), expected[row]);
    EXPECT_EQ(manuscriptPtr[1], used);
    EXPECT_FALSE(g_MaintainNotePitches);
    EXPECT_EQ(ClefDefaultSelection(), row);
    EXPECT_EDITOR_CONSISTENT(Channels());
    Show(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// The row of a clef at the edit position wins; any other object keeps the last choice; a clef no
// row offers selects nothing, and OK then does nothing.
TEST_F(ClefSymbolDlgTest, TheClefDialogOpensAtTheClefAtTheEditPosition) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.raw({0x39, 1});  // bass, "8" below
    ch.raw({0x09, 3});  // treble, "15" below
    ch.raw({0x29, 1});  // tenor, "8" below
    ch.note(chanfix::Note(chanfix::kQuarter, {{4}}));
    ch.raw({0x51, 0});  // percussion
    ch.bar();
  });
  struct Case {
    int nthClef;  // -1: the note
    int selected;
  };
  const Case cases[] = {{0, 12}, {1, 0}, {2, 2}, {-1, 2}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nthClef);
    int row = -1;
    if (c.nthClef < 0) {
      row = RowOf(kClassNote);
    } else {
      for (int i = 0; i <= c.nthClef; ++i) row = RowOf(kClassClef, 1, row + 1);
    }
    ASSERT_GE(row, 0);
    Select(row);
    OpenClefDlg();
    ASSERT_NE(clefDlg, nullptr);
    EXPECT_EQ(SelectedListRow(clefList), c.selected);
    EXPECT_FALSE(IsControlActive(GetDlgItem(clefDlg, 5)));
    EXPECT_FALSE(IsDlgButtonChecked(clefDlg, 5));
    if (c.selected < 0) {
      const Bytes before = Channel(1);
      EXPECT_FALSE(OKActive(clefDlg));
      int selection = 0;
      ClefDlgOK(nullptr, selection);
      EXPECT_NE(clefDlg, nullptr);
      EXPECT_EQ(Channel(1), before);
    }
    SendDialogWindowEvent(clefDlg, kEventWindowClose);
    EXPECT_EQ(clefDlg, nullptr);
  }
}

// Each clef cell shows its picture centred across the list, the stave lines and the clef inked
// there and nothing either side or below the list; rows that differ only by their octave mark
// differ in ink.
TEST_F(ClefSymbolDlgTest, TheClefListShowsFifteenCellsEachInkedWhereItsClefIs) {
  ASSERT_NE(LoadClefPictures(), nullptr);
  EXPECT_EQ(Clefs->Count(), kClefRows);
  int w = 0, h = 0;
  Clefs->BitmapSize(w, h);
  EXPECT_EQ(w, 23);
  EXPECT_EQ(h, kObjectCellHeight);
  editrectn = -1;
  OpenClefDlg();
  ASSERT_NE(clefDlg, nullptr);
  ListBounds data{};
  GetListDataBounds(clefList, &data);
  EXPECT_EQ(data.bottom, kClefRows);
  Point size{};
  GetListCellSize(clefList, &size);
  EXPECT_EQ(size.v, kObjectCellHeight);
  LSetSelect(false, Cell{int16_t(SelectedListRow(clefList)), 0}, clefList);
  Rect view{};
  GetListViewBounds(clefList, &view);
  PixMapHandle pixels = GetPortPixMap(GetWindowPort(GetDialogWindow(clefDlg)));
  ASSERT_NE(pixels, nullptr);
  Rect port{};
  GetPortBounds(GetWindowPort(GetDialogWindow(clefDlg)), &port);
  auto dark = [&](int x, int y) {
    const auto* row = reinterpret_cast<const uint32_t*>(GetPixBaseAddr(pixels) + (y - port.top) * GetPixRowBytes(pixels));
    const uint32_t v = row[x - port.left];
    return ((v >> 16) & 0xFF) < 128 && ((v >> 8) & 0xFF) < 128 && (v & 0xFF) < 128;
  };
  const int left = view.left + (view.right - view.left - w) / 2;
  std::vector<std::vector<bool>> inks;
  for (int r = 0; r < kClefRows; ++r) {
    SCOPED_TRACE(r);
    ListBounds visible{};
    GetListVisibleCells(clefList, &visible);
    LScroll(int16_t(r - visible.top), 0, clefList);
    LUpdate(nullptr, clefList);
    int inside = 0, outside = 0;
    std::vector<bool> ink;
    for (int y = view.top; y < view.top + kObjectCellHeight; ++y)
      for (int x = view.left; x < view.right; ++x) {
        const bool d = dark(x, y);
        if (x >= left && x < left + w) {
          inside += d;
          ink.push_back(d);
        } else {
          outside += d;
        }
      }
    // Five stave lines across the picture and a clef over them.
    EXPECT_GT(inside, 5 * w + 40);
    EXPECT_EQ(outside, 0);
    inks.push_back(ink);
    // The row partly scrolled out below the list draws nothing over the dialog's other items.
    int below = 0;
    for (int y = view.bottom; y < view.bottom + kObjectCellHeight && y < port.bottom; ++y)
      for (int x = left; x < left + w; ++x) below += dark(x, y);
    EXPECT_EQ(below, 0);
  }
  for (int a : {0, 4, 5, 6})
    for (int b : {0, 4, 5, 6})
      if (a != b) {
        EXPECT_NE(inks[size_t(a)], inks[size_t(b)]) << a << " " << b;
      }
  EXPECT_NE(inks[3], inks[11]);
  EXPECT_NE(inks[11], inks[12]);
}

TEST_F(ClefSymbolDlgTest, TheWheelScrollsTheListAndTenTimesWithOption) {
  OpenClefDlg();
  ASSERT_NE(clefDlg, nullptr);
  auto wheel = [](SInt32 delta, UInt32 modifiers) {
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, 0, &event), noErr);
    const UInt32 axis = kEventMouseWheelAxisY;
    SetEventParameter(event, kEventParamMouseWheelAxis, typeUInt32, sizeof axis, &axis);
    SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    EXPECT_EQ(ClefDlgProc(nullptr, event, nullptr), noErr);
    ReleaseEvent(event);
  };
  auto top = [] {
    ListBounds visible{};
    GetListVisibleCells(clefList, &visible);
    return int(visible.top);
  };
  LScroll(-100, 0, clefList);
  ASSERT_EQ(top(), 0);
  wheel(-1, 0);
  EXPECT_EQ(top(), 1);
  wheel(1, 0);
  EXPECT_EQ(top(), 0);
  wheel(-1, optionKey);
  EXPECT_EQ(top(), 10);
}

TEST_F(ClefSymbolDlgTest, EachSymbolRowMakesWhatItsCodeMakesOnTheSelectedNote) {
  const int codes[kSymbolRows] = {225, 224, 211, 212, 213, 214, 215, 208, 209};
  const char* names[kSymbolRows] = {"segno", "coda",  "trill",       "mordentu",    "mordentl",
                                    "turn",  "turni", "pedalengage", "pedalrelease"};
  for (int row = 0; row < kSymbolRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(SymbolRowCode(row), codes[row]);
    EXPECT_STREQ(SymbolRowName(row), names[row]);
    // The code called directly.
    LoadRead(kScore);
    const int note = RowOf(kClassNote, 1);
    ASSERT_GE(note, 0);
    const Bytes before = AllChannels();
    Select(note);
    CreateSymbol(codes[row]);
    const Bytes direct = AllChannels();
    ASSERT_NE(direct, before);
    // The same through the dialog.
    LoadRead(kScore);
    Select(note);
    textEditOpened_ = 0;
    OpenSymbolDlg();
    ASSERT_NE(symbolDlg, nullptr);
    EXPECT_EQ(SymbolListOwnedSymbols(), kSymbolRows);
    ASSERT_TRUE(host::SelectDialogListRow(symbolDlg, kList, row, false));
    ASSERT_TRUE(host::PressDialogItem(symbolDlg, 1));
    EXPECT_EQ(symbolDlg, nullptr);
    EXPECT_EQ(SymbolListOwnedSymbols(), 0);
    EXPECT_EQ(AllChannels(), direct);
    // The two texts open the text dialog on the new text.
    EXPECT_EQ(textEditOpened_, row <= 1 ? 1 : 0);
    EXPECT_EDITOR_CONSISTENT(Channels());
    Show(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// A double click chooses a symbol; in the clef list it only selects. OK without a selection
// leaves the symbol dialog open; Cancel releases the list's symbols and changes nothing.
TEST_F(ClefSymbolDlgTest, DoubleClicksOKWithoutAChoiceAndCancel) {
  LoadRead(kScore);
  const int note = RowOf(kClassNote, 1);
  ASSERT_GE(note, 0);
  Select(note);
  const Bytes before = AllChannels();
  OpenSymbolDlg();
  ASSERT_NE(symbolDlg, nullptr);
  EXPECT_EQ(SelectedListRow(symbolList), -1);
  EXPECT_FALSE(OKActive(symbolDlg));
  SymbolDlgOK(nullptr);
  EXPECT_NE(symbolDlg, nullptr);
  ASSERT_TRUE(host::PressDialogItem(symbolDlg, 2));
  EXPECT_EQ(symbolDlg, nullptr);
  EXPECT_EQ(SymbolListOwnedSymbols(), 0);
  EXPECT_EQ(AllChannels(), before);

  OpenSymbolDlg();
  ASSERT_NE(symbolDlg, nullptr);
  ASSERT_TRUE(host::SelectDialogListRow(symbolDlg, kList, 7, true));
  EXPECT_EQ(symbolDlg, nullptr);
  EXPECT_NE(AllChannels(), before);
  EXPECT_EDITOR_CONSISTENT(Channels());

  OpenClefDlg();
  ASSERT_NE(clefDlg, nullptr);
  ASSERT_TRUE(host::SelectDialogListRow(clefDlg, kList, 3, true));
  EXPECT_NE(clefDlg, nullptr);
  EXPECT_EQ(SelectedListRow(clefList), 3);
}

// The shell opens and closes these dialogs by its own numbers.
TEST_F(ClefSymbolDlgTest, TheShellOpensAndClosesThemByNumber) {
  EXPECT_FALSE(OpenEditorObjectDialog(3 + 100));
  ASSERT_TRUE(OpenEditorObjectDialog(0));
  ASSERT_TRUE(OpenEditorObjectDialog(1));
  EXPECT_TRUE(EditorObjectDialogOpen(kClefDlg));
  EXPECT_TRUE(EditorObjectDialogOpen(kSymbolDlg));
  EXPECT_FALSE(EditorObjectDialogOpen(kHNPStyleDlg));
  EventRef close = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, 0, &close), noErr);
  for (int d = 0; d < kObjectDialogCount; d++)
    if (EditorObjectDialogOpen(d)) {
      EXPECT_EQ(EditorObjectDialogProc(d, close), noErr);
    }
  ReleaseEvent(close);
  EXPECT_EQ(clefDlg, nullptr);
  EXPECT_EQ(symbolDlg, nullptr);
  EXPECT_EQ(SymbolListOwnedSymbols(), 0);
  EXPECT_EQ(EditorObjectDialogProc(kClefDlg, nullptr), eventNotHandledErr);
}

}  // namespace
