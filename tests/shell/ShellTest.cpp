// The shell's pieces on their own: lookup tables, claims, preferences, the dispatcher, the open
// queue's ways in, quitting and the start-up checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <sys/statvfs.h>
#include <unistd.h>

#include "document/StaveChannel.h"
#include "document/OpenFiles.h"
#include "host/app/HostApp.h"
#include "host/core/Utf8.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/dialogs/Dialogs.h"
#include "host/drag/Drag.h"
#include "host/menus/Menus.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/WindowLinks.h"
#include "platform/FileKinds.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/ToolbarPictures.h"
#include "platform/Prefs.h"
#include "reading/ReadingState.h"
#include "reading/TextBlockOcr.h"
#include "records/PageStoreState.h"
#include "shell/LumvaneLink.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

extern uint8_t ViewToolbar;  // platform/WindowLayer.h

namespace {

std::vector<std::u16string> Texts(const testenv::AlertRecorder& alerts) {
  std::vector<std::u16string> texts;
  for (const auto& a : alerts.Shown()) texts.push_back(a.text);
  return texts;
}

std::u16string Message(int number) {
  char16_t text[600];
  Msgs_Lookup(number, text, 600);
  return text;
}

bool Shows(const testenv::AlertRecorder& alerts, int number) {
  std::u16string wanted = Message(number);
  for (const auto& t : Texts(alerts))
    if (t.find(wanted.substr(0, 30)) != std::u16string::npos) return true;
  return false;
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    Prefs_Forget();
    std::filesystem::remove(Prefs_FilePath());
    Event_Initialise();
    DispatchedCommands().clear();
    ReadingEventsSeen().clear();
    QueuedFiles().clear();
    g_NFilesToOpen = 0;
  }
};

// --- Tables ---------------------------------------------------------------------------------

TEST_F(Shell, LookupTablesHoldTheirEdgeValues) {
  std::vector<uint8_t> factors(kScfactorsBytes);
  scfactors = factors.data();
  FillLookupTables();
  EXPECT_EQ(Leftmost[0], 8);
  EXPECT_EQ(Rightmost[0], 0);
  EXPECT_EQ(Leftmost[0x80], 0);
  EXPECT_EQ(Rightmost[0x80], 1);
  EXPECT_EQ(Rightmost[0x01], 8);
  EXPECT_EQ(Leftmost[0x01], 7);
  EXPECT_EQ(Darkness[0xFF], 8);
  EXPECT_EQ(Darkness[0x51], 3);
  EXPECT_EQ(factors[255 * 64 + 63], (255 * 63) / 64);
  EXPECT_EQ(factors[16384 + 200 * 32 + 31], (200 * 31) / 32);
  EXPECT_EQ(factors[16384 + 255 * 32 + 31], (255 * 31) / 32);
  scfactors = nullptr;
}

// --- Claims ---------------------------------------------------------------------------------

std::vector<int> g_calls;
bool HandlerA(int32_t*, void* id) { return g_calls.push_back(1000 + int(intptr_t(id))), true; }
bool HandlerB(int32_t*, void*) { return g_calls.push_back(2), true; }
bool Releasing(int32_t*, void*) {
  g_calls.push_back(3);
  return Event_Release(0, event_ANY, event_ANYI, Releasing);
}

TEST_F(Shell, ClaimingTwiceLeavesOneClaimAtTheEndWithANewId) {
  WindowRef w = reinterpret_cast<WindowRef>(50);
  ASSERT_TRUE(Event_Claim(0, w, -1, HandlerA));
  ASSERT_TRUE(Event_Claim(0, w, -1, HandlerB));
  int firstId = EventList[0].id;
  ASSERT_TRUE(Event_Claim(0, w, -1, HandlerA));
  ASSERT_EQ(nEvents, 2);
  EXPECT_EQ(EventList[0].handler, &HandlerB);
  EXPECT_EQ(EventList[1].handler, &HandlerA);
  EXPECT_GT(EventList[1].id, firstId);
  EXPECT_FALSE(Event_Release(0, w, 5, HandlerA));
  EXPECT_TRUE(Event_Release(0, w, -1, HandlerA));
  EXPECT_EQ(nEvents, 1);
}

TEST_F(Shell, DispatchMatchesWindowAndIconAndSkipsTheClaimMovingIntoAReleasedPlace) {
  WindowRef w = reinterpret_cast<WindowRef>(50), other = reinterpret_cast<WindowRef>(60);
  Event_Claim(0, event_ANY, event_ANYI, Releasing);
  Event_Claim(0, w, -1, HandlerB);
  Event_Claim(0, other, -1, HandlerA);
  Event_Claim(0, w, 4, HandlerA);
  g_calls.clear();
  EXPECT_TRUE(Dispatch_Null(w, -1));
  // The releasing handler ran; the claim that moved into its place waits for the next tick.
  EXPECT_EQ(g_calls, std::vector<int>({3}));
  g_calls.clear();
  EXPECT_TRUE(Dispatch_Null(w, -1));
  EXPECT_EQ(g_calls, std::vector<int>({2}));
  g_calls.clear();
  EXPECT_FALSE(Dispatch_Null(reinterpret_cast<WindowRef>(70), -1));
}

