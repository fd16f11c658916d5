/*
 * Connects page reading, the page list and the score window by storing functions in hooks that
 * other modules call. InstallReadingLinks does all the storing. The small functions before it are
 * adapters, which turn a hook's plain arguments into work on shared state: the page position of a
 * read command, the redraw after a page has been read, the names of the output paths and a record
 * of the reading preferences. They run later, when their hook is called.
 */
#include "shell/ReadingLinks.h"

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "assembly/InstrumentPositions.h"
#include "assembly/PageFinish.h"
#include "assembly/StaveGroup.h"
#include "assembly/Tablature.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "host/script/ScriptAnswers.h"
#include "pages/BatchReading.h"
#include "pages/ViewPages.h"
#include "reading/NoteClassifier.h"
#include "reading/ReadingTask.h"
#include "reading/TextRegions.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "shell/DragZoom.h"
#include "shell/FileDialogs.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/StepHooks.h"

namespace {

// The read commands of the score window: 0 append, 1 insert before the page shown, 2 insert
// after it, 3 replace it.
void ReadPageShownAt(int where) {
  // Append is the default, so a value of `where` outside 1 to 3 appends too. With 5 pages and page
  // 3 shown, append gives position 6, 1 gives 2, 2 gives 4 and 3 gives 3.
  int position = NumPages + 1;
  if (where == 1) position = CurrentPage - 1;
  if (where == 2) position = CurrentPage + 1;
  if (where == 3) position = CurrentPage;
  viewpages::Viewpages_SetupScanToRead(currScan, position);
}

void ShowReadPage(bool firstPage) {
  if (firstPage) {
    // The score window is made for the score's first page.
    showScoreWindowsAfterLoad();
    ReCalculateOutimageHeight(true);
    FirstRedraw = true;
  } else {
    // A later page finds the window already made, so only the page number is filled in before the
    // redraw.
    scoreframe::fillPageNum();
  }
  RedrawScoreWindow();
}

void NameOutputs(const char16_t* name) {
  for (char16_t* path : {midiPath, xmlPath, niffPath, qtmPath, aiffPath}) copyFilenameOnlyTo(path, name);
}

// Copies the preference globals at the moment of the call; a preference changed afterwards does
// not reach a record already returned.
ReadingSettings SettingsNow() {
  ReadingSettings s;
  s.readText = ReadText != 0;
  s.readArticulation = ReadArticulation != 0;
  s.autoPageMargins = g_AutoPageMargins != 0;
  s.showAccuracyWarning = ShowAccuracyWarning != 0;
  s.showHandwrittenWarning = ShowHandwrittenWarning != 0;
  s.showDottedStavesWarning = ShowDottedStavesWarning != 0;
  s.handwritingStylesAutomatic = g_HNPAutomaticStyles != 0;
  return s;
}

}  // namespace

void InstallReadingLinks() {
  readingtask::InstallReadingTaskHooks();
  viewpages::InstallViewPagesHooks();
  FinishedRead.set(readingtask::FinishedRead);
  CopyReadPageToOutput.set(readingtask::CopyReadPageToOutput);
  ViewpagesTestReadNextsForReading.set(viewpages::ViewpagesTestReadNextsForReading);
  SetupScanToRead.set(ReadPageShownAt);
  ShowHandwrittenWarningMessage.set([] { readingtask::ShowHandwrittenWarningMessage(); });
  FinishStaveGroupStep.set(FinishStaveGroup);
  FinishPageStep.set(FinishPage);
  processInstrumentsStep.set(processInstruments);
  FindTabNumbersStep.set(FindTabNumbers);
  FindTextOutlinesStep.set(FindPageTexts);
  // The reading passes that need score assembly's geometry and tablature reader.
  installSymbolCleanupHooks();
  SetPercussionHeadReader(ReadTabNumber);
  CurrentReadingSettings.set(SettingsNow);
  NameScoreOutputs.set(NameOutputs);
  ShowReadPageInScoreWindow.set(ShowReadPage);
  EndDragBeforeDialog.set(EndDrag);
  // Scripted runs wait for the batch to be over.
  host::script::RegisterCondition("pages-read", readingtask::AllMarkedPagesRead);
  host::script::RegisterCountCondition("text-steps", TextStepProgressCount);
}
