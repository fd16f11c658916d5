/*
 * Decodes and builds the packed objects of a stave channel and checks that a whole channel holds
 * together. The low three bits of an object's first byte choose how getnumbytes finds its length;
 * objectLengthWithin bounds that length by the bytes left, and ChannelWalker and checkChannel step
 * on by it. The field decoders take a pointer to one object and do no bounds check of their own,
 * so the object's length must be checked before they run. Version 3 is the border between one-byte
 * and two-byte text lengths.
 */
#include "document/StaveChannel.h"

#include <algorithm>
#include <cstring>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "records/ScoreDocument.h"
#include "document/UndoRing.h"

// The length field of a text does not count its header: in version 3 the length bytes 04 01 mean 4
// + 256 + 3 = 263 bytes. No result is below 1, so a walk by these lengths moves forward.
int32_t getnumbytes(const uint8_t* o, uint8_t version) {
  switch (o[0] & 7) {
    case kClassBarline:
    case kClassKeySig:
      return 1;
    case kClassClef:
    case kClassTimeSig:
    case kClassRest:
      return 2;
    case kClassNote:
      return 5 + (o[0] >> 3);
    case kClassGroup:
      return 5;
    default:  // kClassText
      if (version < 3) return o[1] + 2;
      return (o[1] + 256 * o[2]) + 3;
  }
}

int32_t getnumbytes(const uint8_t* object) { return getnumbytes(object, CurrentScoreVersion); }

int32_t objectLengthWithin(const uint8_t* o, int32_t available, uint8_t version) {
  if (available < 1) return -1;
  // This must come before getnumbytes, which reads the length bytes: a version 3 text with 2 bytes
  // left would otherwise be read past its end.
  if ((o[0] & 7) == kClassText && available < textHeaderSize(version)) return -1;
  int32_t n = getnumbytes(o, version);
  return n <= available ? n : -1;
}

bool objectDeleted(const uint8_t* o) {
  switch (o[0] & 7) {
    case kClassTimeSig:
      return (o[1] & 0x80) != 0;
    case kClassGroup:
      return ((o[0] >> 3) & 0x0F) == kGroupDeleted;
    default:
      return false;
  }
}

bool RelativeText(int subtype) {
  switch (subtype) {
    case 0: case 1: case 2: case 3: case 4:
    case 9: case 10: case 12:
    case 21: case 22: case 23:
      return true;
    default:
      return false;
  }
}

// Some subtypes, such as 14, 16 and 24, are in neither list, so a false answer here does not make
// a text relative.
bool AbsoluteText(int subtype) {
  switch (subtype) {
    case 5: case 6: case 7: case 8:
    case 17: case 20: case 25:
      return true;
    default:
      return false;
  }
}

int resolveNegativeFlag8(uint8_t v) { return (v & 0x80) ? -int(v & 0x7F) : int(v & 0x7F); }

int resolveNegativeFlag16(uint16_t v) { return (v & 0x8000) ? -int(v & 0x7FFF) : int(v & 0x7FFF); }

int objptrDisp(const uint8_t*) { return -1; }

// Clamping keeps the magnitude out of the sign bit: -5 becomes 0x85 and 200 becomes 0x7F. Zero is
// written as 0x00.
uint8_t signedOffsetByte(int value) {
  value = std::clamp(value, -127, 127);
  return value < 0 ? uint8_t(0x80 | -value) : uint8_t(value);
}

// ---- class 0 ----

int barlineExportType(uint8_t first) {
  // An object of another class gives the same 0 as barline subtype 0, so callers that need the
  // difference must test the class.
  if ((first & 7) != kClassBarline) return 0;
  int sub = first >> 3;
  if (sub <= 8) return sub;
  if (sub >= 16 && sub <= 18) return sub - 7;
  return 0;
}

int barlineChoiceByte(int choice) {
  static const int kBytes[7] = {0x00, 0x30, 0x38, -1, 0x10, 0x18, 0x20};
  return (choice >= 0 && choice < 7) ? kBytes[choice] : -1;
}

// ---- class 1 ----

int clefStaffLine(int code) {
  static const int kLines[11] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 3, 0};
  return (code >= 0 && code <= 10) ? kLines[code] : -1;
}

