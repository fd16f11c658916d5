// Joint tests between recognised objects: the weight formulas, the stem helpers and each test's
// geometry, on small pages with a stave of spacing 10 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/joints.h"
#include "Code/Vendrel/mocgcalc.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// A 400 x 300 page, white but for a mark in its lower right corner (the page set-up wants some
// black).
bitmap emptypage() {
  bitmap b(400, 300);
  b.fill(280, 395, 295, 397);
  return b;
}

void expectjoint(const joint& j, int dir1, int dir2, int weight, const char* what = "") {
  EXPECT_EQ(j.dir1, dir1) << what;
  EXPECT_EQ(j.dir2, dir2) << what;
  EXPECT_EQ(j.weight, weight) << what;
}

void expectnull(const joint& j, const char* what = "") { expectjoint(j, 0, 0, 1024, what); }

// A joint (dir1, dir2, weight) when joins, else the null joint.
void expectjointif(bool joins, const joint& j, int dir1, int dir2, int weight, const char* what) {
  if (joins)
    expectjoint(j, dir1, dir2, weight, what);
  else
    expectnull(j, what);
}

class JointsTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    savedspacing_ = findscal_getspacing();
    findscal_setdominant(10 * 1024);
  }
  void TearDown() override {
    findhead_tidyup();
    fxdszsym_tidyup();
    findledg_tidyup();
    findscal_setdominant(savedspacing_);
    StaveTest::TearDown();
  }
  // Sets the page up with its point index and staves of spacing 10: stave 0 with lines at rows
  // 100 to 140 (position p at row 120 + 5p), and with two staves also stave 1 at rows 200 to
  // 240, in the same system or the next.
  void page(const bitmap& b, int nofstaves = 1, bool onesystem = true) {
    ASSERT_EQ(setuppage(b), nullptr);
    lnheadpt_init();
    if (nofstaves >= 1) addflatmodel(100 * 1024, 10 * 1024, 5, 0, 400, 0);
    if (nofstaves >= 2) addflatmodel(200 * 1024, 10 * 1024, 5, 0, 400, onesystem ? 0 : 1);
  }
  static int symbol(int type, int left, int top, int right, int bottom, int focus = -1) {
    return fxdszsym_storeclassification(left, top, right, bottom, type, 100, focus < 0 ? (top + bottom) / 2 : focus);
  }
  int savedspacing_ = 0;
};

TEST_F(JointsTest, WeightFromTwoDistances) {
  page(emptypage());
  EXPECT_EQ(jointweightfrompixeldist(0, 8, 0, 20), 158);  // round(125 x sqrt(160) / 10)
  EXPECT_EQ(jointweightfrompixeldist(-4, 8, 0, 20), 316);  // half the fit
  EXPECT_EQ(jointweightfrompixeldist(0, 8, 10, 20), 316);
  EXPECT_EQ(jointweightfrompixeldist(8, 8, 0, 20), 1025);  // an offset equal to its tolerance
  EXPECT_EQ(jointweightfrompixeldist(0, 8, -20, 20), 1025);
  EXPECT_EQ(jointweightfrompixeldist(9, 8, 0, 20), 1025);
  EXPECT_EQ(jointweightfrompixeldist(995, 1000, 0, 1), 1025);  // fit under 0.01
  EXPECT_EQ(jointweightfrompixeldist(99, 100, 0, 100), 1024);  // fit 0.01: limited to 1024
  EXPECT_EQ(jointweightfrompixeldist(0, 1, 0, 1), 13);
  findscal_setdominant(20 * 1024);
  EXPECT_EQ(jointweightfrompixeldist(0, 1, 0, 1), 10);  // 6.25 is raised to 10
  EXPECT_BREAKS_CHECK(jointweightfrompixeldist(0, 0, 0, 1));
  EXPECT_BREAKS_CHECK(jointweightfrompixeldist(0, 1, 0, -1));
}

