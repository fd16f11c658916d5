// Lumvane's shell: its start, its loop and its Apple events. Lumvane claims the signature 'OKTS'
// and takes 'aevt'/'odoc' commands ('SELE' choose the source, 'ACQU' scan one page, 'QUIT'),
// but only from a process that holds one of Kantelo's signatures; a command from any other
// process is ignored with a line in the scan log. The loop is the host's event loop with a pass
// every tick: the enabled source's pass, and every 26 hundredths of a second a look whether
// Kantelo still runs. Lumvane ends when told to, when Kantelo is gone, or, once its first
// command has been handled, when no source is enabled. Its menu bar ('MBAR' 161: the application
// menu 200 and the Scan menu 203) offers About, Select Source, Acquire and Quit.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/appleevents/AppleEvents.h"
#include "host/events/CarbonEvents.h"

namespace lumvane {

// Lumvane's own signature, and the code it answers Kantelo with when a page is ready.
constexpr OSType kLumvaneSignature = FOUR_CHAR_CODE("OKTS");
// The signatures Kantelo may run under, in the order they are tried.
constexpr OSType kKanteloSignatures[16] = {
    FOUR_CHAR_CODE("OKT0"), FOUR_CHAR_CODE("OKT1"), FOUR_CHAR_CODE("OKT2"), FOUR_CHAR_CODE("OKT3"),
    FOUR_CHAR_CODE("OKT4"), FOUR_CHAR_CODE("OKT5"), FOUR_CHAR_CODE("OKT6"), FOUR_CHAR_CODE("OKT7"),
    FOUR_CHAR_CODE("OKT8"), FOUR_CHAR_CODE("OKT9"), FOUR_CHAR_CODE("OKTa"), FOUR_CHAR_CODE("OKTb"),
    FOUR_CHAR_CODE("OKTc"), FOUR_CHAR_CODE("OKTd"), FOUR_CHAR_CODE("OKTe"), FOUR_CHAR_CODE("OKTf")};

// Hundredths of a second between two looks for Kantelo.
constexpr uint32_t kPresenceCheckHundredths = 26;

// The menu bar, and the menu commands (menu id x 100 + item).
constexpr int kMenuBar = 161;
constexpr long kCommandAbout = 20001, kCommandSelectSource = 20301, kCommandAcquire = 20302, kCommandQuit = 20304;
// The note alert of About.
constexpr int kAboutAlert = 161;

constexpr int kMessageEventNotMade = 576;
constexpr int kMessageKanteloAbsent = 639;

// Lumvane's program: returns its exit status. LUMVANE_SCRIPT may name a script run as
// `kantelo --script` runs one, or a folder of scripts named after the command that starts the
// run ("SELE.script", "ACQU.script"): tests and examples answer Lumvane's dialogs with them.
int LumvaneMain(int argc, char** argv);

int QuitApplication();
// Clears the menu bar, installs 'MBAR' 161 and draws it; the first call installs Event_Dispatcher
// for the menu commands.
void InstallMenuBar();
// Runs a menu command by the table above; false for any other number.
bool DoMenuCommand(long number);
// Lumvane's handler of the application's events: a chosen menu item (a command event) runs its
// command, whatever window is in front; other events are left to the host's standard handling.
OSStatus Event_Dispatcher(EventHandlerCallRef call, EventRef event, void* data);
OSErr HandleQuitApplication(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
OSErr HandleOpenApplication(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
// Sends `code` to the first of Kantelo's signatures that runs; message 639 when none does, 576
// when the event cannot be made. Returns 0.
int messageKantelo(OSType code);
// Whether a process of this user holds one of Kantelo's signatures.
bool KanteloRunning();
// Whether the event came from a process holding one of Kantelo's signatures.
bool SentByKantelo(const AppleEvent* event);
// One pass of the loop (the source's pass, the presence check, the end tests); true when the
// loop should end.
bool LoopPass();

}  // namespace lumvane
