// Committing edits into stave channels, in one stave and across all staves, with the editor's
// tables checked after every step.
#include <gtest/gtest.h>

#include <vector>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/NotePitch.h"
#include "editor/EditorFixture.h"
#include "document/PageStoreHooks.h"
#include "platform/Keyboard.h"

namespace {

using chanfix::Head;
using chanfix::Note;
using editortest::EditorPage;

// Commits one changed object at a time into the stave channels and compares channel bytes and row
// tables before and after. A test installs a page, loads a row with Select or a caret position
// with seteditBlock(false), changes the block that editBlock points to, then calls updateEditor or
// updateEditorDel. The state between these calls is global: editrectn, OrigBytes and InsertBefore
// come from the load, so the load has to precede the commit. A row number holds until a commit
// adds or removes objects; after that RowOf must be asked again.
class EditCommit : public EditorPage {
 protected:
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
  // Selects a row and loads it.
  void Select(int row) {
    // seteditBlock(true) loads the row that selrectn names and makes it the edit row, so selrectn
    // is needed just for the call and goes back to -1 afterwards. A failed assertion here leaves
    // Select alone, not the calling test.
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
  }
  // Offsets of the rows of a channel.
  static std::vector<int32_t> Offsets(int channel) {
    std::vector<int32_t> out;
    for (int i = 0; i < drawndata.count; ++i)
      if (drawndata.rows[i].channel == channel) out.push_back(drawndata.rows[i].offset);
    return out;
  }
};

void Melody(chanfix::Channel& ch, int) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{4}}));
  ch.note(Note(chanfix::kQuarter, {{5}}));
  ch.bar();
  ch.note(Note(chanfix::kHalf, {{2}}));
  ch.note(Note(chanfix::kHalf, {{3}}));
  ch.bar();
}

