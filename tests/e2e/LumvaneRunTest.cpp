// The program and the scanning helper Lumvane as two processes over the per-user sockets: this
// test process stands in for Kantelo (it holds 'OKT0' and takes 'OKTS' with the program's own
// handler); Lumvane is started by the program's own command to it, on SANE's test backend
// (tests/data/sane), and a script (LUMVANE_SCRIPT) answers its dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/appleevents/AppleEventsHost.h"
#include "host/events/CarbonEvents.h"
#include "host/sane/Sane.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "shell/LumvaneLink.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr OSType kKantelo = FOUR_CHAR_CODE("OKT0"), kLumvane = FOUR_CHAR_CODE("OKTS");

std::string ReadAll(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

int g_scansTaken = 0;

class LumvaneRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SANE_CONFIG_DIR", (std::string(KANTELO_TEST_DATA_DIR) + "/sane").c_str(), 1);
    const fs::path root = testenv::MakeTempFolder("lumvane-run");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    InitialiseProgramPaths();
    pages_ = root / "data" / "Orvenda" / "DadodOdava_v5";
    fs::create_directories(pages_ / "Transfers");
    script_ = root / "lumvane.script";
    // Lumvane's preference: SANE's first test scanner (SANE lists the pnm scanner first).
    fs::create_directories(root / "config" / "Orvenda");
    std::ofstream(root / "config" / "Orvenda" / "Lumvane.prefs") << "Default source\ttest:0\n";
    g_scansTaken = 0;
    hooks_.set(ScanReceived, [] { g_scansTaken++; });
    ForgetLumvaneAnswer();
    ASSERT_EQ(host::ae::ClaimSignature(kKantelo), host::ae::Claim::kClaimed);
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, HandleOpenDocuments, 0, false);
  }
  void TearDown() override {
    if (host::ae::IsSignatureRunning(kLumvane)) MessageLumvane(FOUR_CHAR_CODE("QUIT"));
    if (pid_ > 0) host::ae::WaitForLaunchedProgram(pid_, 20, nullptr);
    AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, HandleOpenDocuments, false);
    host::ae::ReleaseSignature(kKantelo);
    ForgetLumvaneAnswer();
    unsetenv("LUMVANE_SCRIPT");
  }
  // Sends Lumvane a command with `steps` as its script; Lumvane is started when it does not run.
  void Command(OSType code, const std::string& steps) {
    std::ofstream(script_, std::ios::trunc) << steps;
    setenv("LUMVANE_SCRIPT", script_.c_str(), 1);
    MessageLumvane(code);
    pid_ = host::ae::SignatureHolder(kLumvane);
    ASSERT_GT(pid_, 0) << alerts_.Shown().size();
  }
  // Runs this process's event loop until `done` holds (false after `seconds`).
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < int(seconds * 20); ++i) {
      if (done()) return true;
      RunCurrentEventLoop(0.05);
    }
    return done();
  }
  // Waits for Lumvane to end; its exit status, or -1 when it went on running.
  int Ended(double seconds) {
    int status = 0;
    bool ended = false;
    RunUntil([&] { return ended = ended || host::ae::WaitForLaunchedProgram(pid_, 0, &status); }, seconds);
    if (!ended) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const { return ReadAll(pages_ / "ScanLog.txt"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  fs::path pages_, script_;
  pid_t pid_ = 0;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

// The place (from 1) of a device in the selection dialog's pop-up: SANE's order.
int DevicePlace(const std::string& name) {
  sane::Session session;
  const std::vector<sane::Device> devices = session.Devices();
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].name == name) return int(i) + 1;
  return 0;
}

TEST_F(LumvaneRun, TheSourceChosenIsTheOneTheNextScanOpens) {
  const int place = DevicePlace("test:1");
  ASSERT_GT(place, 0);
  Command(FOUR_CHAR_CODE("SELE"),
          "wait-dialog 200 timeout 30\nchoose-item 4 " + std::to_string(place) + "\nclick-item 1\n");
  EXPECT_EQ(Ended(30), 0) << Log();  // Lumvane quits once the source is chosen
  // The next 'ACQU' opens test:1: its dialog is titled with the device's name; Cancel ends it.
  Command(FOUR_CHAR_CODE("ACQU"), "wait-window test:1 timeout 30\nclick-item 2\n");
  EXPECT_EQ(LumvaneAnswerProcess(), pid_);
  EXPECT_EQ(Ended(30), 0) << Log();
  EXPECT_EQ(g_scansTaken, 0);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(LumvaneRun, LumvaneEndsAndClosesTheDeviceWhenKanteloIsGone) {
  Command(FOUR_CHAR_CODE("ACQU"), "wait-window test:0 timeout 30\nsleep 120\n");
  ASSERT_TRUE(RunUntil([&] { return Logged("TWAcquire() -> Exiting"); }, 30)) << Log();
  host::ae::ReleaseSignature(kKantelo);
  EXPECT_NE(Ended(5), -1) << Log();
  EXPECT_TRUE(Logged("twainfinit() -> Exiting"));
  ASSERT_EQ(host::ae::ClaimSignature(kKantelo), host::ae::Claim::kClaimed);
}

TEST_F(LumvaneRun, QuitEndsLumvaneWithItsDialogOpen) {
  // Kantelo's 'QUIT', and Lumvane's own Quit chosen from its menu bar over the source's
  // movable-modal dialog (the script's step fails when the menus are closed).
  for (bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "Quit from the menu" : "'QUIT'");
    fs::remove(pages_ / "ScanLog.txt");
    Command(FOUR_CHAR_CODE("ACQU"),
            fromMenu ? "wait-window test:0 timeout 30\nmenu-command 20304\n" : "wait-window test:0 timeout 30\nsleep 120\n");
    ASSERT_TRUE(RunUntil([&] { return Logged("TWAcquire() -> Exiting"); }, 30)) << Log();
    if (!fromMenu) MessageLumvane(FOUR_CHAR_CODE("QUIT"));
    const int status = Ended(10);
    if (fromMenu) {
      EXPECT_EQ(status, 0) << Log();
    } else {
      EXPECT_NE(status, -1) << Log();
      EXPECT_EQ(LumvaneAnswerProcess(), 0);  // the program awaits no page after its 'QUIT'
    }
    EXPECT_TRUE(Logged("twainfinit() -> Exiting"));
  }
}

TEST_F(LumvaneRun, QuitDuringAScanEndsLumvaneAndCancelsAndClosesTheDevice) {
  // The test scanner slowed down: reads of 4 KB, each after a fifth of a second (about a minute
  // for the page).
  std::ofstream(pages_ / "Scanner options.txt")
      << "test:0 read-limit true\ntest:0 read-limit-size 4096\ntest:0 read-delay true\n"
         "test:0 read-delay-duration 200000\n";
  Command(FOUR_CHAR_CODE("ACQU"), "wait-window test:0 timeout 30\nclick-item 1\nsleep 120\n");
  ASSERT_TRUE(RunUntil([&] { return Logged("ScanDialog() -> Scan pressed: grey at 300 dpi"); }, 30)) << Log();
  RunCurrentEventLoop(0.5);  // a few passes read
  MessageLumvane(FOUR_CHAR_CODE("QUIT"));
  // The loop ends after its pass; on the way out the scan is cancelled and the device closed.
  EXPECT_EQ(Ended(5), 0) << Log();
  const std::string log = Log();
  const size_t cancelled = log.find("ScanDialog() -> Scan cancelled");
  ASSERT_NE(cancelled, std::string::npos) << log;
  EXPECT_LT(log.find("twainfinit() -> Entered"), cancelled) << log;
  EXPECT_EQ(log.find("ScanFinished()"), std::string::npos) << log;
  EXPECT_TRUE(Logged("twainfinit() -> Exiting"));
  EXPECT_EQ(g_scansTaken, 0);
  EXPECT_FALSE(fs::exists(pages_ / "Transfers" / "Scan.okts"));
  EXPECT_FALSE(fs::exists(pages_ / "Transfers" / "Scan.okts.tmp"));
  EXPECT_EQ(LumvaneAnswerProcess(), 0);
}

TEST_F(LumvaneRun, CommandsAndAnswersFromAStrayProcessAreIgnoredAndLogged) {
  Command(FOUR_CHAR_CODE("ACQU"), "wait-window test:0 timeout 30\nsleep 120\n");
  ASSERT_TRUE(RunUntil([&] { return Logged("TWAcquire() -> Exiting"); }, 30)) << Log();
  // Another process of the same user: its 'QUIT' to Lumvane and its 'OKTS' to Kantelo.
  EXPECT_EQ(testenv::RunProgram({HOSTUI_PEER, "send", "OKTS", "QUIT"}), 0);
  EXPECT_EQ(testenv::RunProgram({HOSTUI_PEER, "send", "OKT0", "OKTS"}), 0);
  ASSERT_TRUE(RunUntil([&] { return Logged("Ignored 'QUIT' from process") && Logged("Ignored 'OKTS' from process"); },
                       30))
      << Log();
  EXPECT_EQ(g_scansTaken, 0);
  EXPECT_TRUE(host::ae::IsSignatureRunning(kLumvane));  // still scanning for Kantelo
  EXPECT_EQ(LumvaneAnswerProcess(), pid_);
}

TEST_F(LumvaneRun, AScannedPageArrivesThroughTheTransferFile) {
  fs::create_directories(pages_ / "Transfers");
  std::ofstream(pages_ / "ScanLog.txt") << "twainacquire() -> Kantelo asked for a page\n";
  Command(FOUR_CHAR_CODE("ACQU"), "wait-window test:0 timeout 30\nclick-item 4\nclick-item 1\n");
  ASSERT_TRUE(RunUntil([] { return g_scansTaken == 1; }, 60)) << Log();
  EXPECT_EQ(Ended(10), 0) << Log();
  // Black and white at 300 dpi: the test backend's solid black page, 1 bit a pixel.
  const std::string file = ReadAll(pages_ / "Transfers" / "Scan.okts");
  ASSERT_GE(file.size(), 20u);
  EXPECT_EQ(uint8_t(file[0]), 1);
  EXPECT_EQ(uint8_t(file[12]) | uint8_t(file[13]) << 8, 300);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pages_ / "Transfers")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Scan.okts"});
  // The log holds what Kantelo wrote before Lumvane's lines.
  const std::string log = Log();
  EXPECT_EQ(log.rfind("twainacquire() -> Kantelo asked for a page\n", 0), 0u) << log;
  EXPECT_NE(log.find("messageKantelo() -> Found Kantelo! Sending a message..."), std::string::npos) << log;
  EXPECT_EQ(LumvaneAnswerProcess(), 0);
}

TEST_F(LumvaneRun, AFailedWriteHandsNothingOverAndLumvaneGoesOn) {
  // The temporary name leads to Linux's always-full device; the scan's alert is answered.
  fs::create_symlink("/dev/full", pages_ / "Transfers" / "Scan.okts.tmp");
  Command(FOUR_CHAR_CODE("ACQU"), "answer-alert 1\nwait-window test:0 timeout 30\nclick-item 4\nclick-item 1\nsleep 120\n");
  ASSERT_TRUE(RunUntil([&] { return Logged("ScanFinished() -> Transfer file not written"); }, 60)) << Log();
  RunCurrentEventLoop(0.5);  // time for an answer that should not come
  EXPECT_EQ(g_scansTaken, 0);
  EXPECT_FALSE(Logged("Found Kantelo! Sending a message..."));
  EXPECT_FALSE(fs::exists(pages_ / "Transfers" / "Scan.okts"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(pages_ / "Transfers" / "Scan.okts.tmp")));
  EXPECT_TRUE(host::ae::IsSignatureRunning(kLumvane));  // Lumvane goes on running
  MessageLumvane(FOUR_CHAR_CODE("QUIT"));
  EXPECT_NE(Ended(10), -1) << Log();
}

}  // namespace
