// The committed test pieces, as their perfectly read channels stand, drawn page by page at the
// window's usual zoom: every chord and rest has exactly one drawn row, and that row's box holds
// ink.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreText.h"
#include "render/WindowBackground.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

using rendertest::Page;

constexpr double kZoom = 1.33;

class GroundTruthPages : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    savedStaves_ = openScan.scoreStaves;
    openScan.nObjectRects = 0;
    pagenstaves = 0;
    currStave = -1;
    // Every row black, as the reference pictures hold them, whichever test ran before.
    savedShade_ = ShadeUnhighlightedObjects;
    ShadeUnhighlightedObjects = false;
    savedChannels_ = ShowChannels;
    ShowChannels = false;
    // The rows and their ink are checked without the rhythm checker's marks.
    savedBeatCount_ = DrawBeatCount;
    DrawBeatCount = false;
    ninstbutts = 0;
    editrectn = -1;
    StaveSize = 24;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
    BlankDraw = false;
    CScoreRenderer::m_ZoomFactor = 1.33;
    ShadeUnhighlightedObjects = savedShade_;
    ShowChannels = savedChannels_;
    DrawBeatCount = savedBeatCount_;
  }
  int32_t savedStaves_ = 0;
  uint8_t savedShade_ = 1;
  uint8_t savedChannels_ = 1;
  uint8_t savedBeatCount_ = 1;
};

// The share of a page's ink that lies outside every drawn row and stave, held a little above
// what the pieces' pages measure now (their largest page).
double InkShareLimit(const std::string& piece) {
  static const std::map<std::string, double> limits = {
      {"01-scales-treble", 0.08}, {"02-scales-bass", 0.08}, {"03-note-values", 0.20}, {"04-clefs", 0.02},
      {"05-piano-minuet", 0.09},  {"06-song", 0.025},       {"07-guitar", 0.20},      {"08-percussion", 0.18},
      {"09-string-trio", 0.07},   {"10-orchestra", 0.10},   {"11-figures", 0.25},     {"12-choir", 0.005},
      {"13-quintet", 0.04},       {"14-piano-etude", 0.30},
  };
  auto found = limits.find(piece);
  return found == limits.end() ? 0.05 : found->second;
}

// The page's part of channel c: from its start to the next page's (the channel's end last).
std::pair<int32_t, int32_t> PageRange(int c, int page) {
  int32_t from = PagePtr[(page - 1) * 15 + c];
  int32_t to = page >= NumPages ? manuscriptPtr[c] : std::min(PagePtr[page * 15 + c], manuscriptPtr[c]);
  return {from, to};
}

