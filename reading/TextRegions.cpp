#include "reading/TextRegions.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "Code/Vendrel/mscript.h"
#include "host/app/HostApp.h"
#include "platform/Choices.h"
#include "platform/Mem.h"
#include "platform/Time.h"
#include "reading/KeptMessages.h"
#include "reading/ReadingState.h"
#include "reading/TextBlockOcr.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"

namespace {

constexpr int kTable2[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};

std::atomic<int> g_textProgressSteps{0};

// One block of the reading progress done by the text step.
void AdvanceProgress() {
  g_textProgressSteps.fetch_add(1, std::memory_order_relaxed);
  updateGreyBlocks(-1);
}

// The page as the text step sees it: its bitmap, row length and size, and its resolution.
struct TextPage {
  const uint8_t* bits;
  int rowBytes;
  int W, H;
  int dpi;

  uint8_t Byte(int x, int y) const { return bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H; }
};

// Rows 1 to H - 3 counted by `counts` at column x; true when more than 30% of H - 3 count.
template <typename Counts>
bool MarginColumn(const TextPage& p, int x, Counts counts) {
  int rows = 0;
  for (int y = 1; y <= p.H - 3; ++y)
    if (counts(p.Byte(x, y))) ++rows;
  return int64_t(rows) * 100 > int64_t(p.H - 3) * 30;
}

// Left margin: the first column going left from the staves that is inked on more than 30% of the
// rows, plus 8; 1 when there is none.
int LeftMargin(const TextPage& p, int left0, int q) {
  for (int x = std::min(std::max(1, left0 - q), p.W - 2); x > 1; x -= 8)
    if (MarginColumn(p, x, [](uint8_t b) { return b != 0; })) return x + 8;
  return 1;
}

// Right margin: the first column going right from the staves whose byte is (nearly) solid on more
// than 30% of the rows, minus 8; W - 2 when there is none.
int RightMargin(const TextPage& p, int right0, int q) {
  for (int x = std::max(0, std::min(p.W - 2, right0 + q)); x < p.W - 2; x += 8)
    if (MarginColumn(p, x, [](uint8_t b) { return std::popcount(b) >= 7; })) return x - 8;
  return p.W - 2;
}

// A dark row: sampling every 16th column, the sampled byte and the next are (nearly) solid at more
// than 40% of the row's width.
bool DarkRow(const TextPage& p, int y) {
  int count = 0;
  for (int x = 0; x < p.W - 2; x += 16) {
    if (x / 8 + 1 >= p.rowBytes) break;
    if (std::popcount(p.Byte(x, y)) >= 7 && std::popcount(p.Byte(x + 8, y)) >= 7) count += 16;
  }
  return int64_t(count) * 100 > int64_t(p.W - 3) * 40;
}

// The first dark row going up from y (while y > 1); 1 when there is none.
int TopEdge(const TextPage& p, int y) {
  for (y = std::min(y, p.H - 1); y > 1; --y)
    if (DarkRow(p, y)) return y;
  return 1;
}

// The first dark row going down from y (while y < H - 1); H - 1 when there is none.
int BottomEdge(const TextPage& p, int y) {
  for (y = std::max(y, 0); y < p.H - 1; ++y)
    if (DarkRow(p, y)) return y;
  return p.H - 1;
}

// Text reading cannot go on for this read: the session's copy is switched off now, the preference
// on the main thread, in order with the task's events, and message 474 waits for the main thread.
void SwitchOffTextReading() {
  ReportReadingMessage(kMsgNoTextMemory);
  readSession.ReadText = 0;
  readSession.settings.readText = false;
  host::RunOnMainThread([] { ::ReadText = 0; });
}

// Step 1 ends here when text reading is off; step 2 fails here when the store cannot be had.
bool RenewShapeStore() {
  textStepStart = Time_Monotonic();
  Mem_Free(reinterpret_cast<void**>(&shapeCoord));
  if (!allocateShapeStore(reinterpret_cast<void**>(&shapeCoord), kShapeStoreBytes)) {
    shapeCoord = nullptr;
    SwitchOffTextReading();
    numShapes = 0;
    return false;
  }
  return true;
}

void SetFinderParameters(int rowsMinus1, int dpi) {
  numShapes = 0;
  setupGlobalPtrs();
  pratioadd = 100;
  minpixx = 0;
  minpixy = 0;
  // A page of one row has no ratio to speak of: it is taken as two rows rather than divided by 0.
  pratio = 6553600 / std::max(1, rowsMinus1);
  numletters = 0;
  Greg = outlTable;
  coords = shapeCoord;
  maxpixx = 4 * dpi / 3;
  maxpixy = dpi / 3;
}

// Step 9: the region left of each system, handed over when the system is complete.
bool HandOverSystemsLeft(const TextPage& p, const stave* staves, int n, int leftMargin, int m) {
  int top = std::max(1, stavetop(staves, 0) - p.dpi / 10);
  int bottom = std::min(p.H - 2, stavebottom(staves, 0) + p.dpi / 10);
  int left = staves[0].left;
  auto handOver = [&] {
    return findcharsb(p.bits, p.rowBytes / 4 - 1, leftMargin + m, top - m, left - m, bottom + m);
  };
  for (int i = 1; i < n; ++i) {
    if (staves[i].system == staves[i - 1].system) {
      left = std::min<int>(left, staves[i].left);
      bottom = stavebottom(staves, i);
    } else {
      if (!handOver()) return false;
      top = stavetop(staves, i);
      bottom = stavebottom(staves, i);
      left = staves[i].left;
    }
  }
  return handOver();
}

}  // namespace

