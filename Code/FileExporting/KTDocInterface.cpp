/*
 * Turns the packed bytes of score blocks into the values a NIFF or MusicXML writer needs, and
 * writes chord symbols, chord grids and tablature chords back into the score. Readers take a
 * pointer to the start of a block, pull out bit fields and map score codes to NIFF codes through
 * the tables at the top. Questions that depend on later blocks, such as beam, tie, tuplet and slur
 * lengths, go to a look-ahead reader started at the same block. Text layout follows the global
 * CurrentScoreVersion and tablature follows TabStave, so both must be set first. Texts handed out
 * through an `out` parameter are new arrays that the caller releases with delete[].
 */
#include "Code/FileExporting/KTDocInterface.h"

#include <cstring>
#include <string>

#include "Code/FileExporting/KTReaderReadAhead.h"
#include "Code/FileExporting/MIDITables.h"
#include "document/NiffWriterError.h"
#include "Code/FileExporting/NoteDef.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "assembly/ChordNames.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"

namespace {

// Denominator of each beat type 0..8 (1/128 .. 1/1, 2/1).
constexpr int32_t kBeatTypeDenominator[9] = {128, 64, 32, 16, 8, 4, 2, 1, 1};

// NIFF clef shape and staff step of the clef types 0..9 (type 10, the percussion clef, sits on
// the top line of its staff).
constexpr int32_t kClefShape[11] = {1, 1, 3, 3, 3, 3, 2, 2, 6, 6, 4};
// One entry shorter than kClefShape, so it must not be indexed with type 10;
// GetNiffClefStaffStepFromKanteloClefType handles that type before it looks here.
constexpr int32_t kClefStaffStep[10] = {0, 2, 0, 2, 4, 6, 4, 6, 6, 8};
// NIFF clef octave number of the octave shift codes 0..4.
constexpr int32_t kClefOctave[5] = {0, 2, 1, 4, 3};

// NIFF articulation flags of the fermata field 0..6 and of the articulation bits 0..6.
constexpr uint32_t kFermataFlags[7] = {0, 0x80, 0x80, 0x80, 0x80, 0x08, 0x800};
// These values share no bit with kFermataFlags, which lets ReadArticulation OR both results
// together without losing either.
constexpr uint32_t kArticulationFlags[7] = {0x02, 0x01, 0x04, 0x20, 0x10, 0x40, 0x400};

// NIFF accidental shapes of the score's accidental types 0..7.
constexpr uint8_t kAccidentalFirstShape[8] = {0, 3, 4, 2, 5, 1, 7, 6};
// Only types 6 and 7 need a second sign: type 6 gives shapes 7 and 4, type 7 gives 6 and 2. For
// the other types the 0 means that no second sign follows.
constexpr uint8_t kAccidentalSecondShape[8] = {0, 0, 0, 0, 0, 0, 4, 2};
// Score accidental type of each NIFF accidental shape 0..7.
constexpr int32_t kAccidentalTypeOfShape[8] = {0, 5, 3, 1, 2, 4, 7, 6};

// Semitones above the written C of the open strings, lowest string first.
constexpr int32_t kGuitarOpenStrings[6] = {16, 21, 26, 31, 35, 40};
// The same pitches as the four lowest guitar strings, 12 semitones lower: 16 - 12 = 4, 21 - 12 = 9
// and so on.
constexpr int32_t kBassOpenStrings[4] = {4, 9, 14, 19};

// Key names and chord type texts of NIFF chord symbols.
const char16_t* const kNiffKeyNames[17] = {u"C",  u"C#", u"D@", u"D", u"D#", u"E@", u"E",  u"F", u"F#",
                                           u"G@", u"G",  u"G#", u"A@", u"A", u"A#", u"B@", u"B"};
// Indexed by chord type minus 1, since type 0 has no text; the 48 entries serve types 1 to 48.
// Inserting or removing an entry renames the chords of every later type.
const char16_t* const kNiffChordTypes[48] = {
    u"m",         u"m\\(maj7\\)", u"m\\(add9\\)", u"5",      u"sus2",    u"sus4",    u"6",       u"6/9",
    u"m@6",       u"m6",          u"m6/9",        u"7",      u"7@5",     u"7@9",     u"7#9",     u"7@5#9",
    u"7#11",      u"m7",          u"m7@5",        u"maj7",   u"maj7#11", u"7sus4",   u"9",       u"9@5",
    u"maj9",      u"m9",          u"m9@5",        u"m9\\(maj7\\)", u"9sus4", u"add9", u"11",      u"m11",
    u"13",        u"m13",         u"maj13",       u"13sus4", u"aug",     u"aug7",    u"aug7@9",  u"aug7#9",
    u"aug9",      u"+",           u"+7",          u"+7@9",   u"+7#9",    u"+9",      u"dim",     u"dim7"};

// Letter and accidental of the guitar chord key values 0..16.
constexpr char16_t kKeyLetter[17] = {u'C', u'C', u'D', u'D', u'D', u'E', u'E', u'F', u'F',
                                     u'G', u'G', u'G', u'A', u'A', u'A', u'B', u'B'};
// Runs parallel to kKeyLetter and kNiffKeyNames, with 1 for a sharp and -1 for a flat. Value 5,
// for example, is letter E with -1 here and "E@" as a name.
constexpr int32_t kKeyAccidental[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};

// Shared guard for values that come from a score or index a table. It has to stand before the
// array access or memory write it protects.
void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "score block"); }

// The stave channel index of a per-stave table.
void CheckStave(int32_t stave) { Check(stave >= 0 && stave < kChannelSlots); }

// Built byte by byte, so the address may be odd and the byte order of the machine does not matter:
// bytes 0x34 0x12 give 0x1234.
uint16_t ReadUInt16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The data of a class-7 block (after its header), which must hold at least `needed` bytes: a
// block whose length field is too short would have its neighbour read or overwritten.
const uint8_t* MiscData(const uint8_t* block, int32_t needed) {
  // The length field counts the bytes after the header, so it can be compared with `needed`
  // directly.
  Check(KTDocInterface::ReadTextBlockLength(block) >= needed);
  return block + KTDocInterface::GetMiscDataBlockOffset();
}
// Reuses the length check of the const version. The cast only gives back the write access that the
// caller's own pointer already had.
uint8_t* MiscData(uint8_t* block, int32_t needed) {
  return const_cast<uint8_t*>(MiscData(static_cast<const uint8_t*>(block), needed));
}

// The five chord bytes of a guitar chord block: grid flags, the three grid bytes, root and type,
// type and bass (after the two position bytes).
const uint8_t* GuitarData(const uint8_t* block) { return MiscData(block, 7) + 2; }
// Seven is the two position bytes plus the five chord bytes, so indices 0 to 4 of the returned
// pointer are covered by this one check.
uint8_t* GuitarData(uint8_t* block) { return MiscData(block, 7) + 2; }

// A look-ahead reader takes the asking reader's state and starts at the asking block.
void PrepareLookAhead(CKTReader& lookAhead, const uint8_t* block, int32_t stave, CKTReader* reader) {
  // A null reader is accepted; the look-ahead then starts with the state it was constructed with.
  if (reader) lookAhead.InheritState(*reader);
  lookAhead.SetFirstBlock(block, stave);
}

