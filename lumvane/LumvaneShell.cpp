/*
 * Runs Lumvane as an event-loop program driven by Apple events, its menu and a timer. LumvaneMain
 * claims the signature, starts the scan session, installs the handlers and enters the loop; on
 * each tick LoopTimer calls LoopPass, which serves the source, passes a ready page to ScanFinished
 * and decides whether to end. Commands do not stop the loop themselves: they set quit, which a
 * later pass sees. After the loop the timer goes first, then the session, then the signature.
 */
#include "lumvane/LumvaneShell.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/appleevents/AppleEventsHost.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptRunner.h"
#include "lumvane/HelperSession.h"
#include "lumvane/ScanLog.h"
#include "lumvane/TwainSession.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"

namespace lumvane {

namespace {

constexpr OSType kSelect = FOUR_CHAR_CODE("SELE"), kAcquire = FOUR_CHAR_CODE("ACQU"), kQuit = FOUR_CHAR_CODE("QUIT");
constexpr EventTimerInterval kTick = 1.0 / 60.0;

// Time of the last look for Kantelo, in hundredths of a second.
uint32_t g_lastCheck = 0;
bool g_kanteloPresent = true;
// Set once a command from Kantelo has been dealt with; until then an idle source does not end the
// program.
bool g_commandHandled = false;
// True while LoopPass is at work, to stop it from entering itself.
bool g_inPass = false;

// Takes the high byte first, so the text reads as the code is written: 'SELE' gives "SELE", which
// also names its script file.
std::string CodeText(OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += char((code >> shift) & 0xFF);
  return text;
}

// A scripted run: LUMVANE_SCRIPT names a script run from the start, or a folder whose script
// "<command>.script" (SELE.script, ACQU.script) runs when that command arrives first, so that
// one folder answers each of Lumvane's runs in a session.
bool g_scriptStarted = false;

std::string ScriptSetting() {
  const char* script = std::getenv("LUMVANE_SCRIPT");
  return script ? std::string(script) : std::string();
}

void StartScript(const std::string& path) {
  // Only the first script of a run starts; later commands leave it alone.
  if (g_scriptStarted || path.empty()) return;
  g_scriptStarted = true;
  host::script::StartScriptInEventLoop(path);
}

void StartCommandScript(OSType code) {
  const std::filesystem::path folder = ScriptSetting();
  std::error_code ec;
  // A setting that names a single script is left out here, because LumvaneMain starts that one
  // itself. The error code overloads keep a bad path from throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  const std::filesystem::path script = folder / (CodeText(code) + ".script");
  if (std::filesystem::is_regular_file(script, ec)) StartScript(script.string());
}

void LoopTimer(EventLoopTimerRef, void*) {
  if (LoopPass()) QuitApplicationEventLoop();
}

}  // namespace

int QuitApplication() {
  quit = 1;
  return 0;
}

void InstallMenuBar() {
  static bool handlerInstalled = false;
  if (!handlerInstalled) {
    static const EventTypeSpec kCommands[] = {{kEventClassCommand, kEventCommandProcess}};
    // Stays false when the installation fails, so the next call tries again; once true, rebuilding
    // the menu bar does not add a second handler.
    handlerInstalled =
        InstallApplicationEventHandler(NewEventHandlerUPP(Event_Dispatcher), 1, kCommands, nullptr, nullptr) == noErr;
  }
  ClearMenuBar();
  if (MenuBarHandle bar = GetNewMBar(kMenuBar)) {
    SetMenuBar(bar);  // the bar's menus are copied in
    DisposeMenuBar(bar);
  }
  DrawMenuBar();
}

bool DoMenuCommand(long number) {
  switch (number) {
    case kCommandAbout:
      NoteAlert(kAboutAlert, nullptr);
      return true;
    case kCommandSelectSource:
      // The result is dropped: unlike a 'SELE' command from Kantelo, a choice made from the menu
      // does not end the program.
      twainselect();
      return true;
    case kCommandAcquire:
      twainacquire();
      return true;
    case kCommandQuit:
      QuitApplication();
      return true;
    default:
      return false;
  }
}

OSStatus Event_Dispatcher(EventHandlerCallRef, EventRef event, void*) {
  if (GetEventClass(event) != kEventClassCommand || GetEventKind(event) != kEventCommandProcess)
    return eventNotHandledErr;
  HICommand command;
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
          noErr ||
      !command.menu.menuRef)
    return eventNotHandledErr;
  // Menu 203, item 2 gives 20302, which is kCommandAcquire.
  const long number = long(GetMenuID(command.menu.menuRef)) * 100 + command.menu.menuItemIndex;
  // Takes the highlight off the menu title before the command runs, since a command may stay in a
  // dialog for long.
  HiliteMenu(0);
  return DoMenuCommand(number) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

OSErr HandleQuitApplication(const AppleEvent* event, AppleEvent*, SRefCon) {
  if (!SentByKantelo(event)) {
    UpdateScanLog(9, "HandleQuitApplication", "Ignored the quit event of a process that is not Kantelo");
    // An ignored event still answers noErr, so the sender gets no error back.
    return noErr;
  }
  QuitApplication();
  return noErr;
}

// Compares the sender's process id with the holder of each signature. An event without a whole,
// positive id is taken as foreign.
bool SentByKantelo(const AppleEvent* event) {
  int32_t pid = 0;
  DescType type = 0;
  Size size = 0;
  if (AEGetAttributePtr(event, keySenderPIDAttr, typeSInt32, &type, &pid, sizeof pid, &size) != noErr ||
      size != sizeof pid || pid <= 0)
    return false;
  for (OSType signature : kKanteloSignatures)
    if (host::ae::SignatureHolder(signature) == pid_t(pid)) return true;
  return false;
}

OSErr HandleOpenApplication(const AppleEvent* event, AppleEvent*, SRefCon) {
  OSType code = 0;
  DescType type = 0;
  Size size = 0;
  // An event whose direct object is not a four-byte type code is passed over without a log line.
  if (AEGetParamPtr(event, keyDirectObject, typeType, &type, &code, sizeof code, &size) != noErr || size != 4)
    return noErr;
  if (!SentByKantelo(event)) {
    int32_t pid = 0;
    AEGetAttributePtr(event, keySenderPIDAttr, typeSInt32, &type, &pid, sizeof pid, &size);
    UpdateScanLog(9, "HandleOpenApplication", "Ignored '%s' from process %d, which is not Kantelo",
                  CodeText(code).c_str(), int(pid));
    return noErr;
  }
  // Started before the command, because twainselect stays in its dialog until that is answered,
  // and the script is what answers it.
  StartCommandScript(code);
  if (code == kSelect) {
    // A selection is a whole run, so it ends the program. A refused one means that a source is
    // open, and Lumvane stays up for it.
    if (twainselect() == 0) quit = 1;
  } else if (code == kAcquire) {
    // A started acquisition keeps the program alive until its page is handed over or the source is
    // no longer enabled.
    if (twainacquire() != 0) quit = 1;
  } else if (code == kQuit) {
    quit = 1;
  }
  // Set after the command, not before: passes that run inside the selection dialog would otherwise
  // find no source enabled and end the loop.
  g_commandHandled = true;
  return noErr;
}

int messageKantelo(OSType code) {
  for (OSType signature : kKanteloSignatures) {
    AEAddressDesc address;
    AppleEvent event;
    // Both descriptors are made empty first, so that the failure branch can dispose of them even
    // when they were never filled.
    AEInitializeDesc(&address);
    AEInitializeDesc(&event);
    if (AECreateDesc(typeApplSignature, &signature, sizeof signature, &address) != noErr ||
        AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID, kAnyTransactionID,
                           &event) != noErr ||
        AEPutParamPtr(&event, keyDirectObject, typeType, &code, sizeof code) != noErr) {
      AEDisposeDesc(&event);
      AEDisposeDesc(&address);
      Msgs_Report(0, kMessageEventNotMade);
      return 0;
    }
    bool sent = false;
    // The event is built for each signature tried, but sent only to one that runs; the first such
    // ends the search.
    if (host::ae::IsSignatureRunning(signature)) {
      UpdateScanLog(9, "messageKantelo", "Found Kantelo! Sending a message...");
      host::ae::BringProcessToFront(signature);
      AppleEvent reply;
      AEInitializeDesc(&reply);
      // No reply is asked for, so Lumvane does not wait for Kantelo to deal with the page.
      AESend(&event, &reply, kAENoReply, kAEHighPriority, kNoTimeOut, nullptr, nullptr);
      sent = true;
    }
    const bool disposed = AEDisposeDesc(&event) == noErr && AEDisposeDesc(&address) == noErr;
    // A failed disposal also ends the search, without a message.
    if (!disposed || sent) return 0;
  }
  Msgs_Report(0, kMessageKanteloAbsent);
  return 0;
}

