// Stave finding and stave fitting.
//
// FindStaves hands a page to the recognition engine's stave finder, turns the engine's line models
// into stave records and their line table, joins staves the engine split into two halves side by
// side, groups the staves into systems by the ink joining their left ends, drops staves of fewer
// than four lines and works out the page's stave warnings. makeStaveData does that for the page
// shown and stores the result with the page. checkResolution judges whether the page's resolution
// suits the staves found and can word a recommendation. LockStaveAndAnalyse pulls a stave the
// user placed or moved onto the ink of the page shown.
//
// Threads: FindStaves runs on the main thread (the page shown) or on the reading task (the page
// being read, `readScan`), never on both at once, since the engine keeps its state in globals.
// On the reading task it writes neither the page list's flags nor the list of pages with stave
// warnings (the main thread may be re-sorting the list): it hands the warning bits and the
// dodgy-page note back in a StaveFindingNotes for the task to post to the main thread. The other
// functions run on the main thread only.
#pragma once
#include <cstdint>

#include "platform/Hook.h"
#include "records/ReadingRecords.h"

// Stave-warning bits of a page's flags word: 0x20 marks a warning, bits 8 to 11 hold its code
// (1 badly followed staves, 2 staves of one to three lines dropped, 5 resolution too low; 0 with
// 0x20: the engine found no staves). FindStaves clears kStaveWarningMask before it sets any.
constexpr uint32_t kStaveWarningMask = 0xF20;
constexpr uint32_t kStaveWarningNoStaves = 0x20;
constexpr uint32_t kStaveWarningBadStaves = 0x120;
constexpr uint32_t kStaveWarningFewLines = 0x220;
constexpr uint32_t kStaveWarningResolution = 0x520;

// Messages of stave finding.
constexpr int kMessageFindingStaves = 542;       // the progress dialog's text
constexpr int kMessageStavesWhileReading = 1199; // staves cannot be found while a page is read
constexpr int kMessageEngineStopped = 1244;      // the engine stopped on an internal error

// The text shown as it stands when the engine cannot be started.
inline constexpr const char16_t* kEngineInitialisationFailed =
    u"Vendrel Engine initialisation failed.\n\nPlease try reinstalling Kantelo";

// Pages that received a stave warning (page-list indices), for the summary the shell and the page
// store show; at most 20 are kept. Main thread only.
constexpr int kMaxDodgyPages = 20;
inline int DodgyPage[kMaxDodgyPages]{};
inline int nDodgyPages = 0;

// Stave fitting may give a stave one to three lines (fixed).
inline bool g_DetectPercussionStaves = true;
// The engine would keep its own stave models after stave finding (fixed; not used).
inline bool g_VendrelUseInternalStaves = false;

// The two warning preferences of the shell ("Global settings"); both are on until the shell
// installs the real ones.
inline Hook<bool()> ShowBadStavesWarningOn{HookProvider::Shell, "ShowBadStavesWarning", [] { return true; }};
inline Hook<bool()> ShowPercussionStavesWarningOn{HookProvider::Shell, "ShowPercussionStavesWarning",
                                                  [] { return true; }};

// What one stave finding found out about the page besides its staves. On the main thread the
// bits are also written into the page's flags and a warned page into DodgyPage; on the reading
// task only this record carries them.
struct StaveFindingNotes {
  bool flagsComputed = false;  // the warning bits below replace the page's (mask kStaveWarningMask)
  uint32_t warningBits = 0;    // the bits to OR in after clearing the mask
  bool dodgy = false;          // the page belongs in DodgyPage
  bool engineFailed = false;   // the engine stopped on an internal check or an exhausted heap
  bool initialisationFailed = false;  // the engine could not be started
  bool stopped = false;        // stave finding was stopped (Escape) or the engine gave up
  bool cutToTwelve = false;    // the engine found more staves than a score page holds; the first
                               // kMaxPageStaves were kept
};

// The too-many-staves warning, installed by the dialogs.
inline Hook<void()> ShowProStavesWarningModalDlg{HookProvider::Dialogs, "ShowProStavesWarningModalDlg", [] {}};

// Tells the person what one stave finding noted that needs a word: a page cut to kMaxPageStaves
// staves shows the too-many-staves warning while ShowProStavesWarning is set. Main thread.
void ShowStaveFindingWarnings(const StaveFindingNotes& notes);

