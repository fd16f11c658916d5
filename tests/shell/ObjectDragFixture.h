// The object-drag suites' fixture: a page installed and drawn as the editor suites do, the score
// window's view at zoom 1, and a press that selects a row, a drag started from a press, pointer
// moves through the score window's null-event claims and the release.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "document/EditorEntryPoints.h"
#include "document/EditorView.h"
#include "document/SameTime.h"
#include "document/ScoreEditorHooks.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "shell/ScoreWindowFixture.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "shell/Dispatchers.h"
#include "shell/ObjectDrag.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace objectdragtest {

using chanfix::Note;

using scorewindowtest::kTop;
using scorewindowtest::TestView;

class ObjectDrag : public scorewindowtest::ScoreWindowPage {
 protected:
  void SetUp() override {
    ScoreWindowPage::SetUp();
    Kbd_SetKeySource([](int) { return false; });
  }
  void TearDown() override {
    scoredrag::Objectdragend();
    outimageZoom = 100;
    ScoreWindowPage::TearDown();
  }
  void Linked() {
    NumPages = std::max<int32_t>(NumPages, 1);
    CurrentPage = 1;
    pageids[0] = 4711;
    ScanList[0].uniqueId = 4711;
    nScans = 1;
    currScan = 0;
    std::strcpy(openScan.spriteName, "page");
    uneditable = false;
    pagenstaves = 1;
    pagestaves[0].left = 0;
    pagestaves[0].right = 2000;
    pagestaves[0].top = 200;
    pagestaves[0].bottom = 248;
    pagestaves[0].lines = 5;
  }
  // Selects the object of `row` with a press at its centre.
  static void Select(int row) {
    const DrawnRow& r = drawndata.rows[row];
    const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    scoreinput::trackPointer(false, false, true, cx, cy + kTop);
    event_pollblock click = event_pollblock::Click(cx, cy + kTop, kClickSingle, outputWin, -1);
    scoreinput::outputClicked(click.words);
    ASSERT_EQ(editrectn, row);
    ASSERT_EQ(selrectn, row);
  }
  // Selects the object of `row` and starts dragging it from document (x, y).
  static void Grab(int row, int x, int y) {
    Select(row);
    StartAt(x, y);
  }
  static void StartAt(int x, int y) {
    const event_pollblock from = event_pollblock::Click(x, y + kTop, kClickSingle, outputWin, -1);
    scoredrag::StartObjectDragAt(from.words[kClickX], from.words[kClickY]);
    ASSERT_TRUE(draggingObject);
    g_x = x;
    g_y = y;
  }
  static void GrabCentre(int row) {
    const DrawnRow& r = drawndata.rows[row];
    Grab(row, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }
  // The pointer moved to document (x, y) in `steps` steps, each step one null event.
  static void MoveTo(int x, int y, int steps = 4) {
    for (int i = 1; i <= steps; ++i) {
      GMousePosX = g_x + (x - g_x) * i / steps;
      GMousePosY = g_y + (y - g_y) * i / steps + kTop;
      Dispatch_Null(outputWin, -1);
    }
    g_x = x;
    g_y = y;
  }
  static void Release() { scoredrag::Objectdragend(); }
  static int LineY(int line) { return -(noteBaseY(1) + TestView().lineGap(0) / 2 * line); }
  static std::vector<int> Lines(const uint8_t* o) {
    std::vector<int> out;
    for (int i = 0; i < noteCount(o); ++i) out.push_back(noteLine(o[5 + i]));
    return out;
  }
  inline static int g_x = 0, g_y = 0;
};

}  // namespace objectdragtest
