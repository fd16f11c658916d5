// The note-value pass over heads, stems, beams, beam stubs and flags drawn into a 1-bit working
// copy: values, beam flags and stem choice; stop requests and failed allocations.
#include <thread>

#include "NoteValuesHarness.h"
#include "reading/KeptMessages.h"

namespace nvtest {
namespace {

// An engine crotchet at x 100, line 16 (top 230) with an up stem on its right edge (x 122) whose
// top is at row 170.
class UpStemTest : public NoteValuesTest {
 protected:
  note* n = nullptr;
  int X = 0, top = 0;
  void SetUp() override {
    NoteValuesTest::SetUp();
    Restart();
    X = StemXOf(*n, kUpRight, 12);
    top = StemEnd(*n, kUpRight, 3);
  }
  // A blank image with only the head and its stem.
  void Restart() {
    img = raster::Raster1(600, 520);
    page.nNotes = 0;
    n = &Head(100, 16);
    Stem(*n, kUpRight, 3);
  }
};

TEST_F(UpStemTest, APlainStemLeavesACrotchet) {
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(page.nNotes, 1);
  EXPECT_EQ(+page.notes[0].value, kValueCrotchet);
  EXPECT_EQ(+page.notes[0].beamed, 0);
  EXPECT_EQ(+page.notes[0].stemDown, 0);
  EXPECT_EQ(+page.notes[0].stemRight, 1);
}

// A beam 70 pixels long leaving the stem top at every one of the 23 beam angles.
TEST_F(UpStemTest, ABeamAtEachGradientMakesABeamedQuaver) {
  for (int g = 0; g < kBeamAngles; ++g) {
    SCOPED_TRACE(g);
    Restart();
    img.slanted(X, top, X + 70, -44 + 4 * g, 8);
    const note before = page.notes[0];

    // The sampler finds the beam at (or next to) its own angle.
    NVContext c = Context();
    std::vector<beamflagdata> bf(1);
    notebfdata rec{};
    setSlightShift(page.staves.data(), s);
    FNVsearchup(c, 0, s, bf.data(), 1, 60, X);
    FNVanalysedata(bf.data(), 1, &rec, 10.0f, &page.notes[0]);
    ASSERT_EQ(rec.side[1].count, 1);
    EXPECT_TRUE(rec.recordFlags & kRightBeams);
    int found = -1;
    for (int k = 0; k < kBeamAngles; ++k)
      if (beamGradient[k] == rec.side[1].gradient) found = k;
    EXPECT_LE(std::abs(found - g), 1);

    page.notes[0] = before;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(+page.notes[0].value, kValueQuaver);
    EXPECT_EQ(+page.notes[0].beamed, 1);
    EXPECT_EQ(+page.notes[0].flagOrRightBeam, 1);  // nothing on its left: it starts the group
    EXPECT_EQ(+page.notes[0].dodgy, kConfirmedByBeam);
  }
}

// Flags leaving the stem top at the four flag angles.
TEST_F(UpStemTest, AFlagAtEachFlagAngleMakesAFlaggedQuaver) {
  for (double degrees : {38.0, 46.0, 54.0, 62.0}) {
    SCOPED_TRACE(degrees);
    Restart();
    img.slanted(X, top, X + 14, degrees, 8);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(+page.notes[0].value, kValueQuaver);
    EXPECT_EQ(+page.notes[0].beamed, 0);
    EXPECT_EQ(+page.notes[0].flagOrRightBeam, 1);
    EXPECT_NE(+page.notes[0].dodgy, kConfirmedByBeam);
  }
}

// One to four stacked beams: quaver, semiquaver, demisemiquaver, hemidemisemiquaver.
TEST_F(UpStemTest, EachStackedBeamHalvesTheValue) {
  const struct { int beams; int value; } cases[] = {{1, 4}, {2, 3}, {3, 2}, {4, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.beams);
    Restart();
    for (int b = 0; b < k.beams; ++b) img.slanted(X, top + 12 * b, X + 80, 0, 8);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(+page.notes[0].value, k.value);
    EXPECT_EQ(+page.notes[0].beamed, 1);
  }
}

// A long beam at the stem top and a stub below it next to the stem: two beams.
TEST_F(UpStemTest, AStubBelowTheBeamAddsABeam) {
  img.slanted(X, top, X + 80, 0, 8);
  img.slanted(X, top + 12, X + 16, 0, 8);
  NVContext c = Context();
  std::vector<beamflagdata> bf(1);
  notebfdata rec{};
  FNVsearchup(c, 0, s, bf.data(), 1, 60, X);
  FNVanalysedata(bf.data(), 1, &rec, 10.0f, &page.notes[0]);
  EXPECT_EQ(rec.side[1].longBeams, 1);
  EXPECT_EQ(rec.side[1].count, 2);
  EXPECT_EQ(rec.side[1].length[1], 4 * SlightShift);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(+page.notes[0].value, kValueSemiquaver);
}

// A down stem with a flag rising from its lower end.
TEST_F(NoteValuesTest, AFlagOnADownStem) {
  note& n = Head(100, 16);
  Stem(n, kDownLeft, 3);
  const int X = StemXOf(n, kDownLeft, 12);
  const int end = StemEnd(n, kDownLeft, 3);
  img.slanted(X, end - 7, X + 14, -54, 8);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(+page.notes[0].value, kValueQuaver);
  EXPECT_EQ(+page.notes[0].stemDown, 1);
  EXPECT_EQ(+page.notes[0].stemRight, 0);
  EXPECT_EQ(+page.notes[0].displacement, 1);
}

// Two heads joined by one beam: the first starts the group, the second continues it.
TEST_F(NoteValuesTest, TwoHeadsUnderOneBeam) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3);
  note& b = Head(200, 16);
  Stem(b, kUpRight, 3);
  img.slanted(StemXOf(a, kUpRight, 12), StemEnd(a, kUpRight, 3), StemXOf(b, kUpRight, 12), 0, 8);
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(+page.notes[0].value, kValueQuaver);
  EXPECT_EQ(+page.notes[1].value, kValueQuaver);
  EXPECT_EQ(+page.notes[0].flagOrRightBeam, 1);
  EXPECT_EQ(+page.notes[1].flagOrRightBeam, 0);
  EXPECT_EQ(+page.notes[0].beamed + page.notes[1].beamed, 2);
}

