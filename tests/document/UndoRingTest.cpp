// The undo ring over real snapshot files in the music-pages "Undo" folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "document/ManuscriptFile.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/UndoRing.h"
#include "records/PageRecord.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path posixPath(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

fs::path undoFolder() {
  char16_t path[kProgramPathBuffer];
  undoFolderPath(path);
  return posixPath(path);
}

fs::path slotFile(int slot) {
  char16_t path[kProgramPathBuffer];
  undoSlotPath(slot, path);
  return posixPath(path);
}

void setChannel(int c, const Bytes& bytes) {
  DisposeManHandle(c);
  manuscriptPtr[c] = 0;
  ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
  std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
  manuscriptPtr[c] = int32_t(bytes.size());
}

// A score of `pages` pages whose state number `step` is kept in its page width and in a rest's
// dots, so that each stored step can be recognised after it is loaded again.
void makeScore(int step, int pages = 2) {
  g_Document.clear();
  Bytes stave;
  Bytes marks;
  for (int p = 0; p < pages; ++p) {
    stave.insert(stave.end(), {0x09, 0x00, 0x55, uint8_t(step & 3), 0x80, 0x88});
    marks.insert(marks.end(), {0x80, 0x88});
  }
  setChannel(0, marks);
  setChannel(1, stave);
  for (int c = 2; c < kScoreChannels; ++c) setChannel(c, marks);
  setPageStats();
  DocPageSizeX = 1000 + step;
  for (int p = 0; p < pages; ++p) pageids[p] = 100 + p;
  CurrentPage = 1;
}

int shownStep() { return DocPageSizeX - 1000; }

class UndoRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    openScan.scoreStaves = 3;  // the base stave and two staves
    resetUndoBuffer();
  }
  void TearDown() override {
    resetUndoBuffer();
    g_Document.clear();
  }
  // An edit: the score changes to `step`, and the state before it was stored.
  void edit(int step) {
    ASSERT_TRUE(updateUndoBuffer());
    makeScore(step);
    currUndoStored = false;
  }
};

TEST_F(UndoRingTest, EmptyRingCanNeitherUndoNorRedo) {
  EXPECT_FALSE(canUndo());
  EXPECT_FALSE(canRedo());
  EXPECT_EQ(0, Undo.stored);
  EXPECT_TRUE(currUndoStored);
}

TEST_F(UndoRingTest, NoPagesEmptiesTheRing) {
  makeScore(1);
  ASSERT_TRUE(updateUndoBuffer());
  ASSERT_TRUE(fs::exists(slotFile(0)));
  g_Document.clear();
  EXPECT_FALSE(updateUndoBuffer());
  EXPECT_EQ(0, Undo.stored);
  EXPECT_FALSE(fs::exists(slotFile(0)));
}

TEST_F(UndoRingTest, StepsAreBackupFilesNamedBySlot) {
  makeScore(1);
  ASSERT_TRUE(updateUndoBuffer());
  EXPECT_EQ(1, Undo.stored);
  EXPECT_EQ(1, Undo.position);
  EXPECT_FALSE(currUndoStored);  // the first step of an empty ring
  std::ifstream in(slotFile(0), std::ios::binary);
  char tag[7] = {};
  in.read(tag, 7);
  EXPECT_EQ(0, std::memcmp(tag, "Backup", 7));
  EXPECT_EQ("Undo0000", slotFile(0).filename().string());
  EXPECT_EQ("Undo0065", slotFile(101).filename().string());
  // Redo right after storing is refused: position is the newest slot.
  EXPECT_TRUE(canUndo());
  EXPECT_FALSE(canRedo());
}

TEST_F(UndoRingTest, UndoStoresTheUnstoredStateSoRedoReturnsToIt) {
  makeScore(1);
  edit(2);
  edit(3);
  ASSERT_EQ(2, Undo.stored);
  undoUndoBuffer();
  EXPECT_TRUE(currUndoStored);
  EXPECT_EQ(3, Undo.stored);
  EXPECT_EQ(1, Undo.position);
  EXPECT_EQ(2, shownStep());
  undoUndoBuffer();
  EXPECT_EQ(1, shownStep());
  EXPECT_FALSE(canUndo());
  undoUndoBuffer();  // a beep, nothing else
  EXPECT_EQ(1, shownStep());
  EXPECT_EQ(0, Undo.position);
  ASSERT_TRUE(canRedo());
  redoUndoBuffer();
  EXPECT_EQ(2, shownStep());
  redoUndoBuffer();
  EXPECT_EQ(3, shownStep());
  EXPECT_FALSE(canRedo());
  // Snapshots keep voices and versions as they are in memory.
  EXPECT_EQ(5, CurrentScoreVersion);
  EXPECT_EQ(2, NumPages);
}

