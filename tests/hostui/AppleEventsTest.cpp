// Apple events between two processes of the same user, the checks of the receiver, the
// single-instance start and the program's own quit event.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/appleevents/AppleEventWire.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"
#include "hostui/AppleEventTestSupport.h"
#include "hostui/HostCoreSupport.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// /proc/self/exe links to the running test program, so the peer is found beside it whatever the
// working directory is.
std::string PeerProgram() { return (fs::read_symlink("/proc/self/exe").parent_path() / "hostui_peer").string(); }

// What the 'odoc' handler under test saw.
struct Received {
  // Counts every call of the handler. A call that succeeds adds to one of the two vectors below,
  // never to both.
  int events = 0;
  std::vector<OSType> typeCodes;
  std::vector<std::vector<std::string>> fileLists;
  int32_t senderPid = 0;
  OSType senderSignature = 0;
};

OSErr RecordOpenDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
  auto* received = reinterpret_cast<Received*>(refcon);
  received->events++;
  EXPECT_EQ(reply->descriptorType, typeNull);
  Size size = 0;
  AEGetAttributePtr(event, keySenderPIDAttr, typeSInt32, nullptr, &received->senderPid, 4, &size);
  AEGetAttributePtr(event, keyOriginalAddressAttr, typeApplSignature, nullptr,
                    &received->senderSignature, 4, &size);
  OSType code = 0;
  // The type code has to be tried first: a single value can also be read as a list, and
  // OpenedPaths skips items that are not files, so a type code would otherwise be recorded as an
  // empty file list.
  if (AEGetParamPtr(event, keyDirectObject, typeType, nullptr, &code, sizeof code, &size) == noErr) {
    received->typeCodes.push_back(code);
    return noErr;
  }
  std::vector<std::string> paths;
  // noErr is 0, so the branch is taken for errors only. The event then counts, but no list is
  // recorded.
  if (OSErr err = hostui::OpenedPaths(event, &paths)) return err;
  received->fileLists.push_back(paths);
  return noErr;
}

class AppleEvents : public testing::Test {
 protected:
  void SetUp() override { hostcore::UseFixtureResources(); }
  void TearDown() override {
    // The credentials check, the handlers and the claimed signatures belong to the whole process
    // and would otherwise reach into the next test.
    host::ae::SetPeerCredentialsCheck(nullptr);
    // A null handler removes whichever one is installed. The result is ignored because not every
    // test installs both.
    AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, nullptr, false);
    AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, nullptr, false);
    for (OSType s : host::ae::ClaimedSignatures()) host::ae::ReleaseSignature(s);
  }
  // The handler gets the address of received_. That member outlives it, because TearDown removes
  // the handler before the fixture is destroyed.
  void InstallRecorder() {
    ASSERT_EQ(AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments,
                                    NewAEEventHandlerUPP(RecordOpenDocuments),
                                    reinterpret_cast<SRefCon>(&received_), false),
              noErr);
  }
  // Runs the peer with `args` and returns its exit status (-1 when it did not end normally).
  int RunPeer(const std::vector<std::string>& args) {
    pid_t pid = 0;
    EXPECT_EQ(host::ae::LaunchApplication(PeerProgram(), args, nullptr, 0, &pid), noErr);
    int status = 0;
    // The test's own event loop has not necessarily run when this returns. Callers therefore use
    // RunUntil or Pump before they look at what the handler received.
    bool ended = host::ae::WaitForLaunchedProgram(pid, 60, &status);
    EXPECT_TRUE(ended);
    // The exit code has a meaning only for a process that ended by itself; one killed by a signal
    // gives -1.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> MakeFiles(const std::vector<std::string>& names) {
    fs::path folder = testenv::MakeTempFolder("files");
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      std::ofstream(folder / name) << "page";
      paths.push_back((folder / name).string());
    }
    return paths;
  }
  Received received_;
};

