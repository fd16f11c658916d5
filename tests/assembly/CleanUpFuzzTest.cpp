// Random record sets through the clean-up rules, the tab steps and the writers of attached
// objects: the arrays stay contiguous (survivors keep their order), counts stay within the
// arrays, the channels still walk, and in the sanitizer build nothing is touched out of bounds.
// KANTELO_FUZZ_ROUNDS sets the number of pages (default 100).
#include <cstdlib>
#include <random>

#include "AssemblyHarness.h"
#include "assembly/CleanUp.h"
#include "assembly/Tablature.h"

namespace {

// Each round draws a random page from its own seed, runs the clean-up rules over it, then the tab
// steps, then the writer, all on the same arrays and counts. Notes and symbols carry rising tags,
// so after the removal rules the survivors show whether records were lost, doubled or swapped.
// That check stands before the tab steps, because those may add symbols. The writer's channels are
// walked last, and their objects are counted against the box table in readScan.
class CleanUpFuzzTest : public asmtest::AssemblyTest {};

// Both ends of in() are inclusive and lo must not exceed hi. chance(0) never holds and chance(100)
// always does, since the draw runs from 0 to 99.
struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  bool chance(int percent) { return in(0, 99) < percent; }
};

// Fills the marks and returns their count.
int16_t randomMarks(Rng& r, appenditure* marks, int x, int y) {
  // The count can reach kMaxAppenditures itself, so a completely full array occurs. Slots from n
  // on are not written here.
  const int16_t n = int16_t(r.in(0, kMaxAppenditures));
  for (int m = 0; m < n; ++m) {
    appenditure& a = marks[m];
    a = {};
    // Twelve entries, matching the index range 0 to 11 below. The other fifth of the marks takes a
    // type from 0 to 300, listed or not.
    const int kinds[] = {16, 17, 31, 162, 163, 164, 167, 176, 160, 208, 212, 128};
    a.type = int16_t(r.chance(80) ? kinds[r.in(0, 11)] : r.in(0, 300));
    a.left = int16_t(x - r.in(0, 30));
    a.right = int16_t(x + r.in(0, 30));
    a.top = int16_t(y - r.in(0, 40));
    a.bottom = int16_t(y + r.in(0, 40));
    // One link in ten comes from -100 to 12288, so code that uses a link as an index also meets
    // negative and very large ones.
    a.link = r.chance(90) ? r.in(0, 40) : r.in(-100, 0x3000);
  }
  return n;
}

// Survivors' tags must be a strictly increasing run of the tags given at the start.
template <class T, class Tag>
void expectContiguous(const T* records, int count, int before, Tag tag) {
  // A fatal assertion in a helper leaves only the helper. The test carries on after it and notices
  // the failure at its HasFailure check at the end of the round.
  ASSERT_GE(count, 0);
  ASSERT_LE(count, before);
  // With 1, 2, 3, 4 at the start, 1, 3, 4 passes. 1, 3, 3 (a record copied twice) and 3, 1, 4
  // (order lost) both fail.
  for (int i = 1; i < count; ++i) ASSERT_LT(tag(records[i - 1]), tag(records[i])) << i;
}

