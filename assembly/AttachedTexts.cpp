// Attached texts, guitar chord objects, floating-symbol groups, fingering objects and the base
// stave's titles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "assembly/ChordNames.h"
#include "assembly/GroupObjects.h"
#include "assembly/GuitarChords.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"

namespace {

// A link with this bit set indexes the long texts: 0x1003 is long text 3, while 3 is short text 3.
constexpr int kLongTextBit = 0x1000;
constexpr int kMaxFingers = 10;
// Before score version 3 a long text in the base stave keeps at most this many characters.
constexpr int kOldBaseTextUnits = 224;

// The fields text16 and text256 share, seen through one view.
struct TextView {
  // Null text marks an empty view. The text and kind pointers reach into the record itself, so
  // writing through a copy of the view still changes the record; the coordinates are copies.
  char16_t* text = nullptr;
  // Capacity of the text array, not the length of the text in it.
  int units = 0;
  uint16_t* kind = nullptr;
  int left = 0, top = 0, right = 0, bottom = 0, baseline = 0, info = 0;
  bool isShort = true;
};

template <class T>
TextView viewOf(T& t, int units, bool isShort) {
  return {t.text, units, &t.kind, t.left, t.top, t.right, t.bottom, t.anchorY, t.classification,
          isShort};
}

// The text a link names, or an empty view when it lies outside its array.
TextView linkedText(text16* s, int nShort, text256* l, int nLong, int32_t link) {
  if (link < 0) return {};
  if (link & kLongTextBit) {
    const int i = link & ~kLongTextBit;
    if (!l || i >= nLong) return {};
    return viewOf(l[i], kText256Units, false);
  }
  if (!s || link >= nShort) return {};
  return viewOf(s[link], kText16Units, true);
}

TextView linkedText(const GroupConversion& g, int32_t link) {
  return linkedText(g.texts16, g.nTexts16 ? *g.nTexts16 : 0, g.texts256, g.nTexts256 ? *g.nTexts256 : 0,
                    link);
}

// Stops at the capacity, so a text that fills its array needs no closing zero.
int textLength(const char16_t* t, int units) {
  int n = 0;
  while (n < units && t[n]) ++n;
  return n;
}

// Used texts and texts opened by the marker codes 0xFFFF or 0xFFFE are never written.
bool writable(const TextView& t) {
  return t.text && *t.kind != kTextWrittenToBase && t.text[0] != 0xFFFF && t.text[0] != 0xFFFE;
}

// Turns the kind stored in a note's text into the code writeAttachedText works with: kind 10
// becomes 16, the chord name case, and kind 11 becomes 17, the tuplet number case. Unlisted kinds
// pass through unchanged.
int mapNoteTextKind(int kind) {
  switch (kind) {
    case 6: return 20;
    case 7: return 21;
    case 8: return 22;
    case 9: return 24;
    case 10: return 16;
    case 11: return 17;
    case 13: return 19;
    case 15: return 23;
    case 16: return 31;
    case 19: return 25;
    case 20: return 26;
    case 21: return 27;
    case 23: return 28;
    default: return kind;
  }
}

// Steps through the marks one text per call. The caller starts position at 0 and passes it back
// untouched; it holds the index after the mark just returned, which is what moves the loop past
// texts that are left unused. At the end the result is -1.
int nextText(const appenditure* marks, int nMarks, int& link, int& position, const text16* s,
             int nShort, const text256* l, int nLong, bool ofNote) {
  nMarks = std::clamp(nMarks, 0, kMaxAppenditures);
  for (int m = std::max(position, 0); m < nMarks; ++m) {
    const int type = marks[m].type;
    if (type < 16 || type > 31) continue;
    // The casts only serve the view type; nothing is written through this view.
    const TextView t = linkedText(const_cast<text16*>(s), nShort, const_cast<text256*>(l), nLong,
                                  marks[m].link);
    if (!writable(t)) continue;
    link = marks[m].link;
    position = m + 1;
    // Notes take the code from the text's kind, symbols from the mark's own type.
    return ofNote ? mapNoteTextKind(*t.kind) : type;
  }
  position = nMarks;
  return -1;
}

// Text bytes as the score version stores them: 8-bit below version 3, UTF-16 little-endian from 3.
int putText(uint8_t* out, const char16_t* t, int n) {
  if (CurrentScoreVersion < 3) {
    // Only the low byte survives in the old format, so 0x2019 is stored as 0x19.
    for (int i = 0; i < n; ++i) out[i] = uint8_t(t[i]);
    return n;
  }
  for (int i = 0; i < n; ++i) {
    out[2 * i] = uint8_t(t[i] & 0xFF);
    out[2 * i + 1] = uint8_t(t[i] >> 8);
  }
  return 2 * n;
}

// First byte and length field of a class-7 object; returns the bytes written.
int putHeader(uint8_t* out, uint8_t first, int32_t length) {
  // The header is 2 bytes below version 3 and 3 bytes from it, so callers must go on from the
  // returned offset. A length of 300 is stored as 0x2C 0x01 in the newer form.
  out[0] = first;
  if (CurrentScoreVersion < 3) {
    out[1] = uint8_t(std::min<int32_t>(length, 255));
    return 2;
  }
  length = std::min<int32_t>(length, 65535);
  out[1] = uint8_t(length & 0xFF);
  out[2] = uint8_t(length >> 8);
  return 3;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

int staveMiddle(const GroupConversion& g) {
  const stave& s = g.staves[g.staveIndex];
  return (s.top + s.bottom) / 2;
}

// Key, chord type and bass of a chord name.
void parseChordName(const char16_t* name, int units, int& key, int& type, int& bass) {
  // One unit more than is ever copied, so the name handed to the parsers always ends in a zero.
  char16_t buf[kText16Units + 1] = {};
  const int n = std::min(textLength(name, units), kText16Units);
  std::copy(name, name + n, buf);
  key = type = bass = 0;
  int len = 0;
  const int k = isGuitarKey(buf, &len);
  // Without a recognised key all three results stay 0.
  if (k < 0) return;
  key = k;
  int tlen = 0;
  const int t = isGuitarChordType(buf + len, &tlen);
  type = t < 0 ? 0 : t;
  int blen = 0;
  const int b = isGuitarBassValue(buf + len + tlen, &blen);
  // A chord without a bass of its own gets its key as bass.
  bass = b < 0 ? key : b;
}

// Builds one chord object from an optional frame and a name. The result is false only when
// writeObject fails, and the box is recorded only after a successful write.
bool writeGuitarChord(GroupConversion& g, int dx, int dy, const guitarframe* frame,
                      const char16_t* name, int nameUnits, bool showName, int x0, int x1, int y0,
                      int y1) {
  uint8_t obj[16] = {};
  // Length 7 covers the two offset bytes and the five bytes skipped below.
  int p = putHeader(obj, 0x77, 7);
  obj[p++] = signedMagnitude(dx);
  obj[p++] = signedMagnitude(dy);
  p += 5;
  if (frame && frame->baseFret != 255) SetGuitarChordBlockSymbol(obj, true, frame);
  int key = 0, type = 0, bass = 0;
  parseChordName(name, nameUnits, key, type, bass);
  SetGuitarChordBlockText(obj, showName, key, type, bass);
  if (!writeObject(g, obj, p)) return false;
  addObjectBox(x0, x1, y0, y1);
  return true;
}

// A link that names no frame counts as nothing to write, not as a failure, so the caller carries
// on.
bool frameChord(GroupConversion& g, int32_t link, int anchorX) {
  if (!g.frames || !g.nFrames || link < 0 || link >= *g.nFrames) return true;
  const guitarframe& f = g.frames[link];
  char16_t name[kText16Units] = {};
  // The frame's spare field holds the chord name; when it is empty the chord is written with
  // showName false.
  std::memcpy(name, f.spare, sizeof name);
  const double k = impixtomm0_5();
  const int dx = roundAway((f.box[0] - anchorX) * k);
  // Rows grow downwards, so a frame whose bottom edge is above the stave's middle gets a positive
  // offset.
  const int dy = roundAway((staveMiddle(g) - f.box[3]) * k);
  const bool named = name[0] != 0;
  return writeGuitarChord(g, dx, dy, &f, name, kText16Units, named, f.box[0], f.box[2], f.box[1],
                          f.box[3]);
}

// Writes a text placed relative to its note or symbol and to the stave's middle. The offsets are
// cut towards zero here, unlike those of frames, which are rounded.
bool writeRelativeText(GroupConversion& g, int subtype, const TextView& t, int anchorX) {
  const double k = impixtomm0_5();
  const int dx = int((t.left - anchorX) * k);
  const int dy = int((staveMiddle(g) - t.baseline) * k);
  const int n = textLength(t.text, t.units);
  // Header, offsets and the optional info byte take at most 6 bytes, and a character at most 2, so
  // 8 + 2 * n is enough for either score version.
  std::vector<uint8_t> obj(8 + 2 * n);
  const int textBytes = CurrentScoreVersion < 3 ? n : 2 * n;
  // The subtype sits above the three class bits: 21 gives 0xAF. The length counts the two offsets,
  // and for subtype 12 the info byte too.
  int p = putHeader(obj.data(), uint8_t(subtype << 3 | 7), textBytes + (subtype == 12 ? 3 : 2));
  obj[p++] = signedMagnitude(dx);
  obj[p++] = signedMagnitude(dy);
  if (subtype == 12) obj[p++] = uint8_t(t.info & 0xFF);
  p += putText(obj.data() + p, t.text, n);
  if (!writeObject(g, obj.data(), p)) return false;
  addObjectBox(t.left, t.right, t.top, t.bottom);
  return true;
}

// Maps a text code to the object subtype. Subtype 0 is a real result (code 24), so callers must
// test for a negative value to find codes without one.
int relativeSubtype(int code) {
  switch (code) {
    case 19: return 1;
    case 20: return 21;
    case 21: return 22;
    case 22: return 23;
    case 23: return 24;
    case 24: return 0;
    case 25: return 9;
    case 26: return 10;
    case 27: return 12;
    case 28: return 4;
    default: return -1;
  }
}

// The default metronome mark as the clean-up makes it opens with a grey marker before the code 8.
bool isDefaultTempoMark(const TextView& t) {
  return t.isShort && (t.text[0] == 8 || (t.text[0] == u'~' && t.text[1] == 8));
}

// Writes one attached text of the given code; codes that write nothing leave the text unused.
bool writeAttachedText(GroupConversion& g, int code, int32_t link, int anchorX, int voice,
                       bool ofNote) {
  TextView t = linkedText(g, link);
  if (!t.text) return true;
  if (code == 16) {
    const double k = impixtomm0_5();
    const int dx = int((t.left - anchorX) * k);
    const double rawDy = (staveMiddle(g) - t.baseline) * k;
    // An offset of 2.6 becomes 3 on a note but 2 on a symbol.
    const int dy = ofNote ? roundAway(rawDy) : int(rawDy);
    *t.kind = kTextWrittenToBase;
    return writeGuitarChord(g, dx, dy, nullptr, t.text, t.units, true, t.left, t.right, t.top,
                            t.bottom);
  }
  if (code == 17) {
    // A tuplet number read as a long text has no voice group to join and stays unused.
    if (!t.isShort) return true;
    // Nothing is written at this point; the text's link is handed over under its voice and the
    // text counts as used.
    setTupletNumberText(g, voice, link);
    *t.kind = kTextWrittenToBase;
    return true;
  }
  // Code 23 is written for notes only; on a symbol the text stays unused.
  if (code == 23 && !ofNote) return true;
  const int subtype = relativeSubtype(code);
  if (subtype < 0) return true;
  // The mark is rewritten in place, so this has to come before writeRelativeText measures and
  // copies the text.
  if (code == 22 && isDefaultTempoMark(t))
    adjustDefaultTempoMark(t.text, t.units, g.numerator, g.denominator);
  *t.kind = kTextWrittenToBase;
  return writeRelativeText(g, subtype, t, anchorX);
}

// Writes the chord frames among the marks (type 176), stopping at the first failed write.
bool guitarChordsOf(GroupConversion& g, const appenditure* marks, int nMarks, int anchorX) {
  nMarks = std::clamp(nMarks, 0, kMaxAppenditures);
  for (int m = 0; m < nMarks; ++m)
    if (marks[m].type == 176 && !frameChord(g, marks[m].link, anchorX)) return false;
  return true;
}

}  // namespace

int textAttached(const note* notes, int i, int& link, int& position, const text16* shortTexts,
                 int nShort, const text256* longTexts, int nLong) {
  return nextText(notes[i].appenditures, notes[i].nAppend, link, position, shortTexts, nShort,
                  longTexts, nLong, true);
}

int textAttachedSymbol(const symbol* symbols, int i, int& link, int& position,
                       const text16* shortTexts, int nShort, const text256* longTexts, int nLong) {
  return nextText(symbols[i].appenditures, symbols[i].nAppend, link, position, shortTexts, nShort,
                  longTexts, nLong, false);
}

// Writes everything hung on one note, chord frames first and then the texts in mark order. False
// means a write failed; the objects written before it stay.
bool textAttached(GroupConversion& g, int noteIndex) {
  const note& n = g.notes[noteIndex];
  if (!guitarChordsOf(g, n.appenditures, n.nAppend, n.left)) return false;
  const int nShort = g.nTexts16 ? *g.nTexts16 : 0, nLong = g.nTexts256 ? *g.nTexts256 : 0;
  int position = 0, link = 0;
  for (;;) {
    const int code = textAttached(g.notes, noteIndex, link, position, g.texts16, nShort, g.texts256,
                                  nLong);
    if (code < 0) return true;
    // The fifth argument is used only for tuplet numbers, as the voice; notes supply their
    // displacement for it.
    if (!writeAttachedText(g, code, link, n.left, n.displacement, true)) return false;
  }
}

// Does the same for a symbol, with codes taken from the mark types and the symbol's own voice.
bool textAttachedSymbol(GroupConversion& g, int symbolIndex) {
  const symbol& s = g.symbols[symbolIndex];
  if (!guitarChordsOf(g, s.appenditures, s.nAppend, s.left)) return false;
  const int nShort = g.nTexts16 ? *g.nTexts16 : 0, nLong = g.nTexts256 ? *g.nTexts256 : 0;
  int position = 0, link = 0;
  for (;;) {
    const int code = textAttachedSymbol(g.symbols, symbolIndex, link, position, g.texts16, nShort,
                                        g.texts256, nLong);
    if (code < 0) return true;
    if (!writeAttachedText(g, code, link, s.left, s.voice, false)) return false;
  }
}

// Gathers the finger numbers of all heads of a chord into one object, ordered from the lowest on
// the page upwards. A chord without any writes nothing and still succeeds.
bool writeChordFingering(GroupConversion& g, const int* heads, int nHeads) {
  const int nShort = g.nTexts16 ? *g.nTexts16 : 0;
  int fingers[kMaxFingers];
  int centres[kMaxFingers];
  int count = 0;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int h = 0; h < nHeads; ++h) {
    int position = 0, link = 0;
    for (;;) {
      // No long texts are passed, so links to them come out empty and are skipped.
      const int code = textAttached(g.notes, heads[h], link, position, g.texts16, nShort, nullptr, 0);
      if (code < 0) break;
      // Texts beyond the tenth finger are passed over and stay unused.
      if (code != 31 || count == kMaxFingers) continue;
      text16& t = g.texts16[link];
      // Only "10" is read as two digits; otherwise the first character alone gives the number.
      const int number = (t.text[0] == u'1' && t.text[1] == u'0') ? 10 : int(t.text[0] - u'0');
      fingers[count] = number & 0x0F;
      centres[count] = (t.top + t.bottom) / 2;
      if (count == 0) {
        x0 = t.left, x1 = t.right, y0 = t.top, y1 = t.bottom;
      } else {
        x0 = std::min<int>(x0, t.left), x1 = std::max<int>(x1, t.right);
        y0 = std::min<int>(y0, t.top), y1 = std::max<int>(y1, t.bottom);
      }
      ++count;
      // Marking at once also keeps a text linked from two heads from being counted twice.
      t.kind = kTextWrittenToBase;
    }
  }
  if (count == 0) return true;
  // Lowest on the page first: the greatest centre y.
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && centres[j] > centres[j - 1]; --j) {
      // Both arrays move together so that each finger stays with its centre.
      std::swap(centres[j], centres[j - 1]);
      std::swap(fingers[j], fingers[j - 1]);
    }
  uint8_t obj[8] = {};
  int p = putHeader(obj, 0x7F, 5);
  // Two fingers share a byte, the first in the low half: 1, 2, 3 become 0x21 0x03. Ten fingers
  // fill the five bytes exactly, and unused halves stay 0.
  for (int i = 0; i < count; ++i) obj[p + i / 2] |= uint8_t(fingers[i] << (i % 2 ? 4 : 0));
  if (!writeObject(g, obj, p + 5)) return false;
  addObjectBox(x0, x1, y0, y1);
  return true;
}

