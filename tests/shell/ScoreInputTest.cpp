// The score window's input driven in-process: the pointer tracking over a drawn page, presses
// built as the window's handler builds them (button values and modifier keys), the keys and the
// keypad, with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/EditorView.h"
#include "document/ObjectDragSegments.h"
#include "document/SameTime.h"
#include "document/KeypadEdits.h"
#include "document/UndoRing.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "shell/ScoreFrame.h"
#include "records/PageStoreState.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputInternal.h"
#include "shell/WindowTable.h"
#include "document/EditorEntryPoints.h"
#include "document/ScoreEditorHooks.h"
#include "platform/Paths.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;

std::set<int> g_held;

// The score at zoom 1, its top kTop pixels below the window's top (under the bar): window x is
// document x, and the window layer's y (counted upward) is kTop more than the document's y negated.
constexpr int kTop = 100;
const EditorView& TestView() {
  static EditorView view = [] {
    EditorView v = editorViewNone();
    v.windowToDocumentY = [](int y) { return double(-y - kTop); };
    return v;
  }();
  return view;
}

class ScoreInput : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    hooks_.set(captureUndoView, editorEntryPoints().captureUndoView);
    hooks_.set(restoreUndoView, editorEntryPoints().restoreUndoView);
    g_held.clear();
    Kbd_SetKeySource([](int key) { return g_held.count(key) > 0; });
    hooks_.set(editorView, TestView);
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    QnzAdjust = QnzCreate = false;
    QnzVoice = 0;
    placeobject = false;
    g_PastingObject = false;
    g_PerformanceMode = false;
    inoutput = true;
    currStave = -1;
    WinSizeX = WinSizeY = 1000;
    // What other suites of this program may leave behind: drags, a menu, scrolled windows.
    DragSel = draggingObject = DraggingPage = 0;
    Dragging = DragTesting = 0;
    menuopen = false;
    outputHScroll = outputVScroll = 0;
    // The page-image scale of a page opened by another test (100 is the program's start value).
    outimageZoom = 100;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    nScans = 0;
    uneditable = true;
    imageexists = false;
    resetUndoBuffer();
    EditorPage::TearDown();
  }
  // A page that has its image: its id in the page list and a page image shown.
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
    pagestaves[0].left = 40;
    pagestaves[0].top = 200;
    pagestaves[0].bottom = 248;
    pagestaves[0].lines = 5;
  }
  // The pointer at the centre of a row (document units).
  void Hover(int row) {
    const DrawnRow& r = drawndata.rows[row];
    HoverAt((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }
  // The pointer at a document point.
  void HoverAt(int x, int y) { scoreinput::trackPointer(false, false, true, x, y + kTop); }
  // A press at the centre of a row, or at a point, with the given button value.
  bool Press(int row, int buttons, int dy = 0) {
    const DrawnRow& r = drawndata.rows[row];
    return PressAt((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2 + dy, buttons);
  }
  // A press at a document point, the pointer tracked there first.
  bool PressAt(int x, int y, int buttons) {
    HoverAt(x, y);
    return Click(x, y, buttons);
  }
  static bool Click(int x, int y, int buttons) {
    event_pollblock click = event_pollblock::Click(x, y + kTop, buttons, outputWin, -1);
    return scoreinput::outputClicked(click.words);
  }
  static std::vector<std::vector<uint8_t>> Chords() {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < drawndata.count; ++i) {
      if (drawndata.rows[i].channel != 1) continue;
      const uint8_t* o = ObjectOf(i);
      if (objectClass(o[0]) == kClassNote) out.emplace_back(o, o + getnumbytes(o));
    }
    return out;
  }
};

void Tune(chanfix::Channel& ch, int) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{0}, {4}}));
  ch.rest(chanfix::kQuarter);
  ch.note(Note(chanfix::kQuarter, {{2}}));
  ch.note(Note(chanfix::kQuarter, {{3}}));
  ch.bar();
  ch.note(Note(chanfix::kHalf, {{1}}));
  ch.note(Note(chanfix::kHalf, {{5}}));
  ch.bar();
}

// ---- the pointer tracking ----

