/*
 * Does arithmetic on spelled notes, where the pitch in semitones is derived from a diatonic line
 * and an accidental. Respelling and transposing share one step: take the pitch, move the line,
 * then set the accidental to what the new natural note lacks. CInterval reuses this by overriding
 * the letter and octave split, which the pitch code calls virtually. CKeySig builds on note
 * transposition, and the block methods convert notes and keys to and from packed bytes.
 */
#include "Code/FileExporting/NoteDef.h"

#include <cstdlib>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"

const int32_t pnInterval[7] = {0, 2, 4, 5, 7, 9, 11};

namespace {

// Line and accidental of the guitar chord key values 0..16.
constexpr int32_t kGuitarKeyLetter[17] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
constexpr int32_t kGuitarKeyAccidental[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
// Key value of each natural letter; the accidental is added to it.
constexpr int32_t kGuitarKeyOfLetter[7] = {0, 3, 6, 7, 10, 13, 16};

// Letter and octave of a note line. Lines are offset by ten octaves so that the division rounds
// down for the low negative lines a transposition can reach.
int32_t LineLetter(int32_t line) { return (line + 70) % 7; }
// Line -1 gives 69 / 7 - 10 = -1 and letter 69 % 7 = 6, the B just below octave 0; this holds down
// to line -70.
int32_t LineOctave(int32_t line) { return (line + 70) / 7 - 10; }

}  // namespace

int32_t GetChromaticInterval(int32_t letter) {
  return letter < 0 ? -pnInterval[-letter] : pnInterval[letter];
}

// ---- CNoteDef ----

CNoteDef::CNoteDef(int32_t line, int32_t accidental, int32_t octave, bool shown) {
  Set(line, accidental, octave, shown);
}

void CNoteDef::Set(int32_t line, int32_t accidental, int32_t octave, bool shown) {
  m_Line = line + 7 * octave;
  m_Accidental = accidental;
  m_Shown = shown;
}

int32_t CNoteDef::GetNoteLetter() const { return LineLetter(m_Line); }
int32_t CNoteDef::GetOctave() const { return LineOctave(m_Line); }

// The virtual calls make the result depend on the type: line -2 is -3 as a note (A, 9 - 12) but -4
// as an interval (a major third down).
int32_t CNoteDef::GetInSemitones() const {
  return GetChromaticInterval(GetNoteLetter()) + m_Accidental + 12 * GetOctave();
}

int32_t CNoteDef::GetInSemitonesFromC() const { return (GetInSemitones() + 120) % 12; }

int32_t CNoteDef::NaturalSemitones() const { return GetInSemitones() - m_Accidental; }

void CNoteDef::SetFromKTDocValues(int32_t line, int32_t type) {
  m_Line = line;
  m_Shown = true;
  switch (type) {
    case 1: m_Accidental = 0; break;
    case 2: m_Accidental = 1; break;
    case 3: m_Accidental = -1; break;
    case 4: m_Accidental = 2; break;
    case 5: m_Accidental = -2; break;
    default:
      m_Accidental = 0;
      m_Shown = false;
      break;
  }
}

// Byte 0x45 splits into position 5 and code 2, a shown sharp on lineBase + 5.
void CNoteDef::Read(const uint8_t* block, int32_t lineBase, int32_t index) {
  const uint8_t b = block[5 + index];
  SetFromKTDocValues(lineBase + (b & 0x1F), b >> 5);
}

void CNoteDef::Write(uint8_t* block, int32_t lineBase, int32_t index) const {
  int32_t position = m_Line - lineBase;
  if (position < 1) position = 1;
  if (position > 31) position = 31;
  // A hidden accidental is stored as code 0, so its value is lost and Read gives a natural.
  int32_t type = 0;
  if (m_Shown) {
    NIFF_ASSERT(m_Accidental >= -2 && m_Accidental <= 2, NiffDataError(), "accidental cannot be stored");
    static constexpr int32_t kTypeOfAccidental[5] = {5, 3, 1, 2, 4};  // -2 .. +2
    type = kTypeOfAccidental[m_Accidental + 2];
  }
  block[5 + index] = static_cast<uint8_t>(position | (type << 5));
}

void CNoteDef::SetFromGuitarChordValue(int32_t key) {
  NIFF_ASSERT(key >= 0 && key <= 16, NiffDataError(), "guitar chord key value");
  m_Line = kGuitarKeyLetter[key];
  m_Accidental = kGuitarKeyAccidental[key];
  m_Shown = true;
}

void CNoteDef::ReadFromGuitarBlock(const uint8_t* block, int32_t which) {
  int32_t root = 0, bass = 0, type = 0;
  KTDocInterface::ReadGuitarChord(block, root, bass, type);
  SetFromGuitarChordValue(which == 0 ? root : bass);
}

void CNoteDef::WriteToGuitarBlock(uint8_t* block, int32_t which) const {
  CNoteDef keynote(*this);
  // Respelling removes C flat and B sharp, whose keys would be -1 and 17; D sharp becomes E flat,
  // key 6 - 1 = 5.
  keynote.MakeValidKeynote();
  const int32_t key = kGuitarKeyOfLetter[keynote.GetNoteLetter()] + keynote.GetAccidental();
  NIFF_ASSERT(key >= 0 && key < 17, NiffDataError(), "no guitar chord key value");
  // Read first so that the other note and the type are written back unchanged.
  int32_t root = 0, bass = 0, type = 0;
  KTDocInterface::ReadGuitarChord(block, root, bass, type);
  if (which == 0) {
    root = key;
  } else {
    bass = key;
  }
  KTDocInterface::WriteGuitarChord(block, root, bass, type);
}

// `max` must be at least 1: with 0, C sharp and D flat would turn into each other forever. With 1,
// E double sharp (pitch 6) moves to F (5) and keeps one sharp.
void CNoteDef::ResolveExcessAccidentals(int32_t max) {
  while (std::abs(m_Accidental) > max) {
    const int32_t pitch = GetInSemitones();
    m_Line += m_Accidental > 0 ? 1 : -1;
    m_Accidental = 0;
    m_Accidental = pitch - NaturalSemitones();
  }
}

void CNoteDef::RespellOnLetter(int32_t letter) {
  const int32_t pitch = GetInSemitones();
  for (int32_t step = -1; step <= 1; ++step) {
    if (LineLetter(m_Line + step) == letter) {
      m_Line += step;
      m_Accidental = 0;
      m_Accidental = pitch - NaturalSemitones();
      return;
    }
  }
}

void CNoteDef::MakeValidKeynote() {
  ResolveExcessAccidentals(1);
  if (m_Accidental == 0) return;
  // One sharp or flat is left here, so a pitch class has at most two spellings; E flat in case 3
  // matches its own letter at step 0 and stays.
  switch (GetInSemitonesFromC()) {
    case 0: RespellOnLetter(0); break;   // B sharp -> C of the next octave
    case 3: RespellOnLetter(2); break;   // D sharp -> E flat
    case 4: RespellOnLetter(2); break;   // F flat -> E
    case 5: RespellOnLetter(3); break;   // E sharp -> F
    case 8: RespellOnLetter(5); break;   // G sharp -> A flat
    case 10: RespellOnLetter(6); break;  // A sharp -> B flat
    case 11: RespellOnLetter(6); break;  // C flat -> B of the octave below
    default: break;                      // C#/Db, F#/Gb and the rest stay
  }
}

void CNoteDef::Transpose(const CInterval& interval, bool markShown) {
  const int32_t pitch = GetInSemitones();
  m_Line += interval.GetNoteCount();
  m_Accidental = 0;
  m_Accidental = pitch + interval.GetInSemitones() - NaturalSemitones();
  ResolveExcessAccidentals(2);
  if (markShown && m_Accidental != 0) m_Shown = true;
}

// C to E flat spans 2 lines and 3 semitones; the plain third has 4, so the accidental is -1.
CInterval CNoteDef::GetIntervalTo(const CNoteDef& other) const {
  const int32_t count = other.m_Line - m_Line;
  const CInterval plain(count, 0);
  return CInterval(count, other.GetInSemitones() - GetInSemitones() - plain.GetInSemitones());
}

// ---- CInterval ----

int32_t CInterval::GetNoteLetter() const { return m_Line % 7; }
// Line -9 splits into letter -2 and octave -1, so -4 - 12 = -16 mirrors the upward 16.
int32_t CInterval::GetOctave() const { return m_Line / 7; }

// ---- CKeySig ----

bool CKeySig::operator==(const CKeySig& other) const {
  return m_Keynote.GetNoteLine() == other.m_Keynote.GetNoteLine() &&
         m_Keynote.GetAccidental() == other.m_Keynote.GetAccidental();
}

void CKeySig::Read(const uint8_t* block) {
  const int32_t n = (block[0] >> 4) & 7;
  const bool sharps = (block[0] & 0x08) != 0;
  m_Keynote = CNoteDef(0, -1, 6);  // C flat
  const CInterval fifth(4, 0);
  // Each fifth from C flat removes a flat or adds a sharp: two flats take 5 steps to B flat, two
  // sharps 9 steps to D.
  const int32_t steps = sharps ? 7 + n : 7 - n;
  for (int32_t i = 0; i < steps; ++i) m_Keynote.Transpose(fifth, false);
}

void CKeySig::Write(uint8_t* block) const {
  const int32_t count = GetCount();
  uint8_t byte = static_cast<uint8_t>((block[0] & 7) | (count << 4));
  if (GetIsSharp()) byte |= 0x08;
  if (count == 0) byte |= 0x80;
  block[0] = byte;
}

bool CKeySig::GetIsSharp() const {
  if (m_Keynote.GetAccidental() < 0) return false;
  if (m_Keynote.GetNoteLetter() == 3 && m_Keynote.GetAccidental() == 0) return false;
  return true;
}

int32_t CKeySig::GetCount() const {
  switch (m_Keynote.GetInSemitonesFromC()) {
    case 0: return 0;
    // C sharp major has seven sharps, D flat major five flats.
    case 1: return m_Keynote.GetAccidental() > 0 ? 7 : 5;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 1;
    case 6: return 6;
    case 7: return 1;
    case 8: return 4;
    case 9: return 3;
    case 10: return 2;
    default: return 5;  // 11
  }
}

// E up a major third lands on G sharp, which is respelled as A flat with four flats.
void CKeySig::Transpose(const CInterval& interval) {
  m_Keynote.Transpose(interval, false);
  m_Keynote.MakeValidKeynote();
}

CInterval CKeySig::GetIntervalTo(const CKeySig& other) const {
  return m_Keynote.GetIntervalTo(other.m_Keynote);
}
