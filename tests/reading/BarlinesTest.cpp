// The barline scan and the passes that reconcile barlines, keys, time signatures and long rests
// across a stave group.
#include "reading/Barlines.h"
#include "reading/SymbolTemplates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <vector>

#include "reading/EngineView.h"
#include "reading/ReadingState.h"
#include "records/PageRecord.h"
#include "support/ReadingFixture.h"

namespace {

// A 1-bit page image, least significant bit first.
struct Bitmap {
  int width, height, rowBytes;
  std::vector<uint8_t> bits;
  Bitmap(int w, int h) : width(w), height(h), rowBytes((w + 31) / 32 * 4), bits(size_t(rowBytes) * h) {}
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) bits[size_t(y) * rowBytes + (x >> 3)] |= uint8_t(1u << (x & 7));
  }
};

class BarlinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readScan.scannedDpi = 300;
    readScan.scoreStaves = 0;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    g_EngineView.clear();
    g_ReadingUsingHNP = false;
  }
  void TearDown() override {
    readScan.imageInfo.width = readScan.imageInfo.height = 0;
    readScan.scoreStaves = 0;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    StopReading = false;
  }
  // The group's passes on system 0, with the score's stave positions given.
  void sortout(readfix::Page& page, int positions) {
    readScan.scoreStaves = positions + 1;
    int32_t nStaves = page.nStaves;
    sortoutBarlines(nullptr, 0, page.symbols.data(), page.nSymbols, page.staves.data(), 0, nStaves,
                    page.notes.data(), page.nNotes);
  }
  static int count(const readfix::Page& page, int type, int slot = -1) {
    int n = 0;
    for (int i = 0; i < page.nSymbols; ++i)
      if (page.symbols[i].type == type && (slot < 0 || page.symbols[i].staveInGroup == slot)) ++n;
    return n;
  }
};

TEST_F(BarlinesTest, TwoStrokeKinds) {
  readfix::Page page;
  page.addStave(0, 100, 100, 700);
  page.addStave(1, 100, 300, 700);
  const float fs = 3.2f;
  struct Case {
    int k, x, w1, w2, code;
  };
  for (const Case& c : {Case{1, 690, 3, 10, kSymFinalBarline}, Case{0, 690, 3, 10, kSymEndRepeat},
                        Case{1, 400, 3, 10, kSymEndRepeat}, Case{1, 690, 10, 3, kSymStartRepeat},
                        Case{1, 690, 4, 5, kSymDoubleBarline}, Case{1, 690, 2, 3, kSymDoubleBarline}})
    EXPECT_EQ(barlineType(c.x, fs, c.w1, c.w2, page.staves.data(), page.nStaves, c.k), c.code)
        << c.k << " " << c.x << " " << c.w1 << " " << c.w2;
}

TEST_F(BarlinesTest, ScanNamesStrokePairsAndLeavesSingleBarlinesToTheEngine) {
  // Two staves of one line gap 20 on separate systems; the image holds only the strokes.
  readfix::Page page;
  page.addStave(0, 100, 100, 700);
  page.addStave(1, 100, 300, 700);
  struct Case {
    const char* what;
    int k, thinLeft, engine;
    std::vector<int> codes;
  };
  for (const Case& c : {Case{"pair at the end of the last stave", 1, 684, 0, {kSymFinalBarline}},
                        Case{"pair at the end of another stave", 0, 684, 0, {kSymEndRepeat}},
                        Case{"pair inside the stave", 1, 384, 0, {kSymEndRepeat}},
                        Case{"single stroke", 1, -300, 0, {kSymSingleBarline}},
                        Case{"single stroke, engine barlines", 1, -300, 1, {}}}) {
    Bitmap img(800, 500);
    const int top = page.staves[c.k].top, bottom = page.staves[c.k].bottom;
    if (c.thinLeft > 0) {
      img.fill(c.thinLeft, top, c.thinLeft + 2, bottom);           // 3 wide
      img.fill(c.thinLeft + 7, top, c.thinLeft + 16, bottom);      // 10 wide
    } else {
      img.fill(-c.thinLeft, top, -c.thinLeft + 2, bottom);
    }
    readScan.imageInfo.width = img.width;
    readScan.imageInfo.height = img.height;
    readfix::Page out = page;
    out.nSymbols = 0;
    ASSERT_TRUE(FindBarlines(img.bits.data(), img.rowBytes, page.staves.data(), page.nStaves, c.k,
                             out.symbols.data(), out.nSymbols, 0, c.engine != 0));
    ASSERT_EQ(out.nSymbols, int(c.codes.size())) << c.what;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(out.symbols[i].type, c.codes[i]) << c.what;
      EXPECT_EQ(out.symbols[i].left, c.thinLeft > 0 ? c.thinLeft : -c.thinLeft) << c.what;
      EXPECT_EQ(out.symbols[i].certainty, 100);
    }
  }
  StopReading = true;
  Bitmap img(800, 500);
  int32_t n = 0;
  std::vector<symbol> symbols(kSymbolsAllocated);
  EXPECT_FALSE(FindBarlines(img.bits.data(), img.rowBytes, page.staves.data(), page.nStaves, 0,
                            symbols.data(), n, 0, false));
}