TEST_F(CleanUpFuzzTest, RandomGroupsKeepTheirArraysSound) {
  const char* env = std::getenv("KANTELO_FUZZ_ROUNDS");
  // Text that is not a number gives 0 from atoi, which max turns into one round, so the test
  // cannot pass without doing anything.
  const int rounds = env ? std::max(1, std::atoi(env)) : 100;
  for (int round = 0; round < rounds; ++round) {
    // The fixture is set up once for the whole test, so each round has to reset the reading's
    // shared state before it builds a page.
    asmtest::ResetReading();
    // The seed depends on the round alone, so round 37 gives the same page however many rounds are
    // run. An extra draw anywhere below changes everything drawn after it in that round.
    Rng r(uint32_t(9000 + round));
    readfix::Page page;
    const int staves = r.in(1, 3);
    // Only the second stave can be unusual. Its line count and its kind are separate draws, so
    // tablature with five lines and a normal stave with six occur too.
    for (int s = 0; s < staves; ++s)
      page.addStave(0, 100, 200 + 200 * s, 1900, s == 1 && r.chance(50) ? 6 : 5, readfix::kGap,
                    s == 1 && r.chance(50) ? kStaveTablature : kStaveNormal);
    // Up to 60 notes: past 30 chord partners the note bonus stops at its ceiling.
    const int nNotes = r.in(0, 60), nSymbols = r.in(0, 40);
    // Tags rise by one from 1 as heads are added, which is the order expectContiguous demands of
    // the survivors.
    for (int i = 0; i < nNotes; ++i) {
      const int s = r.in(0, staves - 1);
      readfix::Head h(s, r.in(120, 1850), r.in(4, 30), r.in(8, 30));
      h.value(r.chance(10) ? kValueStemAccepted : r.in(2, 8)).dots(r.in(0, 2)).voice(r.in(0, 3));
      if (r.chance(50)) h.stemUp(r.in(0, 4)); else h.stemDown(r.in(0, 4));
      if (r.chance(40)) h.beamed(r.chance(40));
      if (r.chance(15)) h.small();
      h.origin(r.chance(80) ? 6 : 100);
      h.n.ledgerStep = int16_t(r.in(0, 2));
      note& n = page.head(h);
      n.nAppend = randomMarks(r, n.appenditures, n.left, n.top);
      setNoteTag(n, i + 1);
    }
    for (int i = 0; i < nSymbols; ++i) {
      const int s = r.in(0, staves - 1);
      // The fifth entry is drawn anew for each symbol and covers 64 to 71, so the listed 69 and 70
      // can come up in two ways.
      const int types[] = {2, 8, 16, 48, 64 + r.in(0, 7), 69, 70, 74, 32};
      symbol& y = page.symbolAt(s, types[r.in(0, 8)], r.in(120, 1850), r.in(5, 60), r.in(0, 8),
                                r.in(8, 16), r.chance(30) ? 1000 : r.in(0, 3));
      y.baseBonus = int16_t(r.chance(70) ? 0 : 100);
      y.nAppend = randomMarks(r, y.appenditures, y.left, 200);
    }
    // Tags in symbol order once the reading's sort is done.
    asmtest::SortSymbols(page);
    // Tagging before the sort would leave the tags out of order, and expectContiguous would then
    // fail even if nothing had been removed.
    for (int i = 0; i < page.nSymbols; ++i) page.symbols[i].link = i + 1;
    page.nSlurs = r.in(0, 30);
    // The two ends are drawn independently, so a slur may run from right to left or have both ends
    // at one spot.
    for (int i = 0; i < page.nSlurs; ++i)
      page.slurs[i] = {int16_t(r.in(100, 1900)), int16_t(r.in(0, 900)), int16_t(r.in(100, 1900)),
                       int16_t(r.in(0, 900)), uint8_t(r.in(0, 255)), uint8_t(r.in(0, 255))};
    page.nTexts16 = r.in(0, 30);
    for (int i = 0; i < page.nTexts16; ++i) {
      text16& t = page.texts16[i];
      // Clearing the record also ends the string: the copy below brings only the characters of w,
      // without a terminating zero.
      t = {};
      const char16_t* words[] = {u"3", u"1S", u"10", u"Am7/G", u"dolce", u"~\x08\x04 = 100"};
      const std::u16string w = words[r.in(0, 5)];
      std::copy(w.begin(), w.end(), t.text);
      t.kind = uint16_t(r.chance(80) ? r.in(0, 23) : r.in(100, 255));
      t.left = int16_t(r.in(100, 1900));
      t.right = int16_t(t.left + r.in(5, 80));
      t.top = int16_t(r.in(0, 900));
      t.bottom = t.anchorY = int16_t(t.top + r.in(5, 40));
    }
    page.nFrames = r.in(0, 4);
    for (int i = 0; i < page.nFrames; ++i) {
      page.frames[i] = {};
      page.frames[i].baseFret = uint8_t(r.chance(30) ? 255 : r.in(0, 15));
    }
    processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                       page.staves.data(), &page.nStaves);
    // The instrument step above has seen kinds up to 255. The texts it leaves get a fresh kind
    // from 0 to 23 for the steps that follow, and the count is read again because that step may
    // change it.
    for (int i = 0; i < page.nTexts16; ++i) page.texts16[i].kind = uint16_t(r.in(0, 23));

    const int notesBefore = page.nNotes, symbolsBefore = page.nSymbols;
    auto noteTagOf = [](const note& n) { return noteTag(n); };
    auto symbolTagOf = [](const symbol& s) { return s.link; };
    // Each rule gets the arrays as the rule before left them, along with the address of the count
    // it may lower. A gap left by one rule would therefore be read as a record by the next.
    removeDoubleNotes(page.notes.data(), &page.nNotes, page.staves.data(), page.nStaves, 0, true);
    removeBarlineNoteOverlaps(page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols,
                              page.staves.data(), page.nStaves, 0);
    removeObjectOverlaps(page.staves.data(), page.nStaves, page.notes.data(), &page.nNotes,
                         page.symbols.data(), &page.nSymbols, 0);
    removeBadCrotchets(page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols,
                       page.staves.data(), page.nStaves, 0);
    removeSmallNotesOverlappingSymbols(page.notes.data(), &page.nNotes, page.symbols.data(),
                                       &page.nSymbols, page.staves.data(), page.nStaves, 0);
    // This has to come before insertGuitarRests. Symbols added there carry no tag from this round
    // and could lift the count above symbolsBefore.
    expectContiguous(page.notes.data(), page.nNotes, notesBefore, noteTagOf);
    expectContiguous(page.symbols.data(), page.nSymbols, symbolsBefore, symbolTagOf);
    SetMultirestValues(page.staves.data(), page.nStaves, 0, page.symbols.data(), &page.nSymbols,
                       page.texts16.data(), &page.nTexts16);
    deleteStrangeSlurs(page.slurs.data(), &page.nSlurs, page.texts16.data(), &page.nTexts16,
                       page.texts256.data(), &page.nTexts256);
    calcGuitarNoteDurations(page.staves.data(), page.nStaves, page.notes.data(), page.nNotes, 0);
    insertGuitarRests(page.staves.data(), page.nStaves, page.notes.data(), page.nNotes,
                      page.symbols.data(), &page.nSymbols, 0);
    ASSERT_LE(page.nSymbols, kTabMaxSymbols);
    setSymbolSameTimeFlags(page.symbols.data(), &page.nSymbols, page.notes.data(), &page.nNotes);
    addDefaultMetronomeMark(page.staves.data(), 0, page.nStaves, page.notes.data(), page.nNotes,
                            page.symbols.data(), page.nSymbols, page.texts16.data(),
                            &page.nTexts16, page.texts256.data(), &page.nTexts256);
    ASSERT_TRUE(MakeInternalFormat(page.symbols.data(), page.nSymbols, page.notes.data(),
                                   page.nNotes, page.slurs.data(), page.hairpins.data(),
                                   page.texts16.data(), &page.nTexts16, page.texts256.data(),
                                   &page.nTexts256, page.frames.data(), &page.nFrames,
                                   page.staves.data(), 0, page.nStaves))
        << "round " << round;
    // The titles written to the base stave have boxes too, after the system's.
    const asmtest::Bytes base = asmtest::Channel(0);
    const ChannelCheck baseCheck = checkChannel(base.data(), int32_t(base.size()), CurrentScoreVersion);
    ASSERT_TRUE(baseCheck.ok());
    int objects = baseCheck.objects;
    // A stave channel's object count includes one object for its system that has no box, so it is
    // taken off: 12 objects in 1 system add 11. The base channel above is added whole.
    for (int c = kFirstStaveChannel; c <= kLastStaveChannel; ++c) {
      const asmtest::Bytes bytes = asmtest::Channel(c);
      const ChannelCheck check = checkChannel(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
      ASSERT_TRUE(check.ok()) << "channel " << c << " fails at " << check.badOffset;
      EXPECT_EQ(check.systems, 1);
      objects += check.objects - check.systems;
    }
    // The box table stops at its ceiling while the channels may hold more objects, hence the
    // smaller of the two.
    EXPECT_EQ(readScan.nObjectRects, std::min(objects, kPageMaxObjectRects));
    // Stops at the first bad round, so its number is not buried under later failures.
    if (HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

}  // namespace
