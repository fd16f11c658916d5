// A one-system page of stave channels drawn by RedrawOutput without stave-start objects (stave
// top at y 60, the cursor starting at x 68, 6 units a gap), for the suites of the objects drawn
// on staves: the drawn rows and the page's pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "support/ChannelFixture.h"

namespace stavetest {

using rendertest::Page;

constexpr int kW = 400, kH = 200;

struct Box {
  int x0, x1, y0, y1;
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x0 << ".." << b.x1 << ", " << b.y0 << ".." << b.y1 << ")";
}

class StavePage : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    g_Document.clear();
    savedStaves_ = openScan.scoreStaves;
    openScan.nObjectRects = 0;
    pagenstaves = 0;
    currStave = -1;
    ninstbutts = 0;
    editrectn = -1;
    nedmults = 0;
    StaveSize = 24;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
    BlankDraw = false;
    CScoreRenderer::m_ZoomFactor = 1.33;
    CScoreRenderer::SetIsPrinting(false);
  }

  // One stave (or `staves` staves) of `lines` lines holding the given chords, one system.
  void Install(const std::vector<chanfix::Note>& notes, int lines = 5, int staves = 1) {
    InstallWith([&](chanfix::Channel& channel) {
      for (const chanfix::Note& n : notes) channel.note(n);
    }, lines, staves);
  }
  // Each stave's objects written by `fill`, then the system's and the page's end.
  void InstallWith(const std::function<void(chanfix::Channel&)>& fill, int lines = 5, int staves = 1) {
    // Barlines aligned on another score's page would move this one's.
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    chanfix::Score score(staves + 1);
    score[0].endPage().endScore();
    for (int c = 1; c <= staves; ++c) {
      fill(score[c]);
      score[c].endSystem().endPage().endScore();
    }
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c <= staves; ++c) StaveNumLines[c] = lines;
    CurrentPage = 1;
  }

  std::vector<Box> Rows() const {
    std::vector<Box> rows;
    for (int i = 0; i < drawndata.count; ++i) {
      const DrawnRow& r = drawndata.rows[i];
      rows.push_back({r.x0, r.x1, r.y0, r.y1});
    }
    return rows;
  }

  // The measuring pass's rows; then draws the page and checks the drawing pass recorded the same.
  std::vector<Box> MeasureAndDraw(Page& page) {
    WinSizeX = page.Width();
    WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
    BlankDraw = true;
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    std::vector<Box> measured = Rows();
    EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(0, 0, page.Width(), page.Height())));
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    EXPECT_EQ(measured, Rows());
    return measured;
  }

  static int Row(int d) { return d - 1; }

  int32_t savedStaves_ = 0;
};

}  // namespace stavetest