TEST_F(BarlinesTest, MultirestBarAlongTheMiddleLine) {
  readfix::Page page;
  page.addStave(0, 100, 100, 700);
  Bitmap img(800, 300);
  img.fill(300, 132, 420, 148);  // a thick bar through the middle line (y 140)
  readScan.imageInfo.width = img.width;
  readScan.imageInfo.height = img.height;
  int32_t n = 0;
  EXPECT_TRUE(FindMultirests(img.bits.data(), img.rowBytes, page.staves.data(), page.nStaves, 0,
                             page.symbols.data(), n, 0));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(page.symbols[0].type, kSymMultirest);
  EXPECT_EQ(int(page.symbols[0].value), 1000);
  EXPECT_NEAR(page.symbols[0].left, 300, 2);
  EXPECT_NEAR(page.symbols[0].right, 420, 2);
}

TEST_F(BarlinesTest, CommonTimeCrossedByABarlineBecomesCutTime) {
  readfix::Page page;
  const int s = page.addStave(0, 100, 200, 1900);
  page.clef(s, 110, kSymTrebleClef);
  page.symbolAt(s, kSymCommonTime, 200, 30, 4, 12);
  page.barline(s, 212);
  sortout(page, 1);
  EXPECT_EQ(count(page, kSymCommonTime), 0);
  EXPECT_EQ(count(page, kSymCutTime), 1);
  EXPECT_EQ(count(page, kSymSingleBarline), 0);
}

// A sure time signature with no clef, key or barline in the 12 gaps before it gets a barline
// before it, unless the stave's left end lies there: then it opens the stave (its clef not
// read), and a barline would make a bar of what stands in front of it.
TEST_F(BarlinesTest, ATimeSignatureWithNothingBeforeItGetsABarlineUnlessItOpensTheStave) {
  struct Case {
    int x;         // the common-time sign's left, the stave starting at 100 with a 20-pixel gap
    int barlines;  // single barlines after the passes
  };
  for (const Case c : {Case{160, 0}, Case{330, 0}, Case{350, 1}, Case{1000, 1}}) {
    readfix::Page page;
    const int s = page.addStave(0, 100, 200, 1900);
    page.symbolAt(s, kSymCommonTime, c.x, 30, 4, 12);
    sortout(page, 1);
    EXPECT_EQ(count(page, kSymSingleBarline), c.barlines) << c.x;
    EXPECT_EQ(count(page, kSymCommonTime), 1) << c.x;
  }
}

TEST_F(BarlinesTest, KeyOnOneOfTwoStaves) {
  struct Case {
    int count;
    bool sharps;
    int keysAfter;  // key records of that count on the two staves
  };
  for (const Case& c : {Case{1, false, 0}, Case{2, true, 2}}) {
    readfix::Page page;
    const int a = page.addStave(0, 100, 200, 1900);
    const int b = page.addStave(0, 100, 400, 1900);
    page.clef(a, 110, kSymTrebleClef);
    page.clef(b, 110, kSymBassClef);
    page.key(a, 150, c.count, c.sharps);
    sortout(page, 2);
    int found = 0;
    for (int i = 0; i < page.nSymbols; ++i)
      if (page.symbols[i].type == (c.sharps ? kSymKeySharps : kSymKeyFlats) &&
          page.symbols[i].value == c.count) {
        ++found;
        EXPECT_EQ(page.symbols[i].left, 150);
      }
    EXPECT_EQ(found, c.keysAfter) << c.count;
  }
}

