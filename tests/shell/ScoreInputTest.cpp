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
#include "document/StavePositions.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "shell/ScoreFrame.h"
#include "records/PageStoreState.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputInternal.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"
#include "shell/ScoreWindowFixture.h"
#include "document/EditorEntryPoints.h"
#include "document/ScoreEditorHooks.h"
#include "platform/Paths.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "support/AlertRecorder.h"
#include "host/app/HostApp.h"
#include "host/core/Toolbox.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"

#include <filesystem>
#include <string>

namespace {

using chanfix::Note;

// Key codes the tests hold down: the editor reads its modifiers through this set, with 0x38 as
// Shift, 0x37 as Command and 0x3A as Option. Assigning a new set replaces every key held before.
std::set<int> g_held;

using scorewindowtest::kTop;
using scorewindowtest::TestView;

// Base of the input tests. A test installs a page, normally calls Linked, and then moves and
// presses the pointer through the helpers below. These call the score window's own tracking and
// press functions, and the results are read from the editor's globals.
class ScoreInput : public scorewindowtest::ScoreWindowPage {
 protected:
  void SetUp() override {
    ScoreWindowPage::SetUp();
    g_held.clear();
    // The key source looks into g_held at the time of the call, so a test can change the held keys
    // between two presses without installing a source again.
    Kbd_SetKeySource([](int key) { return g_held.count(key) > 0; });
    // The keypad's state is global, so a button left on would turn a plain press of the next test
    // into a keypad edit.
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    QnzVoice = 0;
  }
  void TearDown() override {
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    ScoreWindowPage::TearDown();
  }
  // A page that has its image: its id in the page list and a page image shown.
  void Linked() {
    // Page numbers start at 1 and the tables at 0, so CurrentPage 1 goes with pageids[0]. The same
    // id, 4711, in pageids and ScanList ties that page to scan 0.
    NumPages = std::max<int32_t>(NumPages, 1);
    CurrentPage = 1;
    pageids[0] = 4711;
    ScanList[0].uniqueId = 4711;
    nScans = 1;
    currScan = 0;
    // Any name but kWaitImageSpriteName will do: the placeholder's name is what makes the tracking
    // refuse objects, as the PlaceholderShown case checks.
    std::strcpy(openScan.spriteName, "page");
    uneditable = false;
    // One five-line stave from 200 to 248, left edge at 40. The tracking and forced-update tests
    // rely on these numbers.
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
    // The press works on what the tracking leaves behind, such as the row in selrectn and the
    // stave in currStave, so the pointer has to arrive before the button goes down.
    HoverAt(x, y);
    return Click(x, y, buttons);
  }
  // A press without tracking, for tests that must keep the hover state or the uneditable flag as
  // they set it. Adding kTop turns the document's y into the window's.
  static bool Click(int x, int y, int buttons) {
    event_pollblock click = event_pollblock::Click(x, y + kTop, buttons, outputWin, -1);
    return scoreinput::outputClicked(click.words);
  }
  // Copies the bytes of the note objects drawn on channel 1, in row order. Being copies, they stay
  // valid when a later edit rewrites the tables.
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

// The tune most tests share. Bar 1 holds a two-note chord, a rest and two quarters; bar 2 holds
// two halves. That makes five note objects with six heads, and six objects when the rest is
// counted.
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
  // RowOf gives the first drawn row of a class, here the two-note chord, and -1 when there is
  // none. The longer form used further down also takes a channel and the row to start from.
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
  // 40 is the left edge Linked gave the page's stave. The 224 above is the middle of that stave:
  // (200 + 248) / 2.
  EXPECT_EQ(outimageDispx, 40);
}

// What the page lacks when the pointer arrives: boxes false empties the record's object boxes,
// image false leaves no scan, and real false shows the placeholder sprite. selects tells whether
// the object must still be taken.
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
  // These changes have to follow Linked, which sets nScans and the sprite name itself and would
  // undo them.
  if (!c.boxes) openScan.nObjectRects = 0;
  if (!c.image) nScans = 0;
  if (!c.real) std::strcpy(openScan.spriteName, kWaitImageSpriteName);
  const int chord = RowOf(kClassNote);
  Hover(chord);
  EXPECT_EQ(selrectn >= 0, c.selects);
  if (!c.boxes) {
    // Linked cleared the flag, so it is the tracking that marks a page without boxes as
    // uneditable.
    EXPECT_TRUE(uneditable);
  }
}