TEST_F(JointsTest, GapCostToAStem) {
  bitmap b = emptypage();
  b.fill(95, 200, 111, 210);  // a black patch round (100 .. 104, 205)
  page(b);
  EXPECT_EQ(pointtostemgap(100, 50, 100, 50, 8), 0.0);
  // White between the points: four white steps over a length of 4.
  EXPECT_NEAR(pointtostemgap(100, 50, 104, 50, 8), std::pow(0.72, 1.5), 1e-9);
  EXPECT_NEAR(pointtostemgap(100, 205, 104, 205, 8), std::pow(0.2, 1.5), 1e-9);
  // Three columns apart weigh 24 rows with k = 8: more than twice the spacing.
  EXPECT_EQ(pointtostemgap(100, 50, 100, 53, 8), 2.0);
  EXPECT_LT(pointtostemgap(100, 50, 100, 53, 2), 2.0);
  EXPECT_EQ(jointweightfromgap(0.0), 100);
  EXPECT_EQ(jointweightfromgap(0.5), 562);
  EXPECT_EQ(jointweightfromgap(1.0), 1024);
  EXPECT_EQ(jointweightfromgap(2.0), 1948);
}

TEST_F(JointsTest, PointsOnAStem) {
  bitmap b = emptypage();
  b.fill(102, 50, 141, 51);  // black from row 102 to 140 in column 50
  page(b);
  const stemline slanted{100, 50, 140, 54};
  const struct {
    int row, r, c;
  } nearest[] = {{90, 100, 50}, {150, 140, 54}, {120, 120, 52}, {110, 110, 51}, {105, 105, 51}, {100, 100, 50}};
  for (const auto& n : nearest) {
    const geompoint p = nearestpointonstem(slanted, n.row);
    EXPECT_EQ(p.p1, n.r) << n.row;
    EXPECT_EQ(p.p2, n.c) << n.row;
  }
  // Recorded ends on white pixels: the point is looked for in the end's column.
  const stemline white{100, 50, 142, 50};
  geompoint p = bestpointonstemforhead(white, 99);
  EXPECT_EQ(p.p1, 102);  // first black row below the top, looked for down to 99 + 40%
  EXPECT_EQ(p.p2, 50);
  p = bestpointonstemforhead(white, 95);
  EXPECT_EQ(p.p1, 99);  // nothing met before the limit 95 + 4
  p = bestpointonstemforhead(white, 143);
  EXPECT_EQ(p.p1, 141);  // top of the white run above the bottom, down to 143 - 40%
  p = bestpointonstemforhead(white, 120);
  EXPECT_EQ(p.p1, 120);
  // Ends on black pixels are taken as they are.
  const stemline black{102, 50, 140, 50};
  EXPECT_EQ(bestpointonstemforhead(black, 90).p1, 102);
  EXPECT_EQ(bestpointonstemforhead(black, 150).p1, 140);
}

TEST_F(JointsTest, StemEndCodes) {
  page(emptypage());
  const struct {
    int meet, code;
  } cases[] = {{100, 1}, {110, 1}, {90, 1}, {111, 11}, {149, 11}, {150, 3}, {160, 3}, {170, 3}, {171, 11}};
  for (const auto& c : cases) EXPECT_EQ(stemjointdirtobeamflag(100, 160, c.meet, 0), c.code) << c.meet;
}

TEST(JointWordTest, PacksDirectionsAndWeight) {
  const joint j{4, 9, 100};
  const std::uint64_t word = joint_toword(j);
  EXPECT_EQ(word & 0xffffffffu, (9u << 16) | 4u);
  EXPECT_EQ(word >> 32, 100u);
  expectjoint(joint_fromword(word), 4, 9, 100);
  expectjoint(joint_fromword(joint_toword(joint{-1, -1, -1})), -1, -1, -1);
  const joint null = makenulljoint();
  expectnull(null);
  EXPECT_FALSE(joint_isjoint(null));
  EXPECT_TRUE(joint_isjoint(j));
}

