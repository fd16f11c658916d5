// The manuscript model's slurs, lyrics, stave texts, dynamics, flow controls and floating
// symbols; the accessors' limits and index checks; the engine-object look-ups; and the model
// under an exhausted engine heap.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "MscriptTest.h"

namespace {

using namespace enginetest;

// The fixture adds nothing to MscriptTest; it gives these tests a suite name. Their common path is
// standardpage(), then build(), then adders that write to the model, then getters that read it
// back. Slurs, lyrics, texts and signs are added by page-wide stave number, bars by system and
// stave, while the getters take page, system and stave. Page-wide stave 2 is therefore read as
// system 1, stave 0.
class MscriptMarksTest : public MscriptTest {};

// A slur is kept when it runs left to right and is long enough: 8 units is refused, 10 is kept.
// The radius is held to at least half the distance between the ends, since no circle through both
// points can be smaller. Its sign gives the direction of the bow and survives the adjustment.
TEST_F(MscriptMarksTest, ASlurIsRecordedInSystemPositionsWithAConsistentRadius) {
  standardpage();
  build();
  struct row {
    const char* what;
    int row0, col0, row1, col1, radius;
    bool added;
    // Expected values in output units. Refused slurs leave them at their defaults, because the
    // loop moves on before reading them.
    int leftr = 0, leftc = 0, rightr = 0, rightc = 0, units = 0;
  };
  // Page-wide stave 1 lies 100 units below its system's top; column c is c - 50 units.
  for (const row& r : std::vector<row>{
           {"4 units long", 150, 100, 150, 104, -20, false},
           {"8 units long", 150, 100, 150, 108, -20, false},
           {"right end to the left", 150, 200, 150, 100, -20, false},
           {"10 units long", 150, 100, 150, 109, -30, true, 110, 50, 110, 60, -30},
           {"a radius of 0 bows upward", 150, 100, 150, 109, 0, true, 110, 50, 110, 60, -5},
           {"a small radius grows", 150, 100, 150, 109, 2, true, 110, 50, 110, 60, 5},
           {"half the distance rounded up", 150, 100, 151, 200, 10, true, 110, 50, 111, 150, 51},
           {"a large radius stays", 150, 100, 170, 200, -100, true, 110, 50, 130, 150, -100},
       }) {
    SCOPED_TRACE(r.what);
    // Each row needs a fresh model, otherwise slurs from earlier rows would add to the count and
    // index 0 would not be the one just added.
    rebuild();
    mscript_addslur(1, r.row0, r.col0, r.row1, r.col1, r.radius);
    ASSERT_EQ(mscript_nofslursinsystem(0, 0), r.added ? 1 : 0);
    if (!r.added) continue;
    MScriptSlurEtc s = mscript_getslur(0, 0, 0);
    EXPECT_EQ(s.leftpt.r, r.leftr);
    EXPECT_EQ(s.leftpt.c, r.leftc);
    EXPECT_EQ(s.rightpt.r, r.rightr);
    // Columns are rounded to even units while rows are not: column 109 is 59 pixels from the
    // stave's left and becomes 60, but row 151 becomes the odd 111.
    EXPECT_EQ(s.rightpt.c, r.rightc);
    // For the rounded-up case the ends differ by 1 row and 100 columns, so the distance is just
    // over 100, half of it just over 50, and the radius 51. In the last case half the distance is
    // about 51, so the given 100 stands.
    EXPECT_EQ(s.radius, r.units);
    // The image fields keep the caller's pixels and radius as given, even where the radius in
    // units was enlarged.
    EXPECT_EQ(s.imageradius, r.radius);
    EXPECT_EQ(s.leftimagept.r, r.row0);
    EXPECT_EQ(s.rightimagept.c, r.col1);
    EXPECT_EQ(s.leftattach.stave, -1);
    EXPECT_EQ(s.rightattach.stave, -1);
    EXPECT_EQ(s.prevpartner, -1);
    EXPECT_EQ(s.nextpartner, -1);
    EXPECT_EQ(s.istie, 0);
  }
  // Slots grow twenty at a time; the other system is untouched.
  rebuild();
  for (int i = 0; i < 21; ++i) mscript_addslur(0, 60, 100, 60, 200 + i, -20);
  EXPECT_EQ(mscript_nofslursinsystem(0, 0), 21);
  // The 21st slur forces a second step of twenty, hence room for 40. Slurs are held per system, so
  // those of staves 0 and 1 share one array.
  EXPECT_EQ(mscript_getsystem(0, 0)->nofslurstheresroomfor, 40);
  EXPECT_EQ(mscript_nofslursinsystem(0, 1), 0);
  // The last slot is read back to show that the entry added after the growth landed at index 20.
  EXPECT_EQ(mscript_getslur(0, 0, 20).rightimagept.c, 220);
  EXPECT_BREAKS_CHECK(mscript_getslur(0, 0, 21));
  EXPECT_BREAKS_CHECK(mscript_getslur(0, 1, 0));
}

TEST_F(MscriptMarksTest, LyricLinesAndSyllables) {
  standardpage();
  build();
  EXPECT_EQ(mscript_addemptylyricline(0, 120, 60, 124, 300, 24 * 1024, 3), 1);
  EXPECT_EQ(mscript_addemptylyricline(0, 140, 60, 140, 300, 16 * 1024 + 512, 4), 2);
  ASSERT_EQ(mscript_noflyriclines(0, 0, 0), 2);
  MScriptLyricLine line = mscript_getlyricline(0, 0, 0, 0);
  EXPECT_EQ(line.abot, 82);  // the midpoint (122, 180), below the bottom line at 104
  EXPECT_EQ(line.height, 24);
  EXPECT_EQ(line.style, 3);
  EXPECT_EQ(line.leftimagept.r, 120);
  EXPECT_EQ(line.rightimagept.c, 300);
  // The height is given in 1/1024 pixel: 16.5 pixels at a spacing of 16 gives 16.5 units, rounded
  // to 17.
  EXPECT_EQ(mscript_getlyricline(0, 0, 0, 1).height, 17);

  struct row {
    std::string text;
    bool hyphen;
    std::string stored;
  };
  // The stored text holds at most 31 characters. Thirty plus a hyphen just fits, 31 leaves the
  // hyphen out, and 40 is cut to 31 with or without one.
  const std::string s30(30, 'a'), s31(31, 'b'), s40(40, 'c');
  std::vector<row> rows = {{"la", false, "la"},
                           {"la", true, "la-"},
                           {s30, true, s30 + "-"},
                           {s31, true, s31},  // no room for the hyphen
                           {s40, false, s40.substr(0, 31)},
                           {s40, true, s40.substr(0, 31)}};
  geombox box = {101, 110, 121, 124};
  for (const row& r : rows) mscript_addlyricelement(0, 1, false, 101, 121, r.text.c_str(), r.hyphen, 111, &box);
  // An extender goes into the same list as the syllables, so it takes the index after the last
  // row.
  mscript_addlyricelement(0, 1, true, 40, 61, "ex", false, 51, &box);
  ASSERT_EQ(mscript_noflyricelements(0, 0, 0, 1), static_cast<int>(rows.size()) + 1);
  EXPECT_EQ(mscript_noflyricelements(0, 0, 0, 0), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(mscript_getlyricelement(0, 0, 0, 1, static_cast<int>(i)).text), rows[i].stored);
  }
  MScriptLyricElement e = mscript_getlyricelement(0, 0, 0, 1, 0);
  // The columns 101, 121 and 111 are 51, 71 and 61 pixels from the stave's left, and each is
  // rounded to the next even unit. The box stays in image pixels.
  EXPECT_EQ(e.c0, 52);
  EXPECT_EQ(e.c1, 72);
  EXPECT_EQ(e.midc, 62);
  EXPECT_EQ(e.box.bottom, 124);
  EXPECT_EQ(e.extender, 0);
  MScriptLyricElement ex = mscript_getlyricelement(0, 0, 0, 1, static_cast<int>(rows.size()));
  EXPECT_EQ(ex.extender, 1);
  // Column 40 would be -10, but a lyric element's start is held at 0, unlike a stave text's below.
  // Column 61 is 11 pixels in and becomes 12.
  EXPECT_EQ(ex.c0, 0);  // left of the stave
  EXPECT_EQ(ex.c1, 12);

