// The second program of the Apple-event tests. It runs in one of these roles:
//
//   hostui_peer echo OWN REPLYTO     claims signature OWN; for each 'odoc' listing files it sends
//                                    REPLYTO an 'odoc' whose direct object is the type code
//                                    'OKTS', then an 'odoc' listing the same files; ends on 'quit'
//                                    (status 0) or after 30 seconds (status 3)
//   hostui_peer send TARGET CODE     sends TARGET an 'odoc' whose direct object is the type CODE
//   hostui_peer single SIG FILE...   the single-instance start with these files: status 0 when
//                                    they went to the running instance, 7 when not
//   hostui_peer front TARGET         asks the process holding TARGET to come to the front
//
// A send that fails ends with status 4 (refused: connectionInvalid), 5 (procNotFound) or 6.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/events/CarbonEvents.h"
#include "../AppleEventTestSupport.h"

namespace {

OSType Code(const char* text) {
  if (std::strlen(text) != 4) return 0;
  return (OSType(uint8_t(text[0])) << 24) | (OSType(uint8_t(text[1])) << 16) |
         (OSType(uint8_t(text[2])) << 8) | OSType(uint8_t(text[3]));
}

int SendStatus(OSErr err) {
  if (err == noErr) return 0;
  std::fprintf(stderr, "hostui_peer: send failed with %d\n", int(err));
  if (err == connectionInvalid) return 4;
  if (err == procNotFound) return 5;
  return 6;
}

OSErr SendTypeCode(OSType target, OSType code) {
  AEAddressDesc address;
  AECreateDesc(typeApplSignature, &target, sizeof target, &address);
  AppleEvent event, reply;
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID,
                     kAnyTransactionID, &event);
  AEPutParamPtr(&event, keyDirectObject, typeType, &code, sizeof code);
  OSErr err = AESend(&event, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
  AEDisposeDesc(&event);
  AEDisposeDesc(&address);
  return err;
}

OSType g_replyTo = 0;
bool g_quit = false;
int g_status = 0;

OSErr EchoOpenDocuments(const AppleEvent* event, AppleEvent*, SRefCon) {
  std::vector<std::string> paths;
  if (OSErr err = hostui::OpenedPaths(event, &paths)) return err;
  if (int status = SendStatus(SendTypeCode(g_replyTo, FOUR_CHAR_CODE("OKTS")))) g_status = status;
  AppleEvent files, reply;
  host::ae::MakeOpenDocumentsEvent(g_replyTo, paths, &files);
  if (int status = SendStatus(AESend(&files, &reply, kAENoReply, kAENormalPriority, kNoTimeOut,
                                     nullptr, nullptr)))
    g_status = status;
  AEDisposeDesc(&files);
  return noErr;
}

OSErr Quit(const AppleEvent*, AppleEvent*, SRefCon) {
  g_quit = true;
  return noErr;
}

int Echo(OSType own, OSType replyTo) {
  host::EnsureApplication();
  g_replyTo = replyTo;
  if (host::ae::ClaimSignature(own) != host::ae::Claim::kClaimed) return 2;
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NewAEEventHandlerUPP(EchoOpenDocuments), 0, false);
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(Quit), 0, false);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  host::RunModalLoop([&] { return g_quit || std::chrono::steady_clock::now() >= deadline; });
  host::ae::ReleaseSignature(own);
  if (!g_quit) return 3;
  return g_status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "echo" && argc == 4) return Echo(Code(argv[2]), Code(argv[3]));
  if (role == "send" && argc == 4) return SendStatus(SendTypeCode(Code(argv[2]), Code(argv[3])));
  if (role == "front" && argc == 3) return SendStatus(host::ae::BringProcessToFront(Code(argv[2])));
  if (role == "single" && argc >= 3) {
    std::vector<std::string> files(argv + 3, argv + argc);
    return host::ae::DeliverToRunningInstance(Code(argv[2]), files) ? 0 : 7;
  }
  std::fprintf(stderr, "usage: hostui_peer echo OWN REPLYTO | send TARGET CODE | single SIG FILE... | front TARGET\n");
  return 1;
}
