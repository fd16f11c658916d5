#include "document/ScoreMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "document/ScoreCopy.h"
#include "document/StaveChannel.h"
#include "host/memory/MacMemory.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"

namespace {

// One set of channel tables: the score's or the temporary one.
struct ChannelSet {
  uint8_t** area;
  Handle* handles;
  int32_t* used;
};

ChannelSet scoreSet(ScoreDocument& doc) {
  return {doc.manuscriptArea, doc.manuscriptArea_H, doc.manuscriptPtr};
}

ChannelSet temporarySet() { return {manuscriptAreaT, manuscriptAreaT_H, manuscriptPtrT}; }

void reportNoMemory() {
  char16_t text[256];
  Msgs_Lookup(kMsgNoChannelMemory, text, 256);
  Error_Report(kMsgNoChannelMemory, text);
}

bool validChannel(int channel) { return channel >= 0 && channel < kChannelEntries; }

// Grows, shrinks or makes the block of one channel; false when the block could not be given
// the size asked for (the caller reports).
bool resizeChannel(ChannelSet set, int c, int32_t n) {
  Handle& h = set.handles[c];
  if (!h || !set.area[c]) {
    Handle made = NewHandle(Size(n));
    if (!made) return false;
    if (h) DisposeHandle(h);
    HLock(made);
    h = made;
  } else {
    const Size have = GetHandleSize(h);
    Size want = have;
    if (n < 0) {
      want = have + Size(n);
      // Never cut into the channel's data.
      if (want < Size(set.used[c])) return false;
    } else if (have < Size(set.used[c]) + Size(n) + 4) {
      want = Size(set.used[c]) + Size(n) + 4;
      if (want > Size(std::numeric_limits<int32_t>::max())) return false;
    }
    if (want != have) {
      // A locked block cannot move; unlock it for the resize and lock it again after.
      HUnlock(h);
      SetHandleSize(h, want);
      HLock(h);
      if (GetHandleSize(h) != want) return false;
    }
  }
  set.area[c] = reinterpret_cast<uint8_t*>(*h);
  return true;
}

void disposeChannel(ChannelSet set, int c) {
  if (!validChannel(c)) return;
  if (set.handles[c] && set.area[c]) {
    HUnlock(set.handles[c]);
    DisposeHandle(set.handles[c]);
    set.handles[c] = nullptr;
    set.area[c] = nullptr;
  }
}

// Length of the object at `at` in a channel, or what is left of the channel when the object
// does not fit in it.
int32_t stepAt(const uint8_t* area, int32_t at, int32_t length, uint8_t version) {
  int32_t n = objectLengthWithin(area + at, length - at, version);
  return n < 0 ? length - at : n;
}

// Fills the page starts of channel c; `limitPages` stops at the page count the table holds.
// Returns the pages counted and whether a start beyond the table was met.
int rebuildChannelPages(ScoreDocument& doc, int c, bool* overflow) {
  if (overflow) *overflow = false;
  const uint8_t* area = doc.manuscriptArea[c];
  const int32_t length = area ? doc.manuscriptPtr[c] : 0;
  const uint8_t version = doc.CurrentScoreVersion;
  int pages = 1;
  doc.pageStart(1, c) = 0;
  int32_t at = 0;
  bool ended = false;
  while (at < length) {
    const uint8_t first = area[at];
    const int32_t n = stepAt(area, at, length, version);
    at += n;
    if (first != kEndOfPage) continue;
    if (at >= length || area[at] == kEndOfData) {
      // The last page: keep its end in the row after it.
      if (pages + 1 <= kMaxPages + 1) doc.pageStart(pages + 1, c) = at;
      ended = true;
      break;
    }
    if (pages == kMaxPages) {
      // The table holds no further page; its start is the end of the last page.
      doc.pageStart(kMaxPages + 1, c) = at;
      if (overflow) *overflow = true;
      ended = true;
      break;
    }
    ++pages;
    doc.pageStart(pages, c) = at;
  }
  if (!ended && pages + 1 <= kMaxPages + 1) doc.pageStart(pages + 1, c) = length;
  return pages;
}

// Moves the page starts of channel c for the pages after `page`, through the end of the last.
void shiftLaterPages(ScoreDocument& doc, int c, int page, int32_t delta) {
  const int lastRow = std::min(doc.NumPages + 1, kMaxPages + 1);
  for (int p = std::max(page + 1, 1); p <= lastRow; ++p) doc.pageStart(p, c) += delta;
}

// getstaveptrs, also telling whether the range is one system of the page: false when it had to
// be placed at the channel's end, or when finding it passed a page or data mark (the channel has
// fewer systems on that page).
bool systemRange(const ScoreDocument& doc, int page, int system, int c, int32_t& start,
                 int32_t& end) {
  const uint8_t* area = doc.manuscriptArea[c];
  const int32_t length = area ? doc.manuscriptPtr[c] : 0;
  const uint8_t version = doc.CurrentScoreVersion;
  auto pageOrDataMark = [&](int32_t at) { return area[at] == kEndOfPage || area[at] == kEndOfData; };
  bool onThePage = true;
  start = (page >= 1 && page <= kMaxPages + 1) ? doc.pageStart(page, c) : length;
  if (start < 0) start = length;
  if (system > 0) {
    int passed = 0;
    while (start < length && passed < system) {
      const uint8_t first = area[start];
      if (pageOrDataMark(start)) onThePage = false;
      start += stepAt(area, start, length, version);
      if (first == kEndOfSystem) ++passed;
    }
  }
  if (start >= length) {
    start = length - 1;
    end = length;
    return false;
  }
  end = start;
  // An empty system holds nothing; walking on would take in the next system's objects.
  if (area[start] == kEndOfSystem) return onThePage;
  do {
    if (pageOrDataMark(end)) onThePage = false;
    end += stepAt(area, end, length, version);
  } while (end < length && area[end] != kEndOfSystem);
  end = std::min(end, length);
  return onThePage;
}

}  // namespace