  EXPECT_BREAKS_CHECK(mscript_addlyricelement(0, 2, false, 101, 121, "x", false, 111, &box));
  EXPECT_BREAKS_CHECK(mscript_getlyricline(0, 0, 0, 2));
  EXPECT_BREAKS_CHECK(mscript_noflyricelements(0, 0, 0, 2));
  EXPECT_BREAKS_CHECK(mscript_getlyricelement(0, 0, 0, 0, 0));
  EXPECT_BREAKS_CHECK(mscript_noflyriclines(0, 0, 2));
}

TEST_F(MscriptMarksTest, StaveTextsKeepTheirLeftColumnUnclamped) {
  standardpage();
  build();
  const std::string long150(150, 'w');
  mscript_addstavetext(0, 30, 40, 31, 200, 16 * 1024, 2, 1, long150.c_str());
  mscript_addstavetext(0, 120, 150, 120, 180, 12 * 1024, 5, 0, "Andante");
  ASSERT_EQ(mscript_nofstavetexts(0, 0, 0), 2);
  MScriptStaveText t = mscript_getstavetext(0, 0, 0, 0);
  EXPECT_EQ(t.abot, -10);
  EXPECT_EQ(t.c0, -10);  // ten pixels left of the stave
  // The end column repeats the start column. The given right end, column 200, is found in
  // rightimagept alone.
  EXPECT_EQ(t.c1, -10);
  EXPECT_EQ(t.height, 16);
  EXPECT_EQ(t.style, 2);
  EXPECT_EQ(t.type, 1);
  EXPECT_EQ(t.leftimagept.r, 30);
  EXPECT_EQ(t.leftimagept.c, 40);
  EXPECT_EQ(t.rightimagept.r, 31);
  EXPECT_EQ(t.rightimagept.c, 200);
  // Stave texts are cut at 100 characters, a longer limit than the 31 of a syllable.
  EXPECT_EQ(std::string(t.text), long150.substr(0, 100));
  t = mscript_getstavetext(0, 0, 0, 1);
  EXPECT_STREQ(t.text, "Andante");
  EXPECT_EQ(t.c0, 100);
  EXPECT_EQ(t.abot, 80);
  EXPECT_BREAKS_CHECK(mscript_getstavetext(0, 0, 0, 2));
  EXPECT_BREAKS_CHECK(mscript_nofstavetexts(0, 0, 2));
}

