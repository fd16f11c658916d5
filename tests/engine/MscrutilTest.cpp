// The manuscript-model utilities of the engine's own output: navigation along stave links, bar
// and clef questions, beam groups, note types and tuplets, editing, slur Beziers, tie tests,
// copying, appending and deleting.
#include <string>
#include <vector>

#include "Code/Vendrel/mscrutil.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// Builds small scores by hand, runs one model utility on them and compares the fields it leaves
// behind with worked values. Most cases fill score_ through makescore, put chords into a bar with
// addchord or beamgroup, and reach the result through bar(). Table cases that need no score make a
// local bar and free its symbols in the loop, because TearDown reaches only the two score members.
// other_ is the second score that the copying, appending and moving case needs; both start zeroed.
class MscrutilTest : public EngineTest {
 protected:
  // Both scores go before the base class's own teardown. A case that never touched other_ hands it
  // over still zeroed, so the tidy-up also runs on an empty score.
  void TearDown() override {
    mscrptio_tidyup(&score_);
    mscrptio_tidyup(&other_);
    EngineTest::TearDown();
  }
  // Indexes page 0 without a bounds check, so makescore must have filled score_ first. The
  // reference points into the score's arrays and is dead once they are freed, which is why loops
  // that rebuild score_ fetch it again.
  MScriptBar& bar(int system, int stave, int b = 0) { return score_.pages[0].systems[system].staves[stave].bars[b]; }
  MScriptScore score_{};
  MScriptScore other_{};
};

// A bar of beamed quavers (or other levels) at columns 100, 200, 300 ... with beam id 0.
void beamgroup(MScriptBar* b, const std::vector<int>& levels) {
  int n = static_cast<int>(levels.size());
  for (int i = 0; i < n; ++i) {
    MScriptChord c = chordat(100 * (i + 1));
    // The size of the group is repeated in each of its chords, so a change to the group has to
    // update all the others too.
    c.beam.nofnodes = n;
    // The outer chords have no beams on their outer side, while inner ones get their full level on
    // both. Levels {1, 2, 1} give left/right counts of 0/1, 2/2 and 1/0.
    c.beam.nofleft = i == 0 ? 0 : levels[static_cast<std::size_t>(i)];
    c.beam.nofright = i == n - 1 ? 0 : levels[static_cast<std::size_t>(i)];
    addchord(b, c);
  }
}

TEST_F(MscrutilTest, NavigationFollowsPagesSystemsAndStaveLinks) {
  makescore(&score_, {2, 2}, 2);
  // The links are crossed: the upper stave of system 0 goes on as the lower one of system 1 and
  // the other way round. A utility that merely kept the stave number would fail the checks below.
  score_.pages[0].systems[0].staves[0].stavelink = 1;
  score_.pages[0].systems[0].staves[1].stavelink = 0;
  MScriptBarIndex b = mscrutil_nextbar(&score_, {0, 0, 0, 1});
  EXPECT_EQ(b.system, 1);
  EXPECT_EQ(b.stave, 1);
  EXPECT_EQ(b.bar, 0);
  // Going back has no link of its own to follow: it must find the stave of the earlier system
  // whose stavelink leads here. Stave 1 is the target of stave 0, and the bar is that stave's last
  // one, 1.
  MScriptBarIndex back = mscrutil_prevbar(&score_, b);
  EXPECT_EQ(back.system, 0);
  EXPECT_EQ(back.stave, 0);
  EXPECT_EQ(back.bar, 1);
  EXPECT_EQ(mscrutil_nextbar(&score_, {0, 1, 0, 1}).page, -1);  // the last bar of the last system
  // The first bar of the first system has no predecessor; like the end of the score, this is
  // reported by page -1 and not by a check.
  EXPECT_EQ(mscrutil_prevbar(&score_, {0, 0, 1, 0}).page, -1);
  EXPECT_TRUE(mscrutil_systemislastone(&score_, 0, 1));
  EXPECT_FALSE(mscrutil_systemislastone(&score_, 0, 0));
  EXPECT_EQ(mscrutil_prevsystem(&score_, {0, 0}).page, -1);
  // A link to no stave of the next system is an engine check, not a read past the array.
  score_.pages[0].systems[0].staves[0].stavelink = 50;
  EXPECT_BREAKS_CHECK(mscrutil_nextstave(&score_, 0, 0, 0));
  // The bar holds only its barline, so symbol 5 is past its end and must be stopped in the same
  // way.
  EXPECT_BREAKS_CHECK(mscrutil_symbolfromindex(&score_, {0, 0, 0, 0, 5, 0}));
}

