// View coordinates, zoom snapping, pens, barline memory and the drawing operations.
#include <gtest/gtest.h>

#include <cmath>

#include "render/RenderTestSupport.h"

namespace {

using rendertest::Page;

// Restores the renderer's zoom and printing state after each test.
class ScoreRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { rendertest::UseRenderer(); }
  void TearDown() override {
    CScoreRenderer::m_ZoomFactor = 1.33;
    CScoreRenderer::SetIsPrinting(false);
    BlankDraw = false;
  }
};

TEST_F(ScoreRendererTest, ZoomSnaps) {
  struct Case {
    double given, stored;
  } cases[] = {{1.005, 1.0}, {0.99, 1.0}, {1.01, 1.0}, {1.995, 2.0}, {2.01, 2.0}, {1.335, 1.33},
               {1.32, 1.33}, {1.349, 1.349}, {0.98, 0.98}, {1.5, 1.5}};
  for (const Case& c : cases) {
    CScoreRenderer::SetAbsoluteZoomFactor(c.given, false);
    EXPECT_DOUBLE_EQ(c.stored, CScoreRenderer::GetAbsoluteZoomFactor()) << c.given;
  }
  CScoreRenderer::SetZoomFactor(1.0, false);
  EXPECT_DOUBLE_EQ(1.33, CScoreRenderer::GetAbsoluteZoomFactor());
  EXPECT_DOUBLE_EQ(1.0, CScoreRenderer::GetZoomFactor());
}

TEST_F(ScoreRendererTest, VisibleThickness) {
  struct Case {
    bool printing;
    double given, result;
  } cases[] = {{false, 0.0, 1.01 / 1.33}, {false, 0.5, 1.01 / 1.33}, {false, -0.2, -1.01 / 1.33},
               {false, 2.0, 2.0},         {false, -3.0, -3.0},       {true, 0.0, 0.0}, {true, -0.2, -0.2}};
  CScoreRenderer::m_ZoomFactor = 1.33;
  for (const Case& c : cases) {
    CScoreRenderer::SetIsPrinting(c.printing);
    double t = c.given;
    CScoreRenderer::EnsureVisibleThickness(t);
    EXPECT_DOUBLE_EQ(c.result, t) << c.printing << " " << c.given;
  }
}

TEST_F(ScoreRendererTest, TransformsInvert) {
  for (double zoom : {1.0, 1.33, 2.0, 0.5}) {
    CScoreRenderer::m_ZoomFactor = zoom;
    CScoreRenderer::SetWindowOrigin(-37, 120);
    for (int d : {0, 1, 17, 250, 1000}) EXPECT_NEAR(d, CScoreRenderer::WindowYToDocY(int(std::lround(CScoreRenderer::DocYToWindowY(-d)))), 1.0 / zoom);
    for (int px : {0, 3, 640})
      EXPECT_NEAR(px, CScoreRenderer::DocXToWindowX(CScoreRenderer::WindowXToDocX(px)), 1e-9) << zoom;
  }
}

TEST_F(ScoreRendererTest, BarlineMemoryStopsAtTheLastEntry) {
  CScoreRenderer::OnStartOfNewStaff();
  for (int i = 0; i < 205; ++i) CScoreRenderer::RememberBarlinePosition(i, -i);
  double x = 0, y = 0;
  CScoreRenderer::GetTopOfBarline(&x, &y);
  EXPECT_EQ(204, x);  // entries from the 200th on all land in entry 199
  CScoreRenderer::OnStartOfNewStaff();
  CScoreRenderer::GetTopOfBarline(&x, &y);
  EXPECT_EQ(0, x);
}

TEST_F(ScoreRendererTest, NoStripGivesNoHeight) {
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  EXPECT_EQ(0, CScoreRenderer::GetScanWinHeight());
  CScoreRenderer::SetOutputClientRect(drawingtest::MakeRect(0, 0, 800, 641));
  CScoreRenderer::SetOutImageHeight(120);
  CScoreRenderer::m_ZoomFactor = 2;
  EXPECT_EQ(240, CScoreRenderer::GetScanWinHeight());
  CScoreRenderer::m_ZoomFactor = 8;
  EXPECT_EQ(300, CScoreRenderer::GetScanWinHeight());  // at most half the score area
  // A score area lower than the tool strip and scroll bar: no strip rather than one of negative height.
  CScoreRenderer::SetOutputClientRect(drawingtest::MakeRect(0, 0, 800, 20));
  EXPECT_EQ(0, CScoreRenderer::GetScanWinHeight());
  CScoreRenderer::SetOutputClientRect(drawingtest::MakeRect(0, 0, 800, 641));
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  EXPECT_LE(CScoreRenderer::GetFitToWindowZoomFactor(10, 10), 8.0);
}