// Writes the fixed 5-byte object of a floating symbol. Types 208 to 210 give 0xD6 with values 0 to
// 2, and 211 to 215 give 0xE6 with 0 to 4, so 213 becomes 0xE6 with 2. Other types are ignored
// without an error.
bool MakeFloatingSymbol(GroupConversion& g, const appenditure& mark) {
  const int type = mark.type;
  if (type < 208 || type > 215) return true;
  const uint8_t bytes[5] = {uint8_t(type <= 210 ? 0xD6 : 0xE6), 0, 0,
                            uint8_t(type <= 210 ? type - 208 : type - 211), 0};
  if (!writeObject(g, bytes, 5)) return false;
  addObjectBox(mark.left, mark.right, mark.top, mark.bottom);
  if (mark.link != -1) {
    TextView t = linkedText(g, mark.link);
    // The symbol stands for its linked text, which is marked as used so that it is not written as
    // a text as well.
    if (t.text) *t.kind = kTextWrittenToBase;
  }
  return true;
}

namespace {

// Also serves as the filter for the base stave: 0 means the kind does not belong there.
uint8_t baseSubtypeByte(int kind) {
  switch (kind) {
    case 1: return 0x2F;
    case 2: return 0x37;
    case 3: return 0x3F;
    case 4: return 0x47;
    case 17: return 0xCF;
    case 18: return 0x8F;
    default: return 0;
  }
}

// Appends straight to channel 0 without checking for space, so the caller must have reserved it.
void writeBaseText(TextView t) {
  int n = textLength(t.text, t.units);
  if (!t.isShort && CurrentScoreVersion < 3) n = std::min(n, kOldBaseTextUnits);
  uint8_t* out = manuscriptAreaT[0] + manuscriptPtrT[0];
  const int textBytes = CurrentScoreVersion < 3 ? n : 2 * n;
  // The kind is read here for the first byte, so it may only be overwritten once the object is
  // done. The extra 4 bytes are the two 16-bit coordinates.
  int p = putHeader(out, baseSubtypeByte(*t.kind), textBytes + 4);
  // Positions are absolute on the page, not relative to a stave: a scaled x of 300 is stored as
  // 0x2C 0x01.
  const int x = int(t.left * readSession.impixtomm0_2), y = int(t.baseline * readSession.impixtomm0_2);
  out[p++] = uint8_t(x & 0xFF);
  out[p++] = uint8_t((x >> 8) & 0xFF);
  out[p++] = uint8_t(y & 0xFF);
  out[p++] = uint8_t((y >> 8) & 0xFF);
  p += putText(out + p, t.text, n);
  manuscriptPtrT[0] += p;
  addObjectBox(t.left, t.right, t.top, t.bottom);
  *t.kind = kTextWrittenToBase;
}

}  // namespace

