// Win32-style thread, mutex and heap calls over POSIX threads and the pointer blocks of the host.
#pragma once
#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "host/memory/MacMemory.h"

typedef void* HANDLE;
typedef pthread_mutex_t* MutexSlot;  // a slot holding a recursive mutex, or null when none yet

constexpr uint32_t INFINITE_WAIT = 0x7FFFFFFF;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t HEAP_ZERO_MEMORY = 8;

// True on the program's main thread (the thread that initialised the program).
bool NTIsMainThread();

// True only on the main thread: alerts, messages and redraws act only there.
bool InSafeThreadForGUI();

void NTCreateMutex(MutexSlot* slot);
// Locks the mutex in the slot; returns WAIT_OBJECT_0 when locked, WAIT_TIMEOUT when the time-out
// (milliseconds; INFINITE_WAIT waits without limit) passed while another thread held it.
uint32_t WaitForSingleObject(MutexSlot* slot, uint32_t timeoutMs);
void ReleaseMutex(MutexSlot* slot);

// A counting semaphore with a maximum, standing in for a Multiprocessing Services semaphore.
struct NTSemaphore;
typedef NTSemaphore* MPSemaphoreID;
constexpr OSStatus kMPTimeoutErr = -29296;
MPSemaphoreID MPCreateSemaphore(uint32_t maximum, uint32_t initial);
void MPSignalSemaphore(MPSemaphoreID semaphore);
void MPDeleteSemaphore(MPSemaphoreID semaphore);
// Waits on the semaphore for at most timeoutMs (INFINITE_WAIT: without limit); returns the wait's
// status: 0 when signalled, kMPTimeoutErr when the time ran out.
uint32_t WaitForSingleObject(MPSemaphoreID semaphore, uint32_t timeoutMs);

void NTSleep(uint32_t milliseconds);
uint32_t NTTimeMS();

// A task running `entry(argument)` on a thread of its own with a 1 MB stack.
class NTThread {
 public:
  typedef long (*EntryFunction)(void*);
  NTThread(EntryFunction entry, void* argument, MPSemaphoreID* semaphoreSlot, bool createSuspended, long weight);
  ~NTThread();
  NTThread(const NTThread&) = delete;
  NTThread& operator=(const NTThread&) = delete;

  void SetThreadPriority(long weight);
  void ResumeThread();
  void TerminateThread();
  // Waits at most timeoutMs for the task's thread to return from its entry function; true when
  // it has (the thread is then gone), false when it is still running or none was made.
  bool WaitForEnd(uint32_t timeoutMs);
  long Weight() const { return m_weight; }

 private:
  struct Task;
  Task* m_task;                     // the running task, or null when none was made
  MPSemaphoreID* m_semaphoreSlot;   // may be null
  long m_weight = 0;
};

void BlockMove(const void* source, void* destination, long count);

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, uint32_t flags, long size);
bool HeapFree(HANDLE heap, uint32_t flags, void* block);
long HeapSize(HANDLE heap, uint32_t flags, void* block);
void* HeapReAlloc(HANDLE heap, uint32_t flags, void* block, long newSize);
