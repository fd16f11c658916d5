#include "pages/BatchReading.h"

#include <string>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "pages/PageData.h"
#include "document/PageListViewHooks.h"
#include "document/PageStoreLinks.h"
#include "document/ScannedWindowHooks.h"
#include "pages/ScoreDeletion.h"
#include "pages/ViewPages.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"

namespace viewpages {
namespace {

constexpr uint32_t kPositionMask = 0xFFFF0000u;

// The last run of the batch stopped it at a refused read; pages may still be marked.
bool g_batchStopped = false;
// The score-full message has been shown since a page was last read.
bool g_scoreFullShown = false;

// The batch is over: nothing is left to start, or a read was refused.
void EndBatch(bool stopped) {
  g_batchStopped = stopped;
  LowDiscWarningBatch(false);
}

const char16_t* CurrentScoreFile() { return ManFileChecked[0] != 0 ? ManFileChecked : manscrptPath; }

bool SamePath(const char16_t* a, const char16_t* b) { return _Uni_stricmp(a, b) == 0; }

void Append(std::u16string& text, int message) {
  char16_t part[256];
  Msgs_Lookup(message, part, 256);
  text += part;
}

void AppendNumber(std::u16string& text, int n) {
  for (char c : std::to_string(n)) text += char16_t(c);
}

int IndexOfFolder(int16_t folder) {
  for (int i = 0; i < nScans; ++i)
    if (ScanList[i].folder == folder) return i;
  return -1;
}

// The score page (from 1) holding the entry's page, 0 when none.
int ScorePageOf(int entry) {
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    if (ScanList[entry].uniqueId == pageids[p]) return p + 1;
  return 0;
}

// Takes the current page out of the score: a one-page score is emptied and its window closed.
void RemoveCurrentPage() {
  if (NumPages <= 1) {
    scoredeletion::NoManscrpt();
    scoredeletion::CloseScoreWindow();
  } else {
    scoredeletion::DeletePage(true, false);
    if (CurrentPage > NumPages) DisplayPageInScore(NumPages, false, false);
  }
}

// Ends a batch that cannot go on: no listed entry stays marked for reading, and the next batch
// warns of a low disc once again.
void EndBatch() {
  LowDiscWarningBatch(false);
  for (int i = 0; i < nScans; ++i)
    if (ScanListed(i))
      ScanList[i].flags &= ~(kScanMarkedForReading | kScanTargetPosition | kScanNewScoreOnName | kPositionMask);
  updateScanned();
  ViewPagesPaneRedraw();
}

}  // namespace

namespace {
bool g_batchHeld = false;
bool g_batchAskedWhileHeld = false;
}  // namespace

void HoldBatchReading(bool hold) {
  g_batchHeld = hold;
  if (hold || !g_batchAskedWhileHeld) return;
  g_batchAskedWhileHeld = false;
  ViewpagesTestReadNextsForReading();
}

void ViewpagesTestReadNextsForReading() {
  if (g_batchHeld) {
    g_batchAskedWhileHeld = true;
    return;
  }
  const bool running = ReadingThread != 0;
  if (running) {
    const int r = ReadingPage;
    if (r >= 0 && r < nScans && !(ScanList[r].flags & kScanMarkedForReading)) {
      StopReading = true;
      return;
    }
  }
  for (int i = 0; i < nScans; ++i) {
    if (!ScanListed(i) || !(ScanList[i].flags & kScanMarkedForReading)) continue;
    if (running) {
      StopReading = ReadingPage > i;
      return;
    }
    ScanListEntry& e = ScanList[i];
    if (e.flags & kScanReadingProblem) {
      // A page whose staves could not be found is passed over, keeping its place as a target.
      int position = NumPages + 1;
      if (e.flags & kScanTargetPosition) position = std::min(int(e.flags >> kScanTargetPositionShift), NumPages + 1);
      e.flags = (e.flags & 0x9FFEu) | kScanTargetPosition | (uint32_t(position) << kScanTargetPositionShift);
      continue;
    }
    // From here on the batch stores files (a finished score, backups, page data): the low-disc
    // warning is shown once for all of them.
    LowDiscWarningBatch(true);
    const int16_t folder = e.folder;
    if (NumPages > 0 && (e.flags & kScanNewScoreOnName)) {
      const ScanListEntry* first = GetCurrentScanList();
      if (first && ViewPages_CompareDigitlessNames(e.name, first->name) != 0) {
        // The score before could not be saved: it stays open and whole, and the batch ends
        // here, its pages no longer waiting.
        if (!AutoSaveAndClose(true, false)) {
          EndBatch();
          return;
        }
        i = IndexOfFolder(folder);
        if (i < 0) return;
      }
    }
    if (StartPageRead(i)) {
      g_batchStopped = false;
      g_scoreFullShown = false;
      return;
    }
    ScanListEntry& refused = ScanList[i];
    refused.flags &= ~(kScanMarkedForReading | kScanTargetPosition | kScanNewScoreOnName | kPositionMask);
    // An entry refused for its own damage does not stop the pages after it.
    if (refused.resolution > 0) {
      // A full score ends the batch; the user is told why the marked pages are not read.
      if (NumPages >= kMaxPages) ReportScoreFull();
      EndBatch(true);
      return;
    }
  }
  if (!running) EndBatch(false);
}

void ReportScoreFull() {
  if (g_scoreFullShown) return;
  g_scoreFullShown = true;
  Msgs_Report(0, kMsgTooManyPages);
}

bool BatchStoppedAtRefusal() { return g_batchStopped; }

bool AnyPagesLeftToRead() {
  for (int i = 0; i < nScans; ++i)
    if (ScanListed(i) && (ScanList[i].flags & kScanMarkedForReading)) return true;
  return false;
}

void Viewpages_SetupScanToRead(int entry, int position) {
  if (entry < 0 || entry >= nScans) return;
  if (ReadingThread != 0) {
    if (position == NumPages + 1 && ScanList[entry].state <= kScanBeingRead && entry != ReadingPage) {
      ScanList[entry].flags |= kScanMarkedForReading;
      updateScanned();
      ViewpagesTestReadNextsForReading();
      storeStaveData(false, nullptr);
      ViewPagesPaneRedraw();
      return;
    }
    if (entry == ReadingPage) return;
  }
  storeStaveData(false, nullptr);
  CloseScannedWindow();

  const int k = ScorePageOf(entry);
  if (k > 0 && position != k) {
    std::u16string question;
    Append(question, kMsgRereadQuestion);
    Append(question, kMsgRereadSeparator);
    AppendNumber(question, k);
    Append(question, kMsgRereadSeparator);
    Append(question, kMsgRereadMiddle);
    Append(question, kMsgRereadSeparator);
    AppendNumber(question, k);
    Append(question, kMsgRereadEnd);
    if (Wimp_ReportErrorR(question.c_str()) != 1) return;
    CurrentPage = k;
    RemoveCurrentPage();
    position = k;
  } else if (position == NumPages + 1) {
    const uint32_t flags = ScanList[entry].flags;
    if (flags & kScanTargetPosition) position = std::min(int(flags >> kScanTargetPositionShift), NumPages + 1);
  } else if (position == CurrentPage) {
    RemoveCurrentPage();
  } else if (position < CurrentPage) {
    position += 1;
  }

  ScanListEntry moved = ScanList[entry];
  moved.flags |= kScanMarkedForReading | kScanTargetPosition;
  moved.flags &= ~(kScanCollapsed | kScanAccuracyWarning | kScanReadingProblem | kPositionMask);
  moved.flags |= uint32_t(position) << kScanTargetPositionShift;
  moved.state = kScanNotRead;
  moved.pageNumber = 0;
  for (int i = entry; i > 0; --i) ScanList[i] = ScanList[i - 1];
  ScanList[0] = moved;
  auto follow = [entry](int index) { return index == entry ? 0 : (index >= 0 && index < entry ? index + 1 : index); };
  if (ReadingThread != 0) ReadingPage = follow(ReadingPage);
  currScan = follow(currScan);

  Viewpages_ScrollToScan(0);
  ViewpagesTestReadNextsForReading();
  if (scannedWindowExists()) CloseScannedWindow();
  if (scoredeletion::ScoreWindowIsOpen()) {
    dispWinSizeY = -1;
    fillPageNum();
    scoredeletion::RedrawPageImagePane();
    ScoreWindowRedraw();
  }
}

void WorkingDocumentName(const char16_t* leaf, char16_t* out, int units) {
  std::u16string name = kWorkingDocuments;
  name += u':';
  for (const char16_t* c = leaf; *c != 0; ++c) {
    // The leaf must stay one name of the path.
    const bool pathCharacter = *c == u':' || *c == u'/' || *c == u'"' || *c == u'\'' || *c == u'\\';
    name += pathCharacter ? u'_' : *c;
  }
  name += u".opt";
  CopyUnits(out, name.c_str(), size_t(units));
}

bool AutoSaveAndClose(bool close, bool remove) {
  if (NumPages == 0) return true;
  const bool named = ManFileChecked[0] != 0;
  if (!named) {
    char16_t folder[kProgramPathBuffer];
    MakeDadodOdavaFileName(folder, kWorkingDocuments);
    File_NewDir(folder);
    char16_t leaf[kProgramPathBuffer];
    WorkingDocumentName(Str_LeafName(manscrptPath), leaf, kProgramPathBuffer);
    MakeDadodOdavaFileName(ManFileChecked, leaf);
  }
  // A score that could not be saved is kept whole: it is neither closed nor emptied, and it keeps
  // no name of a file that was never written, so the next try saves it the same way.
  if (!SaveManscrptFile(ManFileChecked, false, kTransferNone, false, false, 0, true)) {
    if (!named) ManFileChecked[0] = 0;
    return false;
  }
  char16_t file[kScanScorePathUnits];
  if (GetCurrentFilenameFromScans(file)) {
    for (int i = ViewPagesFirstReadIndex(); i < nScans;) {
      ScanListEntry& e = ScanList[i];
      if (IsOutputEntry(e) && SamePath(e.scorePath, file)) {
        if (remove) {
          if (removeScanned(i, false) == 1) continue;
        } else {
          e.flags = (e.flags | kScanCollapsed) & ~kScanSelected;
        }
      }
      ++i;
    }
    SetViewPagesExtent();
    ViewPagesPaneRedraw();
  }
  if (close) return scoredeletion::DeleteScore(0, true);
  return true;
}

void Viewpages_RemoveBadFileAssociations() {
  if (NumPages == 0 || !scoredeletion::ScoreWindowIsOpen()) return;
  const char16_t* file = CurrentScoreFile();
  for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i) {
    ScanListEntry& e = ScanList[i];
    if (!ScanListed(i) || !IsOutputEntry(e) || !SamePath(e.scorePath, file) || ScanInCurrentScore(i)) continue;
    e.scorePath[0] = 0;
    e.pageNumber = 0;
  }
}

