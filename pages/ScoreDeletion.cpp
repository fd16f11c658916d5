/*
 * Writes and reloads the recovery backup, and takes single pages or the whole score out of memory.
 * A score is held in parallel tables: a byte block, fill length and page starts per channel, and
 * rows of ids and folders per page. Deleting a page closes the gap in all of them together, while
 * closing the score first settles unsaved changes and then empties them. The stored pages are
 * found through the page ids, so deleteFilePages has to run before the score is emptied.
 */
#include "pages/ScoreDeletion.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/ManuscriptFile.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/UndoRing.h"
#include "host/dialogs/Dialogs.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "document/PageStoreLinks.h"
#include "pages/ScanNames.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WindowDrag.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingFlags.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace scoredeletion {

namespace {

constexpr int kMsgDeletePage = 513;
constexpr int kMsgScoreChanged = 510;
constexpr int kMsgNoScoreTitle = 522;
constexpr int kMsgReadingFirstPage = 1202;
constexpr int kMsgReadingScore = 1203;
constexpr int kSaveQuestionAlert = 131;
constexpr int kSaveCommand = 23805;
constexpr uint8_t kEndOfScore = 0x90;

bool ReadRuns() { return ReadingThread.load() != 0; }

// Sets the flag that DeleteScore tests together with the setSaved state, so that the two agree.
void MarkSaved() {
  outputSaved = true;
  setSaved(true);
}

// What emptying the score and closing it share: playback stops, the channels are freed, the
// score's page ids are forgotten, the page count, the page shown and its staves become 0.
void EmptyChannelsAndPages() {
  StopMIDI();
  uneditable = true;
  for (int i = 0; i < kScoreChannels; i++) {
    DisposeManHandle(i);
    manuscriptPtr[i] = 0;
  }
  std::fill(std::begin(pageids), std::end(pageids), -1);
  NumPages = 0;
  openScan.scoreStaves = 0;
  CurrentPage = 0;
  fillPageNum();
  redobarlinex = true;
}

// The page size of the score and of the page shown, and the page shown's offset, become 0.
void ForgetPageSizes() {
  DocPageSizeX = DocPageSizeY = 0;
  openScan.pageWidth = openScan.pageHeight = 0;
  openScan.pageOffsetX = openScan.pageOffsetY = 0;
}

}  // namespace

void makeBackup(bool force, bool noPageData) {
  if (!force) {
    // Minutes become hundredths of a second: 5 gives 30000, and a stored 0 counts as 1 minute,
    // 6000. A backup put off by playback or dragging leaves the time unchanged, so the next call
    // tries again.
    const int32_t period = std::max<int32_t>(1, g_AutoSavePeriod) * 6000;
    if (int32_t(Time_Monotonic()) - g_AutoSaveTime < period) return;
    if (PlayingMIDI(true)) return;
    if (draggingObject || DragSel || DraggingPage) return;
  }
  if (NumPages <= 0) return;
  const LowDiscWarningSpan oneWarning;
  if (force) WarnWhenDiscIsLow(DadodOdavaPath, kBackupLowDiscSpace);
  if (NotEverSaved && !noPageData) storePageData(false, true, nullptr);
  char16_t path[kProgramPathBuffer];
  MakeBackupFileName(path);
  SaveManscrptFile(path, true, 0, true, false, 0, false);
  // Forced backups restart the period as well.
  g_AutoSaveTime = int32_t(Time_Monotonic());
}

void loadBackup() {
  char16_t path[kProgramPathBuffer];
  MakeBackupFileName(path);
  if (!File_Exists(path)) return;
  LoadManscrptFile(path, false, true);
  static constexpr char16_t kBackupName[] = u"Backup";
  std::copy(std::begin(kBackupName), std::end(kBackupName), manscrptPath);
  setSaved(false);
}

void clearUpBackup() {
  char16_t path[kProgramPathBuffer];
  MakeBackupFileName(path);
  if (File_Exists(path)) File_Delete(path);
}

