// Bars from barlines on hand-placed staves: barline sets per stave, the bars a system agrees on
// and their barline types, the invented closing barline, and the clefs, key and time signatures
// of a bar.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Vendrel/barcalcs.h"
#include "Code/Vendrel/barchords.h"
#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/mocgraph.h"
#include "MscriptTest.h"

namespace {

using namespace enginetest;

// Staves of spacing 16 from column 50 to 549: two spacings are 32 pixels, and a barline
// narrower than 5 pixels may be a thin bar.
class BarcalcsTest : public MscriptTest {
 protected:
  void TearDown() override {
    barcalcs_tidyup();
    mocgraph_tidyup();
    findstem_tidyup();
    findbarl_tidyup();
    MscriptTest::TearDown();
  }
  // Staves of system 0 with tops 40, 140, 240 ... and the point index.
  void staves(int n) {
    std::vector<stavespec> v;
    for (int s = 0; s < n; ++s) v.push_back({0, 40 + 100 * s, 16, 5, false});
    page(v);
    lnheadpt_init();
  }
  // A barline of the stave whose middle column is col, 2 pixels wide (thin) or 6 (thick).
  static int barline(int stave, int col, bool thick = false) {
    heapmem_grow(&barlines, nofbarlines, &nofbarlinestheresroomfor, 16);
    const int i = nofbarlines++;
    const int half = thick ? 3 : 1;
    barlines[i] = barlinerec{stave, col - half, col + half, 0, 0, -1, 100, 0};
    lnheadpt_insert(8, i, findstav_toplineposn(stave, col), col);
    lnheadpt_insert(9, i, findstav_botlineposn(stave, col), col);
    return i;
  }
  static int symbol(int type, int left, int top, int right, int bottom) {
    return fxdszsym_storeclassification(left, top, right, bottom, type, 100, (top + bottom) / 2);
  }
  static const MScriptBarline& closing(int stave, int bar) {
    const MScriptBar* b = mscript_getbar(0, 0, stave, bar);
    EXPECT_EQ(b->symbols[b->nofsymbols - 1].tag, msym_barline);
    return b->symbols[b->nofsymbols - 1].barline;
  }
  static std::vector<int> setcolumns(int place) {
    std::vector<int> v;
    for (int k = 0; k < nofbarsinstave[place]; ++k) {
      v.push_back(-barsinstave[place][k].noflines);
      for (int l = 0; l < barsinstave[place][k].noflines; ++l) v.push_back(barsinstave[place][k].lines[l].column);
    }
    return v;
  }
};

TEST_F(BarcalcsTest, BarlineSetsOfAStave) {
  staves(2);
  // Too near the left end; two lines 1.5 spacings apart; five close lines; one of the stave
  // below, which does not cross this stave.
  std::vector<int> list;
  for (int col : {60, 200, 224, 350, 360, 370, 380, 390}) list.push_back(barline(0, col, col == 224));
  list.push_back(barline(1, 450));
  heapmem_zalloc(&barsinstave[0], sizeof(barlineset) * list.size());
  findbarsinstave(0, list.data(), static_cast<int>(list.size()), 0);
  EXPECT_EQ(setcolumns(0), std::vector<int>({-2, 200, 224, -4, 350, 360, 370, 380}));
  EXPECT_FALSE(barsinstave[0][0].lines[0].thick);
  EXPECT_TRUE(barsinstave[0][0].lines[1].thick);
  EXPECT_EQ(barsinstave[0][0].lines[1].width, 6 * 1024);
}

TEST_F(BarcalcsTest, BarlineTypesFromLinesAndRepeatDots) {
  staves(1);
  struct row {
    std::vector<bool> thick;
    bool dotleft, dotright;
    int type;
  };
  for (const row& r : std::vector<row>{{{false}, false, false, mbarline_Single},
                                        {{false, true}, false, false, mbarline_ThinThick},
                                        {{true, false}, false, false, mbarline_Double},
                                        {{false, false, true}, false, false, mbarline_Double},
                                        {{false, false}, true, true, mbarline_Backtobackrepeat},
                                        {{false, true}, true, false, mbarline_Leftrepeat},
                                        {{true, false}, false, true, mbarline_Rightrepeat}}) {
    SCOPED_TRACE(r.type);
    barlineset set{};
    for (bool thick : r.thick) {
      set.lines[set.noflines].column = 300 + 6 * set.noflines;
      set.lines[set.noflines].thick = thick;
      ++set.noflines;
    }
    const int last = set.lines[set.noflines - 1].column;
    std::vector<int> dots;
    if (r.dotleft) dots.push_back(symbol(140, 290, 60, 294, 66));
    if (r.dotright) dots.push_back(symbol(140, last + 4, 60, last + 8, 66));
    // Dots too far away, or outside the stave's lines, do not count.
    dots.push_back(symbol(140, 260, 60, 264, 66));
    dots.push_back(symbol(140, last + 4, 30, last + 8, 36));
    EXPECT_EQ(typeofbarline(0, set), r.type);
    for (int d : dots) fxdszsym_remove(d);
  }
}

TEST_F(BarcalcsTest, TheReferenceStaveHasMostSetsAndIsNearestTheMiddle) {
  struct row {
    std::vector<int> counts;
    int reference;
  };
  for (const row& r : std::vector<row>{{{1, 1, 2}, 2}, {{2, 2, 2}, 1}, {{1, 0, 1}, 0}, {{3, 0, 0, 3}, 3}, {{0}, 0}}) {
    for (size_t i = 0; i < r.counts.size(); ++i) nofbarsinstave[i] = r.counts[i];
    EXPECT_EQ(barcalcs_referencestave(static_cast<int>(r.counts.size())), r.reference);
  }
  for (int& n : nofbarsinstave) n = 0;
}

// A barline on two of three staves makes a bar on all three; one on a single stave makes none;
// the system runs on past its last bar, so a closing barline is invented.
TEST_F(BarcalcsTest, BarsAgreedAcrossTheSystemWithAnInventedClose) {
  staves(3);
  barline(0, 300);
  barline(1, 302);
  barline(2, 450);
  ASSERT_TRUE(mscript_makeemptyscore("t"));
  mscript_addpage("page.tif");
  ASSERT_EQ(environ_guard([] { barcalcs_interp(); }), nullptr);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(mscript_nofbarsinstave(0, 0, s), 2);
    const MScriptBarline& b = closing(s, 0);
    EXPECT_EQ(b.type, mbarline_Single);
    EXPECT_FALSE(b.invented);
    EXPECT_EQ(b.origcentre.c, 301);
    EXPECT_EQ(b.leftimagecol, 300);
    EXPECT_EQ(b.rightimagecol, 302);
    const MScriptBarline& end = closing(s, 1);
    EXPECT_TRUE(end.invented);
    EXPECT_EQ(end.type, mbarline_Single);
    EXPECT_EQ(end.leftimagecol, -999);
    EXPECT_EQ(end.rightimagecol, -999);
    EXPECT_EQ(end.origcentre.c, 550);
  }
  EXPECT_EQ(systembars, 0);
  EXPECT_EQ(systembarsets, nullptr);
}