// A pair is the clef code times 8 plus class 1, then the octave bits: choice 4 gives 0x09 and 4,
// which is code 1 with octave field 4. A refused choice leaves `out` untouched.
bool clefChoiceBytes(int choice, uint8_t out[2]) {
  static const uint8_t kChoices[17][2] = {
      {0x09, 0}, {0x21, 0}, {0x29, 0}, {0x39, 0}, {0x09, 4}, {0x09, 2}, {0x09, 1}, {0x01, 0}, {0x11, 0},
      {0x19, 0}, {0x29, 1}, {0x39, 2}, {0x39, 1}, {0x31, 0}, {0x49, 0}, {0x41, 0}, {0x51, 0}};
  if (choice < 0 || choice >= 17) return false;
  out[0] = kChoices[choice][0];
  out[1] = kChoices[choice][1];
  return true;
}

// ---- class 2 ----

int keySignatureValue(uint8_t first) {
  // Bits 4-6 are the count and bit 3 the direction: 0x12 gives -1, 0x1A gives +1.
  int count = (first >> 4) & 7;
  return (first & 0x08) ? count : -count;
}

int keyChoiceByte(int index) {
  if (index < 0 || index > 14) return -1;
  // One step of the index changes the count in bits 4-6 by one: index 0 gives 0x72, index 6 gives
  // 0x12, and above the middle index 8 gives 0x1A and index 14 gives 0x7A.
  if (index < 7) return 114 - 16 * index;
  if (index == 7) return 0x02;
  return 16 * index - 102;
}

// ---- class 3 ----

void timeSigBytes(int numerator, int code, bool invisible, bool symbol, uint8_t out[2]) {
  // The numerator has five bits: 4 gives 0x23, while 32 would wrap round to 0x03.
  out[0] = uint8_t(numerator * 8 + 3);
  out[1] = uint8_t(code + (invisible ? 8 : 0) + (symbol ? 32 : 0));
}

// For 4/4 the beat code is 5, so the bar is 4 * 32 * 8 = 1024 units.
int32_t timeSigBarUnits(const uint8_t* o) { return timeSigNumerator(o) * (1 << timeSigBeatCode(o)) * 8; }

// ---- class 4 ----

int32_t valueIn128ths(int beatCode, int dots) {
  // Beat code 5 with two dots gives 32 + 16 + 8 = 56. At code 0 a dot adds nothing, because 1 / 2
  // is 0.
  int32_t add = int32_t(1) << beatCode;
  int32_t total = add;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    total += add;
  }
  return total;
}

// ---- class 5 ----

void multirestBytes(int bars, int voice, uint8_t out[2]) {
  // The low four bits of the count go into the first byte and the rest into the second: 20 bars
  // give 0x4D and 1, plus the voice in bits 6-7. The 13 is class 5 with the multirest bit.
  out[0] = uint8_t(bars * 16 + 13);
  out[1] = uint8_t((bars >> 4) + 64 * voice);
}

// ---- class 7 ----

int32_t textLengthField(const uint8_t* o, uint8_t version) {
  return version < 3 ? o[1] : o[1] + 256 * o[2];
}

int32_t textPrefixSize(int subtype) {
  // Subtype 12 is also a relative text, so it has to be caught before that test gives it 2 bytes.
  if (subtype == kTextExtraByte) return 3;
  if (RelativeText(subtype) || subtype == kTextInstruction) return 2;
  if (AbsoluteText(subtype)) return 4;
  return -1;
}

bool textBytes(const uint8_t* o, uint8_t version, int32_t* offset, int32_t* byteCount) {
  if ((o[0] & 7) != kClassText) return false;
  int32_t prefix = textPrefixSize(o[0] >> 3);
  if (prefix < 0) return false;
  int32_t field = textLengthField(o, version);
  // Without this test a short field would give a negative byte count. A version 3 expression with
  // field 8 has its characters at offset 3 + 2 = 5 and takes 8 - 2 = 6 bytes.
  if (field < prefix) return false;
  *offset = textHeaderSize(version) + prefix;
  *byteCount = field - prefix;
  return true;
}

std::u16string textOf(const uint8_t* o, uint8_t version) {
  int32_t offset = 0, count = 0;
  if (!textBytes(o, version, &offset, &count)) return {};
  const uint8_t* p = o + offset;
  std::u16string text;
  if (version >= 3) {
    text.reserve(size_t(count / 2));
    // Characters are byte pairs, low byte first; an odd last byte is dropped.
    for (int32_t i = 0; i + 1 < count; i += 2) text.push_back(char16_t(p[i] | (p[i + 1] << 8)));
  } else {
    std::string bytes(reinterpret_cast<const char*>(p), size_t(count));
    text = AnsiToUnicode(bytes.c_str());
  }
  return text;
}