// The key agreed across a system: a stave whose key of its own was read surely keeps it (a
// transposing instrument's stave); an unsure key, a sure key of no accidentals (the naturals of a
// change of key) and a missing key take the winner's.
TEST_F(BarlinesTest, ASurelyReadKeyOfItsOwnStandsInTheSystemsVote) {
  struct Stave {
    bool read;   // a key record on the stave
    int count;   // its sharps
    int dodgy;   // its doubt
    int after;   // sharps of the stave's key after the vote
    int right;   // its right edge
  };
  const Stave staves[] = {{true, 5, -80, 5, 210}, {true, 7, -80, 7, 234}, {true, 5, -80, 5, 210},
                          {true, 4, 0, 5, 210},   {true, 0, -5, 5, 210},  {false, 0, 0, 5, 210}};
  const int n = int(std::size(staves));
  readfix::Page page;
  for (int s = 0; s < n; ++s) {
    const int id = page.addStave(0, 100, 200 + 200 * s, 1900);
    page.clef(id, 110, kSymTrebleClef);
    if (staves[s].read) page.key(id, 150, staves[s].count, true).dodgy = int16_t(staves[s].dodgy);
  }
  sortout(page, n);
  for (int s = 0; s < n; ++s) {
    SCOPED_TRACE(s);
    int keys = 0;
    for (int i = 0; i < page.nSymbols; ++i) {
      const symbol& r = page.symbols[i];
      if (r.type != kSymKeySharps || r.staveInGroup != s) continue;
      ++keys;
      EXPECT_EQ(r.value, staves[s].after);
      EXPECT_EQ(r.right, staves[s].right);
    }
    EXPECT_EQ(keys, 1);
  }
}

// A change to a key of no flats or sharps at a double barline (the key reader's record of no
// accidentals over the cancelling naturals): agreed on both staves it stays as the new key, and
// the double barline stays beside the single barline read at its place; on one stave only it
// goes, as any key the other stave lacks.
TEST_F(BarlinesTest, ACancelledKeyAfterADoubleBarline) {
  struct Case {
    const char* name;
    bool onBoth;
    int keysAfter;
  } cases[] = {{"on both staves", true, 2}, {"on one of two staves", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readfix::Page page;
    const int a = page.addStave(0, 100, 200, 1900);
    const int b = page.addStave(0, 100, 400, 1900);
    page.clef(a, 110, kSymTrebleClef);
    page.clef(b, 110, kSymBassClef);
    for (int s : {a, b}) {
      page.key(s, 150, 2, true);
      page.head(readfix::Head(s, 400, 6));
      page.symbolAt(s, kSymDoubleBarline, 800, 14, 4, 12).dodgy = -128;
      page.barline(s, 800);
      if (s == a || c.onBoth) page.symbolAt(s, kSymKeySharps, 830, 60, 3, 11, 0);
    }
    sortout(page, 2);
    int cancelled = 0;
    for (int i = 0; i < page.nSymbols; ++i) {
      const symbol& r = page.symbols[i];
      if (r.type == kSymKeySharps && r.value == 0) {
        ++cancelled;
        EXPECT_EQ(r.left, 830);
      }
    }
    EXPECT_EQ(cancelled, c.keysAfter);
    EXPECT_EQ(count(page, kSymDoubleBarline, 0), 1);
    EXPECT_EQ(count(page, kSymDoubleBarline, 1), 1);
  }
}

TEST_F(BarlinesTest, EmptyBarGetsAOneBarRestInItsMiddle) {
  readfix::Page page;
  const int s = page.addStave(0, 100, 200, 1900);
  page.clef(s, 110, kSymTrebleClef);
  page.head(readfix::Head(s, 250, 16));
  page.barline(s, 400);
  page.barline(s, 800);
  sortout(page, 1);
  int rests = 0;
  for (int i = 0; i < page.nSymbols; ++i) {
    const symbol& r = page.symbols[i];
    if (r.type != kSymMultirest) continue;
    ++rests;
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.left, (800 + 403) / 2 - 5);
    EXPECT_EQ(r.dodgy, -5);
  }
  EXPECT_EQ(rests, 1);
  EXPECT_EQ(count(page, kSymSingleBarline), 2);
}