// A missing page image alone does not stop an object from being taken, as the boxes are enough.
// Missing boxes or the placeholder do. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, TrackingCases,
                         ::testing::Values(TrackCase{"Linked", true, true, true, true, true},
                                           TrackCase{"WithoutBoxes", false, true, true, true, false},
                                           TrackCase{"BoxesWithoutImage", true, false, true, true, true},
                                           TrackCase{"PlaceholderShown", true, true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A forced update (a page turned to, or a score shown afresh) gives the page shown its own boxes
// and staves from the page store, also for a page without a page image, as the re-layout writes
// them, while the record still holds the boxes of another page (the last one written). A page
// with no data in the store keeps its record, and nothing is written for it; so does a page
// without its image shown without boxes (a score opened without its page images).
struct ForcedCase {
  const char* name;
  // stored: the page's data is written to the store before the record is spoilt. image: a scan is
  // present. staleBoxes: the record holds another page's boxes, otherwise none at all.
  bool stored, image, staleBoxes;
};

// Works with real files in the page store, so the fixture removes them again and puts back the
// page list entry and the margin preference it changed.
class ForcedUpdateCases : public ScoreInput, public ::testing::WithParamInterface<ForcedCase> {
 protected:
  // The folder number the test also puts into PageList[0]; the two must agree, or DataFile would
  // look in another folder than the one the program writes to.
  static constexpr int kFolder = 0x1000;
  // Path of the page's data file, built by the program's own naming function and converted to
  // POSIX form. storePageData, as called in this test, writes the variant with temp true.
  static std::filesystem::path DataFile(bool temp) {
    char16_t path[kProgramPathBuffer];
    MakePageFileName(path, kPageDataFile, kFolder, temp);
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    return posix;
  }
  static std::filesystem::path Folder(bool temp) {
    char16_t path[kProgramPathBuffer];
    MakePageFolderName(path, kFolder, temp);
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    return posix;
  }
  void SetUp() override {
    ScoreInput::SetUp();
    // The page borders stay where they are (a preference other suites may leave on moves them).
    autoMargins_ = g_AutoPageMarginsCurrentScore;
    g_AutoPageMarginsCurrentScore = false;
  }
  // Removing a file that was not written is no error, so the same clean-up serves the cases that
  // store nothing.
  void TearDown() override {
    std::filesystem::remove(DataFile(true));
    std::filesystem::remove(DataFile(false));
    PageList[0] = PageListEntry{};
    g_AutoPageMarginsCurrentScore = autoMargins_;
    ScoreInput::TearDown();
  }
  bool autoMargins_ = false;
};

TEST_P(ForcedUpdateCases, ThePageShownTakesItsOwnStoredBoxes) {
  const ForcedCase& c = GetParam();
  // Records alerts from here on. The test expects none at its end, also for a page that has no
  // stored data.
  testenv::AlertRecorder alerts;
  InstallPage(Tune);
  Linked();
  // The entry carries the id Linked gave the page, 4711, and the folder the fixture's paths are
  // built from.
  PageList[0] = PageListEntry{uint16_t(kFolder), 300, 4711};
  ScoreId[0] = 8080;
  // A file left by an interrupted run would make the case without stored data find some.
  std::filesystem::remove(DataFile(true));
  std::filesystem::remove(DataFile(false));
  std::filesystem::create_directories(Folder(false));
  const int own = openScan.nObjectRects;
  // With six boxes or more, the stale count own - 2 is at least 4, so it can be mistaken neither
  // for the page's own count nor for an empty record.
  ASSERT_GE(own, 6);
  // Four int16_t values for each box, copied before the record is spoilt, to compare with what the
  // forced update brings back.
  std::vector<int16_t> ownBoxes(&openScan.objectRects[0][0], &openScan.objectRects[0][0] + 4 * own);
  if (c.stored) {
    // Has to run while the record still holds the page's own boxes and the stave top of 200, since
    // those are the values the update must find later.
    storePageData(false, true, nullptr);
    ASSERT_TRUE(std::filesystem::exists(DataFile(true)));
  }
  // Left from another page: fewer boxes, each 500 pixels further right, and another stave.
  openScan.nObjectRects = int16_t(c.staleBoxes ? own - 2 : 0);
  // Shifts every box, also the two beyond the stale count. Restoring the count alone would
  // therefore not pass the comparison below.
  for (int i = 0; i < own; ++i) {
    openScan.objectRects[i][0] = int16_t(openScan.objectRects[i][0] + 500);
    openScan.objectRects[i][1] = int16_t(openScan.objectRects[i][1] + 500);
  }
  pagestaves[0].top = 900;
  // Cleared this late so that the data is stored the same way in the cases with and without an
  // image.
  if (!c.image) nScans = 0;

  // The first flag asks for the forced update, and -1, -1 stands in place of a point on the page.
  // Hover passes false there.
  scoreinput::trackPointer(true, false, false, -1, -1);

  // Stored data is taken when the page has its image or the record already shows boxes.
  // StoredWithImageNoBoxesYet goes from 0 boxes to the page's own count, while
  // StoredShownWithoutBoxes stays at 0 with the stave top at 900.
  if (c.stored && (c.image || c.staleBoxes)) {
    ASSERT_EQ(openScan.nObjectRects, own);
    EXPECT_EQ(std::vector<int16_t>(&openScan.objectRects[0][0], &openScan.objectRects[0][0] + 4 * own), ownBoxes);
    EXPECT_EQ(pagestaves[0].top, 200);
  } else {
    EXPECT_EQ(openScan.nObjectRects, c.staleBoxes ? own - 2 : 0);
    EXPECT_EQ(pagestaves[0].top, 900);
    // The temporary file exists exactly when the test stored it, so the update has neither written
    // data for a page that had none nor removed what was there.
    EXPECT_EQ(std::filesystem::exists(DataFile(true)), c.stored);
    EXPECT_FALSE(std::filesystem::exists(DataFile(false)));
  }
  EXPECT_TRUE(alerts.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedUpdateCases,
                         ::testing::Values(ForcedCase{"StoredWithoutImage", true, false, true},
                                           ForcedCase{"StoredWithImage", true, true, true},
                                           ForcedCase{"StoredWithImageNoBoxesYet", true, true, false},
                                           ForcedCase{"StoredShownWithoutBoxes", true, false, false},
                                           ForcedCase{"NotStoredWithoutImage", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the image strip, the pointer's distance to a stave decides which one becomes current.
// Both points lie before the second stave's dstavey, by 12 and by 11 units, and both must give
// stave 1.
TEST_F(ScoreInput, WithTheStripOffAStaveIsTakenOnlyWithin12Units) {
  InstallPage(Tune, 2);
  Linked();
  ASSERT_GE(ndstaves, 2);
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  const int x = dstavexen[0] + 8;  // right of every object
  // Set by hand before each move, so that the 1 expected afterwards comes from the tracking and is
  // not left over. The first move starts with no stave, the second from the other one.
  currStave = -1;
  HoverAt(x, dstavey[1] - 12);
  EXPECT_EQ(currStave, 1);
  currStave = 0;
  HoverAt(x, dstavey[1] - 11);
  EXPECT_EQ(currStave, 1);
  // The pointer is beyond the objects, so a stave can become current without any object being
  // taken.
  EXPECT_EQ(selrectn, -1);
}

// The split is worked out from the box of the row in selrectn, so the test sets that directly and
// needs neither a linked page nor the tracking.
TEST_F(ScoreInput, DragSegmentsSplitAnObjectInQuartersAndHalves) {
  InstallPage(Tune);
  const int row = RowOf(kClassNote);
  selrectn = row;
  const DrawnRow& r = drawndata.rows[row];
  const int w = r.x1 - r.x0;
  // Left edge, middle and right edge of the box give segments 0, 1 and 2; the variant in halves
  // has just 0 and 1. Segment 2 marks the object's end as moving, segment 0 its start.
  EXPECT_EQ(setObjectDragSegment(r.x0, 0, true), 0);
  EXPECT_EQ(setObjectDragSegment(r.x0 + w / 2, 0, true), 1);
  EXPECT_EQ(setObjectDragSegment(r.x1, 0, false), 2);
  EXPECT_FALSE(g_MovingObjectStart);
  EXPECT_TRUE(g_MovingObjectEnd);
  EXPECT_EQ(setObjectDragSegmentHalves(r.x0, 0, false), 0);
  EXPECT_TRUE(g_MovingObjectStart);
  EXPECT_EQ(setObjectDragSegmentHalves(r.x1, 0, true), 1);
  // With no object under the pointer there is no box to split, and the answer is -1 instead of a
  // segment.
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
  // Starting the search one row after the bar line gives the first half note of bar 2, so the
  // range has to cross the bar line.
  const int last = RowOf(kClassNote, 1, RowOf(kClassBarline) + 1);
  g_held = {0x38};
  Press(last, kClickSingle);
  // With several objects selected, editrectn is -1 and the rows stand in the first nedmults
  // entries of editmultn.
  EXPECT_EQ(editrectn, -1);
  std::set<int> rows(editmultn, editmultn + nedmults);
  for (int r = first; r <= last; ++r) {
    const uint8_t* o = ObjectOf(r);
    // Bar lines and time signatures inside the range are left out. From the chord to the first
    // half note that leaves five entries: chord, rest, two quarters and the half.
    const bool barline = objectClass(o[0]) == kClassBarline || objectClass(o[0]) == kClassTimeSig;
    EXPECT_EQ(rows.count(r) > 0, !barline) << "row " << r;
  }
  // The set drops duplicates, so equal sizes show that no row was entered twice.
  EXPECT_EQ(rows.size(), size_t(nedmults));
  // Command on an entry removes it; on the last but one it collapses to the other.
  g_held = {0x37};
  Press(last, kClickSingle);
  EXPECT_EQ(std::count(editmultn, editmultn + nedmults, last), 0);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

// A single selection is held in editrectn with nedmults 0, not as a list of one. Taking b out of
// the pair a, b must therefore empty the list and move a back to editrectn.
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
  // The single press selects the chord first, so the double press finds it as the selection to add
  // to.
  Press(chord, kClickSingle);
  ASSERT_EQ(editrectn, chord);
  // The heads of a note object start at byte 5, one byte each, after five bytes of header.
  const int line = noteLine(ObjectOf(chord)[5]);
  // Two lines above the head: one stave gap higher.
  const int g = TestView().lineGap(0);
  const DrawnRow r = drawndata.rows[chord];
  // Neighbouring note lines are half a gap apart: with a gap of 8, line + 2 lies 8 units above the
  // head. noteBaseY counts upwards while the document's y grows downwards, hence the minus sign.
  PressAt((r.x0 + r.x1) / 2, -(noteBaseY(1) + g / 2 * (line + 2)), kClickDouble);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Looked up again through editrectn, because a pointer taken before the edit would refer to the
  // old bytes.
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
  // Taken after the selecting press, so the comparison covers the double press alone.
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
  // Each key press is an undo step of its own: two Ups take the head from line to line + 2, and
  // the single undo further down brings it back to line + 1, not to line.
  ASSERT_TRUE(scoreinput::outputKey(0x18F));
  ASSERT_TRUE(scoreinput::outputKey(0x18F));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(noteLine(ObjectOf(editrectn)[5]), line + 2);
  ASSERT_TRUE(canUndo());
  scoreinput::outputKey(0x1A);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(noteLine(ObjectOf(chord)[5]), line + 1);
}

// One key applied to one chord. The expected lines are compared as a whole and in order, lowest
// head first, so an added or missing head fails the case too.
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
  // Selects without a press: the row goes into selrectn for seteditBlock to take. selrectn is then
  // cleared, so the key meets a selection but no object under the pointer.
  selrectn = chord;
  ASSERT_TRUE(seteditBlock(true));
  selrectn = -1;
  currStave = editstave;
  // Without this the key might act on part of the chord, while the expected lines count on all
  // heads being selected.
  selectAllNotesInChord();
  // The result is not checked, because several cases expect the key to change nothing.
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
  // Searched again after the deletion, since rows found earlier need not fit the table any more.
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  scoreinput::outputKey(0x1B);
  // Escape has to clear both forms of selection: the single one in editrectn and the list counted
  // by nedmults.
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(nedmults, 0);
}

TEST_F(ScoreInput, KeysAndPressesLeaveAPageThatMayNotBeEditedAlone) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote);
  Press(chord, kClickSingle);
  ASSERT_EQ(editrectn, chord);
  // Set after the press, so the chord is still selected. The keys then have something to act on,
  // and the flag alone must hold them back.
  uneditable = true;
  const std::vector<uint8_t> before = Channel(1);
  // Moving, adding a third, deleting and flipping the stem are among the keys tried. The int casts
  // give the braced list a single element type, which the loop needs.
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
  // 0x18A steps forward from the chord to the rest, and 0x19A steps back to it.
  scoreinput::outputKey(0x18A);
  EXPECT_EQ(editrectn, RowOf(kClassRest));
  scoreinput::outputKey(0x19A);
  EXPECT_EQ(editrectn, chord);
  // One flag for each head, in the order they are stored. Tune's first chord has its higher head
  // second, so index 1 is set and index 0 is not.
  EXPECT_EQ(selectedNote[0], 0);
  EXPECT_EQ(selectedNote[1], 1);
}

// ---- placing and copying ----

TEST_F(ScoreInput, AKeypadCrotchetPressedOnEmptySpacePutsAHeadOnThePressedLine) {
  InstallPage(Tune);
  Linked();
  // Heads are counted, not chords, so the check holds whether the new head joins a chord or stands
  // in one of its own.
  int headsBefore = 0;
  for (const auto& c : Chords()) headsBefore += noteCount(c.data());
  // Nothing selected: the keypad's crotchet prepares a note for placing.
  QnzButtOn[0] = true;
  QnzVoice = 1;
  scoreinput::DoQnzEdit(0, 11);
  // Without this state the press below would be an ordinary one and place nothing.
  ASSERT_TRUE(QnzAdjust);
  placeobject = true;
  // Between the two minims of the second bar.
  const int first = RowOf(kClassNote, 1, RowOf(kClassBarline) + 1);
  const int second = RowOf(kClassNote, 1, first + 1);
  // Halfway between the right edge of one note's box and the left edge of the next, so the press
  // meets no object.
  const int x = (drawndata.rows[first].x1 + drawndata.rows[second].x0) / 2;
  const int line = 14;
  currStave = 0;
  // Same conversion from note line to document y as for the double press: half a gap for each
  // line, counted up from noteBaseY and negated.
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
  // Replaces the set, so Command is up and Option alone is held for the last press.
  g_held = {0x3A};
  const std::vector<uint8_t> before = Channel(1);
  const DrawnRow r = drawndata.rows[RowOf(kClassNote, 1, b)];
  // Ten units right of the note after the rest. The two selected objects stay selected, which is
  // the state in which the press must leave the channel's bytes alone.
  PressAt(r.x1 + 10, r.y0, kClickAdjust);
  EXPECT_EQ(Channel(1), before);
}

// ---- scripted presses ----

// The score window shown, as the script steps that press objects find it: a window of the
// program's score-window resource, larger than the test's page at zoom 1.
class ScriptedPresses : public ScoreInput {
 protected:
  void SetUp() override {
    ScoreInput::SetUp();
    // Follows the base set-up, and the value returned is handed back when the window is closed.
    // TearDown goes in the opposite order: the window first, then the page.
    saved_ = scorewindowtest::ShowScriptedScoreWindow();
  }
  void TearDown() override {
    scorewindowtest::CloseScriptedScoreWindow(saved_);
    ScoreInput::TearDown();
  }
  // The point a step's locator finds, or false with *error.
  static bool Locate(const std::string& step, const std::vector<std::string>& words,
                     host::script::PointerAction* action, std::string* error) {
    // A step name without a locator gives an empty function. It is tested before the call, so
    // Locate returns false and leaves *error as it was.
    host::script::Locator locate = host::script::FindLocator(step);
    return locate && locate(words, action, error);
  }
  // The press the runner sends at the locator's point, as the score window's handler records it.
  static void Send(const host::script::PointerAction& a) {
    // The point goes in as it is, unlike in Click, which adds kTop. The action's modifiers are not
    // passed on, so a test that wants Command down for the press must set g_held as well.
    event_pollblock click = event_pollblock::Click(a.x, a.y, a.twice ? kClickDouble : kClickSingle, outputWin, -1);
    scoreinput::outputClicked(click.words);
  }
  static bool Holds(const std::string& condition) {
    bool known = false;
    // True when the condition is known and holds, so a misspelt condition fails the test. The call
    // stands on the left because it fills in known before && reads it.
    return host::script::TestCondition(condition, &known) && known;
  }
  WindowRef saved_ = nullptr;
};

TEST_F(ScriptedPresses, ClickObjectPressesTheNthObjectOfItsChannelAndSelectsIt) {
  InstallPage(Tune);
  Linked();
  // Steps count a channel's drawn objects from 1, clef and bar lines included, so object n is
  // rows[n - 1].
  const std::vector<int> rows = scorewindowtest::ChannelRows(1);
  int pressed = 0;
  for (size_t n = 1; n <= rows.size(); ++n) {
    const int row = rows[n - 1];
    const int cls = objectClass(ObjectOf(row)[0]);
    // Only notes and rests are pressed here; the other objects still use up their numbers.
    if (cls != kClassNote && cls != kClassRest) continue;
    host::script::PointerAction a;
    std::string error;
    ASSERT_TRUE(Locate("click-object", {"1", std::to_string(n)}, &a, &error)) << error;
    EXPECT_EQ(a.window, outputWin);
    // The pointer rests on the object before the press.
    EXPECT_EQ(selrectn, row) << "object " << n;
    Send(a);
    EXPECT_EQ(editrectn, row) << "object " << n;
    EXPECT_TRUE(Holds("selection 1"));
    EXPECT_EDITOR_CONSISTENT(Channels());
    ++pressed;
  }
  // Five note objects and the rest. The count guards against a loop that skipped everything and so
  // checked nothing.
  EXPECT_EQ(pressed, 6);
  scoreinput::outputKey(0x1B);
  EXPECT_TRUE(Holds("selection 0"));
  // Command-presses build a multiple selection that the count follows.
  const int chord = RowOf(kClassNote), rest = RowOf(kClassRest);
  host::script::PointerAction a;
  std::string error;
  // Turns a row into the number a step takes. A row that is not in the channel gives one more than
  // the number of objects, which the step refuses.
  const auto number = [&](int row) {
    const std::vector<int> r = scorewindowtest::ChannelRows(1);
    return std::to_string(std::find(r.begin(), r.end(), row) - r.begin() + 1);
  };
  ASSERT_TRUE(Locate("click-object", {"1", number(chord)}, &a, &error)) << error;
  Send(a);
  // Send does not carry the modifiers, so the key is held here for the press itself. The word cmd+
  // in the step is checked separately through a.modifiers.
  g_held = {0x37};
  ASSERT_TRUE(Locate("click-object", {"1", number(rest), "cmd+"}, &a, &error)) << error;
  EXPECT_EQ(a.modifiers, uint32_t(cmdKey));
  Send(a);
  EXPECT_EQ(nedmults, 2);
  EXPECT_TRUE(Holds("selection 2"));
}

TEST_F(ScriptedPresses, ClickObjectOntoALineAddsTheNoteThereAndDxMovesAlongTheStave) {
  InstallPage(Tune);
  Linked();
  const int chord = RowOf(kClassNote, 1, RowOf(kClassRest));
  const std::vector<int> rows = scorewindowtest::ChannelRows(1);
  const std::string n = std::to_string(std::find(rows.begin(), rows.end(), chord) - rows.begin() + 1);
  host::script::PointerAction centre, moved;
  std::string error;
  ASSERT_TRUE(Locate("click-object", {"1", n}, &centre, &error)) << error;
  // Selects the chord, which the double press further down needs in order to add a head to it.
  Send(centre);
  ASSERT_EQ(editrectn, chord);
  const int line = noteLine(ObjectOf(chord)[5]);
  // At zoom 1 a document unit is a pixel.
  ASSERT_TRUE(Locate("click-object", {"1", n, "dx", "7"}, &moved, &error)) << error;
  EXPECT_EQ(moved.x - centre.x, 7);
  EXPECT_EQ(moved.y, centre.y);
  // The word line moves the point to that line of the object's stave, and double sets twice, which
  // Send turns into a double press.
  ASSERT_TRUE(Locate("click-object", {"1", n, "line", std::to_string(line + 2), "double"}, &moved, &error)) << error;
  EXPECT_TRUE(moved.twice);
  Send(moved);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const uint8_t* o = ObjectOf(editrectn);
  ASSERT_EQ(noteCount(o), 2);
  EXPECT_EQ(noteLine(o[5]), line);
  EXPECT_EQ(noteLine(o[6]), line + 2);
}

TEST_F(ScriptedPresses, DragObjectGoesFromTheObjectsCentreByDocumentUnits) {
  InstallPage(Tune);
  Linked();
  host::script::PointerAction press, drag;
  std::string error;
  ASSERT_TRUE(Locate("click-object", {"1", "4"}, &press, &error)) << error;
  // The locator alone is tested and no drag is sent. It starts at the point click-object finds for
  // the same object, and its end is that point plus -5, -12.
  ASSERT_TRUE(Locate("drag-object", {"1", "4", "-5", "-12", "opt+"}, &drag, &error)) << error;
  EXPECT_TRUE(drag.drag);
  EXPECT_EQ(drag.x, press.x);
  EXPECT_EQ(drag.y, press.y);
  EXPECT_EQ(drag.toX - drag.x, -5);
  EXPECT_EQ(drag.toY - drag.y, -12);
  EXPECT_EQ(drag.modifiers, uint32_t(optionKey));
}

TEST_F(ScriptedPresses, ARefusedPressCountsAsABeep) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note::Raw(chanfix::kQuarter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 30}));
    ch.bar();
  });
  Linked();
  host::script::PointerAction a;
  std::string error;
  // The clef is object 1 of this page, so the full chord is object 2.
  ASSERT_TRUE(Locate("click-object", {"1", "2"}, &a, &error)) << error;
  Send(a);
  // Read after the selecting press, so any beep before this point belongs to the starting count
  // and the refused press must add exactly one.
  const int before = SysBeepCount();
  EXPECT_TRUE(Holds("beeps " + std::to_string(before)));
  // A 32nd note is refused.
  ASSERT_TRUE(Locate("click-object", {"1", "2", "line", "31", "double"}, &a, &error)) << error;
  Send(a);
  EXPECT_TRUE(Holds("beeps " + std::to_string(before + 1)));
  EXPECT_EQ(noteCount(ObjectOf(RowOf(kClassNote))), 31);
}