// A crotchet whose candidate stems are all shorter than a gap is no longer a head; a stemless
// minim or semibreve stays one.
TEST_F(NoteValuesTest, ACrotchetWithoutStemsStopsBeingAHead) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 0, false);
  Head(200, 16, 100, kValueSemibreve);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(+page.notes[0].dodgy, kNoLongerHead);
  EXPECT_EQ(+page.notes[0].value, kValueCrotchet);
  EXPECT_EQ(+page.notes[1].dodgy, 0);
  EXPECT_EQ(+page.notes[1].value, kValueSemibreve);
}

// A head with strong stems up and down and no head beside it carries two voices.
TEST_F(NoteValuesTest, AHeadWithStrongStemsBothWaysBecomesTwoNotes) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3);
  Stem(a, kDownLeft, 3);
  const int X = StemXOf(a, kUpRight, 12);
  img.slanted(X, StemEnd(a, kUpRight, 3), X + 14, 54, 8);  // a flag on the up stem only
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(+page.notes[0].left, +page.notes[1].left);
  EXPECT_EQ(+page.notes[0].displacement, 1);
  EXPECT_EQ(+page.notes[0].stemDown, 1);
  EXPECT_EQ(+page.notes[0].value, kValueCrotchet);
  EXPECT_EQ(+page.notes[1].stemDown, 0);
  EXPECT_EQ(+page.notes[1].stemRight, 1);
  EXPECT_EQ(+page.notes[1].value, kValueQuaver);
}

TEST_F(NoteValuesTest, AnEmptyGroupTakesOneProgressStep) {
  const int before = greyblockn.load();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(greyblockn.load(), before + 1);
}

TEST_F(NoteValuesTest, AHandwrittenPageKeepsItsValues) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3);
  img.slanted(StemXOf(a, kUpRight, 12), StemEnd(a, kUpRight, 3), 200, 0, 8);
  const note before = a;
  const int steps = greyblockn.load();
  g_ReadingUsingHNP = true;
  EXPECT_EQ(Run(), 1);
  g_ReadingUsingHNP = false;
  EXPECT_EQ(std::memcmp(&page.notes[0], &before, sizeof before), 0);
  EXPECT_EQ(greyblockn.load(), steps);
}

// A beam on the up stem and a flag on the down stem, for the stop cases.
class StopTest : public NoteValuesTest {
 protected:
  void SetUp() override {
    NoteValuesTest::SetUp();
    note& a = Head(100, 16);
    Stem(a, kUpRight, 3);
    img.slanted(StemXOf(a, kUpRight, 12), StemEnd(a, kUpRight, 3), 200, 0, 8);
    note& b = Head(300, 14, 6);
    Stem(b, kDownLeft, 3);
  }
  // Values, stems and everything but the sampled extent.
  void ExpectUntouched(const std::vector<note>& before) {
    ASSERT_EQ(page.nNotes, int(before.size()));
    for (size_t i = 0; i < before.size(); ++i) {
      note a = page.notes[i], b = before[i];
      a.extentTop = b.extentTop;
      a.extentBottom = b.extentBottom;
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "note " << i;
    }
  }
  std::vector<note> Before() { return {page.notes.begin(), page.notes.begin() + page.nNotes}; }
};

