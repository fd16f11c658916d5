// The chord diagram dialog: the diagram's geometry and marks checked on the pixels it draws,
// clicks on the diagram as a table, the show flags, the base fret's arrows, and OK on a read
// score committing the chord through the editor.
#include <gtest/gtest.h>

#include "assembly/GuitarChords.h"
#include "dialogs/ChordDiagramDlg.h"
#include "dialogs/DialogFrame.h"
#include "document/ObjectCreation.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "tests/dialogs/EditorDialogFixture.h"

namespace {

constexpr const char* kScore = "14-piano-etude";
constexpr int kEditor = 8;

class ChordDiagramDlgTest : public dialogtest::EditorDialogTest {
 protected:
  void SetUp() override {
    EditorDialogTest::SetUp();
    hooks_.set(OpenChordDiagramDlg, [] { dlg::OpenChordDiagramDlg(); });
    hooks_.set(packGuitarChordDiagram, [](uint8_t* o, bool show, int base, const int* strings) {
      guitarframe frame{};
      frame.baseFret = uint8_t(base);
      for (int i = 0; i < 6; ++i) frame.strings[i] = uint8_t(strings[i]);
      SetGuitarChordBlockSymbol(o, show, &frame);
    });
  }
  void TearDown() override {
    if (chorddiagramDlg) SendDialogWindowEvent(chorddiagramDlg, kEventWindowClose);
    EditorDialogTest::TearDown();
  }
  // A chord diagram made on the first note of the read score: the dialog opens on it.
  int MakeDiagram() {
    LoadRead(kScore);
    Select(RowOf(kClassNote, 1));
    CreateChordDiagram();
    EXPECT_NE(chorddiagramDlg, nullptr);
    return editrectn;
  }
  static Rect Item() {
    Rect r{};
    GetDialogItemRect(chorddiagramDlg, kEditor, &r);
    return r;
  }
  // The colour of the dialog's pixel at (x, y) from item 8's top-left corner.
  static uint32_t Pixel(int x, int y) {
    CGrafPtr port = GetWindowPort(GetDialogWindow(chorddiagramDlg));
    PixMapHandle pixels = GetPortPixMap(port);
    Rect bounds{};
    GetPortBounds(port, &bounds);
    const Rect r = Item();
    const auto* row = reinterpret_cast<const uint32_t*>(GetPixBaseAddr(pixels) +
                                                        (r.top + y - bounds.top) * GetPixRowBytes(pixels));
    return row[r.left + x - bounds.left] & 0xFFFFFF;
  }
  static uint32_t Colour(int index) {
    const RGBColor& c = AcornColour[index];
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
  }
  static void Click(int x, int y) {
    const Rect r = Item();
    handleChordEditorClick(GetDialogWindow(chorddiagramDlg), nullptr, r.left + x, r.top + y, guitarFrame);
  }
};

TEST_F(ChordDiagramDlgTest, TheDiagramIsDrawnToItsGeometry) {
  MakeDiagram();
  ASSERT_NE(chorddiagramDlg, nullptr);
  ASSERT_EQ(Item().bottom - Item().top, 96);
  EXPECT_EQ(ChordDiagramUnit(96), 13.0);
  ASSERT_NE(Colour(7), Colour(0));
  guitarframe frame{};
  frame.baseFret = 5;
  const uint8_t strings[6] = {3, 0, 7, 1, 6, 0};
  std::copy(strings, strings + 6, frame.strings);
  drawChordDiagram(GetDialogWindow(chorddiagramDlg), frame, true);
  EXPECT_EQ(g_CDStringWidth, 13.0);
  const uint32_t ink = Colour(7), paper = Colour(0);
  // The top line: four pixels whose bottom edge is at 22; paper below it (between strings 1 and 2).
  for (int y : {18, 21}) EXPECT_EQ(Pixel(33, y), ink) << y;
  EXPECT_EQ(Pixel(33, 23), paper);
  EXPECT_EQ(Pixel(33, 17), paper);
  // String 5 from x 78, four pixels wide, down to the last line.
  for (int x : {78, 81}) EXPECT_EQ(Pixel(x, 30), ink) << x;
  EXPECT_EQ(Pixel(77, 30), paper);
  EXPECT_EQ(Pixel(82, 30), paper);
  // Fret 3 on string 0: a dot centred at (15, 53); fret 1 on string 3 at (54, 27); fret 6 on
  // string 4 at (67, 92).
  EXPECT_EQ(Pixel(15, 53), ink);
  EXPECT_EQ(Pixel(15 + 3, 53), ink);
  EXPECT_EQ(Pixel(54, 27), ink);
  EXPECT_EQ(Pixel(67, 86), ink);
  // Open string 1: a ring round (28, 9), hollow inside.
  EXPECT_EQ(Pixel(28, 9), paper);
  int ring = 0;
  for (int dx = -6; dx <= 6; ++dx) ring += Pixel(28 + dx, 9) == ink;
  EXPECT_GE(ring, 2);
  // Muted string 2: a cross centred near (41, 11).
  int cross = 0;
  for (int d = -1; d <= 1; ++d) cross += Pixel(41 + d, 11) == ink;
  EXPECT_GE(cross, 1);
  EXPECT_EQ(Pixel(41, 2), paper);
  // "5fr" right of the grid, above its baseline at 35.
  auto textInk = [&] {
    int n = 0;
    for (int y = 20; y <= 35; ++y)
      for (int x = 86; x < 130; ++x) n += Pixel(x, y) != paper;
    return n;
  };
  EXPECT_GT(textInk(), 10);
  frame.baseFret = 0;
  drawChordDiagram(GetDialogWindow(chorddiagramDlg), frame, true);
  EXPECT_EQ(textInk(), 0);
  // Disabled: the grid in colour 1 without the paper.
  drawChordDiagram(GetDialogWindow(chorddiagramDlg), frame, false);
  EXPECT_EQ(Pixel(33, 20), Colour(1));
  EXPECT_NE(Pixel(33, 24), Colour(1));
}

TEST_F(ChordDiagramDlgTest, ClicksOnTheDiagram) {
  MakeDiagram();
  ASSERT_NE(chorddiagramDlg, nullptr);
  struct Case {
    int x, y;
    uint8_t before[6], after[6];
  };
  // String k is centred at x 15 + 13k; row r at y 14 + 13r.
  const Case cases[] = {
      {15, 14, {0, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0}},  // row 0 mutes an open string
      {15, 14, {7, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},  // and opens a muted one
      {28, 14, {0, 4, 0, 0, 0, 0}, {0, 7, 0, 0, 0, 0}},  // and mutes a fretted one
      {41, 53, {0, 0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 0}},  // third fret space
      {80, 79, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 5}},  // fifth space, string 5
      {3, 53, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},   // left of the grid
      {93, 53, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},  // right of it
      {41, 92, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},  // below the last fret
      {41, 4, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},   // above the top band
  };
  for (bool drawn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (drawn ? " drawn" : " before drawing"));
      // Before the first drawing the unit comes from the item's height.
      g_CDStringWidth = drawn ? 13.0 : 0.0;
      std::copy(c.before, c.before + 6, guitarFrame.strings);
      Click(c.x, c.y);
      EXPECT_TRUE(std::equal(c.after, c.after + 6, guitarFrame.strings));
    }
  }
  // Through the dialog's own clicks; with the diagram not shown they change nothing.
  std::fill(std::begin(guitarFrame.strings), std::end(guitarFrame.strings), uint8_t(0));
  ASSERT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 7));
  ASSERT_TRUE(host::ClickDialogItemAt(chorddiagramDlg, kEditor, 41, 53, false));
  EXPECT_EQ(guitarFrame.strings[2], 3);
  CheckButton(chorddiagramDlg, 6, true);
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 7));
  EXPECT_FALSE(IsDlgButtonChecked(chorddiagramDlg, 7));
  host::ClickDialogItemAt(chorddiagramDlg, kEditor, 54, 53, false);
  EXPECT_EQ(guitarFrame.strings[3], 0);
}

