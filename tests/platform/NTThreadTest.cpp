#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/NTThread.h"
#include "platform/Time.h"

namespace {

TEST(NTThreadMainThread, OnlyTheMainThreadIsSafeForTheInterface) {
  EXPECT_TRUE(NTIsMainThread());
  EXPECT_TRUE(InSafeThreadForGUI());
  bool inWorker = true;
  std::thread([&] { inWorker = NTIsMainThread() || InSafeThreadForGUI(); }).join();
  EXPECT_FALSE(inWorker);
}

TEST(NTThreadMutex, RecursiveAndTimedWaitsBetweenTwoThreads) {
  MutexSlot slot = nullptr;
  ReleaseMutex(&slot);  // an empty slot: nothing happens
  NTCreateMutex(&slot);
  ASSERT_NE(slot, nullptr);

  // The holder may lock again and must release as often.
  EXPECT_EQ(WaitForSingleObject(&slot, INFINITE_WAIT), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(&slot, 0), WAIT_OBJECT_0);

  std::atomic<uint32_t> zeroWait{99}, shortWait{99}, longWait{99};
  std::atomic<uint32_t> zeroWaitMs{0}, shortWaitMs{0};
  std::thread other([&] {
    uint32_t t0 = NTTimeMS();
    zeroWait = WaitForSingleObject(&slot, 0);  // one try, no sleep
    zeroWaitMs = NTTimeMS() - t0;
    t0 = NTTimeMS();
    shortWait = WaitForSingleObject(&slot, 50);
    shortWaitMs = NTTimeMS() - t0;
  });
  other.join();
  EXPECT_EQ(zeroWait, WAIT_TIMEOUT);
  EXPECT_LT(zeroWaitMs, 100u);  // one try; a loaded machine may still hold the thread up
  EXPECT_EQ(shortWait, WAIT_TIMEOUT);
  EXPECT_GE(shortWaitMs, 50u);

  // Released once: still held. Released twice: another thread gets it within its time-out.
  ReleaseMutex(&slot);
  std::thread stillHeld([&] { longWait = WaitForSingleObject(&slot, 20); });
  stillHeld.join();
  EXPECT_EQ(longWait, WAIT_TIMEOUT);

  std::thread waiter([&] {
    longWait = WaitForSingleObject(&slot, 2000);
    if (longWait == WAIT_OBJECT_0) ReleaseMutex(&slot);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ReleaseMutex(&slot);
  waiter.join();
  EXPECT_EQ(longWait, WAIT_OBJECT_0);

  pthread_mutex_destroy(slot);  // the program's mutexes live as long as it does; a test's does not
  delete slot;
}

TEST(NTThreadSemaphore, WaitTimesOutOrTakesTheSignal) {
  MPSemaphoreID s = MPCreateSemaphore(1, 0);
  EXPECT_EQ(WaitForSingleObject(s, 10), uint32_t(kMPTimeoutErr));
  MPSignalSemaphore(s);
  MPSignalSemaphore(s);  // the maximum is 1
  EXPECT_EQ(WaitForSingleObject(s, 10), 0u);
  EXPECT_EQ(WaitForSingleObject(s, 10), uint32_t(kMPTimeoutErr));
  MPDeleteSemaphore(s);
}

struct TaskProbe {
  MPSemaphoreID* semaphore;
  std::atomic<int> stage{0};
  MPSemaphoreID done = MPCreateSemaphore(1, 0);
};

long SuspendableTask(void* p) {
  auto* probe = static_cast<TaskProbe*>(p);
  probe->stage = 1;
  WaitForSingleObject(*probe->semaphore, INFINITE_WAIT);  // "suspended" until resumed
  probe->stage = 2;
  MPSignalSemaphore(probe->done);
  return 0;
}

TEST(NTThreadTask, SuspendedTaskWaitsForResume) {
  MPSemaphoreID slot = nullptr;
  TaskProbe probe;
  probe.semaphore = &slot;
  {
    NTThread task(SuspendableTask, &probe, &slot, true, 80);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(task.Weight(), 80);
    for (int i = 0; i < 400 && probe.stage.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.stage.load(), 1);  // started, and waiting on the semaphore
    task.ResumeThread();
    EXPECT_EQ(WaitForSingleObject(probe.done, 2000), 0u);
    EXPECT_EQ(probe.stage.load(), 2);
  }
  EXPECT_EQ(slot, nullptr);  // the destructor deleted the semaphore and emptied the slot
  MPDeleteSemaphore(probe.done);
}

TEST(NTThreadTask, UnsuspendedTaskRunsToTheEnd) {
  MPSemaphoreID slot = nullptr;
  TaskProbe probe;
  probe.semaphore = &slot;
  NTThread task(SuspendableTask, &probe, &slot, false, 100);
  EXPECT_EQ(WaitForSingleObject(probe.done, 2000), 0u);
  MPDeleteSemaphore(probe.done);
}

// Waiting for the end gives up while the task waits, and returns once the thread has returned.
TEST(NTThreadTask, WaitForEndReturnsOnlyOnceTheThreadIsGone) {
  MPSemaphoreID slot = nullptr;
  TaskProbe probe;
  probe.semaphore = &slot;
  NTThread task(SuspendableTask, &probe, &slot, true, 80);
  EXPECT_FALSE(task.WaitForEnd(50));  // still waiting to be resumed
  task.ResumeThread();
  EXPECT_TRUE(task.WaitForEnd(10000));
  EXPECT_EQ(probe.stage.load(), 2);
  EXPECT_FALSE(task.WaitForEnd(0));  // nothing left to wait for
  MPDeleteSemaphore(probe.done);
}

TEST(NTThreadHeap, AllocFreeAndResize) {
  EXPECT_EQ(GetProcessHeap(), nullptr);
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 1000));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(zeroed[i], 0) << i;
  EXPECT_EQ(HeapSize(nullptr, 0, zeroed), 1000);

  std::memset(zeroed, 0x5a, 1000);
  auto* grown = static_cast<unsigned char*>(HeapReAlloc(nullptr, 0, zeroed, 200000));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(HeapSize(nullptr, 0, grown), 200000);
  EXPECT_EQ(grown[0], 0x5a);
  EXPECT_EQ(grown[999], 0x5a);

  // Neither in place nor anywhere else: null, and the old block is intact.
  EXPECT_EQ(HeapReAlloc(nullptr, 0, grown, long(1) << 46), nullptr);
  EXPECT_EQ(HeapSize(nullptr, 0, grown), 200000);
  EXPECT_EQ(grown[500], 0x5a);

  EXPECT_TRUE(HeapFree(nullptr, 0, grown));
  EXPECT_TRUE(HeapFree(nullptr, 0, nullptr));
}

TEST(NTThreadHeap, BlockMoveHandlesOverlapAndEmptyCounts) {
  char text[] = "0123456789";
  BlockMove(text, text + 2, 5);
  EXPECT_STREQ(text, "0101234789");
  BlockMove(text, text + 1, 0);
  BlockMove(text, text + 1, -4);
  EXPECT_STREQ(text, "0101234789");
}

}  // namespace