void Viewpages_MendBrokenFileAssociations() {
  const char16_t* file = CurrentScoreFile();
  if (NumPages == 0 || file[0] == 0) return;
  for (int i = 0; i < nScans; ++i) {
    ScanListEntry& e = ScanList[i];
    if (!ScanListed(i) || IsOutputEntry(e) || !ScanInCurrentScore(i)) continue;
    CopyUnits(e.scorePath, file, kScanScorePathUnits);
    e.state = kScanAssociatedAgain;
  }
}

void Viewpages_UpdateEditedFlag(int page) {
  if (page < 1 || page > NumPages) return;
  for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i) {
    ScanListEntry& e = ScanList[i];
    if (!ScanListed(i) || e.uniqueId != pageids[page - 1]) continue;
    if (!(e.flags & kScanReadNotEdited)) return;
    e.flags &= ~kScanReadNotEdited;
    ViewPagesPaneRedraw();
    return;
  }
}

void Viewpages_ShowMessagesForScan(int entry) {
  if (entry < 0 || entry >= nScans) return;
  ScanListEntry& e = ScanList[entry];
  if (e.flags & kScanReadingProblem) {
    switch ((e.flags & kScanProblemCodeMask) >> 8) {
      case 0: Msgs_Report(0, g_ReadUsingHNP ? kMsgNoStavesHandwritten : kMsgNoStavesFound); break;
      case 1: ShowBadStavesWarningModalDlg(); break;
      case 2: ShowPercussionStavesWarningModalDlg(); break;
      case 4: Msgs_Report(0, kMsgProblemCode4); break;
      case 5: {
        char16_t text[2048];
        text[0] = 0;
        if (ResolutionAdvice(text)) Error_Report(0, text);
        break;
      }
      default: break;
    }
  }
  ScanList[entry].flags &= ~(kScanReadingProblem | kScanProblemCodeMask);
  ViewPagesPaneRedraw();
}

