// The bytes of a stave channel: object classes, their lengths and fields, the structure marks,
// and a walker over a channel.
//
// Every object starts with a byte whose bits 0-2 give its class and bits 3-7 its subtype. Its
// length follows from its first bytes (`getnumbytes`); objects are packed end to end. Each
// system of a page ends with 0x80, each page with 0x88; 0x90 ends the data.
#pragma once
#include <cstdint>
#include <string>

// Structure marks (class 0, subtypes 16, 17, 18).
constexpr uint8_t kEndOfSystem = 0x80;
constexpr uint8_t kEndOfPage = 0x88;
constexpr uint8_t kEndOfData = 0x90;

enum StaveObjectClass : int {
  kClassBarline = 0,
  kClassClef = 1,
  kClassKeySig = 2,
  kClassTimeSig = 3,
  kClassNote = 4,
  kClassRest = 5,
  kClassGroup = 6,
  kClassText = 7,
};

inline int objectClass(uint8_t first) { return first & 7; }
inline int objectSubtype(uint8_t first) { return first >> 3; }
inline bool isStructureMark(uint8_t first) {
  return first == kEndOfSystem || first == kEndOfPage || first == kEndOfData;
}

// Image pixels to page units of 0.2 mm for the page being laid out: 127 / page dpi.
inline double impixtomm0_2 = 127.0 / 300.0;

// Length of the object at `object` in the stream version `version`. For class 7 the length field
// is one byte below version 3 and two bytes (little-endian) from version 3 on.
int32_t getnumbytes(const uint8_t* object, uint8_t version);
// The same in the version of the streams in memory (`CurrentScoreVersion`).
int32_t getnumbytes(const uint8_t* object);
// Length of the object at `object` when only `available` bytes are left in its channel, or -1
// when its header or its whole length does not fit.
int32_t objectLengthWithin(const uint8_t* object, int32_t available, uint8_t version);

// Size of a class-7 header (first byte and length field): 2 below version 3, 3 from version 3.
inline int32_t textHeaderSize(uint8_t version) { return version < 3 ? 2 : 3; }
// Largest value a class-7 length field holds in `version`.
inline int32_t maxTextLengthField(uint8_t version) { return version < 3 ? 0xFF : 0xFFFF; }

// A deleted time signature (byte 1 bit 7) or a deleted group (kind 15).
bool objectDeleted(const uint8_t* object);
// Text subtypes placed relative to a note or stave position, and those placed on the page.
bool RelativeText(int subtype);
bool AbsoluteText(int subtype);
// Sign-and-magnitude values: bit 7 (or 15) is the sign, the rest the magnitude.
int resolveNegativeFlag8(uint8_t value);
int resolveNegativeFlag16(uint16_t value);
// Objects carry no displacement.
int objptrDisp(const uint8_t* object);

// ---- class 0: barlines ----
// The export type of a barline byte: subtypes 0..8 as themselves, 16 -> 9, 17 -> 10, 18 -> 11,
// anything else 0. Types 0..8 end a bar, 9..11 are structure marks.
int barlineExportType(uint8_t first);
// First byte the barline command writes for its choices 0..6 (-1: choice 3 writes nothing).
int barlineChoiceByte(int choice);

// ---- class 1: clefs ----
inline int clefCode(const uint8_t* o) { return (o[0] >> 3) & 0x0F; }
inline int clefOctaveShift(const uint8_t* o) { return o[1] & 7; }
// Staff line of the clef (1 = bottom) by code, 0 for the percussion clef; -1 for a bad code.
int clefStaffLine(int code);
// The two bytes the clef command writes for its choices 0..16; false for another choice.
bool clefChoiceBytes(int choice, uint8_t out[2]);

// ---- class 2: key signatures ----
// +count for sharps, -count for flats (bits 3-6).
int keySignatureValue(uint8_t first);
// Byte the key command writes for index 0..14 (7 flats .. none .. 7 sharps); -1 otherwise.
int keyChoiceByte(int index);
// Only these are treated as key changes by editing and transposition.
inline bool isKeyChange(uint8_t first) { return (first & 0x87) == 2; }

// ---- class 3: time signatures ----
inline int timeSigNumerator(const uint8_t* o) { return o[0] >> 3; }
inline int timeSigBeatCode(const uint8_t* o) { return o[1] & 7; }
inline int timeSigDenominator(const uint8_t* o) { return 128 >> (o[1] & 7); }
inline bool timeSigInvisible(const uint8_t* o) { return (o[1] & 0x08) != 0; }
inline bool timeSigSymbol(const uint8_t* o) { return (o[1] & 0x20) != 0; }
inline bool timeSigDeleted(const uint8_t* o) { return (o[1] & 0x80) != 0; }
// The time-signature command's bytes.
void timeSigBytes(int numerator, int code, bool invisible, bool symbol, uint8_t out[2]);
// A bar of the signature in re-layout units (1024 per whole note).
int32_t timeSigBarUnits(const uint8_t* o);