TEST_F(MscriptMarksTest, DynamicsFlowControlsAndFloatingSymbols) {
  standardpage();
  build();
  mscript_adddynamic(0, mdyn_p, 101, 111, 120, 124);
  mscript_adddynamic(0, mdyn_Hairpincres, 150, 106, 300, 120);
  // Page-wide stave 2 is the first stave of system 1, with a spacing of 12 instead of 16, so this
  // call also exercises the scaling of rows.
  mscript_addflowcontrol(2, mflow_Segno, 60, 280, 80, 296);
  mscript_addfloatingsymbol(0, mfloat_PedalRelease, 200, 120, 221, 131);
  ASSERT_EQ(mscript_nofdynamicsinstave(0, 0, 0), 2);
  MScriptDynamic d = mscript_getdynamic(0, 0, 0, 0);
  EXPECT_EQ(d.type, mdyn_p);
  // The position is the centre of the box with halves dropped: rows 111 to 124 give 117, and 117 -
  // 40 = 77. Columns 101 to 120 give 110, and 110 - 50 = 60.
  EXPECT_EQ(d.r, 77);  // centre (117, 110)
  EXPECT_EQ(d.c, 60);
  EXPECT_EQ(d.c0, 52);
  EXPECT_EQ(d.c1, 70);
  EXPECT_EQ(d.box.left, 101);
  EXPECT_EQ(d.box.bottom, 124);
  // The sum is -4 when all four links hold -1, the value for a sign not yet tied to a bar or
  // symbol.
  EXPECT_EQ(d.startbar + d.startsymbol + d.endbar + d.endsymbol, -4);
  EXPECT_EQ(mscript_getdynamic(0, 0, 0, 1).type, mdyn_Hairpincres);

  ASSERT_EQ(mscript_nofflowcontrolsinstave(0, 1, 0), 1);
  MScriptFlowControl f = mscript_getflowcontrol(0, 1, 0, 0);
  EXPECT_EQ(f.type, mflow_Segno);
  EXPECT_EQ(f.r, -16);  // row 288, twelve pixels (one spacing of 12) above the top line
  // The centre column 70 lies 20 pixels from the left and stays 20: the column is not scaled by
  // this stave's spacing of 12, although the row is.
  EXPECT_EQ(f.c, 20);
  EXPECT_EQ(f.endsymbol, -1);

  ASSERT_EQ(mscript_noffloatingsymbolsinstave(0, 0, 0), 1);
  MScriptFloatingSymbol fl = mscript_getfloatingsymbol(0, 0, 0, 0);
  EXPECT_EQ(fl.type, mfloat_PedalRelease);
  EXPECT_EQ(fl.r, 85);  // centre (125, 210)
  EXPECT_EQ(fl.c, 160);
  EXPECT_EQ(fl.bar, -1);
  EXPECT_EQ(fl.symbol, -1);

  EXPECT_EQ(mscript_nofdynamicsinstave(0, 0, 1), 0);
  EXPECT_BREAKS_CHECK(mscript_getdynamic(0, 0, 0, 2));
  EXPECT_BREAKS_CHECK(mscript_getflowcontrol(0, 0, 0, 0));
  EXPECT_BREAKS_CHECK(mscript_getfloatingsymbol(0, 1, 1, 0));
}