// Either start code opens a hidden section and either end code closes it. The callers keep a
// single flag, so sections do not nest: after 19, 21, 20 the text is visible again.
const int32_t kStartCodes[2] = {19, 21};
const int32_t kEndCodes[2] = {20, 22};

// Walks at most maxChars characters (stopping at a 0), leaving out hidden sections and control
// characters; stores what it keeps when `write`. Returns the count kept plus one.
template <typename Unit>
int32_t FilterUnits(const Unit* text, Unit* buffer, int32_t maxChars, bool write) {
  // Runs once to measure and once to write, with the same decisions in both passes, so the
  // returned count is the exact buffer size including the terminator. For 'A', 19, 'B', 20, 'C' it
  // keeps A and C and returns 3. A start code without an end code hides the rest of the text.
  int32_t kept = 0;
  bool hidden = false;
  for (int32_t i = 0; i < maxChars && text[i] != 0; ++i) {
    const Unit c = text[i];
    if (KTDocInterface::IsStartOfControlCode(c)) {
      hidden = true;
    } else if (KTDocInterface::IsEndOfControlCode(c)) {
      // An end code outside a hidden section has no effect beyond being left out itself.
      hidden = false;
    } else if (!hidden && !KTDocInterface::IsControlCode(c)) {
      if (write) buffer[kept] = c;
      ++kept;
    }
  }
  // The terminator goes into the extra slot that the "plus one" in the result accounts for, so a
  // text that is filtered down to nothing still ends properly.
  if (write) buffer[kept] = 0;
  return kept + 1;
}

template <typename Unit>
Unit* FilterToNewText(const Unit* text, int32_t maxChars) {
  // A null text gives null instead of an empty string. Otherwise the first pass measures with a
  // null buffer and the second fills an array of that size; both must get the same maxChars or the
  // text could overrun the array. The caller owns the result and releases it with delete[].
  if (!text) return nullptr;
  const int32_t size = KTDocInterface::FilterControlCodes(text, nullptr, maxChars, false);
  Unit* copy = new Unit[size];
  KTDocInterface::FilterControlCodes(text, copy, maxChars, true);
  return copy;
}

// Gives callers an array of their own, to be released with delete[], where the source text sits in
// a buffer they do not own.
char16_t* NewCopy(const char16_t* text) {
  const size_t length = Uni_strlen(text);
  char16_t* copy = new char16_t[length + 1];
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

}  // namespace

// ---- score version ----

bool KTDocInterface::IsTextUnicode() { return CurrentScoreVersion > 2; }
// The header size depends on the score version, so the offset has to be asked for again after
// another score is loaded and must not be kept as a constant.
int32_t KTDocInterface::GetMiscDataBlockOffset() { return textHeaderSize(CurrentScoreVersion); }
int32_t KTDocInterface::GetSizeOfTextChar() { return IsTextUnicode() ? 2 : 1; }

// ---- durations ----

int32_t KTDocInterface::GetNumeratorFromKanteloBeatType(int32_t beatType) {
  // Type 8 is the only value longer than a whole note. Its denominator in the table is 1, the same
  // as for type 7, so the numerator 2 is what tells the two apart.
  Check(beatType >= 0 && beatType <= 8);
  return beatType == 8 ? 2 : 1;
}

int32_t KTDocInterface::GetDenominatorFromKanteloBeatType(int32_t beatType) {
  // Must be combined with the numerator function: taken alone, types 7 and 8 both give 1.
  Check(beatType >= 0 && beatType <= 8);
  return kBeatTypeDenominator[beatType];
}

CBeatCounter KTDocInterface::GetDuration(int32_t beatType, int32_t dots) {
  CBeatCounter addition(GetNumeratorFromKanteloBeatType(beatType), GetDenominatorFromKanteloBeatType(beatType));
  CBeatCounter total(addition);
  // Each dot adds half of what was added before. Type 5 with two dots is 1/4 + 1/8 + 1/16 = 7/16.
  // `addition` is a separate copy because it shrinks while `total` grows.
  for (int32_t i = 0; i < dots; ++i) {
    addition.Divide(2);
    total.Add(addition);
  }
  return total;
}

// ---- block class and subtypes ----

int32_t KTDocInterface::ReadBlockType(const uint8_t* block) { return objectClass(block[0]); }
int32_t KTDocInterface::ReadHorizGroupType(const uint8_t* block) { return groupKind(block); }
int32_t KTDocInterface::ReadMiscBlockType(const uint8_t* block) { return objectSubtype(block[0]); }

KTBarlineType KTDocInterface::ReadBarlineType(const uint8_t* block) {
  return static_cast<KTBarlineType>(barlineExportType(block[0]));
}

// Relies on the order of the enum: a type that ends a bar must have a value below
// KTBarlineEndOfStaff.
bool KTDocInterface::SignifiesEndOfBar(KTBarlineType type) { return type < KTBarlineEndOfStaff; }

// Types without a special style give an empty string, not null, so the result can be compared or
// written without a test.
const char16_t* KTDocInterface::GetMXMLBarlineStyleFromKanteloBarlineType(KTBarlineType type) {
  switch (type) {
    case KTBarlineDouble:
    case KTBarlineKind6:
    case KTBarlineKind8:
      return u"light-light";
    case KTBarlineStartRepeat:
      return u"heavy-light";
    case KTBarlineEndRepeat:
    case KTBarlineFinal:
    case KTBarlineKind7:
      return u"light-heavy";
    case KTBarlineEndStartRepeat:
      return u"heavy-heavy";
    default:
      return u"";
  }
}

// Reports one direction for each barline; the combined end and start repeat gives its backward
// half.
const char16_t* KTDocInterface::GetMXMLRepeatDirFromKanteloBarlineType(KTBarlineType type) {
  switch (type) {
    case KTBarlineStartRepeat:
      return u"forward";
    case KTBarlineEndRepeat:
    case KTBarlineEndStartRepeat:
      return u"backward";
    default:
      return u"";
  }
}

// ---- clefs ----

void KTDocInterface::ReadClef(const uint8_t* block, int32_t& shape, int32_t& staffStep, int32_t& octave,
                              int32_t lines) {
  const int32_t clefType = clefCode(block);
  shape = GetNiffClefShapeFromKanteloClefType(clefType);
  staffStep = GetNiffClefStaffStepFromKanteloClefType(clefType, lines);
  octave = GetNiffClefOctaveFromKanteloClefShift(clefOctaveShift(block));
}

// Expects a NIFF shape, as ReadClef returns it, and not a score clef type. Shape 4, which belongs
// to percussion clef type 10, is left out because its notes have no pitch to transpose.
bool KTDocInterface::IsClefTransposable(int32_t shape) {
  return shape == 1 || shape == 2 || shape == 3 || shape == 5 || shape == 6;
}

int32_t KTDocInterface::GetNiffClefShapeFromKanteloClefType(int32_t clefType) {
  Check(clefType >= 0 && clefType <= 10);
  return kClefShape[clefType];
}

