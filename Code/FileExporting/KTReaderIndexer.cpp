/*
 * Walks the channels from 1 up block by block and chains one entry for each system it meets: first
 * the systems of one stave, then those of the next. When the walks are done, the entries of a
 * system are reconciled, so that its staves agree on signature changes and start and those with
 * music also on length. Channel 0 is walked last for its page starts, because the table for them
 * is sized by the page count that the stave walks leave behind. The queries search the finished
 * chain. Entries and page starts are raw pointers into the channels, so they go stale when a
 * rewrite moves a channel's memory.
 */
#include "Code/FileExporting/KTReaderIndexer.h"

#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"

namespace {

// Marks a bar that brings no signature of its own. It is compared by value, and its zero numerator
// keeps it apart from real signatures.
const FileExporting::CTimeSig kNoTimeSig(0, 1, false);
const FileExporting::CTimeSig kCommonTime(4, 4, false);

void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "score index"); }

// The block after `block` in channel `stave`, or the channel's end when `block` is its last.
const uint8_t* NextBlock(const uint8_t* block, int32_t stave) {
  Check(stave >= 0 && stave < kScoreChannels && manuscriptArea[stave]);
  const uint8_t* start = manuscriptArea[stave];
  const uint8_t* end = start + manuscriptPtr[stave];
  Check(block >= start && block < end);
  const int32_t length = objectLengthWithin(block, int32_t(end - block), CurrentScoreVersion);
  // A length of zero would hand back the same block, and a caller stepping forward would not
  // advance.
  Check(length > 0);
  return block + length;
}

// The bounds test comes first because NextBlock may have returned the channel's end, which must
// not be read.
bool AtEndOfPage(const uint8_t* block, int32_t stave) {
  return block < manuscriptArea[stave] + manuscriptPtr[stave] && *block == kEndOfPage;
}

}  // namespace

CKTReaderIndexer::CKTReaderIndexer() : m_AppendPoint(&m_Entries) {}

void CKTReaderIndexer::IndexWholeScore() {
  IndexMainStaves();
  IndexBaseStaff();
}

void CKTReaderIndexer::IndexMainStaves() {
  const int32_t channels = KTStaveChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    // Systems and pages are numbered from 0 again for each stave, so equal numbers in different
    // staves mean the same system. After the loop m_System and m_Page keep the counts of the last
    // stave, and the later loops take m_System as the number of systems.
    PreOutputNewStaff(CBarList());
    SetFirstBlock(manuscriptArea[s], s);
    m_Stave = s;
    m_System = 0;
    m_Page = 0;
    m_SystemStartBlock = GetFirstBlock();
    m_SystemStartPos = CBeatCounter();
    m_SystemStartBar = 1;
    m_SystemTimeSig = kCommonTime;
    m_BarTimeSig = kNoTimeSig;
    m_StaffOffset = PageOffset();
    m_SystemBarList.clear();
    ReadScore(0);
  }
  CorrectStartTimes();
}

void CKTReaderIndexer::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  // Held until the barline, where it goes into the bar's record. With two signatures in one bar,
  // the later one stays.
  m_BarTimeSig = timeSig;
  CKTReader::OnReadTimeSig(timeSig, invisible);
}

void CKTReaderIndexer::OnEndOfBar(KTBarlineType type) {
  m_SystemBarList.push_back(CBarInfo(m_BarTimeSig));
  m_BarTimeSig = kNoTimeSig;
  CKTReader::OnEndOfBar(type);
}

// Does not call the base version, which would finish the reader, so the walk goes on into the next
// system. The length and bar count are differences between the running totals now and those saved
// when the system began, so the entry must be made before the saved values move on.
void CKTReaderIndexer::OnEndOfStaff() {
  const CKTTimingInfo& timing = GetTiming();
  AddEntry(std::make_unique<CStaffInfo>(m_Page, m_System, m_Stave, m_SystemTimeSig, m_SystemStartPos,
                                        m_SystemStartBar, timing.GetPosAbsolute() - m_SystemStartPos,
                                        timing.GetCurrentBar() - m_SystemStartBar, m_StaffOffset,
                                        const_cast<uint8_t*>(m_SystemStartBlock), m_SystemBarList));
  m_SystemStartPos = timing.GetPosAbsolute();
  ++m_System;
  m_SystemStartBar = timing.GetCurrentBar();
  // For the last system this may be the channel's end, so it must not be read without a bounds
  // test.
  m_SystemStartBlock = GetFirstBlockOfNewSection(GetCurrentBlock());
  m_SystemTimeSig = timing.GetTimeSig();
  m_SystemBarList.clear();
}

