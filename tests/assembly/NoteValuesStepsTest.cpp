// The steps of the note-value pass one by one, on hand-made heads, records and symbols: beam
// counting, the analysis of samples, the beam checks, the stem clean-ups, objects under beams,
// the value transfer and the chord agreement.
#include "NoteValuesHarness.h"

namespace nvtest {
namespace {

TEST(CalcNBeams, ThicknessInHalfGaps) {
  const float h = 10;
  const struct { double d; bool small; int beams; } cases[] = {
      {0, false, 0},   {1, false, 1},    {25, false, 1},  {25.5, false, 2}, {50, false, 2},
      {50.5, false, 3}, {70, false, 4},  {90, false, 5},  {30, true, 2},    {50.5, true, 4},
  };
  for (const auto& k : cases)
    EXPECT_EQ(calcnbeams(k.d, h, k.small), k.beams) << k.d << (k.small ? " small" : "");
}

TEST(RoundedInt, HalvesGoAwayFromZero) {
  EXPECT_EQ(roundedInt(2.5), 3);
  EXPECT_EQ(roundedInt(2.49), 2);
  EXPECT_EQ(roundedInt(-2.5), -3);
  EXPECT_EQ(roundedInt(-2.49), -2);
}

// Samples written by hand: one side record from long-beam blocks, beam-line runs and flag runs.
class AnalysisTest : public NoteValuesTest {
 protected:
  std::vector<beamflagdata> bf = std::vector<beamflagdata>(1);
  notebfdata rec{};
  note* n = nullptr;
  void SetUp() override {
    NoteValuesTest::SetUp();
    n = &Head(100, 16);
    bf[0] = beamflagdata{};
    bf[0].startRow = 220;
    bf[0].downward = 0;
  }
  void Block(int g, int start, int end, int length) {
    const int k = bf[0].lbCount[g]++;
    bf[0].lbStart[g][k] = int16_t(start);
    bf[0].lbEnd[g][k] = int16_t(end);
    bf[0].lbLength[g][k] = length;
  }
  void FlagRun(int a, int start, int end) {
    const int k = bf[0].flagCount[a]++;
    bf[0].flagStart[a][k] = int16_t(start);
    bf[0].flagEnd[a][k] = int16_t(end);
  }
};

TEST_F(AnalysisTest, OneThinBlockIsOneBeam) {
  Block(11, 40, 48, 90);  // 0.4 gap thick
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 1);
  EXPECT_EQ(rec.side[1].longBeams, 1);
  EXPECT_EQ(rec.side[1].top[0], 220 - 48);
  EXPECT_EQ(rec.side[1].bottom[0], 220 - 40);
  EXPECT_EQ(rec.recordFlags, uint32_t(kRightBeams));
  EXPECT_EQ(+n->extentTop, 220 - 48 - 10);
  EXPECT_EQ(+n->extentBottom, 220 - 40 + 10);
}

TEST_F(AnalysisTest, AFarThickSecondBlockReplacesTheFirst) {
  Block(11, 20, 26, 90);
  Block(11, 40, 48, 90);  // 14 rows on: 1.4 half gaps, 0.8 half gap thick
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 1);
  EXPECT_EQ(rec.side[1].top[0], 220 - 48);
}

TEST_F(AnalysisTest, AThickBlockHoldsSeveralBeamsButASideAtMostFive) {
  Block(11, 20, 71, 90);  // more than 5 half gaps
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 3);
  notebfdata more{};
  bf[0] = beamflagdata{};
  bf[0].startRow = 220;
  Block(11, 20, 160, 90);
  FNVanalysedata(bf.data(), 1, &more, 10, n);
  EXPECT_EQ(more.side[1].count, 5);
}

TEST_F(AnalysisTest, BeamsWinOverFlagsAndFlagsBeyondTheBeamAreIgnored) {
  Block(11, 40, 48, 90);
  FlagRun(2, 44, 52);
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 1);
  EXPECT_TRUE(rec.recordFlags & kRightBeams);
}