// The line count matters for type 10 alone, where the top line is step lines - 1: a five-line
// staff gives 4 and a single line gives 0. It is checked for the other types too, so a caller must
// always pass a real count.
int32_t KTDocInterface::GetNiffClefStaffStepFromKanteloClefType(int32_t clefType, int32_t lines) {
  Check(clefType >= 0 && clefType <= 10);
  Check(lines >= 1 && lines <= 6);
  return clefType == 10 ? lines - 1 : kClefStaffStep[clefType];
}

// The codes are not in octave order, hence the table: shifts 1, 2, 3 and 4 become 2, 1, 4 and 3.
int32_t KTDocInterface::GetNiffClefOctaveFromKanteloClefShift(int32_t shift) {
  // Shifts 5 to 7 are never stored; they are read as no shift.
  return (shift >= 0 && shift <= 4) ? kClefOctave[shift] : 0;
}

// ---- key and time signatures ----

void KTDocInterface::ReadKeySig(const uint8_t* block, int32_t& code) {
  // Bits 4 to 6 hold the number of accidentals and bit 3 tells sharps from flats. Sharps get codes
  // 1 to 7, flats 8 to 14: 0x38 gives 3 and 0x30 gives 10.
  const int32_t n = (block[0] >> 4) & 7;
  const bool sharps = (block[0] & 0x08) != 0;
  // Zero accidentals must give 0 whatever bit 3 says; without that test a key with no flats would
  // become 0 + 7, the code for seven sharps.
  code = (sharps || n == 0) ? n : n + 7;
  // 64 lies above the highest key code, 14, so the flag can be added and taken off again without
  // touching the key: 0xB0 gives 10 + 64 = 74.
  if (block[0] & 0x80) code += 64;
}

void KTDocInterface::ReadTimeSig(const uint8_t* block, bool& deleted, FileExporting::CTimeSig& timeSig,
                                 bool& invisible) {
  deleted = timeSigDeleted(block);
  invisible = timeSigInvisible(block);
  // The lower number is stored as a beat type, so code 5 becomes 4. Codes above 8 are refused by
  // the denominator lookup.
  timeSig = FileExporting::CTimeSig(timeSigNumerator(block), GetDenominatorFromKanteloBeatType(timeSigBeatCode(block)),
                                    timeSigSymbol(block));
}

// ---- notes and chords ----

void KTDocInterface::ReadNoteBlock(const uint8_t* block, int32_t /*stave*/, int32_t& voice, CBeatCounter& duration,
                                   int32_t& noteheadShape, int32_t& beatType, int32_t& dots, int32_t& noteCount,
                                   bool& sameTime, bool& stemDown, bool& small, bool& arrhythmic) {
  // The accessors only unpack bits, so the values are not yet known to be valid when they are
  // stored in the output parameters. The two checks further down stand before the first table
  // lookup that uses them.
  voice = noteVoice(block);
  noteCount = ::noteCount(block);
  beatType = noteBeatCode(block);
  sameTime = noteSameTime(block);
  dots = noteDots(block);
  stemDown = noteStemDown(block);
  const int32_t headStyle = noteHeadForm(block);
  arrhythmic = noteArrhythmic(block);
  // Bit 7 of this byte is the small-note flag; the seven bits below it are the articulations that
  // ReadArticulation reads.
  small = (block[3] & 0x80) != 0;
  Check(beatType < 9);
  Check(headStyle < 3);
  noteheadShape = GetNiffNoteheadShapeFromKanteloBeatType(beatType, headStyle);
  duration = GetDuration(beatType, dots);
}

int32_t KTDocInterface::GetNiffNoteheadShapeFromKanteloBeatType(int32_t beatType, int32_t headStyle) {
  Check(beatType >= 0 && beatType <= 8);
  Check(headStyle >= 0 && headStyle <= 2);
  // Rows are head styles. Beat types 0 to 5 look alike and share column 0, while 6, 7 and 8 take
  // columns 1, 2 and 3. A type 7 note with style 0 therefore gets shape 2, and a type 4 note with
  // style 2 gets shape 6.
  static constexpr int32_t kShapes[3][4] = {{4, 3, 2, 1}, {7, 8, 8, 8}, {6, 5, 5, 5}};
  const int32_t column = beatType <= 5 ? 0 : beatType - 5;
  return kShapes[headStyle][column];
}

void KTDocInterface::ReadArticulation(const uint8_t* block, uint32_t& flags) {
  // The mask removes the small-note flag, which shares the byte. Fermata 5 with articulation bits
  // 0 and 1 gives 0x08 | 0x02 | 0x01 = 0x0B.
  flags = GetNiffArticFlagsFromKanteloFermataType(noteMark(block)) | GetNiffArticFlagsFromKanteloArticFlags(block[3] & 0x7F);
}

uint32_t KTDocInterface::GetNiffArticFlagsFromKanteloFermataType(int32_t fermata) {
  // Field value 7 is never stored; it carries no articulation.
  return (fermata >= 0 && fermata <= 6) ? kFermataFlags[fermata] : 0;
}

uint32_t KTDocInterface::GetNiffArticFlagsFromKanteloArticFlags(int32_t articulation) {
  uint32_t flags = 0;
  for (int bit = 0; bit < 7; ++bit) {
    // Bit positions are translated one at a time because the NIFF flags come in another order:
    // 0x41 has bits 0 and 6 set and becomes 0x02 | 0x400 = 0x402.
    if (articulation & (1 << bit)) flags |= kArticulationFlags[bit];
  }
  return flags;
}

void KTDocInterface::ReadBeam(const uint8_t* block, int32_t stave, int32_t voice, CKTReader* reader,
                              bool& startOfBeam, bool& beamed, uint8_t* notesInBeam) {
  beamed = noteBeamed(block);
  // Both top bits must be set; one of them alone does not start a beam.
  startOfBeam = (block[4] & 0xC0) == 0xC0;
  // Without a counter the flags are returned just as stored. Passing one makes the call walk
  // ahead, which can also correct the flags below.
  if (!notesInBeam) return;
  *notesInBeam = 0;
  // A count of 0 means that no beam starts here, not that the note is unbeamed: notes inside a
  // beam keep `beamed` set and still report 0.
  if (!startOfBeam) return;
  CKTReaderBeam beam;
  // The walk needs one definite voice, so a request for all voices is answered for voice 1.
  PrepareLookAhead(beam, block, stave, reader);
  *notesInBeam = uint8_t(beam.GetBeamLength(voice == KTVoiceIDAll ? KTVoiceID1 : voice));
  // A beam needs at least two notes. A start with nothing to join is turned back into a plain
  // note, so that no beam is opened which never closes.
  if (*notesInBeam < 2) {
    startOfBeam = false;
    beamed = false;
  }
}