TEST_F(UndoRingTest, TheRingKeeps101StepsAndWraps) {
  makeScore(0);
  for (int step = 1; step <= 101; ++step) edit(step);
  EXPECT_EQ(101, Undo.stored);
  EXPECT_EQ(0, Undo.first);
  EXPECT_EQ(101, Undo.position);
  EXPECT_FALSE(fs::exists(slotFile(101)));
  // The 102nd step goes to slot 101 and drops the oldest.
  edit(102);
  EXPECT_TRUE(fs::exists(slotFile(101)));
  EXPECT_EQ(101, Undo.stored);
  EXPECT_EQ(0, Undo.position);
  EXPECT_EQ(1, Undo.first);
  edit(103);
  EXPECT_EQ(101, Undo.stored);
  EXPECT_EQ(1, Undo.position);
  EXPECT_EQ(2, Undo.first);
  // The first undo stores the state on screen (step 103) in slot 1, which drops one more step,
  // then shows slot 0 across the wrap.
  undoUndoBuffer();
  EXPECT_EQ(102, shownStep());
  EXPECT_EQ(3, Undo.first);
  int undone = 1;
  while (canUndo()) {
    undoUndoBuffer();
    ++undone;
  }
  EXPECT_EQ(100, undone);
  EXPECT_EQ(3, Undo.position);
  EXPECT_EQ(3, shownStep());
  // And forward again to the newest.
  int redone = 0;
  while (canRedo()) {
    redoUndoBuffer();
    ++redone;
  }
  EXPECT_EQ(100, redone);
  EXPECT_EQ(1, Undo.position);
  EXPECT_EQ(103, shownStep());
}

TEST_F(UndoRingTest, AFailedSnapshotLeavesTheRingAsItWas) {
  makeScore(1);
  edit(2);
  const UndoCounters before = Undo;
  const bool storedBefore = currUndoStored;
  // The "Undo" folder cannot be made: a file stands in its place.
  fs::remove_all(undoFolder());
  std::ofstream(undoFolder()) << "x";
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(updateUndoBuffer());
  EXPECT_EQ(before.stored, Undo.stored);
  EXPECT_EQ(before.first, Undo.first);
  EXPECT_EQ(before.position, Undo.position);
  EXPECT_EQ(storedBefore, currUndoStored);
  // Undo cannot store the state on screen, so it does not leave it.
  undoUndoBuffer();
  EXPECT_EQ(2, shownStep());
  EXPECT_EQ(before.position, Undo.position);
}

TEST_F(UndoRingTest, AFailedLoadLeavesScoreAndPosition) {
  makeScore(1);
  edit(2);
  edit(3);
  undoUndoBuffer();
  ASSERT_EQ(2, shownStep());
  const int32_t position = Undo.position;
  // The snapshot of the step before is damaged.
  std::ofstream(slotFile(position - 1), std::ios::trunc) << "Backup";
  testenv::AlertRecorder alerts;
  undoUndoBuffer();
  EXPECT_EQ(2, shownStep());
  EXPECT_EQ(2, NumPages);
  EXPECT_EQ(position, Undo.position);
  ASSERT_EQ(1u, alerts.Shown().size());
}

TEST_F(UndoRingTest, SlotViewIsRestoredFromTheRightSlot) {
  static std::vector<int32_t> restored;
  restored.clear();
  HookGuard hooks;
  hooks.set(captureUndoView, [](UndoSlot& slot) {
    captureUndoViewDefault(slot);
    slot.hScroll = shownStep() * 10;
  });
  hooks.set(restoreUndoView, [](const UndoSlot& slot, bool) { restored.push_back(slot.hScroll); });
  makeScore(1);
  edit(2);
  undoUndoBuffer();  // stores step 2 in slot 1, shows slot 0
  redoUndoBuffer();  // the score of slot 1, the view of slot 0
  EXPECT_EQ((std::vector<int32_t>{10, 10}), restored);
}

TEST_F(UndoRingTest, UndoShowsTheSlotsPage) {
  makeScore(1, 3);
  CurrentPage = 3;
  ASSERT_TRUE(updateUndoBuffer());
  makeScore(2, 2);
  CurrentPage = 1;
  currUndoStored = false;
  undoUndoBuffer();
  EXPECT_EQ(1, shownStep());
  EXPECT_EQ(3, CurrentPage);
  redoUndoBuffer();
  // The page of the slot before, cut to the pages of the score shown.
  EXPECT_EQ(2, CurrentPage);
}

TEST_F(UndoRingTest, ResetDeletesTheSnapshots) {
  makeScore(1);
  edit(2);
  edit(3);
  ASSERT_TRUE(fs::exists(slotFile(1)));
  resetUndoBuffer();
  EXPECT_EQ(0, Undo.stored);
  EXPECT_TRUE(fs::exists(undoFolder()));
  EXPECT_TRUE(fs::is_empty(undoFolder()));
}

}  // namespace
