// Placement of slurs and texts on a hand-made page of four staves in two systems: the stave
// choices for lyrics, stave texts and dynamics, the dynamics merge, and the six placement steps
// storing into the manuscript model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findhpin.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findslur.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/findtext.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/origccs.h"
#include "Code/Vendrel/slurtext.h"
#include "TextDataTest.h"

namespace {

using namespace enginetest;


// A page 600 wide and 1200 high at a spacing of 20 pixels, five-line staves over columns 50 to
// 549: stave 0 at rows 200-280 and stave 1 at 400-480 (system 0, 6 spacings apart), stave 2 at
// 600-680 and stave 3 at 860-940 (system 1, 9 spacings apart). With the language data loaded
// (for the hyphen class) and an empty manuscript score holding the page.
// A hairpin of two strokes 2 rows thick meeting at the apex (row apex, column left) and opening
// to half-height rows above and below it at column right (or the mirror image).
void drawhairpin(bitmap& b, int apex, int left, int right, int half, bool crescendo) {
  const int a = crescendo ? left : right, o = crescendo ? right : left;
  drawstroke(b, apex, a, apex - half, o, 2);
  drawstroke(b, apex, a, apex + half, o, 2);
}

// Symbol types of the dynamics "p" and "f".
constexpr int kP = 303, kF = 306;

class SlurTextTest : public TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(spell_init("English"), nullptr);
    findscal_setdominant(20 * 1024);
    // Two hairpins: a crescendo under stave 2, a diminuendo 10.5 spacings under stave 3.
    bitmap b(600, 1200);
    drawhairpin(b, 715, 100, 259, 15, true);
    drawhairpin(b, 1150, 300, 459, 15, false);
    ASSERT_EQ(setuppage(b), nullptr);
    origccs_findccs();
    findhpin_find();
    origccs_loseccs();
    lnheadpt_init();
    addflatmodel(200 * 1024, 20 * 1024, 5, 50, 550, 0);
    addflatmodel(400 * 1024, 20 * 1024, 5, 50, 550, 0);
    addflatmodel(600 * 1024, 20 * 1024, 5, 50, 550, 1);
    addflatmodel(860 * 1024, 20 * 1024, 5, 50, 550, 1);
    ASSERT_EQ(environ_guard([] {
                mscript_makeemptyscore("test");
                mscript_addpage("page.png");
              }),
              nullptr);
  }
  void TearDown() override {
    mscript_tidyup();
    findslur_tidyup();
    findhead_tidyup();
    findstem_tidyup();
    findhpin_tidyup();
    findtext_tidyup();
    fxdszsym_tidyup();
    findstav_tidyup();
    findstav_tidyupmodels();
    findstav_tidyupelements();
    findscal_setdominant(0);
    TextDataTest::TearDown();
  }

  // (system, stave in system) of a page-wide stave.
  static int sys(int stave) { return stave < 2 ? 0 : 1; }
  static int ins(int stave) { return stave % 2; }

  // A solid head on a stave with its centre row, columns left .. left + 12.
  static int head(int stave, int left, int row) { return findhead_storehead(left, left + 12, row, stave, 0, 0, 0); }

  // A slur model with its two points in the point index.
  static void slur(int lrow, int lcol, int rrow, int rcol, int radius, bool bowsup) {
    heapmem_grow(&slurmodels, nofslurmodels, &nofslurmodelstheresroomfor, 10);
    slurmodel& m = slurmodels[nofslurmodels];
    m = slurmodel{};
    m.leftrow = lrow;
    m.leftcol = lcol;
    m.rightrow = rrow;
    m.rightcol = rcol;
    m.radius = radius;
    m.abovecentre = bowsup;
    lnheadpt_insert(10, nofslurmodels, lrow, lcol);
    lnheadpt_insert(11, nofslurmodels, rrow, rcol);
    ++nofslurmodels;
  }

  // A text line of words laid out from column left, width wide at the given pitch, baseline at row.
  static textline line(int row, int left, const std::vector<std::string>& words, int type, int height = 10,
                       int pitch = 50, int width = 40) {
    textline l{};
    l.nofwords = static_cast<int>(words.size());
    heapmem_zalloc(&l.words, sizeof(textword) * words.size());
    for (int w = 0; w < l.nofwords; ++w) {
      textword& t = l.words[w];
      t = textword{{left + pitch * w, row - height, left + pitch * w + width, row}, 0, ""};
      std::snprintf(t.text, sizeof t.text, "%s", words[w].c_str());
    }
    l.botlft[0] = row;
    l.botlft[1] = left;
    l.botrgt[0] = row;
    l.botrgt[1] = left + pitch * (l.nofwords - 1) + width;
    l.height = height;
    l.style = 2;
    l.type = static_cast<std::uint32_t>(type);
    return l;
  }

  static int dynamic(int type, int left, int top, int right, int bottom) {
    return fxdszsym_storeclassification(left, top, right, bottom, type, 0, (top + bottom) / 2);
  }

  // The dynamic codes stored on a stave, in order.
  static std::vector<int> dynamics(int stave) {
    std::vector<int> out;
    for (int i = 0; i < mscript_nofdynamicsinstave(0, sys(stave), ins(stave)); ++i)
      out.push_back(mscript_getdynamic(0, sys(stave), ins(stave), i).type);
    return out;
  }
};