void KTDocInterface::ReadAllNoteheads(const uint8_t* block, int32_t stave, int32_t count, int32_t voice,
                                      CKTReader* reader, NiffNotehead* notes, bool withTies) {
  CheckStave(stave);
  for (int32_t i = 0; i < count; ++i) {
    NiffNotehead& note = notes[i];
    // A null pointer tells the notehead readers to skip the tie search, which walks ahead once for
    // each note.
    uint8_t* canTie = withTies ? &note.canBeTied : nullptr;
    // The two staff kinds pack the note byte differently, so the kind of stave has to be known
    // before the byte is decoded.
    if (TabStave[stave]) {
      ReadGuitarTabNotehead(block, stave, i, voice, reader, note.pitch, note.accidentalShapes, note.fret, note.string,
                            canTie, true);
    } else {
      // -1 marks a note without a string, because 0 is a real string number.
      note.string = -1;
      note.fret = 0;
      ReadNotehead(block, stave, i, voice, reader, note.pitch, note.accidentalShapes, canTie);
    }
  }
  // Sorting waits until all notes are read, since `i` is also the note's position in the block.
  // Afterwards an index in `notes` no longer identifies a byte of the block.
  SortNotes(notes, count);
}

void KTDocInterface::ReadNotehead(const uint8_t* block, int32_t stave, int32_t index, int32_t voice,
                                  CKTReader* reader, int8_t& pitch, uint8_t accidentalShapes[2], uint8_t* canTie) {
  CheckStave(stave);
  Check(!TabStave[stave]);
  // Must pass before byte 5 + index is read, as the block holds only as many note bytes as its
  // count says.
  Check(index >= 0 && index < ::noteCount(block));
  const uint8_t b = block[5 + index];
  // Moves the stored line to a scale with its zero twelve steps higher. GetGuitarNotePitch
  // subtracts the same 12, so pitches of both staff kinds can be compared.
  pitch = static_cast<int8_t>(noteLine(b) - 12);
  GetNiffAccidentalShapesFromKanteloAccidentalType(accidentalShapes, noteAccidental(b));
  if (canTie) *canTie = CanNoteBeTied(block, stave, pitch, voice, reader) ? 1 : 0;
}

void KTDocInterface::ReadGuitarTabNotehead(const uint8_t* block, int32_t stave, int32_t index, int32_t voice,
                                           CKTReader* reader, int8_t& pitch, uint8_t accidentalShapes[2],
                                           uint8_t& fret, int8_t& string, uint8_t* canTie, bool capHigh) {
  CheckStave(stave);
  Check(TabStave[stave]);
  Check(index >= 0 && index < ::noteCount(block));
  const uint8_t b = block[5 + index];
  // The low five bits are the fret, 0 to 31, and the top three the string: 0x43 is string 2, fret
  // 3.
  fret = static_cast<uint8_t>(b & 0x1F);
  // Three bits can hold up to 7, more than there are strings; GetGuitarNotePitch refuses the
  // surplus values before they index a table.
  string = static_cast<int8_t>(b >> 5);
  GetGuitarNotePitch(pitch, accidentalShapes, fret, string, StaveNumLines[stave] == 4, capHigh);
  // Tablature ties are followed by string, where ReadNotehead passes the pitch, so CanNoteBeTied
  // receives a different kind of line for each staff kind.
  if (canTie) *canTie = CanNoteBeTied(block, stave, string, voice, reader) ? 1 : 0;
}

void KTDocInterface::GetGuitarNotePitch(int8_t& pitch, uint8_t accidentalShapes[2], int32_t fret, int32_t string,
                                        bool bass, bool capHigh) {
  Check(string >= 0 && string < (bass ? 4 : 6));
  const int32_t open = bass ? kBassOpenStrings[string] : kGuitarOpenStrings[string];
  // Spelling is left to CNoteDef: the semitone total goes in and MakeValidKeynote turns it into a
  // line and an accidental.
  CNoteDef note(7, fret + open, 0);
  note.MakeValidKeynote();
  int32_t p = note.GetNoteLine() - 7 + 1;
  // Tested before the cap and the cast, so even an uncapped result, at most 43 - 12 = 31, fits the
  // signed byte.
  Check(p >= 3 && p <= 43);
  if (capHigh && p >= 32) p = 31;
  pitch = static_cast<int8_t>(p - 12);
  GetNiffAccidentalShapesFromNoteDef(accidentalShapes, note.GetAccidental());
}

int32_t KTDocInterface::GetGuitarNotePitchInMidiUnits(const uint8_t* block, int32_t stave, int32_t index) {
  int8_t pitch = 0;
  uint8_t shapes[2] = {0, 0};
  uint8_t fret = 0;
  int8_t string = 0;
  // The sounding note, not capped: capping keeps high noteheads on the staff but would play
  // every note from F two octaves above middle C up as E.
  ReadGuitarTabNotehead(block, stave, index, KTVoiceIDAll, nullptr, pitch, shapes, fret, string, nullptr, false);
  // Undoes the conversion of GetGuitarNotePitch: pitch was line - 7 + 1 - 12, which is line - 18,
  // so adding 18 restores the line. This holds only for an uncapped pitch. The two steps must be
  // changed together.
  CNoteDef note;
  note.SetFromKTDocValues(pitch + 18, GetKanteloAccidentalTypeFromNiffAccidentalShapes(shapes));
  return note.GetInSemitones() + 12;
}

void KTDocInterface::SortNotes(NiffNotehead* notes, int32_t count) {
  // Bubble sort from highest to lowest pitch, repeated until a pass swaps nothing: 3, 7, 5 becomes
  // 7, 5, 3 in the first pass and the second ends the loop. With none or one note no comparison is
  // made.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i + 1 < count; ++i) {
      // The strict comparison leaves equal pitches in stored order. With <= two equal notes would
      // be swapped forever.
      if (notes[i].pitch < notes[i + 1].pitch) {
        // Whole records change places, so fret, string, accidentals and tie flag stay with their
        // pitch.
        const NiffNotehead lower = notes[i];
        notes[i] = notes[i + 1];
        notes[i + 1] = lower;
        swapped = true;
      }
    }
  }
}

bool KTDocInterface::CanNoteBeTied(const uint8_t* block, int32_t stave, int32_t line, int32_t voice,
                                   CKTReader* reader) {
  // Every note may start a tie; the walk follows the tie to the next chord of its voice.
  CKTReaderTie tie(voice, line);
  PrepareLookAhead(tie, block, stave, reader);
  return tie.CanNoteBeTied();
}

// ---- rests ----

void KTDocInterface::ReadRest(const uint8_t* block, int32_t& voice, CBeatCounter& duration, int32_t& shape,
                              int32_t& dots, bool& sameTime, const FileExporting::CTimeSig& timeSig, int32_t& barCount) {
  if (restIsMultirest(block)) {
    ReadMultiBarRestBlock(block, voice, duration, shape, dots, sameTime, timeSig, barCount);
  } else {
    ReadNormalRestBlock(block, voice, duration, shape, dots, sameTime, timeSig, barCount);
  }
}