// An expression holds (65535 - 2) / 2 = 32766 characters in version 3 and 255 - 2 = 253 below it.
int32_t maxTextCharacters(int subtype, uint8_t version) {
  int32_t prefix = textPrefixSize(subtype);
  if (prefix < 0) return 0;
  int32_t room = maxTextLengthField(version) - prefix;
  return version < 3 ? room : room / 2;
}

// For "ab" as an expression in version 3 the field is 2 + 4 = 6 and the object is 07 06 00, the
// two prefix bytes and four character bytes. `prefix` must not point into `out`, which is cleared
// before the prefix is copied.
bool buildTextObject(int subtype, const uint8_t* prefix, const std::u16string& text, uint8_t version,
                     std::basic_string<uint8_t>& out) {
  int32_t prefixSize = textPrefixSize(subtype);
  if (prefixSize < 0 || subtype < 0 || subtype > 31) return false;
  std::basic_string<uint8_t> chars;
  if (version >= 3) {
    for (char16_t u : text) {
      chars.push_back(uint8_t(u & 0xFF));
      chars.push_back(uint8_t(u >> 8));
    }
  } else {
    // The text goes in as a zero-terminated string, so below version 3 it ends at its first zero
    // character.
    const char* ansi = UnicodeToAnsi(text.c_str());
    chars.assign(reinterpret_cast<const uint8_t*>(ansi), std::strlen(ansi));
  }
  // A length that does not fit the field would wrap and misdescribe every later object.
  int64_t field = int64_t(prefixSize) + int64_t(chars.size());
  if (field > maxTextLengthField(version)) return false;
  out.clear();
  out.push_back(uint8_t(subtype << 3 | kClassText));
  out.push_back(uint8_t(field & 0xFF));
  if (version >= 3) out.push_back(uint8_t(field >> 8));
  out.append(prefix, size_t(prefixSize));
  out.append(chars);
  return true;
}

std::u16string visibleText(const std::u16string& text) {
  std::u16string shown;
  // This is a flag, not a depth: one closing code ends the hiding however many codes opened it,
  // and a sequence left open hides the rest of the text.
  bool inSequence = false;
  for (char16_t c : text) {
    if (c == 0x13 || c == 0x15) {
      inSequence = true;
      continue;
    }
    if (c == 0x14 || c == 0x16) {
      inSequence = false;
      continue;
    }
    if (inSequence) continue;
    if (c < 32 || (c >= 127 && c <= 159)) continue;
    shown.push_back(c);
  }
  return shown;
}

GuitarChord decodeGuitarChord(const uint8_t* d) {
  GuitarChord g{};
  g.showDiagram = (d[0] & 1) != 0;
  g.showName = (d[0] & 2) != 0;
  g.baseFret = (d[0] >> 2) & 0x0F;
  // Six 3-bit string values packed from bit 6 of d0 through d2, string 1 lowest.
  uint32_t packed = uint32_t(d[0] >> 6) | uint32_t(d[1]) << 2 | uint32_t(d[2]) << 10;
  for (int s = 0; s < 6; ++s) g.strings[s] = int((packed >> (3 * s)) & 7);
  g.root = d[3] & 0x1F;
  // The type is split over two bytes: d3 = 0xA5 and d4 = 0x0A give root 5, type 5 + 2 * 8 = 21 and
  // bass 1.
  g.type = (d[3] >> 5) | ((d[4] & 7) << 3);
  g.bass = d[4] >> 3;
  return g;
}

void removeGuitarDiagram(uint8_t* o, uint8_t version) {
  uint8_t* offsets = o + textHeaderSize(version);
  uint8_t* data = offsets + 2;
  data[0] &= uint8_t(~1u);
  offsets[0] = signedOffsetByte(resolveNegativeFlag8(offsets[0]));
  // The byte is decoded first because adding 8 to the raw byte would go wrong for negative
  // offsets: 0x85 is -5 and becomes 3.
  offsets[1] = signedOffsetByte(resolveNegativeFlag8(offsets[1]) + 8);
}

