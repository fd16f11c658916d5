#include "reading/ReadingState.h"

#include "host/events/CarbonEvents.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"

bool PostReadingEvent(EventKind kind) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassReading, kind, 0, kEventAttributeNone, &event) != noErr ||
      event == nullptr)
    return false;
  OSStatus status = PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
  ReleaseEvent(event);
  return status == noErr;
}

void updateGreyBlocks(int percent) {
  if (percent == -1) {
    greyblockn.fetch_add(1, std::memory_order_relaxed);
  } else {
    // Wide product: percent x ngreyblocks overflows 32 bits for large block counts.
    int64_t blocks = int64_t(percent) * ngreyblocks.load(std::memory_order_relaxed) / 100;
    greyblockn.store(int32_t(blocks), std::memory_order_relaxed);
  }
  if (!g_OpeningFiles.load(std::memory_order_relaxed)) PostReadingEvent(kReadingEventProgress);
}

void updateGreyBlocks_HNP(int percent) {
  int p = g_HNPSLRemovalTimePerc.load(std::memory_order_relaxed);
  updateGreyBlocks(p + (100 - p) * percent / 100);
}

bool MTcheck(unsigned poll) {
  if (StopReading.load(std::memory_order_relaxed)) return false;
  if (poll == 0) {
    reading.store(false, std::memory_order_relaxed);
    return true;
  }
  // At most one Escape poll per hundredth of a second. NextTime is only ever set one tick ahead
  // of the clock, so a wait of more than one tick means the centisecond clock has wrapped round
  // (it does every 71.6 minutes); polling then keeps the Escape key working after the wrap.
  int32_t now = int32_t(Time_Monotonic());
  int32_t ahead = NextTime.load(std::memory_order_relaxed) - now;
  if (ahead == 1) return true;
  NextTime.store(now + 1, std::memory_order_relaxed);
  // A reading task is stopped only through StopReading, which the main thread sets.
  if (ReadingThread.load(std::memory_order_relaxed) != 0) return true;
  // The engine runs on the main thread (stave finding for the page shown): Escape stops it.
  if (Kbd_EscapePressed()) {
    StopReading.store(true, std::memory_order_relaxed);
    return false;
  }
  return true;
}

int CommonAverage(const int* v, int n, int tolerance) {
  if (n <= 0 || v == nullptr) return 0;
  int bestCount = 0;
  int64_t bestSum = 0;
  for (int i = 0; i < n; ++i) {
    int count = 0;
    int64_t sum = 0;
    for (int j = 0; j < n; ++j) {
      int64_t d = int64_t(v[i]) - v[j];
      if (d < 0) d = -d;
      if (d <= tolerance) {
        ++count;
        sum += v[j];
      }
    }
    if (count > bestCount) {
      bestCount = count;
      bestSum = sum;
    }
  }
  // A negative tolerance leaves every cluster empty.
  if (bestCount == 0) return 0;
  return int(bestSum / bestCount);
}

bool allowedTsig() {
  int top = Gtsigtop.load(std::memory_order_relaxed);
  int bottom = Gtsigbot.load(std::memory_order_relaxed);
  return (bottom == 5 || bottom == 6) && (top >= 2 && top <= 4);
}
