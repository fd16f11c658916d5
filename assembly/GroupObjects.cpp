#include "assembly/GroupObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assembly/EasyMusic.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/Tuplets.h"
#include "platform/Choices.h"
#include "reading/ReadingArrays.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"

namespace {

constexpr int kSlotCount = 4;       // slurs and ties open at once in one channel
constexpr int kChordGroups = 16;    // slur groups remembered per chord for the duplicate test
constexpr int kMaxFingers = 10;

// What a channel keeps besides the offsets in GroupConversion (the pending beam group starts in
// `pendingBeam`, the span offsets of the open slurs in `openSlurs[0]`): an entry is valid only
// while its offset there is not -1, so a channel reset or a dropped stretch frees it.
struct ChannelGroups {
  int boxIndex[kVoices] = {};
  int count[kVoices] = {};
  int32_t units[kVoices] = {};
  int numberText[kVoices] = {-1, -1, -1, -1};
  int slur[kSlotCount] = {};
  int counter[kSlotCount] = {};
  bool tie[kSlotCount] = {};  // opened by a tie start (164)
  int voice[kSlotCount] = {};  // of the chord that opened it
  struct Started {
    int32_t offset;
    int endX;
  } started[kChordGroups] = {};
  int nStarted = 0;
};

ChannelGroups& state() {
  static ChannelGroups s;
  return s;
}

// The slurs of a score laid out again that were still open when a system of the page ended, with
// their span offset in their channel and the chords counted after their own so far, in the order
// they were opened: a slur end of the same voice in a later system of the page closes the latest.
struct CarriedSlur {
  int channel;
  int32_t offset;
  int counter;
  int voice;
};
constexpr int kMaxCarriedSlurs = 32;
struct CarriedSlurs {
  CarriedSlur slur[kMaxCarriedSlurs];
  int count = 0;
};

CarriedSlurs& carried() {
  static CarriedSlurs c;
  return c;
}

int* slotOffsets(GroupConversion& g) { return g.openSlurs[0]; }

int voiceOf(int v) { return v & (kVoices - 1); }

// Opens room and moves the channel's bytes from `at` on by `n`, keeping every offset that lies
// after `at` in step.
bool insertBytes(GroupConversion& g, int32_t at, const uint8_t* bytes, int32_t n) {
  if (!channelRoom(g, g.channel, n)) return false;
  uint8_t* base = channelBytes(g);
  const int32_t len = channelLength(g);
  std::copy_backward(base + at, base + len, base + len + n);
  std::copy(bytes, bytes + n, base + at);
  manuscriptPtrT[g.channel] += n;
  if (g.barStart > at) g.barStart += n;
  for (int& v : g.pendingBeam)
    if (v > at) v += n;
  for (auto& voice : g.openSlurs)
    for (int& s : voice)
      if (s > at) s += n;
  ChannelGroups& st = state();
  for (int k = 0; k < st.nStarted; ++k)
    if (st.started[k].offset >= at) st.started[k].offset += n;
  CarriedSlurs& cs = carried();
  for (int k = 0; k < cs.count; ++k)
    if (cs.slur[k].channel == g.channel && cs.slur[k].offset > at) cs.slur[k].offset += n;
  return true;
}

}  // namespace

uint8_t signedMagnitude(int v) {
  if (v < 0) return uint8_t(0x80 + std::min(-v, 127));
  return uint8_t(std::min(v, 127));
}

int32_t CalcUnits(int value, int dots, int32_t base) {
  int32_t u = value < 6 ? base >> (5 - value) : base << (value - 5);
  int32_t add = u;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    u += add;
  }
  return u;
}

// --- Mark iteration ---------------------------------------------------------------------------

namespace {

bool slurMark(int t) { return t == 162 || t == 163 || t == 164 || t == 167 || t == 168; }
bool hairpinMark(int t) { return t == 160 || t == 161 || t == 165 || t == 166; }

int nextMark(const appenditure* marks, int nMarks, int& link, int pass, int& position,
             const slurtie* slurs, const hairpin* hairpins, int lastOfPass1) {
  nMarks = std::clamp(nMarks, 0, kMaxAppenditures);
  for (int m = std::max(position, 0); m < nMarks; ++m) {
    const int t = marks[m].type;
    const bool taken = pass == 0 ? (t >= 165 && t <= 168)
                                 : ((t >= 144 && t <= lastOfPass1) || t == 176 || t == 192 ||
                                    (t >= 208 && t <= 215));
    if (!taken) continue;
    const int32_t l = marks[m].link;
    // Links are checked against the arrays the reading task allocates for a page.
    if (slurMark(t) &&
        (!slurs || l < 0 || l >= kSlurtiesAllocated || slurs[l].apex == kSlurDropped))
      continue;
    // A hairpin is made of two line records; the first carries the joined bit.
    if (hairpinMark(t) && (!hairpins || l < 0 || l >= kHairpinsAllocated ||
                           !(hairpins[l].flags & kHairpinLinked)))
      continue;
    link = l;
    position = m + 1;
    return t;
  }
  position = nMarks;
  return -1;
}

}  // namespace

