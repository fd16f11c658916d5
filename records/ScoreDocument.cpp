/*
 * Manages the life of a score's channel blocks and resets, exchanges and copies the values kept
 * beside them. Construction and clear() both end in the same empty state, and moving is built on
 * swap(), so a block has one owning document at a time. The stave helpers work on single channels
 * and leave the blocks alone.
 */
#include "records/ScoreDocument.h"

#include <utility>

#include "host/memory/MacMemory.h"
#include "records/PageRecord.h"

// The member initializers have already nulled the handles, so clear() frees nothing here and only
// sets the starting values that are not zero, such as five stave lines and ids of -1.
ScoreDocument::ScoreDocument() { clear(); }

ScoreDocument::~ScoreDocument() {
  for (int c = 0; c < kChannelEntries; ++c) {
    if (manuscriptArea_H[c]) {
      HUnlock(manuscriptArea_H[c]);
      DisposeHandle(manuscriptArea_H[c]);
    }
  }
}

ScoreDocument::ScoreDocument(ScoreDocument&& other) noexcept : ScoreDocument() { swap(other); }

ScoreDocument& ScoreDocument::operator=(ScoreDocument&& other) noexcept {
  if (this != &other) {
    // `taken` ends up with this document's former blocks and frees them when it goes out of scope;
    // `other` is already empty by then.
    ScoreDocument taken(std::move(other));
    swap(taken);
  }
  return *this;
}

// A member added to the struct must be added here too, or moves and loads would leave it behind.
// Arrays are exchanged element by element, so references bound to the members stay valid.
void ScoreDocument::swap(ScoreDocument& o) noexcept {
  using std::swap;
  swap(manuscriptArea, o.manuscriptArea);
  swap(manuscriptArea_H, o.manuscriptArea_H);
  swap(manuscriptPtr, o.manuscriptPtr);
  swap(PagePtr, o.PagePtr);
  swap(NumPages, o.NumPages);
  swap(CurrentPage, o.CurrentPage);
  swap(StaveInstrument, o.StaveInstrument);
  swap(StaveNumLines, o.StaveNumLines);
  swap(CurlyBracketId, o.CurlyBracketId);
  swap(ThickSqBracketId, o.ThickSqBracketId);
  swap(ThinSqBracketId, o.ThinSqBracketId);
  swap(TabStave, o.TabStave);
  swap(SmallStave, o.SmallStave);
  swap(InvisibleStave, o.InvisibleStave);
  swap(DocPageSizeX, o.DocPageSizeX);
  swap(DocPageSizeY, o.DocPageSizeY);
  swap(StaveSize, o.StaveSize);
  swap(StaveWidth, o.StaveWidth);
  swap(CurrentScoreVersion, o.CurrentScoreVersion);
  swap(pageids, o.pageids);
  swap(ScoreId, o.ScoreId);
  swap(PageList, o.PageList);
}

void ScoreDocument::clear() {
  for (int c = 0; c < kChannelEntries; ++c) {
    if (manuscriptArea_H[c]) {
      HUnlock(manuscriptArea_H[c]);
      DisposeHandle(manuscriptArea_H[c]);
    }
    // Nulling the handle keeps the destructor or a later clear() from disposing of the same block
    // twice.
    manuscriptArea_H[c] = nullptr;
    manuscriptArea[c] = nullptr;
    manuscriptPtr[c] = 0;
  }
  // Covers all 21 * 15 = 315 entries, the extra row after page 20 included.
  for (int32_t& v : PagePtr) v = 0;
  NumPages = 0;
  CurrentPage = 0;
  for (int c = 0; c < kChannelSlots; ++c) {
    for (char16_t& u : StaveInstrument[c]) u = 0;
    StaveNumLines[c] = 5;
    CurlyBracketId[c] = 0;
    ThickSqBracketId[c] = 0;
    ThinSqBracketId[c] = 0;
    TabStave[c] = false;
    SmallStave[c] = false;
    InvisibleStave[c] = false;
  }
  DocPageSizeX = 0;
  DocPageSizeY = 0;
  StaveSize = 0;
  StaveWidth = 0;
  CurrentScoreVersion = OutputScoreVersion;
  for (int p = 0; p < kMaxPages; ++p) {
    pageids[p] = -1;
    ScoreId[p] = -1;
    PageList[p] = PageListEntry{};
  }
}

// Neither index is checked: both must be 0..14.
void ScoreDocument::copyStaveSettings(const ScoreDocument& source, int from, int to) {
  StaveNumLines[to] = source.StaveNumLines[from];
  CurlyBracketId[to] = source.CurlyBracketId[from];
  ThickSqBracketId[to] = source.ThickSqBracketId[from];
  ThinSqBracketId[to] = source.ThinSqBracketId[from];
  TabStave[to] = source.TabStave[from];
  SmallStave[to] = source.SmallStave[from];
  InvisibleStave[to] = source.InvisibleStave[from];
}

void ScoreDocument::swapStaveSettings(int a, int b) {
  using std::swap;
  swap(StaveNumLines[a], StaveNumLines[b]);
  swap(CurlyBracketId[a], CurlyBracketId[b]);
  swap(ThickSqBracketId[a], ThickSqBracketId[b]);
  swap(ThinSqBracketId[a], ThinSqBracketId[b]);
  swap(TabStave[a], TabStave[b]);
  swap(SmallStave[a], SmallStave[b]);
  swap(InvisibleStave[a], InvisibleStave[b]);
}

int32_t ScoreDocument::channelLength(int c) const {
  // Channel 15 is valid here, though the stave settings stop at 14.
  if (c < 0 || c >= kChannelEntries) return 0;
  return manuscriptPtr[c];
}

int OpenPageChannelCount() { return openScan.scoreStaves; }