TEST_F(EditCommit, AmendingWithALongerChordMovesTheLaterRowsOfItsChannelOnly) {
  InstallPage(Melody, 2);
  const int row = RowOf(kClassNote, 1);
  Select(row);
  const std::vector<int32_t> before1 = Offsets(1), before2 = Offsets(2);
  const int32_t used = manuscriptPtr[1];
  // A third: one more note byte.
  editBlock[0] = uint8_t(editBlock[0] + 8);
  editBlock[6] = 12 + 6;
  updateEditor(true, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(manuscriptPtr[1], used + 1);
  EXPECT_EQ(Offsets(2), before2);
  const std::vector<int32_t> after1 = Offsets(1);
  ASSERT_EQ(after1.size(), before1.size());
  for (size_t i = 0; i < after1.size(); ++i)
    EXPECT_EQ(after1[i], before1[i] + (before1[i] > drawndata.rows[row].offset ? 1 : 0));
  EXPECT_EQ(noteCount(ObjectOf(row)), 2);
  // The load set OrigBytes to 6; the commit leaves it at the new length, 6 + 1, so a further amend
  // of the same row still matches the stored object.
  EXPECT_EQ(OrigBytes, 7);
}

TEST_F(EditCommit, InsertingBeforeTheFirstObjectTakesItsRow) {
  InstallPage(Melody);
  // The caret at x 0 lies left of the first object, which makes seteditBlock(false) set
  // InsertBefore. currStave counts from 0, so 0 is channel 1.
  irectx1 = crectx1 = 0;
  currStave = 0;
  ASSERT_TRUE(seteditBlock(false));
  ASSERT_TRUE(InsertBefore);
  const int first = editrectn;
  const int32_t firstOffset = drawndata.rows[first].offset;
  const int rows = drawndata.count;
  editBlock = edrestBlock;
  updateEditor(false, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(drawndata.count, rows + 1);
  EXPECT_EQ(editrectn, first);
  EXPECT_EQ(drawndata.rows[first].offset, firstOffset);
  EXPECT_EQ(objectClass(ObjectOf(first)[0]), kClassRest);
  EXPECT_FALSE(InsertBefore);
}

TEST_F(EditCommit, InsertingAfterTheCaretsNeighbour) {
  InstallPage(Melody);
  const int second = RowOf(kClassNote, 1, RowOf(kClassNote) + 1);
  // One unit inside the left edge of the second note's box, so the load picks that note as the row
  // to insert after.
  irectx1 = crectx1 = drawndata.rows[second].x0 + 1;
  currStave = 0;
  ASSERT_TRUE(seteditBlock(false));
  ASSERT_EQ(editrectn, second);
  ednotesBlock[0] = 0x0C;  // one note
  ednotesBlock[5] = 12 + 7;
  editBlock = ednotesBlock;
  updateEditor(false, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(editrectn, second + 1);
  EXPECT_EQ(ObjectOf(second + 1)[5], 12 + 7);
}

TEST_F(EditCommit, AStaleEditRowChangesNothing) {
  InstallPage(Melody);
  const int row = RowOf(kClassNote);
  Select(row);
  const std::vector<uint8_t> before = Channel(1);
  const int rows = drawndata.count;
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const int32_t used = manuscriptPtr[1];
  const Case cases[] = {
      {"the object runs past the channel", [&] { manuscriptPtr[1] = drawndata.rows[row].offset + 2; }},
      {"the row is beyond the table", [&] { editrectn = drawndata.count + 3; }},
      {"the object has another length", [&] { OrigBytes = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(row);
    editBlock[5] = 20;
    // Select has just set editrectn and OrigBytes afresh, so each case spoils one value alone, and
    // has to do so after the load.
    c.spoil();
    updateEditor(true, false, false, false, true);
    updateEditor(false, false, false, false, true);
    updateEditorDel(false, false, false);
    // Channel() copies manuscriptPtr bytes, so the length that the first case shortened has to be
    // back before the comparison.
    manuscriptPtr[1] = used;
    EXPECT_EQ(Channel(1), before);
    EXPECT_EQ(drawndata.count, rows);
  }
}

TEST_F(EditCommit, DeletingANoteDeletesTheTiesOfItsVoiceBeforeIt) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.tie(0, 0);
    ch.tie(0, 1);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  const int second = RowOf(kClassNote, 1, RowOf(kClassNote) + 1);
  ASSERT_GE(second, 0);
  Select(second);
  updateEditorDel(false, false, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(editrectn, -1);
  std::vector<uint8_t> groups;
  // The groups are read by stepping through the channel object by object, so a tie marked deleted
  // is found whether or not a row shows it.
  for (int32_t pos = 0; pos < manuscriptPtr[1]; pos += getnumbytes(manuscriptArea[1] + pos))
    if (objectClass(manuscriptArea[1][pos]) == kClassGroup) groups.push_back(manuscriptArea[1][pos]);
  // The voice-0 tie is marked deleted; the voice-1 tie stays.
  EXPECT_EQ(groups, std::vector<uint8_t>({0xFE, 0x96}));
}

TEST_F(EditCommit, TheFirstClefStaysAndTheFirstKeyBecomesNoKey) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble).key(2);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  const std::vector<uint8_t> before = Channel(1);
  Select(RowOf(kClassClef));
  updateEditorDel(false, false, false);
  EXPECT_EQ(Channel(1), before);
  Select(RowOf(kClassKeySig));
  updateEditorDel(false, false, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(manuscriptArea[1][drawndata.rows[RowOf(kClassKeySig)].offset], 0x82);
  EXPECT_EQ(manuscriptPtr[1], int32_t(before.size()));
}

TEST_F(EditCommit, ABassClefForTheTrebleKeepsThePitchesUpToADifferentClef) {
  InstallPage([](chanfix::Channel& ch, int) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{0}}));  // E4
    ch.bar();
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{2}}));  // G4
    ch.bar();
    ch.clef(chanfix::kBass);
    ch.note(Note(chanfix::kQuarter, {{0}}));  // G2
    ch.bar();
  });
  g_MaintainNotePitches = true;
  Select(RowOf(kClassClef));
  // The clef code starts at bit 3, so 7 gives 1 | 56 = 0x39. Select left editBlock on edclefBlock,
  // which is why the change reaches the commit without setting editBlock.
  edclefBlock[0] = uint8_t(1 | (7 << 3));
  updateEditor(true, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  std::vector<int> clefs, lines;
  for (int32_t pos = 0; pos < manuscriptPtr[1]; pos += getnumbytes(manuscriptArea[1] + pos)) {
    const uint8_t* o = manuscriptArea[1] + pos;
    if (objectClass(o[0]) == kClassClef) clefs.push_back(clefCode(o));
    if (objectClass(o[0]) == kClassNote) lines.push_back(noteLine(o[5]));
  }
  // The second treble clef equals the one replaced, so it changes along and its note is moved too;
  // the bass clef differs from the old treble and ends the range.
  EXPECT_EQ(clefs, std::vector<int>({7, 7, 7}));
  // E4 and G4 an octave and a sixth above the bass clef's bottom line; G2 stays.
  EXPECT_EQ(lines, std::vector<int>({24, 26, 12}));
}

TEST_F(EditCommit, ABarlineIsChangedAndAddedInEveryStave) {
  InstallPage(Melody, 3);
  const int bar = RowOf(kClassBarline, 2);
  Select(bar);
  edbarlineBlock[0] = 0x08;  // a double barline
  updateEditor(true, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    const int row = RowOf(kClassBarline, c);
    EXPECT_EQ(ObjectOf(row)[0], 0x08);
    EXPECT_EQ(ObjectOf(RowOf(kClassBarline, c, row + 1))[0], 0x00);
  }
  // A barline added after the first note of stave 2 goes in every stave.
  const int note = RowOf(kClassNote, 2);
  irectx1 = crectx1 = drawndata.rows[note].x0 + 1;
  currStave = 1;
  ASSERT_TRUE(seteditBlock(false));
  // placeposx is a page-image position, while irectx1 is a drawn one; both are taken from the same
  // note. The single-stave insertions above do without it.
  placeposx = openScan.objectRects[note][0] + 1;
  edbarlineBlock[0] = 0x00;
  editBlock = edbarlineBlock;
  const int32_t used2 = manuscriptPtr[2];
  updateEditor(false, false, false, false, true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(manuscriptPtr[c], used2 + 1);
    // The first note has one head and takes 6 bytes, so the object behind it starts at offset + 6.
    const uint8_t* second = manuscriptArea[c] + drawndata.rows[RowOf(kClassNote, c)].offset + 6;
    EXPECT_EQ(second[0], 0x00);
  }
}