TEST_F(MscrutilTest, ClefCodesFromShapesAndBack) {
  struct row {
    int shape, pitchposn, code, row;
  };
  // For the alto shape the position picks the code, and the row is 32 + 8 * pitchposn: 4 gives 64,
  // -4 gives 0. The treble and bass rows stay at 32 whatever their position.
  for (const row& r : std::vector<row>{{mclef_Treble, 2, 0, 32},
                                       {mclef_TrebleUp8, 2, 1, 32},
                                       {mclef_TrebleDown8, 2, 2, 32},
                                       {mclef_Bass, -2, 3, 32},
                                       {mclef_BassUp8, -2, 4, 32},
                                       {mclef_BassDown8, -2, 5, 32},
                                       {mclef_Alto, 0, 6, 32},
                                       {mclef_Alto, -2, 7, 16},
                                       {mclef_Alto, 2, 8, 48},
                                       {mclef_Alto, 4, 9, 64},
                                       {mclef_Alto, -4, 10, 0}}) {
    MScriptClef c{};
    c.shape = static_cast<unsigned char>(r.shape);
    c.pitchposn = r.pitchposn;
    EXPECT_EQ(mscrutil_cleftypefromshapeposn(&c), r.code) << r.code;
    // The way back starts from a zeroed clef, so shape, position and row can only come from the
    // code.
    MScriptClef d{};
    mscrutil_clefshapeposnfromtype(&d, r.code);
    EXPECT_EQ(d.shape, r.shape) << r.code;
    EXPECT_EQ(d.pitchposn, r.pitchposn) << r.code;
    EXPECT_EQ(d.centre.r, r.row) << r.code;
  }
  MScriptClef odd{};
  odd.shape = mclef_Alto;
  odd.pitchposn = 6;
  // An alto shape at position 6 has no code of its own and falls back to 0. That is also the
  // treble clef's code, so the result alone does not tell the two apart.
  EXPECT_EQ(mscrutil_cleftypefromshapeposn(&odd), 0);
}

TEST_F(MscrutilTest, BeamGroupsAreRebuiltWhenAChordIsDeleted) {
  makescore(&score_, {1});
  MScriptBar& b = bar(0, 0);
  beamgroup(&b, {1, 2, 1});
  mscrutil_deletesymbol(&b, 1);
  // Two chords and the barline that makescore put in the bar.
  ASSERT_EQ(b.nofsymbols, 3);
  EXPECT_EQ(b.symbols[0].chord.beam.nofnodes, 2);
  EXPECT_EQ(b.symbols[1].chord.beam.nofnodes, 2);
  // The survivors become the two ends of the group, so each keeps beams only towards the other.
  // The inner beams went with the deleted chord of level 2, and level 1 is left between them.
  EXPECT_EQ(b.symbols[0].chord.beam.nofleft, 0);
  EXPECT_EQ(b.symbols[0].chord.beam.nofright, 1);
  EXPECT_EQ(b.symbols[1].chord.beam.nofleft, 1);
  EXPECT_EQ(b.symbols[1].chord.beam.nofright, 0);
  mscrutil_deletesymbol(&b, 0);
  const MScriptChord& left = b.symbols[0].chord;
  // A group of one chord can have no beams. Its level has to move into nflags, or the quaver would
  // turn into a crotchet.
  EXPECT_EQ(left.beam.nofnodes, 1);
  EXPECT_EQ(left.beam.nofleft + left.beam.nofright, 0);
  EXPECT_EQ(left.nflags, 1);  // its former beam level
}