// The engine's repeat kind, carried in a single barline's value, holds on a stave that shows the
// repeat's two dots by the barline (one in each space beside the middle line; a lone dot is an
// augmentation dot), and for every stave of the system when at least half of the barlines found
// there carry one (the kind most of them carry). The barlines stay single ones for the rest of
// the reading.
TEST_F(BarlinesTest, RepeatKindsAgreedAcrossTheSystem) {
  struct Case {
    const char* name;
    int repeats[3];
    int dots;  // dots painted by each barline that carries a repeat: 2 both spaces, 1 the upper
    int staves, agreed;
  };
  for (const Case& c : {Case{"both staves", {kSymEndRepeat, kSymEndRepeat, 0}, 2, 2, kSymEndRepeat},
                        Case{"one of two", {0, kSymStartRepeat, 0}, 2, 2, kSymStartRepeat},
                        Case{"one of three", {0, kSymEndRepeat, 0}, 2, 3, 0},
                        Case{"two kinds", {kSymBackToBackRepeat, kSymEndRepeat, kSymEndRepeat}, 2, 3, kSymEndRepeat},
                        Case{"one dot each", {kSymEndRepeat, kSymEndRepeat, 0}, 1, 2, 0},
                        Case{"none", {0, 0, 0}, 2, 3, 0}}) {
    SCOPED_TRACE(c.name);
    readfix::Page page;
    Bitmap img(2000, 1000);
    for (int k = 0; k < c.staves; ++k) {
      const int s = page.addStave(0, 100, 200 + 200 * k, 1900);
      page.clef(s, 110, kSymTrebleClef);
      page.head(readfix::Head(s, 250, 16));
      page.barline(s, 800 + k).value = c.repeats[k];
      if (c.repeats[k] == 0) continue;
      // Dots of a gap's half, centred in the spaces above and below the middle line, left of the
      // barline.
      const int top = page.staves[s].top;
      for (int space = 0; space < c.dots; ++space) {
        const int y = top + readfix::kGap * 3 / 2 + space * readfix::kGap;
        img.fill(800 + k - 16, y - 5, 800 + k - 6, y + 5);
      }
    }
    readScan.imageInfo.width = img.width;
    readScan.imageInfo.height = img.height;
    readScan.scoreStaves = c.staves + 1;
    int32_t nStaves = page.nStaves;
    sortoutBarlines(img.bits.data(), img.rowBytes / 4 - 1, page.symbols.data(), page.nSymbols,
                    page.staves.data(), 0, nStaves, page.notes.data(), page.nNotes);
    EXPECT_EQ(count(page, kSymSingleBarline), c.staves);
    for (int i = 0; i < page.nSymbols; ++i)
      if (page.symbols[i].type == kSymSingleBarline) {
        EXPECT_EQ(page.symbols[i].value, c.agreed);
      }
  }
}

TEST_F(BarlinesTest, MultirestsAgreedAcrossThreeStaves) {
  struct Case {
    int bars[3];
    int agreed;
  };
  for (const Case& c : {Case{{4, 4, 4}, 4}, Case{{4, 2, 4}, 4}, Case{{2, 4, 3}, 2}}) {
    readfix::Page page;
    for (int k = 0; k < 3; ++k) {
      const int s = page.addStave(0, 100, 200 + 200 * k, 1900);
      page.clef(s, 110, kSymTrebleClef);
      page.barline(s, 400);
      page.multirest(s, 500 + 5 * k, c.bars[k]);
      page.barline(s, 700);
    }
    int32_t nStaves = page.nStaves;
    convertLongRests(page.staves.data(), 0, nStaves, page.symbols.data(), page.nSymbols,
                     page.notes.data(), page.nNotes);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(count(page, kSymMultirest, k), 1) << k;
      for (int i = 0; i < page.nSymbols; ++i)
        if (page.symbols[i].type == kSymMultirest && page.symbols[i].staveInGroup == k) {
          EXPECT_EQ(page.symbols[i].value, c.agreed);
          EXPECT_EQ(page.symbols[i].dodgy, -10);
        }
    }
  }
}

