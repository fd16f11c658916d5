/*
 * Moves staves between channels, finds short instrument names and fits the page to its content. A
 * stave move works on the button tables `buttstave` and `buttgroup` together with the channel
 * data: staves in the way are pushed to free channels first, or two channels are exchanged, and
 * the buttons are then discarded to be built again. The border code measures boxes, staves and
 * name widths in pixels, moves them so that the margins start at zero, and then rewrites the
 * positions stored in the page's texts. Much of the state is global, such as the open document,
 * the page shown and the button tables, so the order of the steps matters.
 */
#include "document/StavePositions.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <utility>

#include "document/InstrumentAbbreviations.h"
#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/Neighbours.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/PageStoreLinks.h"
#include "platform/Msgs.h"
#include "records/PageStoreState.h"

namespace {

// The capacity bounds the search, so a name that fills its slot without a closing zero is not read
// past.
size_t unitsOf(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

std::u16string nameOfChannel(const ScoreDocument& doc, int channel) {
  const char16_t* name = doc.StaveInstrument[channel];
  return std::u16string(name, unitsOf(name, kStaveNameUnits));
}

// The end of page `page` in channel c: the next page's start, or the channel's end on the last.
int32_t pageEnd(const ScoreDocument& doc, int page, int c) {
  const int32_t length = doc.manuscriptPtr[c];
  // Without the test against kMaxPages the last possible page would look up a page start beyond
  // the allowed numbers.
  if (page < doc.NumPages && page + 1 <= kMaxPages) return std::min(doc.pageStart(page + 1, c), length);
  return length;
}

// Objects can be found only by stepping from the start of the channel, so the walk begins at 0
// even when `from` is later. A channel without memory counts as empty. An object that does not fit
// gives false, so a damaged channel is not treated as empty.
bool onlyStructureMarks(const ScoreDocument& doc, int c, int32_t from, int32_t to) {
  const uint8_t* area = doc.manuscriptArea[c];
  if (!area) return true;
  to = std::min(to, doc.manuscriptPtr[c]);
  ChannelWalker w(area, to, doc.CurrentScoreVersion);
  while (!w.atEnd()) {
    if (w.offset() >= from && !isStructureMark(*w.object())) return false;
    if (!w.next()) return false;
  }
  return true;
}

bool defaultIsStartStave(int entry) {
  if (entry < 0 || entry >= ninstbutts || entry >= kMaxInstrumentButtons) return false;
  const int channel = buttstave[entry];
  if (channel < 0 || channel >= kScoreChannels || channel >= OpenPageChannelCount()) return false;
  // A channel already used by an earlier button on this page has appeared before, so this entry
  // cannot be its start.
  for (int e = 0; e < entry; ++e) {
    if (buttstave[e] == channel) return false;
  }
  // The instrument appears here for the first time: nothing but marks before this page.
  const int page = std::clamp(g_Document.CurrentPage, 1, kMaxPages);
  return onlyStructureMarks(g_Document, channel, 0, g_Document.pageStart(page, channel));
}

// The result -1 stands for no channel; nameWidth then measures an empty name and falls back to its
// minimum width.
int defaultStaveChannel(int stave) {
  return (stave >= 0 && stave < ninstbutts) ? buttstave[stave] : -1;
}

// The stave records of a page: the page shown keeps those of its score page in `pagestaves`.
int staveCount(const readscanattr& page) {
  const int n = (&page == &openScan) ? pagenstaves : page.nStaves;
  return std::clamp(n, 0, kPageMaxStaves);
}
const StaveData* staveTable(const readscanattr& page) { return (&page == &openScan) ? pagestaves : page.staves; }
StaveData* staveTable(readscanattr& page) { return (&page == &openScan) ? pagestaves : page.staves; }

bool validEntry(int e) { return e >= 0 && e < ninstbutts && e < kMaxInstrumentButtons; }
bool entryInSystem(int e, int system) { return validEntry(e) && buttgroup[e] == system; }

// Start of system `system` of the current page in channel c.
int32_t systemStart(const ScoreDocument& doc, int c, int system) {
  int32_t start = 0, end = 0;
  getstaveptrs(doc, doc.CurrentPage, system, c, start, end);
  return std::max(start, 0);
}

// Swaps the data of two channels; with `settings` also the stave settings that belong to a
// position (line count, brackets, flags). Names always go with the data.
void exchangeWholeChannels(ScoreDocument& doc, int a, int b, bool settings) {
  // Pointers, handles and lengths change places and no music bytes are copied, so the cost does
  // not depend on the size of the channels. Calling it with a equal to b changes none of these.
  std::swap(doc.manuscriptArea[a], doc.manuscriptArea[b]);
  std::swap(doc.manuscriptArea_H[a], doc.manuscriptArea_H[b]);
  std::swap(doc.manuscriptPtr[a], doc.manuscriptPtr[b]);
  std::swap(doc.StaveInstrument[a], doc.StaveInstrument[b]);
  if (settings) doc.swapStaveSettings(a, b);
  setPageStat(doc, a);
  setPageStat(doc, b);
}

// Exchanges channels `from` and `to` before system `system` of the current page, then puts
// right any stave left out of order, pass by pass.
void exchangeChannels(ScoreDocument& doc, int from, int to, int system, int count) {
  for (int passes = 0;;) {
    const int32_t a1 = systemStart(doc, from, system);
    const int32_t a2 = systemStart(doc, to, system);
    const int32_t tail1 = std::max(doc.manuscriptPtr[from] - a1, 0);
    const int32_t tail2 = std::max(doc.manuscriptPtr[to] - a2, 0);
    // Room is found before any byte is copied, so a failure here leaves the music of this pass as
    // it was. The slot `count`, one past the channels in use, serves as scratch space.
    if (!MoreManMemT(count, tail2 + 16)) {
      Msgs_Report(0, kMsgNoTempChannel);
      return;
    }
    // A channel grows when the tail it receives, plus 16 spare bytes, is longer than the one it
    // gives away. With tails 60 and 50, `to` asks for 26 more bytes and `from` for 6.
    if ((tail2 < tail1 + 16 && !MoreManMem(doc, to, tail1 - tail2 + 16)) ||
        (tail1 < tail2 + 16 && !MoreManMem(doc, from, tail2 - tail1 + 16))) {
      DisposeManHandleT(count);
      Msgs_Report(0, kMsgCannotMoveSystem);
      return;
    }
    uint8_t* scratch = manuscriptAreaT[count];
    // The tail of `to` has to be saved first, because the next copy writes over it. The offsets a1
    // and a2 stay right even if growing a channel moved its memory, as the area pointers are read
    // again here.
    std::copy_n(doc.manuscriptArea[to] + a2, tail2, scratch);
    std::copy_n(doc.manuscriptArea[from] + a1, tail1, doc.manuscriptArea[to] + a2);
    std::copy_n(scratch, tail2, doc.manuscriptArea[from] + a1);
    doc.manuscriptPtr[to] = a2 + tail1;
    doc.manuscriptPtr[from] = a1 + tail2;
    DisposeManHandleT(count);

    // Each position now keeps its own data from the system on and the other's before it.
    exchangeWholeChannels(doc, from, to, false);
    for (int e = 0; e < ninstbutts && e < kMaxInstrumentButtons; ++e) {
      // The data before the system has changed channel, so buttons of earlier systems must follow
      // it. Buttons from this system on keep their numbers.
      if (buttgroup[e] >= system) continue;
      if (buttstave[e] == from) {
        buttstave[e] = to;
      } else if (buttstave[e] == to) {
        buttstave[e] = from;
      }
    }

    int outOfOrder = -1;
    // Within one system the channels must rise from button to button. The first one that does not
    // is exchanged next, with the channel just below its predecessor.
    for (int e = 1; e < ninstbutts && e < kMaxInstrumentButtons; ++e) {
      if (buttgroup[e] == buttgroup[e - 1] && buttstave[e] < buttstave[e - 1]) {
        outOfOrder = e;
        break;
      }
    }
    ++passes;
    if (outOfOrder < 0) return;
    // The limit ends a sequence of exchanges that never reaches a sorted order; the exchanges
    // already made stay.
    if (passes >= 200) {
      Msgs_Report(0, kMsgTooManyExchanges);
      return;
    }
    from = buttstave[outOfOrder];
    to = buttstave[outOfOrder - 1] + 1;
    if (to >= count) to = buttstave[outOfOrder - 1];
  }
}

void finishMove() {
  setSaved(false);
  // With the count at 0 validEntry refuses every entry, so the old button tables are not used
  // until they are set up again.
  ninstbutts = 0;
  ScoreWindowUpdateNow();
}

// A move stopped by a system that could not be moved: when staves in the way were moved before,
// the score has changed and the buttons no longer match it.
void endFailedMove(bool moved) {
  if (moved) finishMove();
}

// Moves of one stave call themselves once more when the staves in the way have to change
// channels first; this bounds the depth should the buttons never settle.
int g_moveDepth = 0;

int nameWidth(int stave, int channel, double factor, int dpi) {
  std::u16string name;
  if (channel >= 0 && channel < kChannelSlots) {
    // The first stave of a group shows the full name and the others the abbreviation, so the width
    // differs from stave to stave.
    name = isstartgroup(stave) ? nameOfChannel(g_Document, channel)
                               : std::u16string(GetInstrumentAbbreviation(channel));
  }
  const int minimum = int(10 / factor);  // 2 mm
  // The width is an estimate of dpi / 17 pixels per character. At 300 dpi eight characters give 8
  // * 300 / 17 = 141 pixels, a group member gets 30 more, and the minimum is 23.
  int width = std::max(minimum, int(name.size()) * dpi / 17);
  if (IsMemberOfGroup(stave)) width += dpi / 10;
  return width;
}

void contentBorders(const readscanattr& page, Rect& out, bool withBoxes) {
  // The limits start inside out so that the first box or stave replaces them. With neither, the
  // result stays inside out (left 16384, right -16384), so callers must make sure that there is
  // content.
  int left = 0x4000, top = 0x4000, right = -0x4000, bottom = -0x4000;
  if (withBoxes) {
    const int boxes = std::clamp<int>(page.nObjectRects, 0, kPageMaxObjectRects);
    for (int k = 0; k < boxes; ++k) {
      const int16_t* box = page.objectRects[k];
      // Boxes hold left, right, top, bottom in that order. A negative left edge marks one to leave
      // out here, and applyDocumentBorders does not move it either.
      if (box[0] < 0) continue;
      left = std::min<int>(left, box[0]);
      right = std::max<int>(right, box[1]);
      top = std::min<int>(top, box[2]);
      bottom = std::max<int>(bottom, box[3]);
    }
  }
  const int dpi = page.scannedDpi > 0 ? page.scannedDpi : 300;
  const double factor = 127.0 / dpi;
  const int staves = staveCount(page);
  for (int i = 0; i < staves; ++i) {
    const StaveData& st = staveTable(page)[i];
    const int width = nameWidth(i, staveChannelOfStave(i), factor, dpi);
    left = std::min(left, st.left - width);
    right = std::max<int>(right, st.right);
    // Half an inch is kept free above and below the staves.
    top = std::min(top, st.top - dpi / 2);
    bottom = std::max(bottom, st.bottom + dpi / 2);
  }
  auto to16 = [](int v) { return int16_t(std::clamp(v, -0x8000, 0x7FFF)); };
  out.left = to16(left);
  out.top = to16(top);
  out.right = to16(right);
  out.bottom = to16(bottom);
}

uint16_t toDocumentUnits(int pixels, double factor) {
  // The product is cut, not rounded, and clamped to what the two stored bytes can hold, so a
  // position left of or above the page becomes 0.
  return uint16_t(std::clamp<long>(long(pixels * factor), 0, 0xFFFF));
}

// Moves a stored position (document units) by the border, through half pixels, rounding up.
int movedPixel(int stored, double factor, int border) {
  // Half pixels keep precision until the border is taken off. At 300 dpi the factor is 127 / 300,
  // so a stored 101 gives 477 half pixels; a border of 20 leaves 437, rounded up to 438, which is
  // pixel 219.
  int half = int(2.0 * stored / factor) - 2 * border;
  half = std::max(half, 0);
  if (half & 1) ++half;
  return half / 2;
}

// The boxes and staves must already have been moved when this runs: positions taken from them are
// used as they are, while a position read from the text is moved by the border here. Four bytes
// are overwritten in place, so object lengths and page starts stay valid.
void rewritePagePositions(ScoreDocument& doc, readscanattr& page, int pageNumber, int left, int top,
                          double factor) {
  if (pageNumber < 1 || pageNumber > kMaxPages) return;
  const uint8_t version = doc.CurrentScoreVersion;
  const int32_t header = textHeaderSize(version);
  for (int c = 0; c < kScoreChannels; ++c) {
    uint8_t* area = doc.manuscriptArea[c];
    if (!area) continue;
    const int32_t begin = std::clamp(doc.pageStart(pageNumber, c), 0, doc.manuscriptPtr[c]);
    const int32_t end = pageEnd(doc, pageNumber, c);
    int32_t at = begin;
    while (at < end) {
      uint8_t* o = area + at;
      const int32_t n = objectLengthWithin(o, end - at, version);
      // Without a length the next object cannot be found, so the rest of this page in this channel
      // keeps its positions.
      if (n < 0) break;
      const int subtype = o[0] >> 3;
      const bool absolute = AbsoluteText(subtype);
      // The field must cover the four position bytes, otherwise the writes below would run into
      // the next object.
      if ((o[0] & 7) == kClassText && (absolute || subtype == kTextStaffPosition) &&
          textLengthField(o, version) >= 4) {
        int x = 0, y = 0;
        const int row = findDrawnObject(c, at);
        bool fromRecord = false;
        if (row >= 0 && absolute && row < page.nObjectRects && row < kPageMaxObjectRects) {
          x = std::max<int>(page.objectRects[row][0], 0);
          y = std::max<int>(page.objectRects[row][2], 0);
          fromRecord = true;
        } else if (row >= 0 && !absolute) {
          // A text of the staff position subtype takes the left and top of the stave it was drawn
          // on, not those of its own box.
          const int stave = drawnObjectStave(row);
          if (stave >= 0 && stave < staveCount(page)) {
            x = std::max<int>(staveTable(page)[stave].left, 0);
            y = std::max<int>(staveTable(page)[stave].top, 0);
            fromRecord = true;
          }
        }
        if (!fromRecord) {
          const int storedX = o[header] | (o[header + 1] << 8);
          const int storedY = o[header + 2] | (o[header + 3] << 8);
          x = movedPixel(storedX, factor, left);
          y = movedPixel(storedY, factor, top);
        }
        const uint16_t dx = toDocumentUnits(x, factor);
        const uint16_t dy = toDocumentUnits(y, factor);
        o[header] = uint8_t(dx & 0xFF);
        o[header + 1] = uint8_t(dx >> 8);
        o[header + 2] = uint8_t(dy & 0xFF);
        o[header + 3] = uint8_t(dy >> 8);
      }
      at += n;
    }
  }
}

}  // namespace

Hook<bool(int entry)> isstartstave{HookProvider::ScoreWindow, "isstartstave", defaultIsStartStave,
                                   HookDefault::Working};
Hook<int(int stave)> staveChannelOfStave{HookProvider::ScoreWindow, "staveChannelOfStave", defaultStaveChannel,
                                         HookDefault::Working};

// ---- instrument names ----

std::vector<InstrumentEntry> parseInstrumentTextTable(const uint8_t* data, size_t size) {
  // An entry is a name and an abbreviation, both closed by a zero, then bytes up to a 1, one more
  // byte, and optionally a 2 or 3 with one byte after it. A zero where a name should start ends
  // the table. An entry cut off by the end of the data is dropped and the ones before it are kept.
  std::vector<InstrumentEntry> entries;
  size_t at = 0;
  auto zeroString = [&](std::string& out) {
    const size_t start = at;
    while (at < size && data[at] != 0) ++at;
    if (at >= size) return false;
    out.assign(reinterpret_cast<const char*>(data + start), at - start);
    ++at;
    return true;
  };
  while (at < size && data[at] != 0) {
    std::string name, abbreviation;
    if (!zeroString(name) || !zeroString(abbreviation)) break;
    // Further bytes up to and including a byte 1, and one more.
    while (at < size && data[at] != 1) ++at;
    if (at >= size) break;
    at += 2;
    if (at < size && (data[at] == 2 || data[at] == 3)) at += 2;
    // The steps of two can pass the end of the data; such an entry is incomplete and is not added.
    if (at > size) break;
    InstrumentEntry e;
    e.name = AnsiToUnicode(name.c_str(), true);
    // An entry without a usable abbreviation is still added, but instAbbr passes over it when it
    // looks for a match.
    if (!abbreviation.empty() && abbreviation[0] != 1) {
      e.abbreviation = AnsiToUnicode(abbreviation.c_str(), true);
      e.hasAbbreviation = true;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool alphanumeric(char16_t c) {
  return Uni_isCJKalnum(c) || std::iswalnum(wint_t(c)) || IsAlphanumeric(c);
}

// The longest table name found at the start of a word is replaced, and the rest of the name stays.
// If the tables give "Cl." for "Clarinet", "Bass Clarinet 2" becomes "Bass Cl. 2". The result lies
// in the shared buffer `abbr`, so the next call overwrites it; a null name gives an empty text.
const char16_t* instAbbr(const char16_t* name) {
  const std::u16string given(name ? name : u"", name ? unitsOf(name, 0x7FFFFFFF) : 0);
  const String lowerName = String(given.c_str(), int(given.size())).ToLower();
  const std::u16string lower(lowerName.Text(), size_t(lowerName.Length()));

  const InstrumentEntry* best = nullptr;
  size_t bestLength = 0, bestAt = 0;
  for (const auto* table : {&instrtext, &instrtextD, &instrtextI}) {
    for (const InstrumentEntry& entry : *table) {
      const size_t length = entry.name.size();
      // Names no longer than the best so far are skipped, so among matches of equal length the
      // first one found wins, in the order of the three tables.
      if (length == 0 || length <= bestLength) continue;
      const String entryLower = String(entry.name.c_str(), int(length)).ToLower();
      const std::u16string key(entryLower.Text(), size_t(entryLower.Length()));
      size_t at = 0;
      // Only the start of a match is tied to a word. What follows it is kept, so the "s" of a
      // plural stays after the abbreviation.
      while (at + length <= lower.size()) {
        // Try the entry at the start of this word.
        if (lower.compare(at, length, key) == 0 && entry.hasAbbreviation) {
          best = &entry;
          bestLength = length;
          bestAt = at;
          break;
        }
        // The next word starts after a run of characters that are not alphanumeric.
        while (at < lower.size() && alphanumeric(lower[at])) ++at;
        while (at < lower.size() && !alphanumeric(lower[at])) ++at;
        if (at >= lower.size()) break;
      }
    }
  }

  std::u16string result;
  if (best) {
    result = given.substr(0, bestAt) + best->abbreviation + given.substr(bestAt + bestLength);
  } else {
    // Without a match each word is cut to three characters, with a point where something was left
    // out: "Alto-Sax" becomes "Alt.-Sax". Spaces and hyphens start a new word.
    size_t inWord = 0;
    for (size_t i = 0; i < given.size(); ++i) {
      const char16_t c = given[i];
      if (c == u' ' || c == u'-') {
        result.push_back(c);
        inWord = 0;
        continue;
      }
      ++inWord;
      if (inWord <= 3) result.push_back(c);
      if (inWord == 3 && i + 1 < given.size() && given[i + 1] != u' ' && given[i + 1] != u'-') {
        result.push_back(u'.');
      }
    }
  }
  // One unit is kept back for the closing zero, so a long result is cut.
  const size_t n = std::min(result.size(), size_t(kAbbrUnits - 1));
  std::copy_n(result.data(), n, abbr);
  abbr[n] = 0;
  return abbr;
}

// ---- stave channels ----

bool emptyStave(const ScoreDocument& doc, int channel) {
  // Channel 0 is refused, so it is never reported as empty.
  if (channel < 1 || channel >= OpenPageChannelCount() || channel >= kScoreChannels) return false;
  return onlyStructureMarks(doc, channel, 0, doc.manuscriptPtr[channel]);
}

bool emptyStave(int channel) { return emptyStave(g_Document, channel); }

bool instUsedAfterCurrentStaveInSystem(int channel) {
  const int cur = menuicon - 4;
  if (!validEntry(cur)) return false;
  // The search stops at the first button of another system, so the buttons of one system have to
  // stand next to each other in the tables.
  for (int e = cur + 1; entryInSystem(e, buttgroup[cur]); ++e) {
    if (buttstave[e] == channel) return true;
  }
  return false;
}

bool instUsedBeforeCurrentStaveInSystem(int channel) {
  const int cur = menuicon - 4;
  if (!validEntry(cur)) return false;
  for (int e = cur - 1; entryInSystem(e, buttgroup[cur]); --e) {
    if (buttstave[e] == channel) return true;
  }
  return false;
}

void doStaveButts() {
  SetupInstrumentButtons();
  ScoreWindowUpdateNow();
}

void transferStaveChannels(int from, int to) {
  if (from == to) return;
  ScoreDocument& doc = g_Document;
  const int cur = menuicon - 4;
  const int count = OpenPageChannelCount();
  // Channel 0 can be neither source nor target, and the current button must exist because its
  // system decides where the move starts.
  if (!validEntry(cur) || from < 1 || to < 1 || from >= count || to >= count || count > kScoreChannels) {
    return;
  }
  if (g_moveDepth > kScoreChannels) return;
  struct DepthGuard {
    DepthGuard() { ++g_moveDepth; }
    ~DepthGuard() { --g_moveDepth; }
  } guard;
  const int s = buttgroup[cur];

  // Exchange when the move crosses the first appearance of a stave.
  for (int e = 0; validEntry(e); ++e) {
    if (buttgroup[e] != s || buttstave[e] != to) continue;
    // On page 1 an exchange completes the move. On a later page the loop is only left, and the
    // move goes on below by pushing staves aside.
    if (isstartstave(cur) || isstartstave(e)) {
      if (doc.CurrentPage == 1) {
        exchangeChannels(doc, from, to, s, count);
        finishMove();
        return;
      }
      break;
    }
  }

  // The target is tested before any data moves, since after the transfer it would no longer be
  // empty.
  if (emptyStave(doc, to)) doc.copyStaveSettings(doc, from, to);
  // Set once a stave in the way has changed channel.
  bool moved = false;

  if (from < to) {
    const int next = cur + 1;
    if (entryInSystem(next, s) && buttstave[next] <= to) {
      // Making way takes as many free channels as the stave moves down. `sum` adds up the gaps
      // between neighbouring buttons until there are enough. With the stave on 2, target 4 and
      // others on 3, 4 and 8, `need` is 2, and the gap of 3 before 8 is sufficient.
      const int need = to - from;
      int sum = 0, previous = buttstave[cur], j = next, found = -1;
      for (; entryInSystem(j, s); ++j) {
        sum += buttstave[j] - previous - 1;
        if (sum >= need) {
          found = j;
          break;
        }
        previous = buttstave[j];
      }
      int lastPush, target;
      if (found >= 0) {
        lastPush = found - 1;
        // Channels beyond the need stay free next to the pushed staves. In the example the target
        // is 8 - 1 - (3 - 2) = 6, so 4 goes to 6 and 3 to 5, which clears 4.
        target = buttstave[found] - 1 - (sum - need);
      } else {
        const int last = j - 1;
        // With no wide enough gap between the buttons, the free channels after the last one count
        // too. With 8 channels and the last stave on 4 these are 5, 6 and 7.
        const int total = sum + count - 1 - buttstave[last];
        if (buttstave[last] >= count || total < need) {
          if (isstartstave(next)) {
            exchangeWholeChannels(doc, to, from + 1, true);
            buttstave[next] += 1;
            doStaveButts();
            transferStaveChannels(from, from + 1);
            ScoreWindowRedraw();
          } else {
            Msgs_Report(0, kMsgNoRoomBelow);
          }
          return;
        }
        lastPush = last;
        target = count - 1 - (total - need);
      }
      // The farthest stave moves first, so that each push goes to a channel that the staves of
      // this system have already left or never used.
      for (int e = lastPush; e >= next && buttstave[e] > from; --e) {
        if (!transferChannels(doc, buttstave[e], target, s)) return endFailedMove(moved);
        buttstave[e] = target;
        --target;
        moved = true;
      }
    }
  } else {
    const int previousEntry = cur - 1;
    if (entryInSystem(previousEntry, s) && buttstave[previousEntry] >= to) {
      // The same search upwards. With the stave on 6, target 4 and others on 5, 4 and 1, the gap
      // of 2 below 4 is enough: 4 goes to 2 and 5 to 3.
      const int need = from - to;
      int sum = 0, following = buttstave[cur], j = previousEntry, found = -1;
      for (; entryInSystem(j, s); --j) {
        sum += following - buttstave[j] - 1;
        if (sum >= need) {
          found = j;
          break;
        }
        following = buttstave[j];
      }
      int firstPush, target;
      if (found >= 0) {
        firstPush = found + 1;
        target = buttstave[found] + 1 + (sum - need);
      } else {
        const int first = j + 1;
        // Only channels from 1 on count as free at the top, hence the -1: a first stave on 4
        // leaves three.
        const int total = sum + buttstave[first] - 1;
        if (buttstave[first] <= 1 || total < need) {
          if (isstartstave(previousEntry)) {
            exchangeWholeChannels(doc, to, from - 1, true);
            buttstave[previousEntry] -= 1;
            doStaveButts();
            transferStaveChannels(from, from - 1);
            ScoreWindowRedraw();
          } else {
            Msgs_Report(0, kMsgNoRoomAbove);
          }
          return;
        }
        firstPush = first;
        target = total - need + 1;
      }
      // Upwards the order is turned round: the stave with the lowest channel moves first and
      // clears the way for the next.
      for (int e = firstPush; e <= previousEntry && buttstave[e] < from; ++e) {
        if (!transferChannels(doc, buttstave[e], target, s)) return endFailedMove(moved);
        buttstave[e] = target;
        ++target;
        moved = true;
      }
    }
  }

  doStaveButts();
  if (!transferChannels(doc, from, to, s)) return endFailedMove(moved);
  buttstave[cur] = to;
  finishMove();
}

void shiftStaveChannels(int from, int to) {
  const int count = OpenPageChannelCount();
  if (to > from) {
    const int need = to - from;
    int found = 0, c = -1;
    // `c` becomes the channel that gives the needed number of free ones below the stave. From 2 to
    // 4 with 3 and 5 taken, the free channels are 4 and 6, so `c` is 6.
    for (int ch = from + 1; ch < count; ++ch) {
      if (!instUsedAfterCurrentStaveInSystem(ch) && ++found == need) {
        c = ch;
        break;
      }
    }
    if (c > 0) {
      // The walk starts at the far end, where the target is free, and moves the nearest used
      // channel above into it. It ends once `from` itself has been moved.
      for (int t = c; t > from; --t) {
        if (instUsedAfterCurrentStaveInSystem(t)) continue;
        int k = t - 1;
        while (k > from && !instUsedAfterCurrentStaveInSystem(k)) --k;
        transferStaveChannels(k, t);
        if (k == from) break;
      }
    }
  } else if (to < from) {
    const int need = from - to;
    int found = 0, c = -1;
    for (int ch = from - 1; ch >= 0; --ch) {
      if (!instUsedBeforeCurrentStaveInSystem(ch) && ++found == need) {
        c = ch;
        break;
      }
    }
    // Channel 0 can be found by the search but is not a target, so nothing moves in that case.
    if (c > 0) {
      for (int t = c; t < from; ++t) {
        if (instUsedBeforeCurrentStaveInSystem(t)) continue;
        int k = t + 1;
        while (k < from && !instUsedBeforeCurrentStaveInSystem(k)) ++k;
        transferStaveChannels(k, t);
        if (k == from) break;
      }
    }
  }
  // These steps run even if no free channel was found. Clearing the button count and the current
  // stave drops indexes that may no longer match the channels.
  ninstbutts = 0;
  currStave = -1;
  setupPageBorders();
  pagestore::storePageData(false, true, nullptr);
  ScoreWindowRedraw();
}

// ---- page borders ----

void getDocumentBorders(const readscanattr& page, Rect& out) { contentBorders(page, out, true); }

void getStaveBorders(const readscanattr& page, Rect& out) { contentBorders(page, out, false); }

void applyDocumentBorders(ScoreDocument& doc, readscanattr& page, int pageNumber) {
  // Both boxes and staves are required: with neither, the measured borders would be inside out.
  if (!g_AutoPageMarginsCurrentScore || page.nObjectRects <= 0 || staveCount(page) <= 0) return;
  const int dpi = page.scannedDpi > 0 ? page.scannedDpi : 300;
  // The conversion factor is global and is set before the early return below, so it follows this
  // page's resolution even when nothing moves.
  impixtomm0_2 = 254.0 / dpi * 0.5;
  const double factor = impixtomm0_2;

  Rect r;
  getDocumentBorders(page, r);
  // Dividing by 2 * factor treats the border settings as tenths of a millimetre. At 300 dpi a
  // setting of 100 gives 118 pixels, about 10 mm. The settings are in the order top, left, bottom,
  // right.
  int left = r.left - int(g_PageBorder[1] / (2 * factor));
  int top = r.top - int(g_PageBorder[0] / (2 * factor));
  int right = r.right + int(g_PageBorder[3] / (2 * factor));
  int bottom = r.bottom + int(g_PageBorder[2] / (2 * factor));

  const int32_t width = int32_t((right - left) * factor);
  const int32_t height = int32_t((bottom - top) * factor);
  // A page that already starts at zero and has this size is left alone, so its stored positions
  // are not converted and rounded again.
  if (left == 0 && top == 0 && width == page.pageWidth && height == page.pageHeight) return;
  // The offset may come from a received file: it is moved without overflowing.
  page.pageOffsetX = int32_t(int64_t(page.pageOffsetX) + left);
  page.pageOffsetY = int32_t(int64_t(page.pageOffsetY) + top);
  page.pageWidth = width;
  page.pageHeight = height;

  auto shifted = [](int v, int by) { return int16_t(std::clamp(v - by, -0x8000, 0x7FFF)); };
  const int boxes = std::clamp<int>(page.nObjectRects, 0, kPageMaxObjectRects);
  for (int k = 0; k < boxes; ++k) {
    int16_t* box = page.objectRects[k];
    if (box[0] < 0) continue;
    box[0] = shifted(box[0], left);
    box[1] = shifted(box[1], left);
    box[2] = shifted(box[2], top);
    box[3] = shifted(box[3], top);
  }
  const int staves = staveCount(page);
  for (int i = 0; i < staves; ++i) {
    StaveData& st = staveTable(page)[i];
    st.left = shifted(st.left, left);
    st.right = shifted(st.right, left);
    st.centreX = shifted(st.centreX, left);
    st.top = shifted(st.top, top);
    st.bottom = shifted(st.bottom, top);
    // The top at the right end stays as it is: the stored page data keeps it unmoved and
    // adds the page offset only to the other fields when it is read back.
    st.centreTop = shifted(st.centreTop, top);
  }
  moveDrawnStaves(top);
  movePageImageOffset(-left, -top);

  // This has to follow the moves above, because it reads the moved boxes and staves, and it needs
  // the border to move texts that have no drawn record.
  rewritePagePositions(doc, page, pageNumber, left, top, factor);

  // Zoom and output size belong to the page on screen, so another page ends here. With zoom to fit
  // on and performance mode off, the changed page size calls for a new zoom, held between 0.1 and
  // 8.
  if (&page == &openScan) {
    if (!zoomToFitOn() || performanceModeOn()) {
      setOutputSize(true);
      ScoreWindowRedraw();
    } else {
      SetAbsoluteZoomFactor(std::clamp(GetFitToWindowZoomFactor(), 0.1, 8.0), true);
    }
  }
}

void applyDocumentBorders(readscanattr& page) {
  // The page being read has its own number; using the current page for it would rewrite the texts
  // of the wrong page.
  const int pageNumber = (&page == &readScan) ? CurrentReadPage() : g_Document.CurrentPage;
  applyDocumentBorders(g_Document, page, pageNumber);
}

void setupPageBorders() {
  // applyDocumentBorders tests the same switch; testing it here as well saves measuring the page
  // when automatic margins are off.
  if (!g_AutoPageMarginsCurrentScore) return;
  measureCurrentPage();
  applyDocumentBorders(openScan);
}