TEST_F(MscriptMarksTest, ABarReadsAtMostAHundredChordsAndTwentyClefsOrKeys) {
  standardpage();
  build();
  mscript_addemptybar(0, 0);
  std::vector<MScriptChord> chords;
  for (int i = 0; i < 120; ++i) chords.push_back(chordat(60 + 3 * i, i));
  addchords(0, 0, chords);
  for (int i = 0; i < 25; ++i) addclef(0, 0, 55 + 2 * i);
  for (int i = 0; i < 25; ++i) addkey(0, 0, 55 + 2 * i, i % 8);
  addbarline(0, 0, 500);
  mscript_barcomplete(0, 0);
  // The bar itself keeps everything: 120 chords, 25 clefs, 25 keys and the barline. The limits
  // apply to the lists the getters hand out.
  EXPECT_EQ(mscript_getbar(0, 0, 0, 0)->nofsymbols, 171);
  int n = 0;
  const MScriptChord* c = mscript_getchordsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(c[0].stemtop.c, 60);
  // The list is cut at its end, so the first hundred chords from the left remain: 60 + 3 * 99 =
  // 357.
  EXPECT_EQ(c[99].stemtop.c, 60 + 3 * 99);
  mscript_getclefsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 20);
  const MScriptKeySig* k = mscript_getkeysigsinbar(0, 0, 0, 0, &n);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(k[1].key, 1);

  // Bars grow a hundred slots at a time.
  for (int b = 1; b < 101; ++b) mscript_addemptybar(0, 0);
  // One bar was there already, and the 101st needs a second step, which makes room for 200.
  EXPECT_EQ(mscript_nofbarsinstave(0, 0, 0), 101);
  EXPECT_EQ(mscript_getsstave(0, 0, 0)->nofbarstheresroomfor, 200);
}

TEST_F(MscriptMarksTest, EveryIndexOfTheAccessorsIsChecked) {
  standardpage();
  build();
  mscript_addemptybar(1, 1);
  // Asking for the number of systems on an unknown page gives 0 and passes no check, whereas
  // mscript_getpage below refuses the same page.
  EXPECT_EQ(mscript_nofsystems(1), 0);  // a page the model does not hold
  EXPECT_EQ(mscript_nofsystems(-1), 0);
  int n = 0;
  bool found = false;
  EXPECT_BREAKS_CHECK(mscript_getpage(1));
  EXPECT_BREAKS_CHECK(mscript_getsystem(0, 2));
  EXPECT_BREAKS_CHECK(mscript_nofstavesinsystem(0, -1));
  EXPECT_BREAKS_CHECK(mscript_getsstave(0, 1, 2));
  EXPECT_BREAKS_CHECK(mscript_nofbarsinstave(0, 2, 0));
  EXPECT_BREAKS_CHECK(mscript_getbar(0, 1, 1, 1));
  // The one bar of this test is in system 1, stave 1. Stave 0 beside it has none, so its bar 0 is
  // refused.
  EXPECT_BREAKS_CHECK(mscript_getchordsinbar(0, 1, 0, 0, &n));
  EXPECT_BREAKS_CHECK(mscript_gettimesiginbar(0, 1, 1, 1, &found));
  EXPECT_BREAKS_CHECK(mscript_getbarlineatendofbar(1, 1, 1, 0, &found));
  EXPECT_BREAKS_CHECK(mscript_addemptybar(2, 0));
  EXPECT_BREAKS_CHECK(mscript_addemptybar(0, 2));
  // An existing bar without symbols is valid input and gives a count of 0.
  mscript_getchordsinbar(0, 1, 1, 0, &n);
  EXPECT_EQ(n, 0);
}