TEST_F(AnalysisTest, FlagsAlone) {
  FlagRun(2, 40, 48);
  FlagRun(2, 52, 60);  // a second flag one gap on
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 2);
  EXPECT_FALSE(rec.recordFlags & kRightBeams);
  EXPECT_EQ(rec.side[1].top[0], 220 - 60);
  EXPECT_EQ(rec.side[1].bottom[0], 220 - 40 + 30);
  EXPECT_EQ(rec.side[1].flagBottom, 220 - 40 + 10);
}

TEST_F(AnalysisTest, AnEmptyRightSideClearsTheExtentLeftByTheLeftSide) {
  Block(11, 40, 48, 90);
  FNVanalysedata(bf.data(), 0, &rec, 10, n);
  EXPECT_NE(+n->extentTop, 0);
  bf[0] = beamflagdata{};
  bf[0].startRow = 220;
  FNVanalysedata(bf.data(), 1, &rec, 10, n);
  EXPECT_EQ(rec.side[1].count, 0);
  EXPECT_EQ(+n->extentTop, 0);
  EXPECT_EQ(+n->extentBottom, 0);
  EXPECT_TRUE(rec.recordFlags & kLeftBeams);
}

// The checks inside the sampler on a short block.
class ShortBlockTest : public NoteValuesTest {
 protected:
  std::vector<beamflagdata> bf = std::vector<beamflagdata>(1);
  int X = 0;
  void SetUp() override {
    NoteValuesTest::SetUp();
    note& a = Head(100, 16);
    Stem(a, kUpRight, 3, false);
    X = StemXOf(a, kUpRight, 12);
    bf[0] = beamflagdata{};
    bf[0].startRow = 220;
  }
  void Block(int g, int length) {
    bf[0].lbCount[g] = 1;
    bf[0].lbStart[g][0] = 44;
    bf[0].lbEnd[g][0] = 52;
    bf[0].lbLength[g][0] = length;
  }
};

// Blocks up to three gaps long (two when horizontal) must reach another head's stem.
TEST_F(ShortBlockTest, AShortBlockMustReachAStem) {
  const struct { int g; int length; bool stem; bool kept; } cases[] = {
      {11, 35, false, false}, {11, 35, true, true},  {11, 50, false, true},
      {12, 50, false, false}, {12, 50, true, true},  {12, 70, false, true},
      {3, 60, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.g << " " << k.length << " " << k.stem);
    page.nNotes = 1;
    if (k.stem) {
      note& b = Head(130, 16);  // its up stem at x 152, rows 150 to 210
      Stem(b, kUpRight, 3, false);
    }
    bf[0] = beamflagdata{};
    bf[0].startRow = 220;
    Block(k.g, k.length);
    NVContext c = Context();
    FNVdeleteshortlongbeams(c, bf.data(), SlightShift, 10, X, 0);
    EXPECT_EQ(bf[0].lbCount[k.g], k.kept ? 1 : 0);
    EXPECT_EQ(bf[0].crossStaveMark[k.g], 0);
  }
}

TEST_F(ShortBlockTest, AStemOnTheAdjacentStaveKeepsTheBlockAndMarksIt) {
  const int lower = page.addStave(0, 20, 200 + 140, 580);
  note& b = page.head(readfix::Head(lower, 150, 22));  // above the lower stave
  b.top = 190;
  Stem(b, kUpRight, 0, false);
  Stem(b, kDownRight, 3, false);  // rows 230 to 270
  bf[0].startRow = 260;
  bf[0].downward = 1;
  Block(12, 50);
  bf[0].lbStart[12][0] = 0;
  bf[0].lbEnd[12][0] = 8;
  NVContext c = Context();
  FNVdeleteshortlongbeams(c, bf.data(), SlightShift, 10, X, 0);
  EXPECT_EQ(bf[0].lbCount[12], 1);
  EXPECT_EQ(bf[0].crossStaveMark[12], 1);
}

TEST_F(ShortBlockTest, ABlockOnASlurGoes) {
  Block(11, 90);
  Vendrel_RectWithinVendrelSlurTie = [](int, int, int, int, int) { return true; };
  FNVdeletebeamsoverslurs(bf.data(), SlightShift, X, 0);
  EXPECT_EQ(bf[0].lbCount[11], 0);
}