bool MoreManMem(ScoreDocument& doc, int channel, int32_t n) {
  if (!validChannel(channel) || !resizeChannel(scoreSet(doc), channel, n)) {
    reportNoMemory();
    return false;
  }
  return true;
}

bool MoreManMem(int channel, int32_t n) { return MoreManMem(g_Document, channel, n); }

bool MoreManMemT(int channel, int32_t n) {
  if (!validChannel(channel) || !resizeChannel(temporarySet(), channel, n)) {
    reportNoMemory();
    Mem_Compact();
    return false;
  }
  return true;
}

bool CopyScoreDocument(const ScoreDocument& from, ScoreDocument& to) {
  to.clear();
  for (int c = 0; c < kChannelEntries; ++c) {
    to.manuscriptPtr[c] = from.manuscriptPtr[c];
    if (!from.manuscriptArea[c]) continue;
    const int32_t used = std::max<int32_t>(from.manuscriptPtr[c], 0);
    if (!MoreManMem(to, c, std::max<int32_t>(used, 1))) {
      to.clear();
      return false;
    }
    std::memcpy(to.manuscriptArea[c], from.manuscriptArea[c], size_t(used));
  }
  std::copy(std::begin(from.PagePtr), std::end(from.PagePtr), to.PagePtr);
  to.NumPages = from.NumPages;
  to.CurrentPage = from.CurrentPage;
  std::memcpy(to.StaveInstrument, from.StaveInstrument, sizeof to.StaveInstrument);
  std::copy(std::begin(from.StaveNumLines), std::end(from.StaveNumLines), to.StaveNumLines);
  std::copy(std::begin(from.CurlyBracketId), std::end(from.CurlyBracketId), to.CurlyBracketId);
  std::copy(std::begin(from.ThickSqBracketId), std::end(from.ThickSqBracketId), to.ThickSqBracketId);
  std::copy(std::begin(from.ThinSqBracketId), std::end(from.ThinSqBracketId), to.ThinSqBracketId);
  std::copy(std::begin(from.TabStave), std::end(from.TabStave), to.TabStave);
  std::copy(std::begin(from.SmallStave), std::end(from.SmallStave), to.SmallStave);
  std::copy(std::begin(from.InvisibleStave), std::end(from.InvisibleStave), to.InvisibleStave);
  to.DocPageSizeX = from.DocPageSizeX;
  to.DocPageSizeY = from.DocPageSizeY;
  to.StaveSize = from.StaveSize;
  to.StaveWidth = from.StaveWidth;
  to.CurrentScoreVersion = from.CurrentScoreVersion;
  std::copy(std::begin(from.pageids), std::end(from.pageids), to.pageids);
  std::copy(std::begin(from.ScoreId), std::end(from.ScoreId), to.ScoreId);
  std::copy(std::begin(from.PageList), std::end(from.PageList), to.PageList);
  return true;
}