TEST_F(JointsTest, HeadAndStem) {
  bitmap b = emptypage();
  b.fill(100, 250, 141, 251);  // a stem in column 250, rows 100 to 140
  page(b);
  const int solid = findhead_storehead(50, 62, 100, 0, -4, 0, 1500);
  const int solidlow = findhead_storehead(50, 62, 130, 0, 2, 0, 1500);
  const int rightlow = findhead_storehead(38, 50, 140, 0, 4, 0, 1500);
  const int rightmid = findhead_storehead(38, 50, 110, 0, -2, 0, 1500);
  const int open = findhead_storehead(50, 62, 100, 0, -4, 1, 1500);
  const int semibreve = findhead_storehead(50, 62, 100, 0, -4, 2, 1500);
  const int grace = findhead_storehead(50, 56, 100, 0, -4, 4, 1500);
  const int short1 = findhead_storehead(50, 62, 112, 0, -2, 0, 1500);
  const int faroff = findhead_storehead(53, 65, 120, 0, 0, 0, 1500);
  const int abovefar = findhead_storehead(250, 262, 91, 0, -6, 0, 1500);
  const int abovenear = findhead_storehead(250, 262, 97, 0, -5, 0, 1500);

  // Head at the top of a stem on its left side, further down it, and at its bottom on the right.
  expectjoint(joints_headstemposn(solid, 100, 50, 140, 50), 4, 9, 100, "left top");
  expectjoint(joints_headstemposn(solidlow, 100, 50, 160, 50), 4, 11, 100, "left, along the stem");
  expectjoint(joints_headstemposn(rightlow, 100, 50, 140, 50), 6, 10, 100, "right bottom");
  expectjoint(joints_headstemposn(rightmid, 100, 50, 140, 50), 6, 11, 100, "right, along the stem");
  expectjoint(joints_headstemposn(open, 100, 50, 140, 50), 4, 9, 100, "open head");
  expectjoint(joints_headstemposn(grace, 100, 50, 140, 50), 4, 9, 100, "grace head");
  expectnull(joints_headstemposn(semibreve, 100, 50, 140, 50), "semibreve has no stem");
  // Within 150% of both ends of a short stem: no joint, even touching it.
  expectnull(joints_headstemposn(short1, 100, 50, 125, 50), "short stem");
  expectjoint(joints_headstemposn(short1, 100, 50, 130, 50), 4, 11, 100, "long enough");
  // Three columns right of the stem (18% is 2 pixels) and too far for the right side.
  expectnull(joints_headstemposn(faroff, 100, 50, 140, 50), "off to the side");
  // Above a black stem top, within the spacing it is extended by: the white gap decides.
  expectjoint(joints_headstemposn(abovenear, 100, 250, 140, 250), 4, 9, 467, "small gap");
  expectnull(joints_headstemposn(abovefar, 100, 250, 140, 250), "gap too long");
  const std::uint64_t word = joint_toword(joints_headstemposn(solid, 100, 50, 140, 50));
  EXPECT_EQ(word, (std::uint64_t{100} << 32) | (9u << 16) | 4u);
  EXPECT_BREAKS_CHECK(joints_headstemposn(20, 100, 50, 140, 50));
}

// A stem sloping left as it falls: its line raised above the top and its line lowered below the
// bottom run two columns apart at row 120, so a head of no width between them meets both sides.
// The left side holds, too heavy (the head lies a white column right of the stem); the right
// side, which would join at once, is then not tried.
TEST_F(JointsTest, HeavyLeftSideIsNotFollowedByTheRightSide) {
  page(emptypage());
  const int head = findhead_storehead(56, 56, 120, 0, 0, 0, 1500);
  expectnull(joints_headstemposn(head, 100, 60, 140, 50), "left side too heavy");
  // The same head one column further left meets the stem on its left side at once.
  const int touching = findhead_storehead(55, 55, 120, 0, 0, 0, 1500);
  expectjoint(joints_headstemposn(touching, 100, 60, 140, 50), 4, 11, 100, "left side touching");
}

TEST_F(JointsTest, BeamAndStem) {
  page(emptypage());
  const stemline stem{50, 100, 120, 100};
  // Left end 40% beyond the stem, at its top.
  expectjoint(joints_beamendsstem({52, 96}, {52, 200}, stem), 4, 1, 100, "left end");
  // Right end 40% beyond it, at its bottom.
  expectjoint(joints_beamendsstem({118, 0}, {118, 104}, stem), 6, 3, 100, "right end");
  // Both ends far beyond the stem: it meets the beam in the middle.
  expectjoint(joints_beamendsstem({85, 20}, {85, 200}, stem), 11, 11, 100, "middle");
  // Sloping: the beam's row at the stem's column is 58, near the stem's top.
  expectjoint(joints_beamendsstem({40, 20}, {80, 200}, stem), 11, 1, 100, "sloping, middle");
  // 60% inside the left end: neither an end nor far enough inside for the middle.
  expectnull(joints_beamendsstem({85, 94}, {85, 200}, stem), "60% inside");
  // The left end lies right but far above the stem: its weight is too high, and the stem is
  // too near that end for the middle.
  expectnull(joints_beamendsstem({30, 96}, {30, 200}, stem), "end too far above");
}