// m_AppendPoint is the empty link at the chain's tail, so appending needs no search. Nothing is
// cleared here: a second indexing run would add to the old entries.
void CKTReaderIndexer::AddEntry(std::unique_ptr<CStaffInfo> entry) {
  *m_AppendPoint = std::move(entry);
  m_AppendPoint = (*m_AppendPoint)->GetNextPtr();
}

CStaffInfo* CKTReaderIndexer::FindEntry(int32_t system, int32_t stave, int32_t page) const {
  for (CStaffInfo* e = m_Entries.get(); e; e = e->GetNext()) {
    if (e->IsEntryFor(system, stave, page)) return e;
  }
  return nullptr;
}

CBeatCounter CKTReaderIndexer::CountBeatsInSystem(int32_t stave, int32_t system) const {
  const CStaffInfo* entry = FindEntry(system, stave, -1);
  Check(entry != nullptr);
  return entry->GetLength();
}

int32_t CKTReaderIndexer::CountBarsInSystem(int32_t stave, int32_t system) const {
  const CStaffInfo* entry = FindEntry(system, stave, -1);
  Check(entry != nullptr);
  return entry->GetBarCount();
}

CStaffInfo* CKTReaderIndexer::GetFirstStaffInSystem(int32_t system) const {
  const int32_t channels = KTStaveChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    CStaffInfo* entry = FindEntry(system, s, -1);
    if (entry && entry->GetLength()) return entry;
  }
  return nullptr;
}

// System numbers run on across pages, so each one is tried. Stave 1 stands for the whole system.
int32_t CKTReaderIndexer::CountSystemsOnPage(int32_t page) const {
  int32_t count = 0;
  for (int32_t system = 0; system < m_System; ++system) {
    if (FindEntry(system, 1, page)) ++count;
  }
  return count;
}

// On equal lengths the first stave wins. For example, 8 beats in 2 bars followed by 12 beats in 3
// bars gives 12 and 3, while 12 beats in 1 bar would be a data error. If no stave has music, both
// results are zero.
CBeatCounter CKTReaderIndexer::FindLongestStaffOnSystem(int32_t system, int32_t& bars) const {
  CBeatCounter longest;
  bars = 0;
  const int32_t channels = KTStaveChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    const CStaffInfo* entry = FindEntry(system, s, -1);
    if (!entry || !(entry->GetLength() > longest)) continue;
    NIFF_ASSERT(entry->GetBarCount() >= bars, NiffDataError(), "a longer staff with fewer bars");
    longest = entry->GetLength();
    bars = entry->GetBarCount();
  }
  return longest;
}

FileExporting::CTimeSig CKTReaderIndexer::InferTimeSigAtStart(int32_t system) const {
  const int32_t channels = KTStaveChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    const CStaffInfo* previous = FindEntry(system - 1, s, -1);
    // A stave that was empty in the system before is passed over. If no stave qualifies, the
    // answer is common time.
    if (!previous || !previous->GetLength()) continue;
    const CStaffInfo* entry = FindEntry(system, s, -1);
    if (entry) return entry->GetTimeSig();
  }
  return kCommonTime;
}

void CKTReaderIndexer::SetLengthAcrossAllStaves(int32_t system, const CBeatCounter& length, int32_t bars) {
  for (CStaffInfo* e = m_Entries.get(); e; e = e->GetNext()) {
    // Empty staves keep their zero length, which is how GetFirstStaffInSystem still tells them
    // from staves with music.
    if (e->GetSystem() != system || !e->GetLength()) continue;
    e->SetLength(length);
    e->SetBarCount(bars);
  }
}

void CKTReaderIndexer::SetTimeSigAcrossAllStaves(int32_t system, const FileExporting::CTimeSig& timeSig,
                                                 const CBeatCounter& start) {
  for (CStaffInfo* e = m_Entries.get(); e; e = e->GetNext()) {
    if (e->GetSystem() == system) e->SetTimeSig(timeSig, start);
  }
}