TEST_F(AppleEvents, TwoProgramsExchangeOpenDocumentsWithFilesAndATypeCode) {
  const OSType own = FOUR_CHAR_CODE("OKT3"), peer = FOUR_CHAR_CODE("OKTS");
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  InstallRecorder();
  // A space, a name of 84 characters and a name without extension. The long one is over the 63
  // that a specification's name can hold, yet its full path must arrive.
  std::vector<std::string> files = MakeFiles({"page one.tif", std::string(80, 'n') + ".pdf", "score"});
  EXPECT_FALSE(host::ae::IsSignatureRunning(peer));

  // The peer is not running: it is started, and gets the files as its first event.
  AppleEvent launch;
  ASSERT_EQ(host::ae::MakeOpenDocumentsEvent(peer, files, &launch), noErr);
  AEDesc parameters;
  // In this form the event can be handed to the launch, which delivers it once the new process has
  // claimed its signature.
  ASSERT_EQ(AECoerceDesc(&launch, typeAppParameters, &parameters), noErr);
  pid_t pid = 0;
  // Success means that the peer already holds its signature. The check that it is running follows
  // at once, without waiting.
  ASSERT_EQ(host::ae::LaunchApplication(PeerProgram(), {"echo", "OKTS", "OKT3"}, &parameters, 30, &pid),
            noErr);
  AEDisposeDesc(&parameters);
  AEDisposeDesc(&launch);
  EXPECT_TRUE(host::ae::IsSignatureRunning(peer));

  // It answers with the scan-ready type code, then the same files.
  ASSERT_TRUE(hostcore::RunUntil([&] { return received_.events >= 2; }, 30));
  ASSERT_EQ(received_.typeCodes.size(), 1u);
  EXPECT_EQ(received_.typeCodes[0], FOUR_CHAR_CODE("OKTS"));
  ASSERT_EQ(received_.fileLists.size(), 1u);
  EXPECT_EQ(received_.fileLists[0], files);
  // Has to be the very process started above, not just any holder of the signature.
  EXPECT_EQ(received_.senderPid, int32_t(pid));
  EXPECT_EQ(received_.senderSignature, peer);

  // Now it runs: events are sent to it directly; 'quit' ends it.
  AEAddressDesc address;
  AECreateDesc(typeApplSignature, &peer, sizeof peer, &address);
  AppleEvent quit, reply;
  AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID,
                     kAnyTransactionID, &quit);
  EXPECT_EQ(AESend(&quit, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), noErr);
  int status = -1;
  // The wait comes before the check below because the peer gives up its signature only when it
  // ends.
  ASSERT_TRUE(host::ae::WaitForLaunchedProgram(pid, 30, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(host::ae::IsSignatureRunning(peer));
  // The same event is sent a second time: sending does not use it up, and now nobody holds the
  // address.
  EXPECT_EQ(AESend(&quit, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr),
            procNotFound);
  AEDisposeDesc(&quit);
  AEDisposeDesc(&address);
}

TEST_F(AppleEvents, ConnectionFromAnotherUserIsRefusedAndLogged) {
  const OSType own = FOUR_CHAR_CODE("OKT4");
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  InstallRecorder();
  // Reads the real credentials and changes the user ID alone, so nothing but the comparison of
  // users can cause the refusal.
  host::ae::SetPeerCredentialsCheck([](int fd, struct ucred* out) {
    socklen_t length = sizeof *out;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, out, &length) != 0) return false;
    out->uid += 1;  // the peer pretends to be another user
    return true;
  });
  // Capturing starts before the peer does, because the receiver writes its line while RunPeer is
  // waiting.
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunPeer({"send", "OKT4", "OKTS"}), 4);  // refused
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("refused a connection on 'OKT4' from user id " + std::to_string(geteuid() + 1)),
            std::string::npos)
      << log;
  // An event accepted by mistake would reach the handler only when the loop runs, so the count
  // means nothing before this.
  hostcore::Pump();
  EXPECT_EQ(received_.events, 0);

  // The same peer under the real check gets through.
  host::ae::SetPeerCredentialsCheck(nullptr);
  EXPECT_EQ(RunPeer({"send", "OKT4", "OKTS"}), 0);
  ASSERT_TRUE(hostcore::RunUntil([&] { return received_.events == 1; }, 30));
  EXPECT_EQ(received_.typeCodes, std::vector<OSType>{FOUR_CHAR_CODE("OKTS")});
}