// Flag runs that reach a normal-size engine head go; over a small head they stay.
TEST_F(ShortBlockTest, AFlagIntoAnEngineHeadGoes) {
  for (bool small : {false, true}) {
    page.nNotes = 1;
    note& b = Head(X + 4, 21);  // top 180, right of the stem
    b.small = small;
    bf[0] = beamflagdata{};
    bf[0].startRow = 220;
    bf[0].flagCount[2] = 1;
    bf[0].flagStart[2][0] = 30;
    bf[0].flagEnd[2][0] = 38;
    NVContext c = Context();
    FNVdeletenoteflags(c, bf.data(), flagupLinex, flagupLiney, 10, X);
    EXPECT_EQ(bf[0].flagCount[2], small ? 1 : 0) << small;
  }
}

TEST(Filters, ThinAndThickRunsGo) {
  std::vector<beamflagdata> bf(1);
  bf[0] = beamflagdata{};
  bf[0].lbCount[3] = 2;
  bf[0].lbStart[3][0] = 10, bf[0].lbEnd[3][0] = 12;
  bf[0].lbStart[3][1] = 20, bf[0].lbEnd[3][1] = 28, bf[0].lbLength[3][1] = 77;
  FNVdeletetoothin(bf.data(), 2);
  ASSERT_EQ(bf[0].lbCount[3], 1);
  EXPECT_EQ(bf[0].lbStart[3][0], 20);
  EXPECT_EQ(bf[0].lbLength[3][0], 77);
  bf[0].lineCount[4] = 2;
  bf[0].lineStart[4][0] = 0, bf[0].lineEnd[4][0] = 5;
  bf[0].lineStart[4][1] = 9, bf[0].lineEnd[4][1] = 15;
  FNVdeletetoothin2(bf.data(), 5);
  ASSERT_EQ(bf[0].lineCount[4], 1);
  EXPECT_EQ(bf[0].lineStart[4][0], 9);
  bf[0].flagCount[1] = 3;
  bf[0].flagStart[1][0] = 4, bf[0].flagEnd[1][0] = 10;   // starts too near the head
  bf[0].flagStart[1][1] = 20, bf[0].flagEnd[1][1] = 40;  // too thick
  bf[0].flagStart[1][2] = 20, bf[0].flagEnd[1][2] = 30;
  FNVdeletetoothick(bf.data(), 16, 10);
  ASSERT_EQ(bf[0].flagCount[1], 1);
  EXPECT_EQ(bf[0].flagEnd[1][0], 30);
}

// Sides whose beams meet nothing.
TEST_F(NoteValuesTest, AShortIsolatedBeamIsDroppedALongOneStays) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3, false);
  note& b = Head(300, 16);
  Stem(b, kUpRight, 3, false);
  Records r;
  SideBeam(r.at(kUpRight, 0), 1, 170, 178, 30);  // shorter than two head widths
  SideBeam(r.at(kUpRight, 1), 1, 170, 178, 50);
  FNVdeleteshortbeams(Context(), r.p);
  EXPECT_EQ(r.at(kUpRight, 0).side[1].count, 0);
  EXPECT_EQ(r.at(kUpRight, 1).side[1].count, 1);
  EXPECT_TRUE(r.at(kUpRight, 0).recordFlags & kRightBeams);  // the bit and the rows stay
}

TEST_F(NoteValuesTest, AShortBeamFacingANeighboursBeamStays) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3, false);
  note& b = Head(150, 16);
  Stem(b, kUpRight, 3, false);
  Records r;
  SideBeam(r.at(kUpRight, 0), 1, 170, 178, 30);
  SideBeam(r.at(kUpRight, 1), 0, 170, 178, 30);
  FNVdeleteshortbeams(Context(), r.p);
  EXPECT_EQ(r.at(kUpRight, 0).side[1].count, 1);
  EXPECT_EQ(r.at(kUpRight, 1).side[0].count, 1);
}