bool MakeInternalBaseStave(GroupConversion& g) {
  const int nShort = g.nTexts16 && g.texts16 ? *g.nTexts16 : 0;
  const int nLong = g.nTexts256 && g.texts256 ? *g.nTexts256 : 0;
  // Space is reserved once for every text, whether or not it will be written: 3 short and 2 long
  // texts ask for 240 + 1200 = 1440 bytes.
  const int32_t room = 80 * nShort + 600 * nLong;
  const bool failedBefore = g.outOfMemory;
  if (!channelRoom(g, 0, room)) {
    // Failing here leaves the out-of-memory state as it was before the call, so the only sign is
    // the false result.
    g.outOfMemory = failedBefore;
    return false;
  }
  for (int i = 0; i < nShort; ++i) {
    TextView t = viewOf(g.texts16[i], kText16Units, true);
    if (baseSubtypeByte(*t.kind) && t.text[0] != 0xFFFF && t.text[0] != 0xFFFE) writeBaseText(t);
  }
  for (int i = 0; i < nLong; ++i) {
    TextView t = viewOf(g.texts256[i], kText256Units, false);
    if (baseSubtypeByte(*t.kind) && t.text[0] != 0xFFFF && t.text[0] != 0xFFFE) writeBaseText(t);
  }
  return true;
}

// Replaces the mark with one that suits the time signature. Numerator 4 with beat code 5 gives the
// marker, 8, 4 and " = 100"; numerator 6 with the same code gives the marker, 8, 5, 7 and " = 33".
// Beat codes outside 4 to 6 leave the text alone.
void adjustDefaultTempoMark(char16_t* text, int units, int numerator, int beatCode) {
  if (beatCode < 4 || beatCode > 6) return;
  // 6, 9 and 12 count as compound, 3 does not.
  const bool compound = numerator % 3 == 0 && numerator != 3;
  char16_t made[16] = {u'~', 8};
  const char16_t* tail;
  int n = 2;
  if (beatCode == 6) {
    made[n++] = 5;
    tail = u" = 50";
  } else if (!compound) {
    made[n++] = beatCode == 5 ? 4 : 3;
    tail = beatCode == 5 ? u" = 100" : u" = 200";
  } else {
    made[n++] = beatCode == 5 ? 5 : 4;
    made[n++] = 7;
    tail = beatCode == 5 ? u" = 33" : u" = 66";
  }
  while (*tail) made[n++] = *tail++;
  // Filling the rest with zeros removes what is left of a longer old text.
  for (int i = 0; i < units; ++i) text[i] = i < n ? made[i] : 0;
}
