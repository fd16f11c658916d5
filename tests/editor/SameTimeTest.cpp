// Same-time flags and the order of notes and rests within a bar, relinking and stems.
#include <gtest/gtest.h>

#include <vector>

#include "document/EditorEntryPoints.h"
#include "document/EditorRows.h"
#include "document/SameTime.h"
#include "editor/EditorFixture.h"

namespace {

using chanfix::Note;
using chanfix::Rest;
using editortest::EditorPage;

// Checks same-time flags, note and rest order and stem directions on small one-bar pages built in
// code. The ordering and flag tests place image boxes by hand, since those decide the result, and
// for the bar routines set editrectn to a row of the bar first. The stem tests pass a stave and a
// byte offset instead. Results are read back from the object bytes, so a test sees what was stored
// in the channel.
class SameTime : public EditorPage {
 protected:
  // Gives row `row` the page-image box (x0, x1) on the bar's line.
  static void Box(int row, int x0, int x1) {
    // All boxes share the vertical span 100 to 120, so only their horizontal positions tell rows
    // apart.
    openScan.objectRects[row][0] = int16_t(x0);
    openScan.objectRects[row][1] = int16_t(x1);
    openScan.objectRects[row][2] = 100;
    openScan.objectRects[row][3] = 120;
  }
  // The row must hold a note or a rest: whatever is not a note is read as a rest.
  static bool Flag(int row) {
    const uint8_t* o = ObjectOf(row);
    return objectClass(o[0]) == kClassNote ? noteSameTime(o) : restSameTime(o);
  }
};

TEST_F(SameTime, ANoteOverARestMovesInFrontOfItAndJoinsItsTime) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.rest(Rest(chanfix::kQuarter).inVoice(1));
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  const int rest = RowOf(kClassRest), note = RowOf(kClassNote);
  // Rows follow channel order, and the checks below count on the two being neighbours.
  ASSERT_EQ(note, rest + 1);
  // The rest's centre is 210, which lies inside the note's 205 to 225.
  Box(rest, 200, 220);
  Box(note, 205, 225);  // straddles the rest's centre
  editrectn = note;
  // A row number the call keeps on its object: it goes in as the note's row and comes back as the
  // rest's old one, as editrectn does.
  int tracked = note;
  EXPECT_TRUE(updateNoteRestOrderingInBar(&tracked));
  EXPECT_EQ(tracked, rest);
  EXPECT_EQ(editrectn, rest);
  EXPECT_EQ(objectClass(ObjectOf(rest)[0]), kClassNote);
  EXPECT_EQ(objectClass(ObjectOf(rest + 1)[0]), kClassRest);
  // The boxes move with their objects: 205 was the note's left edge.
  EXPECT_EQ(openScan.objectRects[rest][0], 205);
  updateSameTimeFlagsInBar();
  // Of two objects at one time only the later carries the flag, so the note now in front has it
  // clear.
  EXPECT_FALSE(Flag(rest));
  EXPECT_TRUE(Flag(rest + 1));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(SameTime, TheOrderRotatesOverAnObjectBetween) {
  // A rest, the note's slur, then the note: the note goes in front of the rest, the slur stays
  // in front of the note's old neighbour and every row stays on its object.
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.rest(Rest(chanfix::kQuarter).inVoice(1));
    ch.slur(64, 0);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{5}}));
    ch.bar();
  });
  const int rest = RowOf(kClassRest), note = RowOf(kClassNote);
  // The slur needs a row of its own in between, or the move would be a plain swap of neighbours.
  ASSERT_GT(note, rest + 1);
  Box(rest, 200, 220);
  Box(note, 205, 225);
  editrectn = note;
  // Null is allowed when the caller has no row of its own to follow.
  EXPECT_TRUE(updateNoteRestOrderingInBar(nullptr));
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Rest, slur, note has become note, rest, slur: the note jumps to the front and the other two
  // keep their order.
  EXPECT_EQ(objectClass(ObjectOf(rest)[0]), kClassNote);
  EXPECT_EQ(objectClass(ObjectOf(rest + 1)[0]), kClassRest);
  EXPECT_EQ(objectClass(ObjectOf(rest + 2)[0]), kClassGroup);
}

TEST_F(SameTime, FlagsFromTheBoxes) {
  struct Case {
    const char* what;
    Note first, second;
    int x0, x1;  // the second's box; the first's is 200..212
    bool together;
  };
  // Against 200 to 212, the box from 204 overlaps by 8, the one from 214 starts 2 past the end and
  // the one from 240 starts 28 past it.
  const Case cases[] = {
      {"quarters of two voices overlapping", Note(chanfix::kQuarter, {{4}}), Note(chanfix::kQuarter, {{0}}).inVoice(1),
       204, 216, true},
      {"eighths of one voice side by side", Note(chanfix::kEighth, {{4}}), Note(chanfix::kEighth, {{5}}), 214, 226,
       false},
      {"quarters of two voices apart", Note(chanfix::kQuarter, {{4}}), Note(chanfix::kQuarter, {{0}}).inVoice(1), 240,
       252, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty document, so the notes of the case before are gone.
    g_Document.clear();
    InstallPage([&](chanfix::Channel& ch, int) {
      ch.clef(chanfix::kTreble);
      ch.note(c.first);
      ch.note(c.second);
      ch.bar();
    });
    const int first = RowOf(kClassNote);
    Box(first, 200, 212);
    Box(first + 1, c.x0, c.x1);
    editrectn = first;
    updateSameTimeFlagsInBar();
    EXPECT_FALSE(Flag(first));
    EXPECT_EQ(Flag(first + 1), c.together);
  }
}

TEST_F(SameTime, ATablatureStaveTakesOnlyOverlappingBoxes) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{0}}).inVoice(1));
    ch.bar();
  });
  TabStave[1] = true;
  const int first = RowOf(kClassNote);
  Box(first, 200, 212);
  // A gap of 1 after 212: on a tablature stave being this close is not enough, even for two
  // voices.
  Box(first + 1, 213, 225);
  editrectn = first;
  updateSameTimeFlagsInBar();
  EXPECT_FALSE(Flag(first + 1));
  // Now 210 to 212 is shared, and a second run over the same bar turns the flag on.
  Box(first + 1, 210, 222);
  updateSameTimeFlagsInBar();
  EXPECT_TRUE(Flag(first + 1));
}

