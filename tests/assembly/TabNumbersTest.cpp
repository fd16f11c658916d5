// Fret numbers read off a synthetic tab stave: digits and crosses drawn on the lines, read through
// a small recogniser of the digits the test draws.
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AssemblyHarness.h"
#include "assembly/Tablature.h"
#include "reading/TextCharacters.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "support/Raster1.h"

namespace {

// 5 x 7 glyphs, each touching all four sides of its box; drawn 3 pixels per cell.
constexpr int kCell = 3;
struct Glyph {
  char16_t ch;
  std::array<const char*, 7> rows;
};
const Glyph kGlyphs[] = {
    {u'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
    {u'1', {"00100", "01100", "00100", "00100", "00100", "00100", "11111"}},
    {u'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
    {u'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
    {u'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
    {u'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
    {u'x', {"10001", "01010", "00100", "00100", "00100", "01010", "10001"}},
    {u'I', {"11111", "11111", "11111", "11111", "11111", "11111", "11111"}},  // any plain bar
};

// The recogniser of the drawn glyphs: the ink's box in the area is sampled at the centres of a
// 5 x 7 grid and compared with every glyph; the certainty is the share of cells that agree. With
// a line through the glyph its middle row, where what is left of the line lies, is not compared.
int ReadDrawnGlyph(const uint8_t* block, int rowWordsMinus1, int rows, int x0, int y0, int x1, int y1,
                   char16_t* out, bool withLine, bool xOnly) {
  out[0] = 0;
  const int rowBytes = (rowWordsMinus1 + 1) * 4;
  auto ink = [&](int x, int y) {
    return y >= 0 && y < rows && x >= 0 && x < rowBytes * 8 &&
           ((block[y * rowBytes + x / 8] >> (x % 8)) & 1);
  };
  int l = x1, r = x0 - 1, t = y1, b = y0 - 1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (ink(x, y)) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  if (r < l) return 0;
  int best = 0;
  for (const Glyph& g : kGlyphs) {
    if (xOnly && g.ch != u'x') continue;
    int agree = 0, cells = 0;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (withLine && gy == 3) continue;
        ++cells;
        const int x = l + (2 * gx + 1) * (r - l + 1) / 10, y = t + (2 * gy + 1) * (b - t + 1) / 14;
        agree += ink(x, y) == (g.rows[size_t(gy)][gx] == '1');
      }
    const int certainty = agree * 100 / cells;
    if (certainty > best) {
      best = certainty;
      out[0] = g.ch;
      out[1] = 0;
    }
  }
  return best;
}

class TabNumbersTest : public asmtest::AssemblyTest {
 protected:
  static constexpr int kLeft = 50, kTop = 100, kRight = 750, kGapPixels = 24;
  raster::Raster1 image{800, 400};
  readfix::Page page;
  int tab = page.addStave(0, kLeft, kTop, kRight, 6, kGapPixels, kStaveTablature);

  void SetUp() override {
    AssemblyTest::SetUp();
    image.install();
    ocrBlockNew = ReadDrawnGlyph;
    // The stave's lines as the reading task follows them on its page: evenly spaced, one gap
    // apart.
    for (int line = 0; line < 6; ++line)
      std::fill(std::begin(readScan.staveLineY[tab][line]), std::end(readScan.staveLineY[tab][line]),
                int16_t(kGapPixels * line));
    readScan.staveLinesBuilt[tab] = 1;
    for (int line = 0; line < 6; ++line)
      for (int x = kLeft; x < kRight; ++x) {
        image.set(x, lineY(line));
        image.set(x, lineY(line) + 1);
      }
  }
  void TearDown() override {
    ocrBlockNew = ReadTextCharacter;
    AssemblyTest::TearDown();
  }
  static int lineY(int line) { return kTop + kGapPixels * line; }
  // Draws the characters from x on the line: the line runs through the glyphs' middle row.
  void draw(const std::u16string& text, int x, int line) {
    for (char16_t ch : text) {
      for (const Glyph& g : kGlyphs) {
        if (g.ch != ch) continue;
        for (int gy = 0; gy < 7; ++gy)
          for (int gx = 0; gx < 5; ++gx)
            if (g.rows[size_t(gy)][gx] == '1')
              for (int dy = 0; dy < kCell; ++dy)
                for (int dx = 0; dx < kCell; ++dx)
                  image.set(x + gx * kCell + dx, lineY(line) - 9 + gy * kCell + dy);
      }
      x += 6 * kCell;
    }
  }
  bool find() {
    int32_t n = page.nNotes;
    const bool ok = FindTabNumbers(reinterpret_cast<const uint8_t*>(image.data()),
                                   image.widthWordsMinus1(), image.height() - 1, page.staves.data(),
                                   page.nStaves, tab, page.notes.data(), n, 0, 0);
    page.nNotes = n;
    return ok;
  }
};

TEST_F(TabNumbersTest, NumbersOnTheLinesBecomeTabNotes) {
  draw(u"0", 100, 0);
  draw(u"7", 200, 2);
  draw(u"12", 300, 3);
  draw(u"x", 420, 4);   // skipped
  draw(u"35", 520, 5);  // above 31: nothing, not a 3
  draw(u"3", 650, 1);
  ASSERT_TRUE(find());
  struct Expected {
    int fret, left, linePos;
  };
  const Expected expected[] = {{0, 100, 5}, {3, 650, 4}, {7, 200, 3}, {12, 300, 2}};
  ASSERT_EQ(page.nNotes, 4);
  for (int i = 0; i < 4; ++i) {
    const note& n = page.notes[i];
    EXPECT_EQ(int(n.tabExtra), expected[i].fret) << i;
    EXPECT_EQ(int(n.left), expected[i].left) << i;
    EXPECT_EQ(int(n.linePos), expected[i].linePos) << i;
    EXPECT_EQ(int(n.value), kValueStemAccepted);
    EXPECT_EQ(int(n.displacement), 2);
    EXPECT_EQ(int(n.certainty), 100);
    EXPECT_EQ(int(n.trust), 6);
    EXPECT_EQ(int(n.gap), kGapPixels);
  }
  // The box of 12 spans both digits; the line's y of line 3 lies inside it.
  EXPECT_EQ(int(page.notes[3].right), 300 + 6 * kCell + 5 * kCell);
  EXPECT_EQ(int(page.notes[3].top), lineY(3) - 9);
  EXPECT_EQ(int(page.notes[3].bottom), lineY(3) + 12);
}

TEST_F(TabNumbersTest, OneNumberAtATime) {
  struct Case {
    std::u16string text;
    int value, certainty;
  };
  const Case cases[] = {{u"0", 0, 100},  {u"7", 7, 100},           {u"3", 3, 100},
                        {u"12", 12, 100}, {u"x", kTabCross, 100}, {u"35", 0, 0}};
  int x = 80;
  for (const Case& c : cases) {
    draw(c.text, x, 2);
    setSlightShift(page.staves.data(), tab);
    const int ly = lineY(2);
    int top = 0, bottom = 0, left = 0, right = 0, certainty = -1;
    const int value = ReadTabNumber(reinterpret_cast<const uint8_t*>(image.data()),
                                    x - smSlightShift + 1, ly - 12, ly + 12, 12.0f, image.rowBytes(),
                                    page.staves.data(), page.nStaves, tab, 2, smSlightShift, top,
                                    bottom, left, right, certainty, SlightShift, false);
    const std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(value, c.value) << name;
    EXPECT_EQ(certainty, c.certainty) << name;
    if (c.certainty) {
      EXPECT_EQ(left, x) << name;
      EXPECT_EQ(right, x + 6 * kCell * int(c.text.size()) - kCell) << name;
    }
    // The scan goes on right of what was looked at.
    EXPECT_GE(right, x + 5 * kCell * int(c.text.size()) - 1) << name;
    x += 100;
  }
}

// A bar read as I is a 1 when white rows bound it; a thin one running on above the number is a
// stem through the line, and nothing.
TEST_F(TabNumbersTest, BarsReadAsIAreOnesUnlessTheyRunOn) {
  struct Case {
    int width, from, to;  // the bar's columns and its rows around the line
    int value, certainty;
  };
  const Case cases[] = {{6, -9, 12, 1, 100}, {3, -9, 12, 1, 100}, {3, -22, 12, 0, 0}};
  int x = 100;
  for (const Case& c : cases) {
    const int ly = lineY(2);
    for (int y = ly + c.from; y < ly + c.to; ++y)
      for (int dx = 0; dx < c.width; ++dx) image.set(x + dx, y);
    setSlightShift(page.staves.data(), tab);
    int top = 0, bottom = 0, left = 0, right = 0, certainty = -1;
    const int value = ReadTabNumber(reinterpret_cast<const uint8_t*>(image.data()),
                                    x - smSlightShift + 1, ly - 12, ly + 12, 12.0f, image.rowBytes(),
                                    page.staves.data(), page.nStaves, tab, 2, smSlightShift, top,
                                    bottom, left, right, certainty, SlightShift, false);
    EXPECT_EQ(value, c.value) << c.width << " " << c.from;
    EXPECT_EQ(certainty, c.certainty) << c.width << " " << c.from;
    x += 100;
  }
}

// With the committed character definitions, a barline crossing the tab stave is no number: where
// it crosses a line it reads as I, and it runs on beyond the number's box. A fret number 1 next
// to a barline would otherwise take the barline's place in the bar.
TEST_F(TabNumbersTest, WithTheCommittedDefinitionsABarlineThroughTheStaveIsNoNumber) {
  ocrBlockNew = ReadTextCharacter;
  struct KeepDefinitions {
    std::vector<TextCharDef> kept{NewChars, NewChars + nNewChars};
    ~KeepDefinitions() {
      std::copy(kept.begin(), kept.end(), NewChars);
      nNewChars = int32_t(kept.size());
    }
  } keep;
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "TextChrs", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(LoadTextCharBytes(bytes.data(), bytes.size()), TextCharLoad::Loaded);
  // A plain stroke is I whether or not the line runs through it.
  raster::Raster1 stroke(64, 40);
  for (int y = 5; y < 29; ++y)
    for (int x = 10; x < 15; ++x) stroke.set(x, y);
  for (const bool lineThrough : {true, false}) {
    char16_t read[4] = {};
    EXPECT_GT(ReadTextCharacter(reinterpret_cast<const uint8_t*>(stroke.data()), stroke.widthWordsMinus1(),
                                stroke.height(), 10, 5, 15, 29, read, lineThrough, false),
              89);
    EXPECT_EQ(read[0], u'I') << lineThrough;
  }
  // Barlines of the widths engraved at 300 dpi, from the top line to the bottom one.
  for (const int width : {3, 5, 7}) {
    const int x = 100 + 150 * width;
    for (int y = lineY(0); y <= lineY(5) + 1; ++y)
      for (int dx = 0; dx < width; ++dx) image.set(x + dx, y);
  }
  ASSERT_TRUE(find());
  EXPECT_EQ(page.nNotes, 0);
}

TEST_F(TabNumbersTest, WithoutCharacterDefinitionsNothingIsRead) {
  ocrBlockNew = ReadTextCharacter;
  // The page-figure tests keep the committed definitions loaded; this test reads without them.
  struct KeepDefinitionCount {
    int32_t kept = nNewChars;
    ~KeepDefinitionCount() { nNewChars = kept; }
  } keep;
  nNewChars = 0;
  draw(u"7", 200, 2);
  ASSERT_TRUE(find());
  EXPECT_EQ(page.nNotes, 0);
}

TEST_F(TabNumbersTest, DigitRunningOnPastTheStaveIsNoNumber) {
  draw(u"7", 200, 5);
  for (int y = lineY(5) + 12; y < lineY(5) + 40; ++y) image.set(212, y);  // a stem down from it
  ASSERT_TRUE(find());
  EXPECT_EQ(page.nNotes, 0);
}

// A full note store takes no more numbers: the last one stored stays as it is.
TEST_F(TabNumbersTest, AFullNoteStoreKeepsItsLastNote) {
  draw(u"2", 100, 0);
  draw(u"3", 200, 0);
  page.notes.resize(kNotesAllocated);
  page.nNotes = kNoteLimit - 1;
  ASSERT_TRUE(find());
  ASSERT_EQ(page.nNotes, kNoteLimit);
  EXPECT_EQ(int(page.notes[size_t(kNoteLimit - 1)].tabExtra), 2);
  EXPECT_EQ(int(page.notes[size_t(kNoteLimit)].tabExtra), 0);
}

}  // namespace