TEST_P(GroundTruthPages, EveryChordAndRestHasOneRowWithInk) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece, error)) << error;
  g_Document.clear();
  gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  for (int page = 1; page <= NumPages; ++page) {
    SCOPED_TRACE(page);
    CurrentPage = page;
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    redobarlinex = true;
    // The measuring pass gives the page's extent.
    CScoreRenderer::m_ZoomFactor = kZoom;
    WinSizeX = 1200;
    BlankDraw = true;
    Rect all = drawingtest::MakeRect(0, 0, 1199, 1199);
    RedrawOutput(1, 1, nullptr, &all, false, nullptr);
    int right = 0, bottom = 0;
    for (int i = 0; i < drawndata.count; ++i) {
      right = std::max<int>(right, drawndata.rows[i].x1);
      bottom = std::max<int>(bottom, drawndata.rows[i].y1);
    }
    int w = std::min(int((right + 40) * kZoom), 4200), h = std::min(int((bottom + 40) * kZoom), 9000);
    Page image(w, h, kZoom);
    WinSizeX = w;
    WinSizeY = h + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, w - 1, h - 1);
    redobarlinex = true;
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    std::map<std::pair<int, int32_t>, int> rows;
    for (int i = 0; i < drawndata.count; ++i) ++rows[{drawndata.rows[i].channel, drawndata.rows[i].offset}];
    int checked = 0;
    for (int c = 1; c < openScan.scoreStaves; ++c) {
      auto [from, to] = PageRange(c, page);
      for (int32_t pos = from; pos < to;) {
        const uint8_t* object = manuscriptArea[c] + pos;
        int length = getnumbytes(object, CurrentScoreVersion);
        ASSERT_GT(length, 0);
        int cls = objectClass(object[0]);
        if (cls == 4 || cls == 5) {
          ++checked;
          auto found = rows.find({c, pos});
          // Rows beyond the table's 4096 are not kept.
          if (drawndata.count < kDrawnCountLimit) {
            ASSERT_NE(found, rows.end()) << "channel " << c << " offset " << pos;
            EXPECT_EQ(1, found->second) << "channel " << c << " offset " << pos << " bytes " << int(object[0]) << " "
                                        << int(object[1]) << " " << int(object[2]) << " " << int(object[3]) << " "
                                        << int(object[4]);
          }
          if (found != rows.end()) {
            int i = FindDrawnObject(c, pos);
            const DrawnRow& r = drawndata.rows[i];
            Rect box = drawingtest::MakeRect(int(r.x0 * kZoom) - 2, int(r.y0 * kZoom) - 3, int(r.x1 * kZoom) + 3,
                                             int(r.y1 * kZoom) + 2);
            EXPECT_GT(image.InkCount(box), 0) << "channel " << c << " offset " << pos << " box " << box.left << ","
                                              << box.top << " " << box.right << "," << box.bottom << " of " << w
                                              << "x" << h;
          }
        }
        pos += length;
      }
    }
    EXPECT_GT(checked, 0);
    // Ink outside every row and stave line: what is drawn and cannot be pointed at.
    std::vector<uint8_t> covered(size_t(w) * size_t(h), 0);
    auto cover = [&](int x0, int y0, int x1, int y1) {
      for (int v = std::max(0, y0); v < std::min(h, y1); ++v)
        for (int u = std::max(0, x0); u < std::min(w, x1); ++u) covered[size_t(v) * size_t(w) + size_t(u)] = 1;
    };
    for (int i = 0; i < drawndata.count; ++i) {
      const DrawnRow& r = drawndata.rows[i];
      cover(int(r.x0 * kZoom) - 2, int(r.y0 * kZoom) - 3, int(r.x1 * kZoom) + 3, int(r.y1 * kZoom) + 2);
    }
    for (int row = 0; row < std::min<int>(ndstaves, kDrawnStaves); ++row) {
      // From the page's left edge: the instrument name left of the stave lies under its button.
      // A stave drawn without a stave-start object has no recorded end: it reaches across.
      const int end = dstavexen[row] > dstavexst[row] ? int(dstavexen[row] * kZoom) + 3 : w;
      cover(0, int((dstavey[row] - 14) * kZoom) - 2, end, int((dstavey[row] + 14) * kZoom) + 2);
    }
    // The page's frame at its left and right edges, and the margin above the page on its top row.
    cover(0, 0, 3, h);
    cover(w - 3, 0, w, h);
    cover(0, 0, w, 1);
    // The hint of a page without scanned positions, at the window's top left at its own size.
    char16_t hint[256] = {};
    Msgs_Lookup(uneditable ? kMsgNoPositionsUneditable : kMsgNoPositions, hint, 256);
    cover(15, 14, 17 + STextWidth(hint, 27, false), 38);
    int ink = 0, outside = 0;
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u)
        if (image.Inked(u, v)) {
          ++ink;
          outside += !covered[size_t(v) * size_t(w) + size_t(u)];
        }
    double share = ink ? double(outside) / ink : 0;
    std::printf("ink outside rows and staves, %s page %d: %.4f\n", GetParam().filename().string().c_str(), page,
                share);
    EXPECT_LE(share, InkShareLimit(GetParam().filename().string()));
    if (page == 1) rendertest::CompareWithReference(image, "groundtruth-" + GetParam().filename().string());
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, GroundTruthPages, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return testenv::ParamName(info.param.filename().string());
                         });

}  // namespace