TEST_F(Shell, TheClaimTableRefusesA129thClaimWithMessage640AndIdsWrap) {
  testenv::AlertRecorder alerts;
  static bool (*const kHandlers[])(int32_t*, void*) = {HandlerA};
  for (int i = 0; i < kMaxClaims; i++)
    ASSERT_TRUE(Event_Claim(0, reinterpret_cast<WindowRef>(uintptr_t(100 + i)), -1, kHandlers[0]));
  EXPECT_FALSE(Event_Claim(0, reinterpret_cast<WindowRef>(uintptr_t(999)), -1, HandlerA));
  EXPECT_EQ(nEvents, kMaxClaims);
  EXPECT_TRUE(Shows(alerts, 640));
  Event_Initialise();
  timerref = 65536;
  Event_Claim(0, event_ANY, -1, HandlerA);
  EXPECT_EQ(EventList[0].id, 65536);
  EXPECT_EQ(timerref, 1);
}

// --- Preferences ----------------------------------------------------------------------------

TEST_F(Shell, BooleansReadTrueOnlyForTrueInAnyCase) {
  const std::pair<const char16_t*, bool> cases[] = {{u"True", true}, {u"true", true}, {u"TRUE", true},
                                                    {u"yes", false}, {u"False", false}};
  for (auto [text, expected] : cases) {
    SetRegString(nullptr, u"Move output scan", text, true);
    loadChoices();
    EXPECT_EQ(MoveOutImage != 0, expected);
  }
}

TEST_F(Shell, StoredValuesAreCorrectedAsTheyAreRead) {
  SetRegInt(nullptr, u"Scanning interface", 0, true);
  SetRegInt(nullptr, u"Auto save period", -3, true);
  loadChoices();
  EXPECT_EQ(g_ScanningInterface, 1);
  EXPECT_EQ(g_AutoSavePeriod, 5);
  EXPECT_EQ(Accuracy, 4);
  EXPECT_EQ(OutputDragMode, 1);
  EXPECT_EQ(g_ExtendedPalette, 1);
  // An empty save folder resets both to the documents folder's default folder, which is made.
  SetRegString(nullptr, u"Open Directory", u":tmp:somewhere", true);
  SetRegString(nullptr, u"Save Directory", u"", true);
  loadGChoices();
  char16_t documents[kProgramPathBuffer];
  ASSERT_TRUE(GetUserDocumentsFolder(documents));
  std::u16string expected = std::u16string(documents) + u":" + Message(1194);
  EXPECT_EQ(std::u16string(OpenDir), expected);
  EXPECT_EQ(std::u16string(SaveDir), expected);
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(OpenDir, posix);
  EXPECT_TRUE(std::filesystem::is_directory(posix));
}

TEST_F(Shell, BothGroupsWrittenAtShutDownAreReadBackAtTheNextStart) {
  loadChoices();
  loadGChoices();
  AutoRotate = 0;
  g_AutoSavePeriod = 12;
  DrawBeatCount = 0;
  ViewToolbar = 0;
  g_KTViewPagesPaneSizeX = 333;
  g_NRecentFiles = 2;
  std::u16string a = u":tmp:one.opt", b = u":tmp:two.opt";
  std::copy(a.begin(), a.end() + 1, g_RecentFileList[0]);
  std::copy(b.begin(), b.end() + 1, g_RecentFileList[1]);
  updateGChoices();
  saveChoices();
  AutoRotate = 1;
  g_AutoSavePeriod = 5;
  DrawBeatCount = 1;
  ViewToolbar = 1;
  g_KTViewPagesPaneSizeX = 0;
  g_NRecentFiles = 0;
  Prefs_Forget();  // as a new process would
  loadChoices();
  loadGChoices();
  EXPECT_EQ(AutoRotate, 0);
  EXPECT_EQ(g_AutoSavePeriod, 12);
  EXPECT_EQ(DrawBeatCount, 0);
  EXPECT_EQ(ViewToolbar, 0);
  EXPECT_EQ(g_KTViewPagesPaneSizeX, 333);
  ASSERT_EQ(g_NRecentFiles, 2);
  EXPECT_EQ(std::u16string(g_RecentFileList[1]), b);
  // A larger stored count is limited to the list's five entries.
  SetRegInt(nullptr, u"Number of recent files", 9, true);
  loadGChoices();
  EXPECT_EQ(g_NRecentFiles, 5);
  ViewToolbar = 1;
}

// --- The dispatcher -------------------------------------------------------------------------

class Dispatcher : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    static bool installed = false;
    if (!installed) {
      static const EventTypeSpec kinds[] = {
          {kEventClassCommand, kEventCommandProcess}, {kEventClassMenu, kEventMenuPopulate},
          {kEventClassMenu, kEventMenuOpening},        {kEventClassORdr, 1}, {kEventClassORdr, 2},
          {kEventClassORdr, 3}, {kEventClassORdr, 4}, {kEventClassORdr, 5}};
      InstallApplicationEventHandler(NewEventHandlerUPP(Event_Dispatcher), 8, kinds, nullptr, nullptr);
      installed = true;
    }
    CreateWindows(0);
  }
};

TEST_F(Dispatcher, MenuCommandsAndKeyEquivalentsReachTheDispatcher) {
  DrawBeatCount = 1;
  std::string message;
  // Menu 205 is in the bar while no document window is in front; 20501 toggles the toolbar.
  uint8_t toolbar = ViewToolbar;
  ASSERT_EQ(host::script::RunScriptText("menu-command 20501\n", &message), 0) << message;
  EXPECT_NE(ViewToolbar, toolbar);
  ViewToolbar = toolbar;
  static int opened;
  opened = 0;  // a value left by an earlier run would hide a key that never arrived
  HookGuard guard;
  guard.set(FileOpen, [](int command) { opened = command; });
  ASSERT_EQ(host::script::RunScriptText("key cmd+O\n", &message), 0) << message;
  EXPECT_EQ(opened, 23701);
  EXPECT_EQ(DispatchedCommands(), std::vector<long>({20501, 23701}));
}

