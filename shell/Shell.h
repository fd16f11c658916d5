// The application shell: start-up and shut-down, the null-event claims and the 50 ms timer, the
// application event dispatcher, the Apple events and drops that fill the open queue, the
// preference groups and the help menu.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "host/appleevents/AppleEvents.h"
#include "host/drag/Drag.h"
#include "host/events/CarbonEvents.h"
#include "platform/DialogHelpers.h"
#include "reading/SymbolTemplates.h"

// --- Program state set up at start-up -----------------------------------------------------
inline bool quit = false;              // start-up failed softly, or QuitApplication succeeded
inline bool g_AppInitialised = false;  // start-up has installed every handler
// `usingSysX` (the application menu carries preferences and quit) lives in platform/DialogHelpers.h.
inline bool CanPlaybackMIDI = false;      // playback is available (set by the playback code)
inline bool g_OpenMultipleFiles = false;  // the last open request named more than one item

// Recognition lookup tables (the scale-factor table `scfactors` is reading/SymbolTemplates.h's,
// the outline table `outlTable` reading/TextBlockOcr.h's).
inline uint8_t Darkness[256]{};       // set bits of the byte
inline uint8_t Leftmost[256]{};       // zero bits before the first set bit from bit 7 (8 for 0)
inline uint8_t Rightmost[256]{};      // 8 minus the trailing zero bits (0 for 0)
constexpr int kOutlTableBytes = 2048;

// The text font handles, claimed at start-up in this order.
inline int channelfont, bserif10, sansserif12, sansserif14, sansserif18, bsansserif12, bsansserif14,
    bsansserif18, isansserif12, isansserif14, isansserif18, bisansserif12, bisansserif14, bisansserif18,
    serif12, serif14, serif18, bserif12, bserif14, bserif18, iserif12, iserif14, iserif18, biserif12,
    biserif12j, biserif14, biserif18, clickfont, tabfont, smalltab, bigtab, gtrfret, lyricfont;

// --- Start-up and shut-down ---------------------------------------------------------------
// The whole life of the program after the command line is dealt with: start-up, the event loop
// and shut-down. Returns the process status.
int RunApplication();
// The hooks the shell and the parts below it provide, connected at the start of RunApplication,
// and those of the renderer, the window handlers and the score window's frame, connected by
// OpticalMR_Initialise once the page store's hooks are in place (ProvidePageStoreHooks). A debug
// build lists at start-up the hooks still at their placeholders after both.
void ConnectShellHooks();
void ConnectWindowHooks();
void OpticalMR_Initialise();
void OpticalMR_ClearUp();
void FillLookupTables();
void CreateWindows(int);
void ShowLoadingScreen(int);
void clearLoader();
int QuitApplication();
// The start-up checks of free disc space (on the music-pages folder) and screen depth; false
// when the program must end at once. Message 449 ends, 451 warns, 444 sets `quit`.
bool CheckDiscAndScreen();
// Asks about crash-recovery files; true when the score backup is to be restored.
bool AskAboutBackups();

// Test seam: the screen depth in bits (the free bytes of a folder: g_FreeDiscSpaceProbe of
// platform/FileKinds.h).
inline int (*g_ScreenDepthProbe)() = nullptr;

// --- Event claims and the timer -----------------------------------------------------------
typedef int32_t event_type;
typedef bool (*event_handler)(int32_t* pollblock, void* data);
struct event_claim {
  event_type type;
  WindowRef window;
  int icon;
  event_handler handler;
  int id;
};
constexpr int kMaxClaims = 128;
inline event_claim EventList[kMaxClaims]{};
inline int nEvents = 0;
inline int timerref = 1;
inline WindowRef event_ANY = reinterpret_cast<WindowRef>(99);
inline int event_ANYI = 99;
inline WindowRef CurrentWin = nullptr;
inline bool CurrentInContent = false;
inline bool BeforeAutoRepeat = false;
inline int AutoRepeat = 0;
inline uint32_t repeatStart = 0;
inline void (*DragUpdateFunc)() = nullptr;
inline void (*DragEndFunc)() = nullptr;
inline EventLoopTimerRef eventLoopTimer = nullptr;

void Event_Initialise();
bool Event_Claim(event_type type, WindowRef window, int icon, event_handler handler);
bool Event_Release(event_type type, WindowRef window, int icon, event_handler handler);
void Event_Poll();
bool Dispatch_Null(WindowRef window, int icon);
void EventLoopTimer(EventLoopTimerRef timer, void* data);
WindowRef CheckEnterLeave(WindowRef window);
void CheckLeave();
void Drag_SetHandlers(void (*update)(), void (*end)());

// --- The application dispatcher -----------------------------------------------------------
constexpr EventClass kEventClassORdr = FOUR_CHAR_CODE("ORdr");
OSStatus Event_Dispatcher(EventHandlerCallRef call, EventRef event, void* data);
// Posts an 'ORdr' event of `kind` to the main queue (any thread).
void PostReadingEvent(int kind);
inline int nInitRecentItems = 0, nOutputRecentItems = 0, nScannedRecentItems = 0;
// The commands the dispatcher took, newest last (for the scripted run's record and the tests).
// After pages were opened or a scan arrived: the page just stored and shown gets its staves
// found, unless it has staves already (a stave file came with it), is a preview, or a page is
// being read.
void FindStavesOfNewPage();
std::vector<long>& DispatchedCommands();
// The 'ORdr' kinds handled, in order of arrival.
std::vector<int>& ReadingEventsSeen();

// --- Apple events, drops and the open queue ------------------------------------------------
OSErr HandleOpenDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon, bool);
OSErr HandleQuitApplication(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleOpenApplication(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandlePrintDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr DragAndDropReceiveHandler(WindowRef window, void* refcon, DragRef drag);
// The Finder type of a file: the mark File_SetType left, else from its extension.
OSType HGetFInfoType(const char16_t* path);
// The files taken into the open queue, in order (for the scripted run's record and the tests).
std::vector<std::u16string>& QueuedFiles();

// --- Preferences --------------------------------------------------------------------------
void loadChoices();
void saveChoices();
void loadGChoices();
void updateGChoices();

// --- Help ---------------------------------------------------------------------------------
constexpr long kHelpCommandFirst = -1648999;
constexpr long kHelpCommandWeb = -1648992;
void SetHelpMenu();
bool OpenDocument(const char16_t* path);
void OpenWebPage(const char16_t* url);
void OpenHTML(const char16_t* path);
// Starts `program` with `args` directly (no shell); false when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);
