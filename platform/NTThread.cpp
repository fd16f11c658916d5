#include "platform/NTThread.h"

#include <errno.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/Time.h"

namespace {

// Recorded while the program's static data are initialised, before main runs: the main thread.
const pthread_t g_MainThreadID = pthread_self();

}  // namespace

bool NTIsMainThread() { return pthread_equal(pthread_self(), g_MainThreadID) != 0; }

bool InSafeThreadForGUI() { return NTIsMainThread(); }

void NTCreateMutex(MutexSlot* slot) {
  auto* mutex = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  *slot = mutex;
}

uint32_t WaitForSingleObject(MutexSlot* slot, uint32_t timeoutMs) {
  if (!slot || !*slot) return WAIT_TIMEOUT;
  if (timeoutMs == INFINITE_WAIT) return uint32_t(pthread_mutex_lock(*slot));
  // A finite wait tries the lock, and while another thread holds it sleeps 10 ms and tries again
  // until the time-out has passed; the elapsed time is a signed difference of two readings.
  uint32_t start = NTTimeMS();
  for (;;) {
    if (pthread_mutex_trylock(*slot) == 0) return WAIT_OBJECT_0;
    int32_t elapsed = int32_t(NTTimeMS() - start);
    if (elapsed >= int32_t(timeoutMs)) return WAIT_TIMEOUT;
    NTSleep(10);
  }
}

void ReleaseMutex(MutexSlot* slot) {
  if (slot && *slot) pthread_mutex_unlock(*slot);
}

struct NTSemaphore {
  std::mutex lock;
  std::condition_variable signalled;
  uint32_t count;
  uint32_t maximum;
};

MPSemaphoreID MPCreateSemaphore(uint32_t maximum, uint32_t initial) {
  auto* s = new NTSemaphore;
  s->maximum = maximum;
  s->count = initial > maximum ? maximum : initial;
  return s;
}

void MPSignalSemaphore(MPSemaphoreID semaphore) {
  if (!semaphore) return;
  {
    std::lock_guard<std::mutex> guard(semaphore->lock);
    if (semaphore->count < semaphore->maximum) ++semaphore->count;
  }
  semaphore->signalled.notify_one();
}

void MPDeleteSemaphore(MPSemaphoreID semaphore) { delete semaphore; }

uint32_t WaitForSingleObject(MPSemaphoreID semaphore, uint32_t timeoutMs) {
  if (!semaphore) return uint32_t(kMPTimeoutErr);
  std::unique_lock<std::mutex> guard(semaphore->lock);
  auto ready = [semaphore] { return semaphore->count > 0; };
  if (timeoutMs == INFINITE_WAIT) {
    semaphore->signalled.wait(guard, ready);
  } else if (!semaphore->signalled.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return uint32_t(kMPTimeoutErr);
  }
  --semaphore->count;
  return 0;
}

void NTSleep(uint32_t milliseconds) {
  // Sleep until a fixed moment, so an interrupted sleep resumes toward the same end.
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

uint32_t NTTimeMS() { return uint32_t(MicrosecondsNow()) / 1000u; }

struct NTThread::Task {
  pthread_t thread;
};

namespace {

struct StartRecord {
  NTThread::EntryFunction entry;
  void* argument;
};

void* RunTask(void* p) {
  StartRecord start = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  start.entry(start.argument);
  return nullptr;
}

}  // namespace

NTThread::NTThread(EntryFunction entry, void* argument, MPSemaphoreID* semaphoreSlot, bool createSuspended,
                   long weight)
    : m_task(nullptr), m_semaphoreSlot(semaphoreSlot) {
  if (semaphoreSlot && !*semaphoreSlot) *semaphoreSlot = MPCreateSemaphore(1, 0);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 0x100000);
  auto* start = new StartRecord{entry, argument};
  auto* task = new Task;
  if (pthread_create(&task->thread, &attr, RunTask, start) == 0) {
    m_task = task;
  } else {
    delete start;
    delete task;
  }
  pthread_attr_destroy(&attr);

  SetThreadPriority(weight);
  // The task runs at once; "suspended" means its entry function waits on the semaphore until
  // ResumeThread signals it.
  if (!createSuspended) ResumeThread();
}

NTThread::~NTThread() {
  if (m_semaphoreSlot && *m_semaphoreSlot) {
    MPDeleteSemaphore(*m_semaphoreSlot);
    *m_semaphoreSlot = nullptr;
  }
  if (m_task) {
    // The task goes on by itself, as a task does once its creator lets go of it.
    pthread_detach(m_task->thread);
    delete m_task;
  }
}

// The normal Linux scheduler has no per-task weights; the weight is kept for the program to read.
void NTThread::SetThreadPriority(long weight) {
  if (m_task) m_weight = weight;
}

void NTThread::ResumeThread() {
  if (m_task && m_semaphoreSlot && *m_semaphoreSlot) MPSignalSemaphore(*m_semaphoreSlot);
}

bool NTThread::WaitForEnd(uint32_t timeoutMs) {
  if (!m_task) return false;
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += time_t(timeoutMs / 1000);
  until.tv_nsec += long(timeoutMs % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  if (pthread_timedjoin_np(m_task->thread, nullptr, &until) != 0) return false;
  // Joined: nothing is left to let go of.
  delete m_task;
  m_task = nullptr;
  return true;
}

// Asks the task to end at its next cancellation point (a wait or a sleep).
void NTThread::TerminateThread() {
  if (m_task) pthread_cancel(m_task->thread);
}

void BlockMove(const void* source, void* destination, long count) {
  if (count > 0) std::memmove(destination, source, size_t(count));
}

HANDLE GetProcessHeap() { return nullptr; }

void* HeapAlloc(HANDLE, uint32_t flags, long size) {
  Ptr block = flags == HEAP_ZERO_MEMORY ? NewPtrClear(size) : NewPtr(size);
  if (MemError() != noErr) return nullptr;
  return block;
}

bool HeapFree(HANDLE, uint32_t, void* block) {
  if (block) DisposePtr(static_cast<Ptr>(block));
  return true;
}

long HeapSize(HANDLE, uint32_t, void* block) { return GetPtrSize(static_cast<Ptr>(block)); }

void* HeapReAlloc(HANDLE, uint32_t, void* block, long newSize) {
  Ptr old = static_cast<Ptr>(block);
  SetPtrSize(old, newSize);
  if (MemError() == noErr) return old;
  Ptr moved = NewPtr(newSize);
  if (!moved || MemError() != noErr) return nullptr;
  long oldSize = GetPtrSize(old);
  // Only a growing block gets here (shrinking is always done in place), so the old one fits.
  BlockMove(old, moved, oldSize);
  DisposePtr(old);
  return moved;
}