TEST_F(SameTime, StemsOfABeamGroupFollowItsLines) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kEighth, {{4}}).beamFirst());
    ch.note(Note(chanfix::kEighth, {{5}}).beamNext());
    ch.note(Note(chanfix::kEighth, {{6}}).beamNext());
    ch.bar();
  });
  const int first = RowOf(kClassNote);
  // The middle note's offset is passed, yet all three stems are checked: one member is enough to
  // turn its whole group.
  updateNoteTailDirection(1, drawndata.rows[first + 1].offset);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(noteStemDown(ObjectOf(first + i)));
  // With a second voice in the bar the stems stay.
  g_Document.clear();
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kEighth, {{4}}).beamFirst());
    ch.note(Note(chanfix::kEighth, {{5}}).beamNext());
    ch.note(Note(chanfix::kQuarter, {{0}}).inVoice(1));
    ch.bar();
  });
  // The quarter in voice 1 shares the bar, so the beamed notes are not turned down as they were
  // above.
  updateNoteTailDirection(1, drawndata.rows[RowOf(kClassNote)].offset);
  EXPECT_FALSE(noteStemDown(ObjectOf(RowOf(kClassNote))));
}

TEST_F(SameTime, ANoteLateInAFullSystemIsInItsOwnBeamGroup) {
  // More than 256 objects before the beam group in one system.
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    // An object index held in eight bits would wrap here, 300 becoming 44, and land on an early
    // quarter instead of the beam group.
    for (int i = 0; i < 300; ++i) ch.note(Note(chanfix::kQuarter, {{0}}));
    ch.note(Note(chanfix::kEighth, {{6}}).beamFirst());
    ch.note(Note(chanfix::kEighth, {{6}}).beamNext());
    ch.bar();
  });
  int32_t last = 0;
  // Steps from object to object by their byte lengths, so last ends as the offset of the final
  // note in the channel.
  for (int32_t pos = 0; pos < manuscriptPtr[1]; pos += getnumbytes(manuscriptArea[1] + pos))
    if (objectClass(manuscriptArea[1][pos]) == kClassNote) last = pos;
  updateNoteTailDirection(1, last);
  EXPECT_TRUE(noteStemDown(manuscriptArea[1] + last));
  // The note before it in the group starts 6 bytes earlier, the length of a note with one head
  // here.
  EXPECT_TRUE(noteStemDown(manuscriptArea[1] + last - 6));
}

TEST_F(SameTime, APageWithoutImageBoxesKeepsItsFlags) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{0}}).inVoice(1).together());
    ch.bar();
  });
  // A copy of the whole channel, so a change to any byte shows, not just one to the flag.
  const std::vector<uint8_t> before = Channel(1);
  openScan.nObjectRects = 0;
  EXPECT_FALSE(editorEntryPoints().updateSameTimeFlagsInPage());
  EXPECT_EQ(Channel(1), before);
  // With the boxes the flags follow them: the two notes' boxes overlap.
  Draw(1);
  const int first = RowOf(kClassNote);
  Box(first, 200, 212);
  Box(first + 1, 203, 215);
  // The boxes share 203 to 212, which agrees with the flag the note was built with, so nothing
  // changes and the result is false.
  EXPECT_FALSE(editorEntryPoints().updateSameTimeFlagsInPage());
  EXPECT_TRUE(Flag(first + 1));
  // A cleared flag is set again, and the page is to be drawn again.
  manuscriptArea[1][drawndata.rows[first + 1].offset + 1] &= 0xFE;
  // True reports that a flag changed, here the low bit of the note's second byte cleared just
  // above.
  EXPECT_TRUE(editorEntryPoints().updateSameTimeFlagsInPage());
  EXPECT_TRUE(Flag(first + 1));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(SameTime, VoicesAndSwaps) {
  EXPECT_EQ(oppositeVoice(0), 1);
  EXPECT_EQ(oppositeVoice(1), 0);
  EXPECT_EQ(oppositeVoice(2), 3);
  EXPECT_EQ(oppositeVoice(3), 2);
  // Voices pair up as 0 with 1 and 2 with 3; the out-of-range 9 gives 0.
  EXPECT_EQ(oppositeVoice(9), 0);
  int32_t a = 1, b = 2;
  swapints(&a, &b);
  EXPECT_EQ(a, 2);
  int16_t c = 3, d = 4;
  swapsints(&c, &d);
  EXPECT_EQ(d, 3);
}

}  // namespace