TEST_F(JointsTest, BeamBetweenStavesOfOneSystem) {
  const stemline stem{165, 150, 230, 150};
  page(emptypage(), 2, false);
  // Five white rows between the beam and the stem top: weight round(924 x 0.9^1.5) + 100.
  expectjoint(joints_beamendsstem({160, 50}, {160, 250}, stem), 11, 1, 889, "staves of two systems");
  findstav_tidyup();
  findstav_tidyupmodels();
  lnheadpt_tidyup();
  onebpp_tidyup();
  page(emptypage(), 2, true);
  expectnull(joints_beamendsstem({160, 50}, {160, 250}, stem), "between the staves of a system");
  // Touching the stem, the beam still joins there.
  expectjoint(joints_beamendsstem({165, 50}, {165, 250}, stem), 11, 1, 100, "touching");
}

TEST_F(JointsTest, FlagAndStem) {
  page(emptypage());
  const stemline stem{50, 100, 120, 100};
  const int down = symbol(61, 100, 50, 110, 70);
  const int up = symbol(72, 100, 100, 110, 120);
  const int downleft = symbol(62, 96, 50, 106, 70);  // starts left of the stem
  const int away = symbol(61, 106, 50, 116, 70);
  const int other = symbol(90, 100, 50, 110, 70);
  expectjoint(joints_flagstemline(down, stem), 11, 1, 100, "down flag at the top");
  expectjoint(joints_flagstemline(up, stem), 11, 3, 100, "up flag at the bottom");
  expectjoint(joints_flagstemline(downleft, stem), 11, 1, 100, "overlapping the stem");
  expectnull(joints_flagstemline(away, stem), "six columns away");
  expectnull(joints_flagstemline(other, stem), "not a flag");
}

TEST_F(JointsTest, LedgerLines) {
  page(emptypage());
  const ledgerlinefm lines[] = {
      {150, 40, 70, 500, 0, 6},  {160, 40, 70, 500, 0, 8},  {170, 40, 70, 500, 0, 10}, {90, 40, 70, 500, 0, -6},
      {160, 62, 90, 500, 0, 8},  {160, 60, 90, 500, 0, 8},  {160, 40, 70, 500, 1, 8},  {120, 40, 70, 500, 0, 0},
      {130, 40, 70, 500, 0, 2},  {115, 40, 70, 500, 0, -1}, {125, 40, 70, 500, 0, 1},
  };
  const int n = static_cast<int>(sizeof lines / sizeof lines[0]);
  ASSERT_TRUE(heapmem_alloc(&ledgerlinesFM, sizeof lines));
  for (int i = 0; i < n; ++i) ledgerlinesFM[i] = lines[i];
  nofledgerlines = n;

  expectjoint(joints_llinelline(0, 1), 7, 8, 1024, "outward");
  expectjoint(joints_llinelline(1, 0), 8, 7, 1024, "inward");
  expectnull(joints_llinelline(0, 2), "positions 4 apart");
  expectnull(joints_llinelline(0, 3), "opposite sides");
  expectnull(joints_llinelline(0, 4), "overlap under a spacing");
  expectjoint(joints_llinelline(0, 5), 7, 8, 1024, "overlap of a spacing");
  expectnull(joints_llinelline(0, 6), "other stave");
  expectjoint(joints_llinelline(7, 8), 7, 8, 1024, "position 0 has no sign");
  expectnull(joints_llinelline(9, 10), "signs differ");

  // Ledger below the stave at row 150 (rows 147 .. 158 exclusive), above at row 90 (82 .. 93).
  const struct {
    int lline, left, right, row;
    bool joins;
  } heads[] = {
      {0, 40, 52, 148, true},  {0, 40, 52, 147, false}, {0, 40, 52, 157, true}, {0, 40, 52, 158, false},
      {3, 40, 52, 83, true},   {3, 40, 52, 82, false},  {3, 40, 52, 92, true},  {3, 40, 52, 93, false},
      {7, 40, 52, 60, true},   {0, 37, 73, 150, true},  {0, 36, 60, 150, false}, {0, 50, 74, 150, false},
  };
  for (const auto& h : heads) {
    const int head = findhead_storehead(h.left, h.right, h.row, 0, 0, 0, 1500);
    const joint j = joints_llinehead(h.lline, head);
    expectjointif(h.joins, j, 11, 11, 1024, "head on ledger");
  }
}

