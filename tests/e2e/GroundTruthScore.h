// A score file made in the test process from a committed test piece's ground-truth channels, for
// a whole-program run to open: the channels installed into the score document, the page size of
// an A4 page at 0.2 mm, and the file written by the program's own score-file writer.
//
// Optionally one object of one channel is left out (a bar made short on purpose), and each page
// gets the stave table of its clean 300-dpi page truth, stored as the page store keeps a score
// page's data: the rows then know their systems, as on a page that was read. Such a score is laid
// out as a read page is: each stave row starts with a stave-start object at its place on the
// page, and the score's stave size is the page's. StorePageImages puts the pages' images into a
// run's page store, where the program looks for a page before it uses the page's stave table.
//
// The document stays installed after writing, for the caller to measure; g_Document.clear()
// ends it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "pages/PageData.h"
#include "pages/PageDataParse.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/GroundTruth.h"
#include "support/GroundTruthChannels.h"

namespace gtscore {

// An object of a channel left out of the score: its channel and its offset in the channel's
// ground-truth bytes (-1: nothing is left out).
struct LeftOut {
  int channel = -1;
  int32_t offset = -1;
};

struct ScoreOptions {
  LeftOut leftOut;
  // Each page keeps the stave table of its page truth (page store folders from `firstFolder` on),
  // and its stave rows their places on the page.
  bool pageStaves = false;
  int firstFolder = 0x40;
};

// The stave table of a clean 300-dpi page truth in the record's terms: page pixels, the systems
// counted from 0, five-line staves with their line gap and thickness.
inline std::vector<StaveData> PageStaves(const groundtruth::PageTruth& page) {
  std::vector<StaveData> staves;
  for (const groundtruth::Stave& truth : page.staves) {
    if (truth.lines.empty()) continue;
    double left = 1e9, right = -1e9;
    for (const groundtruth::Segment& line : truth.lines) {
      left = std::min({left, line.x0, line.x1});
      right = std::max({right, line.x0, line.x1});
    }
    StaveData s{};
    s.left = int16_t(std::lround(left));
    s.right = int16_t(std::lround(right));
    s.top = int16_t(std::lround(truth.lines.front().y0));
    s.bottom = int16_t(std::lround(truth.lines.back().y0));
    s.system = int16_t(truth.system - 1);
    s.lines = int16_t(truth.lines.size());
    s.thickness = int16_t(std::max(1L, std::lround(truth.thickness)));
    s.centreX = int16_t((s.left + s.right) / 2);
    s.centreTop = s.top;
    s.rightTop = s.top;
    s.gap = truth.spacing;
    s.innerRight = s.innerLeft = -1;
    staves.push_back(s);
  }
  return staves;
}

// The page id and score id that page `page` (from 1) of a written score gets.
inline int32_t PageId(int page) { return 0x4B540000 + page; }
inline int32_t ScorePageId(int page) { return 0x4B530000 + page; }

// The file name, without its extension, of the clean 300-dpi picture of page `page` and its truth.
inline std::string CleanPageLeaf(const gtchannels::Piece& piece, int page) {
  return piece.name + "-p" + std::to_string(page) + "-300-clean";
}

// Page pixels at `dpi` to the score's page units of 0.2 mm.
inline int PageUnits(double pixels, int dpi) { return int(std::lround(pixels * 127.0 / dpi)); }

// The stave size of a page in page units: the average height of its five-line staves, cut to a
// whole unit as reading a page sets it.
inline int PageStaveSize(const groundtruth::PageTruth& page) {
  double sum = 0;
  int count = 0;
  for (const groundtruth::Stave& truth : page.staves) {
    if (truth.lines.size() != 5) continue;
    sum += truth.lines.back().y0 - truth.lines.front().y0;
    ++count;
  }
  return count == 0 || page.dpi <= 0 ? 0 : int(sum / count * 127.0 / page.dpi);
}

// Where a stave's top line begins on its page, in page units.
inline std::pair<int, int> StavePlace(const groundtruth::Stave& stave, int dpi) {
  double left = 1e9;
  for (const groundtruth::Segment& line : stave.lines) left = std::min({left, line.x0, line.x1});
  return {PageUnits(left, dpi), PageUnits(stave.lines.front().y0, dpi)};
}

// The stave-start object of a stave row: where the stave's top line begins on the page, in page
// units (class 7, subtype 16, a 16-bit length field of 4).
inline std::vector<uint8_t> StaveStartBytes(int x, int y) {
  return {uint8_t(16 << 3 | kClassText), 4, 0, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
}

// Puts a stave-start object at the head of each of the channel's stave rows that the page truths
// show: at each page's start and after each end of system, unless the row is empty (an end mark
// follows at once). `pages`[p] is the truth of page p + 1; channel `c` is staff c of the truths.
// Returns the offsets (in `bytes` as given) where objects went in, in order.
inline std::vector<int32_t> AddStaveStarts(std::vector<uint8_t>& bytes, int c, uint8_t version,
                                           const std::vector<groundtruth::PageTruth>& pages) {
  std::vector<int32_t> at;
  std::vector<std::vector<uint8_t>> objects;
  size_t page = 0;
  int system = 1;
  bool rowStart = true;
  ChannelWalker walker(bytes.data(), int32_t(bytes.size()), version);
  while (!walker.atEnd()) {
    const uint8_t first = walker.object()[0];
    if (rowStart && !isStructureMark(first) && page < pages.size()) {
      const groundtruth::PageTruth& truth = pages[page];
      for (const groundtruth::Stave& stave : truth.staves)
        if (stave.system == system && stave.staff == c && !stave.lines.empty()) {
          at.push_back(walker.offset());
          const auto [x, y] = StavePlace(stave, truth.dpi);
          objects.push_back(StaveStartBytes(x, y));
          break;
        }
    }
    rowStart = false;
    if (first == kEndOfSystem) {
      ++system;
      rowStart = true;
    } else if (first == kEndOfPage) {
      ++page;
      system = 1;
      rowStart = true;
    }
    if (!walker.next()) break;
  }
  for (size_t i = at.size(); i-- > 0;) bytes.insert(bytes.begin() + at[i], objects[i].begin(), objects[i].end());
  return at;
}

// The bytes of a score page's data file (see pages/PageData.h for the layout) holding `staves`
// without line tables and without object boxes, and the page size in units of 0.2 mm.
inline std::vector<uint8_t> PageDataBytes(const std::vector<StaveData>& staves, int32_t scoreId, int32_t width,
                                          int32_t height) {
  std::vector<uint8_t> out;
  auto put32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  };
  put32(kPageDataVersion * 256 + int32_t(staves.size()));
  for (const StaveData& s : staves) {
    for (int v : {int(s.left), int(s.right), int(s.top), int(s.bottom), int(s.slope), int(s.system), int(s.lines),
                  int(s.thickness), int(s.centreX), int(s.centreTop), int(s.rightTop), int(s.kind)})
      put32(v);
    uint64_t bits = 0;
    std::memcpy(&bits, &s.gap, sizeof bits);
    for (int k = 0; k < 8; ++k) out.push_back(uint8_t(bits >> (8 * k)));
    put32(0);  // no line table
    put32(s.innerRight);
    put32(s.innerLeft);
  }
  put32(0);  // no object boxes
  put32(scoreId);
  put32(width);
  put32(height);
  put32(0);  // page offset
  put32(0);
  return out;
}

// Writes the score of `piece` (from gtchannels::ConvertPiece of `pieceFolder`) to `file`.
inline bool WriteScore(const gtchannels::Piece& piece, const std::filesystem::path& pieceFolder,
                       const std::filesystem::path& file, const ScoreOptions& options, std::string* error) {
  g_Document.clear();
  std::vector<groundtruth::PageTruth> truths;
  if (options.pageStaves) {
    if (piece.score->version() < 3) {
      *error = "stave-start objects need a score of version 3 or later";
      return false;
    }
    for (int p = 1; p <= piece.pages && p <= kMaxPages; ++p) {
      truths.emplace_back();
      if (!groundtruth::ReadPageTruth(pieceFolder / (CleanPageLeaf(piece, p) + ".txt"), truths.back(), *error))
        return false;
    }
  }
  bool filled = true;
  int32_t removedAt = -1, removed = 0;
  // Per channel, where stave-start objects went in (offsets after the left-out object went).
  std::vector<std::vector<int32_t>> added(kChannelSlots);
  gtchannels::InstallPiece(piece, g_Document, [&](int c, const chanfix::Bytes& given) {
    if (given.empty()) return;
    chanfix::Bytes bytes = given;
    if (c == options.leftOut.channel) {
      const int32_t at = options.leftOut.offset;
      const int32_t length = at >= 0 && at < int32_t(bytes.size())
                                 ? objectLengthWithin(bytes.data() + at, int32_t(bytes.size()) - at, piece.score->version())
                                 : -1;
      if (length <= 0) {
        filled = false;
        return;
      }
      bytes.erase(bytes.begin() + at, bytes.begin() + at + length);
      removedAt = at;
      removed = length;
    }
    if (!truths.empty() && c >= 1 && c < kChannelSlots)
      added[size_t(c)] = AddStaveStarts(bytes, c, piece.score->version(), truths);
    if (!MoreManMem(c, int32_t(bytes.size()) + 16)) {
      filled = false;
      return;
    }
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  if (!filled) {
    *error = "the channels could not be filled";
    return false;
  }
  // The page starts after the left-out object move back with the bytes.
  if (removed > 0)
    for (int p = 0; p <= kMaxPages; ++p) {
      int32_t& start = g_Document.PagePtr[p * kChannelSlots + options.leftOut.channel];
      if (start > removedAt) start -= removed;
    }
  // A page start moves on by the stave starts put in before it; one put in at a page's start
  // belongs to that page.
  for (int c = 1; c < kChannelSlots; ++c)
    for (int p = 0; p <= kMaxPages && !added[size_t(c)].empty(); ++p) {
      int32_t& start = g_Document.PagePtr[p * kChannelSlots + c];
      const auto before = std::lower_bound(added[size_t(c)].begin(), added[size_t(c)].end(), start);
      start += int32_t(before - added[size_t(c)].begin()) * 7;
    }
  g_Document.DocPageSizeX = 1050;
  g_Document.DocPageSizeY = 1485;
  // Without stave places the program lays the staves out at a stave size of its own; with them
  // the stave size is the largest of the pages', as reading the pages sets it.
  int pageStaveSize = 0;
  for (const groundtruth::PageTruth& truth : truths) pageStaveSize = std::max(pageStaveSize, PageStaveSize(truth));
  g_Document.StaveSize = pageStaveSize > 0 ? std::min(pageStaveSize, 255) : 24;
  g_Document.StaveWidth = 900;
  setPageStats(g_Document);
  g_Document.CurrentPage = 1;
  openScan.scoreStaves = piece.score->channelCount();
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  // No boxes, no page staves and no page offsets of the page shown, whatever page an earlier score
  // showed (a read page shown in this process leaves its own): the score file takes each page's
  // data from the page store.
  openScan.nObjectRects = 0;
  openScan.nStaves = 0;
  openScan.pageOffsetX = openScan.pageOffsetY = 0;
  pagenstaves = 0;
  if (options.pageStaves) {
    initialiseDadodOdavaFolder(false);
    for (int p = 1; p <= int(truths.size()); ++p) {
      const groundtruth::PageTruth& truth = truths[size_t(p - 1)];
      const std::vector<StaveData> staves = PageStaves(truth);
      const int32_t pageId = PageId(p), scoreId = ScorePageId(p);
      const std::vector<uint8_t> data = PageDataBytes(staves, scoreId, g_Document.DocPageSizeX, g_Document.DocPageSizeY);
      // The program reads the bytes back as the stave table they were made from.
      auto parsed = std::make_unique<PageDataContents>();
      if (!ParsePageData(std::vector<unsigned char>(data.begin(), data.end()), *parsed) ||
          parsed->staveCount != int(staves.size())) {
        *error = "the page data of page " + std::to_string(p) + " does not read back";
        return false;
      }
      const int folder = options.firstFolder + p - 1;
      writePageData(folder, data);
      g_Document.PageList[p - 1] = PageListEntry{uint16_t(folder), uint16_t(truth.dpi), uint32_t(pageId)};
      g_Document.pageids[p - 1] = pageId;
      g_Document.ScoreId[p - 1] = scoreId;
    }
  }
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  if (!SaveManscrptFile(path, true, kTransferNone, false, true, 0, false)) {
    *error = "the score file could not be written";
    return false;
  }
  return true;
}

// Puts the clean 300-dpi image of each page of `piece` into the page store of a program run whose
// home is `home` (ProgramRun's home: its data folder under home/data), under the page id that
// WriteScore with `options` gives the score page, as storing a page before reading it would have
// kept it. The program uses a score page's stave table only when the page's image is in the
// store. The page list and folders of this process are left as they were.
inline bool StorePageImages(const gtchannels::Piece& piece, const std::filesystem::path& pieceFolder,
                            const std::filesystem::path& home, const ScoreOptions& options, std::string* error) {
  const char* const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  const std::filesystem::path values[] = {home, home / "config", home / "data", home / "cache"};
  std::vector<std::pair<bool, std::string>> saved;
  for (size_t i = 0; i < std::size(names); ++i) {
    const char* old = std::getenv(names[i]);
    saved.emplace_back(old != nullptr, old != nullptr ? old : "");
    setenv(names[i], values[i].c_str(), 1);
  }
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(false);
  const int32_t keptCount = nScans, keptTopId = topId;
  const int pages = std::min(piece.pages, kMaxPages);
  const std::vector<ScanListEntry> kept(ScanList, ScanList + pages);
  bool stored = true;
  nScans = 0;
  for (int p = 1; p <= pages && stored; ++p) {
    const std::string leaf = CleanPageLeaf(piece, p);
    groundtruth::PageTruth truth;
    if (!groundtruth::ReadPageTruth(pieceFolder / (leaf + ".txt"), truth, *error)) {
      stored = false;
      break;
    }
    const int folder = options.firstFolder + p - 1;
    ScanListEntry& e = ScanList[p - 1];
    std::memset(&e, 0, sizeof e);
    e.folder = int16_t(folder);
    const std::string name = leaf + ".tif";
    for (size_t i = 0; i < name.size() && i + 1 < size_t(kScanNameUnits); ++i) e.name[i] = char16_t(name[i]);
    e.resolution = int16_t(truth.dpi);
    e.state = kScanNotRead;
    e.uniqueId = PageId(p);
    char16_t path[kProgramPathBuffer];
    MakePageFolderName(path, folder, false);
    if (!File_Exists(path)) File_NewDir(path);
    MakePageFileName(path, kPageImageFile, folder, false);
    std::error_code failed;
    std::filesystem::copy_file(pieceFolder / name, Filename_SemiPosixToPosix(path),
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
      *error = "the image of page " + std::to_string(p) + " could not be stored: " + failed.message();
      stored = false;
    }
    nScans = p;
  }
  if (stored) updateScanned();
  std::copy(kept.begin(), kept.end(), ScanList);
  nScans = keptCount;
  topId = keptTopId;
  for (size_t i = 0; i < std::size(names); ++i) {
    if (saved[i].first)
      setenv(names[i], saved[i].second.c_str(), 1);
    else
      unsetenv(names[i]);
  }
  InitialiseProgramPaths();
  return stored;
}

}  // namespace gtscore
