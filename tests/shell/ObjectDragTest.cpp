// Dragging the selected object in the score window, in-process: a press selects it, the drag
// starts from the press, the pointer moves through the score window's null-event claims and the
// release ends the drag; the editor's tables are checked after every drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/ObjectDragFixture.h"

namespace {

using chanfix::Note;
using objectdragtest::ObjectDrag;

struct ChordCase {
  std::vector<uint8_t> lines;
  int grab;    // the line pressed on
  int target;  // the line the pointer is dragged to
  std::vector<int> expected;
};

class ChordDrags : public ObjectDrag, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(ChordDrags, SelectedNotesMoveTogetherAndStayOnTheStave) {
  const ChordCase& c = GetParam();
  InstallPage([&](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    Note chord = Note::Raw(chanfix::kQuarter, {});
    chord.heads = c.lines;
    ch.note(chord);
    ch.bar();
  });
  Linked();
  const int chord = RowOf(kClassNote);
  const DrawnRow r = drawndata.rows[chord];
  const int x = (r.x0 + r.x1) / 2;
  Select(chord);
  StartAt(x, LineY(c.grab));
  for (int i = 0; i < noteCount(editBlock); ++i) selectedNote[i] = 1;
  MoveTo(x, LineY(c.target));
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Lines(ObjectOf(chord)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordDrags,
                         ::testing::Values(ChordCase{{10}, 10, 12, {12}}, ChordCase{{10}, 10, 7, {7}},
                                           // Past line 31 the highest note stops there.
                                           ChordCase{{26, 28}, 28, 36, {29, 31}},
                                           // Below line 1 the lowest note stops there.
                                           ChordCase{{2, 5}, 2, -4, {1, 4}}));

void FourQuarters(chanfix::Channel& ch) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{2}}));
  ch.rest(chanfix::kQuarter);
  ch.note(Note(chanfix::kQuarter, {{4}}));
  ch.note(Note(chanfix::kQuarter, {{5}}));
  ch.bar();
}

struct SidewaysCase {
  int dx;
  bool moves;
};

class SidewaysDrags : public ObjectDrag, public ::testing::WithParamInterface<SidewaysCase> {};

TEST_P(SidewaysDrags, AnObjectMovesSidewaysOnlyPast16Pixels) {
  InstallPage([](chanfix::Channel& ch, int) { FourQuarters(ch); });
  Linked();
  const int rest = RowOf(kClassRest);
  const std::vector<uint8_t> before = Channel(1);
  GrabCentre(rest);
  // Up and down as well: a rest does not move that way.
  MoveTo(g_x + GetParam().dx, g_y + 40);
  EXPECT_EQ(scoredrag::g_MovingObjectX, GetParam().moves);
  EXPECT_FALSE(scoredrag::g_MovingObjectY);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  if (!GetParam().moves) {
    EXPECT_EQ(Channel(1), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SidewaysDrags,
                         ::testing::Values(SidewaysCase{16, false}, SidewaysCase{-16, false},
                                           SidewaysCase{17, true}, SidewaysCase{-17, true}));

TEST_F(ObjectDrag, ANoteStopsAtItsNeighboursOfTheSameVoice) {
  InstallPage([](chanfix::Channel& ch, int) { FourQuarters(ch); });
  Linked();
  const int rest = RowOf(kClassRest);
  const int third = RowOf(kClassNote, 1, rest);
  const int fourth = RowOf(kClassNote, 1, third + 1);
  const int16_t width = int16_t(openScan.objectRects[third][1] - openScan.objectRects[third][0]);
  const int16_t restRight = openScan.objectRects[rest][1];
  const int16_t fourthLeft = openScan.objectRects[fourth][0];
  GrabCentre(third);
  // Its left edge lies between the rest's right edge and the fourth note's left edge less its width.
  EXPECT_EQ(scoredrag::g_DragBoundary.left, restRight);
  EXPECT_EQ(scoredrag::g_DragBoundary.right, fourthLeft - width);
  MoveTo(g_x - 1000, g_y);
  EXPECT_GE(openScan.objectRects[third][0], restRight);
  EXPECT_LT(openScan.objectRects[third][0], restRight + width);
  MoveTo(g_x + 2000, g_y);
  Release();
  EXPECT_LE(openScan.objectRects[third][0], fourthLeft - width);
  EXPECT_GT(openScan.objectRects[third][0], fourthLeft - 2 * width);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(ObjectDrag, ADragIsOneUndoStepAndEscapeTakesItBack) {
  InstallPage([](chanfix::Channel& ch, int) { FourQuarters(ch); });
  Linked();
  const std::vector<uint8_t> before = Channel(1);
  const int chord = RowOf(kClassNote);
  const int x = (drawndata.rows[chord].x0 + drawndata.rows[chord].x1) / 2;
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "undo");
    Select(chord);
    const int line = noteLine(ObjectOf(chord)[5]);
    StartAt(x, LineY(line));
    MoveTo(x, LineY(line + 3));
    MoveTo(x, LineY(line + 6));
    ASSERT_EQ(Lines(ObjectOf(chord)), std::vector<int>{line + 6});
    if (escape) {
      ASSERT_TRUE(scoreinput::outputKey(0x1B));
    }
    Release();
    if (!escape) {
      ASSERT_TRUE(canUndo());
      undoUndoBuffer();
    }
    EXPECT_EQ(Channel(1), before);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

struct HairpinCase {
  const char* what;
  double grab;  // where along the drawn hairpin it is pressed (0 start .. 1 end)
  int dx, dy;   // pointer movement (pixels, y downward)
  double zoom;  // the page-image zoom (percent)
  // The hairpin afterwards (page units; its start x is the commit's, from the image box).
  int startY, endX, endY;
};

class HairpinDrags : public ObjectDrag, public ::testing::WithParamInterface<HairpinCase> {};

TEST_P(HairpinDrags, AHairpinMovesByTheQuarterGrabbed) {
  const HairpinCase& c = GetParam();
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{2}}));
    ch.hairpin(true, 100, 10, 400, 20, 50);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  Linked();
  outimageZoom = c.zoom;
  const int pin = RowOf(kClassText);
  const DrawnRow r = drawndata.rows[pin];
  Grab(pin, r.x0 + int((r.x1 - r.x0) * c.grab), (r.y0 + r.y1) / 2);
  MoveTo(g_x + c.dx, g_y + c.dy);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  const uint8_t* o = ObjectOf(pin);
  const Hairpin h = decodeHairpin(o + textHeaderSize(CurrentScoreVersion));
  EXPECT_EQ(h.startY, c.startY);
  EXPECT_EQ(h.endX, c.endX);
  EXPECT_EQ(h.endY, c.endY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HairpinDrags,
    ::testing::Values(
        // Down by 40 units: both offsets fall by 40 x 25.4 / 300 units of 5, truncated (3).
        HairpinCase{"middle down", 0.5, 0, 40, 100, -5, 400, 5},
        HairpinCase{"middle up", 0.5, 0, -40, 100, 25, 400, 35},
        // The end alone: its length follows, its height stays.
        HairpinCase{"end down", 0.9, 0, 40, 100, 10, 400, 20},
        HairpinCase{"end far left", 0.9, -3000, 0, 100, 10, 5, 20},
        HairpinCase{"end far right", 0.9, 5000, 0, 1, 10, 32767 * 5, 20}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