TEST_F(Dispatcher, KeySignatureAndBarlineGapsAreNotHandled) {
  static int key = -1;
  HookGuard guard;
  guard.set(CreateMajKeysig, [](int k) { key = k; });
  auto send = [](long number) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
    HICommand command;
    command.commandID = UInt32(number);
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    OSStatus status = Event_Dispatcher(nullptr, event, nullptr);
    ReleaseEvent(event);
    return status;
  };
  const std::pair<long, int> keys[] = {{21101, 0}, {21107, 6}, {21109, 7}, {21111, 8}, {21117, 14}};
  for (auto [command, k] : keys) {
    key = -1;
    send(command);
    EXPECT_EQ(key, k) << command;
  }
  DispatchedCommands().clear();
  send(21108);
  send(21110);
  send(21805);
  send(24705);
  EXPECT_TRUE(DispatchedCommands().empty());
}

// The Create menu's marks, lines and texts reach their creation with the argument of the
// dispatcher's table; the separator of the text menu does nothing.
TEST_F(Dispatcher, CreationCommandsReachTheirCreationWithTheirArgument) {
  static std::vector<std::pair<char, int>> calls;
  calls.clear();
  HookGuard guard;
  guard.set(CreateNoteMark, [](int a) { calls.push_back({'M', a}); });
  guard.set(CreateLine, [](int a) { calls.push_back({'L', a}); });
  guard.set(CreateStaffText, [](int a) { calls.push_back({'S', a}); });
  guard.set(CreateSystemText, [](int a) { calls.push_back({'P', a}); });
  auto send = [](long number) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
    HICommand command;
    command.commandID = UInt32(number);
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    Event_Dispatcher(nullptr, event, nullptr);
    ReleaseEvent(event);
  };
  for (long c : {20904L, 20906L, 20907L, 22701L, 22705L, 22801L, 22803L, 22806L, 22807L, 22808L, 22809L, 22812L})
    send(c);
  const std::vector<std::pair<char, int>> expected = {{'M', 0}, {'M', 1}, {'M', 2}, {'L', 0}, {'L', 4}, {'P', 5},
                                                      {'S', 2}, {'P', 9}, {'S', 0}, {'S', 3}, {'S', 256}};
  EXPECT_EQ(calls, expected);
}

TEST_F(Dispatcher, ReopeningAFileMenuLeavesOneSetOfRecentItems) {
  g_NRecentFiles = 2;
  std::u16string a = u":tmp:one.opt", b = u":tmp:two.opt";
  std::copy(a.begin(), a.end() + 1, g_RecentFileList[0]);
  std::copy(b.begin(), b.end() + 1, g_RecentFileList[1]);
  MenuRef file = GetMenuHandle(237);
  ASSERT_NE(file, nullptr);
  int before = CountMenuItems(file);
  nInitRecentItems = 0;
  for (int i = 0; i < 2; i++) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMenu, kEventMenuOpening, 0, 0, &event);
    SetEventParameter(event, kEventParamDirectObject, typeMenuRef, sizeof file, &file);
    Event_Dispatcher(nullptr, event, nullptr);
    ReleaseEvent(event);
  }
  EXPECT_EQ(CountMenuItems(file), before + 3);
  // After the anchor (item 13): a separator, then one item per recent file.
  MenuCommand id = 0;
  GetMenuItemCommandID(file, 15, &id);
  EXPECT_EQ(id, 32007u);
  GetMenuItemCommandID(file, 16, &id);
  EXPECT_EQ(id, 32008u);
  g_NRecentFiles = 0;
}

// The score window's activation disables Create > Symbol…, Fingering…, Chord Diagram… and Edit >
// Find and Replace…; opening their menus enables them again whenever the score has pages and may
// be edited.
TEST_F(Dispatcher, SymbolFingeringChordDiagramAndFindAndReplaceAreOfferedOnAnEditableScore) {
  const int32_t pages = NumPages;
  const bool locked = uneditable;
  for (const unsigned command : {20908u, 20906u, 20907u, 20713u}) {
    const MenuID id = MenuID(command / 100);
    const MenuItemIndex item = MenuItemIndex(command % 100);
    if (!GetMenuHandle(id)) {
      MenuRef loaded = GetMenu(id);
      ASSERT_NE(loaded, nullptr);
      InsertMenu(loaded, 0);
    }
    // The menu the program's rules reach by its number (an earlier test's score window may have
    // left another copy of it in the menu list).
    MenuRef menu = GetMenuHandle(id);
    ASSERT_NE(menu, nullptr);
    // The menu as a whole is enabled (a closed score window disables it whole); its items' rule
    // is what is looked at here.
    EnableMenuItem(menu, 0);
    struct Case {
      int32_t pages;
      bool uneditable, enabled;
    };
    for (const Case& c : {Case{1, false, true}, Case{0, false, false}, Case{2, true, false}}) {
      NumPages = c.pages;
      uneditable = c.uneditable;
      // The item starts in the state the rule must change.
      if (c.enabled) DisableMenuItem(menu, item);
      else EnableMenuItem(menu, item);
      EventRef event = nullptr;
      CreateEvent(nullptr, kEventClassMenu, kEventMenuPopulate, 0, 0, &event);
      SetEventParameter(event, kEventParamDirectObject, typeMenuRef, sizeof menu, &menu);
      Event_Dispatcher(nullptr, event, nullptr);
      ReleaseEvent(event);
      EXPECT_EQ(bool(IsMenuItemEnabled(menu, item)), c.enabled) << command << " " << c.pages << c.uneditable;
    }
  }
  NumPages = pages;
  uneditable = locked;
}