bool KanteloRunning() {
  for (OSType signature : kKanteloSignatures)
    if (host::ae::IsSignatureRunning(signature)) return true;
  return false;
}

bool LoopPass() {
  // An alert or dialog of the pass runs the loop inside it: the pass does not start again there.
  if (g_inPass) return false;
  g_inPass = true;
  if (!NoScanner) {
    TW_UINT16 message = 0;
    TWEventDS(nullptr, &message);
    // Null makes ScanFinished fetch the page from the source itself.
    if (message == MSG_XFERREADY) ScanFinished(nullptr);
  }
  const uint32_t now = Time_Monotonic();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF6 to 5 it gives 15.
  if (now - g_lastCheck >= kPresenceCheckHundredths) {
    g_kanteloPresent = KanteloRunning();
    g_lastCheck = now;
  }
  g_inPass = false;
  // The last test ends a run whose scan dialog was cancelled: no page sets quit then, but the
  // source is no longer enabled.
  return quit != 0 || !g_kanteloPresent || (g_commandHandled && !TWIsDSEnabled());
}

int LumvaneMain(int, char**) {
  // Lumvane's resources (messages, dialogs, alerts) are its own, in Resources/Lumvane.
  host::SetResourcesFolder(host::ApplicationFolder() / "Resources" / "Lumvane");
  InitialiseProgramPaths();
  InitCursor();
  // Messages appear in Lumvane's alerts (and are answered by its script in a scripted run), with
  // Lumvane brought to the front first.
  host::InstallAlertPresenter();
  InstallWindowLayer();
  // Claimed before twaininit, so a second Lumvane leaves without opening the source manager.
  const host::ae::Claim claim = host::ae::ClaimSignature(kLumvaneSignature);
  if (claim != host::ae::Claim::kClaimed) {
    std::fprintf(stderr, "lumvane: %s\n",
                 claim == host::ae::Claim::kHeldByOther ? "another Lumvane is running" : "cannot take Kantelo's events");
    return 1;
  }
  twaininit();
  InstallMenuBar();
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(HandleQuitApplication), 0, false);
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NewAEEventHandlerUPP(HandleOpenApplication), 0, false);
  // Starts the interval now, so the first look for Kantelo comes 26 hundredths later and not on
  // the first tick.
  g_lastCheck = Time_Monotonic();
  g_kanteloPresent = true;
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), kTick, kTick, NewEventLoopTimerUPP(LoopTimer), nullptr, &timer);
  std::error_code ec;
  const std::string script = ScriptSetting();
  if (!script.empty() && !std::filesystem::is_directory(script, ec)) StartScript(script);
  RunApplicationEventLoop();
  // Removed before twainfinit, so that no pass reaches a session that is already closed.
  RemoveEventLoopTimer(timer);
  twainfinit();
  host::ae::ReleaseSignature(kLumvaneSignature);
  // In a scripted run the script's result becomes the exit status.
  return g_scriptStarted ? host::script::ScriptExitStatus() : 0;
}

}  // namespace lumvane
