// Building the manuscript model of a page from hand-placed staves: the page and its systems,
// the brace flags, stave positions, chords, finished bars, clefs, keys, times and barlines.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "MscriptTest.h"

namespace {

using namespace enginetest;

// Each test lays out staves by hand, builds the manuscript page from them and reads the model back
// through the mscript getters. The order of calls matters: staves first, then the score and its
// page, then empty bars, symbols and bar completion. Symbols are added by system and stave without
// naming a bar, so they go to the newest bar of that stave. The score, the stave list and the
// bitmap are shared state outside the fixture, which is why tests that lay out several pages tidy
// all three between rows.
class MscriptBuildTest : public MscriptTest {};

TEST_F(MscriptBuildTest, AnEmptyScoreThenThePageWithItsSystemsAndStaves) {
  standardpage();
  EXPECT_EQ(mscript_nofsystems(0), 0);  // no page yet
  const std::string title(300, 't');
  // Of the 300 characters passed in, the first 255 are kept, so a long title is cut and not
  // refused.
  ASSERT_TRUE(mscript_makeemptyscore(title.c_str()));
  EXPECT_EQ(std::strlen(thescore.title), 255u);
  EXPECT_EQ(thescore.preedit, 1);
  EXPECT_EQ(thescore.miditempo, 120);
  EXPECT_EQ(thescore.midivelocity, 64);
  EXPECT_EQ(mscript_nofpages(), 0);
  EXPECT_EQ(mscript_nofsystems(0), 0);
  mscript_addpage("page.tif");

  ASSERT_EQ(mscript_nofpages(), 1);
  const MScriptPage* p = mscript_getpage(0);
  EXPECT_EQ(p->origwidth, 600);
  EXPECT_EQ(p->origheight, 500);
  EXPECT_EQ(p->width, 600);
  EXPECT_EQ(p->height, 500);
  // Spacing is held in 1024ths of a pixel. The third stave has spacing 12, yet the page reports 16
  // and not the mean of 15.
  EXPECT_EQ(p->spacing, 16 * 1024);
  EXPECT_STREQ(p->imagefpath, "page.tif");
  ASSERT_EQ(mscript_nofsystems(0), 2);
  ASSERT_EQ(mscript_nofstavesinsystem(0, 0), 2);
  ASSERT_EQ(mscript_nofstavesinsystem(0, 1), 2);
  struct row {
    int system, top, left, width, height;
  };
  // A system runs from the top line of its first stave to the bottom line of its last. System 0 is
  // 140 + 64 - 40 = 164 high. In system 1 the last stave has three lines and ends at row 432,
  // giving 132.
  for (const row& r : std::vector<row>{{0, 40, 50, 500, 164}, {1, 300, 50, 500, 132}}) {
    SCOPED_TRACE(r.system);
    const MScriptSystem* s = mscript_getsystem(0, r.system);
    EXPECT_EQ(s->top, r.top);
    EXPECT_EQ(s->left, r.left);
    EXPECT_EQ(s->width, r.width);
    EXPECT_EQ(s->height, r.height);
    EXPECT_EQ(s->nofslurs, 0);
  }
  struct staverow {
    int system, stave, top, size;
  };
  // A stave's size is four spacings whatever its number of lines: the three-line stave at 400
  // still reports 64, although its bottom line is 32 below its top. Spacing 12 gives 48.
  for (const staverow& r : std::vector<staverow>{{0, 0, 40, 64}, {0, 1, 140, 64}, {1, 0, 300, 48}, {1, 1, 400, 64}}) {
    SCOPED_TRACE(r.top);
    const MScriptStave* s = mscript_getsstave(0, r.system, r.stave);
    EXPECT_EQ(s->top, r.top);
    EXPECT_EQ(s->size, r.size);
    EXPECT_EQ(s->left, 50);
    EXPECT_EQ(s->width, 500);
    EXPECT_EQ(s->stavelink, -1);
    EXPECT_EQ(s->nofbars, 0);
  }
  // Once per page, in that order.
  EXPECT_BREAKS_CHECK(mscript_addpage("again.tif"));
  EXPECT_BREAKS_CHECK(mscript_makeemptyscore("again"));
  // Tidying up drops the score along with its pages, so a new empty score is needed before a page
  // can be added again.
  mscript_tidyup();
  EXPECT_EQ(thescore.pages, nullptr);
  EXPECT_BREAKS_CHECK(mscript_addpage("no score"));
}

TEST_F(MscriptBuildTest, APageWithoutStavesHasNoSystems) {
  page({});
  build();
  EXPECT_EQ(mscript_nofpages(), 1);
  EXPECT_EQ(mscript_nofsystems(0), 0);
  // Asking for a count on a page without systems answers 0, but fetching a system or adding a bar
  // by an index that does not exist breaks a check.
  EXPECT_BREAKS_CHECK(mscript_getsystem(0, 0));
  EXPECT_BREAKS_CHECK(mscript_addemptybar(0, 0));
}

TEST_F(MscriptBuildTest, TheWholeImagePathIsKeptHoweverLong) {
  standardpage();
  std::string path = "/";
  while (path.size() < 1000) path += "folder/";
  // The loop overshoots to 1002 characters; cutting to 996 leaves room for the four of the
  // extension, exactly 1000 in all.
  path.resize(996);
  path += ".tif";
  ASSERT_EQ(path.size(), 1000u);
  build(path.c_str());
  EXPECT_EQ(std::string(mscript_getpage(0)->imagefpath), path);
  rebuild();
  mscript_tidyup();
  // A null path is accepted and reads back as an empty string, not as a null pointer.
  build(nullptr);
  EXPECT_STREQ(mscript_getpage(0)->imagefpath, "");
}

TEST_F(MscriptBuildTest, ASkewedPageRecordsItsSkewAndItsDeskewedSize) {
  standardpage();
  // The skew has to be set before build(), since the page record takes its angle and offsets when
  // the page is added.
  findskew_updateskew(10);
  build();
  const MScriptPage* p = mscript_getpage(0);
  EXPECT_EQ(p->skewangle, 10);
  // The row offset equals the skew times the page width: 10 * 600 = 6000.
  EXPECT_EQ(p->rowoffset, 6000);
  EXPECT_EQ(p->coloffset, 0);
  // The corner (500, 600) deskews to (500, 605).
  EXPECT_EQ(p->width, 606);
  EXPECT_EQ(p->height, 500);
}

TEST_F(MscriptBuildTest, OnlyTheLastStaveOfAJoinedRunKeepsItsBrace) {
  struct row {
    std::vector<int> flags;
    std::vector<int> kept;
  };
  // A flag on stave k joins it to stave k + 1. It survives if there is a stave below and that
  // stave is not flagged itself. In {1, 1, 1} the last flag has nothing below it, yet it still
  // counts as set when stave 1 is judged, so none is left.
  for (const row& r : std::vector<row>{{{1, 1, 1}, {0, 0, 0}},
                                        {{1, 0, 1, 0}, {1, 0, 1, 0}},
                                        {{1, 1, 0}, {0, 1, 0}},
                                        {{0, 0, 1}, {0, 0, 0}}}) {
    SCOPED_TRACE(::testing::PrintToString(r.flags));
    std::vector<stavespec> staves;
    for (size_t k = 0; k < r.flags.size(); ++k)
      staves.push_back({0, 20 + 60 * static_cast<int>(k), 8, 5, r.flags[k] != 0});
    page(staves);
    build();
    EXPECT_EQ(braces(0), r.kept);
    mscript_tidyup();
    findstav_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(MscriptBuildTest, TheRegularSystemsFollowTheMajorityBrace) {
  struct row {
    int braced;  // of the four regular systems, how many brace stave 0 to stave 1
    int kept;
  };
  // The brace needs more than half of the four systems: two of four is a tie and clears it
  // everywhere, while three of four also gives it to the system that lacked it.
  for (const row& r : std::vector<row>{{2, 0}, {3, 1}, {1, 0}, {4, 1}}) {
    SCOPED_TRACE(r.braced);
    std::vector<stavespec> staves;
    int top = 10;
    auto add = [&](int system, bool brace) {
      staves.push_back({system, top, 6, 5, brace});
      top += 35;
    };
    for (int y = 0; y < 4; ++y) {
      add(y, y < r.braced);
      add(y, false);
    }
    // A larger system ends the regular run: it and every system after it stay as they are.
    add(4, true);
    add(4, false);
    add(4, false);
    // System 5 has two staves like the regular ones but is given the opposite of the majority's
    // result, so a majority wrongly carried past system 4 would show up here.
    add(5, r.kept == 0);
    add(5, false);
    page(staves);
    build();
    for (int y = 0; y < 4; ++y) EXPECT_EQ(braces(y), (std::vector<int>{r.kept, 0})) << y;
    EXPECT_EQ(braces(4), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(braces(5), (std::vector<int>{r.kept == 0, 0}));
    mscript_tidyup();
    findstav_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(MscriptBuildTest, StavePositionsCountFromTheNearerOuterLine) {
  standardpage();
  build();
  struct row {
    int stave, row, col;
    int r, c;
  };
  // Rows come out in sixteenths of the stave's own spacing, with the bottom line at 64 for five
  // lines. On stave 0, row 110 is 6 below the bottom line at 104, giving 70. On stave 2, row 345
  // is 3 pixels above the line at 348, a quarter of 12, giving 64 - 4 = 60. Columns count from the
  // stave's left edge, do not follow its own spacing, stop at 0 and round odd values up: column 51
  // gives 2.
  for (const row& x : std::vector<row>{
           {0, 40, 150, 0, 100},    // the top line
           {0, 48, 150, 8, 100},
           {0, 30, 150, -10, 100},  // above the stave
           {0, 72, 150, 32, 100},   // the middle counts from the bottom line
           {0, 110, 150, 70, 100},
           {0, 60, 40, 20, 0},      // left of the stave
           {0, 60, 51, 20, 2},
           {2, 306, 150, 8, 100},   // spacing 12: 6 pixels are half a spacing
           {2, 345, 150, 60, 100},
           {3, 430, 150, 30, 100},  // three lines: the bottom line is row 32
       }) {
    SCOPED_TRACE(x.row);
    // The stave number here counts through the whole page, so 2 is the first stave of system 1.
    MScriptPoint p = mscript_staveposition(x.stave, x.row, x.col);
    EXPECT_EQ(p.r, x.r);
    EXPECT_EQ(p.c, x.c);
  }
}

TEST_F(MscriptBuildTest, ChordsGetTheirFlagPositionHeadEndAndAccidentalDistances) {
  standardpage();
  build();
  mscript_addemptybar(0, 0);
  MScriptChord up;
  mscrptio_filldefaultchord(&up);
  up.nofnotes = 2;
  up.notes[0].p = 2;
  up.notes[0].accid_dc = 5;
  // The lower note is stored first on purpose, so the chord has to be reordered and each
  // accidental distance must move with its own note.
  up.notes[1] = up.notes[0];
  up.notes[1].p = -1;
  up.notes[1].accid_dc = -7;
  up.stemtop = {30, 120};
  up.stembottom = {90, 122};
  MScriptChord down = chordat(200);
  down.stemup = 0;
  down.notes[0].p = -3;
  down.stemtop = {60, 200};
  down.stembottom = {130, 200};
  MScriptChord rest;
  mscrptio_filldefaultchord(&rest);
  rest.notes[0].shape = mshape_CrotchetRest;
  rest.virtualstem = 1;
  rest.stemtop = {56, 300};
  rest.stembottom = {88, 302};
  addchords(0, 0, {up, down, rest});

  int n = 0;
  const MScriptChord* c = mscript_getchordsinbar(0, 0, 0, 0, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(c[0].notes[0].p, -1);  // sorted, top note first
  EXPECT_EQ(c[0].notes[1].p, 2);
  // Accidental distances are rounded to even numbers away from zero: -7 becomes -8 and 5 becomes
  // 6.
  EXPECT_EQ(c[0].notes[0].accid_dc, -8);
  EXPECT_EQ(c[0].notes[1].accid_dc, 6);
  EXPECT_EQ(c[0].flagposn.r, -10);  // the stem's top end
  EXPECT_EQ(c[0].flagposn.c, 72);   // column 121
  // With the stem up, the head end is the position of the lowest note, at the far end from the
  // flag.
  EXPECT_EQ(c[0].headend, 2);
  EXPECT_EQ(c[1].flagposn.r, 90);   // the stem's bottom end
  EXPECT_EQ(c[1].flagposn.c, 150);
  EXPECT_EQ(c[1].headend, -3);
  EXPECT_EQ(c[2].flagposn.r, 32);   // the middle of the rest's box
  EXPECT_EQ(c[2].flagposn.c, 252);  // column 301
  EXPECT_BREAKS_CHECK(mscript_addbarchords(0, 1, &up, 1));  // a stave without a bar
}

TEST_F(MscriptBuildTest, FinishingABarNumbersItsBeamGroupsAndClosesTheirEnds) {
  standardpage();
  build();
  mscript_addemptybar(0, 0);
  // Added out of order: the bar is sorted before the groups are numbered.
  addbarline(0, 0, 400);
  addchords(0, 0, {chordat(300, 8), chordat(100, 5), chordat(200, 5), chordat(150, 5)});
  // This chord is alone in its group but claims two beams on either side; completing the bar must
  // set both counts to 0.
  MScriptChord single = chordat(250, 4);
  single.beam.nofleft = 2;
  single.beam.nofright = 2;
  addchords(0, 0, {single});
  // The result is the number of beam groups. Ids 5, 4 and 8 become 0, 1 and 2 in order of column,
  // not of their old values.
  EXPECT_EQ(mscript_barcomplete(0, 0), 3);

  const MScriptBar* bar = mscript_getbar(0, 0, 0, 0);
  ASSERT_EQ(bar->nofsymbols, 6);
  EXPECT_EQ(bar->symbols[5].tag, msym_barline);
  struct row {
    int col, id, left, right;
  };
  std::vector<row> got;
  // The sixth symbol is the barline, so the chords are read from the first five.
  for (int i = 0; i < 5; ++i) {
    const MScriptChord& c = bar->symbols[i].chord;
    got.push_back({c.stemtop.c, c.beam.id, c.beam.nofleft, c.beam.nofright});
  }
  std::vector<row> want = {{100, 0, 0, 1}, {150, 0, 1, 1}, {200, 0, 1, 0}, {250, 1, 0, 0}, {300, 2, 0, 0}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].col, want[i].col);
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].left, want[i].left);
    EXPECT_EQ(got[i].right, want[i].right);
  }
}

TEST_F(MscriptBuildTest, AKeySignatureAfterASingleBarlineInABarOfNotesIsDropped) {
  standardpage();
  struct row {
    const char* what;
    bool firstbar;
    int before;  // barline type closing the bar before
    bool chord, clef;
    int keys;
    int keptkeys;
  };
  // The first two rows meet every condition for dropping keys: an earlier bar, closed by a single
  // barline, and notes but no clef in this one. Each later row changes one condition, and its key
  // stays.
  for (const row& r : std::vector<row>{{"single barline, notes", false, mbarline_Single, true, false, 1, 0},
                                        {"two of them", false, mbarline_Single, true, false, 2, 0},
                                        {"double barline", false, mbarline_Double, true, false, 1, 1},
                                        {"first bar of the stave", true, mbarline_Single, true, false, 1, 1},
                                        {"with a clef", false, mbarline_Single, true, true, 1, 1},
                                        {"no notes", false, mbarline_Single, false, false, 1, 1}}) {
    SCOPED_TRACE(r.what);
    rebuild();
    if (!r.firstbar) {
      mscript_addemptybar(0, 0);
      addchords(0, 0, {chordat(100)});
      addbarline(0, 0, 200, r.before);
      mscript_barcomplete(0, 0);
    }
    mscript_addemptybar(0, 0);
    for (int k = 0; k < r.keys; ++k) addkey(0, 0, 220 + 5 * k, -2);
    if (r.clef) addclef(0, 0, 210);
    if (r.chord) addchords(0, 0, {chordat(300)});
    addbarline(0, 0, 400);
    mscript_barcomplete(0, 0);
    int bar = r.firstbar ? 0 : 1;
    int n = 0;
    mscript_getkeysigsinbar(0, 0, 0, bar, &n);
    EXPECT_EQ(n, r.keptkeys);
    // The barline must still be the last symbol, so removing a key has to close the gap it leaves.
    EXPECT_EQ(mscript_getbar(0, 0, 0, bar)->symbols[mscript_getbar(0, 0, 0, bar)->nofsymbols - 1].tag, msym_barline);
  }
  // The bar before must be closed by a barline.
  rebuild();
  mscript_addemptybar(0, 0);
  addchords(0, 0, {chordat(100)});
  mscript_addemptybar(0, 0);
  // The check fires on completing the second bar, because the first has notes but no barline whose
  // type could be looked at.
  EXPECT_BREAKS_CHECK(mscript_barcomplete(0, 0));
}

TEST_F(MscriptBuildTest, ClefsKeysTimesAndBarlinesTakeTheirStavePositions) {
  standardpage();
  build();
  mscript_addemptybar(0, 1);
  addclef(0, 1, 70);  // page-wide stave 1: top 140
  MScriptTimeSig t{};
  t.top = 3;
  t.bottom = 4;
  t.imagerow = 172;
  t.imagecol = 110;
  mscript_addtimesig(0, 1, &t);
  // The same struct is changed and added again. Reading back 3 below shows that the first
  // signature was copied when it was added.
  t.top = 6;
  mscript_addtimesig(0, 1, &t);
  addbarline(0, 1, 400, mbarline_Rightrepeat);

  int n = 0;
  const MScriptClef* clef = mscript_getclefsinbar(0, 0, 1, 0, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(clef->shape, mclef_Bass);
  EXPECT_EQ(clef->pitchposn, -2);
  EXPECT_EQ(clef->moi.type, 81);
  EXPECT_EQ(clef->centre.r, -84);  // row 56, above the top line at 140
  EXPECT_EQ(clef->centre.c, 20);
  // Adding a symbol gives it a place on the stave but no time, so its timeslice still holds an
  // impossible ratio.
  EXPECT_TRUE(niffratisimpossible(clef->timeslice));
  bool found = false;
  MScriptTimeSig time = mscript_gettimesiginbar(0, 0, 1, 0, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(time.top, 3);  // the first of the two
  // Row 172 is 32 above the bottom line at 204, so it lands on the middle line: 64 - 32 = 32.
  EXPECT_EQ(time.centre.r, 32);
  EXPECT_EQ(time.centre.c, 60);
  MScriptBarline b = mscript_getbarlineatendofbar(0, 0, 1, 0, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(b.type, mbarline_Rightrepeat);
  EXPECT_EQ(b.origcentre.r, 172);  // the stave's middle line
  EXPECT_EQ(b.origcentre.c, 400);
  EXPECT_EQ(b.leftimagecol, 399);
  EXPECT_EQ(b.rightimagecol, 403);
  EXPECT_EQ(b.leftlinex, 350);
  EXPECT_EQ(b.rightlinex, 352);
  EXPECT_TRUE(niffratisimpossible(b.timeslice));

  // An invented barline, and a bar without any, are not reported; nor a missing time.
  mscript_addemptybar(0, 1);
  addbarline(0, 1, 500, mbarline_Single, true);
  mscript_addemptybar(0, 1);
  b = mscript_getbarlineatendofbar(0, 0, 1, 1, &found);
  EXPECT_FALSE(found);
  // When nothing is reported the returned barline is blank, so the invented one's column 500 does
  // not leak out. Callers have to test the found flag first.
  EXPECT_EQ(b.origcentre.c, 0);
  mscript_getbarlineatendofbar(0, 0, 1, 2, &found);
  EXPECT_FALSE(found);
  time = mscript_gettimesiginbar(0, 0, 1, 1, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(time.top, 0);
}

}  // namespace