// The caller's array must hold kMaxPageStaves + 1 records.
constexpr int kStaveFindingArray = kMaxPageStaves + 1;

// Finds the staves of the 1-bit page `image` (rows of (wordsPerRowMinusOne + 1) x 4 bytes; the
// width, height and resolution are the record's) into st and *count, with the line table and its
// flags in rs. True when the engine's stave finder ran to the end, also when it found no staves;
// false (count 0) when the page has no ink, the engine cannot be started, the finding was stopped
// or the engine failed. When the engine fails on an internal check or an exhausted heap, the page
// flags stay as they were and the main thread shows message 1244 (the reading task gets
// notes->engineFailed instead).
bool FindStaves(const char* image, int wordsPerRowMinusOne, int heightMinusOne, stave* st, int* count,
                readscanattr* rs, StaveFindingNotes* notes = nullptr);

// The last steps of FindStaves on the staves it found: drops every stave of three lines or fewer
// (with its line-table entry and flags) and works out the page's new warning bits; *warned tells
// whether the page belongs in DodgyPage. ranToEnd: the engine's stave finder ran to the end.
uint32_t StaveWarnings(stave* st, int* count, bool ranToEnd, readscanattr* rs, bool* warned);

// Room for checkResolution's recommendation, in 16-bit units with the terminator.
constexpr int kResolutionTextUnits = 2048;

// True when the resolution of the page shown suits the staves (st null: the page shown's stored
// staves). When it does not and text is given, a recommendation of kResolutionTextUnits at most
// is written there. Staves of height 0 or less are left out.
bool checkResolution(char16_t* text, const stave* st, int count);

// How much of a line shaped like the top-line curve through (L, yL), (C, yC), (R, yR) and placed
// at y0 lies on ink, in percent (every 64th column).
int StaveQuality(const uint8_t* image, int rowBytes, int16_t y0, int16_t L, int16_t R, int16_t yL, int16_t C,
                 int16_t yC, int16_t yR, const readscanattr* rs);
// How much of a column at x spanning the stave's height lies on ink, in percent (every 2nd row).
int StaveQualityV(const uint8_t* image, int rowBytes, int16_t x, int16_t L, int16_t R, int16_t top,
                  int16_t bottom, int16_t C, int16_t yC, int16_t yR, const readscanattr* rs);

// Fits one stored stave of the page shown to its ink: the fields are updated in place, index is
// the stave's line-table entry, analyseLines asks for the number of lines to be decided. Leaves
// the line table of index built.
void LockStaveAndAnalyse(int16_t* left, int16_t* right, int16_t* top, int16_t* bottom, int16_t* centreX,
                         int16_t* centreTop, int16_t* rightTop, int16_t* lines, int16_t* thickness,
                         int16_t* slope, uint16_t* kind, int index, bool analyseLines, readscanattr* rs);

// On a page of staves of at most three lines that includes a one-line stave: gives the first
// one-line stave a line spacing from the engine's manuscript model of the page (the mean height of
// its noteheads), or resolution / 12. Reading task, after the engine has read the page.
void SetStaveGapForOneLineStaves(stave* st, int count);

// Moves *y onto nearby ink in the byte column beside x (right: the byte after, else before).
void FineTune(const uint8_t* image, int rowBytes, int16_t x, int16_t* y, bool right, int16_t range,
              const readscanattr* rs);

// Finds the staves of the page shown and stores them with its page, then shows the warnings of
// ShowStaveFindingWarnings. While a page is read it only empties the page shown's staves in memory
// (message 1199 when report is set and the task is past its staves). Main thread.
void makeStaveData(bool report, StaveFindingNotes* notes = nullptr);

// The list of pages with stave warnings, as the page store's hooks reach it
// (document/PageReadingHooks.h): page-list entry `index` left the list (it is dropped and the later
// entries move down one), or every entry is forgotten; the number of pages listed, and the
// page-list entry of the index-th (-1 outside the list).
namespace stavefinding {
void DodgyPagesScanRemoved(int index);
void ClearDodgyPages();
int DodgyPageCount();
int DodgyPageAt(int index);
}  // namespace stavefinding

// Installs the functions above into the page store's hooks.
void installStaveFindingHooks();