TEST_F(MscrutilTest, InnerChordsOfAGroupTakeTheirPartialBeamsTowardsTheDeeperNeighbour) {
  struct row {
    std::vector<int> levels;
    std::vector<int> dots;
    int left, right;  // of the middle chord
  };
  for (const row& r : std::vector<row>{{{1, 1, 1}, {0, 0, 0}, 1, 1},
                                       {{1, 2, 2}, {0, 0, 0}, 1, 2},   // partial beams right
                                       {{2, 2, 1}, {0, 0, 0}, 2, 1},   // left
                                       {{1, 2, 1}, {0, 0, 0}, 2, 1},   // tie, equal dots: left
                                       {{1, 2, 1}, {0, 0, 1}, 1, 2}}) { // tie, fewer dots on the left: right
    MScriptBar b{};
    mscrptio_filldefaultbar(&b);
    beamgroup(&b, r.levels);
    // Dots are set after beamgroup has built the chords and before the group is sorted out, since
    // they decide a tie between equally deep neighbours.
    for (int i = 0; i < 3; ++i) b.symbols[i].chord.naugdots = r.dots[static_cast<std::size_t>(i)];
    mscrutil_sortoutbeamedgroup(&b, 0);
    EXPECT_EQ(b.symbols[1].chord.beam.nofleft, r.left);
    EXPECT_EQ(b.symbols[1].chord.beam.nofright, r.right);
    // Whatever the levels, the ends of the group keep nothing on their outer side.
    EXPECT_EQ(b.symbols[0].chord.beam.nofleft, 0);
    EXPECT_EQ(b.symbols[2].chord.beam.nofright, 0);
    // The bar is a local one outside score_, so its symbols have to be freed here.
    heapmem_free(&b.symbols);
  }
}

TEST_F(MscrutilTest, NoteTypesOfChordsAndTuplets) {
  struct row {
    int shape, nflags, nodes, left, right, type;
  };
  // A crotchet is 4 and each beam or flag doubles it: two beams give 16, as do two flags on a
  // grace note. Seven flags would make 512 and give -1, no type. A breve's 0 is a real type and
  // must not be taken for a failure.
  for (const row& r : std::vector<row>{{mshape_Solid, 0, 2, 2, 2, 16},
                                       {mshape_Solid, 1, 1, 0, 0, 8},
                                       {mshape_Solid, 0, 1, 0, 0, 4},
                                       {mshape_Grace, 2, 1, 0, 0, 16},
                                       {mshape_Solid, 7, 1, 0, 0, -1},
                                       {mshape_Minim, 0, 1, 0, 0, 2},
                                       {mshape_SBreveRest, 0, 1, 0, 0, 1},
                                       {mshape_QuaverRest, 0, 1, 0, 0, 8},
                                       {mshape_Breve, 0, 1, 0, 0, 0},
                                       {mshape_MultiBarRest, 0, 1, 0, 0, -1}}) {
    MScriptChord c = chordat(10);
    c.notes[0].shape = static_cast<unsigned char>(r.shape);
    c.nflags = r.nflags;
    c.beam = {0, r.nodes, r.left, r.right};
    EXPECT_EQ(mscrutil_typeofnoteofchord(&c), r.type) << r.shape;
  }
  makescore(&score_, {1});
  MScriptBar& b = bar(0, 0);
  for (int i = 0; i < 3; ++i) {
    MScriptChord c = chordat(100 * (i + 1));
    c.duration = makeniffrat(1, 8);
    c.tuplettransform = makeniffrat(2, 3);
    c.tupletID = 4;
    addchord(&b, c);
  }
  // The three chords last 3 * 1/8 * 2/3 = 1/4 in all. Half of that is 1/8, so the normal note is a
  // quaver, 8.
  EXPECT_EQ(mscrutil_normaltypenoteoftuplet(&b, 4), 8);
  b.symbols[0].chord.duration = makeniffrat(1, 4);  // 1/6 + 1/12 + 1/12 = 1/3: halved, no note type
  EXPECT_EQ(mscrutil_normaltypenoteoftuplet(&b, 4), -1);
  // The bar's only tuplet is renumbered from 4 to 0, which leaves 1 as the first free ID.
  EXPECT_EQ(mscrutil_sortouttupletIDs(&b), 1);
  EXPECT_EQ(b.symbols[2].chord.tupletID, 0);
  EXPECT_EQ(mscrutil_firstfreetupletID(&b), 1);
}

