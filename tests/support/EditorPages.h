// Test support for the score editor's suites: a score installed as the open score and one of
// its pages drawn blind by the renderer, so that the drawn-object and drawn-stave tables hold
// that page, and page-image boxes for scores that have no page image. Header-only; for suites
// that link the renderer.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "support/GroundTruthChannels.h"

namespace editorpages {

// Gives every drawn row its drawn box as page-image box (document units taken as pixels), with
// a value of 0: the boxes a score without a page image is edited with.
inline void ImageBoxesFromDrawnRows() {
  const int n = std::min<int>(drawndata.count, kPageMaxObjectRects);
  for (int i = 0; i < n; ++i) {
    const DrawnRow& r = drawndata.rows[i];
    openScan.objectRects[i][0] = r.x0;
    openScan.objectRects[i][1] = r.x1;
    openScan.objectRects[i][2] = r.y0;
    openScan.objectRects[i][3] = r.y1;
    openScan.objectValues[i] = 0;
  }
  openScan.nObjectRects = int16_t(n);
}

// Draws page `page` of the open score blind at the score window's usual zoom: the drawn-object
// and drawn-stave tables then hold that page.
inline void DrawPageBlind(int page) {
  rendertest::UseRenderer();
  CurrentPage = page;
  std::fill(std::begin(barlinex), std::end(barlinex), 0);
  redobarlinex = true;
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  CScoreRenderer::m_ZoomFactor = 1.33;
  WinSizeX = 1200;
  const bool blind = BlankDraw;
  BlankDraw = true;
  Rect all = drawingtest::MakeRect(0, 0, 1199, 1199);
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
  BlankDraw = blind;
}

// Draws a page of a score that has no page image as a read page is drawn: once to find the
// objects' boxes, which become their page-image boxes, and again with those boxes and the page's
// staves in place, so that the drawn rows are counted per stave as on a read page.
inline void DrawWithImageBoxes(int page) {
  openScan.nObjectRects = 0;
  pagenstaves = 0;
  DrawPageBlind(page);
  ImageBoxesFromDrawnRows();
  pagenstaves = std::max<int32_t>(1, ndstaves);
  DrawPageBlind(page);
  pagenstaves = 0;
}

// Installs a converted ground-truth piece as the open score.
inline void InstallGroundTruth(const gtchannels::Piece& piece) {
  g_Document.clear();
  gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  StaveSize = 24;
}

// The committed test piece of that name (a folder of tests/data/pages).
inline std::filesystem::path PieceFolder(const std::string& name) {
  return std::filesystem::path(KANTELO_TEST_DATA_DIR) / "pages" / name;
}

// The editor state as nothing selected, the caret nowhere.
inline void ResetEditorState() {
  editrectn = selrectn = -1;
  nedmults = 0;
  currStave = -1;
  InsertBefore = false;
  OrigBytes = 0;
  editBlock = nullptr;
  g_MaintainNotePitches = false;
  QnzVoice = 0;
  std::fill(std::begin(selectedNote), std::end(selectedNote), uint8_t(0));
}

}  // namespace editorpages
