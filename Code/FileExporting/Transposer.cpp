/*
 * Moves one stave's channel by an interval, rewriting the blocks in place while the base reader
 * walks them. TransposePart first sends a CKTReaderCheckKeySig over the same stave to learn
 * whether it opens with a key signature, then walks it again with its own callbacks. Order matters
 * on that walk: a clef sets the line base by which later notes are read and written, and a key
 * signature replaces the interval by which later notes move.
 */
#include "Code/FileExporting/Transposer.h"

#include "Code/FileExporting/GuitarGrid.h"
#include "records/ScoreDocument.h"

// ---- CKTReaderCheckKeySig ----

bool CKTReaderCheckKeySig::IsKeySigPresent() {
  m_InsertionPoint = nullptr;
  m_KeyFound = false;
  PreOutputNewStaff(CBarList());
  ReadScore(0);
  return m_KeyFound;
}

const uint8_t* CKTReaderCheckKeySig::GetKeySigInsertionPoint() const {
  return m_InsertionPoint ? m_InsertionPoint : GetFirstBlock();
}

void CKTReaderCheckKeySig::OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) {
  // Only the first clef sets the point, and not when a time signature has already set it;
  // OnReadTimeSig overwrites whatever is there.
  if (!m_InsertionPoint) m_InsertionPoint = GetCurrentBlock() + CheckedBlockLength(GetCurrentBlock());
  CKTReader::OnReadClef(shape, staffStep, octave);
}

void CKTReaderCheckKeySig::OnReadKeySig(int8_t code) {
  // A hidden key signature holds no key.
  if (code & 0x40) return;
  m_KeyFound = true;
  CKTReader::OnReadKeySig(code);
}

void CKTReaderCheckKeySig::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  m_InsertionPoint = GetCurrentBlock();
  CKTReader::OnReadTimeSig(timeSig, invisible);
}

// The base handler is not called: the first chord or rest only ends the walk, so later key
// signatures don't count.
void CKTReaderCheckKeySig::OnReadChord(const CNiffDescriptionChord&) { SetIsFinished(true); }

void CKTReaderCheckKeySig::OnReadRest(const CNiffDescriptionRest&) { SetIsFinished(true); }

// ---- CTransposer ----

CTransposer::CTransposer(const CInterval& interval) : m_NoteInterval(interval), m_RequestedInterval(interval) {
  // The line base of a treble clef until the stave's own clef is read.
  CTransposer::OnReadClef(1, 2, 0);
}

void CTransposer::TransposePart(bool keepNotes) {
  m_KeepNotes = keepNotes;
  CKTReaderCheckKeySig check;
  check.SetFirstBlock(GetFirstBlock(), GetStave());
  // With a key signature present, m_KeyInsertionPoint keeps its earlier value, which is null on a
  // new transposer.
  if (!check.IsKeySigPresent()) m_KeyInsertionPoint = check.GetKeySigInsertionPoint();
  PreOutputNewStaff(CBarList());
  ReadScore(0);
}

void CTransposer::OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) {
  const int32_t shapeBase = shape == 1 ? 4 : shape == 2 ? -4 : 0;
  int32_t octaveBase = 0;
  switch (octave) {
    case 1: octaveBase = 7; break;
    case 2: octaveBase = -7; break;
    case 3: octaveBase = 14; break;
    case 4: octaveBase = -14; break;
    default: break;
  }
  // Read and Write of a note must use the same base. Shape 1 on step 2 without octave shift gives
  // 4 + 0 - 2 - 12 = -10, the constructor's starting value.
  m_LineBase = shapeBase + octaveBase - staffStep - 12;
}

void CTransposer::OnReadKeySig(int8_t) {
  if (IsTransposableStaff() && !m_KeepNotes) TransposeKeySig(GetCurrentBlock());
}

void CTransposer::TransposeKeySig(const uint8_t* block) {
  uint8_t* writable = WritableBlock(block);
  CKeySig key;
  key.Read(writable);
  m_OldKey = key;
  // Each key signature moves by the requested interval, not by m_NoteInterval, so a second one in
  // the stave doesn't build on the first one's result.
  key.Transpose(m_RequestedInterval);
  m_NewKey = key;
  key.Write(writable);
  // Notes after this block follow the distance between the two keys as written, whatever key
  // Transpose arrived at.
  m_NoteInterval = m_OldKey.GetIntervalTo(m_NewKey);
}

void CTransposer::OnReadChord(const CNiffDescriptionChord& chord) {
  if (IsTransposableStaff()) TransposeChord(GetCurrentBlock(), chord.GetNoteCount());
}

void CTransposer::TransposeChord(const uint8_t* block, int32_t count) {
  // Tablature is tested before m_KeepNotes because its chords move even when normal notes stay.
  if (TabStave[GetStave()]) {
    TransposeChordTab(block);
  } else if (!m_KeepNotes) {
    TransposeChordNormal(block, count);
  }
}

void CTransposer::TransposeChordNormal(const uint8_t* block, int32_t count) {
  uint8_t* writable = WritableBlock(block);
  for (int32_t i = 0; i < count; ++i) {
    CNoteDef note;
    note.Read(writable, m_LineBase, i);
    note.Transpose(m_NoteInterval, WasKeyAbsent());
    note.Write(writable, m_LineBase, i);
  }
}

void CTransposer::TransposeChordTab(const uint8_t* block) {
  // The chord may grow by a note and the channel move: the walk goes on from the channel.
  BlockRewritten();
  CGuitarTabStaffChord::Transpose(WritableBlock(block), m_NoteInterval, StaveNumLines[GetStave()], GetStave());
}

void CTransposer::ReadGuitarChordSymbolInfo(const uint8_t* block) {
  if (!IsTransposableStaff()) return;
  uint8_t* writable = WritableBlock(block);
  for (int32_t which = 0; which < 2; ++which) {
    CNoteDef note;
    note.ReadFromGuitarBlock(writable, which);
    note.Transpose(m_NoteInterval, WasKeyAbsent());
    note.WriteToGuitarBlock(writable, which);
  }
}

void CTransposer::ReadGuitarChordGrid(const uint8_t* block) {
  if (!IsTransposableStaff()) return;
  CGuitarGrid::Transpose(WritableBlock(block), m_NoteInterval, GetStave());
}

// The two keys stay equal until TransposeKeySig stores a differing pair; the semitone test leaves
// out a move that changes no pitch.
bool CTransposer::WasKeyAbsent() const { return m_OldKey == m_NewKey && m_NoteInterval.GetInSemitones() != 0; }

CInterval TranspositionInterval(bool down, int32_t number, int32_t semitones) {
  const int32_t line = down ? -number : number;
  const int32_t target = down ? -semitones : semitones;
  // The second argument is what the plain interval lacks. If two steps up span 4 semitones and 3
  // are wanted, it is 3 - 4 = -1.
  return CInterval(line, target - CInterval(line, 0).GetInSemitones());
}
