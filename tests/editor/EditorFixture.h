// The editor suites' fixture: a score installed as the open score, one page drawn blind, the
// page-image boxes taken from the drawn boxes, the editor state reset and its templates filled.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ObjectCreation.h"
#include "document/ObjectPlacing.h"
#include "document/TupletCommands.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/Hook.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/AlertRecorder.h"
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

  // Selects and loads the first row of class `cls` on stave channel `channel` (false: none).
  bool SelectFirst(int cls, int channel) {
    const int row = RowOf(cls, channel);
    if (row < 0) return false;
    selrectn = row;
    const bool loaded = seteditBlock(true);
    selrectn = -1;
    return loaded;
  }

  // In every stave channel of the page shown: a head added to the first chord, a rest inserted
  // after it and deleted, pitches kept under a new clef, a barline changed in every stave and the
  // first note deleted; the tables are checked after each step and again after `redraw`.
  void RunEditSteps(const std::function<void()>& redraw) {
    for (int c = 1; c < Channels(); ++c) {
      SCOPED_TRACE(testing::Message() << "channel " << c);
      struct Step {
        const char* what;
        std::function<void()> run;
      };
      const Step steps[] = {
          {"a head added to a chord",
           [&] {
             if (!SelectFirst(kClassNote, c) || noteCount(editBlock) >= 31 || TabStave[c]) return;
             editBlock[5 + noteCount(editBlock)] = 20;
             editBlock[0] = uint8_t(editBlock[0] + 8);
             updateEditor(true, false, false, true, true);
           }},
          {"a rest inserted after it",
           [&] {
             if (!SelectFirst(kClassNote, c)) return;
             editBlock = edrestBlock;
             updateEditor(false, true, false, true, true);
           }},
          {"the rest deleted",
           [&] {
             if (!SelectFirst(kClassRest, c)) return;
             updateEditorDel(false, true, false);
           }},
          {"pitches kept under a new clef",
           [&] {
             if (!SelectFirst(kClassClef, c) || clefCode(editBlock) > 7) return;
             g_MaintainNotePitches = true;
             editBlock[0] = uint8_t((editBlock[0] & 0x87) | (4 << 3));
             updateEditor(true, false, false, true, true);
             g_MaintainNotePitches = false;
           }},
          {"a barline changed in every stave",
           [&] {
             if (!SelectFirst(kClassBarline, c) || objectSubtype(editBlock[0]) >= 16) return;
             editBlock[0] = 0x08;
             updateEditor(true, false, false, true, true);
           }},
          {"the first note deleted",
           [&] {
             if (!SelectFirst(kClassNote, c)) return;
             updateEditorDel(false, true, false);
           }},
      };
      for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EDITOR_CONSISTENT(Channels());
        // The page is drawn again after each change, as the score window does.
        redraw();
        EXPECT_EDITOR_CONSISTENT(Channels());
      }
    }
  }

  // In every stave channel of the page shown: marks, lines, a pedal and a tuplet made on the first
  // note, a copied note pasted over the first rest and a copied chord pasted onto the first note
  // of the next stave; the tables are checked after each step and again after `redraw`. Refusals
  // (a tuplet inside another) answer with their message and change nothing.
  void RunCommandSteps(const std::function<void()>& redraw) {
    testenv::AlertRecorder alerts;
    for (int c = 1; c < Channels(); ++c) {
      SCOPED_TRACE(testing::Message() << "channel " << c);
      auto onFirstNote = [&](const std::function<void()>& make) {
        return [&, make] {
          if (SelectFirst(kClassNote, c)) make();
        };
      };
      struct Step {
        const char* what;
        std::function<void()> run;
      };
      const Step steps[] = {
          {"a fingering", onFirstNote([] { CreateFingering(); })},
          {"a chord symbol", onFirstNote([] { CreateChordSymbol(); })},
          {"an expression", onFirstNote([] { CreateStaffText(0); })},
          {"a tempo", onFirstNote([] { CreateStaffText(2); })},
          {"a crescendo", onFirstNote([] { CreateLine(0); })},
          {"an ending", onFirstNote([] { CreateLine(4); })},
          {"a slur", onFirstNote([] { CreateLine(3); })},
          {"a pedal", onFirstNote([] { CreateSymbol(208); })},
          {"a coda", onFirstNote([] { CreateSymbol(224); })},
          {"a triplet", onFirstNote([] { CreateQuickTuplet(3, 0, true); })},
          {"a copied note over the first rest",
           [&] {
             if (!SelectFirst(kClassNote, c)) return;
             fillCuttingBlock();
             if (SelectFirst(kClassRest, c)) pasteCuttingBlock();
           }},
          {"a copied chord onto the next stave's first note",
           [&] {
             if (!SelectFirst(kClassNote, c)) return;
             fillCuttingBlock();
             if (SelectFirst(kClassNote, c + 1 < Channels() ? c + 1 : 1)) pasteCuttingBlock();
           }},
      };
      for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        placeobject = false;
        EXPECT_EDITOR_CONSISTENT(Channels());
        redraw();
        EXPECT_EDITOR_CONSISTENT(Channels());
      }
    }
    clearCuttingBlock();
  }

  HookGuard hooks_;
  int32_t savedStaves_ = 0;
  int32_t savedDpi_ = 0;
};

}  // namespace editortest