TEST_F(Dispatcher, ReadingEventsFromAWorkerThreadArriveInOrder) {
  testenv::AlertRecorder alerts;
  std::thread worker([] {
    for (int kind = 1; kind <= 5; kind++) PostReadingEvent(kind);
  });
  worker.join();
  for (int i = 0; i < 20 && ReadingEventsSeen().size() < 5; i++) RunCurrentEventLoop(0.05);
  EXPECT_EQ(ReadingEventsSeen(), std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_TRUE(Shows(alerts, 1244));
}

TEST_F(Dispatcher, QuitWhileAReadRunsIsRefusedWith1226) {
  testenv::AlertRecorder alerts;
  ReadingThread = 7;
  EXPECT_EQ(QuitApplication(), 1);
  EXPECT_TRUE(Shows(alerts, 1226));
  EXPECT_EQ(HandleQuitApplication(nullptr, nullptr, 0), 1);
  ReadingThread = 0;
}

// --- The open queue ------------------------------------------------------------------------

std::filesystem::path MakeFile(const std::string& name, const std::string& bytes = "x") {
  std::filesystem::path folder = testenv::MakeTempFolder("open");
  std::filesystem::path path = folder / name;
  std::ofstream(path) << bytes;
  return path;
}

TEST_F(Dispatcher, AnOpenDocumentsEventQueuesItsFilesAndRefusesMidi) {
  testenv::AlertRecorder alerts;
  std::filesystem::path tif = MakeFile("page.tif"), score = MakeFile("noextension"), midi = MakeFile("tune.mid");
  AppleEvent event;
  ASSERT_EQ(host::ae::MakeOpenDocumentsEvent(FOUR_CHAR_CODE("OKT0"), {tif, score, midi}, &event), noErr);
  EXPECT_EQ(HandleOpenDocuments(&event, nullptr, 0), noErr);
  AEDisposeDesc(&event);
  ASSERT_EQ(QueuedFiles().size(), 2u);
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(QueuedFiles()[0].c_str(), posix);
  EXPECT_EQ(std::string(posix), tif.string());
  EXPECT_TRUE(g_OpenMultipleFiles);
  EXPECT_TRUE(Shows(alerts, 637));
  EXPECT_EQ(HGetFInfoType(u":x:a.TIFF"), FOUR_CHAR_CODE("TIFF"));
  EXPECT_EQ(HGetFInfoType(u":x:a.opt"), FOUR_CHAR_CODE("SCMS"));
}

// Records the commands this process sends itself while it stands in for Lumvane.
OSErr RecordOwnCommand(const AppleEvent*, AppleEvent*, SRefCon) { return noErr; }

// A scan-ready answer as the transport delivers it, from process `sender` (0: no sender known).
void SendScanReady(int32_t sender) {
  AppleEvent event;
  AEAddressDesc target;
  OSType sig = FOUR_CHAR_CODE("OKT0");
  AECreateDesc(typeApplSignature, &sig, sizeof sig, &target);
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  OSType code = FOUR_CHAR_CODE("OKTS");
  AEPutParamPtr(&event, keyDirectObject, typeType, &code, sizeof code);
  if (sender) AEPutAttributePtr(&event, keySenderPIDAttr, typeSInt32, &sender, sizeof sender);
  EXPECT_EQ(HandleOpenDocuments(&event, nullptr, 0), noErr);
  AEDisposeDesc(&event);
  AEDisposeDesc(&target);
}

TEST_F(Dispatcher, TheScanReadyCodeReadsTheScanOnlyAsTheAnswerOfTheHelperAskedToScan) {
  // The counter outlives the test (the hook is a plain function); start it from nothing so a
  // repeated or reordered run counts only this test's scans.
  static int received;
  received = 0;
  HookGuard guard;
  guard.set(ScanReceived, [] { received++; });
  ForgetLumvaneAnswer();
  // This process stands in for Lumvane: it holds 'OKTS', and the commands it sends itself go to a
  // handler that takes them (the one installed before comes back afterwards).
  AEEventHandlerUPP before = nullptr;
  SRefCon beforeRefcon = 0;
  const bool hadHandler = AEGetEventHandler(kCoreEventClass, kAEOpenDocuments, &before, &beforeRefcon, false) == noErr;
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, RecordOwnCommand, 0, false);
  ASSERT_EQ(host::ae::ClaimSignature(FOUR_CHAR_CODE("OKTS")), host::ae::Claim::kClaimed);
  const int32_t self = int32_t(getpid());
  struct Step {
    const char* what;
    bool ask;      // 'ACQU' sent to the helper first
    bool quit;     // then 'QUIT'
    int32_t sender;  // 0: the answer names no sender
    int read;      // scans read so far
  };
  const Step steps[] = {
      {"no scan asked for", false, false, self, 0},
      {"asked; an answer from another process", true, false, self + 1, 0},
      {"still waiting; an answer without a sender", false, false, 0, 0},
      {"still waiting; the helper's answer", false, false, self, 1},
      {"answered already", false, false, self, 1},
      {"asked and then told to quit", true, true, self, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.ask) MessageLumvane(FOUR_CHAR_CODE("ACQU"));
    if (step.quit) MessageLumvane(FOUR_CHAR_CODE("QUIT"));
    SendScanReady(step.sender);
    EXPECT_EQ(received, step.read);
  }
  host::ae::ReleaseSignature(FOUR_CHAR_CODE("OKTS"));
  if (hadHandler)
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, before, beforeRefcon, false);
  else
    AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments, RecordOwnCommand, false);
  ForgetLumvaneAnswer();
  EXPECT_TRUE(QueuedFiles().empty());
}

