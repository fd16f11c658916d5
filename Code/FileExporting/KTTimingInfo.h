// Where a score reader stands while it walks a staff: the start of the bar, the time signature in
// force, the bar number, each voice's position in the bar and the last time slice; whether a
// chord or rest still fits its bar; and the padding of bars that the score leaves short.
// All durations and positions are whole notes.
#pragma once
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/StaffInfo.h"

// One voice.
class CKTPartTracker {
 public:
  void Reset() {}
  void SetPos(const CBeatCounter& position) {
    m_Position = position;
    m_LastNoteDuration = CBeatCounter();
  }
  void ForgetLastNote() { m_LastNoteDuration = CBeatCounter(); }
  void OnOutputNewChordOrRest(const CBeatCounter& duration) {
    if (duration > m_LastNoteDuration) m_LastNoteDuration = duration;
  }
  // The position passes the end of the pending note.
  void AdvancePosition() {
    m_Position = m_Position + m_LastNoteDuration;
    m_LastNoteDuration = CBeatCounter();
  }
  void CatchUp(const CBeatCounter& position) {
    if (m_Position < position) m_Position = position;
  }
  const CBeatCounter& GetPosRelative() const { return m_Position; }
  const CBeatCounter& GetLastNoteLogicalDuration() const { return m_LastNoteDuration; }
  CBeatCounter GetCurrentPosition() const { return m_Position + m_LastNoteDuration; }
  bool HasPendingNote() const { return bool(m_LastNoteDuration); }

 private:
  CBeatCounter m_LastNoteDuration;
  CBeatCounter m_Position;
};

constexpr int32_t kKTVoices = 4;

// A voice argument of -1 means all four voices where an operation loops over voices, and voice 0
// where it reads one.
class CKTTimingInfo {
 public:
  CKTTimingInfo() { Reset(); }
  CKTTimingInfo(const CKTTimingInfo&) = default;
  CKTTimingInfo& operator=(const CKTTimingInfo&) = default;

  // Back to the start of a staff; the time signature in force is kept.
  void Reset();
  void SetPos(const CBeatCounter& position);
  void ResetPartCounters();
  void SetTimeSig(const FileExporting::CTimeSig& timeSig) { m_TimeSig = timeSig; }
  const FileExporting::CTimeSig& GetTimeSig() const { return m_TimeSig; }
  void StartNewStaff(const CBarList& bars);
  void PopNextTimeSig();
  void OnEndOfBar();
  void OnOutputNewChordOrRest(int32_t voice, const CBeatCounter& duration);
  bool CanOutputNoteOrRest(const CBeatCounter& duration) const;
  void AlignVoiceWithLastTimeSlice(int32_t voice);
  void AdvancePosition(int32_t voice, bool moveOn);
  void SynchroniseParts(int32_t voice);
  void OnOutputTimeSlice(const CBeatCounter& position) { m_LastTimeSlice = position; }
  void InvalidateLastTimeSlice() { m_LastTimeSlice = CBeatCounter(-1, 1); }
  const CBeatCounter& GetLastTimeSlice() const { return m_LastTimeSlice; }
  bool IsLastTimeSliceValid() const { return m_LastTimeSlice >= CBeatCounter(); }

  const CBeatCounter& GetPosAbsolute() const { return m_BarPosition; }
  const CBeatCounter& GetPosRelative(int32_t voice) const { return Voice(voice).GetPosRelative(); }
  CBeatCounter GetCurrentPosition() const { return Voice(m_LastVoiceOutput).GetCurrentPosition(); }
  CBeatCounter GetCurrentPosition(int32_t voice) const { return Voice(voice).GetCurrentPosition(); }
  const CBeatCounter& GetLastNoteLogicalDuration() const {
    return Voice(m_LastVoiceOutput).GetLastNoteLogicalDuration();
  }
  int32_t GetLastVoiceOutput() const { return m_LastVoiceOutput; }
  int32_t GetCurrentBar() const { return m_CurrentBar; }
  const CBarList& GetPendingBars() const { return m_PendingBars; }
  // Whether the bar has begun: something of voice 0 or 1 was output and music was read.
  bool IsMidBar(bool musicRead) const;

 private:
  const CKTPartTracker& Voice(int32_t voice) const;
  // The voices an argument stands for: [first, last].
  static void Range(int32_t voice, int32_t& first, int32_t& last);

  CBeatCounter m_BarPosition;
  FileExporting::CTimeSig m_TimeSig;
  CBeatCounter m_LastTimeSlice;
  CKTPartTracker m_Voices[kKTVoices];
  int32_t m_LastVoiceOutput = -1;
  int32_t m_CurrentBar = 1;
  CBarList m_PendingBars;
};

// Fills what is left of a bar with rests.
class CBarPadder {
 public:
  virtual ~CBarPadder() = default;
  virtual void WritePaddingRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) = 0;
  virtual void PadFullBar(CKTTimingInfo& timing, const CBeatCounter& gap, int32_t voice) = 0;

  // One beat: 1 / the signature's denominator.
  static CBeatCounter GetMaxRest(const FileExporting::CTimeSig& timeSig);
  // Pads from the last time slice to the end of the bar.
  void PadOutBar(CKTTimingInfo& timing, const CBeatCounter& smallest);
  // Shortest rests first, each at most `maxRest`; a remainder below 1/64 (or `smallest`, when
  // larger) stays unfilled.
  void PadRemainingGap(CKTTimingInfo& timing, const CBeatCounter& gap, const CBeatCounter& maxRest, int32_t voice,
                       const CBeatCounter& smallest);
};

// The page, system and staff geometry the NIFF writer reports.
class CKTLayoutInfo {
 public:
  CKTLayoutInfo() { BeginNewPage(); }
  void BeginNewPage() {
    m_SystemOffset = PageOffset();
    m_StaffOffset = PageOffset();
  }
  void BeginNewSystem(const PageOffset& offset) { m_SystemOffset = offset; }
  // Keeps the staff's offset relative to its system.
  void BeginNewStaff(const PageOffset& offset) {
    m_StaffOffset.h = offset.h - m_SystemOffset.h;
    m_StaffOffset.v = offset.v - m_SystemOffset.v;
  }
  void SetPageSize(const PageOffset& size) { m_PageSize = size; }
  void GetPageSize(PageOffset& size) const { size = m_PageSize; }
  void SetStaffSize(const PageOffset& size) { m_StaffSize = size; }
  void GetStaffOffset(PageOffset& offset) const { offset = m_StaffOffset; }
  void GetSystemOffset(PageOffset& offset) const { offset = m_SystemOffset; }
  // With `reduced` (a small staff) the height is two thirds.
  void GetStaffSize(PageOffset& size, bool reduced) const {
    size = m_StaffSize;
    if (reduced) size.v = 2 * size.v / 3;
  }

 private:
  PageOffset m_PageSize;
  PageOffset m_StaffSize;
  PageOffset m_SystemOffset;
  PageOffset m_StaffOffset;
};
