// The reading flags, the cancellation poll, the progress counters and their events to the main
// thread, and the clustering average.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hostui/HostCoreSupport.h"
#include "host/keys/KeyCodes.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "reading/ReadingState.h"

namespace {

// A clock the test moves by hand (microseconds).
uint64_t g_fakeMicroseconds = 0;
uint64_t FakeClock() { return g_fakeMicroseconds; }

// Collects the 'ORdr' events the main thread receives.
struct ReadingEventSink {
  std::vector<EventKind> kinds;
  EventHandlerRef handler = nullptr;

  static OSStatus Receive(EventHandlerCallRef, EventRef event, void* data) {
    auto* sink = static_cast<ReadingEventSink*>(data);
    if (GetEventClass(event) != kEventClassReading) return eventNotHandledErr;
    sink->kinds.push_back(GetEventKind(event));
    return noErr;
  }
  static constexpr EventTypeSpec kKinds[] = {
      {kEventClassReading, 1}, {kEventClassReading, 2}, {kEventClassReading, 3},
      {kEventClassReading, 4}, {kEventClassReading, 5}};
  // Drops reading events still queued by an earlier test of this process.
  static void Flush() {
    host::EnsureApplication();
    FlushEventsMatchingListFromQueue(GetMainEventQueue(), GetEventTypeCount(kKinds), kKinds);
  }
  void Install() {
    Flush();
    const auto& kinds = kKinds;
    ASSERT_EQ(InstallApplicationEventHandler(Receive, GetEventTypeCount(kinds), kinds, this, &handler),
              noErr);
  }
  ~ReadingEventSink() {
    if (handler) RemoveEventHandler(handler);
  }
};

class ReadingStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StopReading = false;
    ReadingThread = 0;
    reading = true;
    NextTime = 0;
    ngreyblocks = 1;
    greyblockn = 0;
    g_OpeningFiles = false;
    g_HNPSLRemovalTimePerc = 50;
    g_fakeMicroseconds = 5'000'000;  // 500 centiseconds
    Time_SetMicrosecondSource(FakeClock);
  }
  void TearDown() override {
    // A stop or a reading task left behind would end the next suite's loops at their first poll.
    StopReading = false;
    ReadingThread = 0;
    ReadingEventSink::Flush();
    Time_SetMicrosecondSource(nullptr);
    host::NoteKeyDown(host::kMacKeyEscape, false);
    host::NoteKeyDown(host::kMacKeyPeriod, false);
    host::NoteModifiers(0);
  }
};

