// The detail window: its background alone without a page image, and the page-image box whose ink
// it recolours for the selected object.
#include <gtest/gtest.h>

#include <vector>

#include "document/EditorState.h"
#include "platform/Gfx.h"
#include "platform/ToolbarPictures.h"
#include "platform/WindowTestSupport.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "shell/DetailWindow.h"

namespace {

class DetailWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    savedDC_ = GlobalDC;
    savedRects_ = openScan.nObjectRects;
    savedArea_ = manuscriptArea[1];
    savedLength_ = manuscriptPtr[1];
    imageexists = false;
    drawndata.count = 0;
    pagenstaves = 0;
  }
  void TearDown() override {
    GlobalDC = savedDC_;
    openScan.nObjectRects = savedRects_;
    manuscriptArea[1] = savedArea_;
    manuscriptPtr[1] = savedLength_;
    drawndata.count = 0;
    pagenstaves = 0;
    windowtest::ResetWindowLayer();
  }
  GrafPtr savedDC_ = nullptr;
  int16_t savedRects_ = 0;
  uint8_t* savedArea_ = nullptr;
  int32_t savedLength_ = 0;
};

TEST_F(DetailWindow, WithoutAPageImageOnlyTheBackgroundIsDrawn) {
  for (uint8_t guitar : {0, 1}) {
    const uint8_t saved = UseBriskoKeyPad;
    UseBriskoKeyPad = guitar;
    detailWin = windowtest::PlainWindow(100, 100, 120, 90);
    SetPort(GetWindowPort(detailWin));
    GlobalDC = GetWindowPort(detailWin);
    detailwindow::RedrawDetail(0, 0);
    const RGBColor want = AcornColour[guitar ? 28 : 27];
    for (auto [h, v] : {std::pair{0, 0}, {60, 45}, {119, 89}}) {
      RGBColor c;
      GetCPixel(short(h), short(v), &c);
      EXPECT_EQ(want.red >> 8, c.red >> 8) << h << "," << v;
      EXPECT_EQ(want.green >> 8, c.green >> 8);
      EXPECT_EQ(want.blue >> 8, c.blue >> 8);
    }
    UseBriskoKeyPad = saved;
    windowtest::ResetWindowLayer();
  }
}

TEST_F(DetailWindow, TheInkBoxOfANoteReachesOverItsStemOrHalfAStepAroundAWholeNote) {
  // One stave of five lines 40 pixels high: a step of 10 pixels.
  pagenstaves = 1;
  pagestaves[0] = StaveData{};
  pagestaves[0].top = 100;
  pagestaves[0].bottom = 140;
  pagestaves[0].lines = 5;
  struct Case {
    uint8_t first, beatCode, stemByte;
    int16_t box[4];  // x0, x1, y0, y1
    int lines;
    bool drawn;
    int want[4];  // left, top, right, bottom
  } cases[] = {
      {4, 3, 0x00, {50, 60, 110, 118}, 5, true, {46, 86, 64, 122}},     // quarter, stem up: 2 steps above
      {4, 3, 0x20, {50, 60, 110, 118}, 5, true, {46, 106, 64, 142}},    // stem down: 2 steps below
      {4, 7, 0x00, {50, 60, 110, 118}, 5, true, {46, 101, 64, 127}},    // whole note: half a step each side
      {4, 8, 0x20, {50, 60, 110, 118}, 5, true, {46, 101, 64, 127}},    // breve
      {4, 3, 0x00, {50, 60, 110, 118}, 1, true, {46, 90, 64, 122}},     // one line: the box's height
      {3, 3, 0x00, {50, 60, 110, 118}, 5, true, {46, 106, 64, 122}},    // not a note: widened only
      {4, 3, 0x00, {50, 60, 110, 110}, 5, false, {}},                   // no height: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << " " << int(c.beatCode) << " " << int(c.stemByte));
    std::vector<uint8_t> channel = {uint8_t(c.first), uint8_t(c.beatCode << 2), 0, 0, c.stemByte, 0x10, 0, 0};
    manuscriptArea[1] = channel.data();
    manuscriptPtr[1] = int32_t(channel.size());
    pagestaves[0].lines = int16_t(c.lines);
    drawndata.count = 1;
    drawndata.rows[0] = DrawnRow{0, 0, 0, 0, 1, 0, 0};
    openScan.nObjectRects = 1;
    for (int i = 0; i < 4; ++i) openScan.objectRects[0][i] = c.box[i];
    int box[4] = {};
    ASSERT_EQ(c.drawn, detailwindow::SelectionInkBox(0, box));
    if (!c.drawn) continue;
    EXPECT_EQ(std::vector<int>(c.want, c.want + 4), std::vector<int>(box, box + 4));
  }
  EXPECT_FALSE(detailwindow::SelectionInkBox(1, nullptr));  // a row not drawn
}

}  // namespace
