/*
 * Checks the tick counters, calendar seconds, Min and Max, and the CTimer stopwatch. Tick values
 * are tested exactly by swapping in a fake microsecond source, while the processor-time and timer
 * tests really sleep. Those compare against bounds, with slack for rounding and scheduling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/Time.h"

namespace {

uint64_t g_fakeMicroseconds = 0;
uint64_t FakeMicroseconds() { return g_fakeMicroseconds; }

struct FakeClock {
  explicit FakeClock(uint64_t us) {
    g_fakeMicroseconds = us;
    Time_SetMicrosecondSource(FakeMicroseconds);
  }
  // Passing null takes the fake source out again, so it does not stay installed for later tests.
  ~FakeClock() { Time_SetMicrosecondSource(nullptr); }
};

TEST(TimeTicks, WrapWithTheLowWordOfTheMicrosecondCounter) {
  {
    FakeClock clock(0xFFFFFFFFull - 5000);  // a moment before the low word overflows
    // 4294962295 microseconds divided by 10000 gives 429496 hundredths, and divided by 1000 gives
    // 4294962 milliseconds.
    EXPECT_EQ(Time_Monotonic(), 429496u);
    EXPECT_EQ(Time_MonotonicMS(), 4294962u);
  }
  {
    FakeClock clock(0x100000000ull + 3000);  // just after
    // Only the low word counts: 3000 microseconds are 3 milliseconds but less than one hundredth.
    EXPECT_EQ(Time_Monotonic(), 0u);
    EXPECT_EQ(Time_MonotonicMS(), 3u);
  }
  {
    FakeClock clock(0x700000000ull + 123456789);  // high bits never count
    EXPECT_EQ(Time_Monotonic(), 12345u);
  }
}

TEST(TimeTicks, TheThreadsProcessorTimeStandsStillWhileItWaits) {
  const uint32_t before = Time_ThreadCpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_LE(Time_ThreadCpu() - before, 1u);  // 8 hundredths on the wall clock
  // Work moves it on.
  volatile uint64_t sum = 0;
  const uint32_t start = Time_ThreadCpu();
  while (Time_ThreadCpu() - start < 2) sum = sum + 1;
  EXPECT_GT(sum, 0u);
}

TEST(TimeTicks, CalendarSecondsAreUnixTime) {
  int64_t now = int64_t(::time(nullptr));
  EXPECT_LE(std::llabs(Time_DateInSeconds() - now), 1);
  EXPECT_EQ(_time64() / 100, Time_DateInSeconds() / 100);
}

TEST(TimeMinMax, NaNGivesTheSecondOperand) {
  float nanf = std::nanf("");
  // A comparison with NaN is false, so the choice falls to the second operand, and swapping the
  // operands changes the result.
  EXPECT_EQ(Max(nanf, 1.0f), 1.0f);
  EXPECT_EQ(Min(nanf, 1.0f), 1.0f);
  EXPECT_TRUE(std::isnan(Max(1.0f, nanf)));
  EXPECT_TRUE(std::isnan(Min(1.0f, nanf)));
  EXPECT_TRUE(std::isnan(Min(1.0, std::nan(""))));
  EXPECT_EQ(Max(3, 7), 7);
  EXPECT_EQ(Min(short(-2), short(5)), -2);
  EXPECT_EQ(Max(short(4), short(4)), 4);
}

TEST(TimeTimer, SuspendTakesThePausedSpanOut) {
  CTimer suspended;
  CTimer twin;
  CTimer outer;  // measures the whole pause from outside, however long a loaded machine takes
  suspended.suspend();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  suspended.resume();
  double pause = outer.time();
  // Both timers ran through the same sleep, so the difference is the span suspended left out.
  double difference = twin.time() - suspended.time();
  EXPECT_GE(difference, 0.2 - 0.005);
  EXPECT_LE(difference, pause + 0.005);
}

TEST(TimeTimer, ElapsedGivesTheTimeBetweenCalls) {
  CTimer timer;
  EXPECT_EQ(timer.elapsed(), 0.0);  // the first call after construction is clamped to 0
  // This call moves the starting point forward, so the next elapsed() covers the sleep alone.
  timer.elapsed();
  CTimer outer;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  double span = outer.time();
  double elapsed = timer.elapsed();
  EXPECT_GE(elapsed, 0.15 - 0.005);
  EXPECT_LE(elapsed, span + 0.005);
  timer.reset();
  EXPECT_EQ(timer.elapsed(), 0.0);
}

TEST(TimeTimer, ProgramWideInstanceIsOne) { EXPECT_EQ(&CTimer::theTimer(), &CTimer::theTimer()); }

}  // namespace