TEST_F(MscrutilTest, BeamPositionsAndSides) {
  struct row {
    std::vector<int> positions;
    std::vector<bool> up;
    int side, row;
  };
  // Levels are 1 (quavers beamed): above = row of (highest - 4), below = row of (lowest + 4).
  for (const row& r : std::vector<row>{{{0, 2}, {true, true}, mscrutil_beamabove, 32 - 32},
                                       {{0, 2}, {false, false}, mscrutil_beambelow, 32 + 48},
                                       // Equal stems: the highest lies 3 above the middle line,
                                       // the lowest 1 below: below. Then 1 above, 3 below: above.
                                       {{-3, 1}, {true, false}, mscrutil_beambelow, 32 + 40},
                                       {{-1, 3}, {true, false}, mscrutil_beamabove, 32 - 40},
                                       {{-4, 0}, {false, true}, mscrutil_beamabove, 32 - 64}}) {
    MScriptBar b{};
    mscrptio_filldefaultbar(&b);
    for (std::size_t i = 0; i < r.positions.size(); ++i) {
      MScriptChord c = chordat(100 * static_cast<int>(i + 1), r.positions[i]);
      c.stemup = r.up[i];
      // One beam between the two chords: to the right of the first, to the left of the second.
      c.beam = {0, 2, i == 0 ? 0 : 1, i == 0 ? 1 : 0};
      addchord(&b, c);
    }
    // Starts at a value that is neither side, so the check below fails if the function leaves it
    // unset.
    int side = -1;
    // Rows are 8 apart with the middle line at 32. For {-3, 1} the beam goes below at position 1 +
    // 4 = 5, row 32 + 40; for {-4, 0} it goes above at -4 - 4 = -8, row 32 - 64.
    EXPECT_EQ(mscrutil_newbeamposition(&b, 0, &side), r.row);
    EXPECT_EQ(side, r.side);
    heapmem_free(&b.symbols);
  }
}

TEST_F(MscrutilTest, ExpressionsSitAboveTheTopLine) {
  MScriptChord c = chordat(10, 3);  // stem end at the row of -4
  // The stem ends at 3 - 7 = -4 and the expression goes two positions higher. An accent takes up
  // two more, which gives -8 below.
  EXPECT_EQ(mscrutil_pitchposnforexpr(&c), -6);
  c.accent = 1;
  EXPECT_EQ(mscrutil_pitchposnforexpr(&c), -8);
  MScriptChord low = chordat(10, 9);  // stem end at 2: 2 - 2 = 0, limited to -5
  EXPECT_EQ(mscrutil_pitchposnforexpr(&low), -5);
  MScriptChord rest = chordat(10);
  rest.notes[0].shape = mshape_CrotchetRest;
  // A rest has no stem, so the height is taken from flagposn, set here to position -3. The result
  // lies four positions above it.
  rest.flagposn.r = mscrptio_noteposntostaver(-3);
  EXPECT_EQ(mscrutil_pitchposnforexpr(&rest), -7);
}