TEST_F(Dispatcher, QuitToTheHelperWhenItDoesNotRunDoesNothing) {
  testenv::AlertRecorder alerts;
  ForgetLumvaneAnswer();
  ASSERT_EQ(host::ae::SignatureHolder(FOUR_CHAR_CODE("OKTS")), 0);
  EXPECT_EQ(MessageLumvane(FOUR_CHAR_CODE("QUIT")), 0);
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(host::ae::SignatureHolder(FOUR_CHAR_CODE("OKTS")), 0);  // no helper was started
  EXPECT_EQ(LumvaneAnswerProcess(), 0);
}

TEST_F(Dispatcher, ADropQueuesPagesAndScoresWhateverTheCaseAndSkipsOthers) {
  Rect bounds{100, 100, 300, 400};
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window), noErr);
  ShowWindow(window);
  InstallReceiveHandler(DragAndDropReceiveHandler, nullptr, nullptr);
  std::filesystem::path page = MakeFile("PAGE.Tif"), text = MakeFile("notes.txt"),
                        bare = MakeFile("scan", std::string("II*\0rest", 8));
  ASSERT_TRUE(host::SyntheticDrop(window, {page, text, bare}, Point{150, 150}));
  RemoveReceiveHandler(DragAndDropReceiveHandler, nullptr);
  DisposeWindow(window);
  ASSERT_EQ(QueuedFiles().size(), 2u);
  EXPECT_TRUE(g_OpenMultipleFiles);
}

// --- Start-up checks -----------------------------------------------------------------------

TEST_F(Shell, FreeSpaceAndScreenDepthChecks) {
  struct Case {
    int32_t space;
    int depth;
    bool goesOn;
    int message;
    bool quits;
  };
  const Case cases[] = {{4194304, 32, true, 0, false},  {4194303, 32, true, 451, false},
                        {1048576, 32, true, 451, false}, {1048575, 32, false, 449, false},
                        {8000000, 7, true, 444, true},   {8000000, 8, true, 0, false}};
  static const Case* current = nullptr;
  g_FreeDiscSpaceProbe = [](const char16_t* path) {
    // The room is measured where the program writes: the music-pages folder.
    EXPECT_EQ(std::u16string(path), std::u16string(DadodOdavaPath));
    return current->space;
  };
  g_ScreenDepthProbe = [] { return current->depth; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    testenv::AlertRecorder alerts;
    quit = false;
    current = &c;
    EXPECT_EQ(CheckDiscAndScreen(), c.goesOn);
    EXPECT_EQ(alerts.Shown().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_TRUE(Shows(alerts, c.message));
    }
    EXPECT_EQ(quit, c.quits);
  }
  g_FreeDiscSpaceProbe = nullptr;
  g_ScreenDepthProbe = nullptr;
  quit = false;
}

TEST_F(Shell, TheBackupAnswerCoversBothFiles) {
  initialiseDadodOdavaFolder(false);
  char16_t backup[kProgramPathBuffer], tq[kProgramPathBuffer];
  MakeBackupFileName(backup);
  MakeTQBackupFileName(tq);
  char b[kPosixPathBytes], t[kPosixPathBytes];
  Filename_SemiPosixToPosix(backup, b);
  Filename_SemiPosixToPosix(tq, t);
  struct Case {
    bool backup, tq;
    int answer;
    bool restore, asked;
  };
  const Case cases[] = {{false, false, 1, false, false}, {false, true, 1, false, true}, {true, true, 1, true, true},
                        {true, true, 2, false, true}, {false, true, 2, false, true}};
  for (const Case& c : cases) {
    testenv::AlertRecorder alerts(c.answer);
    if (c.backup) std::ofstream(b) << "score";
    if (c.tq) std::ofstream(t) << "tq";
    EXPECT_EQ(AskAboutBackups(), c.restore);
    EXPECT_EQ(alerts.Shown().size(), c.asked ? 1u : 0u);
    // A lone second file never outlives the answer, so the question does not come back.
    EXPECT_FALSE(!std::filesystem::exists(b) && std::filesystem::exists(t));
    testenv::AlertRecorder again(c.answer);
    if (!c.restore) {
      AskAboutBackups();
      EXPECT_TRUE(again.Shown().empty());
    }
    std::filesystem::remove(b);
    std::filesystem::remove(t);
  }
}

// --- Help -----------------------------------------------------------------------------------

OSStatus SendCommand(long number) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
  HICommand command;
  command.commandID = UInt32(number);
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  OSStatus status = Event_Dispatcher(nullptr, event, nullptr);
  ReleaseEvent(event);
  return status;
}

