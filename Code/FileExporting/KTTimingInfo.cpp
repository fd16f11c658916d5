/*
 * Keeps the reader's place in a staff and fills short bars with rests. Output of a chord or rest
 * leaves a pending duration on its voice, and AdvancePosition later turns that duration into
 * position. OnEndOfBar moves the bar start on, takes the next pending time signature and sets the
 * voices back to zero. CBarPadder reads the last time slice, the time signature and the last voice
 * from this state and splits what is left of the bar into rests.
 */
#include "Code/FileExporting/KTTimingInfo.h"

#include "document/NiffWriterError.h"

void CKTTimingInfo::Reset() {
  InvalidateLastTimeSlice();
  SetPos(CBeatCounter());
  m_CurrentBar = 1;
  m_LastVoiceOutput = -1;
}

void CKTTimingInfo::SetPos(const CBeatCounter& position) {
  InvalidateLastTimeSlice();
  m_BarPosition = position;
  ResetPartCounters();
}

void CKTTimingInfo::ResetPartCounters() {
  for (CKTPartTracker& v : m_Voices) v.SetPos(CBeatCounter());
}

void CKTTimingInfo::StartNewStaff(const CBarList& bars) {
  m_PendingBars = bars;
  PopNextTimeSig();
}

void CKTTimingInfo::PopNextTimeSig() {
  if (m_PendingBars.empty()) return;
  const FileExporting::CTimeSig& next = m_PendingBars.front().GetTimeSig();
  // A signature of 0/1 stands for no change, so the one in force stays, but its entry is still
  // used up to keep the list in step with the bars.
  if (next != FileExporting::CTimeSig(0, 1, false)) m_TimeSig = next;
  m_PendingBars.pop_front();
}

void CKTTimingInfo::OnEndOfBar() {
  // The bar just finished is added with its own signature, so this must come before PopNextTimeSig
  // replaces it.
  m_BarPosition = m_BarPosition + m_TimeSig;
  ++m_CurrentBar;
  PopNextTimeSig();
  ResetPartCounters();
  // Zero is a valid slice at the start of the new bar, unlike the negative value set by
  // InvalidateLastTimeSlice.
  m_LastTimeSlice = CBeatCounter();
}

void CKTTimingInfo::Range(int32_t voice, int32_t& first, int32_t& last) {
  if (voice == -1) {
    first = 0;
    last = kKTVoices - 1;
  } else {
    NIFF_ASSERT(voice >= 0 && voice < kKTVoices, NiffDataError(), "voice");
    first = last = voice;
  }
}

const CKTPartTracker& CKTTimingInfo::Voice(int32_t voice) const {
  if (voice == -1) voice = 0;
  NIFF_ASSERT(voice >= 0 && voice < kKTVoices, NiffDataError(), "voice");
  return m_Voices[voice];
}

void CKTTimingInfo::OnOutputNewChordOrRest(int32_t voice, const CBeatCounter& duration) {
  int32_t first = 0, last = 0;
  Range(voice, first, last);
  for (int32_t v = first; v <= last; ++v) m_Voices[v].OnOutputNewChordOrRest(duration);
  m_LastVoiceOutput = voice;
}

bool CKTTimingInfo::CanOutputNoteOrRest(const CBeatCounter& duration) const {
  // A duration that ends exactly on the barline still fits.
  return !(m_LastTimeSlice + duration > m_TimeSig);
}

void CKTTimingInfo::AlignVoiceWithLastTimeSlice(int32_t voice) {
  int32_t first = 0, last = 0;
  Range(voice, first, last);
  for (int32_t v = first; v <= last; ++v) {
    m_Voices[v].ForgetLastNote();
    m_Voices[v].SetPos(m_LastTimeSlice);
  }
}