void KTDocInterface::ReadNormalRestBlock(const uint8_t* block, int32_t& voice, CBeatCounter& duration,
                                         int32_t& shape, int32_t& dots, bool& sameTime,
                                         const FileExporting::CTimeSig& timeSig, int32_t& barCount) {
  voice = restVoice(block);
  dots = restDots(block);
  sameTime = restSameTime(block);
  // Zero marks an ordinary rest; only the multi-bar reader sets a bar count.
  barCount = 0;
  const int32_t beatType = restBeatCode(block);
  // A whole-bar rest in 3/4 is drawn as a whole rest but lasts the bar.
  if (beatType == 7 && dots == 0 && timeSig == FileExporting::CTimeSig(3, 4, false)) {
    // The table would give the same shape, 9 - 7 = 2. What this case changes is the duration, 3/4
    // in place of 1/1.
    shape = 2;
    duration = CBeatCounter(3, 4);
  } else {
    shape = GetNiffRestShapeFromKanteloBeatType(beatType);
    duration = GetDuration(beatType, dots);
  }
}

void KTDocInterface::ReadMultiBarRestBlock(const uint8_t* block, int32_t& voice, CBeatCounter& duration,
                                           int32_t& shape, int32_t& dots, bool& sameTime,
                                           const FileExporting::CTimeSig& timeSig, int32_t& barCount) {
  // The count is returned beside the duration and not multiplied into it. Four bars of 3/4 give
  // barCount 4 and duration 3/4, so a caller that needs the full length has to multiply.
  barCount = multirestBars(block);
  voice = restVoice(block);
  dots = 0;
  sameTime = false;
  // Lies outside the 1 to 9 that GetNiffRestShapeFromKanteloBeatType can return, so a multi-bar
  // rest cannot be taken for a single one.
  shape = 12;
  duration = timeSig;
}

int32_t KTDocInterface::GetNiffRestShapeFromKanteloBeatType(int32_t beatType) {
  Check(beatType >= 0 && beatType <= 8);
  // The two scales run in opposite directions: type 0, the shortest, gives 9 and type 8 gives 1.
  return 9 - beatType;
}

// ---- horizontal groups ----

void KTDocInterface::ReadSlur(const uint8_t* block, int32_t stave, CKTReader* reader, CBeatCounter& duration,
                              int32_t& voice, bool addNext, bool measure) {
  // Group times count 128ths of a whole note, so a stored 96 is 3/4.
  duration = CBeatCounter(groupTime(block), 128);
  voice = groupVoice(block);
  if (addNext) duration = duration + GetNextNoteLogicalDuration(block, stave, reader);
  // Comes last because it replaces the duration, including anything addNext added. With both flags
  // set, only the measured length survives.
  if (measure) duration = GetSlurDuration(block, stave, reader);
}

void KTDocInterface::ReadTuplet(const uint8_t* block, int32_t stave, CKTReader* reader,
                                FileExporting::CTimeSig& ratio, CBeatCounter& span, int32_t& groupingSymbol,
                                int32_t& voice, bool& valid, uint8_t* noteCount) {
  valid = true;
  const int32_t notes = tupletNotes(block);
  // The unit is turned into a count of 128ths by whole division: unit 64 gives 2, so three notes
  // on it read as 3:2. A unit above 128 would give 0, which the assertion below refuses.
  const int32_t normal = 128 / tupletUnit(block);
  const int32_t time = groupTime(block);
  NIFF_ASSERT(notes != 0 && normal != 0 && time != 0, CNiffWriterError(kNiffErrorClassSymbol, kNiffErrorReasonTuplet),
              "tuplet with a zero ratio or span");
  ratio = FileExporting::CTimeSig(notes, normal, false);
  span = CBeatCounter(time, 128);
  groupingSymbol = tupletBracket(block) ? 7 : 1;
  voice = groupVoice(block);
  // The notes are counted only on request. A caller that passes null gets `valid` as true without
  // any look at the blocks that follow.
  if (noteCount) {
    *noteCount = uint8_t(GetTupletLength(block, stave, reader));
    if (*noteCount == 0) valid = false;
  }
}

// ---- look-ahead queries ----

CBeatCounter KTDocInterface::GetNextNoteLogicalDuration(const uint8_t* block, int32_t stave, CKTReader* reader) {
  // A local reader made for this one question does the walking; the functions for slurs and
  // tuplets follow the same pattern.
  CKTReaderNextNote next;
  PrepareLookAhead(next, block, stave, reader);
  return next.GetNextNoteLogicalDuration();
}

CBeatCounter KTDocInterface::GetSlurDuration(const uint8_t* block, int32_t stave, CKTReader* reader) {
  CKTReaderSlur slur;
  PrepareLookAhead(slur, block, stave, reader);
  return slur.GetSlurDuration();
}

int32_t KTDocInterface::GetTupletLength(const uint8_t* block, int32_t stave, CKTReader* reader) {
  CKTReaderTuplet tuplet;
  PrepareLookAhead(tuplet, block, stave, reader);
  return tuplet.GetTupletLength();
}

void KTDocInterface::ReadOrnament(const uint8_t* block, int32_t& code) {
  code = GetNiffOrnamentFromKanteloOrnament(block[3]);
}

void KTDocInterface::ReadPedal(const uint8_t* block, int32_t& code) { code = GetNiffPedalFromKanteloPedal(block[3]); }

void KTDocInterface::ReadTie(const uint8_t* /*block*/) {}

int32_t KTDocInterface::GetNiffOrnamentFromKanteloOrnament(int32_t ornament) {
  // Codes 1 and 2 change places, and 7 is the result for code 0 as well as for unknown codes.
  switch (ornament) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 5;
    case 4: return 6;
    default: return 7;  // 0; codes above 4 are never stored and read as 0
  }
}

// Only code 1 gives 2; every other value, 0 included, counts as the other pedal sign.
int32_t KTDocInterface::GetNiffPedalFromKanteloPedal(int32_t pedal) { return pedal == 1 ? 2 : 1; }

// ---- accidentals ----

void KTDocInterface::GetNiffAccidentalShapesFromKanteloAccidentalType(uint8_t shapes[2], int32_t type) {
  Check(type >= 0 && type <= 7);
  shapes[0] = kAccidentalFirstShape[type];
  shapes[1] = kAccidentalSecondShape[type];
}

int32_t KTDocInterface::GetKanteloAccidentalTypeFromNiffAccidentalShapes(const uint8_t shapes[2]) {
  // A second shape decides the type when there is one, so the way back is not exact for pairs:
  // type 6 is written as 7 and 4 and comes back as type 2, and type 7 comes back as 3.
  const uint8_t shape = shapes[1] != 0 ? shapes[1] : shapes[0];
  return shape < 8 ? kAccidentalTypeOfShape[shape] : 0;
}

void KTDocInterface::GetNiffAccidentalShapesFromNoteDef(uint8_t shapes[2], int32_t accidental) {
  Check(accidental >= -2 && accidental <= 2);
  // Maps -2 to 2 onto shapes 1 to 5. An unaltered note gets shape 3 and not 0, since 0 stands for
  // no sign at all.
  shapes[0] = static_cast<uint8_t>(accidental + 3);
  shapes[1] = 0;
}

// ---- texts ----

int32_t KTDocInterface::ReadTextBlockLength(const uint8_t* block) { return textLengthField(block, CurrentScoreVersion); }

