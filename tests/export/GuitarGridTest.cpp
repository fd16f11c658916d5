// Chord grids and tablature chords: scoring, re-fingering and writing back.
#include <gtest/gtest.h>

#include "Code/FileExporting/GuitarGrid.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "export/ReaderFixture.h"

namespace {

using readertest::ReaderTest;

// A six-string grid from absolute frets, -1 for an unplayed string.
CGuitarGrid Grid(std::initializer_list<int> frets) {
  CGuitarGrid grid(6);
  int s = 0;
  for (int f : frets) {
    grid.SetFret(s, f < 0 ? 0 : f, f >= 0);
    ++s;
  }
  return grid;
}

TEST(GuitarGridTest, ViabilityAndDifficultyOfAGrid) {
  // One gap, nothing dropped, four fretted strings at fret 2, five played.
  const CGuitarGrid grid = Grid({2, -1, 2, 2, 2, 0});
  EXPECT_EQ(grid.GetGapCount(), 1);
  EXPECT_EQ(grid.GetFretCount(), 4);
  EXPECT_EQ(grid.GetPlayedCount(), 5);
  EXPECT_DOUBLE_EQ(grid.GetDifficultyIndex(), 90.0);
  EXPECT_DOUBLE_EQ(grid.GetViabilityIndex(), 200.0);
}

TEST(GuitarGridTest, FretboardOffsets) {
  struct Case {
    std::initializer_list<int> frets;
    int offset;
  } cases[] = {
      {{-1, 7, 9, -1, -1, -1}, 4},   // highest - 5
      {{-1, 3, 4, -1, -1, -1}, 0},   // lowest - 1 is 2, highest - 5 is -1
      {{0, 0, 0, -1, -1, -1}, 0},    // open strings only
      {{-1, -1, -1, -1, -1, -1}, 0}, // nothing played
      {{-1, 30, -1, -1, -1, 31}, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(Grid(c.frets).DetermineNewFretboardOffset(), c.offset);
}

TEST(GuitarGridTest, DroppedNotesAndNotesOffTheBoard) {
  CGuitarGrid grid(6);
  for (int p : {4, 9, 11}) grid.AddDroppedPitch(p);
  grid.RemoveDeletedNote(0);
  ASSERT_EQ(grid.GetDroppedCount(), 2);
  EXPECT_EQ(grid.GetDroppedPitch(0), 9);
  EXPECT_EQ(grid.GetDroppedPitch(1), 11);
  EXPECT_THROW(grid.RemoveDeletedNote(2), CNiffWriterError);

  // Above pitch 48 or below 0 after transposing: removed, not kept to be placed again.
  CGuitarGrid high = Grid({-1, -1, -1, -1, -1, 22});
  EXPECT_EQ(high.Transpose(5), 0);
  EXPECT_EQ(high.GetPlayedCount(), 0);
  EXPECT_EQ(high.GetDroppedCount(), 0);
  CGuitarGrid low = Grid({1, -1, -1, -1, -1, -1});
  low.Transpose(-3);
  EXPECT_EQ(low.GetPlayedCount(), 0);

  CGuitarGrid four(4);
  EXPECT_THROW(four = grid, CNiffWriterError);
}

TEST(GuitarGridTest, ShiftingAcrossStringsKeepsPitchesAndDropsWhatLeavesTheBoard) {
  CGuitarGrid grid = Grid({3, 2, -1, -1, -1, -1});
  grid.ShiftAcrossStrings(-1);
  EXPECT_EQ(grid.GetPlayedCount(), 1);
  EXPECT_EQ(grid.GetAbsPitch(0), 7);  // the note of string 1, fret 2
  EXPECT_EQ(grid.GetDroppedCount(), 1);
  EXPECT_EQ(grid.GetDroppedPitch(0), 3);
}

TEST(GuitarGridTest, TransposingUpRefingersAPlayableGrid) {
  // E major shape moved up five semitones is A major: every result must be playable and keep
  // its notes within a hand span of the written offset.
  CGuitarGrid grid = Grid({0, 2, 2, 1, 0, 0});
  const int offset = grid.Transpose(5);
  EXPECT_FALSE(grid.IsImpossibleToPlay());
  for (int s = 0; s < 6; ++s) {
    if (grid.IsFretted(s)) {
      EXPECT_GT(grid.GetFret(s), offset);
      EXPECT_LE(grid.GetFret(s), offset + CGuitarGrid::g_nMaxFretNumber);
    }
  }
  EXPECT_EQ(grid.GetPlayedCount() + grid.GetDroppedCount(), 6);
}

TEST_F(ReaderTest, UnchangedWhenTransposedByNothingAndTabChordsDrawnWithoutFretsStay) {
  chanfix::Score score(3);
  chanfix::GuitarChordData chord;
  chord.strings = {7, 3, 2, 0, 1, 0};  // C major
  score[1].guitarChord(0, 10, chord).bar().endSystem().finish();
  score[2].note(chanfix::Note::Tab(chanfix::kQuarter, {{3, 0}, {5, 1}}).head(1)).bar().endSystem().finish();
  Install(score);
  TabStave[2] = true;
  StaveNumLines[2] = 6;
  const std::vector<uint8_t> before1(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  const std::vector<uint8_t> before2(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]);
  CGuitarGrid::Transpose(manuscriptArea[1], 0, CGuitarGrid(6), 1);
  CGuitarTabStaffChord::Transpose(manuscriptArea[2], CInterval(1, 0), 6, 2);
  EXPECT_EQ(std::vector<uint8_t>(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]), before1);
  EXPECT_EQ(std::vector<uint8_t>(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]), before2);

  std::unique_ptr<CGuitarGrid> read(CGuitarGrid::ReadFrom(manuscriptArea[1], CGuitarGrid(6)));
  EXPECT_FALSE(read->IsPlayed(0));
  EXPECT_EQ(read->GetFret(1), 3);
  std::unique_ptr<CGuitarGrid> tab(CGuitarGrid::ReadFrom(manuscriptArea[2], CGuitarTabStaffChord(6)));
  EXPECT_FALSE(tab->IsTransposable());
  EXPECT_EQ(tab->GetFret(1), 5);
}

TEST_F(ReaderTest, GridTextDescriptionWritesAGuitarGridChunk) {
  chanfix::Score score(2);
  chanfix::GuitarChordData chord;
  chord.strings = {7, 3, 2, 0, 1, 0};
  score[1].guitarChord(0, 10, chord);
  Install(score);
  CNiffDescriptionTextGuitarGrid grid;
  grid.ReadFromKTDoc(manuscriptArea[1], 12);
  EXPECT_EQ(readertest::Utf8(grid.GetString().GetText()), "x32010");
  EXPECT_EQ(grid.GetFretCount(), 6);
  EXPECT_EQ(grid.GetStringCount(), 6);
}

}  // namespace