TEST_F(MscrutilTest, SlurBezierInsetsAndLifts) {
  MScriptPoint p[4];
  // The inner control points lie 20 in from the ends of a slur 96 wide, at columns 20 and 76. The
  // sign of the radius picks the side: negative lifts them upwards, to a smaller row, and positive
  // pushes them down.
  mscrutil_makebezierfromslurpoints(p, 100, 0, 100, 96, -200);
  EXPECT_EQ(p[0].r, 100);
  EXPECT_EQ(p[1].c, 20);
  EXPECT_EQ(p[2].c, 76);
  EXPECT_LT(p[1].r, 100);  // lifted upwards
  EXPECT_EQ(p[1].r, p[2].r);
  EXPECT_EQ(p[3].c, 96);
  mscrutil_makebezierfromslurpoints(p, 100, 0, 100, 96, 200);
  EXPECT_GT(p[1].r, 100);
  // Both ends on one point make a slur of no length, which is refused by an engine check.
  EXPECT_BREAKS_CHECK(mscrutil_makebezierfromslurpoints(p, 100, 96, 100, 96, 200));
}

TEST_F(MscrutilTest, TiesNeedAdjacentTimedChordsOnOnePitch) {
  struct row {
    const char* what;
    int p2, accid1, accid2;
    bool stacc1, stacc2, tenuto2;
    int time2;  // in eighths
    bool tieable;
  };
  // The first chord starts at 0 and lasts 1/4, so a second one at 2 eighths follows at once and
  // one at 3 eighths leaves a gap. Each failing row breaks just one condition; one staccato alone
  // is still allowed.
  for (const row& r : std::vector<row>{{"same pitch, next chord", 0, 0, 0, false, false, false, 2, true},
                                       {"other pitch", 1, 0, 0, false, false, false, 2, false},
                                       {"both staccato", 0, 0, 0, true, true, false, 2, false},
                                       {"staccato then tenuto", 0, 0, 0, true, false, true, 2, false},
                                       {"one staccato", 0, 0, 0, true, false, false, 2, true},
                                       {"flat after sharp", 0, maccid_Sharp, maccid_Flat, false, false, false, 2, false},
                                       {"sharp repeated", 0, maccid_Sharp, maccid_Sharp, false, false, false, 2, true},
                                       {"gap between", 0, 0, 0, false, false, false, 3, false}}) {
    // Each row builds its own score, so the one before is freed first; on the first row there is
    // nothing to free.
    mscrptio_tidyup(&score_);
    makescore(&score_, {1});
    MScriptBar& b = bar(0, 0);
    MScriptChord a = chordat(100);
    a.time = makeniffrat(0, 1);
    a.duration = makeniffrat(1, 4);
    a.notes[0].accid = static_cast<unsigned char>(r.accid1);
    a.staccato = r.stacc1;
    MScriptChord c = chordat(200, r.p2);
    c.time = makeniffrat(r.time2, 8);
    c.duration = makeniffrat(1, 4);
    c.notes[0].accid = static_cast<unsigned char>(r.accid2);
    c.staccato = r.stacc2;
    c.tenuto = r.tenuto2;
    addchord(&b, a);
    addchord(&b, c);
    EXPECT_EQ(mscrutil_headsaretieable(&score_, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}), r.tieable) << r.what;
    // With a single note in each chord, the question about chords must have the same answer as the
    // one about heads.
    EXPECT_EQ(mscrutil_chordsaretieable(&score_, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}), r.tieable) << r.what;
  }
}

TEST_F(MscrutilTest, ATieCrossesABarlineAndASystemBreak) {
  makescore(&score_, {1, 1});
  score_.pages[0].systems[0].staves[0].stavelink = 0;
  MScriptChord a = chordat(100);
  // 3/4 + 1/4 reaches the end of the bar, and the second chord starts at time 0 of the next one,
  // so nothing sounds between them although the next bar is in another system.
  a.time = makeniffrat(3, 4);
  a.duration = makeniffrat(1, 4);
  addchord(&bar(0, 0), a);
  MScriptChord c = chordat(100);
  c.time = makeniffrat(0, 1);
  c.duration = makeniffrat(1, 4);
  addchord(&bar(1, 0), c);
  EXPECT_TRUE(mscrutil_headsaretieable(&score_, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}));
  bar(0, 0).symbols[0].chord.time = makeniffrat(1, 2);  // ends before its bar does
  EXPECT_FALSE(mscrutil_headsaretieable(&score_, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}));
}

