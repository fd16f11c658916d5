// Random record sets through the stave-group pipeline: every channel must still walk, the box
// table must match the objects, and (in the sanitizer build) nothing may be read or written out
// of bounds. KANTELO_FUZZ_ROUNDS sets the number of pages (default 100).
#include <cstdlib>
#include <random>

#include "AssemblyHarness.h"
#include "records/ReadingSession.h"

namespace {

// Each round resets the reading, draws the global settings and a page of up to four systems,
// converts the page and checks the resulting channels against the number of systems. Most values
// are ordinary, so that the page is really converted, with some far outside their range mixed in.
// Counts, stave numbers, types and links can all be false, which means the conversion has to check
// them itself rather than rely on its input.
class ConversionFuzzTest : public asmtest::AssemblyTest {};

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  bool chance(int percent) { return in(0, 99) < percent; }
  // Mostly ordinary values, sometimes the extremes of the field.
  int16_t wild16(int lo, int hi) {
    // Three draws in twenty leave the ordinary range: the two limits of the field, where adding or
    // subtracting an offset can overflow 16 bits, and any 16-bit value.
    switch (in(0, 19)) {
      case 0: return INT16_MIN;
      case 1: return INT16_MAX;
      case 2: return int16_t(in(-32768, 32767));
      default: return int16_t(in(lo, hi));
    }
  }
};

// Fills every mark slot and returns the count to claim, now and then a wrong one.
int16_t RandomMarks(Rng& r, appenditure* marks, int x, int y) {
  // One count in twenty runs from -3 to 14, whatever was stored. All slots are filled, so a count
  // that is too high but still within the array leads to odd records rather than leftovers.
  const int16_t count = int16_t(r.chance(5) ? r.in(-3, 14) : r.in(0, 3));
  for (int m = 0; m < kMaxAppenditures; ++m) {
    appenditure& a = marks[m];
    a.type = int16_t(r.chance(70) ? r.in(128, 215) : r.in(-5, 300));
    // Ordinary draws keep left <= x <= right and top <= y <= bottom. Only a wild value can turn a
    // box inside out.
    a.left = r.wild16(x - 30, x);
    a.right = r.wild16(x, x + 30);
    a.top = r.wild16(y - 40, y);
    a.bottom = r.wild16(y, y + 40);
    a.link = r.in(-10, 5000);
  }
  return count;
}