// The x bytes 0A 80 mean -10 and give -50 page units, while the y byte 8A means +10 and gives 50.
Hairpin decodeHairpin(const uint8_t* d) {
  auto xValue = [](uint8_t lo, uint8_t hi) {
    int magnitude = lo | ((hi & 0x7F) << 8);
    return (hi & 0x80) ? -magnitude : magnitude;
  };
  // The y bytes carry the sign the other way round: bit 7 set is positive.
  auto yValue = [](uint8_t b) { return (b & 0x80) ? int(b & 0x7F) : -int(b & 0x7F); };
  Hairpin h{};
  h.startX = xValue(d[0], d[1]) * 5;
  h.startY = yValue(d[2]) * 5;
  h.endX = xValue(d[3], d[4]) * 5;
  h.endY = yValue(d[5]) * 5;
  h.spread = d[6] * 10;
  return h;
}

// ---- walking ----

bool ChannelWalker::next() {
  if (atEnd()) return false;
  int32_t n = objectLength();
  if (n < 0) return false;
  pos_ += n;
  return true;
}

ChannelCheck checkChannel(const uint8_t* data, int32_t length, uint8_t version) {
  ChannelCheck r;
  r.marksValid = true;
  if (length < 0) {
    r.marksValid = false;
    r.badOffset = 0;
    return r;
  }
  ChannelWalker w(data, length, version);
  uint8_t previous = 0;
  bool havePrevious = false;
  while (!w.atEnd()) {
    int32_t n = w.objectLength();
    // The walk cannot go on without a length. This offset replaces that of an earlier misplaced
    // mark, and `fits` stays false.
    if (n < 0) {
      r.badOffset = w.offset();
      return r;
    }
    uint8_t first = *w.object();
    if (first == kEndOfSystem) ++r.systems;
    if (first == kEndOfPage) ++r.pageMarks;
    if (first == kEndOfData) {
      ++r.dataMarks;
      // End of data only closes the last page.
      if (!havePrevious || previous != kEndOfPage || w.offset() + 1 != length) {
        r.marksValid = false;
        if (r.badOffset < 0) r.badOffset = w.offset();
      }
    }
    // This uses the first byte of the object before, so `previous` may be updated only afterwards.
    r.endsPage = first == kEndOfPage || (first == kEndOfData && havePrevious && previous == kEndOfPage);
    previous = first;
    havePrevious = true;
    ++r.objects;
    w.next();
  }
  r.fits = true;
  return r;
}

// ---- editor templates ----



void setupEditor() {
  // The templates are ready-made objects: 0x12 is a key of one flat, 23 25 is 4/4 with its symbol
  // bit set, and the group is a tuplet of 3 notes lasting 0x60 = 96 128ths.
  edbarlineBlock[0] = 0x00;
  edclefBlock[0] = 0x09;
  edclefBlock[1] = 0x00;
  edkeysigBlock[0] = 0x12;
  edtimesigBlock[0] = 0x23;
  edtimesigBlock[1] = 0x25;
  const uint8_t notes[5] = {0x04, 0x14, 0, 0, 0};
  std::memcpy(ednotesBlock, notes, sizeof notes);
  edrestBlock[0] = 0x55;
  edrestBlock[1] = 0x00;
  const uint8_t group[5] = {0x86, 0x60, 0x00, 0x03, 0x02};
  std::memcpy(edgroupingBlock, group, sizeof group);
  const uint8_t misc[4] = {0x07, 0, 0, 0};
  std::memcpy(edmiscBlock, misc, sizeof misc);
  resetUndoBuffer();
}

void sortNotes(uint8_t* bytes, int from, int to, int key, uint8_t* selection) {
  if (key > 2) return;
  auto field = [key](uint8_t b) { return key == 1 ? b >> 5 : b & 0x1F; };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // `to` is the last position included, as i + 1 reaches it. The strict comparison below also
    // ends the loop, since equal keys are not swapped back and forth.
    for (int i = from; i < to; ++i) {
      if (field(bytes[i]) <= field(bytes[i + 1])) continue;
      std::swap(bytes[i], bytes[i + 1]);
      swapped = true;
      // Entry 0 of the selection belongs to byte 5, the first after the chord's fixed bytes; the
      // bounds keep both entries within 0..31.
      if (selection && i - 5 >= 0 && i - 4 < 32) std::swap(selection[i - 5], selection[i - 4]);
    }
  }
}
