// Stem clean-ups, heads and symbols under beams, the value transfer and the chord agreement, on
// hand-made heads and records.
#include "NoteValuesHarness.h"

namespace nvtest {
namespace {

using CleanupTest = NoteValuesTest;
constexpr int kOwn = 6;

TEST_F(CleanupTest, EngineHeadsKeepTheirStemsOwnHeadsLoseWeakOnes) {
  note& engine = Head(100, 16);
  note& own = Head(200, 16, kOwn);
  for (note* n : {&engine, &own}) {
    Stem(*n, kUpRight, 3, false);
    Stem(*n, kDownLeft, 3, false, 12, -1);  // no second measure: a weak stem
  }
  FNVdeldodgys(Context());
  EXPECT_EQ(+page.notes[0].stemDownLeft, 3);
  EXPECT_EQ(+page.notes[1].stemDownLeft, 0);
  EXPECT_EQ(+page.notes[1].stemUpRight, 3);
}

// A barline through a head's left stem removes that stem; one beside it does not.
TEST_F(CleanupTest, AStemThroughABarlineIsRemoved) {
  const struct { int barLeft; int p; int trust; bool removed; } cases[] = {
      {77, 2, kOwn, true},   // bar at x 77..80, stem at x 80
      {60, 2, kOwn, false},  // bar left of the stem
      {77, 8, kOwn, false},  // the stem stands in from the window's end
      {77, 2, 100, false},   // an engine head
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.barLeft << " " << k.p << " " << k.trust);
    page.nNotes = 0;
    page.nSymbols = 0;
    note& n = Head(90, 16, k.trust);
    Stem(n, kUpLeft, 3, false, k.p);
    Stem(n, kUpRight, 3, false);
    page.barline(s, k.barLeft);
    FNVdelbarliners(Context());
    EXPECT_EQ(+page.notes[0].stemUpLeft, k.removed ? 0 : 3);
    EXPECT_EQ(+page.notes[0].stemUpRight, 3);
  }
}

// A head below its stave whose down stem reaches the next stave loses the stem, and with no
// stem left it is no longer a head.
TEST_F(CleanupTest, AStemIntoTheNextStaveIsRemoved) {
  page.addStave(0, 20, 400, 580);
  const struct { int gaps; bool removed; } cases[] = {{3, false}, {6, true}};
  for (const auto& k : cases) {
    page.nNotes = 0;
    note& n = Head(100, 8, kOwn);  // below the first stave, top 310
    Stem(n, kDownLeft, k.gaps, false);
    FNVdelbadstavetails(Context());
    EXPECT_EQ(+page.notes[0].stemDownLeft, k.removed ? 0 : k.gaps) << k.gaps;
    EXPECT_EQ(+page.notes[0].dodgy, k.removed ? kNoLongerHead : 0) << k.gaps;
  }
}

// An open head with a stem at its edge is a minim; a stem through its middle leaves it a
// semibreve.
TEST_F(CleanupTest, ASemibreveWithAnEdgeStemBecomesAMinim) {
  const struct { int p; int value; int trust; } cases[] = {{12, kValueMinim, 99}, {22, kValueSemibreve, 100}};
  for (const auto& k : cases) {
    page.nNotes = 0;
    note& n = Head(100, 16, 100, kValueSemibreve);
    Stem(n, kUpRight, 2, false, k.p);
    FNVconvertSBreves(Context());
    EXPECT_EQ(+page.notes[0].value, k.value) << k.p;
    EXPECT_EQ(+page.notes[0].trust, k.trust) << k.p;
  }
}

// Two own heads sharing one stem, the left one higher: the left keeps its up-right stem, the
// right its down-left stem.
TEST_F(CleanupTest, StaggeredHeadsShareOneStem) {
  note& a = Head(100, 17, kOwn);
  note& b = Head(121, 16, kOwn);
  for (note* n : {&a, &b})
    for (int k = 1; k <= 4; ++k) Stem(*n, k, 3, false);
  FNVdeletebadstagtails(Context());
  const note& l = page.notes[0];
  const note& r = page.notes[1];
  EXPECT_EQ(+l.stemUpRight, 3);
  EXPECT_EQ(l.stemUpLeft + l.stemDownLeft + l.stemDownRight, 0);
  EXPECT_EQ(+r.stemDownLeft, 3);
  EXPECT_EQ(r.stemUpLeft + r.stemUpRight + r.stemDownRight, 0);
}

// Three stacked heads, each with a diagonal double stem: the bottom keeps its down stem, the top
// its up stem, the middle the shorter of its two.
TEST_F(CleanupTest, DoubleStemsInAChord) {
  note& low = Head(100, 14, kOwn);
  note& mid = Head(100, 16, kOwn);
  note& high = Head(100, 18, kOwn);
  for (note* n : {&low, &mid, &high}) {
    Stem(*n, kUpRight, 4, false);
    Stem(*n, kDownLeft, 2, false);
  }
  FNVdeldoubles2(Context());
  EXPECT_EQ(+page.notes[0].stemUpRight, 0);
  EXPECT_EQ(+page.notes[0].stemDownLeft, 2);
  EXPECT_EQ(+page.notes[1].stemUpRight, 0);
  EXPECT_EQ(+page.notes[1].stemDownLeft, 2);
  EXPECT_EQ(+page.notes[2].stemUpRight, 4);
  EXPECT_EQ(+page.notes[2].stemDownLeft, 0);
}

TEST_F(CleanupTest, TheStrongestStemWinsOverShortOnes) {
  note& n = Head(100, 16, kOwn);
  Stem(n, kUpRight, 3, false, 12, 4);
  Stem(n, kDownLeft, 3, false, 12, 1);
  Stem(n, kDownRight, 3, false, 12, 3);
  FNVdeldodgys2(Context());
  EXPECT_EQ(+page.notes[0].stemUpRight, 3);
  EXPECT_EQ(+page.notes[0].stemDownLeft, 0);
  EXPECT_EQ(+page.notes[0].stemDownRight, 3);
}

TEST_F(CleanupTest, AStemThroughAChordMateIsShortened) {
  note& top = Head(100, 18, kOwn);  // top 210
  note& low = Head(100, 14, kOwn);  // top 250
  Stem(top, kDownLeft, 4, false);
  Stem(low, kDownLeft, 2, false);
  FNVshortentails(Context());
  EXPECT_EQ(+page.notes[0].stemDownLeft, 2);  // 40 pixels of it run through the lower head's
  EXPECT_EQ(+page.notes[1].stemDownLeft, 2);
}

// Heads and symbols under an engine head's beam.
class UnderBeamTest : public NoteValuesTest {
 protected:
  Records r;
  void SetUp() override {
    NoteValuesTest::SetUp();
    note& n = Head(100, 16);
    Stem(n, kUpRight, 3, false);
    SideBeam(r.at(kUpRight, 0), 1, 170, 180, 100);  // x 122 to 222
  }
  void Pass(bool deleting) {
    NVContext c = Context();
    for (int k = 1; k <= 4; ++k) FNVdeletebogusnotes(c, r.p, k, deleting);
  }
};

TEST_F(UnderBeamTest, AnOwnHeadInsideTheBeamIsMarkedThenDeleted) {
  note& m = Head(160, 21, kOwn);  // top 180, under the beam
  m.top = 172;
  Pass(false);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(+page.notes[1].dodgy, kBogusMark);
  EXPECT_EQ(+page.notes[0].dodgy, 0);
  page.notes[1].dodgy = 0;
  Head(400, 16);
  r.at(kUpRight, 2).side[0].count = 7;  // the records of later heads move down with them
  Pass(true);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(+page.notes[1].left, 400);
  EXPECT_EQ(r.at(kUpRight, 1).side[0].count, 7);
}

TEST_F(UnderBeamTest, EngineHeadsAndShortBeamsRemoveNothing) {
  note& m = Head(160, 21);  // an engine head under the beam
  m.top = 172;
  Pass(true);
  EXPECT_EQ(page.nNotes, 2);
  page.notes[1].trust = kOwn;
  r.at(kUpRight, 0).side[1].length[0] = 20;  // shorter than one and a half gaps
  Pass(true);
  EXPECT_EQ(page.nNotes, 2);
}

TEST_F(UnderBeamTest, TwoOwnHeadsBeamingOverEachOtherKeepTheOneUnderTest) {
  page.notes[0].trust = kOwn;
  note& m = Head(160, 21, kOwn);
  m.top = 172;
  Stem(m, kUpRight, 3, false);
  SideBeam(r.at(kUpRight, 1), 0, 170, 180, 100);  // its beam runs back over the first head
  page.notes[0].top = 172;
  Pass(true);
  ASSERT_EQ(page.nNotes, 1);
  EXPECT_EQ(+page.notes[0].left, 100);
}

TEST_F(UnderBeamTest, SymbolsUnderTheBeam) {
  // Positions 0 to 2 lie 160 to 180; the beam covers 170 to 180.
  const struct { int type; int top; int bottom; bool deleted; } cases[] = {
      {kSymRestFirst + 5, -2, 2, false},  // overlap of a quarter of its height
      {kSymRestFirst + 5, -1, 3, true},   // of half its height
      {70, -4, 1, true},                  // touching
      {70, -4, 0, false},                 // just clear of it
      {kSymSingleBarline, -2, 4, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    page.nSymbols = 0;
    symbol& y = page.symbolAt(s, k.type, 150, 14, k.top, k.bottom);
    y.baseBonus = 7;
    Pass(true);
    EXPECT_EQ(page.nSymbols, k.deleted ? 0 : 1);
  }
}

// The value transfer from the chosen stem's record.
TEST_F(CleanupTest, ValueTransferCases) {
  enum Side { kNone, kBeamRight, kFlagRight, kBeamLeft };
  const struct {
    const char* what;
    Side side;
    int count;
    uint32_t cross;
    int value, beamed, start, dodgy;
  } cases[] = {
      {"one beam", kBeamRight, 1, 0, 4, 1, 1, kConfirmedByBeam},
      {"three beams", kBeamRight, 3, 0, 2, 1, 1, kConfirmedByBeam},
      {"five beams", kBeamRight, 5, 0, 0, 1, 1, kConfirmedByBeam},
      {"a flag", kFlagRight, 1, 0, 4, 0, 1, 0},
      {"a beam to the left", kBeamLeft, 1, 0, 4, 1, 0, kConfirmedByBeam},
      {"a beam to the next stave", kBeamRight, 1, kRightCrossStave, 4, 1, 1, 0},
      {"nothing", kNone, 0, 0, 5, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    page.nNotes = 0;
    Records r;
    note& n = Head(100, 16);
    Stem(n, kUpRight, 3, false);
    notebfdata& R = r.at(kUpRight, 0);
    for (int b = 0; b < k.count; ++b)
      SideBeam(R, k.side == kBeamLeft ? 0 : 1, 170 + 12 * b, 178 + 12 * b, 60, k.side != kFlagRight);
    R.recordFlags |= k.cross;
    FNVtransferdata(Context(), r.p);
    EXPECT_EQ(+page.notes[0].value, k.value);
    EXPECT_EQ(+page.notes[0].beamed, k.beamed);
    EXPECT_EQ(+page.notes[0].flagOrRightBeam, k.start);
    EXPECT_EQ(+page.notes[0].dodgy, k.dodgy);
  }
}

TEST_F(CleanupTest, TransferOfLongValuesAndEngineQuavers) {
  Records r;
  note& minim = Head(100, 16, 100, kValueMinim);
  Stem(minim, kDownLeft, 3, false);
  minim.beamed = 1;
  note& breve = Head(200, 16, 100, 8);
  breve.stemDown = 1;
  note& quaver = Head(300, 16, 100, kValueQuaver);  // an engine quaver starts again as a crotchet
  Stem(quaver, kUpRight, 3, false);
  note& grace = Head(400, 16, 100, kValueQuaver);  // unless it is a small beamed head
  grace.small = 1;
  grace.beamed = 1;
  FNVtransferdata(Context(), r.p);
  EXPECT_EQ(+page.notes[0].value, kValueMinim);
  EXPECT_EQ(+page.notes[0].stemDown, 1);
  EXPECT_EQ(+page.notes[0].beamed, 0);
  EXPECT_EQ(+page.notes[1].stemDown, 0);
  EXPECT_EQ(+page.notes[2].value, kValueCrotchet);
  EXPECT_EQ(+page.notes[3].value, kValueQuaver);
  EXPECT_EQ(+page.notes[3].beamed, 1);
}

// A head with strong stems up and down beside another head keeps only the stem away from it.
TEST_F(CleanupTest, ADoubleStemmedHeadInAChordKeepsOneStem) {
  Records r;
  note& n = Head(100, 16);
  Stem(n, kUpRight, 3, false);
  Stem(n, kDownLeft, 3, false);
  Head(100, 20);  // a higher head in its columns
  FNVtransferdata(Context(), r.p);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(+page.notes[0].stemDown, 1);
  EXPECT_EQ(+page.notes[0].stemUpRight, 0);
}

TEST_F(CleanupTest, AChordOfOwnHeadsAgreesOnItsValue) {
  const int values[3] = {4, 4, 5};
  for (int i = 0; i < 3; ++i) {
    note& n = Head(100, 14 + 2 * i, kOwn, values[i]);
    n.stemRight = 1;
  }
  FNVequalisechords(Context());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(+page.notes[i].value, kValueQuaver) << i;
}

TEST_F(CleanupTest, AnEngineHeadKeepsItsValueButTakesTheChordsBeams) {
  const struct { int trust, value, beamed; } heads[] = {{100, 5, 0}, {kOwn, 4, 1}, {kOwn, 4, 1}};
  for (int i = 0; i < 3; ++i) {
    note& n = Head(100, 14 + 2 * i, heads[i].trust, heads[i].value);
    n.stemRight = 1;
    n.beamed = uint8_t(heads[i].beamed);
  }
  FNVequalisechords(Context());
  EXPECT_EQ(+page.notes[0].value, kValueCrotchet);
  EXPECT_EQ(+page.notes[0].beamed, 1);
}

TEST_F(CleanupTest, AnOwnMinimOnAnotherNotesStemGoes) {
  note& q = Head(100, 14);
  Stem(q, kUpRight, 3, false);
  q.stemRight = 1;
  note& m = Head(110, 19, kOwn, kValueMinim);  // on the stem's upper part
  m.stemRight = 1;
  FNVdeleteflagminims(Context(), false);
  ASSERT_EQ(page.nNotes, 1);
  EXPECT_EQ(+page.notes[0].value, kValueCrotchet);
}

TEST_F(CleanupTest, AStemAgainstTwoChordMatesTurns) {
  note& n = Head(100, 14);
  Stem(n, kUpRight, 3, false);
  n.stemRight = 1;
  for (int line : {16, 18}) {
    note& m = Head(100, line);
    m.stemDown = 1;
    m.stemRight = 0;
    m.flagOrRightBeam = 1;
  }
  FNVequalisetaildirections(Context());
  EXPECT_EQ(+page.notes[0].stemDown, 1);
  EXPECT_EQ(+page.notes[0].stemRight, 0);
  EXPECT_EQ(+page.notes[0].flagOrRightBeam, 1);
}

TEST_F(CleanupTest, ClashingOwnHeadsBecomeACluster) {
  note& a = Head(100, 14, kOwn);
  Stem(a, kUpRight, 3, false);
  a.stemRight = 1;
  note& b = Head(108, 16, kOwn);
  Stem(b, kDownLeft, 3, false);
  b.stemDown = 1;
  note& c = Head(300, 16, kOwn);
  c.stemRight = 1;
  FNVremovenoteclusters(Context());
  EXPECT_EQ(+page.notes[0].dodgy, kStemCluster);
  EXPECT_EQ(+page.notes[1].dodgy, kStemCluster);
  EXPECT_EQ(+page.notes[2].dodgy, 0);
}

}  // namespace
}  // namespace nvtest

namespace nvtest {
namespace {

// The clean-ups kept beside the pass, which it does not run itself.
TEST_F(CleanupTest, KeptCleanupsOfStemsAndHeads) {
  // A stem running into a rest above the head is cut below it.
  note& a = Head(100, 16, kOwn);  // top 230
  Stem(a, kUpRight, 3, false);
  symbol& rest = page.symbolAt(s, kSymRestFirst + 5, 95, 30, 0, 2);  // rows 160 to 180
  (void)rest;
  FNVdeletesymboltails(Context());
  EXPECT_EQ(+page.notes[0].stemUpRight, (230 - 180) / 20);

  // A stemless head gives a stem to the heads next to it.
  page.nNotes = 0;
  page.nSymbols = 0;
  Head(100, 16);
  Head(100, 18);
  Head(100, 14);
  FNVaddchordtails(Context());
  EXPECT_EQ(+page.notes[1].stemUpRight, MinTailLen);
  EXPECT_EQ(+page.notes[2].stemDownLeft, MinTailLen);

  // Second stems stay only with a head beside them.
  page.nNotes = 0;
  note& b = Head(100, 16);
  Stem(b, kDownRight, 3, false);
  Stem(b, kUpLeft, 3, false);
  Head(115, 17);
  FNVremovenonstags(Context());
  EXPECT_EQ(+page.notes[0].stemDownRight, 3);
  EXPECT_EQ(+page.notes[0].stemUpLeft, 0);
}

TEST_F(CleanupTest, AHeadBetweenTwoStavesStaysWithTheNearerOne) {
  const int lower = page.addStave(0, 20, 330, 580);
  note& far = Head(100, 7);  // below the upper stave, top 320
  note& near = page.head(readfix::Head(lower, 100, 22));  // above the lower stave, top 310
  near.top = 318;
  (void)far;
  FNVdelstaveoverlaps(Context());
  ASSERT_EQ(page.nNotes, 1);
  EXPECT_EQ(+page.notes[0].staveInGroup, 1);
}

TEST_F(CleanupTest, ShorterBeamComparesTheLongestBeams) {
  Head(100, 16);
  Head(200, 16);
  Records r;
  SideBeam(r.at(kUpRight, 0), 1, 170, 178, 40);
  SideBeam(r.at(kDownLeft, 1), 0, 300, 308, 60);
  EXPECT_TRUE(FNVshorterbeam(r.p, 0, 1));
  EXPECT_FALSE(FNVshorterbeam(r.p, 1, 0));
}

// Heads at the image's top or bottom border are not sampled on stems reaching out of it, and a
// stem whose found end does not lie beyond the start row samples nothing.
TEST_F(NoteValuesTest, NothingIsSampledOffTheImageOrBeforeTheStemsEnd) {
  note& top = Head(100, 16);
  top.top = 2;
  Stem(top, kUpRight, 3, false);
  note& bottom = Head(200, 16);
  bottom.top = 505;
  Stem(bottom, kDownLeft, 3, false);
  note& stub = Head(300, 16);
  Stem(stub, kUpRight, 3, false);
  // Ink wherever a sample could look.
  img.fill(StemXOf(top, kUpRight, 12) - 1, 0, StemXOf(top, kUpRight, 12) + 40, 60);
  img.fill(StemXOf(bottom, kDownLeft, 12) - 1, 460, StemXOf(bottom, kDownLeft, 12) + 40, 519);
  img.fill(StemXOf(stub, kUpRight, 12) - 1, 100, StemXOf(stub, kUpRight, 12) + 40, 500);
  NVContext c = Context();
  std::vector<beamflagdata> bf(1);
  FNVsearchup(c, 0, s, bf.data(), 1, 60, StemXOf(top, kUpRight, 12));
  for (int g = 0; g < kBeamAngles; ++g) EXPECT_EQ(bf[0].lbCount[g] + bf[0].lineCount[g], 0);
  FNVsearchdown(c, 1, s, bf.data(), 1, 60, StemXOf(bottom, kDownLeft, 12));
  for (int g = 0; g < kBeamAngles; ++g) EXPECT_EQ(bf[0].lbCount[g] + bf[0].lineCount[g], 0);
  // A left side never holds flags.
  FNVsearchup(c, 2, s, bf.data(), 0, 60, StemXOf(stub, kUpRight, 12));
  for (int a = 0; a < kFlagAngles; ++a) EXPECT_EQ(bf[0].flagCount[a], 0);
}

}  // namespace
}  // namespace nvtest