// At least one of the two show flags stays; items follow them; the base fret stops at 0 and 15.
TEST_F(ChordDiagramDlgTest, ShowFlagsAndTheBaseFret) {
  MakeDiagram();
  ASSERT_NE(chorddiagramDlg, nullptr);
  auto on = [](int item) { return IsControlActive(GetDlgItem(chorddiagramDlg, item)); };
  // A new diagram shows the diagram and not the name.
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 7));
  EXPECT_FALSE(IsDlgButtonChecked(chorddiagramDlg, 6));
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(on(9));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 7));  // the only one: stays
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 7));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 6));
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 6));
  EXPECT_TRUE(on(3) && on(4) && on(5));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 7));
  EXPECT_FALSE(IsDlgButtonChecked(chorddiagramDlg, 7));
  EXPECT_FALSE(on(9));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 6));  // the only one now: stays
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 6));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 7));
  Rect arrows{};
  GetDialogItemRect(chorddiagramDlg, 9, &arrows);
  const int mid = (arrows.right - arrows.left) / 2, low = arrows.bottom - arrows.top - 3;
  guitarFrame.baseFret = 14;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host::ClickDialogItemAt(chorddiagramDlg, 9, mid, 3, false));
  EXPECT_EQ(guitarFrame.baseFret, 15);
  guitarFrame.baseFret = 1;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host::ClickDialogItemAt(chorddiagramDlg, 9, mid, low, false));
  EXPECT_EQ(guitarFrame.baseFret, 0);
}