TEST_F(ScoreInput, ThePointerOverAnObjectTakesItsRowBoxAndStave) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote);
  Hover(chord);
  EXPECT_EQ(selrectn, chord);
  const DrawnRow& r = drawndata.rows[chord];
  EXPECT_EQ(crectx1, r.x0);
  EXPECT_EQ(crectx2, r.x1);
  EXPECT_EQ(crecty1, r.y0);
  EXPECT_EQ(crecty2, r.y1);
  EXPECT_EQ(currStave, 0);
  // The page's image shows the stave the object stands on.
  EXPECT_EQ(outimageDispy, 224);
  EXPECT_EQ(outimageDispx, 40);
}

struct TrackCase {
  const char* name;
  bool boxes, image, real, editable;
  bool selects;
};

class TrackingCases : public ScoreInput, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackingCases, AnObjectIsTakenOnlyOverALinkedPageWithItsImage) {
  const TrackCase& c = GetParam();
  InstallPage(Tune);
  Linked();
  if (!c.boxes) openScan.nObjectRects = 0;
  if (!c.image) nScans = 0;
  if (!c.real) std::strcpy(openScan.spriteName, kWaitImageSpriteName);
  const int chord = RowOf(kClassNote);
  Hover(chord);
  EXPECT_EQ(selrectn >= 0, c.selects);
  if (!c.boxes) {
    EXPECT_TRUE(uneditable);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackingCases,
                         ::testing::Values(TrackCase{"Linked", true, true, true, true, true},
                                           TrackCase{"WithoutBoxes", false, true, true, true, false},
                                           TrackCase{"BoxesWithoutImage", true, false, true, true, true},
                                           TrackCase{"PlaceholderShown", true, true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScoreInput, WithTheStripOffAStaveIsTakenOnlyWithin12Units) {
  InstallPage(Tune, 2);
  Linked();
  ASSERT_GE(ndstaves, 2);
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  const int x = dstavexen[0] + 8;  // right of every object
  currStave = -1;
  HoverAt(x, dstavey[1] - 12);
  EXPECT_EQ(currStave, 1);
  currStave = 0;
  HoverAt(x, dstavey[1] - 11);
  EXPECT_EQ(currStave, 1);
  EXPECT_EQ(selrectn, -1);
}

TEST_F(ScoreInput, DragSegmentsSplitAnObjectInQuartersAndHalves) {
  InstallPage(Tune);
  const int row = RowOf(kClassNote);
  selrectn = row;
  const DrawnRow& r = drawndata.rows[row];
  const int w = r.x1 - r.x0;
  EXPECT_EQ(setObjectDragSegment(r.x0, 0, true), 0);
  EXPECT_EQ(setObjectDragSegment(r.x0 + w / 2, 0, true), 1);
  EXPECT_EQ(setObjectDragSegment(r.x1, 0, false), 2);
  EXPECT_FALSE(g_MovingObjectStart);
  EXPECT_TRUE(g_MovingObjectEnd);
  EXPECT_EQ(setObjectDragSegmentHalves(r.x0, 0, false), 0);
  EXPECT_TRUE(g_MovingObjectStart);
  EXPECT_EQ(setObjectDragSegmentHalves(r.x1, 0, true), 1);
  selrectn = -1;
  EXPECT_EQ(setObjectDragSegment(r.x0, 0, true), -1);
}

// ---- presses ----

TEST_F(ScoreInput, APressSelectsAndShiftExtendsTheRangeWithoutBarlines) {
  InstallPage(Tune);
  Linked();
  const int first = RowOf(kClassNote);
  Press(first, kClickSingle);
  EXPECT_EQ(editrectn, first);
  const int last = RowOf(kClassNote, 1, RowOf(kClassBarline) + 1);
  g_held = {0x38};
  Press(last, kClickSingle);
  EXPECT_EQ(editrectn, -1);
  std::set<int> rows(editmultn, editmultn + nedmults);
  for (int r = first; r <= last; ++r) {
    const uint8_t* o = ObjectOf(r);
    const bool barline = objectClass(o[0]) == kClassBarline || objectClass(o[0]) == kClassTimeSig;
    EXPECT_EQ(rows.count(r) > 0, !barline) << "row " << r;
  }
  EXPECT_EQ(rows.size(), size_t(nedmults));
  // Command on an entry removes it; on the last but one it collapses to the other.
  g_held = {0x37};
  Press(last, kClickSingle);
  EXPECT_EQ(std::count(editmultn, editmultn + nedmults, last), 0);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(ScoreInput, CommandOnTheLastButOneEntryLeavesTheOtherSelected) {
  InstallPage(Tune);
  Linked();
  const int a = RowOf(kClassNote), b = RowOf(kClassRest);
  Press(a, kClickSingle);
  g_held = {0x37};
  Press(b, kClickSingle);
  ASSERT_EQ(nedmults, 2);
  Press(b, kClickSingle);
  EXPECT_EQ(nedmults, 0);
  EXPECT_EQ(editrectn, a);
}

TEST_F(ScoreInput, ADoublePressAddsANoteAtTheLineUnderIt) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote, 1, RowOf(kClassRest));
  Press(chord, kClickSingle);
  ASSERT_EQ(editrectn, chord);
  const int line = noteLine(ObjectOf(chord)[5]);
  // Two lines above the head: one stave gap higher.
  const int g = TestView().lineGap(0);
  const DrawnRow r = drawndata.rows[chord];
  PressAt((r.x0 + r.x1) / 2, -(noteBaseY(1) + g / 2 * (line + 2)), kClickDouble);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const uint8_t* o = ObjectOf(editrectn);
  ASSERT_EQ(noteCount(o), 2);
  EXPECT_EQ(noteLine(o[5]), line);
  EXPECT_EQ(noteLine(o[6]), line + 2);
}

TEST_F(ScoreInput, ADoublePressOnAChordOf31NotesBeepsAndKeepsIt) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note::Raw(chanfix::kQuarter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 30}));
    ch.bar();
  });
  Linked();
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  const std::vector<uint8_t> before = Channel(1);
  const DrawnRow r = drawndata.rows[chord];
  PressAt(r.x0 + 1, r.y0 + 1, kClickDouble);
  EXPECT_EQ(Channel(1), before);
  EXPECT_EQ(noteCount(ObjectOf(chord)), 31);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