void CKTTimingInfo::AdvancePosition(int32_t voice, bool moveOn) {
  bool allMoved = false;
  if (moveOn && voice >= 0 && voice < kKTVoices) {
    CKTPartTracker& self = m_Voices[voice];
    // The latest position among the other voices that have a note pending.
    CBeatCounter latest;
    bool otherEndsBefore = false;
    for (int32_t v = 0; v < kKTVoices; ++v) {
      if (v == voice || !m_Voices[v].HasPendingNote()) continue;
      if (m_Voices[v].GetPosRelative() > latest) latest = m_Voices[v].GetPosRelative();
      if (m_Voices[v].GetCurrentPosition() < self.GetPosRelative()) otherEndsBefore = true;
    }
    // The voice counts as finished when nothing is pending or its note ends no later than the
    // furthest start among the other pending voices. All voices then move together, unless another
    // pending note ends before this voice's position.
    const bool finished = !self.HasPendingNote() || !(self.GetCurrentPosition() > latest);
    if (finished && !otherEndsBefore) {
      for (CKTPartTracker& v : m_Voices) v.AdvancePosition();
      allMoved = true;
    } else {
      self.AdvancePosition();
    }
  } else if (voice == -1) {
    for (CKTPartTracker& v : m_Voices) v.AdvancePosition();
    allMoved = true;
  } else {
    NIFF_ASSERT(voice >= 0 && voice < kKTVoices, NiffDataError(), "voice");
    m_Voices[voice].AdvancePosition();
  }
  if (allMoved || moveOn) SynchroniseParts(allMoved ? -1 : voice);
}

void CKTTimingInfo::SynchroniseParts(int32_t voice) {
  if (voice != -1) return;
  CBeatCounter latest;
  for (const CKTPartTracker& v : m_Voices) {
    if (v.GetPosRelative() > latest) latest = v.GetPosRelative();
  }
  // Voices that lag are pulled up to the furthest one; none is moved back.
  for (CKTPartTracker& v : m_Voices) v.CatchUp(latest);
}

bool CKTTimingInfo::IsMidBar(bool musicRead) const {
  if (!IsLastTimeSliceValid()) return false;
  if (!m_Voices[0].GetCurrentPosition() && !m_Voices[1].GetCurrentPosition()) return false;
  return musicRead;
}

// ---- padding ----

CBeatCounter CBarPadder::GetMaxRest(const FileExporting::CTimeSig& timeSig) {
  return CBeatCounter(1, timeSig.GetDenominator());
}

void CBarPadder::PadOutBar(CKTTimingInfo& timing, const CBeatCounter& smallest) {
  const FileExporting::CTimeSig timeSig = timing.GetTimeSig();
  const CBeatCounter bar(timeSig.GetNumerator(), timeSig.GetDenominator());
  const CBeatCounter gap = bar - timing.GetLastTimeSlice();
  const int32_t voice = timing.GetLastVoiceOutput();
  // A gap as long as the bar means nothing was output yet, which goes to PadFullBar instead of
  // being split into beats.
  if (gap < bar) {
    PadRemainingGap(timing, gap, GetMaxRest(timeSig), voice, smallest);
  } else {
    PadFullBar(timing, gap, voice);
  }
}

void CBarPadder::PadRemainingGap(CKTTimingInfo& timing, const CBeatCounter& gap, const CBeatCounter& maxRest,
                                 int32_t voice, const CBeatCounter& smallest) {
  const CBeatCounter limit = CBeatCounter(1, 64) > smallest ? CBeatCounter(1, 64) : smallest;
  if (gap < limit) return;
  CBeatCounter r = maxRest;
  while (r > gap && r >= limit) r = r / 2;
  if (r < limit) return;
  // The recursion runs before the write, so the shortest rest comes out first. A gap of 3/8 in 4/4
  // takes r = 1/4, recurses with 1/8, and writes 1/8 and then 1/4.
  PadRemainingGap(timing, gap - r, r, voice, smallest);
  WritePaddingRest(timing, r, voice);
}