TEST_F(SlurTextTest, ADynamicGoesToTheStaveAboveUnlessTheOneBelowIsClearlyNearer) {
  struct dyncase {
    const char* what;
    int row;
    int stave;
  };
  const dyncase cases[] = {
      {"7.5 spacings above the first stave", 50, -1},
      {"5 spacings above the first stave", 100, 0},
      {"4 below stave 0, 2 above stave 1 (4 is not more than 3 x 2)", 360, 0},
      {"4 below stave 1, 2 above stave 2 that starts a system: the nearer", 560, 2},
      {"3 below stave 1, 3 above stave 2 that starts a system: a tie goes up", 540, 1},
      {"7 below stave 2, 2 above stave 3", 820, 3},
      {"6 below stave 2, 3 above stave 3", 800, 2},
      {"10.5 spacings below the last stave", 1150, 3},
      {"12.5 spacings below the last stave", 1190, -1},
  };
  for (const dyncase& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(stavefordynamic(t.row, 300), t.stave);
  }
}

TEST_F(SlurTextTest, ALyricLineGoesToTheStaveAboveOrWithTheOptionBelow) {
  EXPECT_EQ(lyricstave(300, 300, 0), 0);
  EXPECT_EQ(lyricstave(300, 300, 1), 1);
  EXPECT_EQ(lyricstave(100, 300, 0), -1);
  EXPECT_EQ(lyricstave(100, 300, 1), 0);
  EXPECT_EQ(lyricstave(1000, 300, 0), 3);
  EXPECT_EQ(lyricstave(1000, 300, 1), -1);
}

TEST_F(SlurTextTest, AStaveTextGoesToTheNearerStaveOrAHeadsStave) {
  struct textcase {
    const char* what;
    int row, left, right, height, type, option;
    int stave;
  };
  const textcase cases[] = {
      {"just above stave 1", 380, 100, 300, 0, 0, 0, 1},
      {"just below stave 0", 300, 100, 300, 0, 0, 0, 0},
      {"midway: the stave above", 340, 100, 300, 0, 0, 0, 0},
      {"a large text's reference point is a third of its size higher", 350, 100, 300, 20 * 3072, 0, 0, 0},
      {"the same text small", 350, 100, 300, 0, 0, 0, 1},
      {"12 spacings below the last stave", 1180, 100, 300, 0, 0, 0, -1},
      {"right of every stave", 380, 560, 700, 0, 0, 0, -1},
      {"a chord symbol with the option below", 300, 100, 300, 0, 1, 1, 1},
      {"a chord symbol with the option above", 380, 100, 300, 0, 1, -1, 0},
      {"a chord symbol without the option", 380, 100, 300, 0, 1, 0, 1},
  };
  for (const textcase& t : cases) {
    SCOPED_TRACE(t.what);
    const int bl[2] = {t.row, t.left}, br[2] = {t.row, t.right};
    EXPECT_EQ(staveforstavetext(bl, br, t.height, t.type, t.left, t.right, t.option), t.stave);
  }
  // Midway, a head of stave 1 just below the text pulls it down.
  head(1, 150, 345);
  const int bl[2] = {340, 100}, br[2] = {340, 300};
  EXPECT_EQ(staveforstavetext(bl, br, 0, 0, 100, 300, 0), 1);
}

TEST_F(SlurTextTest, TheDynamicsMergeTable) {
  EXPECT_EQ(combineddynamic(mdyn_f, mdyn_p), mdyn_fp);
  EXPECT_EQ(combineddynamic(mdyn_p, mdyn_f), -1);
  EXPECT_EQ(combineddynamic(mdyn_sf, mdyn_fz), mdyn_sffz);
  EXPECT_EQ(combineddynamic(mdyn_pp, mdyn_p), mdyn_ppp);
  EXPECT_EQ(combineddynamic(mdyn_f, mdyn_ff), mdyn_fff);
  EXPECT_EQ(combineddynamic(mdyn_mf, mdyn_f), -1);
}