void Viewpages_ShowMessagesForPage(int page) {
  if (page < 1 || page > NumPages) return;
  for (int i = 0; i < nScans; ++i) {
    if (!ScanListed(i) || ScanList[i].uniqueId != pageids[page - 1]) continue;
    if (ScanList[i].flags & kScanAccuracyWarning) ShowAccuracyWarningModalDlg();
    ScanList[i].flags &= ~kScanAccuracyWarning;
    ViewPagesPaneRedraw();
    Viewpages_ShowMessagesForScan(i);
    return;
  }
}

void tidyPageListAfterLoad() {
  Viewpages_RemoveBadFileAssociations();
  Viewpages_MendBrokenFileAssociations();
  Viewpages_UpdatePageNumbering();
  SortViewPages(false, -1);
  updateScanned();
}

// Every page of the score is saved: its page-list entry (the one with the page's id) gets the
// saved state; the index is rewritten and the page-list dialog redrawn when it is open.
void setScanStatusOutputSaved() {
  constexpr int8_t kScanOutputSaved = 4;
  for (int p = 0; p < g_Document.NumPages && p < kMaxPages; ++p) {
    if (g_Document.PageList[p].pageId == 0xFFFFFFFFu) continue;
    const int32_t id = int32_t(g_Document.PageList[p].pageId);
    for (int i = 0; i < nScans; ++i) {
      if (ScanList[i].uniqueId == id) {
        ScanList[i].state = kScanOutputSaved;
        break;
      }
    }
  }
  updateScanned();
  ::RefreshPageListDialog();
}

void InstallViewPagesHooks() {
  ::setScanStatusOutputSaved.set(setScanStatusOutputSaved);
  ::IsTempManscrpt.set(IsTempManscrpt);
  ::UpdateViewPagesCurrentFilename.set(UpdateViewPagesCurrentFilename);
  ::GetCurrentFilenameFromScans.set(GetCurrentFilenameFromScans);
  ::tidyPageListAfterLoad.set(tidyPageListAfterLoad);
  ::Viewpages_DeleteOldRemovedScans.set(Viewpages_DeleteOldRemovedScans);
  ::SortViewPages.set(SortViewPages);
  ::Viewpages_ShowMessagesForPage.set(Viewpages_ShowMessagesForPage);
  ::AutoSaveAndClose.set(AutoSaveAndClose);
}

}  // namespace viewpages
