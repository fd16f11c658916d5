// A score file made in the test process from a committed test piece's ground-truth channels, for
// a whole-program run to open: the channels installed into the score document, the page size of
// an A4 page at 0.2 mm, and the file written by the program's own score-file writer.
//
// Optionally one object of one channel is left out (a bar made short on purpose), and each page
// gets the stave table of its clean 300-dpi page truth, stored as the page store keeps a score
// page's data: the rows then know their systems, as on a page that was read.
//
// The document stays installed after writing, for the caller to measure; g_Document.clear()
// ends it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "pages/PageData.h"
#include "pages/PageDataParse.h"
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
  // Each page keeps the stave table of its page truth (page store folders from `firstFolder` on).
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
  bool filled = true;
  int32_t removedAt = -1, removed = 0;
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
  g_Document.DocPageSizeX = 1050;
  g_Document.DocPageSizeY = 1485;
  g_Document.StaveSize = 24;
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
    for (int p = 1; p <= piece.pages && p <= kMaxPages; ++p) {
      groundtruth::PageTruth truth;
      const std::filesystem::path page = pieceFolder / (piece.name + "-p" + std::to_string(p) + "-300-clean.txt");
      if (!groundtruth::ReadPageTruth(page, truth, *error)) return false;
      const std::vector<StaveData> staves = PageStaves(truth);
      const int32_t pageId = 0x4B540000 + p, scoreId = 0x4B530000 + p;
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

}  // namespace gtscore