// Sends raw bytes to a signature's socket; true when the receiver accepted them.
bool SendRaw(OSType signature, const std::vector<uint8_t>& bytes) {
  std::string path = host::ae::SocketPath(signature);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  // The receiver may close the connection early. MSG_NOSIGNAL turns that into an error from send,
  // where SIGPIPE would end the test program.
  EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  // Ends the sending side only. The receiver learns from it that no more bytes will come, without
  // which a message shorter than announced would leave both ends waiting; the answer can still be
  // read.
  shutdown(fd, SHUT_WR);
  uint8_t mark[4];
  ssize_t n = recv(fd, mark, sizeof mark, MSG_WAITALL);
  close(fd);
  // Acceptance is the full four-byte mark. A connection closed without it counts as a refusal.
  return n == 4 && std::memcmp(mark, "KAEk", 4) == 0;
}

TEST_F(AppleEvents, MalformedMessagesAreRefusedAndTheReceiverCarriesOn) {
  const OSType own = FOUR_CHAR_CODE("OKT5");
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  InstallRecorder();
  AppleEvent event;
  ASSERT_EQ(host::ae::MakeOpenDocumentsEvent(own, MakeFiles({"a.tif"}), &event), noErr);
  // Sender attributes written into the message itself are not believed.
  const OSType claimed = FOUR_CHAR_CODE("EVIL");
  const int32_t claimedPid = 1;
  // Forged on purpose: the last checks of this test expect neither value to arrive.
  AEPutAttributePtr(&event, keyOriginalAddressAttr, typeApplSignature, &claimed, sizeof claimed);
  AEPutAttributePtr(&event, keySenderPIDAttr, typeSInt32, &claimedPid, sizeof claimedPid);
  std::vector<uint8_t> valid;
  ASSERT_EQ(host::ae::EncodeMessage(host::ae::NodeOf(event), 0, &valid), noErr);
  AEDisposeDesc(&event);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  std::vector<uint8_t> longer = valid, shorter = valid, lying = valid, wrongMagic = valid;
  longer.push_back(0);
  shorter.pop_back();
  lying[7] = uint8_t(lying[7] - 1);  // one byte less announced than sent
  wrongMagic[3] = '9';
  // Keeps the valid header and the right length but fills the body with 0xEE, so the message gets
  // past the length checks and fails in decoding.
  std::vector<uint8_t> garbage(valid.begin(), valid.begin() + 8);
  garbage.insert(garbage.end(), valid.size() - 8, 0xEE);
  std::vector<Case> cases = {
      {"nothing", {}, "not an event message"},
      {"not ours", {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D'}, "not an event message"},
      {"wrong magic", wrongMagic, "not an event message"},
      {"shorter than announced", shorter, "shorter than it says"},
      {"longer than announced", longer, "longer than it says"},
      {"announced too little", lying, "longer than it says"},
      {"garbage body", garbage, "refused a message on 'OKT5'"},
  };
  for (const Case& c : cases) {
    // Captured anew for each case, so that a line logged for an earlier one cannot satisfy this
    // check.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SendRaw(own, c.bytes)) << c.what;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
  }
  hostcore::Pump();
  EXPECT_EQ(received_.events, 0);
  // Sent last on purpose: after seven refusals the socket must still be served.
  EXPECT_TRUE(SendRaw(own, valid));
  ASSERT_TRUE(hostcore::RunUntil([&] { return received_.events == 1; }, 30));
  EXPECT_EQ(received_.fileLists.size(), 1u);
  // The signature is the 0 given to EncodeMessage, not the forged attribute, and the process ID is
  // that of this test, which opened the connection, not 1.
  EXPECT_EQ(received_.senderSignature, 0u);
  EXPECT_EQ(received_.senderPid, int32_t(getpid()));
}

TEST_F(AppleEvents, SecondStartHandsItsFilesToTheRunningInstance) {
  const OSType own = FOUR_CHAR_CODE("OKT6");
  // False means that no other process holds the signature. The call then claims it for this one,
  // which is why no ClaimSignature is needed before the peer runs.
  EXPECT_FALSE(host::ae::DeliverToRunningInstance(own, {}));  // we are the first
  InstallRecorder();
  std::vector<std::string> files = MakeFiles({"one.tif", "two.opt"});
  std::vector<std::string> args = {"single", "OKT6"};
  args.insert(args.end(), files.begin(), files.end());
  EXPECT_EQ(RunPeer(args), 0);
  ASSERT_TRUE(hostcore::RunUntil([&] { return received_.events == 1; }, 30));
  ASSERT_EQ(received_.fileLists.size(), 1u);
  EXPECT_EQ(received_.fileLists[0], files);
}

TEST_F(AppleEvents, FirstStartKeepsItsFilesUntilTheHandlerIsInstalled) {
  const OSType own = FOUR_CHAR_CODE("OKT7");
  std::vector<std::string> files = MakeFiles({"page.tif"});
  fs::path previous = fs::current_path();
  // Relative names have to be resolved against the working directory at the time of the call. It
  // is changed back before the events are delivered, so resolving them any later would give other
  // paths.
  fs::current_path(fs::path(files[0]).parent_path());
  bool elsewhere = host::ae::DeliverToRunningInstance(own, {"page.tif", "../missing.pdf"});
  fs::current_path(previous);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(host::ae::ClaimedSignatures(), std::vector<OSType>{own});
  hostcore::Pump();  // start-up is not over: no handler yet
  InstallRecorder();
  ASSERT_TRUE(hostcore::RunUntil([&] { return received_.events == 1; }, 30));
  // "../missing.pdf" leads to the parent of the temporary folder. The file does not exist, and its
  // path is passed on nevertheless.
  std::string missing = (fs::path(files[0]).parent_path().parent_path() / "missing.pdf").string();
  EXPECT_EQ(received_.fileLists.at(0), (std::vector<std::string>{files[0], missing}));
}

TEST_F(AppleEvents, ClaimsCanBeGivenUpAndTakenAgain) {
  const OSType own = FOUR_CHAR_CODE("OKT9");
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  // Claiming again what this process already holds succeeds as well.
  EXPECT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  EXPECT_TRUE(fs::exists(host::ae::SocketPath(own)));
  host::ae::ReleaseSignature(own);
  EXPECT_TRUE(host::ae::ClaimedSignatures().empty());
  EXPECT_FALSE(fs::exists(host::ae::SocketPath(own)));
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  EXPECT_TRUE(fs::exists(host::ae::SocketPath(own)));
  // Signatures with bytes that do not belong in file names get an escaped socket name.
  EXPECT_EQ(fs::path(host::ae::SocketPath(FOUR_CHAR_CODE("a/. "))).filename(), "a%2F%2E%20.sock");
}

OSErr CountQuit(const AppleEvent*, AppleEvent*, SRefCon refcon) {
  ++*reinterpret_cast<int*>(refcon);
  return noErr;
}

TEST_F(AppleEvents, QuitCommandAndEventsToOurselvesReachOurHandlers) {
  int quits = 0;
  ASSERT_EQ(AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(CountQuit),
                                  reinterpret_cast<SRefCon>(&quits), false),
            noErr);
  // The menu's Quit command that no window handler takes becomes a 'quit' event.
  EventRef command;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &command);
  HICommand hi;
  hi.commandID = kHICommandQuit;
  SetEventParameter(command, kEventParamDirectObject, typeHICommand, sizeof hi, &hi);
  EXPECT_EQ(SendEventToEventTarget(command, GetApplicationEventTarget()), noErr);
  ReleaseEvent(command);
  EXPECT_EQ(quits, 1);

  // An event sent to our own process goes straight to its handler.
  ProcessSerialNumber self = {0, 2};
  AEAddressDesc address;
  AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &address);
  AppleEvent quit, reply;
  AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID,
                     kAnyTransactionID, &quit);
  EXPECT_EQ(AESend(&quit, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), noErr);
  // No loop has to run first: the handler was called before AESend returned.
  EXPECT_EQ(quits, 2);
  AEDisposeDesc(&quit);
  AEDisposeDesc(&address);

  // The handler points to the local counter, so it must be gone before the test returns. The
  // second removal shows that the first one really took it out.
  EXPECT_EQ(AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(CountQuit), false),
            noErr);
  EXPECT_EQ(AERemoveEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(CountQuit), false),
            errAEHandlerNotFound);
}

