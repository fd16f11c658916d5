// Clefs, key and time signatures and rests drawn by RedrawOutput: their drawn rows exactly (the
// measuring pass giving the drawing pass's), the cursor they leave for the next object, and
// what is drawn in print.
#include "render/StaveFixture.h"

namespace {

using chanfix::Channel;
using stavetest::Box;
using stavetest::kH;
using stavetest::kW;
using Symbols = stavetest::StavePage;
using rendertest::Page;

struct SymbolCase {
  const char* what;
  std::function<void(Channel&)> fill;
  std::vector<Box> rows;
};

TEST_F(Symbols, RowsAndCursor) {
  // Each case ends with a crotchet rest of voice 0 whose row starts at the cursor the objects
  // before it left (a crotchet rest spans 1.5 spacings about the middle line, 63 to 81).
  const SymbolCase cases[] = {
      // A treble clef near the stave's left is full size: 21 wide; the cursor moves 28.
      {"treble clef", [](Channel& c) { c.clef(chanfix::kTreble).rest(chanfix::kQuarter); },
       {{68, 89, 0, 0}, {96, 103, 63, 81}}},
      // Three sharps: 21 units of sharps, then 10.
      {"three sharps", [](Channel& c) { c.key(3).rest(chanfix::kQuarter); }, {{68, 89, 48, 96}, {99, 106, 63, 81}}},
      // A cancelling key after two flats: two naturals.
      {"cancelled flats", [](Channel& c) { c.key(-2).key(0).rest(chanfix::kQuarter); },
       {{68, 82, 48, 96}, {92, 106, 48, 96}, {116, 123, 63, 81}}},
      // A cancelling key first on the page: seven naturals.
      {"cancelled unknown", [](Channel& c) { c.key(0).rest(chanfix::kQuarter); },
       {{68, 117, 48, 96}, {127, 134, 63, 81}}},
      // 3/4, then 12/8 10 further, then 3/128 20 further.
      {"3/4", [](Channel& c) { c.time(3, 4).rest(chanfix::kQuarter); }, {{68, 77, 60, 84}, {96, 103, 63, 81}}},
      {"12/8", [](Channel& c) { c.time(12, 8).rest(chanfix::kQuarter); }, {{68, 87, 60, 84}, {106, 113, 63, 81}}},
      {"3/128", [](Channel& c) { c.time(3, 128).rest(chanfix::kQuarter); }, {{68, 97, 60, 84}, {116, 123, 63, 81}}},
      // A deleted time signature lies off the page (its row at least 2 wide) and moves nothing.
      {"deleted time", [](Channel& c) { c.time(3, 4, false, false, true).rest(chanfix::kQuarter); },
       {{-100, -98, 60, 84}, {68, 75, 63, 81}}},
      // A crotchet rest of voice 1 hangs 2 gaps lower than one of voice 0.
      {"rest voice 1", [](Channel& c) { c.rest(chanfix::kQuarter, 1); }, {{68, 75, 75, 93}}},
      // A multi-bar rest of 4 bars without scanned boxes: w = 8 about the cursor.
      {"four bars rest", [](Channel& c) { c.multiRest(4).rest(chanfix::kQuarter); },
       {{60, 77, 66, 78}, {100, 107, 63, 81}}},
      // One bar: a semibreve rest hanging from the line above the middle.
      {"one bar rest", [](Channel& c) { c.multiRest(1).rest(chanfix::kQuarter); },
       {{68, 77, 66, 78}, {100, 107, 63, 81}}},
      // A dotted quaver rest: its row widens to the dot.
      {"dotted quaver rest", [](Channel& c) { c.rest(chanfix::Rest(chanfix::kEighth).dot()); }, {{68, 81, 66, 78}}},
  };
  for (const SymbolCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWith(c.fill);
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    ASSERT_EQ(c.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // A clef's height comes from its glyph's anchors; only its width is fixed.
      if (c.rows[i].y0 == 0 && c.rows[i].y1 == 0) {
        EXPECT_EQ(c.rows[i].x0, rows[i].x0) << i;
        EXPECT_EQ(c.rows[i].x1, rows[i].x1) << i;
      } else {
        EXPECT_EQ(c.rows[i], rows[i]) << i;
      }
    }
  }
}

// A clef more than 6 gaps right of the stave's start is a clef change, at grace size, unless
// the barline before it opened the system.
TEST_F(Symbols, ClefChangesAreSmall) {
  struct ClefCase {
    int barKind;
    int width;
  } cases[] = {{chanfix::kPlainBar, 14}, {9, 21}};
  for (const ClefCase& k : cases) {
    SCOPED_TRACE(k.barKind);
    InstallWith([&](Channel& c) { c.rest(chanfix::kQuarter).rest(chanfix::kQuarter).bar(k.barKind).clef(chanfix::kBass); });
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(k.width, rows[3].x1 - rows[3].x0);
  }
}

// Keys under clef codes beyond the position tables (tablature, percussion, a damaged file's
// code) are placed as under the treble clef; a code that draws nothing keeps its number in the
// table, so the objects after it keep theirs.
TEST_F(Symbols, KeysUnderClefsBeyondTheTables) {
  InstallWith([](Channel& c) { c.clef(chanfix::kTreble).key(7).rest(chanfix::kQuarter); });
  Page treblePage(kW, kH, 1.0);
  std::vector<Box> treble = MeasureAndDraw(treblePage);
  Rect trebleInk = treblePage.InkBox(drawingtest::MakeRect(96, 0, 150, kH));
  for (int code : {8, 10, 12, 15}) {
    SCOPED_TRACE(code);
    InstallWith([&](Channel& c) { c.clef(code).key(7).rest(chanfix::kQuarter); });
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    ASSERT_EQ(3, drawndata.count);
    EXPECT_EQ(treble[1], rows[1]);
    EXPECT_EQ(treble[2], rows[2]);
    Rect ink = page.InkBox(drawingtest::MakeRect(96, 0, 150, kH));
    EXPECT_EQ(trebleInk.top, ink.top);
    EXPECT_EQ(trebleInk.bottom, ink.bottom);
  }
}

// In print, hidden rests and the grey naturals of a cancelled key of unknown kind are absent;
// on screen they show grey.
TEST_F(Symbols, HiddenRestsAndGreyNaturalsDoNotPrint) {
  struct PrintCase {
    const char* what;
    std::function<void(Channel&)> fill;
  } cases[] = {
      {"hidden rest", [](Channel& c) { c.rest(chanfix::Rest(chanfix::kQuarter).asHidden()); }},
      {"cancelled unknown key", [](Channel& c) { c.key(0); }},
  };
  for (const PrintCase& k : cases) {
    SCOPED_TRACE(k.what);
    InstallWith(k.fill);
    {
      Page screen(kW, kH, 1.0);
      MeasureAndDraw(screen);
      Rect area = drawingtest::MakeRect(60, 30, 140, 110);
      ASSERT_GT(screen.InkCount(area), 0);
      // Grey, not black.
      Rect box = screen.InkBox(area);
      bool black = false;
      for (int v = box.top; v < box.bottom; ++v)
        for (int h = box.left; h < box.right; ++h) black |= screen.Pixel(h, v) == 0;
      EXPECT_FALSE(black);
    }
    Page print(kW, kH, 1.0);
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
    WinSizeX = kW;
    WinSizeY = kH + 4;  // the page's bottom edge and margin lie below the picture
    RedrawOutput(0, 0, port, &rect, true, nullptr);
    CScoreRenderer::SetIsPrinting(false);  // the print manager ends printing after the page
    EXPECT_EQ(0, print.InkCount(drawingtest::MakeRect(0, 0, kW, kH)));
  }
}

}  // namespace