TEST_F(JointsTest, RhythmDots) {
  page(emptypage());
  const int head = findhead_storehead(88, 100, 50, 0, -14, 0, 1500);
  // Centre 70% right of the head's right column, on its row.
  expectjoint(joints_augdothead(symbol(150, 106, 49, 109, 52), head), 11, 11, 158, "perfect dot");
  expectjoint(joints_augdothead(symbol(150, 99, 49, 102, 52), head), 11, 11, 243, "at the right column");
  expectnull(joints_augdothead(symbol(150, 98, 49, 101, 52), head), "left of the right column");
  expectnull(joints_augdothead(symbol(150, 106, 57, 109, 60), head), "a tolerance below");

  const int rest = symbol(44, 100, 40, 110, 70);
  expectjoint(joints_augdotrest(symbol(150, 113, 54, 116, 57), rest), 11, 11, 160, "dot after a rest");
  expectnull(joints_augdotrest(symbol(150, 106, 54, 109, 57), rest), "dot inside the rest");
}

TEST_F(JointsTest, AccidentalAndHead) {
  page(emptypage());
  const int head = findhead_storehead(100, 112, 50, 0, -14, 0, 1500);
  const struct {
    int right, focus;
    int weight;  // 0: no joint
  } cases[] = {
      {95, 50, 97},     // half a spacing before the head
      {65, 50, 1023},   // 350% before it: joined, at the weakest weight
      {60, 50, 1023},   // 400%
      {59, 50, 0},      // 410%
      {103, 50, 207},   // overlapping it by 25%
      {104, 50, 0},     // by more
      {95, 53, 0},      // focus 30% off: joined...
      {95, 54, 0},      // ...and further off: not
  };
  for (const auto& c : cases) {
    const int accid = symbol(90, c.right - 8, 35, c.right, 65, c.focus);
    const joint j = joints_accidhead(accid, head);
    if (c.focus == 53) {
      EXPECT_EQ(j.dir1, 11);
      EXPECT_EQ(j.weight, jointweightfrompixeldist(3, 4, 100 - 5 - 95, 15));
    } else if (c.weight == 0) {
      expectnull(j, "accidental too far");
    } else {
      expectjoint(j, 11, 11, c.weight, "accidental");
    }
  }
}

TEST_F(JointsTest, ExpressionAndHead) {
  page(emptypage());
  const int middle = findhead_storehead(100, 112, 120, 0, 0, 0, 1500);  // centre column 106
  const int bottom = findhead_storehead(100, 112, 140, 0, 4, 0, 1500);
  // A spacing above the head, centred over it.
  expectjoint(joints_exprhead(symbol(101, 104, 108, 109, 113), middle), 11, 11, 79, "staccato");
  expectnull(joints_exprhead(symbol(102, 104, 128, 109, 133), middle), "marcato above, found below");
  expectjoint(joints_exprhead(symbol(103, 104, 128, 109, 133), middle), 11, 11, 79, "marcato below");
  // Resting on the stave's top line, far above the head: only the stave-line terms reach it.
  expectjoint(joints_exprhead(symbol(100, 104, 93, 109, 100), bottom), 11, 11, 97, "accent on the stave");
  expectnull(joints_exprhead(symbol(106, 104, 93, 109, 100), bottom), "tenuto on the stave");
  // 150% above the head: only a pause reaches so far (weight 125 x sqrt(20 x 4) / 10 / 0.25).
  expectjoint(joints_exprhead(symbol(107, 104, 112, 109, 118), bottom), 11, 11, 447, "pause");
  expectnull(joints_exprhead(symbol(100, 104, 112, 109, 118), bottom), "accent");
  const int notexpr = symbol(90, 104, 108, 109, 113);
  EXPECT_BREAKS_CHECK(joints_exprhead(notexpr, middle));
}