// Edit > Undo and Edit > Redo chosen from the score window's menu bar (menu 207): the menu is
// populated as it opens, and the choice reaches the dispatcher as a menu's command does.
TEST_F(ScriptedPresses, UndoAndRedoFromTheEditMenuTakeBackAndRestoreAnEdit) {
  // The menu's commands reach the score window's keys as at start-up.
  InstallScoreInput();
  InstallPage(Tune);
  Linked();
  // The Edit menu in the menu list, as the score window's menu bar puts it there: the dispatcher
  // enables the items of the menus the list holds.
  const bool listed = GetMenuHandle(207) != nullptr;
  // GetMenuHandle finds a menu already in the list, GetMenu loads it from the resources. listed
  // remembers which it was, so the end of the test removes the menu only if the test inserted it.
  MenuRef edit = listed ? GetMenuHandle(207) : GetMenu(207);
  ASSERT_NE(edit, nullptr);
  if (!listed) InsertMenu(edit, 0);
  // Goes the way of a real choice: the populate event lets the program enable or disable items,
  // and the command event follows only if the item is enabled. A disabled item gives false. Each
  // event is released after use, because CreateEvent leaves it to its caller.
  const auto choose = [edit](MenuItemIndex item) {
    EventRef populate = nullptr;
    CreateEvent(nullptr, kEventClassMenu, kEventMenuPopulate, GetCurrentEventTime(), 0, &populate);
    SetEventParameter(populate, kEventParamDirectObject, typeMenuRef, sizeof edit, &edit);
    Event_Dispatcher(nullptr, populate, nullptr);
    ReleaseEvent(populate);
    if (!IsMenuItemEnabled(edit, item)) return false;
    HICommand command;
    command.attributes = kHICommandFromMenu;
    command.menu.menuRef = edit;
    command.menu.menuItemIndex = item;
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event);
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    Event_Dispatcher(nullptr, event, nullptr);
    ReleaseEvent(event);
    return true;
  };
  const std::vector<int> rows = scorewindowtest::ChannelRows(1);
  const int chord = RowOf(kClassNote, 1, RowOf(kClassRest));
  const std::string n = std::to_string(std::find(rows.begin(), rows.end(), chord) - rows.begin() + 1);
  host::script::PointerAction a;
  std::string error;
  ASSERT_TRUE(Locate("click-object", {"1", n}, &a, &error)) << error;
  Send(a);
  ASSERT_EQ(editrectn, chord);
  const std::vector<uint8_t> before = Channel(1);
  const int line = noteLine(ObjectOf(chord)[5]);
  ASSERT_TRUE(scoreinput::outputKey(0x18F));
  const std::vector<uint8_t> edited = Channel(1);
  // Were the bytes the same before and after the key, the two comparisons below would pass without
  // undo or redo doing anything.
  ASSERT_NE(edited, before);
  ASSERT_TRUE(canUndo());
  // Item 1 is Undo and item 2 Redo. Each opening populates the menu afresh, so Redo can become
  // enabled through the undo before it.
  ASSERT_TRUE(choose(1));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Channel(1), before);
  EXPECT_EQ(noteLine(ObjectOf(chord)[5]), line);
  ASSERT_TRUE(choose(2));
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Channel(1), edited);
  EXPECT_EQ(noteLine(ObjectOf(chord)[5]), line + 1);
  if (!listed) DeleteMenu(207);
}