OSErr CountEvent(const AppleEvent*, AppleEvent*, SRefCon refcon) {
  ++*reinterpret_cast<int*>(refcon);
  return noErr;
}

TEST_F(AppleEvents, AnotherProcessIsAskedToComeToTheFront) {
  const OSType own = FOUR_CHAR_CODE("OKT7");
  EXPECT_EQ(RunPeer({"front", "OKT8"}), 5);  // no process holds it: procNotFound
  ASSERT_EQ(host::ae::ClaimSignature(own), host::ae::Claim::kClaimed);
  // A program with a handler of its own takes the request.
  int activations = 0;
  ASSERT_EQ(AEInstallEventHandler(host::ae::kAEMiscStandards, host::ae::kAEActivate, NewAEEventHandlerUPP(CountEvent),
                                  reinterpret_cast<SRefCon>(&activations), false),
            noErr);
  EXPECT_EQ(RunPeer({"front", "OKT7"}), 0);
  ASSERT_TRUE(hostcore::RunUntil([&] { return activations == 1; }, 30));
  // TearDown removes the two core handlers only, so this one has to be taken out here, before its
  // counter goes out of scope.
  AERemoveEventHandler(host::ae::kAEMiscStandards, host::ae::kAEActivate, nullptr, false);
  // Without one, the host's standard handling brings the process to the front: the request is not
  // left waiting for a handler installed later.
  EXPECT_EQ(RunPeer({"front", "OKT7"}), 0);
  // Gives the standard handling time to take the request while no handler is installed.
  RunCurrentEventLoop(0.3);
  int later = 0;
  // The wildcards match any class and ID, so an event held back would be counted whatever its
  // kind.
  ASSERT_EQ(AEInstallEventHandler(typeWildCard, typeWildCard, NewAEEventHandlerUPP(CountEvent),
                                  reinterpret_cast<SRefCon>(&later), false),
            noErr);
  RunCurrentEventLoop(0.3);  // events held for a handler would reach it now
  EXPECT_EQ(later, 0);
  AERemoveEventHandler(typeWildCard, typeWildCard, nullptr, false);
  EXPECT_EQ(activations, 1);
}

