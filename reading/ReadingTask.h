// Reading one stored page of the page list into the score.
//
// The main thread asks for a read (ReadManuscript); a reading task of its own (BeginMultitasking)
// loads the page, finds or takes its staves, removes the stave lines, runs the recognition engine
// and the page's own finders, and has score assembly build the page into the temporary stave
// channels. The main thread then copies the page into the score at its position
// (CopyReadPageToOutput) and completes the read in the interface (FinishedRead), after which the
// batch reader may start the next marked page.
//
// Threads. ReadManuscript hands the task copies of what it needs of main-thread state: the
// page-list entry, the target position `readPage`, the score's page count and stave positions and
// the scanned-page window's view. What the task would change in main-thread state (the entry's
// state and flags, the stave warnings, the staves of the page shown, the score's output names) it
// posts to the main thread, where it is applied in order with the task's own events. The task
// draws nothing and shows no message: messages it raises are kept (reading/KeptMessages.h) and
// shown when the read ends.
#pragma once
#include <cstdint>
#include <vector>

#include "pages/PageList.h"
#include "platform/Hook.h"
#include "records/ReadingRecords.h"
#include "records/ReadingSession.h"

// --- State of the read ------------------------------------------------------------------------

// Monotonic time (centiseconds) at which the task started the page.
inline int32_t readTime = 0;
// The staves were found during this read and are stored with the page after the hand-over.
inline bool g_MadeStaveDataInRead = false;
// Origin and zoom of the scanned-page window when the read started.
inline int32_t readOrigx = 0, readOrigy = 0, readZoomx = 1, readZoomy = 1;

// Message shown when an entry's stored resolution is unusable (0 or negative).
constexpr int kMsgBadStoredResolution = 4060;
// The messages of a page that could not be read.
constexpr int kMsgWorkCopyNoMemory = 446;
constexpr int kMsgImageNoMemory = 470;
constexpr int kMsgCompressedNoMemory = 473;
// The stored page image could not be loaded.
constexpr int kMsgUnreadablePageImage = 4061;
// Default page-name prefix, whose digits name a score.
constexpr int kMsgDefaultPageName = 1188;
// The engine stopped on an internal check.
constexpr int kMsgEngineCheck = 1244;

// --- Settings and steps of other parts of the program --------------------------------------------

// The reading preferences the shell keeps (ReadingSettings, records/ReadingSession.h).
inline Hook<ReadingSettings()> CurrentReadingSettings{HookProvider::Shell, "CurrentReadingSettings",
                                                      [] { return ReadingSettings{}; }};

// The steps of score assembly that the task runs, installed by the shell from assembly/.
inline Hook<bool(char*, char*, int, int, stave*, int*, note*, int*, symbol*, int*, slurtie*, int*, hairpin*, int*,
                 text16*, int*, text256*, int*, guitarframe*, int*, int)>
    FinishStaveGroupStep{HookProvider::Shell, "FinishStaveGroup",
                         [](char*, char*, int, int, stave*, int*, note*, int*, symbol*, int*, slurtie*, int*, hairpin*,
                            int*, text16*, int*, text256*, int*, guitarframe*, int*, int) { return false; }};
inline Hook<bool()> FinishPageStep{HookProvider::Shell, "FinishPage", [] { return false; }};
inline Hook<bool(text16*, int*, text256*, int*, stave*, int*)> processInstrumentsStep{
    HookProvider::Shell, "processInstruments", [](text16*, int*, text256*, int*, stave*, int*) { return false; }};
inline Hook<bool(const uint8_t*, int, int, stave*, int&, int, note*, int32_t&, int, int)> FindTabNumbersStep{
    HookProvider::Shell, "FindTabNumbers",
    [](const uint8_t*, int, int, stave*, int&, int, note*, int32_t&, int, int) { return false; }};
// Finds the text outlines of the work copy and reads them into the two text arrays (the shell
// installs reading/TextRegions.h's FindPageTexts, which finds the regions and reads no text).
// Until it is installed a page is read without its texts.
inline Hook<bool(const uint8_t* work, int rowWordsMinus1, int lastRow, stave* staves, int nStaves, text16* shortTexts,
                 int32_t* nShort, text256* longTexts, int32_t* nLong)>
    FindTextOutlinesStep{HookProvider::Shell, "FindTextOutlines",
                         [](const uint8_t*, int, int, stave*, int, text16*, int32_t* nShort, text256*, int32_t* nLong) {
                           *nShort = 0;
                           *nLong = 0;
                           return true;
                         },
                         HookDefault::Working};
// Names the score's export paths (MIDI, MusicXML, NIFF, sound and movie files) after `name`.
inline Hook<void(const char16_t* name)> NameScoreOutputs{HookProvider::Shell, "NameScoreOutputs",
                                                         [](const char16_t*) {}};
// The rhythm check in its counting form, for score page `page`: bars and badly timed bars. False
// when it cannot tell (until the rhythm check exists: then no accuracy warning is given).
inline Hook<bool(int page, int* total, int* bad, bool* ownFlag)> reportBadTimingCounts{
    HookProvider::ScoreEditor, "reportBadTiming", [](int, int*, int*, bool*) { return false; }};