std::vector<std::string> WaitForLines(const std::filesystem::path& record, size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; i++) {
    lines.clear();
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

TEST_F(Dispatcher, HelpCommandsStartTheDesktopOpenerDirectly) {
  // A stand-in opener first on PATH records its arguments, one a line.
  std::filesystem::path bin = testenv::MakeTempFolder("bin");
  std::filesystem::path record = bin / "args.txt";
  {
    std::ofstream stand(bin / "xdg-open");
    stand << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\nexit 0\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  // The help documents come from the resources folder.
  std::filesystem::path resources = testenv::MakeTempFolder("resources");
  std::filesystem::path source = std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources";
  std::filesystem::copy_file(source / "Messages.txt", resources / "Messages.txt");
  std::ofstream(resources / "OKT Help.pdf") << "%PDF-1.4";
  host::SetResourcesFolder(resources);
  testenv::AlertRecorder alerts;
  SendCommand(-1648999);
  EXPECT_EQ(WaitForLines(record, 1), std::vector<std::string>({(resources / "OKT Help.pdf").string()}));
  SendCommand(kHelpCommandWeb);
  std::string web = host::Utf16ToUtf8(Message(1002));
  EXPECT_EQ(WaitForLines(record, 2).back(), web);
  EXPECT_TRUE(alerts.Shown().empty());
  // A missing document is reported with its path, and nothing is started.
  SendCommand(-1648998);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find(u"ScanTipsL.htm"), std::u16string::npos);
  EXPECT_TRUE(Shows(alerts, 661));
  // An address is handed over as one argument, whatever it holds.
  OpenWebPage(u"https://example.org/a b;$(touch x)");
  EXPECT_EQ(WaitForLines(record, 3).back(), "https://example.org/a b;$(touch x)");
  host::SetResourcesFolder(source);
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(Dispatcher, TheHelpMenuGetsSixCommandsASeparatorAndTheWebCommand) {
  MenuRef help = nullptr;
  MenuItemIndex first = 0;
  ASSERT_EQ(HMGetHelpMenu(&help, &first), noErr);
  int count = CountMenuItems(help);
  ASSERT_GE(count, 8);
  const long expected[] = {-1648999, -1648998, -1648997, -1648996, -1648995, -1648994, 0, -1648992};
  for (int i = 0; i < 8; i++) {
    MenuCommand id = 0;
    GetMenuItemCommandID(help, MenuItemIndex(count - 7 + i), &id);
    EXPECT_EQ(int32_t(id), expected[i]) << i;
  }
}

}  // namespace

namespace {

// The free room is measured on the disc of the folder given (start-up gives the music-pages
// folder, where the program writes), not on the program's own disc.
TEST(FreeDiscSpace, MeasuresTheDiscOfTheFolderGiven) {
  // A folder on no disc that can be asked gives 0, although the program's own disc has room.
  InitialiseProgramPaths();
  EXPECT_GT(freeDiscSpace(nullptr), 0);
  EXPECT_EQ(freeDiscSpace(u":no such folder:anywhere"), 0);
  std::filesystem::path folder = testenv::MakeTempFolder("room");
  char16_t path[kProgramPathBuffer];
  ASSERT_EQ(Filename_PosixToSemiPosix(folder.c_str(), path, kProgramPathBuffer), noErr);
  struct statvfs info;
  ASSERT_EQ(statvfs(folder.c_str(), &info), 0);
  uint64_t blocks = info.f_bavail, size = info.f_frsize;
  int32_t expected = (blocks / 256) * (size / 256) > 0x7FFF ? 0x40000000 : int32_t(blocks * size);
  if (expected == 0x40000000)
    EXPECT_EQ(freeDiscSpace(path), 0x40000000);
  else
    EXPECT_NEAR(double(freeDiscSpace(path)), double(expected), 16.0 * 1024 * 1024);
}

}  // namespace

namespace {

// A stand-in for the preferences dialog: the working copy is addressed through its window; no
// pane is shown (pane 7 has no settings), so only the working copy is read and written.
DialogRef MakePreferencesDialog() {
  std::filesystem::path resources = testenv::MakeTempFolder("prefsdialog");
  std::filesystem::path source = std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources";
  std::filesystem::copy_file(source / "Messages.txt", resources / "Messages.txt");
  std::filesystem::create_directories(resources / "rsrc" / "DLOG");
  std::filesystem::create_directories(resources / "rsrc" / "DITL");
  std::ofstream(resources / "rsrc" / "DLOG" / "900") << "bounds 0 0 300 200\ntitle \"Preferences\"\nkind movable-modal\nitems 900\n";
  std::ofstream(resources / "rsrc" / "DITL" / "900") << "button 10 10 30 80 \"OK\"\n";
  host::SetResourcesFolder(resources);
  DialogRef dialog = GetNewDialog(900, nullptr, reinterpret_cast<WindowRef>(-1));
  host::SetResourcesFolder(source);
  return dialog;
}

int16_t& Checked(int pane, int item) { return prefChecked[pane * kPrefsChecksPerPane + item]; }
char16_t* Text(int pane, int item) { return prefString[pane * kPrefsChecksPerPane + item]; }
void SetText(int pane, int item, const char16_t* text) {
  std::u16string copy(text);
  std::copy(copy.begin(), copy.end(), Text(pane, item));
  Text(pane, item)[copy.size()] = 0;
}

class PreferencesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    Prefs_Forget();
    std::filesystem::remove(Prefs_FilePath());
    loadChoices();
    prefsDlg = MakePreferencesDialog();
    ASSERT_NE(prefsDlg, nullptr);
    ShellEventLinks links{};
    links.oneOfMyDialogs = [](DialogRef dialog) { return dialog == prefsDlg; };
    InstallShellEventLinks(links);
    currPrefsPane = 7;
    origNPrefItems = 1;
    std::memset(prefChecked, 0, sizeof prefChecked);
    std::memset(prefString, 0, sizeof prefString);
  }
  void TearDown() override {
    DisposeDialog(prefsDlg);
    prefsDlg = nullptr;
    currPrefsPane = 0;
    InstallShellEventLinks(ShellEventLinks{});
  }
};

TEST_F(PreferencesDialog, FillsTheWorkingCopyByPaneAndItem) {
  g_ScanningInterface = 1;
  OutputDragMode = 0;
  AutoRotate = 0;
  ReadText = 1;
  g_ExtendedPalette = 1;
  g_AutoSavePeriod = 9;
  setupChoices();
  struct Case {
    int pane, item, on;
  };
  const Case cases[] = {{0, 5, 0}, {0, 6, 1}, {0, 7, 0}, {2, 4, 1}, {2, 5, 0}, {0, 2, 0},
                        {1, 5, 1}, {2, 7, 1}, {2, 8, 0}};
  for (const Case& c : cases) EXPECT_EQ(Checked(c.pane, c.item) != 0, c.on != 0) << c.pane << ' ' << c.item;
  EXPECT_EQ(std::u16string(Text(3, 5)), u"9");
}

