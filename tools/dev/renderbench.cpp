// The time the score renderer takes to redraw the first page of the densest test pieces (their
// perfectly read channels) into an off-screen window, and a measuring pass of it, at zoom 1.33
// and 2, with the peak memory of the process; then the rhythm checker's walk over a score of 20
// pages (the first piece's first page twenty times) and a redraw with and without its marks.
//   renderbench [PIECE_FOLDER...]   (default: tests/data/pages/10-orchestra and 14-piano-etude)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ScoreMemory.h"
#include "host/app/HostApp.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "platform/Choices.h"
#include "platform/Gfx.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/MusicFont.h"
#include "render/PageRenderer.h"
#include "render/RhythmChecker.h"
#include "render/ScoreRenderer.h"
#include "support/GroundTruthChannels.h"

namespace {

constexpr int kRepeats = 20;

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool Install(const gtchannels::Piece& piece) {
  g_Document.clear();
  bool ok = true;
  gtchannels::InstallPiece(piece, g_Document, [&](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    if (!MoreManMem(c, int32_t(bytes.size()))) {
      ok = false;
      return;
    }
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  openScan.nObjectRects = 0;
  CurrentPage = 1;
  StaveSize = 24;
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  return ok;
}

// Times `passes` runs of RedrawOutput into a window of w x h pixels; the mean in milliseconds.
double TimeRedraw(int w, int h, bool measuring) {
  Rect bounds;
  SetRect(&bounds, 0, 0, short(w), short(h));
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  GWorldPtr window = nullptr;
  if (NewGWorld(&window, 32, &bounds, nullptr, nullptr, 0) != noErr || !window) return -1;
  SetGWorld(window, nullptr);
  WinSizeX = w;
  Rect rect;
  SetRect(&rect, 0, 0, short(w - 1), short(h - 1));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) {
    BlankDraw = measuring;
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  }
  double ms = Milliseconds(std::chrono::steady_clock::now() - start) / kRepeats;
  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(window);
  return ms;
}

// Makes the installed score's first page into a score of `pages` copies of it.
bool RepeatFirstPage(int pages) {
  const int channels = openScan.scoreStaves;
  for (int c = 0; c < channels; ++c) {
    if (!manuscriptArea[c]) continue;
    const int32_t from = PagePtr[c];
    const int32_t to = NumPages > 1 ? PagePtr[kChannelSlots + c] : manuscriptPtr[c] - 1;  // less the end of data
    std::vector<uint8_t> page(manuscriptArea[c] + from, manuscriptArea[c] + to);
    std::vector<uint8_t> all;
    for (int p = 0; p < pages; ++p) {
      PagePtr[p * kChannelSlots + c] = int32_t(all.size());
      all.insert(all.end(), page.begin(), page.end());
    }
    PagePtr[pages * kChannelSlots + c] = int32_t(all.size());
    all.push_back(0x90);
    if (!MoreManMem(c, int32_t(all.size()) - manuscriptPtr[c] + 16)) return false;
    std::memcpy(manuscriptArea[c], all.data(), all.size());
    manuscriptPtr[c] = int32_t(all.size());
  }
  NumPages = pages;
  return true;
}

void RhythmFigures(const std::filesystem::path& folder) {
  gtchannels::Piece piece;
  std::string error;
  if (!gtchannels::ConvertPiece(folder, piece, error) || !Install(piece) || !RepeatFirstPage(20)) {
    std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.c_str());
    return;
  }
  static BadTimingPos positions[kMaxBadBars];
  int bars = 0, faults = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) rhythm::reportBadTiming(false, &bars, &faults, nullptr, -1, positions);
  double walk = Milliseconds(std::chrono::steady_clock::now() - start) / kRepeats;
  std::printf("rhythm check, %s page 1 x 20: %d bars, %d faulty, %.3f ms\n", folder.filename().string().c_str(), bars,
              faults, walk);
  CScoreRenderer::m_ZoomFactor = 1.33;
  CurrentPage = 1;
  for (bool marks : {false, true}) {
    DrawBeatCount = marks;
    std::printf("redraw of page 1 %s beat marks: %.2f ms\n", marks ? "with" : "without", TimeRedraw(1200, 1600, false));
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  GFX_Setup();
  CMusicFont::InitSymbols();
  std::vector<std::filesystem::path> pieces;
  for (int i = 1; i < argc; ++i) pieces.emplace_back(argv[i]);
  if (pieces.empty()) {
    std::filesystem::path pages = std::filesystem::path(KANTELO_SOURCE_DIR) / "tests/data/pages";
    pieces = {pages / "10-orchestra", pages / "14-piano-etude"};
  }
  std::printf("%-18s %5s %10s %12s %14s\n", "piece (page 1)", "zoom", "objects", "redraw ms", "measuring ms");
  for (const auto& folder : pieces) {
    gtchannels::Piece piece;
    std::string error;
    if (!gtchannels::ConvertPiece(folder, piece, error) || !Install(piece)) {
      std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.c_str());
      return 1;
    }
    for (double zoom : {1.33, 2.0}) {
      CScoreRenderer::m_ZoomFactor = zoom;
      // The page's extent from a measuring pass sizes the window.
      double measuring = TimeRedraw(800, 800, true);
      int right = 0, bottom = 0;
      for (int i = 0; i < drawndata.count; ++i) {
        right = std::max<int>(right, drawndata.rows[i].x1);
        bottom = std::max<int>(bottom, drawndata.rows[i].y1);
      }
      int w = std::min(int((right + 40) * zoom), 4000), h = std::min(int((bottom + 40) * zoom), 6000);
      double redraw = TimeRedraw(w, h, false);
      std::printf("%-18s %5.2f %10d %12.2f %14.2f\n", folder.filename().string().c_str(), zoom, int(drawndata.count),
                  redraw, measuring);
    }
  }
  RhythmFigures(pieces.front());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
