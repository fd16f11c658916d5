#include "platform/Time.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace {

uint64_t SystemMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

std::atomic<uint64_t (*)()> g_microseconds{nullptr};

double TimeOfDaySeconds() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

}  // namespace

uint64_t MicrosecondsNow() {
  uint64_t (*source)() = g_microseconds.load();
  return source ? source() : SystemMicroseconds();
}

void Time_SetMicrosecondSource(uint64_t (*source)()) { g_microseconds.store(source); }

// Both ticks come from the low word of the counter, so they wrap to 0 together every 2^32 us.
uint32_t Time_Monotonic() { return uint32_t(MicrosecondsNow()) / 10000u; }

uint32_t Time_MonotonicMS() { return uint32_t(MicrosecondsNow()) / 1000u; }

uint32_t Time_ThreadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  const uint64_t us = uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
  return uint32_t(us) / 10000u;
}

int64_t _time64() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec);
}

int64_t Time_DateInSeconds() { return _time64(); }

CTimer::CTimer() : m_suspended(false) {
  double now = TimeOfDaySeconds();
  m_last = m_suspendTime = m_start = now;
}

CTimer& CTimer::theTimer() {
  static CTimer timer;
  return timer;
}

double CTimer::time() const { return TimeOfDaySeconds() - m_start; }

void CTimer::reset() { m_start = m_last = TimeOfDaySeconds(); }

void CTimer::suspend() {
  m_suspended = true;
  m_suspendTime = TimeOfDaySeconds();
}

void CTimer::resume() {
  m_suspended = false;
  m_start += TimeOfDaySeconds() - m_suspendTime;
}

// Construction and reset() store the absolute time as the last reading while time() counts from
// the start, so the first call after them is clamped to 0; later calls give the time between calls.
double CTimer::elapsed() {
  double t = time();
  double result = t - m_last;
  if (result < 0) result = 0;
  m_last = t;
  return result;
}

// A failed comparison (a NaN operand) gives the second operand, as the comparisons are written.
int Max(int a, int b) { return a >= b ? a : b; }
short Max(short a, short b) { return a >= b ? a : b; }
float Max(float a, float b) { return a >= b ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }
short Min(short a, short b) { return a < b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }
