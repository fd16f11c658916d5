#include "assembly/InstrumentPositions.h"

#include <algorithm>
#include <vector>

#include "assembly/ChannelWriter.h"
#include "records/ScoreDocument.h"
#include "platform/Msgs.h"
#include "reading/EngineView.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

namespace {

// The stave's height lies below the small-stave threshold of its line count.
bool smallStave(const stave& s) {
  const int lines = std::clamp<int>(s.lines, 0, 6);
  return s.bottom - s.top < smallstavethreshold[lines].load(std::memory_order_relaxed);
}

bool positionMatches(int p, const stave& s) {
  if (StaveNumLines[p] != s.lines) return false;
  if (TabStave[p] != (s.kind == kStaveTablature)) return false;
  return s.kind == kStaveFewLines || SmallStave[p] == smallStave(s);
}

// The lengths of the runs of staves whose barlines join them, top to bottom, for the n staves of
// engine system `system`; empty when the engine's view does not know the system's joins.
std::vector<int> joinedRuns(int system, int n) {
  if (!g_EngineView.fromModel || system < 0 || system >= int(g_EngineView.systems.size()))
    return {};
  const EngineSystem& es = g_EngineView.systems[size_t(system)];
  if (es.nStaves != n || int(es.barlinesJoinBelow.size()) != n) return {};
  std::vector<int> runs;
  for (int k = 0; k < n;) {
    int end = k;
    while (end + 1 < n && es.barlinesJoinBelow[size_t(end)]) ++end;
    runs.push_back(end - k + 1);
    k = end + 1;
  }
  return runs;
}

// Channels for a system with fewer staves than the page's fullest one, whose staves match the
// fullest system's positions one by one (position p holding its stave p - 1): each run of staves
// joined by their barlines (a piano's two staves) takes, in order, the first run of as many
// joined positions that matches it stave by stave, so that a piano playing alone before a voice
// enters keeps the piano's channels. False, with nothing set, when the joins are not known or
// some run finds no such place; the staves then go to the channels of their positions.
bool joinedChannels(const stave* system, int n, int fullestSystem, int fullestCount,
                    int16_t* channels) {
  const std::vector<int> runs = joinedRuns(system[0].system, n);
  const std::vector<int> places = joinedRuns(fullestSystem, fullestCount);
  if (runs.empty() || places.empty()) return false;
  std::vector<int> taken(size_t(n), -1);
  size_t place = 0;
  int stave = 0, position = 1;  // the first position of places[place]
  for (int length : runs) {
    bool found = false;
    for (; place < places.size() && !found; position += places[place++]) {
      if (places[place] != length) continue;
      found = true;
      for (int k = 0; k < length && found; ++k) found = positionMatches(position + k, system[stave + k]);
      if (found)
        for (int k = 0; k < length; ++k) taken[size_t(stave + k)] = position + k;
    }
    if (!found) return false;
    stave += length;
  }
  for (int k = 0; k < n; ++k) channels[k] = int16_t(taken[size_t(k)]);
  return true;
}

}  // namespace

bool TT_Instrument() { return false; }

bool processInstruments(text16* shortTexts, int* nShort, text256* longTexts, int* nLong,
                        stave* staves, int* count) {
  const int n = std::clamp(*count, 0, kPageMaxStaves);

  // 1. Channels needed: one per stave of the fullest system, and the page texts.
  int largest = 0, fullest = 0;
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && staves[j].system == staves[i].system) ++j;
    if (j - i > largest) {
      largest = j - i;
      fullest = i;
    }
    i = j;
  }
  const int needed = n > 0 ? std::min(1 + largest, kLastStaveChannel + 1) : 0;

  // 2. More positions when needed; a one-page score follows its page.
  const int old = std::clamp(pageChannelCount(), 0, kLastStaveChannel + 1);
  if (needed > old)
    for (int p = old; p < needed; ++p) StaveInstrument[p][0] = 0;
  int channelCount = old;
  if (NumPages == 1 || needed > old) channelCount = needed;
  setPageChannelCount(channelCount);

  // 3.
  for (int i = 0; i < n; ++i) staves[i].inSystem = -1;

  // 5. Texts not yet used are classified again.
  if (n > 0) {
    for (int i = 0; i < *nShort; ++i)
      if (shortTexts[i].kind != kTextWrittenToBase) shortTexts[i].kind = 0;
    for (int i = 0; i < *nLong; ++i)
      if (longTexts[i].kind != kTextWrittenToBase) longTexts[i].kind = 0;
  }

  // 6. New positions take the attributes of the fullest system's staves.
  for (int p = old; p < channelCount; ++p) {
    CurlyBracketId[p] = ThickSqBracketId[p] = ThinSqBracketId[p] = 0;
    if (p == 0) {
      StaveNumLines[p] = 0;
      Msgs_Lookup(kMsgPageTextsName, StaveInstrument[0], kStaveNameUnits);
      InvisibleStave[p] = true;
      SmallStave[p] = false;
      TabStave[p] = false;
      continue;
    }
    const stave& s = staves[std::min(fullest + p - 1, n - 1)];
    StaveNumLines[p] = s.lines;
    InvisibleStave[p] = false;
    SmallStave[p] = s.kind != kStaveFewLines && p - 1 < largest && smallStave(s);
    TabStave[p] = s.kind == kStaveTablature;
  }

  // 7. Each system's staves take positions in order, leaving room for the staves after them;
  // then the channels they are written to: their positions, except in a system with fewer staves
  // than the fullest, where staves joined by barlines keep the channels of the fullest system's
  // joined staves.
  std::fill(std::begin(g_StaveChannel), std::end(g_StaveChannel), int16_t(0));
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && staves[j].system == staves[i].system) ++j;
    const int inSystem = j - i;
    int next = 1;
    for (int k = 0; k < inSystem; ++k) {
      stave& s = staves[i + k];
      const int high = channelCount - (inSystem - k);
      const bool tab = s.kind == kStaveTablature;
      int taken = -1;
      for (int p = next; p <= high && taken < 0; ++p)
        if (positionMatches(p, s)) taken = p;
      if (taken < 0) {
        taken = next;
        for (int p = next + 1; p <= high; ++p)
          if (TabStave[p] == tab) {
            taken = p;
            break;
          }
      }
      s.inSystem = int16_t(taken);
      next = taken + 1;
    }
    if (inSystem < largest && largest == channelCount - 1)
      joinedChannels(staves + i, inSystem, staves[fullest].system, largest, g_StaveChannel + i);
    i = j;
  }
  return true;
}