TEST_F(EditCommit, AKeyWithTheCommandKeyGoesInEveryStaveButTablature) {
  InstallPage(Melody, 2);
  TabStave[2] = true;
  Kbd_SetKeySource([](int key) { return key == kCommandKey; });
  const int note = RowOf(kClassNote, 1);
  irectx1 = crectx1 = drawndata.rows[note].x0 + 1;
  currStave = 0;
  ASSERT_TRUE(seteditBlock(false));
  placeposx = openScan.objectRects[note][0] + 1;
  edkeysigBlock[0] = 0x1A;  // one sharp
  editBlock = edkeysigBlock;
  const int32_t used = manuscriptPtr[1];
  updateEditor(false, false, false, false, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(manuscriptPtr[1], used + 1);
  EXPECT_EQ(manuscriptPtr[2], used);
  // Without the Command key a key goes in its own stave only.
  Kbd_SetKeySource(nullptr);
  Kbd_SetKeySource([](int) { return false; });
  irectx1 = crectx1 = drawndata.rows[RowOf(kClassNote, 2)].x0 + 1;
  currStave = 1;
  // With the tablature mark gone stave 2 can take a key, so what keeps stave 1 unchanged below is
  // the missing Command key.
  TabStave[2] = false;
  ASSERT_TRUE(seteditBlock(false));
  editBlock = edkeysigBlock;
  updateEditor(false, false, false, false, false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(manuscriptPtr[1], used + 1);
  EXPECT_EQ(manuscriptPtr[2], used + 1);
}

TEST_F(EditCommit, AMultirestOfOneBarIsDeletedInItsOwnStaveOnly) {
  for (int bars : {1, 3}) {
    SCOPED_TRACE(bars);
    InstallPage([bars](chanfix::Channel& ch, int) {
      ch.clef(chanfix::kTreble);
      ch.multiRest(bars);
      ch.bar();
    }, 2);
    const int32_t used = manuscriptPtr[2];
    Select(RowOf(kClassRest, 1));
    updateEditorDel(false, false, false);
    EXPECT_EDITOR_CONSISTENT(Channels());
    EXPECT_EQ(manuscriptPtr[1], used - 2);
    // The multirest takes 2 bytes. Deleting the 3-bar one in stave 1 also takes it from stave 2;
    // the 1-bar one leaves stave 2 as it was.
    EXPECT_EQ(manuscriptPtr[2], bars > 1 ? used - 2 : used);
    g_Document.clear();
  }
}

TEST_F(EditCommit, AFullTableStaysAt4096Rows) {
  InstallPage(Melody);
  const int rows = drawndata.count;
  // Pretend the page drew 4096 rows: the copies of the last row stand beyond the channel's end
  // and are never edited.
  for (int i = rows; i < kDrawnCountLimit; ++i) {
    drawndata.rows[i] = drawndata.rows[rows - 1];
    drawndata.rows[i].channel = 0;
    drawndata.rows[i].offset = 100000 + i;
  }
  drawndata.count = kDrawnCountLimit;
  openScan.nObjectRects = kDrawnCountLimit;
  Select(RowOf(kClassNote));
  editBlock = edrestBlock;
  OrigBytes = 0;
  updateEditor(false, false, false, false, true);
  // A row for the rest would exceed the limit. The filler rows name no object of the channel, so
  // the two counts are compared and not the whole tables.
  EXPECT_EQ(drawndata.count, kDrawnCountLimit);
  EXPECT_EQ(openScan.nObjectRects, kDrawnCountLimit);
}

TEST_F(EditCommit, AMultipleSelectionLeavesTheFollowUpToTheCaller) {
  InstallPage(Melody);
  int stored = 0;
  // The hook's lambda captures nothing, so it reaches the local count through a static pointer,
  // which is set anew on each run.
  static int* counter = nullptr;
  counter = &stored;
  hooks_.set(pagestore::storePageData, [](bool, bool, readscanattr*) { ++*counter; });
  const int row = RowOf(kClassNote);
  Select(row);
  // With two rows selected the commit must not reach storePageData; with nedmults back at 0 a like
  // amend does.
  nedmults = 2;
  editmultn[0] = int16_t(row);
  editmultn[1] = int16_t(row + 1);
  editBlock[5] = 20;
  updateEditor(true, false, false, false, true);
  EXPECT_EQ(stored, 0);
  nedmults = 0;
  Select(row);
  editBlock[5] = 21;
  updateEditor(true, false, false, false, true);
  EXPECT_GT(stored, 0);
}

}  // namespace