int sthAttached(const note* notes, int i, int& link, int pass, int& position, const slurtie* slurs,
                const hairpin* hairpins) {
  return nextMark(notes[i].appenditures, notes[i].nAppend, link, pass, position, slurs, hairpins,
                  164);
}

int sthAttachedSymbol(const symbol* symbols, int i, int& link, int pass, int& position,
                      const slurtie* slurs, const hairpin* hairpins) {
  return nextMark(symbols[i].appenditures, symbols[i].nAppend, link, pass, position, slurs,
                  hairpins, 163);
}

// --- Tuplets --------------------------------------------------------------------------------

namespace {

bool writeMarkTuplet(GroupConversion& g, int32_t link, int voice, int x0, int x1, int y0, int y1) {
  const int a = link & 0xFF;
  const int n = (link >> 8) & 0xFF;
  const int s = std::clamp(link >> 16, 0, 13);
  const int32_t A = int32_t(a) << s;
  const uint8_t bytes[5] = {0x86, uint8_t(A & 0xFF), uint8_t(((A >> 8) & 0x3F) + voiceOf(voice) * 64),
                            uint8_t(readSession.BracketTuplets ? n + 0x80 : n), uint8_t((1 << s) - 1)};
  if (!writeObject(g, bytes, 5)) return false;
  addObjectBox(x0, x1, y0, y1);
  return true;
}

}  // namespace

void setTupletNumberText(GroupConversion&, int voice, int text) {
  state().numberText[voiceOf(voice)] = text;
}

bool sealTuplet(GroupConversion& g, int voice) {
  ChannelGroups& st = state();
  const int v = voiceOf(voice);
  const int32_t start = g.pendingBeam[v];
  const int text = st.numberText[v];
  const int count = st.count[v];
  g.pendingBeam[v] = -1;
  st.numberText[v] = -1;
  if (start < 0 || text < 0 || !g.texts16 || !g.nTexts16 || text >= *g.nTexts16) return true;
  const text16& t = g.texts16[text];
  if (t.text[0] != char16_t(u'0' + count) || count < 2) return true;
  // The object takes the form every reader of tuplet groups expects: the sounding length in
  // 128ths, and the written unit of its notes in 128ths minus one.
  const int32_t written = st.units[v];
  const int32_t unit = std::max(1, written / count);
  const int32_t length = TupletDuration(count, written);
  const uint8_t bytes[5] = {0x86, uint8_t(length & 0xFF), uint8_t(v * 64 + ((length >> 8) & 0x3F)),
                            uint8_t(count), uint8_t(std::min(unit - 1, 255))};
  if (!insertBytes(g, start, bytes, 5)) return false;
  const int at = st.boxIndex[v];
  const int before = readScan.nObjectRects;
  insertObjectBox(at, t.left, t.right, t.top, t.bottom, 0);
  if (readScan.nObjectRects > before || at < kPageMaxObjectRects) {
    if (g.barBox > at) ++g.barBox;
    for (int o = 0; o < kVoices; ++o)
      if (o != v && g.pendingBeam[o] >= 0 && st.boxIndex[o] > at) ++st.boxIndex[o];
  }
  return true;
}

void countChordInGroups(GroupConversion& g, int noteIndex) {
  ChannelGroups& st = state();
  const note& n = g.notes[noteIndex];
  const int v = voiceOf(n.displacement);
  const bool beamStart = n.beamed && n.flagOrRightBeam;
  if (n.value < 5 && n.beamed && !beamStart && g.pendingBeam[v] >= 0) {
    ++st.count[v];
    st.units[v] += CalcshdsqUnits(n.value, n.dots);
  } else if (n.value < 5 && !n.beamed) {
  } else {
    sealTuplet(g, v);
  }
  if (n.value < 5 && beamStart) {
    g.pendingBeam[v] = channelLength(g);
    st.boxIndex[v] = std::max<int>(readScan.nObjectRects, 0);
    st.count[v] = 1;
    st.units[v] = CalcshdsqUnits(n.value, n.dots);
  }
  int* offsets = slotOffsets(g);
  for (int k = 0; k < kSlotCount; ++k)
    if (offsets[k] >= 0) ++st.counter[k];
  CarriedSlurs& cs = carried();
  for (int k = 0; k < cs.count; ++k)
    if (cs.slur[k].channel == g.channel) ++cs.slur[k].counter;
  st.nStarted = 0;
}