TEST_F(AppleEvents, LaunchingWhatIsNotAProgramFails) {
  AppleEvent event;
  ASSERT_EQ(host::ae::MakeOpenDocumentsEvent(FOUR_CHAR_CODE("OKT8"), {}, &event), noErr);
  fs::path folder = testenv::MakeTempFolder("launch");
  // If the script were run, it would create the file "ran", whose absence is checked at the end. A
  // newly written file has no execute permission.
  std::ofstream(folder / "script.sh") << "#!/bin/sh\ntouch " << (folder / "ran").string() << "\n";
  EXPECT_EQ(host::ae::LaunchApplication((folder / "script.sh").string(), {}, &event), fnfErr);  // not executable
  EXPECT_EQ(host::ae::LaunchApplication("hostui_peer", {}, &event), fnfErr);                    // not absolute
  EXPECT_EQ(host::ae::LaunchApplication(folder.string(), {}, &event), fnfErr);                  // a folder
  // A program that never claims the signature: the launch event cannot be delivered.
  EXPECT_EQ(host::ae::LaunchApplication(PeerProgram(), {"no-such-role"}, &event), procNotFound);
  EXPECT_FALSE(fs::exists(folder / "ran"));
  AEDisposeDesc(&event);
}

TEST_F(AppleEvents, EventFolderIsPrivate) {
  std::string folder = host::ae::EventFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // Opens the folder to the group, mode 0750. The next call has to set it back to 0700 and not
  // merely accept the folder because it exists.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(host::ae::EventFolder(), folder);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // Without $XDG_RUNTIME_DIR the folder lies in the music-pages folder.
  std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  std::string fallback = host::ae::EventFolder();
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(fallback, (fs::path(std::getenv("XDG_DATA_HOME")) / "Orvenda" / "DadodOdava_v5" / "AppleEvents").string());
  // A folder that is a symbolic link is refused.
  fs::path run = testenv::MakeTempFolder("run");
  fs::path target = testenv::MakeTempFolder("target");
  fs::create_directories(run / "Orvenda");
  // The link leads to a real folder, so a check that follows links would accept it.
  fs::create_directory_symlink(target, run / "Orvenda" / "AppleEvents");
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  testing::internal::CaptureStderr();
  std::string refused = host::ae::EventFolder();
  std::string log = testing::internal::GetCapturedStderr();
  // Restored before the expectations, so that later tests find the right folder whatever the
  // outcome here.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(refused, "");
  EXPECT_NE(log.find("not a folder"), std::string::npos) << log;
}

}  // namespace
