// The editor suites' fixture: a score installed as the open score, one page drawn blind, the
// page-image boxes taken from the drawn boxes, the editor state reset and its templates filled.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/Hook.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/ChannelFixture.h"
#include "support/EditorChecker.h"
#include "support/EditorPages.h"

namespace editortest {

class EditorPage : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_.keepAll();
    savedStaves_ = openScan.scoreStaves;
    savedDpi_ = openScan.scannedDpi;
    g_Document.clear();
    editorpages::ResetEditorState();
    setupEditor();
    openScan.nObjectRects = 0;
    openScan.scannedDpi = 300;
    pagenstaves = 0;
  }
  void TearDown() override {
    g_Document.clear();
    drawndata.count = 0;
    ndstaves = 0;
    openScan.nObjectRects = 0;
    openScan.scoreStaves = savedStaves_;
    openScan.scannedDpi = savedDpi_;
    editorpages::ResetEditorState();
  }

  // One page of `staves` staves, each holding what `fill` writes, one system; drawn and boxed.
  void InstallPage(const std::function<void(chanfix::Channel&, int stave)>& fill, int staves = 1) {
    chanfix::Score score(staves + 1);
    score[0].endPage().endScore();
    for (int c = 1; c <= staves; ++c) {
      fill(score[c], c);
      score[c].endSystem().endPage().endScore();
    }
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    for (int c = 1; c <= staves; ++c) StaveNumLines[c] = 5;
    openScan.scoreStaves = score.channelCount();
    StaveSize = 24;
    Draw(1);
  }
  // Draws the page blind and gives each row its drawn box as page-image box.
  void Draw(int page) { editorpages::DrawWithImageBoxes(page); }

  // The first row holding an object of class `cls` on channel `channel` (-1 none), from `from`.
  static int RowOf(int cls, int channel = 1, int from = 0) {
    for (int i = from; i < drawndata.count; ++i) {
      const DrawnRow& r = drawndata.rows[i];
      if (r.channel == channel && objectClass(manuscriptArea[r.channel][r.offset]) == cls) return i;
    }
    return -1;
  }
  static const uint8_t* ObjectOf(int row) {
    return manuscriptArea[drawndata.rows[row].channel] + drawndata.rows[row].offset;
  }
  static std::vector<uint8_t> Channel(int c) {
    return std::vector<uint8_t>(manuscriptArea[c], manuscriptArea[c] + manuscriptPtr[c]);
  }
  int Channels() const { return openScan.scoreStaves; }

  HookGuard hooks_;
  int32_t savedStaves_ = 0;
  int32_t savedDpi_ = 0;
};

}  // namespace editortest