// --- Slurs, ties, tuplet marks, floating symbols of heads and rests ---------------------------

namespace {

// A slur end that closes no slur opened in this system: in a score laid out again it closes the
// latest slur of its voice carried from an earlier system of the page (an inner slur ends before
// the one around it), whose span becomes the chords strictly between (the span bytes must still
// be open, as that system left them).
void endCarriedSlur(GroupConversion& g, int voice) {
  CarriedSlurs& cs = carried();
  for (int k = cs.count - 1; k >= 0; --k) {
    const CarriedSlur c = cs.slur[k];
    if (c.channel != g.channel || c.voice != voice) continue;
    std::copy(cs.slur + k + 1, cs.slur + cs.count, cs.slur + k);
    --cs.count;
    if (c.offset < 1 || c.offset + 2 > channelLength(g) || c.counter < 1) return;
    uint8_t* group = channelBytes(g) + c.offset - 1;
    if ((group[0] != 0x8E && group[0] != 0xF6) || group[1] != 0xFF || group[2] != 0xFF) return;
    group[1] = uint8_t(std::min(c.counter - 1, 255));
    group[2] = 0;
    return;
  }
}

bool endSlur(GroupConversion& g, int s, int voice) {
  ChannelGroups& st = state();
  int* offsets = slotOffsets(g);
  for (int k = 0; k < kSlotCount; ++k) {
    if (offsets[k] < 0 || st.slur[k] != s) continue;
    if (st.counter[k] > 0) {
      uint8_t* span = channelBytes(g) + offsets[k];
      span[0] = uint8_t(st.counter[k] - 1);
      span[1] = 0;
    }
    offsets[k] = -1;
    return true;
  }
  if (g_FromTonquillFormat) endCarriedSlur(g, voice);
  return true;
}

bool startSlur(GroupConversion& g, int noteIndex, int type, int s) {
  ChannelGroups& st = state();
  note& head = g.notes[noteIndex];
  const slurtie& sl = g.slurs[s];
  const int width = head.right - head.left;
  for (int k = 0; k < st.nStarted; ++k)
    if (std::abs(st.started[k].endX - sl.x1) <= width) {
      channelBytes(g)[st.started[k].offset] = 0x8E;
      return true;
    }
  int* offsets = slotOffsets(g);
  int slot = -1;
  for (int k = 0; k < kSlotCount && slot < 0; ++k)
    if (offsets[k] < 0) slot = k;
  if (slot < 0) return true;
  if (type == 162 && head.value >= 7) {
    for (int i = 0; i < g.nNotes; ++i) {
      const note& o = g.notes[i];
      if (o.staveInGroup != head.staveInGroup || o.value >= 7) continue;
      const int nm = std::clamp<int>(o.nAppend, 0, kMaxAppenditures);
      bool ends = false;
      for (int m = 0; m < nm && !ends; ++m)
        ends = o.appenditures[m].type == 167 && o.appenditures[m].link == s;
      if (ends) {
        head.stemDown = o.stemDown;
        break;
      }
    }
  }
  const int gap = head.gap;
  uint8_t first = 0x8E;
  if (type == 163 || std::abs(head.top + gap / 2 - sl.y0) > 2 * gap) first = 0xF6;
  const int32_t at = channelLength(g);
  const uint8_t bytes[5] = {first, 0xFF, 0xFF, sl.apex, sl.bulge};
  if (!writeObject(g, bytes, 5)) return false;
  addObjectBox(sl.x0, sl.x1, sl.y0, sl.y1);
  offsets[slot] = at + 1;
  st.slur[slot] = s;
  st.tie[slot] = type == 164;
  st.voice[slot] = voiceOf(head.displacement);
  // A read page's 163 and 164 have no end note and count from their own chord. The slurs and ties
  // of a converted score end on a note of their own (167): like a 162 they count from 0, so that
  // the span bytes give the chords strictly between, as the slur timing reads them.
  st.counter[slot] = type == 162 || g_FromTonquillFormat ? 0 : 1;
  if (st.nStarted < kChordGroups) st.started[st.nStarted++] = {at, sl.x1};
  return true;
}

// A hairpin linked by mark 160 (crescendo) or 161 (diminuendo) from the chord or rest it leads to:
// written as the hairpin object, in front of that chord or rest, from its wedge record (start,
// end, the stave's middle y in `reserved`, the opening in the low byte of `flags`), which the
// re-layout builds from a score's hairpin and the hairpin linking of a read page from the wedge
// it found. Each figure is in millimetres: x from the head's left edge, y from the stave's middle
// (bit 7 set: above it, as the score draws it), the length from the start x.
bool writeHairpin(GroupConversion& g, int type, int32_t link, int anchorX) {
  if (type != 160 && type != 161) return true;
  const hairpin& hp = g.hairpins[link];
  const double mm = readSession.impixtomm0_2 / 5.0;  // page pixels to millimetres
  auto figure = [&](int pixels, int limit) {
    return std::clamp<long>(std::lround(pixels * mm), -limit, limit);
  };
  auto putX = [](uint8_t* out, long v) {
    const long m = std::abs(v);
    out[0] = uint8_t(m & 0xFF);
    out[1] = uint8_t(((m >> 8) & 0x7F) | (v < 0 ? 0x80 : 0));
  };
  auto yByte = [](long v) { return uint8_t(v < 0 ? (-v | 0x80) : v); };
  const int middle = hp.reserved;
  uint8_t bytes[3 + 7] = {};
  int at = 0;
  bytes[at++] = uint8_t(((type == 160 ? kTextCrescendo : kTextDiminuendo) << 3) | kClassText);
  bytes[at++] = 7;
  if (CurrentScoreVersion >= 3) bytes[at++] = 0;
  putX(bytes + at, figure(hp.x0 - anchorX, 0x7FFF));
  bytes[at + 2] = yByte(figure(hp.y0 - middle, 127));
  putX(bytes + at + 3, figure(hp.x1 - hp.x0, 0x7FFF));
  bytes[at + 5] = yByte(figure(hp.y1 - middle, 127));
  bytes[at + 6] = uint8_t(std::clamp<long>(std::lround(int(hp.flags & 0xFF) * mm), 0, 255));
  if (!writeObject(g, bytes, at + 7)) return false;
  const int open = int(hp.flags & 0xFF);
  addObjectBox(hp.x0, hp.x1, std::min(hp.y0, hp.y1) - open, std::max(hp.y0, hp.y1) + open);
  return true;
}

}  // namespace

