/*
 * Answers a question about one block by reading on from it with ReadScore(0) and stopping once the
 * answer is known. The slur and tuplet readers hand the first symbol they start to an event
 * handler of their own and stop when that handler reports it has finished. The next-note, beam and
 * tie readers judge directly from the stems, noteheads, rests and bar ends passed to them. Results
 * are kept in members, which the query method returns after the walk.
 */
#include "Code/FileExporting/KTReaderReadAhead.h"

void CKTReaderReadAhead::NotifySymbolManager(const CNiffEvent& event) {
  CKTReader::NotifySymbolManager(event);
  // Asked after the base class has passed the event on, so the event that completes the symbol is
  // already counted.
  if (GetEventHandler()->IsFinished()) SetIsFinished(true);
}

void CKTReaderReadAhead::OnStartSymbol(CNiffSymbolState* state) {
  // Later symbols get no handler; their nodes would otherwise be added to the measurement of the
  // first.
  if (m_SymbolStarted) return;
  m_SymbolStarted = true;
  state->RegisterEventHandler(GetEventHandler());
}

CBeatCounter CKTReaderSlur::GetSlurDuration() {
  ReadScore(0);
  return m_Measure.GetSymbolLength();
}

CNiffSymbolState* CKTReaderSlur::StartSlur(const CNiffDescriptionSlur& slur) {
  CNiffSymbolState* state = CKTReader::StartSlur(slur);
  OnStartSymbol(state);
  return state;
}

void CKTReaderSlur::ReadSlur(const uint8_t* block) {
  CNiffDescriptionSlur slur;
  slur.ReadFromKTDoc(block, GetStave(), *this, true, false);
  OnReadSlur(slur);
}

int32_t CKTReaderTuplet::GetTupletLength() {
  ReadScore(0);
  const int32_t count = m_Counter.GetNodeCount();
  return count > 255 ? 255 : count;
}

CNiffSymbolState* CKTReaderTuplet::StartTuplet(const CNiffDescriptionTuplet& tuplet) {
  CNiffSymbolState* state = CKTReader::StartTuplet(tuplet);
  OnStartSymbol(state);
  return state;
}

CBeatCounter CKTReaderNextNote::GetNextNoteLogicalDuration() {
  ReadScore(0);
  return m_NextNoteDuration;
}

int32_t CKTReaderNextNote::GetNextNoteVoiceID() {
  ReadScore(0);
  return m_NextNoteVoice;
}

void CKTReaderNextNote::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OnReadNoteStem(chord);
  m_NextNoteDuration = chord.GetLogicalDuration();
  m_NextNoteVoice = chord.GetVoiceID();
  SetIsFinished(true);
}

int32_t CKTReaderBeam::GetBeamLength(int32_t voice) {
  m_Voice = voice;
  m_Count = 0;
  ReadScore(0);
  return m_Count > 255 ? 255 : m_Count;
}

void CKTReaderBeam::OnEndOfBar(KTBarlineType type) {
  CKTReader::OnEndOfBar(type);
  SetIsFinished(true);
}

void CKTReaderBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OnReadNoteStem(chord);
  // A chord written for all voices counts as voice 1, so it can extend or end a beam in that voice
  // only.
  const int32_t voice = chord.GetVoiceID() == KTVoiceIDAll ? KTVoiceID1 : chord.GetVoiceID();
  if (voice != m_Voice || chord.IsArrhythmicNote()) return;
  // A second beam start ends the count: four beamed chords followed directly by a new beam give 4.
  if (chord.IsBeamed() && (m_Count == 0 || !chord.IsStartOfBeam())) {
    ++m_Count;
  } else {
    SetIsFinished(true);
  }
}

bool CKTReaderTie::CanNoteBeTied() {
  m_StemSeen = false;
  ReadScore(0);
  return true;
}

void CKTReaderTie::PassToTie(const CNiffEvent& event) {
  if (IsFinished()) return;
  if (!event.OnTrigger(m_TieState)) SetIsFinished(true);
}

void CKTReaderTie::PreReadNewBlock() {
  CKTReader::PreReadNewBlock();
  PassToTie(CNiffEventPreReadNewBlock());
}

void CKTReaderTie::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OnReadNoteStem(chord);
  // The first stem met is the asking note's own, so it is withheld from the tie.
  if (!m_StemSeen) {
    m_StemSeen = true;
    return;
  }
  PassToTie(CNiffEventOnReadStem(chord));
}

void CKTReaderTie::OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  CKTReader::OnReadNotehead(chord, note);
  PassToTie(CNiffEventOnReadNotehead(chord.GetVoiceID(), chord.GetNotePitch(note), chord.GetNoteLineForTies(note),
                                     chord.IsSmallNote(), chord.IsArrhythmicNote()));
}

void CKTReaderTie::OnReadRest(const CNiffDescriptionRest& rest) {
  CKTReader::OnReadRest(rest);
  PassToTie(CNiffEventOnReadRest(rest));
}