TEST_F(MscrutilTest, EditingKeepsBarsSortedAndClefsAndKeysArePutInStaves) {
  makescore(&score_, {2, 2});
  MScriptBar& b = bar(0, 0);
  addchord(&b, chordat(200));
  // The chord passed in lies in the very array that the insertion has to enlarge, so the function
  // cannot go on reading through the pointer once the array has moved.
  ASSERT_TRUE(mscrutil_insertchord(&b, &b.symbols[0].chord));
  ASSERT_EQ(b.nofsymbols, 3);
  // The copy must not join the original's beam group. ID 0 is in use, so it gets 1.
  EXPECT_EQ(b.symbols[1].chord.beam.id, 1);
  // Column 50 lies before the chords at 200, so the clef becomes symbol 0; the barline has to stay
  // last.
  ASSERT_TRUE(mscrutil_insertclef(&b, mclef_Bass, 32, 50, impossibleniffrat(), -2));
  EXPECT_EQ(b.symbols[0].tag, msym_clef);
  EXPECT_EQ(b.symbols[b.nofsymbols - 1].tag, msym_barline);
  b.symbols[0].clef.centre.c = 300;
  // Moved to column 300, the clef passes both chords but not the barline. The result is the new
  // index of the symbol that was at 0.
  EXPECT_EQ(mscrutil_bartracksort(&b, 0), 2);
  // A clef put into a stave without one goes in at column 24; a key after it.
  MScriptStave& other = score_.pages[0].systems[0].staves[1];
  ASSERT_TRUE(mscrutil_putclefinstave(&other, mclef_Alto, -2));
  ASSERT_TRUE(mscrutil_putkeyinstave(&other, -2));
  EXPECT_EQ(other.bars[0].symbols[0].clef.centre.c, 24);
  EXPECT_EQ(other.bars[0].symbols[0].clef.centre.r, 16);
  EXPECT_EQ(other.bars[0].symbols[1].keysig.centre.c, 24 + 16 + 16);
  // Copied onwards to every stave of the following system.
  ASSERT_TRUE(mscrutil_copykeysigorclef(&score_, {0, 0, 1, 0, 1, 0}, true, true));
  for (int s = 0; s < 2; ++s) {
    MScriptKeySig* k = nullptr;
    ASSERT_GE(mscrutil_firstksiginbar(&bar(1, s), &k), 0);
    EXPECT_EQ(k->key, -2);
    EXPECT_EQ(k->centre.c, 48 + 16);
  }
}

TEST_F(MscrutilTest, ATwoNoteChordSplitsIntoTwoVoices) {
  makescore(&score_, {1});
  MScriptChord c = chordat(200, -1);
  c.nofnotes = 2;
  // Notes lie from the top downwards, and a smaller p is higher: -1 first, then 3.
  c.notes[1] = c.notes[0];
  c.notes[1].p = 3;
  addchord(&bar(0, 0), c);
  ASSERT_TRUE(mscrutil_splitchordsinstave(&score_, 0, 0, 0));
  const MScriptBar& b = bar(0, 0);
  ASSERT_EQ(b.nofsymbols, 3);
  // Stem up: the chord keeps its upper note; the new one takes the lower, its stem down and 20
  // to the left of the old stem.
  const MScriptChord& kept = b.symbols[0].tag == msym_chord && b.symbols[0].chord.notes[0].p == -1
                                 ? b.symbols[0].chord : b.symbols[1].chord;
  // kept is a reference into the bar's array and not a copy, so comparing addresses tells which of
  // the first two symbols is the other chord.
  const MScriptChord& added = &kept == &b.symbols[0].chord ? b.symbols[1].chord : b.symbols[0].chord;
  EXPECT_EQ(kept.nofnotes, 1);
  EXPECT_TRUE(kept.stemup);
  EXPECT_EQ(added.nofnotes, 1);
  EXPECT_EQ(added.notes[0].p, 3);
  EXPECT_FALSE(added.stemup);
  EXPECT_EQ(added.flagposn.c, 180);
  // The new stem ends six positions below its note: 6 * 8 = 48 rows.
  EXPECT_EQ(added.flagposn.r, mscrptio_noteposntostaver(3) + 48);
  // Chords of two voices must not share a beam group, or later beam work would join them again.
  EXPECT_NE(added.beam.id, kept.beam.id);
}

