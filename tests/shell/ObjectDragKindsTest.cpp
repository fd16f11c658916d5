// Dragging slurs, ties, tuplets, pedal marks, endings and note-attached texts of every kind, and
// a note-attached text or hairpin dragged onto another stave; in-process through the score
// window's null-event claims, with the editor's tables checked after every drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shell/ObjectDragFixture.h"

namespace {

using chanfix::Note;
using objectdragtest::ObjectDrag;

// Text offsets: 25.4 / 300 offset units per document unit at 300 dpi and zoom 1.
constexpr double kOffsetPerUnit = 25.4 / 300;
// Each drag moves the pointer in four equal steps; with moves of 80 every step passes the
// 16-pixel start, so every step moves the object.
constexpr int kMove = 80;

int TextData() { return textHeaderSize(CurrentScoreVersion); }

// The object as a list of bytes, and its page-image box.
std::vector<uint8_t> Bytes(const uint8_t* o) { return std::vector<uint8_t>(o, o + getnumbytes(o)); }
std::vector<int> Box(int row) { return {openScan.objectRects[row], openScan.objectRects[row] + 4}; }

struct KindCase {
  const char* what;
  // Writes the object after the first note of a bar of quarters.
  std::function<void(chanfix::Channel&)> object;
  int cls;
  double grab;  // where along the drawn object it is pressed (0 its start .. 1 its end)
  int dx, dy;   // the pointer's movement (document units, y downward)
  // Checks the object's bytes and page-image box before and after the drag.
  std::function<void(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                     const std::vector<int>& boxBefore, const std::vector<int>& boxAfter)>
      check;
};

class KindDrags : public ObjectDrag, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindDrags, TheObjectMovesAsItsKindAllows) {
  const KindCase& c = GetParam();
  InstallPage([&](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    c.object(ch);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{8}}));
    ch.bar();
  });
  Linked();
  const int row = RowOf(c.cls);
  ASSERT_GE(row, 0);
  const DrawnRow r = drawndata.rows[row];
  const std::vector<uint8_t> before = Bytes(ObjectOf(row));
  const std::vector<int> boxBefore = Box(row);
  Grab(row, r.x0 + int((r.x1 - r.x0) * c.grab), (r.y0 + r.y1) / 2);
  MoveTo(g_x + c.dx, g_y + c.dy);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Moved past a note, it stands by that note now.
  const int now = RowOf(c.cls);
  ASSERT_GE(now, 0);
  c.check(before, Bytes(ObjectOf(now)), boxBefore, Box(now));
}

// Sign-and-magnitude byte `i` of the object.
int Signed(const std::vector<uint8_t>& o, int i) { return resolveNegativeFlag8(o[size_t(i)]); }

// The box moved by (dx, dy), its size kept.
auto BoxMoved(int dx, int dy) {
  return [dx, dy](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                  const std::vector<int>& boxBefore, const std::vector<int>& boxAfter) {
    EXPECT_EQ(after, before);
    EXPECT_EQ(boxAfter[0], boxBefore[0] + dx);
    EXPECT_EQ(boxAfter[1], boxBefore[1] + dx);
    EXPECT_EQ(boxAfter[2], boxBefore[2] + dy);
  };
}
// A group's kind and shape bytes, leaving out its span (bytes 1 and 2), which the relinking
// after each commit works out again.
std::vector<uint8_t> KindAndShape(const std::vector<uint8_t>& o) { return {o[0], o[3], o[4]}; }
// Byte `i` (sign and magnitude) of a group is `expected`; its kind and other shape byte unchanged.
auto GroupByte(int i, int expected) {
  return [i, expected](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const std::vector<int>&, const std::vector<int>&) {
    EXPECT_EQ(Signed(after, i), expected);
    std::vector<uint8_t> rest = after;
    rest[size_t(i)] = before[size_t(i)];
    EXPECT_EQ(KindAndShape(rest), KindAndShape(before));
  };
}