void KTDocInterface::ReadTextPositionRelative(const uint8_t* block, int32_t& x, int32_t& y) {
  const uint8_t* data = MiscData(block, 2);
  // Each coordinate takes a single byte in steps of 5, so relative positions are multiples of 5
  // and a finer value cannot be stored.
  x = resolveNegativeFlag8(data[0]) * 5;
  y = resolveNegativeFlag8(data[1]) * 5;
}

void KTDocInterface::ReadTextPositionAbsolute(const uint8_t* block, int32_t& x, int32_t& y) {
  const uint8_t* data = MiscData(block, 4);
  // Absolute coordinates are unsigned 16-bit values, unlike the signed bytes of the relative form,
  // and need four bytes before the text.
  x = ReadUInt16LE(data);
  y = ReadUInt16LE(data + 2);
}

// Only computes the address, past the two position bytes. The length is verified by
// ReadTextRelativeLength, which should supply the limit for reading here.
const uint8_t* KTDocInterface::GetTextRelativeStringPtr(const uint8_t* block) {
  return block + GetMiscDataBlockOffset() + 2;
}

int32_t KTDocInterface::ReadTextRelativeLength(const uint8_t* block) {
  const int32_t length = ReadTextBlockLength(block);
  // Stands before the subtraction, because a length of 0 would give a negative count of
  // characters.
  Check(length >= 2);
  // The length is in bytes and the result in characters. With two-byte characters an odd byte at
  // the end is dropped: length 7 gives 5 / 2 = 2.
  return (length - 2) / GetSizeOfTextChar();
}

const uint8_t* KTDocInterface::GetTextAbsoluteStringPtr(const uint8_t* block) {
  return block + GetMiscDataBlockOffset() + 4;
}

int32_t KTDocInterface::ReadTextAbsoluteLength(const uint8_t* block) {
  const int32_t length = ReadTextBlockLength(block);
  // Four position bytes come first here, against two in the relative form; mixing up the two pairs
  // of functions shifts the text by two bytes.
  Check(length >= 4);
  return (length - 4) / GetSizeOfTextChar();
}

// The same pointer is stored in `out` and returned, so it must be released only once.
char16_t* KTDocInterface::ReadTextString(const uint8_t* text, int32_t maxChars, char16_t*& out) {
  return IsTextUnicode() ? ReadTextStringUnicode(text, maxChars, out) : ReadTextStringAnsi(text, maxChars, out);
}

char16_t* KTDocInterface::ReadTextStringAnsi(const uint8_t* text, int32_t maxChars, char16_t*& out) {
  // Hidden sections are removed while the text is still in single bytes, so the control codes are
  // recognised by their stored values before any code page conversion.
  char* filtered = FilterControlCodes(reinterpret_cast<const char*>(text), maxChars);
  out = NewCopy(AnsiToUnicode(filtered));
  delete[] filtered;
  return out;
}

char16_t* KTDocInterface::ReadTextStringUnicode(const uint8_t* text, int32_t maxChars, char16_t*& out) {
  // The units are stored little-endian and need not be aligned: gather them first.
  int32_t count = 0;
  while (count < maxChars && ReadUInt16LE(text + 2 * count) != 0) ++count;
  char16_t* units = new char16_t[count + 1];
  for (int32_t i = 0; i < count; ++i) units[i] = char16_t(ReadUInt16LE(text + 2 * i));
  units[count] = 0;
  // The filter makes another array for the result, so the gathered units can be released straight
  // away.
  out = FilterControlCodes(units, count);
  delete[] units;
  return out;
}

std::u16string KTDocInterface::ReadTextAsWords(const uint8_t* text, int32_t maxChars) {
  // Both encodings are first brought into one form with the control codes still in place, so one
  // loop at the end can do the rest. A null text gives an empty string.
  std::u16string units;
  if (!text) return units;
  if (IsTextUnicode()) {
    for (int32_t i = 0; i < maxChars; ++i) {
      const char16_t c = char16_t(ReadUInt16LE(text + 2 * i));
      if (c == 0) break;
      units.push_back(c);
    }
  } else {
    for (int32_t i = 0; i < maxChars && text[i] != 0; ++i) {
      // Converted one byte at a time, so that a control code can be kept as it is while its
      // neighbours go through the code page.
      const char byte[2] = {char(text[i]), 0};
      // Control codes keep their value; characters come from the current code page.
      if (IsControlCode(byte[0])) units.push_back(char16_t(text[i]));
      else if (const char16_t* converted = AnsiToUnicode(byte)) units += converted;
    }
  }
  // The note signs: 1 a demisemiquaver, 2 a semiquaver, 3 a quaver, 4 a crotchet, 5 a minim,
  // 6 a semibreve, 7 the dot of a dotted value.
  static const char16_t* const kNotes[8] = {nullptr,   u"\U0001D162", u"\U0001D161", u"\u266A",
                                             u"\u2669", u"\U0001D15E", u"\U0001D15D", u"."};
  // The order of the tests below matters. Hidden text is dropped before note codes are looked at,
  // and codes 1 to 7 become signs before the control code test sees them. Code 4 followed by 7
  // gives a crotchet sign and a dot; a tilde is left out.
  std::u16string words;
  bool hidden = false;
  for (const char16_t c : units) {
    if (IsStartOfControlCode(c)) hidden = true;
    else if (IsEndOfControlCode(c)) hidden = false;
    else if (hidden || c == u'~') continue;
    else if (c >= 1 && c <= 7) words += kNotes[c];
    else if (!IsControlCode(c)) words.push_back(c);
  }
  return words;
}

char16_t* KTDocInterface::ConvertAnsiToUnicode(const char* text) {
  if (!text) return nullptr;
  return NewCopy(AnsiToUnicode(text));
}

// Counterpart of ConvertAnsiToUnicode, with the same contract: null gives null, and otherwise the
// caller releases the array with delete[]. Copying length + 1 bytes includes the terminator.
char* KTDocInterface::ConvertUnicodeToAnsi(const char16_t* text) {
  if (!text) return nullptr;
  const char* converted = UnicodeToAnsi(text);
  const size_t length = std::strlen(converted);
  char* copy = new char[length + 1];
  std::memcpy(copy, converted, length + 1);
  return copy;
}

void KTDocInterface::ReadCodaSegno(const uint8_t* block, int32_t& code, char16_t* text, int32_t capacity) {
  code = GetNiffCodaSegnoFromKanteloCodaSegno(objectSubtype(block[0]));
  // The code is already set here, so a caller that wants only the sign may pass a null text.
  if (!text || capacity < 1) return;
  int32_t count = 0;
  if (IsTextUnicode()) {
    // Wide text starts at byte 5 and may end in an odd byte, which the division drops. Both loops
    // stop at capacity - 1 to leave room for the terminator, so a long text is cut short.
    const int32_t units = (getnumbytes(block) - 5) / 2;
    for (; count < units && count < capacity - 1; ++count) text[count] = char16_t(ReadUInt16LE(block + 5 + 2 * count));
  } else {
    // Single-byte text starts at byte 4 and its size comes from byte 1. A size below 2 gives a
    // negative count, the loop does not run and the text is empty. Bytes are widened by value,
    // without the code page.
    const int32_t characters = block[1] - 2;
    for (; count < characters && count < capacity - 1; ++count) text[count] = char16_t(block[4 + count]);
  }
  text[count] = 0;
}