void DisposeManHandle(ScoreDocument& doc, int channel) { disposeChannel(scoreSet(doc), channel); }
void DisposeManHandle(int channel) { DisposeManHandle(g_Document, channel); }
void DisposeManHandleT(int channel) { disposeChannel(temporarySet(), channel); }

void getstaveptrs(const ScoreDocument& doc, int page, int system, int channel, int32_t& start,
                  int32_t& end) {
  systemRange(doc, page, system, channel, start, end);
}

void getstaveptrs(int page, int system, int channel, int32_t& start, int32_t& end) {
  getstaveptrs(g_Document, page, system, channel, start, end);
}

int setPageStat(ScoreDocument& doc, int channel) {
  if (!validChannel(channel) || channel >= kChannelSlots) return 0;
  return rebuildChannelPages(doc, channel, nullptr);
}

int setPageStat(int channel) { return setPageStat(g_Document, channel); }

void setPageStats(ScoreDocument& doc) {
  doc.NumPages = 1;
  for (int c = 0; c < kScoreChannels; ++c) {
    bool overflow = false;
    const int pages = rebuildChannelPages(doc, c, &overflow);
    doc.NumPages = std::max(doc.NumPages, pages);
    if (overflow) {
      Msgs_Report(0, kMsgTooManyPages);
      return;
    }
  }
}

void setPageStats() { setPageStats(g_Document); }

bool transferChannels(ScoreDocument& doc, int from, int to, int system) {
  if (!validChannel(from) || !validChannel(to) || from == to || from >= kChannelSlots ||
      to >= kChannelSlots) {
    return false;
  }
  int32_t fromStart, fromEnd, toStart, toEnd;
  const bool haveFrom = systemRange(doc, doc.CurrentPage, system, from, fromStart, fromEnd);
  const bool haveTo = systemRange(doc, doc.CurrentPage, system, to, toStart, toEnd);
  // A system missing from either channel cannot be moved without cutting into other data or
  // moving page marks.
  if (!haveFrom || !haveTo) {
    Msgs_Report(0, kMsgCannotMoveSystem);
    return false;
  }
  const int32_t moved = fromEnd - fromStart;
  if (!MoreManMem(doc, to, moved + 16)) {
    Msgs_Report(0, kMsgCannotMoveSystem);
    return false;
  }
  uint8_t* target = doc.manuscriptArea[to];
  uint8_t* source = doc.manuscriptArea[from];
  std::memmove(target + toStart + moved, target + toStart, size_t(doc.manuscriptPtr[to] - toStart));
  std::memcpy(target + toStart, source + fromStart, size_t(moved));
  doc.manuscriptPtr[to] += moved;
  shiftLaterPages(doc, to, doc.CurrentPage, moved);

  std::memmove(source + fromStart, source + fromEnd, size_t(doc.manuscriptPtr[from] - fromEnd));
  doc.manuscriptPtr[from] -= moved;
  shiftLaterPages(doc, from, doc.CurrentPage, -moved);
  return true;
}

bool transferChannels(int from, int to, int system) { return transferChannels(g_Document, from, to, system); }

void ClearMem(void* buffer, int32_t n) {
  if (buffer && n > 0) std::memset(buffer, 0, size_t(n));
}