// The one-time warning dialogs; the handwritten one returns false to decline the read.
inline Hook<bool()> ShowHandwrittenWarningModalDlg{HookProvider::Dialogs, "ShowHandwrittenWarningModalDlg",
                                                   [] { return false; }};
inline Hook<void()> ShowDottedStavesWarningModalDlg{HookProvider::Dialogs, "ShowDottedStavesWarningModalDlg", [] {}};
// The engine parameter list of the selected handwriting style, written to "HNPC_Custom" and read
// back: a new[] buffer the caller deletes, with its length; null when there is none. Installed
// by the handwriting styles.
inline Hook<uint8_t*(long* length)> CreateHandwritingParameterList{HookProvider::Dialogs,
                                                                   "CreateHandwritingParameterList", [](long* length) {
                                                                     *length = 0;
                                                                     return static_cast<uint8_t*>(nullptr);
                                                                   }};
// Ends a drag in progress before a dialog is shown.
inline Hook<void()> EndDragBeforeDialog{HookProvider::Shell, "EndDragBeforeDialog", [] {}};
// The scanned-page window's origin (visible area less the scroll offsets) and zoom; false when
// the window is not open.
inline Hook<bool(int32_t* x, int32_t* y, int32_t* zoomX, int32_t* zoomY)> ScannedWindowView{
    HookProvider::ScannedWindow, "ScannedWindowView", [](int32_t*, int32_t*, int32_t*, int32_t*) { return false; }};
// The interface's part of the end of a read: the score window's toolbar numbers and redraws, the
// first page's window set-up, the page icons, the pane and the rhythm-errors window.
inline Hook<void(bool firstPage)> ShowReadPageInScoreWindow{HookProvider::ScoreWindow, "ShowReadPageInScoreWindow",
                                                            [](bool) {}};

// --- The read ---------------------------------------------------------------------------------

namespace readingtask {

// Asks for the read of page-list entry `page` (main thread). False when the score has 20 pages,
// the handwritten-music warning was declined, the entry's resolution is unusable (a message says
// so), a read is already running, or the task could not be started.
bool ReadManuscript(int page, bool unused);
// Starts the reading task. False (alerts shown, reading state reset) when it could not be made.
bool BeginMultitasking();
// The body of the reading task.
long ReadManuscriptThread(void* unused);
// Ends the read from the task's side: clears the reading flags and posts the task-ended event.
void EndMultitasking();
// The page-ready event (main thread): inserts the read page into the score.
void CopyReadPageToOutput();
// The task-ended event (main thread): completes the read in the interface.
void FinishedRead();
// Runs the batch reader now (direct) or posts the read-next event.
void autoReadPages(bool direct, unsigned unused);
// The accuracy check of the page just read; may flag the entry.
bool isExcessiveErrors();
// The one-time warnings.
bool ShowHandwrittenWarningMessage();
void ShowDottedStavesWarningMessage();
// The score name for a page name: the default prefix and its digits, or the name without its
// extension and trailing page words and numbers. A shared buffer, or `name` itself when empty.
char16_t* ScoreNameOnly(char16_t* name);
// Loads entry ReadingPage into readScan. False when the image cannot be loaded.
bool getScannedToRead();
// Line spacing of stored stave i of a page record's staves.
double calcStaveGapDbl(const StaveData* sd, int count, unsigned i, int resolution);

// The progress blocks of the page after its instruments are known: S staves, Y the system of the
// last stave. Sets ngreyblocks and greyblockn.
void SetReadingProgressBlocks(int staves, int lastSystem, bool readText, bool readSlurs, bool readArticulation);
// Smallest heights of the ordinary staves per number of lines (smallstavethreshold); d is the
// page's resolution / 100, at least 1.
void SetSmallStaveThresholds(const stave* staves, int n, int d);
// The target position of a read: bit 7 and the position in bits 16 to 31 of the entry's flags,
// capped at pages + 1; pages + 1 when there is none.
int ReadTargetPosition(uint32_t flags, int pages);

// The copy of the page-list entry the running read works on (set by ReadManuscript).
const ScanListEntry& ReadEntryCopy();
// The handwriting parameter list of the running read (empty when handwriting reading is off or
// the style gave none), made by ReadManuscript and freed when the read ends.
const std::vector<uint8_t>& ReadHandwritingParameters();

// Test and benchmark seam: called with the number of the task's step (1 to 16; 100 + k before the
// finders of stave k, 200 + k before the group ending at stave k is finished) before that step's
// first cancellation poll.
inline void (*g_ReadingStepObserver)(int step) = nullptr;
// The reading task has done its work (set just before it posts its last event; for waiting without
// the event loop).
bool ReadingTaskFinished();
// Copies into `to` the staves the task last posted for the page shown (main thread), when it
// posted them while reading page-list entry `page`; false when it has posted none for it.
bool CopyLastShownStaves(int page, readscanattr& to);

// The program is ending: a running read is stopped and its task waited for (at most `seconds`).
void EndReadingForQuit(double seconds);
// Nothing is being read and the batch is over: no listed page waits to be read, or the batch
// stopped at a refused read (a full score) with pages still marked.
bool AllMarkedPagesRead();

// Installs this part's hooks of the page store, the shell's steps and the dispatcher.
void InstallReadingTaskHooks();

}  // namespace readingtask
