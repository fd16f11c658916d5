// A stand-in for an outside notation program, for the transfer tests:
//
//   outside_standin SIGN LOGFILE
//
// claims the signature SIGN (status 2 when another process holds it), appends "start PID" to
// LOGFILE, and for every 'odoc' event appends one line per file: "odoc PATH SIZE HEX", HEX being
// the file's bytes. Ends on 'quit' (status 0) or after 60 seconds (status 3).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/events/CarbonEvents.h"
#include "hostui/AppleEventTestSupport.h"

namespace {

std::string g_log;
bool g_quit = false;

void LogLine(const std::string& line) {
  std::ofstream out(g_log, std::ios::app);
  out << line << '\n';
}

OSErr OpenDocuments(const AppleEvent* event, AppleEvent*, SRefCon) {
  std::vector<std::string> paths;
  if (OSErr err = hostui::OpenedPaths(event, &paths)) {
    LogLine("odoc-error " + std::to_string(err));
    return err;
  }
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    LogLine("odoc " + path + " " + std::to_string(bytes.size()) + " " + hex);
  }
  return noErr;
}

OSErr Quit(const AppleEvent*, AppleEvent*, SRefCon) {
  g_quit = true;
  return noErr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[1]) != 4) {
    std::fprintf(stderr, "usage: outside_standin SIGN LOGFILE\n");
    return 1;
  }
  const OSType signature = (OSType(uint8_t(argv[1][0])) << 24) | (OSType(uint8_t(argv[1][1])) << 16) |
                           (OSType(uint8_t(argv[1][2])) << 8) | OSType(uint8_t(argv[1][3]));
  g_log = argv[2];
  host::EnsureApplication();
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NewAEEventHandlerUPP(OpenDocuments), 0, false);
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(Quit), 0, false);
  if (host::ae::ClaimSignature(signature) != host::ae::Claim::kClaimed) return 2;
  LogLine("start " + std::to_string(getpid()));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  host::RunModalLoop([&] { return g_quit || std::chrono::steady_clock::now() >= deadline; });
  host::ae::ReleaseSignature(signature);
  return g_quit ? 0 : 3;
}