// ---- keys ----

TEST_F(ScoreInput, UpRaisesTheSelectedNotesAndUndoTakesItBack) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote, 1, RowOf(kClassRest));
  Press(chord, kClickSingle);
  const int line = noteLine(ObjectOf(chord)[5]);
  ASSERT_TRUE(scoreinput::outputKey(0x18F));
  ASSERT_TRUE(scoreinput::outputKey(0x18F));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(noteLine(ObjectOf(editrectn)[5]), line + 2);
  ASSERT_TRUE(canUndo());
  scoreinput::outputKey(0x1A);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(noteLine(ObjectOf(chord)[5]), line + 1);
}

struct KeyCase {
  const char* name;
  std::vector<uint8_t> heads;  // note lines of the chord, all selected
  int key;
  std::vector<int> after;      // the chord's lines afterwards
};

class KeyCases : public ScoreInput, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCases, KeysChangeTheSelectedChord) {
  const KeyCase& c = GetParam();
  InstallPage([&](chanfix::Channel& ch, int) {
    chanfix::Bytes chord = {uint8_t((c.heads.size() << 3) | kClassNote), chanfix::kQuarter << 2, 0, 0, 0};
    chord.insert(chord.end(), c.heads.begin(), c.heads.end());
    ch.clef(chanfix::kTreble).raw(chord).bar();
  });
  Linked();
  const int chord = RowOf(kClassNote);
  selrectn = chord;
  ASSERT_TRUE(seteditBlock(true));
  selrectn = -1;
  currStave = editstave;
  selectAllNotesInChord();
  scoreinput::outputKey(c.key);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const uint8_t* o = ObjectOf(RowOf(kClassNote));
  std::vector<int> lines;
  for (int i = 0; i < noteCount(o); ++i) lines.push_back(noteLine(o[5 + i]));
  EXPECT_EQ(lines, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyCases,
    ::testing::Values(KeyCase{"ThreeOnLine30AddsNothing", {30}, '3', {30}},
                      KeyCase{"ThreeAddsTwoLinesAbove", {10}, '3', {10, 12}},
                      KeyCase{"ShiftThreeAddsTwoLinesBelow", {10}, 0xB7, {8, 10}},
                      KeyCase{"DownOnLine1Stays", {1, 5}, 0x18E, {1, 5}},
                      KeyCase{"ControlUpRaisesBySeven", {10}, 0x1AF, {17}},
                      KeyCase{"UpAtLine31Stays", {31}, 0x18F, {31}},
                      KeyCase{"FlipStemKeepsLines", {12}, 'X', {12}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScoreInput, DeleteRemovesTheSelectionAndEscapeClearsIt) {
  InstallPage(Tune);
  Linked();
  const int rest = RowOf(kClassRest);
  Press(rest, kClickSingle);
  ASSERT_EQ(editrectn, rest);
  scoreinput::outputKey(8);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(RowOf(kClassRest), -1);
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  scoreinput::outputKey(0x1B);
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(nedmults, 0);
}

TEST_F(ScoreInput, KeysAndPressesLeaveAPageThatMayNotBeEditedAlone) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  ASSERT_EQ(editrectn, chord);
  uneditable = true;
  const std::vector<uint8_t> before = Channel(1);
  for (int key : {0x18F, 0x18E, int('3'), 8, 0x7F, int('X'), 0x02}) scoreinput::outputKey(key);
  // The tracking would take the page's boxes for editable again: the press comes without it.
  Click(drawndata.rows[chord].x0, drawndata.rows[chord].y0, kClickDouble);
  EXPECT_EQ(Channel(1), before);
}

TEST_F(ScoreInput, TabWalksToTheNextObjectAndSelectsTheChordsHighestNote) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  scoreinput::outputKey(0x18A);
  EXPECT_EQ(editrectn, RowOf(kClassRest));
  scoreinput::outputKey(0x19A);
  EXPECT_EQ(editrectn, chord);
  EXPECT_EQ(selectedNote[0], 0);
  EXPECT_EQ(selectedNote[1], 1);
}

// ---- placing and copying ----

TEST_F(ScoreInput, AKeypadCrotchetPressedOnEmptySpacePutsAHeadOnThePressedLine) {
  InstallPage(Tune);
  Linked();
  int headsBefore = 0;
  for (const auto& c : Chords()) headsBefore += noteCount(c.data());
  // Nothing selected: the keypad's crotchet prepares a note for placing.
  QnzButtOn[0] = true;
  QnzVoice = 1;
  scoreinput::DoQnzEdit(0, 11);
  ASSERT_TRUE(QnzAdjust);
  placeobject = true;
  // Between the two minims of the second bar.
  const int first = RowOf(kClassNote, 1, RowOf(kClassBarline) + 1);
  const int second = RowOf(kClassNote, 1, first + 1);
  const int x = (drawndata.rows[first].x1 + drawndata.rows[second].x0) / 2;
  const int line = 14;
  currStave = 0;
  PressAt(x, -(noteBaseY(1) + TestView().lineGap(0) / 2 * line), kClickSingle);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // One head more, on the pressed line, in the chord the press committed; placing goes on.
  int heads = 0;
  for (const auto& c : Chords()) heads += noteCount(c.data());
  EXPECT_EQ(heads, headsBefore + 1);
  ASSERT_GE(editrectn, 0);
  const uint8_t* placed = ObjectOf(editrectn);
  ASSERT_EQ(objectClass(placed[0]), kClassNote);
  bool onLine = false;
  for (int i = 0; i < noteCount(placed); ++i) onLine = onLine || noteLine(placed[5 + i]) == line;
  EXPECT_TRUE(onLine);
  EXPECT_TRUE(placeobject);
}

TEST_F(ScoreInput, AnOptionPressWithSeveralSelectedChangesNothing) {
  InstallPage(Tune);
  Linked();
  const int a = RowOf(kClassNote), b = RowOf(kClassRest);
  Press(a, kClickSingle);
  g_held = {0x37};
  Press(b, kClickSingle);
  ASSERT_EQ(nedmults, 2);
  g_held = {0x3A};
  const std::vector<uint8_t> before = Channel(1);
  const DrawnRow r = drawndata.rows[RowOf(kClassNote, 1, b)];
  PressAt(r.x1 + 10, r.y0, kClickAdjust);
  EXPECT_EQ(Channel(1), before);
}

}  // namespace