// The order matters. Bars are counted from the lengths measured by the walk, before these are
// overwritten, and signature changes are merged before the last loop, which reads the bar list of
// stave 1 alone.
void CKTReaderIndexer::CorrectStartTimes() {
  m_BarsInScore = 0;
  for (int32_t system = 0; system < m_System; ++system) {
    int32_t bars = 0;
    FindLongestStaffOnSystem(system, bars);
    m_BarsInScore += bars;
  }
  for (int32_t system = 0; system < m_System; ++system) CorrelateTimeSigChanges(system);

  FileExporting::CTimeSig running = kCommonTime;
  CBeatCounter start;
  for (int32_t system = 0; system < m_System; ++system) {
    const CStaffInfo* first = FindEntry(system, 1, -1);
    Check(first != nullptr);
    const CBarList bars = first->GetBarList();
    // A system whose first bar brings no signature starts with the one still running from the
    // system before.
    FileExporting::CTimeSig systemTimeSig = running;
    if (!bars.empty() && bars.front().GetTimeSig() != kNoTimeSig) systemTimeSig = bars.front().GetTimeSig();
    CBeatCounter length;
    // Each bar adds its full nominal length, whatever the walk measured. With 4/4 running and
    // three bars of which the second changes to 3/4, the length is 4/4 + 3/4 + 3/4 = 10/4, and 3/4
    // runs on into the next system.
    for (const CBarInfo& bar : bars) {
      if (bar.GetTimeSig() != kNoTimeSig) running = bar.GetTimeSig();
      length = length + running;
    }
    SetLengthAcrossAllStaves(system, length, int32_t(bars.size()));
    SetTimeSigAcrossAllStaves(system, systemTimeSig, start);
    start = start + length;
  }
}

// Merges the changes bar by bar, so that a signature written in one stave counts for the whole
// system. Lists of [none, 3/4] and [2/4, none, none] give [2/4, 3/4, none]. Where two staves
// disagree on a bar, the higher stave number wins.
void CKTReaderIndexer::CorrelateTimeSigChanges(int32_t system) {
  int32_t n = 0;
  for (CStaffInfo* e = m_Entries.get(); e; e = e->GetNext()) {
    if (e->GetSystem() == system && e->GetBarListLength() > n) n = e->GetBarListLength();
  }
  CBarList merged(static_cast<size_t>(n), CBarInfo(kNoTimeSig));
  const int32_t channels = KTStaveChannelsInUse();
  for (int32_t s = 1; s < channels; ++s) {
    const CStaffInfo* entry = FindEntry(system, s, -1);
    if (!entry || entry->GetBarListLength() == 0) continue;
    for (int32_t b = 0; b < n; ++b) {
      const FileExporting::CTimeSig timeSig = entry->GetTimeSigAtBar(b);
      if (timeSig != kNoTimeSig) merged[size_t(b)] = CBarInfo(timeSig);
    }
  }
  // Empty staves get the merged list too, so any stave's entry can speak for the system.
  for (CStaffInfo* e = m_Entries.get(); e; e = e->GetNext()) {
    if (e->GetSystem() == system) e->SetBarList(merged);
  }
}

const uint8_t* CKTReaderIndexer::GetFirstBlockOfNewSection(const uint8_t* block) const {
  const int32_t stave = GetStave();
  // Steps over the end-of-staff block and, if the system was the last on its page, over the
  // end-of-page block behind it.
  const uint8_t* next = NextBlock(block, stave);
  if (AtEndOfPage(next, stave)) next = NextBlock(next, stave);
  return next;
}

// Needs m_Page from IndexMainStaves, so that must run first. A page that channel 0 does not reach
// keeps its null start, and GetBaseStaffIndex raises an error for it.
void CKTReaderIndexer::IndexBaseStaff() {
  // One start per page the staves have; channel 0 may not hold more.
  m_BaseStaffPageCount = m_Page;
  m_BaseStaffPages = std::make_unique<const uint8_t*[]>(size_t(m_BaseStaffPageCount > 0 ? m_BaseStaffPageCount : 1));
  for (int32_t p = 0; p < m_BaseStaffPageCount; ++p) m_BaseStaffPages[p] = nullptr;
  CKTReaderIndexerBaseStaff base(m_BaseStaffPages.get(), m_BaseStaffPageCount);
  base.Index();
}

const uint8_t* CKTReaderIndexer::GetBaseStaffIndex(int32_t page) const {
  NIFF_ASSERT(page >= 0 && page < m_BaseStaffPageCount && m_BaseStaffPages[page], NiffDataError(),
              "page without a start in channel 0");
  return m_BaseStaffPages[page];
}

void CKTReaderIndexerBaseStaff::Index() {
  PreOutputNewStaff(CBarList());
  SetFirstBlock(manuscriptArea[0], 0);
  m_PageStart = GetFirstBlock();
  ReadScore(0);
}

// A page's start is stored when its end is met, so a page without an end block gets no start.
// Pages beyond the capacity are counted but not stored. The base version is not called, as it
// would stop the walk after the first page.
void CKTReaderIndexerBaseStaff::OnEndOfPage() {
  if (m_PagesRecorded < m_Capacity) m_Pages[m_PagesRecorded++] = m_PageStart;
  ++m_PageEnds;
  m_PageStart = NextBlock(GetCurrentBlock(), 0);
}
