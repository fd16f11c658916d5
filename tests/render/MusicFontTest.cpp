// The music font: its symbol table, its selection by size and zoom, and every glyph's ink
// lying where the font's anchor rows say, at every size index and at zooms 1.33 and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Fonts.h"
#include "render/RenderTestSupport.h"

namespace {

using rendertest::Page;

TEST(MusicFontTable, SharedAndCaseSensitiveNames) {
  rendertest::UseRenderer();
  CMusicSymbol* dot = CMusicFont::FindSymbol("dot");
  CMusicSymbol* rdot = CMusicFont::FindSymbol("rdot");
  CMusicSymbol* staccato = CMusicFont::FindSymbol("staccato");
  ASSERT_TRUE(dot && rdot && staccato);
  EXPECT_TRUE(dot != rdot && rdot != staccato);
  EXPECT_EQ(46, dot->Code());
  EXPECT_EQ(46, rdot->Code());
  EXPECT_EQ(46, staccato->Code());
  EXPECT_EQ(nullptr, CMusicFont::FindSymbol("Chead"));
  EXPECT_EQ(nullptr, CMusicFont::FindSymbol("CHEAD"));
  EXPECT_EQ(65, CMusicFont::FindSymbol("chead")->Code());
  EXPECT_EQ(177, CMusicFont::FindSymbol("segno")->Code());
  EXPECT_EQ(82, CMusicFont::FindSymbol("timecount8")->Code());
}

TEST(MusicFontTable, RebuiltAfterDelete) {
  rendertest::UseRenderer();
  std::vector<std::pair<std::string, int>> before;
  for (const char* name : {"chead", "44", "natflat", "segno"}) before.emplace_back(name, CMusicFont::FindSymbol(name)->Code());
  CMusicSymbol* first = CMusicFont::FindSymbol("chead");
  CMusicFont::InitSymbols();  // a second build keeps the table
  EXPECT_EQ(first, CMusicFont::FindSymbol("chead"));
  CMusicFont::DeleteSymbols();
  EXPECT_EQ(0, CMusicFont::SymbolCount());
  EXPECT_EQ(nullptr, CMusicFont::FindSymbol("chead"));
  CMusicFont::DeleteSymbols();  // nothing left to free
  CMusicFont::InitSymbols();
  EXPECT_EQ(86, CMusicFont::SymbolCount());
  for (auto& [name, code] : before) EXPECT_EQ(code, CMusicFont::FindSymbol(name.c_str())->Code()) << name;
}

TEST(MusicFontSelection, PointSizeBySizeIndexAndZoom) {
  rendertest::UseRenderer();
  struct Case {
    double zoom;
    int size;
    bool direct;
    int points;
  } cases[] = {
      {1.33, 1, false, 80},  // 48 x 1.33 x 24/19 = 80.64
      {1.33, 0, false, 120}, {1.0, 2, false, 40}, {2.0, 0, false, 181},
      {1.33, 12, true, 15},  {2.0, 12, true, 15},  // a direct size ignores the zoom
  };
  for (const Case& c : cases) {
    Page page(10, 10, c.zoom);
    CMusicFont::SelectFont(c.size, c.direct);
    EXPECT_EQ(c.points, CMusicFont::SelectedPointSize()) << c.zoom << " " << c.size;
  }
}

TEST(MusicFontSelection, FontIsRegistered) {
  rendertest::UseRenderer();
  Str255 name;
  const char* family = "Kantelo Extra";
  name[0] = uint8_t(std::strlen(family));
  std::memcpy(name + 1, family, name[0]);
  short number = GetFontFromPString(name);
  Str255 back;
  GetFontName(number, back);
  EXPECT_EQ(std::string(family), std::string(reinterpret_cast<char*>(back + 1), back[0]));
}

// One row of the font's anchor file: the ink box in stave gaps from the origin, y upward.
struct Anchor {
  std::string name;
  double left, bottom, right, top;
};

std::map<int, Anchor> ReadAnchors() {
  std::map<int, Anchor> anchors;
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources/Fonts/KanteloExtra.anchors");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int code;
    Anchor a;
    row >> code >> a.name >> a.left >> a.bottom >> a.right >> a.top;
    anchors[code] = a;
  }
  return anchors;
}