TEST_F(JointsTest, ExpressionAndStem) {
  page(emptypage());
  // A staccato near both ends of a short stem joins with the bottom end's weight.
  const stemline shortstem{50, 100, 60, 100};
  const int both = symbol(101, 98, 52, 103, 57);
  const int bottomweight = jointweightfrompixeldist(8, 15, 0, 3);
  ASSERT_NE(bottomweight, jointweightfrompixeldist(7, 15, 0, 3));
  expectjoint(joints_exprstemline(both, shortstem), 3, 1, bottomweight, "both ends");
  // Other expressions are expected 75% left of the stem's top or right of its bottom.
  const stemline stem{50, 100, 120, 100};
  expectjoint(joints_exprstemline(symbol(100, 90, 40, 95, 48), stem), 3, 1, 112, "accent above");
  expectjoint(joints_exprstemline(symbol(100, 106, 122, 111, 130), stem), 3, 1, 112, "accent below");
  expectnull(joints_exprstemline(symbol(100, 98, 40, 103, 48), stem), "accent over the stem");
  // Staccato and staccatissimo sit over the stem, with a column tolerance of 30%.
  expectjoint(joints_exprstemline(symbol(104, 98, 40, 103, 48), stem), 3, 1, 97, "staccatissimo over it");
  expectnull(joints_exprstemline(symbol(101, 98, 80, 103, 85), stem), "beside the middle");
}

TEST_F(JointsTest, RepeatDots) {
  page(emptypage());
  const struct {
    int drow, dcol;
    bool joins;
  } pairs[] = {{10, 0, true}, {8, 0, true}, {13, 0, true}, {7, 0, false}, {14, 0, false}, {10, 2, true}, {10, 3, false}, {-10, -2, true}};
  for (const auto& p : pairs) {
    const int a = symbol(140, 199, 114, 202, 117);  // centre (115, 200)
    const int b = symbol(140, 199 + p.dcol, 114 + p.drow, 202 + p.dcol, 117 + p.drow);
    const joint j = joints_repdotrepdot(a, b);
    expectjointif(p.joins, j, 11, 11, 1024, "repeat dots");
  }
  // A barline of width 3 at column 100: edges 98.5 and 101.5, reach 12.
  const struct {
    int col;
    bool joins;
  } dots[] = {{113, true}, {114, false}, {87, true}, {86, false}, {100, true}};
  for (const auto& d : dots) {
    const int dot = symbol(140, d.col - 1, 114, d.col + 2, 117);
    const joint j = joints_repdotupright(dot, 100, 3 * 1024);
    expectjointif(d.joins, j, 11, 11, 200, "dot by the barline");
  }
}

TEST_F(JointsTest, ClefPositions) {
  page(emptypage());
  const struct {
    int type, centre, position;
  } cases[] = {{80, 135, 2}, {81, 100, -2}, {82, 125, 0}, {82, 124, 0}, {82, 126, 2}, {82, 130, 2}, {82, 115, -2}};
  for (const auto& c : cases) {
    const int clef = symbol(c.type, 20, c.centre - 20, 40, c.centre + 20);
    const findstav_pitchplace p = mocgcalc_noteposnofclef(clef);
    EXPECT_EQ(p.stave, 0);
    EXPECT_EQ(p.pitch, c.position) << c.type << " at " << c.centre;
    EXPECT_EQ(p.remainder, 0);
  }
  const int notclef = symbol(90, 20, 100, 40, 140);
  EXPECT_BREAKS_CHECK(mocgcalc_noteposnofclef(notclef));
  const findstav_pitchplace k = mocgcalc_noteposnofkeysigaccid(symbol(501, 45, 90, 55, 110, 106));
  EXPECT_EQ(k.stave, 0);
  EXPECT_EQ(k.pitch, -3);
  EXPECT_EQ(k.remainder, 1);
}

TEST_F(JointsTest, KeySignatureWithoutStaves) {
  page(emptypage(), 0);
  const findstav_pitchplace k = mocgcalc_noteposnofkeysigaccid(symbol(501, 45, 90, 55, 110, 100));
  EXPECT_EQ(k.stave, -1);
  EXPECT_EQ(k.pitch, 10);
  EXPECT_EQ(k.remainder, 0);
}