int32_t KTDocInterface::GetNiffCodaSegnoFromKanteloCodaSegno(int32_t subtype) { return subtype == kTextSegno ? 1 : 2; }

void KTDocInterface::ReadStaffPosition(const uint8_t* block, int32_t& x, int32_t& y) {
  const uint8_t* data = MiscData(block, 4);
  x = ReadUInt16LE(data);
  y = ReadUInt16LE(data + 2);
}

void KTDocInterface::ReadHairpin(const uint8_t* block, CBeatCounter& duration, int32_t& x1, int32_t& y1, int32_t& x2,
                                 int32_t& y2, int32_t& height) {
  // All seven packed bytes are verified to be there before they are decoded.
  const Hairpin hairpin = decodeHairpin(MiscData(block, 7));
  x1 = hairpin.startX;
  y1 = hairpin.startY;
  x2 = hairpin.endX;
  y2 = hairpin.endY;
  height = hairpin.spread;
  // A fixed whole note: the hairpin data gives positions and a spread, and none of it goes into
  // this value.
  duration = CBeatCounter(1, 1);
}

// ---- control codes ----

// One rule for both text widths: an 8-bit unit is the character of the same value.
bool KTDocInterface::IsControlCode(char code) {
  // A plain char may be signed, so without the cast 0xE4 would widen to 0xFFE4 and no longer match
  // its 16-bit counterpart.
  return ::IsControlCode(char16_t(static_cast<unsigned char>(code)));
}
bool KTDocInterface::IsControlCode(char16_t code) { return ::IsControlCode(code); }
bool KTDocInterface::IsStartOfControlCode(char code) { return IsCodeInList(static_cast<uint8_t>(code), kStartCodes); }
bool KTDocInterface::IsStartOfControlCode(char16_t code) { return IsCodeInList(code, kStartCodes); }
bool KTDocInterface::IsEndOfControlCode(char code) { return IsCodeInList(static_cast<uint8_t>(code), kEndCodes); }
bool KTDocInterface::IsEndOfControlCode(char16_t code) { return IsCodeInList(code, kEndCodes); }

bool KTDocInterface::IsCodeInList(int32_t code, const int32_t list[2]) { return code == list[0] || code == list[1]; }

char* KTDocInterface::FilterControlCodes(const char* text, int32_t maxChars) { return FilterToNewText(text, maxChars); }

char16_t* KTDocInterface::FilterControlCodes(const char16_t* text, int32_t maxChars) {
  return FilterToNewText(text, maxChars);
}

// Call it with `write` false to learn the size, where a null buffer is allowed, and then with
// true. The result counts the terminator.
int32_t KTDocInterface::FilterControlCodes(const char* text, char* buffer, int32_t maxChars, bool write) {
  return FilterUnits(text, buffer, maxChars, write);
}

int32_t KTDocInterface::FilterControlCodes(const char16_t* text, char16_t* buffer, int32_t maxChars, bool write) {
  return FilterUnits(text, buffer, maxChars, write);
}

// ---- guitar chords ----

bool KTDocInterface::DoesGuitarChordHaveFingeringInfo(const uint8_t* block) { return (GuitarData(block)[0] & 1) != 0; }
// Bit 1 of the first chord byte announces a symbol and bit 0 a fingering; they are independent, so
// a chord may have both.
bool KTDocInterface::DoesGuitarChordHaveSymbolInfo(const uint8_t* block) { return (GuitarData(block)[0] & 2) != 0; }
bool KTDocInterface::IsGuitarChordSymbolInfoPresent(const uint8_t* block) { return DoesGuitarChordHaveSymbolInfo(block); }

void KTDocInterface::ReadGuitarChord(const uint8_t* block, int32_t& root, int32_t& bass, int32_t& type) {
  const GuitarChord chord = decodeGuitarChord(GuitarData(block));
  root = chord.root;
  bass = chord.bass;
  type = chord.type;
}

void KTDocInterface::WriteGuitarChord(uint8_t* block, int32_t root, int32_t bass, int32_t type) {
  Check(root >= 0 && root <= 16);
  Check(bass >= 0 && bass <= 16);
  Check(type >= 0 && type < 64);  // what the six bits of the field hold
  uint8_t* data = GuitarData(block);
  // The six-bit type is split, its low three bits above the root and its high three below the
  // bass. Root 5, type 19 and bass 10 give 5 | (3 << 5) = 0x65 and 2 | (10 << 3) = 0x52. The flags
  // and the grid in the first three bytes stay as they were.
  data[3] = static_cast<uint8_t>(root | ((type & 7) << 5));
  data[4] = static_cast<uint8_t>((type >> 3) | (bass << 3));
}

void KTDocInterface::ReadGuitarChordDetails(const uint8_t* block, char16_t& rootLetter, int32_t& rootAccidental,
                                            char16_t& bassLetter, int32_t& bassAccidental, int32_t& type) {
  int32_t root = 0, bass = 0;
  ReadGuitarChord(block, root, bass, type);
  // Five-bit fields can hold up to 31, so this has to come before the 17-entry tables are indexed.
  // The type is passed on unchecked.
  Check(root <= 16 && bass <= 16);
  rootLetter = kKeyLetter[root];
  rootAccidental = kKeyAccidental[root];
  bassLetter = kKeyLetter[bass];
  bassAccidental = kKeyAccidental[bass];
}