bool AllocateShapeStore(void** anchor, long size) { return Mem_Alloc(anchor, size); }

int TextStepProgressCount() { return g_textProgressSteps.load(std::memory_order_relaxed); }

bool TakeTextRegion(const uint8_t*, int, int, int, int, int) { return true; }

int stavetop(const stave* staves, int i) {
  const stave& s = staves[i];
  return std::min({int(s.top), int(s.centreTop), int(s.rightTop)});
}

int stavebottom(const stave* staves, int i) {
  const stave& s = staves[i];
  return std::max({int(s.bottom), s.bottom + s.centreTop - s.top, s.bottom + s.rightTop - s.top});
}

void setupGlobalPtrs() {
  ignorelines = 0;
  std::copy(std::begin(kTable2), std::end(kTable2), table2);
}

bool FindTextOutlines(const uint8_t* bitmap, int rowWordsMinus1, int rowsMinus1, stave* staves, int& nStaves) {
  // Step 1: no boxes to pass over.
  static const uint16_t kNoFrames[4] = {};
  fcdelframes = kNoFrames;
  fcndelframes = 0;
  if (!readSession.ReadText) return true;

  // Step 2.
  if (!RenewShapeStore()) return true;

  // Step 3. The page's size is kept within its bitmap.
  TextPage p{bitmap, (rowWordsMinus1 + 1) * 4, 0, 0, readScan.scannedDpi};
  p.W = std::min(int(readScan.imageInfo.width), p.rowBytes * 8);
  p.H = std::min(int(readScan.imageInfo.height), rowsMinus1 + 1);
  SetFinderParameters(rowsMinus1, p.dpi);
  const int n = nStaves;
  const int m = p.dpi / 50, q = p.dpi / 4;

  // Steps 4 and 5: the margins, the top, and the region above the first stave.
  int leftMargin = 1, rightMargin = p.W - 2;
  if (n > 0 && p.W > 2 && p.H > 2) {
    int left0 = staves[0].left, right0 = staves[0].right;
    for (int i = 1; i < n; ++i) {
      left0 = std::min<int>(left0, staves[i].left);
      right0 = std::max<int>(right0, staves[i].right);
    }
    leftMargin = LeftMargin(p, left0, q);
    rightMargin = RightMargin(p, right0, q);
    const int top = TopEdge(p, stavetop(staves, 0) - m);
    if (!findcharsb(bitmap, rowWordsMinus1, leftMargin, top, rightMargin, stavetop(staves, 0))) return false;
  }

  // Step 6.
  minpixx = 0;
  minpixy = 0;
  maxpixx = p.dpi;
  maxpixy = q;
  if (n == 1) AdvanceProgress();

  // Step 7: between staves.
  for (int i = 1; i < n; ++i) {
    if (i == n / 2) AdvanceProgress();
    const stave& a = staves[i - 1];
    const stave& b = staves[i];
    if (!findcharsb(bitmap, rowWordsMinus1, std::min(a.left, b.left) + m, stavebottom(staves, i - 1),
                    std::max(a.right, b.right) - m, stavetop(staves, i)))
      return false;
  }

  if (n > 0 && p.W > 2 && p.H > 2) {
    // Step 8: below the last stave.
    const int bottom = BottomEdge(p, stavebottom(staves, n - 1) + m);
    if (!findcharsb(bitmap, rowWordsMinus1, leftMargin, stavebottom(staves, n - 1), rightMargin, bottom))
      return false;
    // Step 9: left of each system.
    if (!HandOverSystemsLeft(p, staves, n, leftMargin, m)) return false;
  }

  // Step 10.
  numShapes = numletters;
  AdvanceProgress();
  return true;
}

bool ReadTextOutlines(const uint8_t*, const uint8_t*, int, int, stave*, int, text16*, int32_t*, text256*, int32_t*) {
  return true;
}

bool FindPageTexts(const uint8_t* work, int rowWordsMinus1, int lastRow, stave* staves, int nStaves,
                   text16* shortTexts, int32_t* nShort, text256* longTexts, int32_t* nLong) {
  int n = nStaves;
  if (!FindTextOutlines(work, rowWordsMinus1, lastRow, staves, n)) return false;
  return ReadTextOutlines(work, nullptr, rowWordsMinus1, 0, staves, n, shortTexts, nShort, longTexts, nLong);
}

bool Vendrel_FindText(text16*, int, text256*, int) {
  const int systems = mscript_nofsystems(0);
  for (int s = 0; s < systems; ++s) (void)mscript_nofstavesinsystem(0, s);
  return true;
}

bool Vendrel_AddGeneralText(int, int, text16*, int32_t*, text256*, int32_t*, int) { return true; }
bool Vendrel_AddLyricText(int, int, text16*, int32_t*, text256*, int32_t*, int) { return true; }
bool Vendrel_AddDynamicText(int, int, text16*, int32_t*, text256*, int32_t*, int) { return true; }
bool Vendrel_AddFlowControlText(int, int, text16*, int32_t*, text256*, int32_t*, int) { return true; }
bool Vendrel_AddFloatingSymbolText(int, int, text16*, int32_t*, text256*, int32_t*, int) { return true; }

bool processText(FULLTEXTBLOCK*, TLINEDATA*, int, stave*, int, text16*, int, text256*, int) { return true; }
