// What the score indexer records about each staff of each system: the time signature that takes
// effect at each bar, and the staff's place, start and length.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "Code/FileExporting/BeatCounter.h"

// A position on a page: horizontal, then vertical.
struct PageOffset {
  int32_t h = 0;
  int32_t v = 0;
};

// The time signature that takes effect at one bar, or 0/1 when the bar keeps the one in force.
class CBarInfo {
 public:
  CBarInfo() : m_TimeSig(0, 1, false) {}
  CBarInfo(const FileExporting::CTimeSig& timeSig) : m_TimeSig(timeSig) {}
  CBarInfo(const CBarInfo& other) = default;
  CBarInfo& operator=(const CBarInfo& other) = default;

  const FileExporting::CTimeSig& GetTimeSig() const { return m_TimeSig; }

 private:
  FileExporting::CTimeSig m_TimeSig;
};

// The bars of a staff, first bar first.
using CBarList = std::deque<CBarInfo>;

// One staff (stave channel) in one system. Entries form a chain through `next`; destroying an
// entry destroys the rest of the chain after it.
class CStaffInfo {
 public:
  CStaffInfo(int32_t page, int32_t system, int32_t stave, const FileExporting::CTimeSig& timeSig,
             const CBeatCounter& startPos, int32_t startBar, const CBeatCounter& length,
             int32_t barCount, const PageOffset& offset, uint8_t* firstBlock, const CBarList& bars);
  ~CStaffInfo();
  CStaffInfo(const CStaffInfo&) = delete;
  CStaffInfo& operator=(const CStaffInfo&) = delete;

  // System and stave match, and the page matches or `page` is -1.
  bool IsEntryFor(int32_t system, int32_t stave, int32_t page) const;

  void IncreaseStartPos(const CBeatCounter& delta, int32_t bars);
  void SetLength(const CBeatCounter& length) { m_Length = length; }
  const CBeatCounter& GetLength() const { return m_Length; }
  void SetBarCount(int32_t n) { m_BarCount = n; }
  int32_t GetBarCount() const { return m_BarCount; }
  // Sets the time signature at the system's start together with the start position.
  void SetTimeSig(const FileExporting::CTimeSig& timeSig, const CBeatCounter& start);
  const FileExporting::CTimeSig& GetTimeSig() const { return m_TimeSig; }
  const CBeatCounter& GetStartPos() const { return m_StartPos; }
  int32_t GetStartBar() const { return m_StartBar; }
  const PageOffset& GetOffset() const { return m_Offset; }
  uint8_t* GetScorePtr() const { return m_FirstBlock; }
  int32_t GetPage() const { return m_Page; }
  int32_t GetSystem() const { return m_System; }
  int32_t GetStave() const { return m_Stave; }

  void SetBarList(const CBarList& bars) { m_BarList = bars; }
  const CBarList& GetBarList() const { return m_BarList; }
  int32_t GetBarListLength() const { return int32_t(m_BarList.size()); }
  // The time signature recorded for bar n (from 0) of the list, or 0/1 past its end.
  FileExporting::CTimeSig GetTimeSigAtBar(int32_t n) const;

  CStaffInfo* GetNext() const { return m_Next.get(); }
  // The link itself, for appending to the chain.
  std::unique_ptr<CStaffInfo>* GetNextPtr() { return &m_Next; }

 private:
  int32_t m_Page;
  int32_t m_System;
  int32_t m_Stave;
  FileExporting::CTimeSig m_TimeSig;
  CBeatCounter m_StartPos;
  int32_t m_StartBar;
  CBeatCounter m_Length;
  int32_t m_BarCount;
  PageOffset m_Offset;
  uint8_t* m_FirstBlock;  // not owned
  CBarList m_BarList;
  std::unique_ptr<CStaffInfo> m_Next;
};
