// Look-ahead readers: facts about a block that depend on what follows it in the staff (how long
// a slur lasts, how many notes a tuplet covers, how many chords a beam joins, how long the next
// note is, where a tie ends). Each copies the asking reader's state, starts at the asking block
// and stops as soon as it knows. None allows recursion, so a query never starts another query.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTReader.h"

// A look-ahead that watches the first symbol it starts through an event handler and stops when
// the handler has seen the symbol's end.
class CKTReaderReadAhead : public CKTReader {
 public:
  using CKTReader::NotifySymbolManager;
  void NotifySymbolManager(const CNiffEvent& event) override;
  virtual void OnStartSymbol(CNiffSymbolState* state);
  virtual CNiffSymbolEventHandler* GetEventHandler() = 0;

 protected:
  // The handler lives in the subclass: its states must go before it does.
  void ForgetSymbols() { SymbolManager().ResetSymbolList(); }

 private:
  bool m_SymbolStarted = false;
};

class CKTReaderSlur : public CKTReaderReadAhead {
 public:
  ~CKTReaderSlur() { ForgetSymbols(); }
  // Walks from the slur's own block; the slur's measured length.
  CBeatCounter GetSlurDuration();
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  CNiffSymbolState* StartSlur(const CNiffDescriptionSlur& slur) override;
  // The stored span plus the next note's duration, never a further measurement.
  void ReadSlur(const uint8_t* block) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_Measure; }

 private:
  CNiffSymbolMeasure m_Measure;
};

class CKTReaderTuplet : public CKTReaderReadAhead {
 public:
  ~CKTReaderTuplet() { ForgetSymbols(); }
  // Walks from the tuplet's own block; the notes (0..255) the tuplet took.
  int32_t GetTupletLength();
  CNiffSymbolState* StartTuplet(const CNiffDescriptionTuplet& tuplet) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_Counter; }

 private:
  CNiffNodeCounter m_Counter;
};

class CKTReaderNextNote : public CKTReader {
 public:
  CBeatCounter GetNextNoteLogicalDuration();
  int32_t GetNextNoteVoiceID();
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;

 private:
  CBeatCounter m_NextNoteDuration;
  int32_t m_NextNoteVoice = 0;
};

class CKTReaderBeam : public CKTReader {
 public:
  // The chords of the beam starting at the first block, in `voice` (0..255).
  int32_t GetBeamLength(int32_t voice);
  void OnEndOfBar(KTBarlineType type) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;

 private:
  int32_t m_Voice = 0;
  int32_t m_Count = 0;
};

class CKTReaderTie : public CKTReader {
 public:
  // For the asking note's voice and line (staff step, or string on a tablature staff).
  CKTReaderTie(int32_t voice, int32_t line) : m_TieState(0, voice, line) {}
  // Walks to where the tie would end; always true.
  bool CanNoteBeTied();
  void PreReadNewBlock() override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) override;
  void OnEndOfStaff() override { SetIsFinished(true); }
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  // How far the tie got: nodes found (2 when the tied note was met).
  int32_t GetTieNodeCount() const { return m_TieState.GetNodeCount(); }

 private:
  void PassToTie(const CNiffEvent& event);

  CNiffSymbolStateTie m_TieState;
  bool m_StemSeen = false;
};