// Two notes a wide leap apart set close, their heads overlapping, one short beam from the upper
// note's down stem to the lower note's up stem: the beams face each other when the stems do.
TEST_F(NoteValuesTest, AShortBeamBetweenOverlappingHeadsStaysWhenTheirStemsFaceEachOther) {
  const struct {
    const char* name;
    int upperStem, lowerStem;
    int kept;
  } cases[] = {{"down stem left of the up stem", kDownLeft, kUpRight, 1},
               {"up stem left of the down stem", kUpRight, kDownLeft, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    page = readfix::Page();
    s = page.addStave(0, 20, kTop, 580);
    note& upper = Head(100, 22);
    Stem(upper, k.upperStem, 3, false);
    note& lower = Head(110, 10);
    Stem(lower, k.lowerStem, 3, false);
    Records r;
    SideBeam(r.at(k.upperStem, 0), 1, 170, 178, 30);
    SideBeam(r.at(k.lowerStem, 1), 0, 170, 178, 30);
    FNVdeleteshortbeams(Context(), r.p);
    EXPECT_EQ(r.at(k.upperStem, 0).side[1].count, k.kept);
    EXPECT_EQ(r.at(k.lowerStem, 1).side[0].count, k.kept);
  }
}

TEST_F(NoteValuesTest, BeamAreaTestAsksForShortValues) {
  note& a = Head(100, 16);
  a.stemRight = 1;
  a.flagOrRightBeam = 0;
  a.beamed = 1;
  a.extentTop = 160;
  a.extentBottom = 190;
  const int count = page.nNotes;
  for (int value : {kValueCrotchet, kValueQuaver}) {
    page.notes[0].value = value;
    EXPECT_EQ(overlappingNoteBeam(page.notes.data(), count, 50, 170, 110, 180, 1, false),
              value == kValueQuaver);
    EXPECT_EQ(overlappingNoteBeam(page.notes.data(), count, 50, 170, 110, 180, 0, true), true);
  }
  EXPECT_FALSE(overlappingNoteBeam(page.notes.data(), count, 150, 170, 160, 180, 0, false));
}

TEST(ChooseNotetails, OneArrayPerStemKind) {
  Records r;
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(chooseNotetails(r.p, k), r.p[k - 1]);
  EXPECT_EQ(chooseNotetails(r.p, 0), nullptr);
  EXPECT_EQ(chooseNotetails(r.p, 5), nullptr);
}

}  // namespace
}  // namespace nvtest

namespace nvtest {
namespace {

// A neighbour's beam that crosses a head's stem is given to that stem, sloping the other way;
// a stub just beyond it comes along.
TEST_F(NoteValuesTest, ANeighboursBeamCrossingTheStemIsAdded) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3, false);  // x 122, rows 150 to 210
  note& b = Head(200, 16);
  Stem(b, kUpRight, 3, false);  // x 222
  Records r;
  SideBeam(r.at(kUpRight, 1), 0, 170, 178, 120, true, 286);  // back over the first stem
  bfside& stub = r.at(kUpRight, 0).side[1];
  stub.lineBeams = 1;
  stub.lineTop[0] = 158;
  stub.lineBottom[0] = 165;
  FNVaddbeams(Context(), r.p);
  const notebfdata& got = r.at(kUpRight, 0);
  ASSERT_TRUE(got.recordFlags & kRightBeams);
  ASSERT_EQ(got.side[1].count, 2);
  EXPECT_EQ(got.side[1].gradient, -286);
  EXPECT_EQ(got.side[1].top[0], 170 + (222 - 122) * 286 / 4096);
  EXPECT_EQ(got.side[1].length[0], 222 - 122);  // to the edge where its stem stands
  EXPECT_EQ(got.side[1].top[1], 158);
  EXPECT_EQ(got.side[1].length[1], 4 * SlightShift);
  // Nothing more to add the second time; a beam that misses the stem adds nothing.
  FNVaddbeams(Context(), r.p);
  EXPECT_EQ(r.at(kUpRight, 0).side[1].count, 2);
  Records missing;
  SideBeam(missing.at(kUpRight, 1), 0, 170, 178, 60);
  FNVaddbeams(Context(), missing.p);
  EXPECT_EQ(missing.at(kUpRight, 0).side[1].count, 0);
}

}  // namespace
}  // namespace nvtest