TEST_F(SlurTextTest, NeighbouringDynamicMarksMergeLeftToRight) {
  // Below stave 0 (rows 320-340): "f" then "p" close on its right; "p" then "f" further on;
  // three "p" in a row; a "p" a spacing away from the next "p"; a mark lower down, not
  // overlapping vertically.
  dynamic(kF, 60, 320, 75, 340);   // f
  dynamic(kP, 80, 320, 95, 340);   // p, 5 right of the f
  dynamic(kP, 150, 320, 165, 340); // p
  dynamic(kF, 170, 320, 185, 340); // f right of the p
  dynamic(kP, 250, 320, 265, 340); // p p p
  dynamic(kP, 270, 320, 285, 340);
  dynamic(kP, 290, 320, 305, 340);
  dynamic(kP, 400, 320, 415, 340); // p, then p a whole spacing away
  dynamic(kP, 435, 320, 450, 340);
  dynamic(kP, 470, 345, 485, 360); // p under the one before, no vertical overlap
  dynamic(kF, 489, 320, 505, 340);
  slurtext_interpdynamics();
  EXPECT_EQ(dynamics(0), (std::vector<int>{mdyn_fp, mdyn_p, mdyn_f, mdyn_ppp, mdyn_p, mdyn_p, mdyn_p, mdyn_f}));
  EXPECT_EQ(dynamics(2), (std::vector<int>{mdyn_Hairpincres}));
  EXPECT_EQ(dynamics(3), (std::vector<int>{mdyn_Hairpindim}));
  const MScriptDynamic fp = mscript_getdynamic(0, 0, 0, 0);
  EXPECT_EQ(fp.box.left, 60);  // the union box
  EXPECT_EQ(fp.box.right, 95);
}

TEST_F(SlurTextTest, ASlurTakesTheStaveOfTheHeadsAtItsEnds) {
  // Arcs bowing upward over heads below their ends.
  head(0, 95, 250);
  head(1, 300, 430);
  head(0, 400, 250);
  head(1, 505, 430);
  slur(235, 100, 235, 200, 60, true);  // a head at the left end on stave 0, none at the right
  slur(235, 200, 415, 310, 90, true);  // only the right end's head, on stave 1
  slur(235, 400, 415, 520, 90, true);  // heads on staves 0 and 1: dropped
  slur(700, 300, 700, 400, 60, true);  // no heads near: dropped
  slurtext_interpretslurs();
  ASSERT_EQ(mscript_nofslursinsystem(0, 0), 2);
  EXPECT_EQ(mscript_nofslursinsystem(0, 1), 0);
  EXPECT_LT(mscript_getslur(0, 0, 0).radius, 0);  // bowing upward

  // An arc bowing downward looks for heads above its ends (the slurs above are added again).
  head(2, 95, 620);
  slur(640, 100, 640, 200, 60, false);
  slurtext_interpretslurs();
  ASSERT_EQ(mscript_nofslursinsystem(0, 1), 1);
  EXPECT_GT(mscript_getslur(0, 1, 0).radius, 0);
}

TEST_F(SlurTextTest, LyricsBecomeSyllablesWithHyphensAndEmptyLinesAreSkipped) {
  findtext_addlyricline(line(320, 100, {"Hal", "-", "-", "le", "lu"}, 2));
  textline empty = line(340, 100, {"x", "y"}, 2);
  findtext_addlyricline(empty);
  findtext_removelyricword(findtext_wordindex(1, 0));
  findtext_removelyricword(findtext_wordindex(1, 1));
  EXPECT_EQ(slurtext_interplyrics(), 2);
  ASSERT_EQ(mscript_noflyriclines(0, 0, 0), 1);
  ASSERT_EQ(mscript_noflyricelements(0, 0, 0, 0), 3);
  const MScriptLyricElement first = mscript_getlyricelement(0, 0, 0, 0, 0);
  EXPECT_STREQ(first.text, "Hal-");
  EXPECT_STREQ(mscript_getlyricelement(0, 0, 0, 0, 1).text, "le");
  EXPECT_STREQ(mscript_getlyricelement(0, 0, 0, 0, 2).text, "lu");
  EXPECT_EQ(first.c0, first.c1);
  EXPECT_EQ(first.c0, first.midc);
}