TEST_F(StopTest, AStopBeforeTheFirstNoteReturnsZero) {
  const auto before = Before();
  StopReading = true;
  EXPECT_EQ(Run(), 0);
  ExpectUntouched(before);
}

TEST_F(StopTest, AStopAfterASamplingCallReturnsZero) {
  for (int calls : {1, 2, 3}) {
    SCOPED_TRACE(calls);
    const auto before = Before();
    static int left;
    left = calls;
    StopReading = false;
    g_AfterStemSampling = [] {
      if (--left == 0) StopReading = true;
    };
    EXPECT_EQ(Run(), 0);
    ExpectUntouched(before);
  }
}

// Each of the five work allocations failing in turn: message 458 once, nothing changed.
TEST_F(StopTest, AFailedAllocationKeepsMessage458AndChangesNothing) {
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    const auto before = Before();
    const int steps = greyblockn.load();
    static int calls, fail;
    calls = 0;
    fail = failing;
    g_NoteValuesAlloc = [](size_t bytes) -> void* {
      return ++calls == fail ? nullptr : std::calloc(1, bytes);
    };
    TakeReadingMessages();
    int result = -1;
    std::thread task([&] { result = Run(); });
    task.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TakeReadingMessages(), std::vector<int>{kMsgReadingMemory});
    ExpectUntouched(before);
    EXPECT_EQ(greyblockn.load(), steps);
  }
}

// Through the stave-group pipeline: the beamed head reaches its channel as a quaver.
TEST_F(NoteValuesTest, ThePipelineRunsThePass) {
  note& a = Head(100, 16);
  Stem(a, kUpRight, 3);
  img.slanted(StemXOf(a, kUpRight, 12), StemEnd(a, kUpRight, 3), 200, 0, 8);
  img.install();
  processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                     page.staves.data(), &page.nStaves);
  int nSlurs = 0, nHairpins = 0;
  ASSERT_TRUE(FinishStaveGroup(img.data(), img.data(), img.widthWordsMinus1(), img.height() - 1,
                               page.staves.data(), &page.nStaves, page.notes.data(), &page.nNotes,
                               page.symbols.data(), &page.nSymbols, page.slurs.data(), &nSlurs,
                               page.hairpins.data(), &nHairpins, page.texts16.data(),
                               &page.nTexts16, page.texts256.data(), &page.nTexts256,
                               page.frames.data(), &page.nFrames, 0));
  const auto chords = asmtest::ObjectsOfClass(1, kClassNote);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(noteBeatCode(chords[0].data()), kValueQuaver);
}

}  // namespace
}  // namespace nvtest

namespace nvtest {
namespace {

// Twenty groups in a row, each with beamed, flagged and plain heads, heads at the image's top
// and bottom borders and own heads under beams: every result as expected each time (the
// sanitizer build checks that nothing leaks or leaves its bounds).
TEST_F(NoteValuesTest, TwentyGroupsInARow) {
  for (int group = 0; group < 20; ++group) {
    SCOPED_TRACE(group);
    raster::Raster1 fresh(600, 520);
    img = fresh;
    page.nNotes = 0;
    page.nSymbols = 0;
    note& a = Head(100, 16);
    Stem(a, kUpRight, 3);
    note& b = Head(200, 16);
    Stem(b, kUpRight, 3);
    img.slanted(StemXOf(a, kUpRight, 12), StemEnd(a, kUpRight, 3), StemXOf(b, kUpRight, 12),
                group % 3 == 0 ? 0 : 4, 8);
    note& blob = Head(150, 22, 6);  // an own head in the beam
    blob.top = int16_t(StemEnd(a, kUpRight, 3) - 4);
    note& f = Head(300, 16);
    Stem(f, kDownLeft, 3);
    img.slanted(StemXOf(f, kDownLeft, 12), StemEnd(f, kDownLeft, 3) - 7, StemXOf(f, kDownLeft, 12) + 14, -54, 8);
    note& top = Head(400, 36);  // at the image's top border
    top.top = 1;
    Stem(top, kUpRight, 3, false);
    Stem(top, kDownRight, 2);
    note& bottom = Head(480, 16);  // at its bottom border
    bottom.top = 505;
    Stem(bottom, kDownLeft, 3, false);
    page.rest(s, 250, kValueCrotchet).baseBonus = 7;
    ASSERT_EQ(Run(), 1);
    int quavers = 0;
    for (int i = 0; i < page.nNotes; ++i) quavers += page.notes[i].value == kValueQuaver;
    EXPECT_EQ(quavers, 3);
    for (int i = 0; i < page.nNotes; ++i) EXPECT_NE(+page.notes[i].left, 150);
  }
}

}  // namespace
}  // namespace nvtest