TEST_F(ScoreRendererTest, BlankDrawDrawsNothing) {
  Page page(100, 100, 1.0);
  BlankDraw = true;
  EXPECT_EQ(0, CScoreRenderer::DrawBarline(10, 10, 20, 10, 30, kBlack, 1));
  SRectangleFill(10, -10, 30, -30);
  SLine(0, -50, 100, 0, 2);
  SSpriteOp("chead", 50, -50, kBlack, nullptr, 0, 0);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 100, 100)));
  BlankDraw = false;
  // The joining piece (rows 0-9) and the stave piece, one device unit short (rows 20-48).
  EXPECT_DOUBLE_EQ(10 + 3 + 1, CScoreRenderer::DrawBarline(10, 0, 10, 20, 30, kBlack, 1));
  EXPECT_EQ(10 + 29, page.InkCount(drawingtest::MakeRect(0, 0, 100, 100)));
}

TEST_F(ScoreRendererTest, FillIsClippedOnScreenAndWholeWhenPrinting) {
  Page page(100, 100, 1.0);
  CScoreRenderer::SetRedrawRegion(drawingtest::MakeRect(50, 0, 100, 100));
  EXPECT_DOUBLE_EQ(50 - 25, CScoreRenderer::m_MinX);
  // A fill starting far to the left starts at the region's left edge less 25 units.
  CScoreRenderer::SetRedrawRegion(drawingtest::MakeRect(0, 0, 100, 100));
  CScoreRenderer::SetColour(kBlack);
  CScoreRenderer::RectangleFill(-1000, -10, 1030, -10);
  Rect ink = page.InkBox(drawingtest::MakeRect(0, 0, 100, 100));
  EXPECT_EQ(0, ink.left);
  EXPECT_EQ(30, ink.right);
  Page printed(100, 100, 1.0);
  CScoreRenderer::SetIsPrinting(true);
  CScoreRenderer::SetColour(kBlack);
  CScoreRenderer::RectangleFill(10, -10, 20, -10);
  Rect whole = printed.InkBox(drawingtest::MakeRect(0, 0, 100, 100));
  EXPECT_EQ(10, whole.left);
  EXPECT_EQ(29, whole.right);   // the world width less 1
  EXPECT_EQ(11, whole.bottom - whole.top);  // the negative world height less 1: one longer
}

TEST_F(ScoreRendererTest, DotIsASquareAtSmallZoomAndAGlyphAbove) {
  struct Case {
    double zoom;
    bool printing;
    bool square;
  } cases[] = {{1.33, false, true}, {1.5, false, true}, {2.0, false, false}, {1.33, true, false}};
  for (const Case& c : cases) {
    Page page(200, 200, c.zoom);
    CScoreRenderer::SetIsPrinting(c.printing);
    CScoreRenderer::SetColour(kBlack);
    SSpriteOp("dot", 50, -50, kBlack, nullptr, 0, 0);
    Rect ink = page.InkBox(drawingtest::MakeRect(0, 0, 200, 200));
    int w = ink.right - ink.left;
    if (c.square) {
      // PlotPoint: a 2.5-pixel square from one unit up and left of the point.
      EXPECT_LE(w, 3) << c.zoom;
      EXPECT_EQ(int(std::floor(49 * c.zoom)), ink.left) << c.zoom;
    } else {
      EXPECT_GT(w, 3) << c.zoom << " " << c.printing;
    }
    CScoreRenderer::SetIsPrinting(false);
  }
}

TEST_F(ScoreRendererTest, UnknownGlyphDrawsNothing) {
  Page page(100, 100, 2.0);
  SSpriteOp("Chead", 20, -20, kBlack, nullptr, 0, 0);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 100, 100)));
}

TEST_F(ScoreRendererTest, BestFitLine) {
  struct Case {
    std::vector<double> xs, ys;
    bool steep;
    double slope;
    bool changed;
  } cases[] = {
      {{0, 10, 20, 30}, {0, 5, 10, 15}, false, 1.0 / 6, true},
      {{0, 10, 20, 30}, {0, 5, 10, 15}, true, 1.0 / 3, true},
      {{0, 20, 40, 60}, {0, 1, 2, 3}, false, 0, true},       // 0.05 is below 1/12: made level
      {{0, 20, 40, 60}, {0, -6, -12, -18}, false, -1.0 / 6, true},
      {{0, 20, 40, 60}, {0, 2, 4, 6}, false, 0.1, false},    // within the limits
  };
  for (const Case& c : cases) {
    double m = 99, b = 99;
    bool changed = getbestfitline(c.xs.data(), c.ys.data(), int(c.xs.size()), &m, &b, c.steep);
    EXPECT_NEAR(c.slope, m, 1e-9);
    EXPECT_EQ(c.changed, changed);
  }
  double xs[] = {5, 5, 5}, ys[] = {1, 2, 3};
  double m = 1, b = 1;
  EXPECT_FALSE(getbestfitline(xs, ys, 3, &m, &b, false));
  EXPECT_EQ(0, m);
  EXPECT_EQ(0, b);
}