TEST_F(PreferencesDialog, TakesTheWorkingCopyBackOnOK) {
  Language = 4;
  setupChoices();
  // The person picks the first scanning interface, auto rotate and the second drag mode.
  Checked(0, 5) = 1;
  Checked(0, 6) = Checked(0, 7) = 0;
  Checked(0, 2) = 1;
  Checked(2, 4) = 0;
  Checked(2, 5) = 1;
  g_AutoSavePeriod = 0;
  const std::pair<const char16_t*, int> periods[] = {{u"", 5}, {u"abc", 5}, {u"0", 5}, {u"-2", 5}, {u"15", 15}};
  for (auto [typed, period] : periods) {
    SetText(3, 5, typed);
    updateChoices();
    EXPECT_EQ(g_AutoSavePeriod, period) << std::string(typed, typed + std::u16string(typed).size());
  }
  EXPECT_EQ(g_ScanningInterface, 0);
  EXPECT_EQ(AutoRotate, 1);
  EXPECT_EQ(OutputDragMode, 1);
  EXPECT_EQ(ReadRegInt(nullptr, u"Auto save period", 0, true), 15);
  // A stored 0 comes back as 1 after a restart.
  loadChoices();
  EXPECT_EQ(g_ScanningInterface, 1);
  // Cancel puts the language back.
  Language = instLang = 1;
  cancelChoices();
  EXPECT_EQ(Language, 4);
  EXPECT_EQ(instLang, 4);
}

TEST_F(PreferencesDialog, SettingsNoPaneShowsKeepTheirValues) {
  uint8_t* const hidden[] = {&OneVoice, &QuickPrefs, &g_HNPBidirectionalBeams, &g_HNPNarrowStrokes, &UseBriskoKeyPad};
  for (uint8_t value : {uint8_t(1), uint8_t(0)}) {
    for (uint8_t* setting : hidden) *setting = value;
    setupChoices();
    updateChoices();
    for (size_t i = 0; i < std::size(hidden); i++) EXPECT_EQ(*hidden[i], value) << i;
  }
}

}  // namespace

extern WindowRef outputBar, scannedBar;  // platform/WindowLayer.h

namespace {

int g_presses = 0;
int g_barClaims = 0;
bool BarClaim(int32_t*, void*) { return ++g_barClaims, true; }

// The timer dispatches the claims of the window under the pointer and repeats a held button of
// the score's button bar: the first repeat after more than 0.2 s, then every 10 hundredths for
// presses 1 to 3 and 9 for the 4th.
TEST(EventLoopTimer, DispatchesTheWindowUnderThePointerAndRepeatsAHeldButton) {
  host::EnsureApplication();
  Event_Initialise();
  Rect bounds{200, 200, 300, 500};
  WindowRef bar = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &bar), noErr);
  ShowWindow(bar);
  WindowRef oldBar = outputBar;
  outputBar = bar;
  HookGuard guard;
  guard.set(PressButton, [](WindowRef, int, int) { g_presses++; });
  Event_Claim(0, bar, -1, BarClaim);
  Event_Claim(0, bar, 3, BarClaim);  // another icon: not dispatched by the timer
  host::NoteMouseLocation(Point{250, 300});
  // A first pass with no button held does the window lookups' one-time work, which on a busy
  // machine could otherwise take longer than the margins below.
  BeforeAutoRepeat = false;
  AutoRepeat = 0;
  EventLoopTimer(nullptr, nullptr);
  g_presses = g_barClaims = 0;
  BeforeAutoRepeat = true;
  AutoRepeat = 0;
  // The "not yet" cases keep a few hundredths in hand, so a slow machine cannot cross the line.
  repeatStart = Time_Monotonic() - 16;  // not more than 0.2 s yet
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(g_barClaims, 1);
  EXPECT_TRUE(BeforeAutoRepeat);
  EXPECT_EQ(g_presses, 0);
  repeatStart = Time_Monotonic() - 21;
  EventLoopTimer(nullptr, nullptr);
  EXPECT_FALSE(BeforeAutoRepeat);
  EXPECT_EQ(g_presses, 1);
  EXPECT_EQ(AutoRepeat, 2);
  // Press 4 (AutoRepeat 4) comes after 10 hundredths (more than 9), press 2 not after 7.
  AutoRepeat = 2;
  repeatStart = Time_Monotonic() - 7;
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(g_presses, 1);
  AutoRepeat = 4;
  repeatStart = Time_Monotonic() - 5;
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(g_presses, 1);
  repeatStart = Time_Monotonic() - 10;
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(g_presses, 2);
  // Away from the program's windows nothing is dispatched.
  host::NoteMouseLocation(Point{900, 900});
  g_barClaims = 0;
  EventLoopTimer(nullptr, nullptr);
  EXPECT_EQ(g_barClaims, 0);
  AutoRepeat = 0;
  outputBar = oldBar;
  DisposeWindow(bar);
  Event_Initialise();
}

}  // namespace

// The score window's handle (platform/WindowLayer.h, whose hook names clash with this suite's).
extern WindowRef outputWin;

