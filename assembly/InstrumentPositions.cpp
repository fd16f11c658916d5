#include "assembly/InstrumentPositions.h"

#include <algorithm>

#include "assembly/ChannelWriter.h"
#include "records/ScoreDocument.h"
#include "platform/Msgs.h"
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

  // 7. Each system's staves take positions in order, leaving room for the staves after them.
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
    i = j;
  }
  return true;
}
