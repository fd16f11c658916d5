/*
 * Sends one-code commands to the Lumvane program by Apple event, starting it when needed, and
 * recognises its answer to a scan request. A sent 'ACQU' records the process asked;
 * TakeLumvaneAnswer later accepts one event from that process and clears the record. Other senders
 * are logged and refused.
 */
#include "shell/LumvaneLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/appleevents/AppleEventsHost.h"
#include "host/resources/HostResources.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanLog.h"
#include "platform/Msgs.h"

namespace {

constexpr OSType kLumvane = FOUR_CHAR_CODE("OKTS");
constexpr OSType kAcquire = FOUR_CHAR_CODE("ACQU"), kQuit = FOUR_CHAR_CODE("QUIT");

// The two change together: the process number is nonzero only while an answer is awaited.
bool g_answerPending = false;
pid_t g_lumvanePid = 0;

std::string CodeText(OSType code) {
  std::string text;
  // Highest byte first, so the text reads in the order the code is written.
  for (int shift = 24; shift >= 0; shift -= 8) text += char((code >> shift) & 0xFF);
  return text;
}

// Lumvane beside the program; empty when there is no such program.
std::string LumvaneProgram() {
  const std::string path = (host::ApplicationFolder() / "lumvane").string();
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return {};
  return path;
}

// Notes the 'ACQU' sent to the process `pid`; any other command ends the wait.
void NoteSent(OSType code, pid_t pid) {
  g_answerPending = code == kAcquire && pid > 0;
  g_lumvanePid = g_answerPending ? pid : 0;
}

}  // namespace

int MessageLumvane(uint32_t code) {
  AEAddressDesc address;
  AppleEvent event;
  AEInitializeDesc(&address);
  AEInitializeDesc(&event);
  if (AECreateDesc(typeApplSignature, &kLumvane, sizeof kLumvane, &address) != noErr ||
      AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID, kAnyTransactionID,
                         &event) != noErr ||
      AEPutParamPtr(&event, keyDirectObject, typeType, &code, sizeof code) != noErr) {
    // A quit command fails silently, as there is nothing for the user to act on. Disposing is
    // valid even after an early failure because both descriptors were initialised first.
    if (code != kQuit) Msgs_Report(0, kMessageHelperMissing);
    AEDisposeDesc(&event);
    AEDisposeDesc(&address);
    return 0;
  }
  if (host::ae::IsSignatureRunning(kLumvane)) {
    const pid_t holder = host::ae::SignatureHolder(kLumvane);
    AppleEvent reply;
    AEInitializeDesc(&reply);
    // No reply is requested, so success means only that the event was sent; the answer arrives
    // later as an event of its own.
    const OSErr sent = AESend(&event, &reply, kAENoReply, kAEHighPriority, kNoTimeOut, nullptr, nullptr);
    NoteSent(code, sent == noErr ? holder : 0);
  } else if (code != kQuit) {
    const std::string program = LumvaneProgram();
    AEDesc parameters;
    AEInitializeDesc(&parameters);
    if (program.empty()) {
      Msgs_Report(0, kMessageHelperMissing);
    } else if (AECoerceDesc(&event, typeAppParameters, &parameters) != noErr) {
      Msgs_Report(0, kMessageLumvaneNotStarted);
    } else {
      pid_t pid = 0;
      const OSErr err = host::ae::LaunchApplication(program, {}, &parameters, 10.0, &pid);
      if (err == memFullErr)
        Msgs_Report(0, kMessageLumvaneNoMemory);
      else if (err != noErr)
        Msgs_Report(0, kMessageLumvaneNotStarted);
      NoteSent(code, err == noErr ? pid : 0);
    }
    AEDisposeDesc(&parameters);
  } else {
    // Quit never starts the program just to end it, but it still cancels an awaited answer.
    NoteSent(code, 0);
  }
  AEDisposeDesc(&event);
  AEDisposeDesc(&address);
  return 0;
}

bool TakeLumvaneAnswer(const AppleEvent* event) {
  int32_t pid = 0;
  DescType type = 0;
  Size size = 0;
  // A missing or wrongly sized sender number counts as unknown, and an unknown sender is refused.
  const bool known = AEGetAttributePtr(event, keySenderPIDAttr, typeSInt32, &type, &pid, sizeof pid, &size) == noErr &&
                     size == sizeof pid;
  if (g_answerPending && known && pid_t(pid) == g_lumvanePid) {
    // Cleared on the first match, so a second event from the same process is refused until another
    // scan is requested.
    g_answerPending = false;
    g_lumvanePid = 0;
    return true;
  }
  UpdateScanLog(8, "HandleDocuments", "Ignored '%s' from process %d: %s", CodeText(kLumvane).c_str(), int(pid),
                g_answerPending ? "not the Lumvane asked to scan" : "no scan was asked for");
  return false;
}

int32_t LumvaneAnswerProcess() { return g_answerPending ? int32_t(g_lumvanePid) : 0; }

void ForgetLumvaneAnswer() {
  g_answerPending = false;
  g_lumvanePid = 0;
}