bool sthAttached(GroupConversion& g, int noteIndex, int pass, bool firstHead) {
  int position = 0, link = 0;
  // A note starts one crescendo and one diminuendo at most: a wedge between two staves is found
  // beside each of them and linked to its note twice.
  bool wedgeWritten[2] = {false, false};
  for (;;) {
    const int t = sthAttached(g.notes, noteIndex, link, pass, position, g.slurs, g.hairpins);
    if (t < 0) return true;
    const note& n = g.notes[noteIndex];
    bool ok = true;
    if (t == 167) {
      ok = endSlur(g, link, voiceOf(n.displacement));
    } else if (t == 162 || ((t == 163 || t == 164) && firstHead)) {
      ok = startSlur(g, noteIndex, t, link);
    } else if (t == 192) {
      ok = writeMarkTuplet(g, link, n.displacement, n.left, n.right, n.top, n.bottom);
    } else if (t >= 208 && t <= 215) {
      ok = MakeFloatingSymbol(g, n.appenditures[position - 1]);
    } else if ((t == 160 || t == 161) && !wedgeWritten[t - 160]) {
      wedgeWritten[t - 160] = true;
      ok = writeHairpin(g, t, link, n.left);
    }
    if (!ok) return false;
  }
}

void endTiesAtSystemEnd(GroupConversion& g) {
  ChannelGroups& st = state();
  CarriedSlurs& cs = carried();
  int* offsets = slotOffsets(g);
  for (int k = 0; k < kSlotCount; ++k) {
    if (offsets[k] < 0) continue;
    if (st.tie[k]) {
      uint8_t* span = channelBytes(g) + offsets[k];
      span[0] = uint8_t(std::clamp(st.counter[k], 0, 255));
      span[1] = 0;
    } else if (cs.count < kMaxCarriedSlurs) {
      cs.slur[cs.count++] = {g.channel, offsets[k], st.counter[k], st.voice[k]};
    }
    offsets[k] = -1;
  }
}

void dropCarriedSlurs() { carried().count = 0; }

bool sthAttachedSymbol(GroupConversion& g, int symbolIndex) {
  int position = 0, link = 0;
  for (;;) {
    const int t = sthAttachedSymbol(g.symbols, symbolIndex, link, 1, position, g.slurs, g.hairpins);
    if (t < 0) return true;
    const symbol& s = g.symbols[symbolIndex];
    bool ok = true;
    if (t == 192) {
      const int y = s.staveTop - s.gap;
      ok = writeMarkTuplet(g, link, s.voice, s.left, s.right, y, y);
    } else if (t >= 208 && t <= 215) {
      ok = MakeFloatingSymbol(g, s.appenditures[position - 1]);
    } else if (t == 160 || t == 161) {
      ok = writeHairpin(g, t, link, s.left);
    }
    if (!ok) return false;
  }
}