TEST_F(JointsTest, KeySignatureAndClef) {
  page(emptypage(), 2, true);
  const int treble = symbol(80, 20, 90, 40, 150);
  const int bass = symbol(81, 20, 90, 40, 150);
  const int altoon0 = symbol(82, 20, 105, 40, 145);   // centre row 125: position 1, moved to 0
  const int altoon2 = symbol(82, 20, 106, 40, 146);   // centre row 126: moved to 2
  const int altoon6 = symbol(82, 20, 130, 40, 170);   // centre row 150: position 6
  const int tenoron4 = symbol(82, 20, 120, 40, 160);  // centre row 140: position 4
  const int cmin2 = symbol(82, 20, 90, 40, 130);      // centre row 110: position -2
  const int cmin4 = symbol(82, 20, 80, 40, 120);      // centre row 100: position -4
  const struct {
    int clef, ksig, left, focus;
    bool joins;
  } cases[] = {
      {treble, 501, 45, 100, true},   // first sharp on the top line
      {treble, 511, 45, 120, true},   // first flat on the middle line
      {treble, 501, 45, 120, false},
      {treble, 501, 101, 100, false}, // 610% after the clef
      {treble, 501, 100, 100, true},  // 600%
      {treble, 501, 30, 100, true},   // overlapping by 100%
      {treble, 501, 29, 100, false},
      {treble, 501, 45, 200, false},  // on the other stave
      {bass, 502, 45, 110, true},
      {bass, 512, 45, 130, true},
      {altoon0, 503, 45, 105, true},
      {altoon0, 511, 45, 125, true},
      {altoon0, 511, 45, 135, false},
      {altoon2, 501, 45, 115, true},
      {altoon2, 511, 45, 135, true},
      {altoon6, 501, 45, 120, false},
      {tenoron4, 501, 45, 125, true},
      {tenoron4, 511, 45, 110, true},
      {tenoron4, 511, 45, 115, false},
      {cmin2, 501, 45, 130, true},
      {cmin2, 511, 45, 115, true},
      {cmin2, 511, 45, 125, false},
      {cmin4, 501, 45, 120, true},
      {cmin4, 511, 45, 105, true},
      {cmin4, 501, 45, 105, false},
      {altoon6, 511, 45, 120, false},
  };
  for (const auto& c : cases) {
    const int ksig = symbol(c.ksig, c.left, c.focus - 10, c.left + 10, c.focus + 10, c.focus);
    const joint j = joints_ksigclef(ksig, c.clef);
    expectjointif(c.joins, j, 11, 11, 400, "key signature after its clef");
  }
}

TEST_F(JointsTest, LineCrossingAnUpright) {
  page(emptypage());
  const stemline stem{50, 100, 120, 104};
  expectjoint(joints_hlineuprightolap(50, 95, 100, stem), -1, -1, -1);
  expectnull(joints_hlineuprightolap(49, 95, 100, stem));
  expectjoint(joints_hlineuprightolap(120, 104, 110, stem), -1, -1, -1);
  expectnull(joints_hlineuprightolap(121, 104, 110, stem));
  expectjoint(joints_hlineuprightolap(85, 102, 102, stem), -1, -1, -1);  // column 102 at row 85
  expectnull(joints_hlineuprightolap(85, 103, 110, stem));
  expectnull(joints_hlineuprightolap(85, 90, 101, stem));
}

}  // namespace

namespace {

using namespace enginetest;

// The tests that name a stored stem read its ends from the stem records.
class JointsStoredStemTest : public JointsTest {
 protected:
  void TearDown() override {
    findstem_tidyup();
    JointsTest::TearDown();
  }
};

TEST_F(JointsStoredStemTest, StoredStemsGiveTheSameJointsAsTheirEnds) {
  page(emptypage());
  const int stem = findstem_storestem(100, 50, 140, 50, 2048, 100);
  const int head = findhead_storehead(50, 62, 100, 0, -4, 0, 1500);
  expectjoint(joints_headstem(head, stem), 4, 9, 100, "head");
  const int flag = symbol(71, 50, 120, 60, 140);
  expectjoint(joints_flagstem(flag, stem), 11, 3, 100, "flag");
  const int staccato = symbol(101, 48, 142, 53, 147);
  expectjoint(joints_exprstem(staccato, stem), 3, 1, jointweightfrompixeldist(2, 15, 0, 3), "staccato");
  expectjoint(joints_hlinestemolap(120, 45, 55, stem), -1, -1, -1, "crossing");
  expectnull(joints_hlinestemolap(141, 45, 55, stem), "below it");
  EXPECT_BREAKS_CHECK(joints_headstem(head, stem + 1));
}

}  // namespace
