#include "shell/PerformanceMode.h"

#include <algorithm>

#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreWindowHooks.h"
#include "host/controls/Controls.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/CarbonWindow.h"
#include "platform/WindowLayer.h"
#include "records/ReadingFlags.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/DragZoom.h"
#include "shell/ScannedWindow.h"
#include "shell/ScoreFrame.h"
#include "shell/Scrolling.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace performance {
namespace {

// The score window's button bar: the score is drawn this far below the window's top.
constexpr int kButtonBar = 26;
constexpr double kMaxZoom = 1.5;

bool Real(WindowRef window) { return window && !IsPseudoWindow(window); }

void ClientSize(int* width, int* height) {
  Rect client{};
  GetClientRect(outputWin, &client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
}

// The system of drawn stave row `row` (the page's stave of that index); a row without a stave
// of the page is a system of its own.
int SystemOf(int row) {
  if (row >= 0 && row < pagenstaves && row < kPageMaxStaves) return pagestaves[row].system;
  return -1 - row;
}

// The zoom at which the tallest system of the page (with room above and below) and the page's
// width fit the window, at most 1.5. A page without a stave size or a page width cannot be
// measured: it keeps the zoom that fits the page to the window.
double PageZoom(int width, int height) {
  if (StaveSize <= 0 || openScan.pageWidth <= 0)
    return std::clamp(FitToWindowZoomForPage(), kScoreZoomMin, kMaxZoom);
  const double unit = mm0_1topix();
  const double widthZoom = width / (openScan.pageWidth * unit + 1);
  int tallest = 0, systemTop = 0, previous = 0;
  const int rows = std::min<int>({ndstaves, kDrawnStaves, std::max<int>(pagenstaves, 0)});
  for (int i = 0; i < rows; ++i) {
    if (i == 0 || pagestaves[i].system != previous) systemTop = dstavey1[i];
    previous = pagestaves[i].system;
    tallest = std::max(tallest, dstavey2[i] - systemTop);
  }
  const double fitHeight = tallest + 100 * unit;
  const double zoom = fitHeight != 0 ? std::min(height / fitHeight, widthZoom) : widthZoom;
  return std::min(zoom, kMaxZoom);
}

// Centres the current section in the window and redraws it.
void ShowSection() {
  const int s = std::clamp(g_PerformanceCurrentSection, 0, kMaxPerformanceSections - 1);
  const int first = std::clamp(g_PerformanceStartStave[s], 0, kDrawnStaves - 1);
  const int last = std::clamp(g_PerformanceEndStave[s], first, kDrawnStaves - 1);
  int left = dstavexst[first], right = dstavexen[first];
  for (int row = first; row <= last; ++row) {
    left = std::min(left, dstavexst[row]);
    right = std::max(right, dstavexen[row]);
  }
  // A score without page images draws its staves out to the window's width, which in this mode
  // holds the window's own width as well: the page's width ends them.
  if (StaveSize > 0 && openScan.pageWidth > 0) right = std::min(right, int(openScan.pageWidth * mm0_1topix()));
  if (right <= left) right = left + 1;
  const int top = dstavey1[first], bottom = dstavey2[last] + 40;
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  int width = 0, height = 0;
  ClientSize(&width, &height);
  outputHScroll = int32_t(left * z - (width - (right - left) * z) / 2);
  outputVScroll = int32_t(top * z + kButtonBar - (height - (bottom - top) * z) / 2);
  if (Real(outputWin)) Window_ForceWholeRedraw(outputWin);
}

}  // namespace

int BuildSections(int drawn, const int* top, const int* bottom, const int* system, int height, int32_t start[],
                  int32_t end[], int32_t scroll[]) {
  if (drawn <= 0) return 0;
  int count = 0, share = drawn;
  for (int s = 0; s < drawn && count < kMaxPerformanceSections;) {
    // The rows from s that fit below the section's top.
    int fit = 0;
    while (s + fit < drawn && bottom[s + fit] + 20 < top[s] - 20 + height) ++fit;
    if (count == 0) {
      // The fewest sections whose share of the rows fits; none qualifies when not even one row
      // fits or more than eight would be needed: eight, the last running to the page's end.
      int k = 0;
      for (int n = 1; n <= kMaxPerformanceSections && k == 0; ++n)
        if (fit >= 1 && drawn / n <= fit) k = n;
      share = std::max(1, drawn / (k ? k : kMaxPerformanceSections));
    }
    int e = std::min(drawn, s + share);  // one past the section's last row
    while (e < drawn && e - s < fit && system[e - 1] == system[e]) ++e;
    if (e < drawn && system[e - 1] == system[e]) {
      // Cut back to the last whole system; a system alone longer than the share stays whole.
      int cut = e;
      while (cut > s && system[cut - 1] == system[cut]) --cut;
      if (cut > s) {
        e = cut;
      } else {
        e = s + 1;
        while (e < drawn && system[e] == system[s]) ++e;
      }
    }
    if (count == kMaxPerformanceSections - 1) e = drawn;
    start[count] = s;
    end[count] = e - 1;
    scroll[count] = top[s] - 20;
    ++count;
    s = e;
  }
  return count;
}

bool setUpPerformanceParametersForCurrentPage(int step) {
  // 1. A page without staves: one section of every drawn row.
  const int drawn = std::clamp<int>(ndstaves, 0, kDrawnStaves);
  if (pagenstaves <= 0 || drawn == 0) {
    g_PerformanceSectionsInPage = 1;
    g_PerformanceCurrentSection = 0;
    g_PerformanceStartStave[0] = 0;
    g_PerformanceEndStave[0] = std::max(0, drawn - 1);
    g_PerformanceScrollPosition[0] = 0;
    if (step == 1 || step == -1) ShowSection();
    return step == 1 || step == -1;
  }
  // 2. The sections made afresh.
  if (step == 1 || step == -1) {
    int top[kDrawnStaves], bottom[kDrawnStaves], system[kDrawnStaves];
    for (int i = 0; i < drawn; ++i) {
      top[i] = findMinDrawnCoordForStave(i);
      bottom[i] = findMaxDrawnCoordForStave(i);
      system[i] = SystemOf(i);
    }
    int width = 0, height = 0;
    ClientSize(&width, &height);
    const double z = CScoreRenderer::GetAbsoluteZoomFactor();
    const int documentHeight = z > 0 ? int(height / z) : height;
    g_PerformanceSectionsInPage = BuildSections(drawn, top, bottom, system, documentHeight, g_PerformanceStartStave,
                                                g_PerformanceEndStave, g_PerformanceScrollPosition);
  }
  // 3. The section to show.
  const int last = std::max(0, g_PerformanceSectionsInPage - 1);
  switch (step) {
    case 1: g_PerformanceCurrentSection = 0; break;
    case -1: g_PerformanceCurrentSection = last; break;
    case 2:
      if (g_PerformanceCurrentSection >= last) return false;
      ++g_PerformanceCurrentSection;
      break;
    case -2:
      if (g_PerformanceCurrentSection <= 0) return false;
      --g_PerformanceCurrentSection;
      break;
    default: return false;
  }
  // 4. Centred and drawn.
  ShowSection();
  return true;
}

void setupNewPageForPerformance(int start) {
  // 1. The page's data, and its rows measured.
  updateOutImage(true, true);
  ReCalculateOutimageHeight(true);
  // 2. and 3. The zoom.
  int width = 0, height = 0;
  ClientSize(&width, &height);
  CScoreRenderer::SetAbsoluteZoomFactor(PageZoom(width, height), false);
  // 4. From the page's top, the strip off; the sections; the page drawn at once.
  outputHScroll = outputVScroll = 0;
  ReCalculateOutimageHeight(true);
  setUpPerformanceParametersForCurrentPage(start);
  if (Real(outputWin)) UpdateWindowNow(outputWin);
}

void setPerformanceOnMenu() {}

void performanceModeOn() {
  if (g_PerformanceMode || !Real(performanceWin)) return;
  g_PerformanceMode = true;
  nedmults = 0;
  editrectn = -1;
  origOutputWin = outputWin;
  origPage = CurrentPage;
  origHScroll = outputHScroll;
  origVScroll = outputVScroll;
  outputWin = performanceWin;
  currStave = -1;
  selrectn = -1;
  for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin, mainWin, outputBar, outimageWin, viewpagesPane})
    if (Real(w)) HideWindow(w);
  if (Real(origOutputWin)) HideWindow(origOutputWin);
  HideMenuBar();
  const Rect screen = HostMainScreenBounds();
  SetWindowPos(performanceWin, 0, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(performanceWin);
  origZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  SelectWindow(performanceWin);
  HideCursor();
  setupNewPageForPerformance(1);
}