// ---- class 4: notes and chords ----
inline int noteCount(const uint8_t* o) { return o[0] >> 3; }
// Sorts the note bytes at positions from..to of a chord object by line (key 0 or 2) or by
// tablature string (key 1); a key above 2 leaves them. Equal keys keep their order. With
// `selection` (the editor's selectedNote), the flags of entries i - 5 and i - 4 move with the
// bytes at i and i + 1.
void sortNotes(uint8_t* bytes, int from, int to, int key, uint8_t* selection = nullptr);
inline bool noteSameTime(const uint8_t* o) { return (o[1] & 1) != 0; }
inline int noteBeatCode(const uint8_t* o) { return (o[1] >> 2) & 0x0F; }
inline int noteDots(const uint8_t* o) { return o[1] >> 6; }
inline int noteCrossStave(const uint8_t* o) { return (o[2] >> 3) & 3; }
inline int noteMark(const uint8_t* o) { return o[2] >> 5; }
inline int noteHeadForm(const uint8_t* o) { return o[4] & 3; }
inline bool noteArrhythmic(const uint8_t* o) { return (o[4] & 0x04) != 0; }
inline int noteVoice(const uint8_t* o) { return (o[4] >> 3) & 3; }
inline bool noteStemDown(const uint8_t* o) { return (o[4] & 0x20) != 0; }
inline bool noteBeamed(const uint8_t* o) { return (o[4] & 0x40) != 0; }
inline bool noteBeamStart(const uint8_t* o) { return (o[4] & 0x80) != 0; }
// A note byte on a normal stave: line (staff step + 12) and accidental code.
inline int noteLine(uint8_t b) { return b & 0x1F; }
inline int noteAccidental(uint8_t b) { return b >> 5; }
// Duration in 128ths of a beat code (0..8) with 0..3 dots; each dot adds half the last addition.
int32_t valueIn128ths(int beatCode, int dots);

// ---- class 5: rests ----
inline bool restIsMultirest(const uint8_t* o) { return (o[0] & 0x08) != 0; }
inline int restBeatCode(const uint8_t* o) { return (o[0] >> 4) & 7; }
inline bool restSameTime(const uint8_t* o) { return (o[0] & 0x80) != 0; }
inline int restDots(const uint8_t* o) { return o[1] & 3; }
inline int restFermata(const uint8_t* o) { return (o[1] >> 2) & 3; }
inline bool restHidden(const uint8_t* o) { return (o[1] & 0x20) != 0; }
inline int restVoice(const uint8_t* o) { return o[1] >> 6; }
inline int multirestBars(const uint8_t* o) { return ((o[1] & 0x3F) << 4) | (o[0] >> 4); }
// The multirest the editor writes for 1..1023 bars in voice 0..3.
void multirestBytes(int bars, int voice, uint8_t out[2]);

// ---- class 6: groups ----
enum GroupKind : int {
  kGroupTuplet = 0,
  kGroupSlur = 1,
  kGroupTie = 2,
  kGroupPedal = 10,
  kGroupOrnament = 12,
  kGroupSlurNotTie = 14,
  kGroupDeleted = 15,
};
inline int groupKind(const uint8_t* o) { return (o[0] >> 3) & 0x0F; }
inline int groupVoice(const uint8_t* o) { return o[2] >> 6; }
// Tuplets and slurs: the 14-bit time in 128ths from byte 1 and byte 2 bits 0-5.
inline int32_t groupTime(const uint8_t* o) { return o[1] | ((o[2] & 0x3F) << 8); }
inline int tupletNotes(const uint8_t* o) { return o[3] & 0x7F; }
inline bool tupletBracket(const uint8_t* o) { return (o[3] & 0x80) != 0; }
inline int32_t tupletUnit(const uint8_t* o) { return o[4] + 1; }