const char16_t* KTDocInterface::ConstructNiffGuitarChordSymbol(int32_t root, int32_t type, int32_t bass) {
  Check(root >= 0 && root < 17);
  Check(bass >= 0 && bass < 17);
  Check(type >= 0 && type < 49);
  // Key name (2) + longest type text (12) + "/" + key name (2) + terminator.
  thread_local char16_t symbol[32];
  // Root 5, type 19 and bass 10 build "E@" + "m7@5" + "/G". The result stays valid only until the
  // next call on the same thread, so callers that keep it must copy it.
  std::u16string text = kNiffKeyNames[root];
  if (type >= 1) text += kNiffChordTypes[type - 1];
  // A chord standing on its own root gets no slash part.
  if (bass != root) {
    text += u"/";
    text += kNiffKeyNames[bass];
  }
  std::memcpy(symbol, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return symbol;
}

char16_t* KTDocInterface::ReadGuitarChordAsNiffSymbolString(const uint8_t* block, char16_t*& out) {
  int32_t root = 0, bass = 0, type = 0;
  ReadGuitarChord(block, root, bass, type);
  // Copied because the symbol sits in a buffer that the next call overwrites.
  out = NewCopy(ConstructNiffGuitarChordSymbol(root, type, bass));
  return out;
}

char16_t* KTDocInterface::ReadGuitarChordAsString(const uint8_t* block, char16_t*& out) {
  int32_t root = 0, bass = 0, type = 0;
  ReadGuitarChord(block, root, bass, type);
  out = NewCopy(constructGuitarChordSymbol(root, type, bass));
  return out;
}

void KTDocInterface::ReadGuitarGrid(const uint8_t* block, int32_t frets[6], bool played[6], int32_t& offset) {
  const GuitarChord chord = decodeGuitarChord(GuitarData(block));
  offset = chord.baseFret;
  for (int s = 0; s < 6; ++s) {
    // The value 7 in a string's field means that it is not sounded; its fret is then set to 0, so
    // `frets` holds defined values for all six strings.
    played[s] = chord.strings[s] != 7;
    frets[s] = played[s] ? chord.strings[s] : 0;
  }
}

void KTDocInterface::WriteGuitarGrid(uint8_t* block, const int32_t frets[6], const bool played[6], int32_t offset) {
  Check(DoesGuitarChordHaveFingeringInfo(block));
  Check(offset >= 0 && offset < 16);
  uint32_t packed = 0;
  for (int s = 0; s < 6; ++s) {
    const int32_t value = played[s] ? frets[s] : 7;
    // Each string has three bits; a larger value would spill into the field of the next string.
    Check(value >= 0 && value < 8);
    packed |= uint32_t(value) << (3 * s);
  }
  uint8_t* data = GuitarData(block);
  // The 18 grid bits are spread as 2 + 8 + 8 over three bytes, with the flags kept in bits 0 and 1
  // and the offset in bits 2 to 5. Values 7, 3, 2, 0, 1, 0 pack to 4255: the low two bits add 192
  // here, then follow 39 and 4.
  data[0] = static_cast<uint8_t>((data[0] & 3) | (offset << 2) | ((packed & 3) << 6));
  data[1] = static_cast<uint8_t>(packed >> 2);
  data[2] = static_cast<uint8_t>(packed >> 10);
}

void KTDocInterface::DeleteGuitarGrid(uint8_t* block) {
  // A block without a fingering is left alone, so calling this twice does no harm.
  if (DoesGuitarChordHaveFingeringInfo(block)) removeGuitarDiagram(block, CurrentScoreVersion);
}

char16_t* KTDocInterface::ReadGuitarGridAsString(const uint8_t* block, char16_t*& out) {
  int32_t frets[6];
  bool played[6];
  int32_t offset = 0;
  ReadGuitarGrid(block, frets, played, offset);
  out = new char16_t[7];
  for (int s = 0; s < 6; ++s) {
    if (!played[s]) {
      out[s] = u'x';
    } else {
      // The offset applies to fretted strings only. With offset 4, fret 2 is written as '6' while
      // an open string stays '0'.
      out[s] = static_cast<char16_t>(u'0' + (frets[s] == 0 ? 0 : frets[s] + offset));
    }
  }
  out[6] = 0;
  return out;
}

// ---- tablature chords ----

void KTDocInterface::ReadTabStaffChord(const uint8_t* block, int32_t frets[6], bool played[6], int32_t strings,
                                       bool& transposable) {
  Check(strings == 4 || strings == 6);
  const int32_t count = ::noteCount(block);
  // More notes than strings would mean that two notes share a string.
  Check(count <= strings);
  // Only `played` is cleared. The fret of a silent string keeps whatever the caller had there, so
  // `played` must be looked at first.
  for (int s = 0; s < 6; ++s) played[s] = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = block[5 + i];
    const int32_t string = b >> 5;
    Check(string < strings);
    played[string] = true;
    frets[string] = b & 0x1F;
  }
  // Cleared here but never set, so the caller has to start with true.
  if (noteHeadForm(block) == 1) transposable = false;
}

void KTDocInterface::WriteTabStaffChord(uint8_t* block, const int32_t frets[6], const bool played[6], int32_t strings,
                                        int32_t playedCount, int32_t stave) {
  // With no string left to play, the notes and their count stay as they are and only the low two
  // bits of byte 4 become 1. A chord of zero notes is never written.
  bool anyPlayed = false;
  for (int s = 0; s < strings && s < 6; ++s) anyPlayed = anyPlayed || played[s];
  if (!anyPlayed) {
    block[4] = static_cast<uint8_t>((block[4] & ~3) | 1);
    return;
  }
  Check(strings == 4 || strings == 6);
  Check(playedCount >= 1 && playedCount <= strings);
  const int32_t oldCount = ::noteCount(block);
  Check(oldCount >= 1 && oldCount <= strings);
  Check(stave >= 0 && stave < kScoreChannels && manuscriptArea[stave]);

  // The new note bytes, one per played string from the lowest.
  uint8_t notes[6];
  // Each byte is the fret plus 32 times the string, the layout ReadTabStaffChord takes apart:
  // string 2, fret 3 is 67. Building them before the channel is touched means that a bad fret is
  // found while the score is still unchanged.
  int32_t built = 0;
  for (int s = 0; s < strings; ++s) {
    if (!played[s]) continue;
    Check(frets[s] >= 0 && frets[s] < 32);
    notes[built++] = static_cast<uint8_t>(frets[s] + 32 * s);
  }
  // A count that disagrees with the strings would leave the channel out of step.
  Check(built == playedCount);

  // The chord must lie inside the used part of the channel.
  const uintptr_t channelStart = reinterpret_cast<uintptr_t>(manuscriptArea[stave]);
  // Compared as integers, because ordering two pointers is defined only within one array and the
  // block has not yet been shown to lie in this channel.
  const uintptr_t blockAddress = reinterpret_cast<uintptr_t>(block);
  Check(blockAddress >= channelStart &&
        blockAddress - channelStart + 5 + uintptr_t(oldCount) <= uintptr_t(manuscriptPtr[stave]));
  // Kept as an offset because it remains true if the memory moves. For the same reason the caller
  // must not go on using its own block pointer after a chord has grown.
  const int32_t start = static_cast<int32_t>(blockAddress - channelStart);
  const int32_t difference = playedCount - oldCount;
  if (difference > 0) {
    // Growing may move the channel's memory.
    Check(MoreManMem(stave, difference));
    block = manuscriptArea[stave] + start;
  }
  // First byte after the old chord, where the next block begins.
  const int32_t tail = start + 5 + oldCount;
  // The rest of the channel must move before the new notes are written, or a longer chord would
  // overwrite the next block. Source and target overlap, hence memmove. With start 100, a change
  // from 3 to 4 notes and 200 bytes in use, the 92 bytes at 108 move to 109 and the end becomes
  // 201.
  std::memmove(block + 5 + playedCount, block + 5 + oldCount, size_t(manuscriptPtr[stave] - tail));
  manuscriptPtr[stave] += difference;
  // Page starts after the chord move with the rest of the channel, as does the end of the last
  // page kept in the row after it.
  for (int32_t page = 1; page <= NumPages + 1 && page <= kMaxPages + 1; ++page) {
    int32_t& pageStart = g_Document.pageStart(page, stave);
    // Strictly greater, because a page that begins with this very chord still begins at the same
    // place.
    if (pageStart > start) pageStart += difference;
  }
  // The count occupies the upper five bits, and the lower three are kept because they hold other
  // information about the block.
  block[0] = static_cast<uint8_t>((block[0] & 7) | (playedCount << 3));
  std::memcpy(block + 5, notes, size_t(playedCount));
}