void performanceModeOff() {
  if (!g_PerformanceMode) return;
  if (Real(performanceWin)) HideWindow(performanceWin);
  g_PerformanceMode = false;
  outputWin = origOutputWin;
  ShowMenuBar();
  ShowCursor();
  if (ViewToolbar && Real(mainWin)) ShowWindow(mainWin);
  if (Real(viewpagesPane)) ShowWindow(viewpagesPane);
  // The score window's set is made afresh where the score window stood.
  Rect place{};
  const bool placed = Real(outputWin);
  if (placed) GetWindowRect(outputWin, &place);
  if (Real(outputBar)) KillControls(outputBar);
  if (Real(outputWin)) KillControls(outputWin);
  outputWinData[0] = outputWinData[1] = nullptr;
  for (WindowRef w : {detailWin, rhythmerrorWin, paletteWin, outimageWin, outputBar, outputWin})
    if (Real(w)) FW_DisposeWindow(w);
  detailWin = rhythmerrorWin = paletteWin = outimageWin = outputBar = nullptr;
  outputWin = reinterpret_cast<WindowRef>(1);
  CreateOutput();
  if (!Real(outputWin)) return;
  if (placed)
    SetWindowPos(outputWin, 0, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  scoreframe::setOutputWindowTitle(manscrptPath);
  CurrentPage = origPage;
  scoreframe::fillPageNum();
  FirstRedraw = true;
  redobarlinex = true;
  pagestore::setPTimeSig();
  scoreframe::setOutputSize(false);
  ReCalculateOutimageHeight(true);
  CScoreRenderer::SetAbsoluteZoomFactor(origZoomFactor, true);
  // The view as it was, once the new window's extent is set: before that its scroll bars have no
  // range and would hold the view at the page's top left corner.
  for (auto [bar, value] : {std::pair{outputWinData[1], origHScroll}, std::pair{outputWinData[0], origVScroll}}) {
    if (!bar) continue;
    SetControl32BitValue(bar, value);
    HandleScroll(outputWin, bar, kPartThumb);
  }
}

void togglePerformanceMode() {
  if (g_PerformanceMode)
    performanceModeOff();
  else
    performanceModeOn();
}

bool KeyPress(int32_t* block, void*) {
  if (!reading) KeyPressed(block);
  return true;
}

bool PtrEnter(WindowRef window) {
  if (reading) return true;
  if (window && window == scannedWin) scanned::enterScanned();
  else if (window && window == outputWin) scoreframe::enterOutput();
  return true;
}

bool PtrLeave(WindowRef window) {
  if (reading) return true;
  if (window && window == scannedWin) scanned::leaveScanned();
  else if (window && window == outputWin) scoreframe::leaveOutput();
  return true;
}

}  // namespace performance

void InstallPerformanceMode() {
  PerformanceMode.set([](int) { performance::togglePerformanceMode(); });
  ::PtrEnter.set([](WindowRef window) { performance::PtrEnter(window); });
  ::PtrLeave.set([](WindowRef window) { performance::PtrLeave(window); });
}