void Slur(chanfix::Channel& ch) { ch.group(chanfix::kSlurGroup, 64, 0, 64, 0x88); }
void Tie(chanfix::Channel& ch) { ch.tie(1); }

INSTANTIATE_TEST_SUITE_P(
    Groups, KindDrags,
    ::testing::Values(
        // A slur grabbed in its middle: up arches it further up (its curvature falls by half the
        // movement, from -8), sideways shifts its peak by a quarter of the movement (from 64).
        KindCase{"slur middle up", Slur, kClassGroup, 0.5, 0, -kMove, GroupByte(4, -8 - kMove / 2)},
        KindCase{"slur middle down", Slur, kClassGroup, 0.5, 0, kMove, GroupByte(4, -8 + kMove / 2)},
        KindCase{"slur middle right", Slur, kClassGroup, 0.5, kMove, 0, GroupByte(3, 64 + kMove / 4)},
        KindCase{"slur middle left", Slur, kClassGroup, 0.5, -kMove, 0, GroupByte(3, 64 - kMove / 4)},
        // Grabbed at an end, only that end of its box moves.
        KindCase{"slur start down", Slur, kClassGroup, 0.1, 0, kMove,
                 [](const auto& before, const auto& after, const auto& boxBefore, const auto& boxAfter) {
                   EXPECT_EQ(KindAndShape(after), KindAndShape(before));
                   EXPECT_EQ(boxAfter[2], boxBefore[2] + kMove);
                   EXPECT_EQ(boxAfter[3], boxBefore[3]);
                   EXPECT_EQ(boxAfter[0], boxBefore[0]);
                 }},
        KindCase{"slur end right", Slur, kClassGroup, 0.9, kMove, 0,
                 [](const auto& before, const auto& after, const auto& boxBefore, const auto& boxAfter) {
                   EXPECT_EQ(KindAndShape(after), KindAndShape(before));
                   EXPECT_EQ(boxAfter[0], boxBefore[0]);
                   EXPECT_EQ(boxAfter[1], boxBefore[1] + kMove);
                 }},
        // A tie moves as a whole: its curvature follows the pointer up; its peak byte sideways is
        // held at 8 to 120.
        KindCase{"tie up", Tie, kClassGroup, 0.5, 0, -kMove, GroupByte(4, -kMove / 2)},
        KindCase{"tie left", Tie, kClassGroup, 0.5, -kMove, 0, GroupByte(3, 8)},
        // A tuplet moves up and down, never sideways.
        KindCase{"tuplet down", [](chanfix::Channel& ch) { ch.tuplet(3, 8, 32); }, kClassGroup, 0.5, 0, kMove,
                 BoxMoved(0, kMove)},
        KindCase{"tuplet right", [](chanfix::Channel& ch) { ch.tuplet(3, 8, 32); }, kClassGroup, 0.5, kMove, 0,
                 BoxMoved(0, 0)},
        KindCase{"pedal right and down", [](chanfix::Channel& ch) { ch.pedal(0); }, kClassGroup, 0.5, kMove, kMove,
                 BoxMoved(kMove, kMove)},
        KindCase{"ornament left and down", [](chanfix::Channel& ch) { ch.ornament(0); }, kClassGroup, 0.5, -kMove,
                 kMove, BoxMoved(-kMove, kMove)}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// A slur dragged up by its middle arches higher on the page, dragged down lower.
TEST_F(ObjectDrag, ASlurFollowsThePointerUpAndDown) {
  for (int dy : {-kMove, kMove}) {
    SCOPED_TRACE(dy);
    InstallPage([](chanfix::Channel& ch, int) {
      ch.clef(chanfix::kTreble).time(4, 4);
      ch.note(Note(chanfix::kQuarter, {{4}}));
      Slur(ch);
      ch.note(Note(chanfix::kQuarter, {{4}}));
      ch.note(Note(chanfix::kQuarter, {{4}}));
      ch.note(Note(chanfix::kQuarter, {{8}}));
      ch.bar();
    });
    Linked();
    const int row = RowOf(kClassGroup);
    ASSERT_GE(row, 0);
    const DrawnRow before = drawndata.rows[row];
    GrabCentre(row);
    MoveTo(g_x, g_y + dy);
    Release();
    EXPECT_EDITOR_CONSISTENT(Channels());
    Draw(1);
    const DrawnRow after = drawndata.rows[RowOf(kClassGroup)];
    if (dy < 0) {
      EXPECT_LT(after.y0, before.y0);
    } else {
      EXPECT_GT(after.y1, before.y1);
    }
  }
}

// An ending grabbed in its first half moves its x offset; in its second half it takes its extent
// from the pointer's movement (64 units a step, 1 to 255).
auto Ending(uint8_t extent) {
  return [extent](chanfix::Channel& ch) { ch.noteText(chanfix::kEndingNumber, 0, 10, u"1.", extent); };
}
auto EndingByte(int i, int expected) {
  return [i, expected](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const std::vector<int>&, const std::vector<int>&) {
    EXPECT_EQ(int(after[size_t(TextData() + i)]), expected);
    std::vector<uint8_t> rest = after;
    rest[size_t(TextData() + i)] = before[size_t(TextData() + i)];
    EXPECT_EQ(rest, before);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Endings, KindDrags,
    ::testing::Values(
        KindCase{"ending start right", Ending(30), kClassText, 0.25, kMove, 0,
                 EndingByte(0, int(kMove * kOffsetPerUnit))},
        KindCase{"ending end right", Ending(30), kClassText, 0.75, 200, 0, EndingByte(2, 200 / 64)},
        KindCase{"ending end left", Ending(30), kClassText, 0.75, -200, 0, EndingByte(2, 1)}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Texts of every note-attached kind.
struct TextCase {
  int subtype;
};

class TextDrags : public ObjectDrag, public ::testing::WithParamInterface<TextCase> {
 protected:
  // A bar of quarters with the text after its first note, 10 offset units above it.
  void InstallText() {
    const int subtype = GetParam().subtype;
    InstallPage([subtype](chanfix::Channel& ch, int) {
      ch.clef(chanfix::kTreble).time(4, 4);
      ch.note(Note(chanfix::kQuarter, {{4}}));
      if (subtype == chanfix::kGuitarChord) {
        ch.noteTextBytes(subtype, 0, 10, {0x02, 0xFF, 0xFF, 0x00, 0x00});
      } else {
        ch.noteText(subtype, 0, 10, u"text");
      }
      ch.note(Note(chanfix::kQuarter, {{4}}));
      ch.note(Note(chanfix::kQuarter, {{6}}));
      ch.note(Note(chanfix::kQuarter, {{8}}));
      ch.bar();
    });
    Linked();
  }
};

TEST_P(TextDrags, ATextDraggedDownIsDrawnLower) {
  InstallText();
  const int row = RowOf(kClassText);
  ASSERT_GE(row, 0);
  const int drawnBefore = drawndata.rows[row].y0;
  GrabCentre(row);
  MoveTo(g_x, g_y + kMove);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  const std::vector<uint8_t> after = Bytes(ObjectOf(row));
  EXPECT_NEAR(Signed(after, TextData() + 1), 10 - kMove * kOffsetPerUnit, 1.0);
  Draw(1);
  EXPECT_GT(drawndata.rows[row].y0, drawnBefore);
}

TEST_P(TextDrags, ATextDraggedUpIsDrawnHigher) {
  InstallText();
  const int row = RowOf(kClassText);
  ASSERT_GE(row, 0);
  const int drawnBefore = drawndata.rows[row].y0;
  GrabCentre(row);
  MoveTo(g_x, g_y - kMove);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_NEAR(Signed(Bytes(ObjectOf(row)), TextData() + 1), 10 + kMove * kOffsetPerUnit, 1.0);
  Draw(1);
  EXPECT_LT(drawndata.rows[row].y0, drawnBefore);
}

TEST_P(TextDrags, ATextDraggedSidewaysIsDrawnFurtherAlong) {
  InstallText();
  const int row = RowOf(kClassText);
  ASSERT_GE(row, 0);
  const std::vector<int> boxBefore = Box(row);
  const int drawnBefore = drawndata.rows[row].x0;
  GrabCentre(row);
  MoveTo(g_x + kMove, g_y);
  Release();
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Moved past the next note, it belongs to that note now, its x offset worked out from there.
  const int now = RowOf(kClassText);
  ASSERT_GE(now, 0);
  EXPECT_EQ(Box(now)[0], boxBefore[0] + kMove);
  EXPECT_EQ(Signed(Bytes(ObjectOf(now)), TextData() + 1), 10);
  Draw(1);
  EXPECT_GT(drawndata.rows[RowOf(kClassText)].x0, drawnBefore + kMove / 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextDrags,
                         ::testing::Values(TextCase{chanfix::kExpression}, TextCase{chanfix::kLyric},
                                           TextCase{chanfix::kRehearsal}, TextCase{chanfix::kCodaText},
                                           TextCase{chanfix::kSegnoText},
                                           TextCase{chanfix::kGuitarChord}, TextCase{chanfix::kDynamic},
                                           TextCase{chanfix::kTechnique}, TextCase{chanfix::kTempo},
                                           TextCase{chanfix::kInstruction}),
                         [](const auto& info) { return "subtype_" + std::to_string(info.param.subtype); });

// ---- onto another stave ----

// Where a text object stands in a channel: its offset, and the classes of the objects just before
// and after it; -1 when the channel holds no text of that subtype.
struct Placement {
  int32_t offset = -1;
  int before = -1, after = -1;
};
Placement Find(int channel, int subtype) {
  Placement p;
  int previous = -1;
  ChannelWalker w(manuscriptArea[channel], manuscriptPtr[channel], CurrentScoreVersion);
  do {
    const uint8_t* o = w.object();
    if (p.offset >= 0) {
      p.after = objectClass(o[0]);
      break;
    }
    if (objectClass(o[0]) == kClassText && objectSubtype(o[0]) == subtype) {
      p.offset = w.offset();
      p.before = previous;
    }
    previous = objectClass(o[0]);
  } while (w.next());
  return p;
}

struct StaveCase {
  const char* what;
  int subtype;
  int from;       // the stave channel it starts on (1 upper, 2 lower)
  int beyond;     // where the pointer stops: this far past the other stave's centre (document units)
  int channel;    // the channel it ends in
};

class StaveMoves : public ObjectDrag, public ::testing::WithParamInterface<StaveCase> {
 protected:
  // Two staves of one system; the text after the first note of stave `from` (a hairpin before
  // its second note). The lower stave begins with a rest.
  void InstallTwoStaves() {
    const StaveCase& c = GetParam();
    InstallPage(
        [&c](chanfix::Channel& ch, int stave) {
          ch.clef(chanfix::kTreble).time(4, 4);
          if (stave == 2) ch.rest(chanfix::kQuarter);
          ch.note(Note(chanfix::kQuarter, {{4}}));
          if (stave == c.from) {
            if (c.subtype == chanfix::kCrescendo) {
              ch.hairpin(true, 20, 50, 200, 50, 40);
            } else if (c.subtype == chanfix::kGuitarChord) {
              ch.noteTextBytes(c.subtype, 0, 10, {0x02, 0xFF, 0xFF, 0x00, 0x00});
            } else {
              ch.noteText(c.subtype, 5, 10, u"dolce");
            }
          }
          ch.note(Note(chanfix::kQuarter, {{6}}));
          ch.note(Note(chanfix::kQuarter, {{8}}));
          if (stave == 1) ch.note(Note(chanfix::kQuarter, {{8}}));
          ch.bar();
        },
        2);
    Linked();
    pagenstaves = 2;
    pagestaves[1] = pagestaves[0];
  }
};

TEST_P(StaveMoves, ATextDraggedPastTheNextStavesCentreMovesThere) {
  const StaveCase& c = GetParam();
  InstallTwoStaves();
  ASSERT_EQ(ndstaves, 2);
  const std::vector<uint8_t> upper = Channel(1), lower = Channel(2);
  const int row = RowOf(kClassText, c.from);
  ASSERT_GE(row, 0);
  const std::vector<uint8_t> text = Bytes(ObjectOf(row));
  const int other = c.from == 1 ? 1 : 0;
  const int between = dstavey[other] - dstavey[1 - other];
  const int pointer = dstavey[other] + (c.from == 1 ? c.beyond : -c.beyond);
  GrabCentre(row);
  const int start = g_y;
  MoveTo(g_x, pointer, 8);
  EXPECT_EDITOR_CONSISTENT(Channels());
  const Placement p = Find(c.channel, c.subtype);
  ASSERT_GE(p.offset, 0);
  EXPECT_LT(Find(3 - c.channel, c.subtype).offset, 0);
  // Beside a note: a text after its chord or rest, a hairpin before its chord.
  if (c.subtype == chanfix::kCrescendo) {
    EXPECT_EQ(p.after, kClassNote);
  } else {
    EXPECT_TRUE(p.before == kClassNote || p.before == kClassRest) << p.before;
  }
  // The same object, its height now worked out from its new stave (its x offset from the note
  // it is linked to).
  const uint8_t* moved = manuscriptArea[c.channel] + p.offset;
  std::vector<uint8_t> same = Bytes(moved);
  const bool hairpin = c.subtype == chanfix::kCrescendo;
  const int heightByte = TextData() + (hairpin ? 2 : 1);
  int height = resolveNegativeFlag8(moved[heightByte]);
  if (hairpin) height = decodeHairpin(moved + TextData()).startY / 5;
  ASSERT_EQ(same.size(), text.size());
  for (int i : hairpin ? std::vector<int>{0, 1, 2, 5} : std::vector<int>{0, 1})
    same[size_t(TextData() + i)] = text[size_t(TextData() + i)];
  EXPECT_EQ(same, text);
  const int shift = c.channel == c.from ? 0 : between;
  EXPECT_NEAR(height, 10 - (pointer - start - shift) * kOffsetPerUnit, 1.0);
  // Still the object dragged, and one undo step: Escape gives both staves back.
  ASSERT_GE(editrectn, 0);
  EXPECT_EQ(drawndata.rows[editrectn].channel, c.channel);
  EXPECT_EQ(drawndata.rows[editrectn].offset, p.offset);
  ASSERT_TRUE(scoreinput::outputKey(0x1B));
  Release();
  EXPECT_EQ(Channel(1), upper);
  EXPECT_EQ(Channel(2), lower);
  // The window's redraw after the undo draws the page as it was.
  Draw(1);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaveMoves,
    ::testing::Values(
        StaveCase{"expression down", chanfix::kExpression, 1, 10, 2},
        StaveCase{"lyric down", chanfix::kLyric, 1, 10, 2},
        StaveCase{"dynamic up", chanfix::kDynamic, 2, 10, 1},
        StaveCase{"ending up", chanfix::kEndingNumber, 2, 10, 1},
        StaveCase{"hairpin down", chanfix::kCrescendo, 1, 10, 2},
        StaveCase{"hairpin up", chanfix::kCrescendo, 2, 10, 1},
        // Short of the other stave's centre it stays on its own.
        StaveCase{"expression short of the centre", chanfix::kExpression, 1, -10, 1},
        StaveCase{"hairpin short of the centre", chanfix::kCrescendo, 2, -10, 2},
        // A guitar chord is no free text: it stays with its chord.
        StaveCase{"guitar chord stays", chanfix::kGuitarChord, 1, 10, 1}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