TEST_F(MscrutilTest, CopyingAppendingAndDeleting) {
  makescore(&score_, {2, 1});
  addchord(&bar(0, 0), chordat(100));
  ASSERT_TRUE(mscrutil_copyscore(&other_, &score_));
  EXPECT_TRUE(samefilefields(score_, other_));
  // The copy owns its symbols. With a shared array, TearDown would free the same memory twice.
  EXPECT_NE(other_.pages[0].systems[0].staves[0].bars[0].symbols, bar(0, 0).symbols);
  // A QVX file's pages go to the end of the score.
  fs::path dir = testenv::MakeTempFolder("append");
  ASSERT_EQ(writeqvx(&other_, dir / "two.qvx"), nullptr);
  bool preedit = true;
  ASSERT_EQ(environ_guard([&] { return mscrutil_appendtoscore(&score_, (dir / "two.qvx").c_str(), &preedit); }),
            nullptr);
  EXPECT_FALSE(preedit);
  ASSERT_EQ(score_.nofpages, 2);
  EXPECT_EQ(score_.pages[1].nofsystems, 2);
  // The first line is a valid heading, so the failure comes only once reading has begun. The score
  // must still have its two pages afterwards.
  writetext(dir / "bad.qvx", "MalvoricMusicOCROutputFile\nnonsense");
  EXPECT_STREQ(environ_guard([&] { return mscrutil_appendtoscore(&score_, (dir / "bad.qvx").c_str(), &preedit); }),
               "Xmssyntax");
  EXPECT_EQ(score_.nofpages, 2);
  // Deleting systems: a page left empty goes; the last system of a one-page score stays.
  EXPECT_TRUE(mscrptio_deletesystem(&score_, 1, 0));
  // The same index again: after the first deletion the page's second system has moved down to 0.
  // Removing it empties the page, which then goes as well.
  EXPECT_TRUE(mscrptio_deletesystem(&score_, 1, 0));
  EXPECT_EQ(score_.nofpages, 1);
  EXPECT_TRUE(mscrptio_deletesystem(&score_, 0, 1));
  EXPECT_FALSE(mscrptio_deletesystem(&score_, 0, 0));
  EXPECT_EQ(score_.pages[0].nofsystems, 1);
  // Moving pages from a score in memory.
  ASSERT_EQ(mscrutil_movepages(&score_, &other_), nullptr);
  EXPECT_EQ(score_.nofpages, 2);
  // The pages changed owner and were not copied, so the source must let go of them or both scores
  // would free them.
  EXPECT_EQ(other_.pages, nullptr);
}

TEST_F(MscrutilTest, PrintingStavesAreOrderedWhenTheRealStavesKeepTheirOrder) {
  makescore(&score_, {3});
  MScriptStave* s = score_.pages[0].systems[0].staves;
  s[0].outindex = 0;
  s[1].outindex = 2;
  s[2].outindex = 1;
  // Stave 2 would print before stave 1, since 1 < 2. Without stave 2 the order is 0, 2: it rises,
  // and the gap does not matter.
  EXPECT_FALSE(mscrutil_printingstavesareordered(&score_));
  s[2].invented = 1;  // the invented one does not count
  EXPECT_TRUE(mscrutil_printingstavesareordered(&score_));
}

}  // namespace