void RandomPage(Rng& r, readfix::Page& page) {
  const int systems = r.in(1, 4);
  int y = 100;
  for (int system = 0; system < systems && page.nStaves < kMaxPageStaves; ++system) {
    // The loop condition leaves room for at least one stave, so the upper limit here is never
    // below 1 and the page never passes kMaxPageStaves.
    const int count = r.in(1, std::min(4, kMaxPageStaves - page.nStaves));
    const int left = r.chance(10) ? r.in(-50, 6000) : r.in(50, 300);
    // One system in ten is only 1 to 20 pixels wide, which tests scaling by the width of a stave.
    const int right = left + (r.chance(10) ? r.in(1, 20) : r.in(600, 2400));
    for (int k = 0; k < count; ++k) {
      const uint16_t kind = uint16_t(r.chance(80) ? kStaveNormal : r.in(1, 2));
      const int lines = kind == kStaveNormal ? 5 : kind == kStaveTablature ? 6 : r.in(1, 3);
      const int gap = r.in(8, 30);
      page.addStave(system, left, y, right, lines, gap, kind);
      y += gap * 6 + r.in(0, 100);
    }
  }
  // One page in ten is crowded with thousands of notes, to press on the limits of the buffers and
  // tables.
  const int n = r.chance(10) ? r.in(2000, 4096) : r.in(0, 300);
  for (int i = 0; i < n; ++i) {
    const int s = r.in(0, page.nStaves - 1);
    readfix::Head h(s, r.chance(5) ? r.wild16(-500, 9000) : r.in(page.staves[s].left, page.staves[s].right),
                    r.chance(5) ? r.in(-40, 70) : r.in(8, 24), r.in(8, 30));
    h.value(r.chance(10) ? r.in(-3, 20) : r.in(3, 8)).dots(r.in(0, 4)).voice(r.in(-1, 5));
    if (r.chance(50)) h.stemUp(r.in(-1, 8)); else h.stemDown(r.in(-1, 8));
    if (r.chance(30)) h.beamed(r.chance(50));
    if (r.chance(10)) h.small();
    if (r.chance(20)) h.stemGroup(r.in(0, 4));
    if (r.chance(5)) h.staveOffset(r.in(-128, 127));
    h.fret(r.in(0, 255)).tag(r.in(-100000, 100000)).origin(r.in(0, 200));
    // head returns the stored record, and the fields below are overwritten in place with values
    // that may contradict the head as built.
    note& added = page.head(h);
    added.dodgy = int16_t(r.chance(90) ? r.in(-5, 5) : r.in(-10, 300));
    added.special = uint8_t(r.in(0, 5));
    added.smallOut = uint8_t(r.in(0, 3));
    added.stemUpLeft = int16_t(r.in(-2, 6));
    added.stemDownRight = int16_t(r.in(-2, 6));
    added.stemUpLeftInfo = uint16_t(r.in(0, 65535));
    added.stemDownRightInfo = uint16_t(r.in(0, 65535));
    // A system has at most four staves here, so only 0 to 3 can be real; most of the range -3 to
    // 14 names no stave.
    if (r.chance(3)) added.staveInGroup = int16_t(r.in(-3, 14));
    added.nAppend = RandomMarks(r, added.appenditures, added.left, added.top);
  }
  const int m = r.chance(10) ? r.in(500, 1000) : r.in(0, 150);
  for (int i = 0; i < m; ++i) {
    const int s = r.in(0, page.nStaves - 1);
    // The ordinary range is 1 to 74. The remaining 15 percent also reach negative types and types
    // up to 120.
    const int type = r.chance(85) ? r.in(1, 74) : r.in(-5, 120);
    symbol& y2 = page.symbolAt(s, type, r.chance(5) ? r.wild16(-500, 9000) : r.in(page.staves[s].left, page.staves[s].right),
                               r.in(-5, 60), r.in(-3, 18), r.in(-3, 18),
                               r.chance(20) ? r.in(INT32_MIN / 2, INT32_MAX / 2) : r.in(0, 40));
    y2.dodgy = int16_t(r.chance(90) ? r.in(-5, 5) : r.in(6, 200));
    y2.voice = int16_t(r.in(-2, 6));
    y2.restFlag = uint8_t(r.in(0, 255));
    y2.sameTime = uint8_t(r.in(0, 255));
    y2.baseBonus = int16_t(r.in(0, 200));
    y2.link = r.in(-1000, 1000000);
    if (r.chance(3)) y2.staveInGroup = int16_t(r.in(-3, 14));
    y2.nAppend = RandomMarks(r, y2.appenditures, y2.left, y2.top);
  }
}

TEST_F(ConversionFuzzTest, RandomPagesConvertIntoSoundChannels) {
  const char* env = std::getenv("KANTELO_FUZZ_ROUNDS");
  const int rounds = env ? std::atoi(env) : 100;
  for (int round = 0; round < rounds; ++round) {
    // Adds the round to every failure reported inside this scope, including those raised within
    // the helper functions.
    SCOPED_TRACE("round " + std::to_string(round));
    asmtest::ResetReading();
    Rng r(uint32_t(20261214 + round));
    // These globals steer the conversion, so they are drawn before it runs. They come from the
    // same generator as the page and are drawn first, so one more setting here changes the page of
    // every round.
    readPage = r.in(1, 3);
    readSession.AdvancedCorrection = uint8_t(r.in(0, 1));
    g_ReadingUsingHNP = r.chance(20);
    CurrentScoreVersion = r.chance(20) ? 2 : OutputScoreVersion;
    readfix::Page page;
    RandomPage(r, page);
    // Counts the changes of system number down the page: staves in systems 0, 0, 1, 1, 1, 2 give
    // 3. The first stave always counts, which also keeps the comparison from reading before the
    // array.
    int systems = 0;
    for (int i = 0; i < page.nStaves; ++i)
      if (i == 0 || page.staves[i].system != page.staves[i - 1].system) ++systems;
    ASSERT_TRUE(asmtest::ConvertPage(page));
    asmtest::ExpectChannelsSound(systems);
    if (HasFailure()) break;
  }
}

}  // namespace
