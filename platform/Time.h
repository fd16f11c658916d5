// The program's clocks: a centisecond and a millisecond tick, calendar seconds, and a stopwatch.
#pragma once
#include <cstdint>
#include <exception>

// Centiseconds: the low 32 bits of the microsecond counter divided by 10000 (wraps every ~71.6 min).
uint32_t Time_Monotonic();
// Milliseconds from the same low 32 bits.
uint32_t Time_MonotonicMS();
// Centiseconds of processor time the calling thread has used, in the same 32-bit form as
// Time_Monotonic: a time budget counted on it does not run down while the thread waits for a
// processor, so a busy machine does the same work as an idle one.
uint32_t Time_ThreadCpu();
// Seconds since 1 January 1970.
int64_t _time64();
int64_t Time_DateInSeconds();

// Microseconds since an arbitrary start, 64-bit (the Mac's Microseconds counter).
uint64_t MicrosecondsNow();
// Replaces the microsecond counter (null restores the system's); lets tests reach the wrap.
void Time_SetMicrosecondSource(uint64_t (*source)());

class CTimer {
 public:
  class timer_exception : public std::exception {
   public:
    const char* what() const noexcept override { return " "; }
  };

  CTimer();
  static CTimer& theTimer();

  double time() const;
  void reset();
  void suspend();
  void resume();
  double elapsed();

 private:
  bool m_suspended;
  double m_last;
  double m_suspendTime;
  double m_start;
};

int Max(int a, int b);
short Max(short a, short b);
float Max(float a, float b);
int Min(int a, int b);
short Min(short a, short b);
float Min(float a, float b);
double Min(double a, double b);