TEST_F(BarlinesTest, LongRestsBecomeMultirests) {
  // type 0: the rest is deleted. barTicks: the bar of the time in force (0 none known).
  struct Case {
    const char* what;
    std::vector<int> rests;  // types between barlines at 400 and 900
    bool headInBar;
    int barTicks, type, bars;
  };
  for (const Case& c : {Case{"whole-bar semibreve rest", {71}, false, 0, kSymMultirest, 1},
                        Case{"semibreve rest beside a head", {71}, true, 0, 71, 0},
                        Case{"breve and semibreve rest", {72, 71}, false, 0, kSymMultirest, 3},
                        Case{"four-bar block and breve", {73, 72}, false, 0, kSymMultirest, 6},
                        Case{"breve rest in 4/4", {72}, false, 1024, kSymMultirest, 2},
                        Case{"breve rest in 3/2", {72}, false, 1536, kSymMultirest, 2},
                        Case{"breve rest in 4/2 fills one bar", {72}, false, 2048, kSymMultirest, 1},
                        Case{"breve rest beside a head in 4/2", {72}, true, 2048, 0, 0},
                        Case{"breve and semibreve rest in 4/2", {72, 71}, false, 2048, kSymMultirest, 2},
                        Case{"four-bar block in 4/2", {73}, false, 2048, kSymMultirest, 4},
                        Case{"four-bar block and breve in 4/2", {73, 72}, false, 2048, kSymMultirest, 5}}) {
    readfix::Page page;
    const int s = page.addStave(0, 100, 200, 1900);
    page.clef(s, 110, kSymTrebleClef);
    page.barline(s, 400);
    int x = 500;
    for (int t : c.rests) page.rest(s, (x += 40), t - kSymRestFirst);
    page.barline(s, 900);
    if (c.headInBar) page.head(readfix::Head(s, 800, 16));
    int32_t nStaves = page.nStaves;
    std::vector<std::pair<int, int>> asked;
    convertLongRests(page.staves.data(), 0, nStaves, page.symbols.data(), page.nSymbols,
                     page.notes.data(), page.nNotes, [&](int slot, int at) {
                       asked.emplace_back(slot, at);
                       return c.barTicks;
                     });
    if (c.type == 0) {
      ASSERT_EQ(page.nSymbols, 3) << c.what;
      EXPECT_EQ(count(page, c.rests[0]) + count(page, kSymMultirest), 0) << c.what;
      continue;
    }
    ASSERT_EQ(page.nSymbols, 4) << c.what;
    EXPECT_EQ(page.symbols[2].type, c.type) << c.what;
    if (c.type == kSymMultirest) {
      EXPECT_EQ(page.symbols[2].value, c.bars) << c.what;
    }
    // The time is asked for at the first long rest, once.
    if (c.rests[0] != 71) {
      EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 540}})) << c.what;
    }
  }
}

TEST_F(BarlinesTest, ALoneHeadInsideAMultirestGoes) {
  for (int heads : {1, 2}) {
    readfix::Page page;
    const int s = page.addStave(0, 100, 200, 1900);
    page.multirest(s, 500, 3);
    for (int h = 0; h < heads; ++h) page.head(readfix::Head(s, 510 + 30 * h, 16));
    removeNotesOverlappingMultirests(page.notes.data(), page.nNotes, page.symbols.data(),
                                     page.nSymbols);
    EXPECT_EQ(page.nNotes, heads == 1 ? 0 : 2);
  }
}

TEST_F(BarlinesTest, InsertedClefDescriptorMatchesTheTemplateFile) {
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "XxXData",
                   std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(d.size(), 1u);
  size_t p = 1;
  for (int section = 0; section < d[0]; ++section) {
    const int cols = d[p], rows = d[p + 1], records = d[p + 2] | (d[p + 3] << 8);
    p += 4;
    const size_t bytes = size_t(cols * rows / 2 + 8);
    if (cols == 8 && rows == 16) {
      ASSERT_GE(records, 3);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(d[p + 2 * bytes + i], kClefRecord2Descriptor[i]) << i;
      return;
    }
    p += bytes * records;
  }
  FAIL() << "no 8 x 16 section";
}

}  // namespace
