// The engine writers' shared helpers on hand-made scores: pitches with keys, accidentals and
// ties, the stave-to-part map, millimetres and the layout.
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/mscrutil.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

// Each case builds its own score into score_ and reads it through helpers fixed on page 0 and
// system 0, with stave 0 as the default, so cases with more systems or staves index the score
// directly.
class ExportUtilTest : public EngineTest {
 protected:
  // The output settings are global, so a case's scan resolution would carry over into the next
  // one. The score has to be freed before the base class compares the heaps' block counts.
  void TearDown() override {
    config_resetoutputsettings();
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptBar& bar(int b, int s = 0) { return score_.pages[0].systems[0].staves[s].bars[b]; }
  // The index counts symbols of any kind, so the caller must know that symbol i is a chord; a clef
  // or key in the bar takes up an index too.
  MScriptChord& chord(int b, int i) { return bar(b).symbols[i].chord; }
  // Chords made here share time 0 and a quarter's duration; within a bar they differ in column,
  // pitch and accidental alone.
  void timed(int b, int column, int p, int accid = maccid_None) {
    MScriptChord c = chordat(column, p);
    c.notes[0].accid = static_cast<unsigned char>(accid);
    c.time = makeniffrat(0, 1);
    c.duration = makeniffrat(1, 4);
    addchord(&bar(b), c);
  }
  void key(int b, int k) {
    MScriptSymbol s{};
    s.tag = msym_keysig;
    s.keysig.key = k;
    s.keysig.centre = {32, 5};
    addsymbol(&bar(b), s);
  }
  void clef(int b, int shape) {
    MScriptSymbol s{};
    s.tag = msym_clef;
    s.clef.shape = static_cast<unsigned char>(shape);
    s.clef.centre = {32, 2};
    addsymbol(&bar(b), s);
  }
  // Gives octave/step/alter of the chord's first note, with steps running from 0 for C to 6 for B.
  // Run exptutil_augmentscore after any change to the score and before reading pitches here.
  std::string pitch(int b, int i) {
    const exptutil_notepitch n = exptutil_getnotepitch(&chord(b, i), 0);
    return std::to_string(n.octave) + "/" + std::to_string(n.step) + "/" + std::to_string(n.alter);
  }
  MScriptScore score_{};
};

struct pitchcase {
  const char* name;
  int clefshape;  // -1 none (treble)
  int key;
  std::vector<std::pair<int, int>> notes;  // p, accidental of the notes of bar 0
  std::vector<std::string> expected;       // octave/step/alter
};

// Position p grows downwards from the middle line. In treble that line is 5/6, or 5 * 7 + 6 = 41
// steps; p = -6 gives 47, which is 6/5. The extremes are clamped differently: p = 60 gives -19 and
// becomes plain 0/0, while p = -40 gives 81, or 11/4, and keeps its step as 9/4.
TEST_F(ExportUtilTest, PitchesFollowClefKeyAndAccidentals) {
  const std::vector<pitchcase> cases = {
      {"treble middle line", -1, 0, {{0, maccid_None}}, {"5/6/0"}},
      {"two flats: B flat on the middle line", -1, -2, {{0, maccid_None}}, {"5/6/-1"}},
      {"a sharp holds for the bar, a natural cancels it", -1, 0,
       {{1, maccid_Sharp}, {1, maccid_None}, {1, maccid_Natural}, {1, maccid_None}}, {"5/5/1", "5/5/1", "5/5/0", "5/5/0"}},
      {"the sharp is of one octave", -1, 0, {{1, maccid_Sharp}, {-6, maccid_None}}, {"5/5/1", "6/5/0"}},
      {"bass clef middle line", mclef_Bass, 0, {{0, maccid_None}}, {"4/1/0"}},
      {"far below the clef: octave 0, C", -1, 0, {{60, maccid_None}}, {"0/0/0"}},
      {"far above: octave 9", -1, 0, {{-40, maccid_None}}, {"9/4/0"}},
      {"three sharps and a double flat", -1, 3, {{3, maccid_None}, {3, maccid_DoubleFlat}}, {"5/3/1", "5/3/-2"}},
  };
  for (const pitchcase& c : cases) {
    SCOPED_TRACE(c.name);
    makescore(&score_, {1}, 1);
    if (c.clefshape >= 0) clef(0, c.clefshape);
    if (c.key != 0) key(0, c.key);
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      timed(0, 100 + 40 * static_cast<int>(i), c.notes[i].first, c.notes[i].second);
    mscrutil_fillinoutindices(&score_);
    exptutil_augmentscore(&score_);
    std::vector<std::string> got;
    // A clef or key shifts the chords' indices, so they are picked out by tag.
    for (int i = 0; i < bar(0).nofsymbols; ++i)
      if (bar(0).symbols[i].tag == msym_chord) got.push_back(pitch(0, i));
    EXPECT_EQ(got, c.expected);
    // Frees this case's score before the next makescore fills the same variable; after the last
    // case TearDown tidies it once more.
    mscrptio_tidyup(&score_);
  }
}

TEST_F(ExportUtilTest, ABarlineForgetsTheSharpButATieCarriesIt) {
  makescore(&score_, {1}, 3);
  timed(0, 100, 1, maccid_Sharp);  // A sharp
  timed(1, 100, 1);                // A, tied from the A sharp
  timed(2, 100, 1);                // A after the next barline
  mscrutil_fillinoutindices(&score_);
  // A tie from bar 0's A sharp to bar 1's A.
  MScriptSystem& sys = score_.pages[0].systems[0];
  // Makes room for one slur by hand, so the count and the capacity must both be set to match.
  growby1(&sys.slurs, 0);
  sys.nofslurs = sys.nofslurstheresroomfor = 1;
  mscrptio_filldefaultsluretc(&sys.slurs[0]);
  sys.slurs[0].leftpt = {60, 100};
  sys.slurs[0].rightpt = {60, 500};
  sys.slurs[0].istie = 1;
  sys.slurs[0].leftattach = {0, 0, 0, 0};
  // The second number is the bar: the tie runs from bar 0 to bar 1, leaving bar 2 without one.
  sys.slurs[0].rightattach = {0, 1, 0, 0};
  exptutil_augmentscore(&score_);
  EXPECT_EQ(pitch(0, 0), "5/5/1");
  EXPECT_EQ(pitch(1, 0), "5/5/1");
  EXPECT_EQ(pitch(2, 0), "5/5/0");
  int ending, starting;
  // The results are slur indices: slur 0 ends at bar 1's note, and -1 says that no tie starts
  // there.
  exptutil_gettiesatnote(&score_, 0, 0, 0, 1, 0, 0, &ending, &starting);
  EXPECT_EQ(ending, 0);
  EXPECT_EQ(starting, -1);
  // Without the tie the sharp is forgotten at the barline.
  sys.slurs[0].istie = 0;
  // Alterations are worked out in this call, so it must run again once the tie flag has changed.
  exptutil_augmentscore(&score_);
  EXPECT_EQ(pitch(1, 0), "5/5/0");
  int out[10];
  EXPECT_EQ(exptutil_getslurstartsatnote(&score_, 0, 0, 0, 0, 0, out), 1);
  EXPECT_EQ(exptutil_getslurendsatnote(&score_, 0, 0, 0, 1, 0, out), 1);
  EXPECT_EQ(exptutil_getslurendsatnote(&score_, 0, 0, 0, 0, 0, out), 0);
}

// The first bar is cut to 1/4 and the others last a whole note. Times run on across systems: 1/4,
// then 1/4 + 1 = 5/4, then 9/4.
TEST_F(ExportUtilTest, BarStartTimesAddTheActualTimes) {
  makescore(&score_, {1, 1}, 2);
  score_.pages[0].systems[0].staves[0].bars[0].symbols[0].barline.timeslice = makeniffrat(1, 4);
  exptutil_augmentscore(&score_);
  const MScriptSystem* s = score_.pages[0].systems;
  EXPECT_EQ(s[0].staves[0].bars[1].starttime, makeniffrat(1, 4));
  EXPECT_EQ(s[1].staves[0].bars[0].starttime, makeniffrat(5, 4));
  EXPECT_EQ(s[1].staves[0].bars[1].starttime, makeniffrat(9, 4));
}

// Staves 0 and 1 are joined into part 0, while the split stave 2 yields parts 1 and 2. Ranges
// exclude their end, so {1, 3} means those two parts.
TEST_F(ExportUtilTest, PartMapOfAGrandStaffAndASplitStave) {
  makescore(&score_, {3}, 1);
  MScriptStave* st = score_.pages[0].systems[0].staves;
  st[0].joinedtobelow = 1;
  st[2].voicessplit = 1;
  for (int s = 0; s < 3; ++s) st[s].outindex = s;
  exptutil_makestavetopartmap(&score_);
  EXPECT_EQ(exptutil_nofpartsinscore(&score_), 3);
  const std::vector<std::pair<int, int>> ranges = {{0, 1}, {0, 1}, {1, 3}};
  for (int s = 0; s < 3; ++s) {
    const exptutil_partrange r = exptutil_partsofstave(s);
    EXPECT_EQ(std::make_pair(r.first, r.end), ranges[static_cast<std::size_t>(s)]) << s;
  }
  bool shared = false;
  EXPECT_EQ(exptutil_firststaveofpart(&score_, 0, &shared), 0);
  EXPECT_TRUE(shared);
  // Shared means that a part spans two staves. Part 2 shares its stave with part 1 and still gives
  // false.
  EXPECT_EQ(exptutil_firststaveofpart(&score_, 2, &shared), 2);
  EXPECT_FALSE(shared);
  // With three parts, 3 is the first index out of range.
  EXPECT_STREQ(environ_guard([&] { exptutil_firststaveofpart(&score_, 3, &shared); }), environ_insisttag);
}

TEST_F(ExportUtilTest, MillimetresAndLayout) {
  makescore(&score_, {2, 2}, 1);
  EXPECT_NEAR(exptutil_mrounitinmm(&score_, 0), 0.10583, 1e-5);
  config_setscandotsperinch(600);
  EXPECT_NEAR(exptutil_mrounitinmm(&score_, 0), 0.10583 / 2, 1e-5);
  config_setscandotsperinch(300);
  exptutil_layoutinfo one = exptutil_findlayoutinfo(&score_);
  // Stave sizes come rounded to a tenth of a millimetre: 64 * 0.10583 = 6.77 becomes 6.8, and 48
  // units, 5.08 mm, become 5.1 below.
  EXPECT_NEAR(one.mainstavesize, 6.8, 1e-9);  // 64 units of 0.10583 mm
  EXPECT_EQ(one.secondstavesize, 0);
  EXPECT_NEAR(one.pagewidth, 2000 * 0.10583, 0.01);
  EXPECT_NEAR(one.pageheight, 3000 * 0.10583, 0.01);
  EXPECT_NEAR(one.leftmargin + one.rightmargin, (2000 - 1800) * 0.10583, 0.01);
  // The first system lies nearer the top than 2.5 stave sizes: all of it is clearance.
  EXPECT_NEAR(one.topclearance, 100 * 0.10583, 0.01);
  // The clearance wanted is 2.5 * 6.8 = 17 mm, but only 10.6 mm lie above the first system, so
  // nothing remains for the margin. At the bottom 2076 units, 219.7 mm, leave about 202.7 mm after
  // the same 17.
  EXPECT_NEAR(one.topmargin, 0, 1e-9);
  EXPECT_NEAR(one.bottommargin, (3000 - 700 - 224) * 0.10583 - 2.5 * 6.8, 0.01);
  // Half the staves smaller: two sizes, the larger the main one.
  score_.pages[0].systems[0].staves[1].size = 48;
  score_.pages[0].systems[1].staves[1].size = 48;
  exptutil_layoutinfo two = exptutil_findlayoutinfo(&score_);
  EXPECT_NEAR(two.mainstavesize, 6.8, 1e-9);
  EXPECT_NEAR(two.secondstavesize, 5.1, 1e-9);
}

TEST_F(ExportUtilTest, MarksAndSplitTuplets) {
  MScriptDynamic d;
  mscrptio_filldefaultdynamic(&d);
  d.type = mdyn_Hairpincres;
  EXPECT_TRUE(exptutil_dynamicishpin(&d));
  EXPECT_FALSE(exptutil_hairpinisattached(&d));
  // Zero is a valid bar and symbol index, so an unattached mark can't be recognised by zeros.
  d.startbar = d.startsymbol = d.endbar = d.endsymbol = 0;
  EXPECT_TRUE(exptutil_hairpinisattached(&d));
  d.type = mdyn_f;
  EXPECT_FALSE(exptutil_dynamicishpin(&d));
  MScriptFlowControl f;
  mscrptio_filldefaultflowcontrol(&f);
  f.type = mflow_Ending2;
  EXPECT_TRUE(exptutil_flowcontrolisending(&f));
  EXPECT_FALSE(exptutil_endingisattached(&f));
  // An ending needs just its two bars to be attached, with no symbols as for a hairpin.
  f.startbar = f.endbar = 1;
  EXPECT_TRUE(exptutil_endingisattached(&f));
  f.type = mflow_Segno;
  EXPECT_FALSE(exptutil_flowcontrolisending(&f));

  makescore(&score_, {1}, 1);
  for (int i = 0; i < 3; ++i) {
    MScriptChord c = chordat(100 + 40 * i, 0);
    c.tupletID = 7;
    c.tuplettransform = maketwothirdsniffrat();
    addchord(&bar(0), c);
  }
  EXPECT_FALSE(exputil_barcontainssplituplets(&bar(0)));
  // The id was set to 7 and is expected to read 0 once the bar has been checked, so don't rely on
  // ids keeping their values.
  EXPECT_EQ(chord(0, 0).tupletID, 0);
  // Turning the middle stem alone gives the triplet mixed stem directions, which is what counts as
  // split.
  chord(0, 1).stemup = 0;
  EXPECT_TRUE(exputil_barcontainssplituplets(&bar(0)));
}

}  // namespace