namespace {

// Moving the pointer into the score window's content enters it once; moving it to the desk leaves.
TEST(EventLoopTimer, ThePointerEntersAndLeavesTheScoreWindowsContent) {
  host::EnsureApplication();
  Rect bounds{200, 200, 300, 500};
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window), noErr);
  ShowWindow(window);
  WindowRef oldOutput = outputWin;
  outputWin = window;
  CurrentWin = nullptr;
  CurrentInContent = false;
  static int enters, leaves;
  enters = leaves = 0;
  HookGuard guard;
  guard.set(PtrEnter, [](WindowRef) { ++enters; });
  guard.set(PtrLeave, [](WindowRef) { ++leaves; });
  host::NoteMouseLocation(Point{250, 300});
  EXPECT_EQ(CheckEnterLeave(nullptr), window);
  EXPECT_TRUE(CurrentInContent);
  CheckEnterLeave(nullptr);
  EXPECT_EQ(enters, 1);
  host::NoteMouseLocation(Point{900, 900});
  EXPECT_EQ(CheckEnterLeave(nullptr), nullptr);
  EXPECT_FALSE(CurrentInContent);
  EXPECT_EQ(leaves, 1);
  outputWin = oldOutput;
  DisposeWindow(window);
}

}  // namespace

namespace {

// A resources folder with the message catalogue and, when asked, the outline table and the
// instrument tables.
std::filesystem::path ResourcesWith(bool otable, bool instruments) {
  std::filesystem::path resources = testenv::MakeTempFolder("resources");
  std::filesystem::path source = std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources";
  std::filesystem::copy_file(source / "Messages.txt", resources / "Messages.txt");
  if (otable) std::filesystem::copy_file(source / "otable", resources / "otable");
  // Any page image serves as the placeholder shown while a page loads.
  std::filesystem::copy_file(std::filesystem::path(KANTELO_SOURCE_DIR) / "examples" / "song-page.tif",
                             resources / "WaitImage.tif");
  // The text-character definitions, which start-up reports missing.
  std::filesystem::copy_file(source / "TextChrs", resources / "TextChrs");
  // The handwriting option catalogue and styles, which start-up also reports missing.
  for (const char* name : {"HNPParameters", "HNPStyles"}) std::filesystem::copy_file(source / name, resources / name);
  if (instruments)
    for (const char* name : {"insttypetext", "instrtext", "insttypetextD", "instrtextD", "insttypetextI", "instrtextI"})
      std::filesystem::copy_file(source / name, resources / name);
  return resources;
}

TEST(StartUp, AMissingOutlineTableIsReportedAndStartUpGoesOn) {
  // Start-up connects the shell's hooks; they are put back for the tests that follow.
  HookGuard hooks;
  hooks.keepAll();
  host::EnsureApplication();
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(false);
  struct Case {
    bool otable, instruments;
    int reports;
    bool quits;
    const char16_t* named;
  };
  const Case cases[] = {{true, true, 0, false, nullptr},
                        {false, true, 1, false, u"otable"},
                        {true, false, 1, true, u"insttypetext"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reports);
    host::SetResourcesFolder(ResourcesWith(c.otable, c.instruments));
    testenv::AlertRecorder alerts;
    quit = false;
    OpticalMR_Initialise();
    EXPECT_EQ(quit, c.quits);
    ASSERT_EQ(alerts.Shown().size(), size_t(c.reports));
    if (c.named) {
      EXPECT_NE(alerts.Shown()[0].text.find(c.named), std::u16string::npos);
    }
    if (c.otable && !c.quits) {
      // The table was loaded whole: state north-east, a lone east neighbour moves east.
      EXPECT_EQ(outlTable[3 * 256 + 1], 1);
    }
    Mem_Free(reinterpret_cast<void**>(&scfactors));
    Mem_Free(reinterpret_cast<void**>(&outlTable));
  }
  quit = false;
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
}

TEST(StartUp, FillsTheEditorTemplates) {
  HookGuard hooks;
  hooks.keepAll();
  host::EnsureApplication();
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(false);
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  std::fill(std::begin(ednotesBlock), std::end(ednotesBlock), uint8_t(0xEE));
  std::fill(std::begin(edclefBlock), std::end(edclefBlock), uint8_t(0xEE));
  edbarlineBlock[0] = edkeysigBlock[0] = 0xEE;
  std::fill(std::begin(edtimesigBlock), std::end(edtimesigBlock), uint8_t(0xEE));
  std::fill(std::begin(edrestBlock), std::end(edrestBlock), uint8_t(0xEE));
  std::fill(std::begin(edgroupingBlock), std::end(edgroupingBlock), uint8_t(0xEE));
  std::fill(edmiscBlock, edmiscBlock + 4, uint8_t(0xEE));
  testenv::AlertRecorder alerts;
  quit = false;
  OpticalMR_Initialise();
  EXPECT_FALSE(quit);
  using B = std::vector<uint8_t>;
  EXPECT_EQ(B(edbarlineBlock, edbarlineBlock + 1), B({0x00}));
  EXPECT_EQ(B(edclefBlock, edclefBlock + 2), B({0x09, 0x00}));
  EXPECT_EQ(B(edkeysigBlock, edkeysigBlock + 1), B({0x12}));
  EXPECT_EQ(B(edtimesigBlock, edtimesigBlock + 2), B({0x23, 0x25}));
  EXPECT_EQ(B(ednotesBlock, ednotesBlock + 5), B({0x04, 0x14, 0x00, 0x00, 0x00}));
  EXPECT_EQ(B(edrestBlock, edrestBlock + 2), B({0x55, 0x00}));
  EXPECT_EQ(B(edgroupingBlock, edgroupingBlock + 5), B({0x86, 0x60, 0x00, 0x03, 0x02}));
  EXPECT_EQ(B(edmiscBlock, edmiscBlock + 4), B({0x07, 0x00, 0x00, 0x00}));
  Mem_Free(reinterpret_cast<void**>(&scfactors));
  Mem_Free(reinterpret_cast<void**>(&outlTable));
}

}  // namespace