// Draws the glyph with its origin at the page's centre and compares the ink with its anchor
// row; returns the ink box for further checks.
Rect CheckGlyph(Page& page, int code, const Anchor& anchor, int sizeIndex, double zoom) {
  int ox = page.Width() / 2, oy = page.Height() / 2;
  double gap = 6.0 * zoom * MUSICFONT_POINTSIZE[sizeIndex] / 72.0;  // pixels per stave gap
  CMusicFont::SelectFont(sizeIndex, false);
  CMusicSymbol symbol;
  symbol.Init(anchor.name.c_str(), uint16_t(code));
  CurrColour = RGBColor{0, 0, 0};
  symbol.Draw(ox / zoom, -oy / zoom, kBlack, 0);
  Rect ink = page.InkBox(drawingtest::MakeRect(0, 0, page.Width(), page.Height()));
  double tolerance = std::max(2.5, 0.12 * gap * std::max(anchor.right - anchor.left, anchor.top - anchor.bottom));
  std::string where = anchor.name + " size " + std::to_string(sizeIndex) + " zoom " + std::to_string(zoom);
  EXPECT_LT(ink.left, ink.right) << where << ": no ink";
  EXPECT_NEAR(ox + anchor.left * gap, ink.left, tolerance) << where;
  EXPECT_NEAR(ox + anchor.right * gap, ink.right, tolerance) << where;
  EXPECT_NEAR(oy - anchor.top * gap, ink.top, tolerance) << where;
  EXPECT_NEAR(oy - anchor.bottom * gap, ink.bottom, tolerance) << where;
  return ink;
}

TEST(MusicFontGlyphs, InkWhereTheAnchorRowsSay) {
  rendertest::UseRenderer();
  std::map<int, Anchor> anchors = ReadAnchors();
  ASSERT_EQ(87u, anchors.size());  // 84 codes of the table and 3 right-anchored heads
  for (double zoom : {1.33, 2.0})
    for (int size = 0; size <= 2; ++size)
      for (auto& [code, anchor] : anchors) {
        Page page(400, 400, zoom);
        CheckGlyph(page, code, anchor, size, zoom);
      }
}

TEST(MusicFontGlyphs, HeadsCentredOnTheLineWithTheStemSideAtX) {
  rendertest::UseRenderer();
  std::map<int, Anchor> anchors = ReadAnchors();
  for (double zoom : {1.33, 2.0})
    for (int size = 0; size <= 2; ++size)
      for (int code : {65, 67, 71}) {
        double gap = 6.0 * zoom * MUSICFONT_POINTSIZE[size] / 72.0;
        Page left(200, 200, zoom);
        Rect ink = CheckGlyph(left, code, anchors[code], size, zoom);
        EXPECT_NEAR(100, ink.left, 2) << code;                           // stem-side edge at x
        EXPECT_NEAR(100, (ink.top + ink.bottom) / 2.0, 2) << code;        // centred on the line
        EXPECT_NEAR(gap, ink.bottom - ink.top, 2.5 + gap * 0.15) << code;  // one gap high
        Page right(200, 200, zoom);
        Rect alt = CheckGlyph(right, code + 1, anchors[code + 1], size, zoom);
        EXPECT_NEAR(100, alt.right, 2) << code + 1;                       // the alternate on the right
        EXPECT_NEAR(100, (alt.top + alt.bottom) / 2.0, 2) << code + 1;
      }
}

TEST(MusicFontGlyphs, SheetOfAllGlyphsOnStaves) {
  rendertest::UseRenderer();
  std::map<int, Anchor> anchors = ReadAnchors();
  const double zoom = 2.0;
  const int perRow = 12, cellW = 60, rowH = 40;  // document units
  int rows = int(anchors.size() + perRow - 1) / perRow;
  Page page(int((perRow * cellW + 20) * zoom), int((rows * rowH + 30) * zoom), zoom);
  CMusicFont::SelectFont(0, false);
  int i = 0;
  for (auto& [code, anchor] : anchors) {
    int row = i / perRow, col = i % perRow;
    double top = 20 + row * rowH;  // the stave's top line, downward
    double x = 10 + col * cellW;
    if (col == 0) {
      CScoreRenderer::SetColour(kBlack);
      for (int line = 0; line < 5; ++line) SLine(5, -(top + line * 6), perRow * cellW + 5, 0, 0.5);
    }
    CurrColour = RGBColor{0, 0, 0};
    CMusicSymbol symbol;
    symbol.Init(anchor.name.c_str(), uint16_t(code));
    symbol.Draw(x + 20, -(top + 12), kBlack, 0);  // origin on the middle line
    ++i;
  }
  std::filesystem::path file = page.Save("glyph-sheet");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