TEST_F(ScoreRendererTest, SlurShapeBytes) {
  BlankDraw = true;  // only the extents
  struct Case {
    int shape, low, high;
  } cases[] = {
      {0, -15, -10},        // no bulge: the apex at the mean of the ends
      {64, -45, -10},       // bulge downward (y upward): apex below
      {128 + 64, -20, 15},   // bit 7: the apex on the other side
  };
  for (const Case& c : cases) {
    int low = 0, high = 0;
    drawBezier(64, c.shape, 0, 60, -10, -20, &low, &high);
    EXPECT_EQ(c.low, low) << c.shape;
    EXPECT_EQ(c.high, high) << c.shape;
  }
}

TEST_F(ScoreRendererTest, ColourTranslation) {
  const uint8_t in[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  uint8_t out[8];
  ShadeUnhighlightedObjects = true;
  settrans(kBlack, out, true, in);
  EXPECT_EQ((std::vector<uint8_t>{10, 10, 12, 13, 14, 15, 16, 17}), std::vector<uint8_t>(out, out + 8));
  settrans(5, out, false, in);
  EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13, 13, 13, 13, 13}), std::vector<uint8_t>(out, out + 8));
  settrans(HLightCol, out, false, in);
  EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 56, 56, 56, 56, 56}), std::vector<uint8_t>(out, out + 8));
  ShadeUnhighlightedObjects = false;
  settrans(5, out, false, in);
  EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17}), std::vector<uint8_t>(out, out + 8));
  // When printing the highlight colours become black.
  CScoreRenderer::SetIsPrinting(true);
  EXPECT_EQ(kBlack, CScoreRenderer::GetColour(HCol1));
  EXPECT_EQ(kBlack, CScoreRenderer::GetColour(HCol2));
  CScoreRenderer::SetIsPrinting(false);
  EXPECT_EQ(HCol1, CScoreRenderer::GetColour(HCol1));
}

TEST_F(ScoreRendererTest, PathBeziersStepByTheirVerticalSpan) {
  // A bulge to the right from world (20, -10) to (20, -70): port rows 10 to 70, its middle at
  // x 35; closed by a line back to the start.
  const GFX_Point curve[4] = {{20, -10}, {40, -30}, {40, -50}, {20, -70}};
  const GFX_Point back[2] = {curve[3], curve[0]};
  struct Case {
    bool path, blind;
    int inkedX;    // inked on row 40
    int blankX;    // blank on row 40 (-1: none)
  } cases[] = {
      {true, false, 30, 38},  // filled inside the bulge, blank beyond it
      {false, false, 35, 30}, // stroked: the curve only
      {false, true, -1, 35},  // nothing in the measuring pass
  };
  for (const Case& c : cases) {
    Page page(100, 100, 1.0);
    BlankDraw = c.blind;
    if (c.path) GFX_StartPath();
    PolyBezierTemp(curve);
    GFX_LineTo(back);
    if (c.path) GFX_EndPath();
    BlankDraw = false;
    if (c.inkedX >= 0) {
      EXPECT_TRUE(page.Inked(c.inkedX, 40) || page.Inked(c.inkedX - 1, 40)) << c.path;
    }
    EXPECT_FALSE(page.Inked(c.blankX, 40)) << c.path << c.blind;
    if (c.blind) {
      EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, 100, 100)));
    }
  }
  // A vertical span under 4 draws no curve: the pen only moves to the first point, and the
  // line that follows starts there.
  Page flat(100, 100, 1.0);
  const GFX_Point shallow[4] = {{10, -50}, {50, -20}, {50, -20}, {90, -53}};
  const GFX_Point down[2] = {shallow[3], {10, -90}};
  PolyBezierTemp(shallow);
  EXPECT_EQ(0, flat.InkCount(drawingtest::MakeRect(0, 0, 100, 100)));
  GFX_LineTo(down);
  Rect ink = flat.InkBox(drawingtest::MakeRect(0, 0, 100, 100));
  EXPECT_EQ(10, ink.left);
  EXPECT_EQ(50, ink.top);
  EXPECT_EQ(91, ink.bottom);
}

}  // namespace
