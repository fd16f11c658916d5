/*
 * Stores one staff's values as given, lets its start and time signature be corrected afterwards,
 * and links the records into a chain in which each owns the next.
 */
#include "Code/FileExporting/StaffInfo.h"

CStaffInfo::CStaffInfo(int32_t page, int32_t system, int32_t stave,
                       const FileExporting::CTimeSig& timeSig, const CBeatCounter& startPos,
                       int32_t startBar, const CBeatCounter& length, int32_t barCount,
                       const PageOffset& offset, uint8_t* firstBlock, const CBarList& bars)
    : m_Page(page),
      m_System(system),
      m_Stave(stave),
      m_TimeSig(timeSig),
      m_StartPos(startPos),
      m_StartBar(startBar),
      m_Length(length),
      m_BarCount(barCount),
      m_Offset(offset),
      m_FirstBlock(firstBlock),
      m_BarList(bars) {}

CStaffInfo::~CStaffInfo() {
  // Unlink the rest of the chain one entry at a time, so a long chain does not recurse deeply.
  std::unique_ptr<CStaffInfo> rest = std::move(m_Next);
  while (rest) rest = std::move(rest->m_Next);
}

bool CStaffInfo::IsEntryFor(int32_t system, int32_t stave, int32_t page) const {
  return system == m_System && stave == m_Stave && (page == m_Page || page == -1);
}

// Shifts only the start; the length and bar count stay, as they do not depend on what comes
// before.
void CStaffInfo::IncreaseStartPos(const CBeatCounter& delta, int32_t bars) {
  m_StartPos.Add(delta);
  m_StartBar += bars;
}

// m_StartBar is left alone, so a changed bar number needs IncreaseStartPos.
void CStaffInfo::SetTimeSig(const FileExporting::CTimeSig& timeSig, const CBeatCounter& start) {
  m_TimeSig = timeSig;
  m_StartPos = start;
}

FileExporting::CTimeSig CStaffInfo::GetTimeSigAtBar(int32_t n) const {
  // A negative n also gives 0/1, the same value as a bar that keeps its time signature, so the
  // result alone cannot tell them apart.
  if (n < 0 || n >= GetBarListLength()) return FileExporting::CTimeSig(0, 1, false);
  return m_BarList[size_t(n)].GetTimeSig();
}