TEST_F(ScriptedPresses, ObjectStepsSayWhatTheyCannotFind) {
  InstallPage(Tune);
  Linked();
  // Counted from the page, so the expected message follows the tune if that changes.
  const std::string objects = std::to_string(scorewindowtest::ChannelRows(1).size());
  // message is a part of the expected text, not all of it, so the wording around it may vary.
  struct Case {
    std::string step;
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {"click-object", {"1"}, "needs a stave channel and an object number"},
      {"click-object", {"1", "99"}, "stave channel 1 has " + objects + " drawn objects on the page shown, no object 99"},
      {"click-object", {"7", "1"}, "stave channel 7 has 0 drawn objects"},
      {"click-object", {"1", "2", "line", "32"}, "line 32 is not a line of its stave (1 to 31)"},
      {"click-object", {"1", "2", "line", "0"}, "line 0 is not a line of its stave"},
      {"click-object", {"1", "2", "sideways"}, "does not know 'sideways'"},
      {"click-object", {"1", "2", "dx", "5000"}, "lies outside the shown part of the score"},
      {"drag-object", {"1", "2", "5"}, "needs a stave channel, an object number, DX and DY"},
      {"drag-object", {"1", "2", "0", "-2000"}, "the end of the drag lies outside"},
  };
  for (const Case& c : cases) {
    host::script::PointerAction a;
    std::string error;
    EXPECT_FALSE(Locate(c.step, c.words, &a, &error)) << c.message;
    // Searching for the part also fails on an empty error, so a step that refuses without a reason
    // is caught.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.message << " -> " << error;
  }
  // Hidden after the loop, whose messages depend on a shown window. Object 2 exists, so the hidden
  // window is the one reason left for the step to fail.
  HideWindow(outputWin);
  host::script::PointerAction a;
  std::string error;
  EXPECT_FALSE(Locate("click-object", {"1", "2"}, &a, &error));
  EXPECT_EQ(error, "the score window is not shown");
}

}  // namespace
