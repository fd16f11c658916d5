// bench_rhythm: the cost of the rhythm correction and of finishing a page.
//
//   bench_rhythm [systems]
//
// 1. correctRhythm on one worst-case bar: 4/4 with sixteen groups of three beamed semiquavers and
//    a crotchet (every group could be a triplet, so the search runs out of its call budget) and
//    small notes in a second voice, so that every leaf of the search runs the voice search again.
//    The bar fills its 4/4, so on the page no signature is revived and every bar is searched in
//    full, in the vote and in the correction.
// 2. FinishPage on a page of 12 staves x 13 systems (or as given) x 20 such bars.
// Prints the time per bar and the peak heap in use (counted by this program's operator new).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "assembly/ChannelWriter.h"
#include "assembly/PageFinish.h"
#include "assembly/RhythmCorrection.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

// ---- heap counting ----

namespace {
std::atomic<size_t> g_inUse{0}, g_peak{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* counted(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) return nullptr;
  *static_cast<size_t*>(p) = n;
  const size_t now = g_inUse += n;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + kHeader;
}

void uncounted(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - kHeader;
  g_inUse -= *reinterpret_cast<size_t*>(base);
  std::free(base);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

// ---- the bar ----

namespace {

void note(std::vector<uint8_t>& b, int value, int voice, bool beamed, bool start, bool small,
          bool together, bool down, int line) {
  b.push_back(uint8_t((1 << 3) | 4));
  b.push_back(uint8_t((together ? 1 : 0) | (value << 2)));
  b.push_back(0);
  b.push_back(small ? 0x80 : 0);
  b.push_back(uint8_t((voice << 3) | (down ? 0x20 : 0) | (beamed ? 0x40 : 0) | (start ? 0x80 : 0)));
  b.push_back(uint8_t(line));
}

// Sixteen beamed groups of three semiquavers and a crotchet; every third group has a small
// crotchet below it.
std::vector<uint8_t> worstBar() {
  std::vector<uint8_t> b;
  b.push_back(0x03);
  b.push_back(0x80);  // hidden signature placeholder
  for (int g = 0; g < 16; ++g)
    for (int i = 0; i < 3; ++i) {
      note(b, 3, 0, true, i == 0, false, false, false, 20 + i);
      if (i == 0 && g % 3 == 0) note(b, 5, 1, false, false, true, true, true, 10);
    }
  note(b, 5, 0, false, false, false, false, false, 20);
  return b;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int systems = argc > 1 ? std::atoi(argv[1]) : 13;
  readSession.AdvancedCorrection = 1;
  CurrentScoreVersion = OutputScoreVersion;
  const std::vector<uint8_t> bar = worstBar();

  // 1. One bar.
  {
    const int runs = 5;
    std::vector<uint8_t> buf(bar.size() * 2 + 512);
    g_peak = g_inUse.load();
    const size_t base = g_inUse;
    const auto t0 = std::chrono::steady_clock::now();
    int calls = 0;
    int32_t end = 0;
    for (int r = 0; r < runs; ++r) {
      std::copy(bar.begin(), bar.end(), buf.begin());
      end = correctRhythm(buf.data(), 0, int32_t(bar.size()), int32_t(buf.size() - bar.size()), -1, 4, 5, 1);
      calls = nMNRCalls;
    }
    const double t = seconds(std::chrono::steady_clock::now() - t0) / runs;
    std::printf("correctRhythm, worst-case bar of %zu bytes: %.2f ms per bar, %d search calls (budget %d), "
                "bar %d -> %d bytes, peak heap %.1f KB\n",
                bar.size(), t * 1000, calls, kRhythmCallBudget, int(bar.size()), int(end),
                double(g_peak - base) / 1024);
  }

  // 2. A page of 12 staves.
  {
    const int staves = 12, barsPerSystem = 20;
    readScan.nObjectRects = 0;
    setPageChannelCount(staves + 1);
    for (int c = 1; c <= staves; ++c) {
      std::vector<uint8_t> ch;
      for (int s = 0; s < systems; ++s) {
        if (s == 0) {
          ch.push_back(uint8_t((4 << 3) | 3));
          ch.push_back(5);
        }
        for (int b = 0; b < barsPerSystem; ++b) {
          ch.insert(ch.end(), bar.begin(), bar.end());
          ch.push_back(0x00);
        }
        ch.push_back(kEndOfSystem);
      }
      if (!MoreManMemT(c, int32_t(ch.size()) + 64)) return 1;
      std::memcpy(manuscriptAreaT[c], ch.data(), ch.size());
      manuscriptPtrT[c] = int32_t(ch.size());
    }
    g_peak = g_inUse.load();
    const size_t base = g_inUse;
    const auto t0 = std::chrono::steady_clock::now();
    FinishPage();
    const double t = seconds(std::chrono::steady_clock::now() - t0);
    const int bars = staves * systems * barsPerSystem;
    std::fflush(stdout);
    std::printf("FinishPage, %d staves x %d systems x %d bars: %.2f s, %.2f ms per bar, peak heap %.1f KB "
                "(beyond the channels), %d bars corrected, %d grown\n",
                staves, systems, barsPerSystem, t, t * 1000 / bars, double(g_peak - base) / 1024,
                g_finishPageReport.correctedBars, g_finishPageReport.grownBars);
  }
  return 0;
}