TEST_F(ReadingStateTest, CommonAverageTakesTheLargestCluster) {
  struct Case {
    std::vector<int> values;
    int tolerance;
    int expected;
  };
  const Case cases[] = {
      {{10, 11, 30, 31, 32}, 1, 31},  // the cluster 30, 31, 32 around 31 has three members
      {{}, 5, 0},                     // no values
      {{7}, 0, 7},
      {{1, 5, 9}, 0, 1},              // all clusters of one: the first wins
      {{1, 2, 8, 9}, 1, 1},           // equal clusters: the earlier one (1, 2) wins, 3 / 2 = 1
      {{-10, -11, 4}, 1, -10},        // -21 / 2 truncates toward zero
      {{3, 4, 5}, -1, 0},             // a negative tolerance leaves every cluster empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommonAverage(c.values.data(), int(c.values.size()), c.tolerance), c.expected)
        << "values " << ::testing::PrintToString(c.values) << " tolerance " << c.tolerance;
}

TEST_F(ReadingStateTest, MTcheckZeroClearsReadingWithoutPolling) {
  host::NoteKeyDown(host::kMacKeyEscape, true);
  EXPECT_TRUE(MTcheck(0));
  EXPECT_FALSE(reading);
  EXPECT_FALSE(StopReading);  // the keyboard was not polled
  EXPECT_EQ(NextTime, 0);
}

TEST_F(ReadingStateTest, MTcheckFailsOnceAStopIsRequested) {
  StopReading = true;
  EXPECT_FALSE(MTcheck(0));
  EXPECT_TRUE(reading);  // a stop answers before anything else is touched
  EXPECT_FALSE(MTcheck(1));
}

TEST_F(ReadingStateTest, EscapeStopsWorkOnTheMainThreadButNotAReadingTask) {
  host::EnsureApplication();
  host::NoteKeyDown(host::kMacKeyEscape, true);
  ReadingThread = 1;
  EXPECT_TRUE(MTcheck(1));
  EXPECT_FALSE(StopReading);
  EXPECT_EQ(NextTime, 501);

  ReadingThread = 0;
  g_fakeMicroseconds += 10'000;  // one centisecond later
  EXPECT_FALSE(MTcheck(1));
  EXPECT_TRUE(StopReading);
}

TEST_F(ReadingStateTest, EscapeIsPolledAtMostOncePerCentisecond) {
  host::EnsureApplication();
  EXPECT_TRUE(MTcheck(1));  // polls, nothing held
  host::NoteKeyDown(host::kMacKeyEscape, true);
  EXPECT_TRUE(MTcheck(1));  // same centisecond: no poll
  EXPECT_FALSE(StopReading);
  g_fakeMicroseconds += 10'000;
  EXPECT_FALSE(MTcheck(1));
  EXPECT_TRUE(StopReading);
}

TEST_F(ReadingStateTest, CommandPeriodCountsOnlyWithBothKeys) {
  host::EnsureApplication();
  host::NoteKeyDown(host::kMacKeyPeriod, true);
  EXPECT_TRUE(Kbd_KeyDown(host::kMacKeyPeriod));
  EXPECT_FALSE(Kbd_KeyDown(host::kMacKeyCommand));
  EXPECT_FALSE(Kbd_KeyDown(-1));   // codes outside the map are never held
  EXPECT_FALSE(Kbd_KeyDown(128));
  EXPECT_FALSE(Kbd_EscapePressed());
  host::NoteModifiers(cmdKey);
  EXPECT_TRUE(Kbd_EscapePressed());
  host::NoteKeyDown(host::kMacKeyPeriod, false);
  EXPECT_FALSE(Kbd_EscapePressed());
}

TEST_F(ReadingStateTest, EscapeIsStillPolledAfterTheCentisecondClockWraps) {
  host::EnsureApplication();
  // The centisecond clock wraps every 2^32 microseconds, back to 0.
  g_fakeMicroseconds = (uint64_t(1) << 32) - 1;
  EXPECT_TRUE(MTcheck(1));
  g_fakeMicroseconds = (uint64_t(1) << 32) + 20'000;  // a little after the wrap
  host::NoteKeyDown(host::kMacKeyEscape, true);
  EXPECT_FALSE(MTcheck(1));
  EXPECT_TRUE(StopReading);
}

TEST_F(ReadingStateTest, UpdateGreyBlocksCountsAndPostsOneProgressEvent) {
  ReadingEventSink sink;
  sink.Install();
  ngreyblocks = 135;
  greyblockn = 109;
  updateGreyBlocks(-1);
  EXPECT_EQ(greyblockn, 110);
  EXPECT_TRUE(hostcore::RunUntil([&] { return !sink.kinds.empty(); }, 5.0));
  RunCurrentEventLoop(0.05);
  ASSERT_EQ(sink.kinds.size(), 1u);
  EXPECT_EQ(sink.kinds[0], EventKind(kReadingEventProgress));

  ngreyblocks = 16384;
  updateGreyBlocks(50);
  EXPECT_EQ(greyblockn, 8192);
  // A large block count with a full percentage does not overflow.
  ngreyblocks = 30'000'000;
  updateGreyBlocks(100);
  EXPECT_EQ(greyblockn, 30'000'000);
}

TEST_F(ReadingStateTest, NoProgressEventWhileFilesAreOpened) {
  ReadingEventSink sink;
  sink.Install();
  g_OpeningFiles = true;
  ngreyblocks = 10;
  updateGreyBlocks(-1);
  updateGreyBlocks(40);
  EXPECT_EQ(greyblockn, 4);
  RunCurrentEventLoop(0.1);
  EXPECT_TRUE(sink.kinds.empty());
}

TEST_F(ReadingStateTest, HandwrittenProgressMapsOntoTheRestOfTheBar) {
  ReadingEventSink sink;
  sink.Install();
  ngreyblocks = 100;
  g_HNPSLRemovalTimePerc = 20;
  updateGreyBlocks_HNP(50);  // 20 + 80 * 50 / 100
  EXPECT_EQ(greyblockn, 60);
  g_HNPSLRemovalTimePerc = 50;
  updateGreyBlocks_HNP(0);
  EXPECT_EQ(greyblockn, 50);
}

TEST_F(ReadingStateTest, EventsPostedFromTheReadingTaskArriveOnTheMainThreadInOrder) {
  ReadingEventSink sink;
  sink.Install();
  std::thread task([] {
    ngreyblocks = 4;
    for (int i = 0; i < 4; ++i) updateGreyBlocks(-1);
    PostReadingEvent(kReadingEventPageReady);
    PostReadingEvent(kReadingEventTaskEnded);
  });
  task.join();
  EXPECT_TRUE(hostcore::RunUntil([&] { return sink.kinds.size() >= 6; }, 5.0));
  const std::vector<EventKind> expected{3, 3, 3, 3, 2, 1};
  EXPECT_EQ(sink.kinds, expected);
  EXPECT_EQ(greyblockn, 4);
}

TEST_F(ReadingStateTest, AllowedTimeSignatures) {
  struct Case {
    int top, bottom;
    bool allowed;
  };
  const Case cases[] = {{2, 5, true}, {3, 6, true}, {4, 5, true}, {1, 5, false},
                        {5, 5, false}, {3, 4, false}, {3, 7, false}};
  for (const Case& c : cases) {
    Gtsigtop = c.top;
    Gtsigbot = c.bottom;
    EXPECT_EQ(allowedTsig(), c.allowed) << c.top << "/" << c.bottom;
  }
}

}  // namespace
