// The whole-score index that the exports read instead of reading the score again: for every
// system of every staff where it starts in its channel, its page, its start time and bar, its
// length in time and in bars, its time signature and the time-signature changes of its bars, and
// the staff's place on the page; and where each page begins in channel 0 (titles and page texts).
#pragma once
#include <cstdint>
#include <memory>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/StaffInfo.h"

class CKTReaderIndexer : public CKTReader {
 public:
  CKTReaderIndexer();
  CKTReaderIndexer(const CKTReaderIndexer&) = delete;
  CKTReaderIndexer& operator=(const CKTReaderIndexer&) = delete;

  // Indexes the staves (channels 1 and up), makes them agree, then indexes channel 0.
  void IndexWholeScore();
  void IndexMainStaves();
  void IndexBaseStaff();
  void CorrectStartTimes();
  void CorrelateTimeSigChanges(int32_t system);

  // The first entry for system and stave on `page` (-1: any page), or null.
  CStaffInfo* FindEntry(int32_t system, int32_t stave, int32_t page) const;
  void AddEntry(std::unique_ptr<CStaffInfo> entry);
  // Length and bar count of the entry; no entry is an error.
  CBeatCounter CountBeatsInSystem(int32_t stave, int32_t system) const;
  int32_t CountBarsInSystem(int32_t stave, int32_t system) const;
  // The entry of the lowest stave with music in the system, or null.
  CStaffInfo* GetFirstStaffInSystem(int32_t system) const;
  int32_t CountBarsInScore() const { return m_BarsInScore; }
  int32_t CountSystemsOnPage(int32_t page) const;
  int32_t GetPageCount() const { return m_Page; }
  int32_t GetSystemCount() const { return m_System; }
  // The greatest length among the staves of the system, with that staff's bar count.
  CBeatCounter FindLongestStaffOnSystem(int32_t system, int32_t& bars) const;
  FileExporting::CTimeSig InferTimeSigAtStart(int32_t system) const;
  void SetLengthAcrossAllStaves(int32_t system, const CBeatCounter& length, int32_t bars);
  void SetTimeSigAcrossAllStaves(int32_t system, const FileExporting::CTimeSig& timeSig, const CBeatCounter& start);
  // The first block of `page` in channel 0.
  const uint8_t* GetBaseStaffIndex(int32_t page) const;
  // The block after `block`, or after the end of page that follows it.
  const uint8_t* GetFirstBlockOfNewSection(const uint8_t* block) const;
  CStaffInfo* GetEntries() const { return m_Entries.get(); }

  // ---- events ----
  void OnEndOfBar(KTBarlineType type) override;
  void OnEndOfManuscript() override { SetIsFinished(true); }
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnEndOfStaff() override;
  void OnEndOfPage() override { ++m_Page; }
  void OnReadStaffPosition(const PageOffset* offset) override { m_StaffOffset = *offset; }

 private:
  std::unique_ptr<CStaffInfo> m_Entries;
  std::unique_ptr<CStaffInfo>* m_AppendPoint;
  int32_t m_Page = 0;
  int32_t m_System = 0;
  std::unique_ptr<const uint8_t*[]> m_BaseStaffPages;
  int32_t m_BaseStaffPageCount = 0;
  const uint8_t* m_SystemStartBlock = nullptr;
  CBeatCounter m_SystemStartPos;
  FileExporting::CTimeSig m_SystemTimeSig;
  FileExporting::CTimeSig m_BarTimeSig;
  int32_t m_Stave = 0;
  int32_t m_SystemStartBar = 1;
  int32_t m_BarsInScore = 0;
  PageOffset m_StaffOffset;
  CBarList m_SystemBarList;
};

// Walks channel 0 and records where each page begins.
class CKTReaderIndexerBaseStaff : public CKTReader {
 public:
  // Fills at most `capacity` entries of `pages`.
  CKTReaderIndexerBaseStaff(const uint8_t** pages, int32_t capacity) : m_Pages(pages), m_Capacity(capacity) {}
  void Index();
  int32_t GetPagesRecorded() const { return m_PagesRecorded; }
  int32_t GetPageEnds() const { return m_PageEnds; }

  void OnEndOfManuscript() override { SetIsFinished(true); }
  void OnEndOfStaff() override {}
  void OnEndOfPage() override;

 private:
  const uint8_t** m_Pages;
  int32_t m_Capacity;
  int32_t m_PagesRecorded = 0;
  int32_t m_PageEnds = 0;
  const uint8_t* m_PageStart = nullptr;
};