TEST_F(ChordDiagramDlgTest, OKStoresTheChordOnAReadScore) {
  const int row = MakeDiagram();
  ASSERT_NE(chorddiagramDlg, nullptr);
  ASSERT_GE(row, 0);
  // The editor's new diagram: strings 7 3 2 0 1 0.
  const uint8_t made[6] = {7, 3, 2, 0, 1, 0};
  EXPECT_TRUE(std::equal(made, made + 6, guitarFrame.strings));
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 6));
  ASSERT_TRUE(host::ChooseDialogValue(chorddiagramDlg, 3, 11));  // G
  ASSERT_TRUE(host::ChooseDialogValue(chorddiagramDlg, 4, 12));  // type 11
  ASSERT_TRUE(host::ChooseDialogValue(chorddiagramDlg, 5, 4));   // D
  guitarFrame.baseFret = 3;
  Click(15, 14);  // string 0 open
  Click(80, 40);  // string 5 on fret space 2
  ASSERT_TRUE(host::PressDialogItem(chorddiagramDlg, 1));
  EXPECT_EQ(chorddiagramDlg, nullptr);
  const uint8_t* o = ObjectOf(row);
  ASSERT_TRUE(isGuitarChordBlock(o));
  EXPECT_EQ(GuitarChordBlockKey(o), 10);
  EXPECT_EQ(GuitarChordBlockType(o), 11);
  EXPECT_EQ(GuitarChordBlockBass(o), 3);
  EXPECT_TRUE(GuitarChordBlockDisplayText(o));
  EXPECT_TRUE(GuitarChordBlockDisplaySymbol(o));
  guitarframe stored{};
  ASSERT_TRUE(GuitarChordBlockSymbol(o, &stored));
  EXPECT_EQ(stored.baseFret, 3);
  const uint8_t expected[6] = {0, 3, 2, 0, 1, 2};
  EXPECT_TRUE(std::equal(expected, expected + 6, stored.strings));
  EXPECT_EDITOR_CONSISTENT(Channels());
  Show(1);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

}  // namespace