// A quiet deletion leaves CurrentPage and the display alone, so its caller has to bring the page
// shown back into range.
void DeletePage(bool quiet, bool resort) {
  const int c = CurrentPage, n = NumPages;
  if (n <= 0) return;
  // Only the first page is locked during reading; a later one may go, and readPage is then
  // corrected below.
  if (c == 1 && ReadRuns()) {
    Msgs_Report(0, kMsgReadingFirstPage);
    return;
  }
  if (c < 1 || c > n) return;
  if (!quiet) {
    if (n == 1) {
      DeleteScore(0, true);
      return;
    }
    if (Msgs_ReportErrorR(kMsgDeletePage) != 1) return;
  }

  StopMIDI();
  if (!quiet) imageexists = false;
  // Looked up before the rows shift, because pageids[c - 1] is overwritten further down. The
  // stored page stays in the list and only loses its link to the score.
  const int entry = storedPageWithId(pageids[c - 1]);
  if (entry >= 0) {
    ScanList[entry].scorePath[0] = 0;
    ScanList[entry].pageNumber = 0;
    imageexists = true;
  }

  if (openScan.nObjectRects > 0 && PageList[c - 1].folder != 0xFFFF) {
    char16_t path[kProgramPathBuffer];
    MakePageFileName(path, kPageDataFile, PageList[c - 1].folder, true);
    if (File_Exists(path)) File_Delete(path);
  }

  for (int i = 0; i < kScoreChannels; i++) {
    // A channel without a block holds no page (a stave position no page uses).
    if (!manuscriptArea[i]) continue;
    const int32_t start = g_Document.pageStart(c, i);
    int32_t len;
    // Example with page starts 0, 100 and 250 and a fill length of 400: deleting page 2 gives len
    // 150, moves the 150 bytes from 250 down to 100, and makes 250 - 150 = 100 the new start of
    // page 2. The fill length ends at 250.
    if (c < n) {
      const int32_t next = g_Document.pageStart(c + 1, i);
      len = next - start;
      std::memmove(manuscriptArea[i] + start, manuscriptArea[i] + next, size_t(manuscriptPtr[i] - next));
      // Rows are taken in ascending order, so each start is read before it is overwritten.
      for (int q = c + 1; q <= n; q++) g_Document.pageStart(q - 1, i) = g_Document.pageStart(q, i) - len;
    } else {
      len = manuscriptPtr[i] - start;
    }
    manuscriptPtr[i] -= len;
    // The last page took the channel's closing mark with it: put it back.
    if (c == n) manuscriptArea[i][manuscriptPtr[i]++] = kEndOfScore;
    MoreManMem(i, -len);
  }

  // Page q sits in row q - 1, so it moves to row q - 2; the three tables must shift together to
  // keep describing the same page.
  for (int q = c + 1; q <= n; q++) {
    ScoreId[q - 2] = ScoreId[q - 1];
    pageids[q - 2] = pageids[q - 1];
    PageList[q - 2] = PageList[q - 1];
  }
  // With pages before the one being read removed, its number drops by one; deleting a later page
  // leaves it as it is.
  if (ReadRuns() && c < readPage.load()) readPage.fetch_sub(1);
  NumPages = n - 1;

  if (!quiet) {
    // Deleting page 3 of 3 shows page 2; deleting page 1 of 3 stays on 1, which is now the former
    // page 2.
    CurrentPage = std::min(CurrentPage, NumPages);
    redobarlinex = true;
    fillPageNum();
    dispWinSizeY = -1;
    updatePageIcons();
    if (NumPages == 0) MarkSaved();
    FirstRedraw = true;
    setPTimeSig();
    RedrawPageImagePane();
    Viewpages_ShowMessagesForPage(CurrentPage);
  }
  if (resort) SortViewPages(false, -1);
  redrawRhythmErrorWindow();
}

// Everything that can refuse or fail comes before the emptying, so a false result leaves the score
// in memory.
bool DeleteScore(int message, bool resetUndo) {
  if (NumPages <= 0) return true;
  if (ReadRuns()) {
    Msgs_Report(0, kMsgReadingScore);
    return false;
  }
  // A message of -1 skips the automatic save as well as the question, so unsaved changes are
  // dropped.
  if (!outputSaved && message != -1) {
    if (IsTempManscrpt(nullptr)) {
      // A read score that was never saved goes into "Working Documents". When that fails (a full
      // disc) the score is not emptied: the writer has said why, and its backup stays.
      if (!AutoSaveAndClose(false, false)) return false;
    } else {
      ActivateFrontWindowAndArrow();
      char16_t text[256];
      if (!Msgs_Lookup(message == 0 ? kMsgScoreChanged : message, text, 256)) text[0] = 0;
      host::ParamText16(text, u"", u"", u"");
      const int answer = CautionAlert(kSaveQuestionAlert, nullptr);
      if (answer == 2) return false;
      // Answer 1 saves, falling back to the save-as dialog; outputSaved then decides whether it
      // worked. Answers other than 1 and 2 go on without saving.
      if (answer == 1) {
        if (!FileSave(kSaveCommand)) FileSaveAs(kSaveCommand);
        if (!outputSaved) return false;
      }
    }
    MarkSaved();
  }

  EmptyChannelsAndPages();
  imageexists = false;
  deleteTempData();
  updatePageIcons();
  MarkSaved();
  ForgetPageSizes();
  FirstRedraw = true;
  StaveSize = StaveWidth = 1;
  WinSizeX = WinSizeY = 0;
  dispWinSizeY = 0;
  setPTimeSig();
  ScoreWindowRedraw();
  CloseScoreWindow();
  RedrawPageImagePane();

  // getNextScanName compares the base with this exact text, so both spellings must stay the same.
  static constexpr char16_t kDefaultScanName[] = u"!*Use*Default*!";
  std::copy(std::begin(kDefaultScanName), std::end(kDefaultScanName), lastScName);
  ManFileChecked[0] = 0;
  setExportDefaultNames(u"");

  SortViewPages(false, -1);
  ResetBadBars();
  if (resetUndo) resetUndoBuffer();
  return true;
}

// Neither asks nor checks for a running reading, so the caller must have settled both. An open
// window stays open under the "no score" title, and lastScName is kept.
void NoManscrpt() {
  EmptyChannelsAndPages();
  if (ScoreWindowIsOpen()) {
    ScoreWindowRedraw();
    ScoreWindowUpdateNow();
    char16_t title[256];
    if (Msgs_Lookup(kMsgNoScoreTitle, title, 256)) TitleScoreWindow(title);
    deleteTempData();
    updatePageIcons();
  }
  ForgetPageSizes();
  outputSaved = true;
  FirstRedraw = true;
  StaveSize = StaveWidth = 1;
  setPTimeSig();
  ManFileChecked[0] = 0;
  RedrawPageImagePane();
  resetUndoBuffer();
  ResetBadBars();
}

void deleteFilePages() {
  for (int p = 0; p < std::min(NumPages, kMaxPages); p++) {
    // Each id is looked up afresh, so no list index is carried across a removal.
    const int entry = storedPageWithId(pageids[p]);
    if (entry >= 0) removeScanned(entry, false);
  }
  dispWinSizeY = -1;
}

}  // namespace scoredeletion