// Look-ups by a type and index pair answer for some engine types. For the others tried here they
// give cost 0 and an unset box instead of breaking a check, so callers have to expect those
// values.
TEST_F(MscriptMarksTest, EngineObjectsGiveTheirCostsAndBoxes) {
  standardpage();
  lnheadpt_init();
  build();
  const int clef = fxdszsym_storeclassification(10, 20, 30, 40, 80, 300, 30);
  const int sharp = fxdszsym_storeclassification(10, 10, 15, 20, 90, 100, 15);
  const int flat = fxdszsym_storeclassification(12, 5, 18, 25, 91, 201, 15);
  const int tuplet = fxdszsym_storeclassification(40, 40, 50, 50, 353, 77, 45);
  const int head = findhead_storehead(100, 110, 72, 0, 0, 0, 0);

  EXPECT_EQ(mscript_getcostfrommoi(80, clef), 300);
  // The tuplet was stored with cost 77 and a real box, yet its type is not one that the look-ups
  // serve.
  EXPECT_EQ(mscript_getcostfrommoi(353, tuplet), 0);
  EXPECT_EQ(mscript_getcostfrommoi(2, head), findhead_getcomparablecost(head));
  EXPECT_EQ(mscript_getcostfrommoi(7, 0), 0);
  EXPECT_EQ(mscript_getcostfrommoi(30, 0), 0);

  auto boxis = [](geombox b, geombox want) {
    return b.left == want.left && b.top == want.top && b.right == want.right && b.bottom == want.bottom;
  };
  // Four INT_MIN sides mark a missing box, which no stored symbol here could be mistaken for.
  const geombox none = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  EXPECT_TRUE(boxis(mscript_getbboxfrommoi(80, clef), {10, 20, 30, 40}));
  EXPECT_TRUE(boxis(mscript_getbboxfrommoi(353, tuplet), none));
  EXPECT_TRUE(boxis(mscript_getbboxfrommoi(6, 0), none));
  // The head's columns, and half a spacing about the row of its pitch (the middle line at 72).
  EXPECT_TRUE(boxis(mscript_getbboxfrommoi(2, head), {100, 64, 110, 80}));

  const MusicObjectIndex accidentals[] = {{90, sharp}, {91, flat}, {91, flat}};
  EXPECT_TRUE(boxis(mscript_getbboxfrommultiplemois(accidentals, 1), {10, 10, 15, 20}));
  // Two accidentals give the smallest box around both: left 10, top 5, right 18, bottom 25.
  EXPECT_TRUE(boxis(mscript_getbboxfrommultiplemois(accidentals, 2), {10, 5, 18, 25}));
  EXPECT_EQ(mscript_getcostfrommultiplemois(accidentals, 1), 100);
  // The cost of a pair is the mean in whole numbers: (100 + 201) / 2 = 150.
  EXPECT_EQ(mscript_getcostfrommultiplemois(accidentals, 2), 150);
  // An accidental list must hold one or two entries; both 3 and 0 break the check.
  EXPECT_BREAKS_CHECK(mscript_getbboxfrommultiplemois(accidentals, 3));
  EXPECT_BREAKS_CHECK(mscript_getcostfrommultiplemois(accidentals, 3));
  EXPECT_BREAKS_CHECK(mscript_getbboxfrommultiplemois(accidentals, 0));
  const MusicObjectIndex others[] = {{80, clef}, {90, sharp}, {91, flat}};
  // The same length of three passes when the list starts with a clef, and the answer is the unset
  // box and cost 0.
  EXPECT_TRUE(boxis(mscript_getbboxfrommultiplemois(others, 3), none));
  EXPECT_EQ(mscript_getcostfrommultiplemois(others, 3), 0);
}

TEST_F(MscriptMarksTest, AnExhaustedHeapUnwindsAndTheNextPageBuildsNormally) {
  standardpage();
  std::string path(5000, 'p');
  // The path alone needs more than the 2000 bytes left, so the page cannot be completed.
  // environ_guard catches the unwinding and returns its tag.
  heapmem_setlimit(heapmem_bytesinuse() + 2000);
  errortag tag = environ_guard([&] {
    mscript_makeemptyscore("t");
    mscript_addpage(path.c_str());
  });
  EXPECT_STREQ(tag, "Xheapmem");
  // The limit has to be lifted before the next build, and the tidy-up has to clear the half-built
  // score.
  heapmem_setlimit(0);
  mscript_tidyup();
  EXPECT_EQ(thescore.pages, nullptr);

  // Mid-page: the bars of a stave cannot grow.
  build();
  // A stave's first bar asks for a hundred slots at once, which cannot fit in 100 bytes.
  heapmem_setlimit(heapmem_bytesinuse() + 100);
  EXPECT_STREQ(environ_guard([] { mscript_addemptybar(0, 0); }), "Xheapmem");
  heapmem_setlimit(0);
  mscript_tidyup();

  build(path.c_str());
  mscript_addemptybar(0, 0);
  EXPECT_EQ(mscript_nofbarsinstave(0, 0, 0), 1);
  // The whole path is kept without a length limit, and the model works normally after two
  // failures.
  EXPECT_EQ(std::strlen(mscript_getpage(0)->imagefpath), 5000u);
}

}  // namespace