TEST_F(BarcalcsTest, TheBarlineTypeIsTheVoteOfTheStaves) {
  staves(2);
  barline(0, 300);
  barline(1, 300);
  barline(1, 310);
  // The system's last bar ends near the staves' right end: nothing is invented.
  barline(0, 540);
  barline(1, 540);
  ASSERT_TRUE(mscript_makeemptyscore("t"));
  mscript_addpage("page.tif");
  ASSERT_EQ(environ_guard([] { barcalcs_interp(); }), nullptr);
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(mscript_nofbarsinstave(0, 0, s), 2);
    EXPECT_EQ(closing(s, 0).type, mbarline_Single);
    EXPECT_FALSE(closing(s, 1).invented);
  }
}

// A stave without barlines gets one bar, closed by an invented barline. In it: a clef, a key
// signature and a time signature before the first chord are added, a second key signature is
// not, a time signature after the chord is not, and a clef after it is.
TEST_F(BarcalcsTest, ClefsKeysAndTimesOfABar) {
  staves(1);
  const int h = findhead_storehead(190, 200, 72, 0, 0, 0, perfectclassifierdist(0));
  const int st = findstem_storestem(37, 200, 72, 200, 2048, 100);
  mocgraph_addvertex(2, h);
  mocgraph_addvertex(1, st);
  mocgraph_addedge(2, h, 6, 1, st, 10, 100);
  symbol(80, 60, 30, 75, 110);
  symbol(502, 80, 55, 95, 90);
  symbol(501, 100, 55, 110, 90);
  symbol(1042, 115, 55, 125, 90);
  symbol(1032, 250, 55, 260, 90);
  symbol(81, 300, 50, 315, 90);
  // Outside the band of rows about the stave.
  symbol(82, 400, 110, 415, 150);
  ASSERT_TRUE(mscript_makeemptyscore("t"));
  mscript_addpage("page.tif");
  ASSERT_EQ(environ_guard([] { barcalcs_interp(); }), nullptr);
  ASSERT_EQ(mscript_nofbarsinstave(0, 0, 0), 1);
  EXPECT_TRUE(closing(0, 0).invented);
  int n = 0;
  const MScriptClef* clefs = mscript_getclefsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(clefs[0].shape, mclef_Treble);
  EXPECT_EQ(clefs[0].pitchposn, 2);
  EXPECT_EQ(clefs[0].moi.type, 80);
  EXPECT_EQ(clefs[1].shape, mclef_Bass);
  EXPECT_EQ(clefs[1].imagecol, 307);
  const MScriptKeySig* keys = mscript_getkeysigsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(keys[0].key, 2);
  bool found = false;
  const MScriptTimeSig time = mscript_gettimesiginbar(0, 0, 0, 0, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(time.top, 4);
  EXPECT_EQ(time.bottom, 4);
  EXPECT_EQ(time.moi.type, 1042);
  const MScriptChord* chords = mscript_getchordsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(chords[0].notes[0].head.index, h);
  EXPECT_EQ(chords[0].stemindex, st);
}

// The heap runs out at every point of the bar building in turn: each time the read unwinds with
// "Xheapmem" and the tidy-ups leave no block behind; with room enough the bars are built.
TEST_F(BarcalcsTest, AnExhaustedHeapUnwindsAndTheTidyUpFreesEverything) {
  staves(3);
  for (int s = 0; s < 3; ++s) {
    barline(s, 200);
    barline(s, 400);
    barline(s, 404, true);
  }
  symbol(80, 60, 30, 75, 110);
  symbol(502, 80, 55, 95, 90);
  const int blocks = heapmem_blocksinuse();
  for (heap_failfunction fail : {heap_failfunction(nullptr), heap_failfunction(heapoutofmemory)}) {
    heapmem_registerfailfunction(fail);
    bool finished = false;
    int failures = 0;
    for (std::size_t extra = 0; !finished && extra < (1u << 20); extra += 256) {
      ASSERT_TRUE(mscript_makeemptyscore("t"));
      mscript_addpage("page.tif");
      heapmem_setlimit(heapmem_bytesinuse() + extra);
      const errortag tag = environ_guard([] { barcalcs_interp(); });
      heapmem_setlimit(0);
      finished = tag == nullptr;
      if (!finished) {
        EXPECT_STREQ(tag, "Xheapmem");
        ++failures;
      } else {
        EXPECT_EQ(mscript_nofbarsinstave(0, 0, 2), 3);
      }
      barcalcs_tidyup();
      mscript_tidyup();
      ASSERT_EQ(heapmem_blocksinuse(), blocks) << extra;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(failures, 3);
  }
}

}  // namespace