TEST_F(SlurTextTest, AStaveTextKeepsTheWordsThatFitIn100Characters) {
  // Thirty words of five letters: sixteen fit (95 characters), and the text ends at the right
  // edge of the last one used. Then sixteen words, one of eight letters that does not fit, and a
  // word of three that still does.
  findtext_addstavetextline(line(380, 60, std::vector<std::string>(30, "abcde"), 0, 10, 15, 12));
  std::vector<std::string> words(16, "abcde");
  words.push_back("abcdefgh");
  words.push_back("xyz");
  findtext_addstavetextline(line(300, 60, words, 0, 10, 15, 12));
  slurtext_interpstavetext();
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += i ? " abcde" : "abcde";
  ASSERT_EQ(mscript_nofstavetexts(0, 0, 1), 1);
  const MScriptStaveText t = mscript_getstavetext(0, 0, 1, 0);
  EXPECT_EQ(std::string(t.text), sixteen);
  EXPECT_EQ(t.c0, t.c1);
  EXPECT_EQ(t.leftimagept.c, 60);
  EXPECT_EQ(t.rightimagept.c, 60 + 15 * 15 + 12);  // the sixteenth word's right edge
  ASSERT_EQ(mscript_nofstavetexts(0, 0, 0), 1);
  const MScriptStaveText u = mscript_getstavetext(0, 0, 0, 0);
  EXPECT_EQ(std::string(u.text), sixteen + " xyz");
  EXPECT_EQ(u.rightimagept.c, 60 + 17 * 15 + 12);  // the line's end
}

TEST_F(SlurTextTest, AStaveTextWithoutItsFirstAndLastWordsSpansTheWordsLeft) {
  findtext_addstavetextline(line(380, 100, {"Allegro", "ma", "non", "troppo"}, 0));
  findtext_addstavetextline(line(300, 100, {"", ""}, 0));
  findtext_removestavetextword(findtext_wordindex(0, 0));
  findtext_removestavetextword(findtext_wordindex(0, 3));
  slurtext_interpstavetext();
  ASSERT_EQ(mscript_nofstavetexts(0, 0, 1), 1);
  EXPECT_EQ(mscript_nofstavetexts(0, 0, 0), 0);  // no text at all
  const MScriptStaveText t = mscript_getstavetext(0, 0, 1, 0);
  EXPECT_STREQ(t.text, "ma non");
  EXPECT_EQ(t.leftimagept.c, 150);
  EXPECT_EQ(t.rightimagept.c, 240);
}

TEST_F(SlurTextTest, FlowControlsAndFloatingSymbols) {
  // A coda 10 spacings above stave 3 and one below the last stave; over stave 1 (top line at
  // row 400) an ending 2 spacings above with no stem beside it, and one with a stem spanning it
  // at its left edge.
  fxdszsym_storeclassification(100, 650, 120, 670, 130, 0, 660);
  fxdszsym_storeclassification(100, 1100, 120, 1120, 130, 0, 1110);
  fxdszsym_storeclassification(200, 350, 215, 370, 133, 0, 360);
  fxdszsym_storeclassification(300, 350, 315, 370, 132, 0, 360);
  findstem_storestem(345, 295, 380, 295, 2048, 100);
  slurtext_interpflowcontrol();
  ASSERT_EQ(mscript_nofflowcontrolsinstave(0, 1, 1), 1);
  EXPECT_EQ(mscript_getflowcontrol(0, 1, 1, 0).type, 0);
  ASSERT_EQ(mscript_nofflowcontrolsinstave(0, 0, 1), 1);
  EXPECT_EQ(mscript_getflowcontrol(0, 0, 1, 0).type, 2);

  // A pedal mark 3 spacings below stave 0 and an ornament 2 spacings above stave 1; a pedal
  // mark 13 spacings below the last stave.
  fxdszsym_storeclassification(100, 330, 120, 350, 160, 0, 340);
  fxdszsym_storeclassification(200, 350, 215, 370, 170, 0, 360);
  fxdszsym_storeclassification(100, 1190, 120, 1200, 161, 0, 1195);
  slurtext_interpfloatingsymbols();
  ASSERT_EQ(mscript_noffloatingsymbolsinstave(0, 0, 0), 1);
  EXPECT_EQ(mscript_getfloatingsymbol(0, 0, 0, 0).type, 0);
  ASSERT_EQ(mscript_noffloatingsymbolsinstave(0, 0, 1), 1);
  EXPECT_EQ(mscript_getfloatingsymbol(0, 0, 1, 0).type, 3);
  EXPECT_EQ(mscript_noffloatingsymbolsinstave(0, 1, 1), 0);
}

}  // namespace
