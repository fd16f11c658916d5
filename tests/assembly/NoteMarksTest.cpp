// Augmentation dots found right of heads in a small 1-bit working copy (stave lines kept), and
// the agreement of dots within a chord.
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "reading/EngineView.h"
#include "assembly/NoteMarks.h"
#include "assembly/NoteValues.h"
#include "support/Raster1.h"

namespace {

using readfix::Head;

class NoteMarksTest : public asmtest::AssemblyTest {
 protected:
  void SetUp() override {
    AssemblyTest::SetUp();
    StopReading = false;
    ReadingThread = 1;
    g_EngineView.clear();
    // The record and the drawn lines below must describe the same stave, since the search works
    // from both.
    s = page.addStave(0, 20, 150, 580);  // lines 150 .. 230, gap 20
    img.install();
    img.staveLines(20, 150, 580, 20);
  }
  void TearDown() override {
    ReadingThread = 0;
    g_EngineView.clear();
    AssemblyTest::TearDown();
  }
  // Records a head and draws its ink, two pixels short at top and bottom. The reference points
  // into the page's notes, so it shows what the search changes.
  note& DrawnHead(Head h) {
    note& n = page.head(h);
    img.head(n.left, n.top + 2, n.right, n.bottom - 2);
    return n;
  }
  bool run() {
    return FindNoteAppenditures(img.data(), img.widthWordsMinus1(), page.staves.data(),
                                page.nStaves, page.notes.data(), &page.nNotes,
                                page.symbols.data(), &page.nSymbols, 0);
  }
  readfix::Page page;
  raster::Raster1 img{600, 420};
  int s = 0;
};

TEST_F(NoteMarksTest, DotSearchedInTheHeadsSpaces) {
  struct Case {
    const char* what;
    int line;
    int dotY;  // 0: no dot drawn
    int dots;
  } cases[] = {
      {"head in a space, dot in it", 15, 200, 1},
      {"head in a space, dot in the space above", 15, 180, 0},
      {"head on a line, dot in the space above", 16, 180, 1},
      {"head on a line, dot in the space below", 16, 200, 1},
      {"no dot", 16, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    img = raster::Raster1(600, 420);
    img.staveLines(20, 150, 580, 20);
    // The notes and their stave list are emptied together, or the next head would be paired with
    // an old entry.
    page.nNotes = 0;
    page.noteStave.clear();
    // Each head starts with one dot on record, so the cases expecting 0 show that the search
    // replaces the count.
    note& n = DrawnHead(Head(s, 200, c.line).dots(1));
    // Radius 3 around a centre 10 right of the head covers 7 to 13 pixels past its edge, which the
    // box checks below build on.
    if (c.dotY) img.dot(n.right + 10, c.dotY, 3);
    ASSERT_TRUE(run());
    const note& r = page.notes[0];
    EXPECT_EQ(int(r.dots), c.dots);
    EXPECT_EQ(int(r.nAppend), c.dots);
    if (c.dots) {
      EXPECT_EQ(int(r.appenditures[0].type), kMarkDot);
      EXPECT_EQ(int(r.appenditures[0].dodgy), -5);
      EXPECT_LE(int(r.appenditures[0].left), int(n.right) + 10);
      EXPECT_GE(int(r.appenditures[0].right), int(n.right) + 7);
    }
    EXPECT_EQ(int(r.lowestInChord), 1);  // the search set both chord-end flags
    EXPECT_EQ(int(r.highestInChord), 1);
  }
}

TEST_F(NoteMarksTest, FullNoteTakesTheDotInItsTenthMark) {
  Head h(s, 200, 15);
  // Marks of types 200 to 209 fill the note, leaving no free place for a dot.
  for (int m = 0; m < kMaxAppenditures; ++m) h.mark(200 + m, -40);
  note& n = DrawnHead(h);
  img.dot(n.right + 10, 200, 3);
  ASSERT_TRUE(run());
  const note& r = page.notes[0];
  EXPECT_EQ(int(r.dots), 1);
  ASSERT_EQ(int(r.nAppend), kMaxAppenditures);
  // The ninth mark is untouched; the dot has replaced the last one, type 209, and the count stays
  // at the limit.
  EXPECT_EQ(int(r.appenditures[8].type), 208);
  EXPECT_EQ(int(r.appenditures[9].type), kMarkDot);
}

TEST_F(NoteMarksTest, HandwrittenOrImagelessReadLeavesDots) {
  // Two dots on record but none drawn: a search of the image would bring the count to 0, so a
  // count still at 2 shows that none was made.
  page.head(Head(s, 200, 15).dots(2));
  g_ReadingUsingHNP = true;
  EXPECT_TRUE(run());
  EXPECT_EQ(int(page.notes[0].dots), 2);
  g_ReadingUsingHNP = false;
  EXPECT_TRUE(FindNoteAppenditures(nullptr, 0, page.staves.data(), page.nStaves,
                                   page.notes.data(), &page.nNotes, page.symbols.data(),
                                   &page.nSymbols, 0));
  EXPECT_EQ(int(page.notes[0].dots), 2);
}

TEST_F(NoteMarksTest, CancelledSearchReturnsFalse) {
  page.head(Head(s, 200, 15));
  // Cancelling makes the call return false, unlike the skipped searches above, which return true.
  StopReading = true;
  EXPECT_FALSE(run());
  StopReading = false;
}

TEST_F(NoteMarksTest, ChordDotsAgree) {
  // Two heads of three settle the chord's count, upwards or downwards: 1, 1, 0 gives 1 and 1, 0, 0
  // gives 0.
  struct Case { std::vector<int> dots; int result; } cases[] = {
      {{1, 1, 0}, 1}, {{1, 0, 0}, 0}, {{2, 2, 1}, 2}, {{3, 3, 2}, 3}, {{0, 0, 0}, 0}};
  for (const Case& c : cases) {
    page.nNotes = 0;
    page.noteStave.clear();
    int line = 14;
    // The line is raised before use, so the three heads sit on 16, 18 and 20, a stack of thirds.
    for (int d : c.dots) page.head(Head(s, 200, line += 2).stemUp().dots(d));
    page.head(Head(s, 400, 16).stemUp().dots(1));  // another chord keeps its own
    APequalisechords(page.notes.data(), &page.nNotes, page.staves.data(), page.nStaves, 0, true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(int(page.notes[i].dots), c.result) << i;
    EXPECT_EQ(int(page.notes[3].dots), 1);
  }
}

TEST_F(NoteMarksTest, DotInAreaNeedsWhiteAroundIt) {
  struct Case { const char* what; int r; bool joined; bool tall; bool ledger; bool found; } cases[] = {
      {"round dot", 3, false, false, false, true},
      {"stroke taller than a dot", 3, false, true, false, false},
      {"dot joined to the window's edge", 3, true, false, false, false},
      {"a ledger line entering at the window's right edge", 0, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    img = raster::Raster1(600, 420);
    if (c.r > 0) img.dot(300, 300, c.r);
    // Joins the dot to ink that starts at 280, left of the window's edge at 285, so there is no
    // white on that side.
    if (c.joined) img.fill(280, 300, 300, 300);
    // A stroke from 285 down to 312 runs through the dot and is far taller than its seven rows.
    if (c.tall) img.fill(298, 285, 302, 312);
    // No dot is drawn in this case; the ink enters from beyond the right edge at 320 and ends at
    // 312.
    if (c.ledger) img.fill(312, 299, 340, 301);
    SlightShift = 2;
    int bx0 = 0, bx1 = 0;
    EXPECT_EQ(DotinArea(img.data(), img.widthWordsMinus1(), 285, 280, 320, 320, 15, 17, &bx0, &bx1),
              c.found);
    if (c.found) {
      // The box hugs the ink: radius 3 around 300 gives 297 and 303.
      EXPECT_EQ(bx0, 300 - c.r);
      EXPECT_EQ(bx1, 300 + c.r);
    }
  }
}

}  // namespace

namespace {

// Fields not given here, such as the link, are zero.
appenditure MarkAt(int type, int left, int right, int top, int bottom, int doubt = 0) {
  appenditure a{};
  a.type = int16_t(type);
  a.left = int16_t(left);
  a.right = int16_t(right);
  a.top = int16_t(top);
  a.bottom = int16_t(bottom);
  a.dodgy = int16_t(doubt);
  return a;
}

// Adds at the end without checking for room, so the note must hold fewer than kMaxAppenditures
// marks.
void Give(note& n, const appenditure& a) { n.appenditures[n.nAppend++] = a; }

TEST_F(NoteMarksTest, DistantMarkOfAnOwnHeadGoes) {
  struct Case { const char* what; int markRight; int trust; int left; } cases[] = {
      {"near mark stays", 196, 6, 1},
      {"mark a gap away goes", 180, 6, 0},
      {"an engine head keeps it", 180, 100, 1},
  };
  // The head starts at 200: a mark ending at 196 is 4 pixels away and stays, one ending at 180 is
  // a whole gap of 20 away and goes, unless the head's origin is 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.nNotes = 0;
    page.noteStave.clear();
    note& n = page.head(Head(s, 200, 15).origin(c.trust));
    Give(n, MarkAt(kMarkSharp, c.markRight - 12, c.markRight, 185, 215));
    deleteDistantOnes(page.notes.data(), page.nNotes);
    EXPECT_EQ(int(page.notes[0].nAppend), c.left);
  }
}

TEST_F(NoteMarksTest, MarkCleanUps) {
  // Two split double marks over one another become plain accidentals.
  note& a = page.head(Head(s, 200, 15).origin(6));
  // The steps below build on each other: the two marks are first changed, then one is removed, and
  // the last check needs the survivor.
  note& b = page.head(Head(s, 200, 17).origin(6));
  Give(a, MarkAt(132, 170, 190, 185, 215));
  Give(b, MarkAt(133, 172, 190, 175, 205));
  updateDoubles(page.notes.data(), page.nNotes);
  // The boxes share 172 to 190 across and 185 to 205 down, so both are reduced: 132 becomes 130
  // and 133 becomes 129.
  EXPECT_EQ(int(a.appenditures[0].type), 130);
  EXPECT_EQ(int(b.appenditures[0].type), 129);
  // The same mark found for two heads: the more doubtful one goes.
  a.appenditures[0].dodgy = 5;
  b.appenditures[0].dodgy = 1;
  // Doubt 5 loses to doubt 1, so the first head gives up its mark.
  removeAppendAppendOverlaps(page.notes.data(), page.nNotes);
  EXPECT_EQ(int(a.nAppend), 0);
  EXPECT_EQ(int(b.nAppend), 1);
  // A mark over a symbol of its stave goes.
  page.barline(s, 180);
  // The barline at 180 falls inside the remaining mark, which spans 172 to 190.
  removeSymbolAppendOverlaps2(page.notes.data(), page.nNotes, page.symbols.data(), page.nSymbols);
  EXPECT_EQ(int(b.nAppend), 0);
}

TEST_F(NoteMarksTest, OwnMinimUnderAMarkGoes) {
  note& n = page.head(Head(s, 200, 15));
  Give(n, MarkAt(kMarkSharp, 170, 190, 185, 215));
  // 16 wide from 172, this minim ends at 188 and lies wholly within the mark's 170 to 190; the one
  // at 300 is clear of it.
  page.head(Head(s, 172, 15, 16).origin(6).minim());
  page.head(Head(s, 300, 15).origin(6).minim());
  removeNotetailAppendOverlaps(page.notes.data(), &page.nNotes);
  ASSERT_EQ(page.nNotes, 2);
  // The records close up after the removal, so the minim at 300 moves from index 2 to 1.
  EXPECT_EQ(int(page.notes[1].left), 300);
}

}  // namespace