// ---- class 7: texts and other objects ----
enum TextSubtype : int {
  kTextExpression = 0,
  kTextLyric = 1,
  kTextRehearsal = 4,
  kTextTitle = 5,
  kTextComposer = 6,
  kTextLyricist = 7,
  kTextCopyright = 8,
  kTextCoda = 9,
  kTextSegno = 10,
  kTextExtraByte = 12,
  kTextGuitarChord = 14,
  kTextFingering = 15,
  kTextStaffPosition = 16,
  kTextPage = 17,
  kTextCrescendo = 18,
  kTextDiminuendo = 19,
  kTextPageNumber = 20,
  kTextDynamic = 21,
  kTextTechnique = 22,
  kTextTempo = 23,
  kTextInstruction = 24,
  kTextSubtitle = 25,
};
// The length field of a class-7 object.
int32_t textLengthField(const uint8_t* object, uint8_t version);
// Bytes between the header and the text: 2 offset bytes for relative texts (3 for subtype 12),
// 4 position bytes for absolute texts; -1 for subtypes that hold no text.
int32_t textPrefixSize(int subtype);
// Where the characters of a text object begin (from the object's start) and how many bytes they
// take; false when the object holds no text or its length field is shorter than its prefix.
bool textBytes(const uint8_t* object, uint8_t version, int32_t* offset, int32_t* byteCount);
// Characters of a text object as UTF-16 (version 3 on) or widened 8-bit characters (below 3).
std::u16string textOf(const uint8_t* object, uint8_t version);
// Builds a text object of `subtype` with `text` after the prefix bytes `prefix` (offsets or
// position, textPrefixSize(subtype) bytes). Texts are UTF-16 little-endian from version 3 and
// one byte per character below it (characters above 0xFF become '?'). Returns false, building
// nothing, when the text does not fit the length field of that version.
bool buildTextObject(int subtype, const uint8_t* prefix, const std::u16string& text, uint8_t version,
                     std::basic_string<uint8_t>& out);
// The most characters a text of `subtype` can hold in `version`.
int32_t maxTextCharacters(int subtype, uint8_t version);

// Control codes: 0x13 and 0x15 open a sequence, 0x14 and 0x16 close it.
constexpr char16_t pCtrlCodeBegin = 0x13;
constexpr char16_t pCtrlCodeEnd = 0x14;
// The text as shown: every control sequence (opening to closing code) and every other control
// character (below 32, and 127 to 159) dropped.
std::u16string visibleText(const std::u16string& text);

// Guitar chord block (subtype 14): the five data bytes after the two offset bytes.
struct GuitarChord {
  bool showDiagram;
  bool showName;
  int baseFret;
  int strings[6];  // 7 = not played, 0..6 = fret above the base fret
  int root;
  int type;
  int bass;
};
GuitarChord decodeGuitarChord(const uint8_t* data5);
// Removing a diagram: clears the show-diagram bit and moves the offsets (x kept in -127..127, y
// raised by 8 and clamped to -127..127). `object` is the whole subtype-14 object.
void removeGuitarDiagram(uint8_t* object, uint8_t version);
// Fingering (subtype 15): finger i (0..9) of the five data bytes, 0 = none.
inline int fingeringDigit(const uint8_t* data5, int i) {
  return (i & 1) ? data5[i / 2] >> 4 : data5[i / 2] & 0x0F;
}
// Hairpins (subtypes 18 and 19): the seven data bytes in page units.
struct Hairpin {
  int startX, startY, endX, endY, spread;
};
Hairpin decodeHairpin(const uint8_t* data7);
// Writes a sign-and-magnitude offset byte (bit 7 = negative) for -127..127.
uint8_t signedOffsetByte(int value);

// ---- walking a channel ----
// Steps object by object through `length` bytes of a channel in `version`.
class ChannelWalker {
 public:
  ChannelWalker(const uint8_t* data, int32_t length, uint8_t version)
      : data_(data), length_(length), version_(version) {}
  // Offset and length of the object at the current position.
  int32_t offset() const { return pos_; }
  int32_t objectLength() const { return objectLengthWithin(data_ + pos_, length_ - pos_, version_); }
  const uint8_t* object() const { return data_ + pos_; }
  bool atEnd() const { return pos_ >= length_; }
  // Moves to the next object; false (position unchanged) at the end or when the current object
  // runs past the end of the channel.
  bool next();

 private:
  const uint8_t* data_;
  int32_t length_;
  uint8_t version_;
  int32_t pos_ = 0;
};

// What walking a whole channel finds.
struct ChannelCheck {
  bool fits = false;        // the objects end exactly at the channel's length
  bool marksValid = false;  // 0x90 stands only as the last object, directly after 0x88
  int32_t objects = 0;
  int32_t systems = 0;      // 0x80 marks
  int32_t pageMarks = 0;    // 0x88 marks
  int32_t dataMarks = 0;    // 0x90 marks
  int32_t badOffset = -1;   // where the walk failed, -1 when it did not
  // The last object is the end of a page (0x88), or the end of data (0x90) right after one. A
  // 0x88 byte inside the last object (a clef's `81 88`) does not count.
  bool endsPage = false;
  bool ok() const { return fits && marksValid; }
};
ChannelCheck checkChannel(const uint8_t* data, int32_t length, uint8_t version);

// ---- editor templates ----
inline uint8_t edbarlineBlock[2];
inline uint8_t edclefBlock[2];
inline uint8_t edkeysigBlock[1];
inline uint8_t edtimesigBlock[2];
inline uint8_t ednotesBlock[5 + 32];
inline uint8_t edrestBlock[24];
inline uint8_t edgroupingBlock[5];
inline uint8_t edmiscBlock[3 + 0xFFFF];
// Fills the eight templates and empties the undo ring. Runs once, at start-up.
void setupEditor();
