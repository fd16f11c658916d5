// Loading the edit block: the selected object, or the insertion point at the caret.
#include <gtest/gtest.h>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "editor/EditorFixture.h"
#include "records/PageStoreState.h"

namespace {

using chanfix::Head;
using chanfix::Note;
using editortest::EditorPage;

class EditBlock : public EditorPage {};

// Two voices: a quarter of voice 0, a quarter of voice 1 at the same time, then a half note.
void TwoVoices(chanfix::Channel& ch, int) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{4}}));
  ch.note(Note(chanfix::kQuarter, {{0}}).inVoice(1).together());
  ch.note(Note(chanfix::kHalf, {{2}}));
  ch.bar();
}

TEST_F(EditBlock, ASelectedObjectIsCopiedIntoTheTemplateOfItsClass) {
  InstallPage(TwoVoices);
  const int row = RowOf(kClassNote);
  ASSERT_GE(row, 0);
  selrectn = row;
  ASSERT_TRUE(seteditBlock(true));
  EXPECT_EQ(editBlock, ednotesBlock);
  EXPECT_EQ(editMode, kClassNote);
  EXPECT_EQ(OrigBytes, 6);
  EXPECT_EQ(0, std::memcmp(editBlock, ObjectOf(row), 6));
  EXPECT_EQ(editrectn, row);
  EXPECT_EQ(currNLine, -1);
  EXPECT_EQ(pagedatax1, openScan.objectRects[row][0]);
  EXPECT_EQ(pagedatay2, openScan.objectRects[row][3]);
}

TEST_F(EditBlock, ASelectedObjectRunningPastItsChannelIsRefused) {
  InstallPage(TwoVoices);
  const int row = RowOf(kClassNote);
  ASSERT_GE(row, 0);
  // The channel now ends inside the chord.
  manuscriptPtr[1] = drawndata.rows[row].offset + 3;
  const uint8_t before = ednotesBlock[1];
  selrectn = row;
  editrectn = 7;
  OrigBytes = 9;
  EXPECT_FALSE(seteditBlock(true));
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(OrigBytes, 0);
  EXPECT_EQ(ednotesBlock[1], before);
}

TEST_F(EditBlock, TheCaretFindsItsNeighbourOnItsStave) {
  InstallPage(TwoVoices);
  const int first = RowOf(kClassNote);
  const int second = RowOf(kClassNote, 1, first + 1);
  const int third = RowOf(kClassNote, 1, second + 1);
  ASSERT_GE(third, 0);
  const int firstObject = 0;  // the clef: the first object the caret may take
  struct Case {
    const char* what;
    int caretX;  // document x
    int stave;   // currStave
    bool found;
    int row;
    bool before;
  };
  const int afterChord = drawndata.rows[first].x0 + 1;
  const Case cases[] = {
      {"left of every object", 0, 0, true, firstObject, true},
      {"after a chord with a same-time note", afterChord, 0, true, second, false},
      {"after the half note", drawndata.rows[third].x0 + 1, 0, true, third, false},
      {"outside every stave", afterChord, -2, true, second, false},
      {"a stave without objects", afterChord, 3, false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    selrectn = -1;
    irectx1 = c.caretX;
    crectx1 = c.caretX;
    currStave = c.stave;
    EXPECT_EQ(seteditBlock(false), c.found);
    EXPECT_EQ(editrectn, c.row);
    EXPECT_EQ(InsertBefore, c.before);
    EXPECT_EQ(OrigBytes, 0);
  }
}

TEST_F(EditBlock, ANewEntryTakesTheKeypadVoiceUnlessTheTemplatesAreKept) {
  InstallPage(TwoVoices);
  ednotesBlock[1] |= 1;
  edrestBlock[0] |= 0x80;
  QnzVoice = 2;
  irectx1 = crectx1 = 2000;
  currStave = 0;
  ASSERT_TRUE(seteditBlock(true));
  EXPECT_EQ(ednotesBlock[1] & 1, 1);
  ASSERT_TRUE(seteditBlock(false));
  EXPECT_EQ(ednotesBlock[1] & 1, 0);
  EXPECT_EQ(edrestBlock[0] & 0x80, 0);
  EXPECT_EQ(noteVoice(ednotesBlock), 2);
  EXPECT_EQ(restVoice(edrestBlock), 2);
  // An insertion box a tenth of an inch wide at the caret, at the height of the page-image point
  // the strip shows (image pixels): a height taken from the score window's y would put the box
  // off the page and pull the page's borders out with it.
  EXPECT_EQ(pagedatax2 - pagedatax1, 30);
  EXPECT_EQ(pagedatay1, pagedatay2);
  for (const int shown : {412, 1733}) {
    outimageDispy = shown;
    ASSERT_TRUE(seteditBlock(false));
    EXPECT_EQ(pagedatay1, shown);
  }
}

TEST_F(EditBlock, APageImageZoomOfZeroKeepsTheLastValidZoom) {
  InstallPage(TwoVoices);
  const double saved = outimageZoom;
  currStave = 0;
  irectx1 = crectx1 = 300;
  outimageZoom = 50;
  ASSERT_TRUE(seteditBlock(false));
  EXPECT_EQ(placeposx, 600);
  outimageZoom = 0;
  ASSERT_TRUE(seteditBlock(false));
  EXPECT_EQ(placeposx, 600);
  outimageZoom = saved;
}

TEST_F(EditBlock, TheLoadedPageIsConsistent) {
  InstallPage(TwoVoices);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

}  // namespace
