// The score-window input suites' base: a page installed and drawn as the editor suites do, the
// score window's view at zoom 1, the undo ring in its folder, and the input state other suites of
// this program may leave behind (drags, a menu, scrolled windows, placing) cleared.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "document/EditorEntryPoints.h"
#include "document/EditorView.h"
#include "document/ScoreEditorHooks.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace scorewindowtest {

// The score at zoom 1, its top kTop pixels below the window's top (under the bar): window x is
// document x, and the window layer's y (counted upward) is kTop more than the document's y negated.
constexpr int kTop = 100;
inline const EditorView& TestView() {
  static EditorView view = [] {
    EditorView v = editorViewNone();
    v.windowToDocumentY = [](int y) { return double(-y - kTop); };
    return v;
  }();
  return view;
}

class ScoreWindowPage : public editortest::EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    hooks_.set(captureUndoView, editorEntryPoints().captureUndoView);
    hooks_.set(restoreUndoView, editorEntryPoints().restoreUndoView);
    hooks_.set(editorView, TestView);
    QnzAdjust = QnzCreate = false;
    placeobject = g_PastingObject = false;
    g_PerformanceMode = false;
    inoutput = true;
    currStave = -1;
    WinSizeX = WinSizeY = 1000;
    DragSel = draggingObject = DraggingPage = 0;
    Dragging = DragTesting = 0;
    menuopen = false;
    outputHScroll = outputVScroll = 0;
    // The page-image scale of a page opened by another test (100 is the program's start value).
    outimageZoom = 100;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    nScans = 0;
    uneditable = true;
    imageexists = false;
    resetUndoBuffer();
    EditorPage::TearDown();
  }
};

// The score window as the script steps that press objects find it: a window of the program's
// score-window resource, 1200 x 900 (larger than a test page at zoom 1), shown as `outputWin`
// with the score window's script steps registered. Gives back the window it stands in for, which
// `CloseScriptedScoreWindow` puts back.
inline WindowRef ShowScriptedScoreWindow() {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  WindowRef saved = outputWin;
  outputWin = GetNewCWindow(128, nullptr, reinterpret_cast<WindowRef>(-1));
  SizeWindow(outputWin, 1200, 900, false);
  ShowWindow(outputWin);
  scoreinput::RegisterScoreScripting();
  return saved;
}
// The drawn rows of a stave channel, in drawing order.
inline std::vector<int> ChannelRows(int channel) {
  std::vector<int> rows;
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == channel) rows.push_back(i);
  return rows;
}

inline void CloseScriptedScoreWindow(WindowRef saved) {
  DisposeWindow(outputWin);
  outputWin = saved;
}

}  // namespace scorewindowtest
