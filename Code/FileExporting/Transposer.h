// Transposing one stave channel in place: key signatures, notes with their written accidentals,
// tablature chords, chord symbols and chord grids, every result spelled with CNoteDef, CInterval
// and CKeySig and every fingering re-fingered by CGuitarGrid.
//
// Both readers walk the channel they are set on (SetFirstBlock) to its end. They write into the
// open score's channel, so a caller that must be able to undo keeps a copy of it first.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/NoteDef.h"

// Whether a stave opens with a key signature, and where one would go when it does not. The
// search ends at the first note or rest.
class CKTReaderCheckKeySig : public CKTReader {
 public:
  CKTReaderCheckKeySig() = default;

  bool IsKeySigPresent();
  // Where a key signature would be inserted: the opening time signature, else the block after
  // the opening clef, else the first block.
  const uint8_t* GetKeySigInsertionPoint() const;

  void OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) override;
  void OnReadKeySig(int8_t code) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  bool IgnoreBadTiming() const override { return true; }

 private:
  bool m_KeyFound = false;
  const uint8_t* m_InsertionPoint = nullptr;
};

class CTransposer : public CKTReader {
 public:
  explicit CTransposer(const CInterval& interval);

  // Transposes the stave from its first block to the end of the score. With `keepNotes` the
  // notes of normal staves and the key signatures stay as they are (another pass has moved
  // them); chord symbols, chord grids and tablature chords still move.
  void TransposePart(bool keepNotes);

  void PreReadNewBlock() override { CKTReader::PreReadNewBlock(); }
  void OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) override;
  void OnReadKeySig(int8_t code) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void ReadGuitarChordSymbolInfo(const uint8_t* block) override;
  void ReadGuitarChordGrid(const uint8_t* block) override;
  bool IgnoreBadTiming() const override { return true; }

  void TransposeKeySig(const uint8_t* block);
  void TransposeChord(const uint8_t* block, int32_t count);
  void TransposeChordNormal(const uint8_t* block, int32_t count);
  void TransposeChordTab(const uint8_t* block);
  // True when no key signature changed while the notes moved, so the accidentals the
  // transposition makes must be shown.
  bool WasKeyAbsent() const;

  const CKeySig& GetOldKey() const { return m_OldKey; }
  const CKeySig& GetNewKey() const { return m_NewKey; }
  const CInterval& GetNoteInterval() const { return m_NoteInterval; }
  int32_t GetLineBase() const { return m_LineBase; }
  const uint8_t* GetKeyInsertionPoint() const { return m_KeyInsertionPoint; }

 private:
  CKeySig m_OldKey;
  CKeySig m_NewKey;
  CInterval m_NoteInterval;
  CInterval m_RequestedInterval;
  int32_t m_LineBase = 0;
  const uint8_t* m_KeyInsertionPoint = nullptr;
  bool m_KeepNotes = false;
};

// The interval of `number` letter steps (0 a unison, 7 an octave) and `semitones`, both taken
// downwards with `down`.
CInterval TranspositionInterval(bool down, int32_t number, int32_t semitones);
