// Colours of the selection and of shaded stave rows, what prints of them, and the editor's marks
// drawn over the finished page.
#include "assembly/ChordWriter.h"
#include "platform/Gfx.h"
#include "platform/WindowDrag.h"
#include "records/PageStoreState.h"
#include "render/StaveFixture.h"

namespace {

using chanfix::Channel;
using chanfix::Note;
using stavetest::kH;
using stavetest::kW;
using rendertest::Page;

uint32_t Rgb(int palette) {
  const RGBColor& c = AcornColour[CScoreRenderer::GetColour(palette) & 63];
  return uint32_t((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
}

int CountColour(const Page& page, const Rect& area, uint32_t rgb) {
  int n = 0;
  for (int v = area.top; v < area.bottom; ++v)
    for (int h = area.left; h < area.right; ++h) n += page.Pixel(h, v) == rgb;
  return n;
}

class Selection : public stavetest::StavePage {
 protected:
  // The colours looked for are the plain ones: no channel colours, attachments or beat counts,
  // whichever test ran before.
  void SetUp() override {
    stavetest::StavePage::SetUp();
    ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = false;
  }
  void TearDown() override {
    editrectn = -1;
    nedmults = 0;
    selrectn = -1;
    std::fill(std::begin(selectedNote), std::end(selectedNote), 0);
    ShadeUnhighlightedObjects = false;
    DragSel = 0;
    stavetest::StavePage::TearDown();
  }
  // A chord of the bottom and top lines' notes (heads at y 84 and 60, left of the stem at 77).
  void InstallChord() { Install({Note(chanfix::kQuarter, {{0}, {8}})}); }
  static Rect Head(int y) { return drawingtest::MakeRect(66, y - 5, 75, y + 4); }
};

TEST_F(Selection, NotesOfTheEditedChord) {
  struct NoteCase {
    const char* what;
    uint8_t first, second;      // selectedNote flags
    bool lowLit, highLit;       // heads drawn in the voice's highlight colour
  } cases[] = {
      {"no note flagged: the whole chord", 0, 0, true, true},
      {"every note flagged: the whole chord", 1, 1, true, true},
      {"the upper note only", 0, 1, false, true},
      {"the lower note only", 1, 0, true, false},
  };
  uint32_t lit = Rgb(HCol1);
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallChord();
    editrectn = 0;
    selectedNote[0] = c.first;
    selectedNote[1] = c.second;
    Page page(kW, kH, 1.0);
    MeasureAndDraw(page);
    EXPECT_EQ(c.lowLit, CountColour(page, Head(84), lit) > 0);
    EXPECT_EQ(c.highLit, CountColour(page, Head(60), lit) > 0);
  }
}

TEST_F(Selection, ShadedRowsAndPrintedSelection) {
  // With shading on, a row other than the current one is grey; the current one black.
  ShadeUnhighlightedObjects = true;
  for (int current : {-1, 0}) {
    SCOPED_TRACE(current);
    currStave = current;
    InstallChord();
    Page page(kW, kH, 1.0);
    MeasureAndDraw(page);
    EXPECT_EQ(current == 0, CountColour(page, Head(84), 0) > 0);
    if (current != 0) {
      EXPECT_GT(CountColour(page, Head(84), Rgb(kShadeGrey)), 0);
    }
  }
  // A selected chord prints black.
  currStave = -1;
  InstallChord();
  editrectn = 0;
  Page print(kW, kH, 1.0);
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
  WinSizeX = kW;
  RedrawOutput(0, 0, port, &rect, true, nullptr);
  CScoreRenderer::SetIsPrinting(false);
  EXPECT_GT(CountColour(print, drawingtest::MakeRect(60, 50, 90, 95), 0), 0);
  EXPECT_EQ(0, CountColour(print, drawingtest::MakeRect(60, 50, 90, 95), Rgb(HCol1)));
}

// The object under the pointer, not the edited one, has the white of its box turned into the
// cursor colour; the rubber band is drawn while a drag selection is under way.
TEST_F(Selection, BoxUnderThePointerAndRubberBand) {
  InstallChord();
  paint_rect = drawingtest::MakeRect(0, 0, kW, kH);
  selrectn = 0;
  crectx1 = 100;
  crectx2 = 140;
  crecty1 = 100;
  crecty2 = 130;
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  uint32_t cursor = Rgb(cursor_colour);
  EXPECT_GT(CountColour(page, drawingtest::MakeRect(105, 105, 135, 125), cursor), 500);
  EXPECT_EQ(0, CountColour(page, drawingtest::MakeRect(150, 105, 200, 125), cursor));
  selrectn = -1;
  DragSel = 1;
  Dragmx = 200;
  Dragmy = 40;
  Dragmx2 = 260;
  Dragmy2 = 80;
  Page band(kW, kH, 1.0);
  MeasureAndDraw(band);
  // The band's frame, not its inside.
  EXPECT_GT(band.InkCount(drawingtest::MakeRect(198, 38, 262, 44)), 20);
  EXPECT_EQ(0, band.InkCount(drawingtest::MakeRect(210, 50, 250, 70)));
}

}  // namespace
