// The instrument set-up and instruments dialogs: moving names, the button states, deleting and
// adding staves (with undo, saving and loading), the catalogue in each language, typed names and
// the refusals.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/InstDlg.h"
#include "dialogs/InstSetupDlg.h"
#include "dialogs/InstrumentCatalogue.h"
#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "document/UndoRing.h"
#include "pages/PageStoreProvider.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "render/ScoreText.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/EditorChecker.h"
#include "support/InstrumentTablesGuard.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using chanfix::Note;

// Everything a stave deletion or addition may change, to compare whole.
struct ScoreState {
  std::vector<std::vector<uint8_t>> channels;
  std::vector<std::u16string> names;
  std::vector<int32_t> lines, curly, thin, thick;
  std::vector<bool> tab, small, invisible;
  // Flattened channel by channel, with NumPages + 1 entries for each: page p of channel c is at c
  // * (NumPages + 1) + p - 1.
  std::vector<int32_t> pageStarts;
  int staves = 0;
  // Defaulted, so a field added to the struct is compared without further work, provided Capture
  // fills it.
  bool operator==(const ScoreState&) const = default;
};

std::u16string NameOf(int c) { return StaveInstrument[c]; }

// Takes copies, so a state stays valid after the score is changed or cleared. Channel 0, which
// holds the page texts, is included along with the staves.
ScoreState Capture() {
  ScoreState s;
  s.staves = openScan.scoreStaves;
  for (int c = 0; c < s.staves; ++c) {
    // manuscriptPtr[c] is the number of bytes in use; what lies beyond it in the area is not part
    // of the music and would make equal scores look different.
    s.channels.emplace_back(manuscriptArea[c], manuscriptArea[c] + manuscriptPtr[c]);
    s.names.push_back(NameOf(c));
    s.lines.push_back(StaveNumLines[c]);
    s.curly.push_back(CurlyBracketId[c]);
    s.thin.push_back(ThinSqBracketId[c]);
    s.thick.push_back(ThickSqBracketId[c]);
    s.tab.push_back(TabStave[c]);
    s.small.push_back(SmallStave[c]);
    s.invisible.push_back(InvisibleStave[c]);
    for (int p = 1; p <= NumPages + 1; ++p) s.pageStarts.push_back(g_Document.pageStart(p, c));
  }
  return s;
}

// The whole field is zeroed first, so no tail of a longer earlier name is left after the new one.
// The name must be shorter than the field for a terminating zero to remain.
void SetName(int c, const std::u16string& name) {
  std::fill(std::begin(StaveInstrument[c]), std::end(StaveInstrument[c]), u'\0');
  std::copy(name.begin(), name.end(), StaveInstrument[c]);
}

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Rows(ListHandle list) {
  std::vector<std::string> rows;
  // A dialog that did not open leaves a null list. It then reads as empty, and the comparison
  // fails instead of the test crashing.
  if (!list) return rows;
  ListBounds data{};
  GetListDataBounds(list, &data);
  for (int row = 0; row < data.bottom; ++row) {
    char cell[512];
    // Goes in as the room in `cell` and comes back as the number of bytes copied, so it has to be
    // set again for each row.
    int16_t length = sizeof cell;
    LGetCell(cell, &length, Cell{int16_t(row), 0}, list);
    rows.emplace_back(cell, size_t(std::max<int16_t>(length, 0)));
  }
  return rows;
}

// Reads the selection back row by row, so a test can check that exactly one row is selected as
// well as which one.
std::vector<int> Selected(ListHandle list) {
  std::vector<int> rows;
  ListBounds data{};
  GetListDataBounds(list, &data);
  for (int row = 0; row < data.bottom; ++row) {
    Cell cell{int16_t(row), 0};
    // With false, LGetSelect answers for this very cell; with true it would search on for the next
    // selected one.
    if (LGetSelect(false, &cell, list)) rows.push_back(row);
  }
  return rows;
}

bool Active(DialogRef dialog, int item) { return IsControlActive(GetDlgItem(dialog, item)); }

// Score, selection, undo and dialogs are program globals. SetUp starts from an empty score with no
// page being read, and the tests then install one with InstallStaves or InstallThreePageScore, or
// change it through the dialogs.
class InstSetupDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    hooks_.keepAll();
    // Undo snapshots and score files write each page's data file from the page store.
    ProvidePageStoreHooks();
    // Returning true lets the stave change go ahead, and the count shows whether it got as far as
    // asking.
    hooks_.set(CloseOtherObjectDialogs, [] {
      ++closedOthers;
      return true;
    });
    savedStaves_ = openScan.scoreStaves;
    g_Document.clear();
    drawndata.count = 0;
    openScan.nObjectRects = 0;
    ReadingThread = 0;
    g_MaintainNotePitches = false;
    currInst = 0;
    instLang = 0;
    closedOthers = 0;
  }
  void TearDown() override {
    // A test that stops at a failed assertion leaves its dialogs open, and the next test would
    // find them. The instruments dialog, which was opened from the other one, is closed first.
    if (instDlg) SendDialogWindowEvent(instDlg, kEventWindowClose);
    if (instsetupDlg) SendDialogWindowEvent(instsetupDlg, kEventWindowClose);
    ReadingThread = 0;
    g_MaintainNotePitches = false;
    resetUndoBuffer();
    g_Document.clear();
    // The clearing above does not bring back the earlier stave count, so it is restored by hand.
    openScan.scoreStaves = savedStaves_;
    instLang = 0;
  }

  // One page, one system: `names` staves; the staves whose name is in `empty` hold only the
  // structure marks, the others a clef and a note at step `step` of their own.
  void InstallStaves(const std::vector<std::u16string>& names, const std::vector<int>& empty = {}) {
    // One channel more than there are staves, because channel 0 holds the page texts. Stave
    // numbers therefore start at 1 and name indices at 0.
    chanfix::Score score(int(names.size()) + 1);
    score[0].endPage().endScore();
    for (int c = 1; c <= int(names.size()); ++c) {
      if (std::find(empty.begin(), empty.end(), c) == empty.end())
        score[c].clef(chanfix::kTreble).note(Note(chanfix::kQuarter, {{c}})).bar();
      // Empty staves get these marks too: each stave has to hold the same systems and pages as the
      // others.
      score[c].endSystem().endPage().endScore();
    }
    testenv::InstallFixtureScore(score, score.channelCount());
    for (int c = 1; c <= int(names.size()); ++c) SetName(c, names[size_t(c - 1)]);
  }

  // Three pages of two systems: five staves with braces and brackets, a tablature stave, a small
  // hidden stave; stave 2 holds only the structure marks.
  void InstallThreePageScore() {
    // Five staves and the text channel. The staves differ in clef, notes, line count, flags and
    // brackets, so that a setting left behind by a deletion shows up in the comparison.
    chanfix::Score score(6);
    for (int p = 0; p < 3; ++p) score[0].pageText(chanfix::kTitle, 500, 80, u"Suite").endPage();
    score[0].endScore();
    for (int c = 1; c <= 5; ++c) {
      for (int p = 0; p < 3; ++p) {
        for (int system = 0; system < 2; ++system) {
          if (c == 3)
            score[c].clef(chanfix::kTabClef).note(Note::Tab(chanfix::kQuarter, {{p + 1, system + 1}}));
          else if (c != 2)
            score[c].clef(c == 5 ? chanfix::kBass : chanfix::kTreble).note(Note(chanfix::kQuarter, {{c + p + system}}));
          score[c].endSystem();
        }
        score[c].endPage();
      }
      score[c].endScore();
    }
    testenv::InstallFixtureScore(score, 6);
    const char16_t* names[] = {u"", u"Flute", u"Oboe", u"Guitar", u"Cue", u"Bass"};
    for (int c = 1; c <= 5; ++c) SetName(c, names[c]);
    StaveNumLines[3] = 6;
    TabStave[3] = true;
    SmallStave[4] = true;
    InvisibleStave[4] = true;
    // Staves with the same id belong to one bracket. The brace takes in stave 2, which gets
    // deleted, and stave 4 has both a thin and a thick bracket.
    CurlyBracketId[1] = CurlyBracketId[2] = 1;
    ThinSqBracketId[3] = ThinSqBracketId[4] = 2;
    ThickSqBracketId[4] = ThickSqBracketId[5] = 3;
  }

  // Static, so that the hook lambda in SetUp, which captures nothing, can count in it.
  static inline int closedOthers = 0;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
  int savedStaves_ = 0;
};

// Takes the first letter of each stave name from channel 1 on, so the order of four staves reads
// as one short word such as BCDA.
std::u16string Order() {
  std::u16string names;
  for (int c = 1; c < openScan.scoreStaves; ++c) names += StaveInstrument[c][0];
  return names;
}

// ---- moving names ----

TEST_F(InstSetupDlgTest, MovesReorderTheNamesOnlyAndCarryTheCurrentStave) {
  // `from` is a 0-based row and `to` the gap before which the name goes, counted before it is
  // taken out. So 0 to 4 moves A to the end, while 0 to 1 and 3 to 4 change nothing. A `to` of 99
  // or -3 is brought back to the nearest end, and a `from` of 4, past the last row, moves nothing.
  // currentAfter follows the stave that was current: moving D to the front shifts B from 1 to 2.
  struct Case {
    int from, to, current;
    const char16_t* order;
    int currentAfter;
  };
  const Case cases[] = {
      {0, 4, 0, u"BCDA", 3}, {3, 0, 1, u"DABC", 2}, {0, 0, 2, u"ABCD", 2}, {0, 1, 0, u"ABCD", 0},
      {3, 4, 3, u"ABCD", 3}, {1, 99, 3, u"ACDB", 2}, {2, -3, 0, u"CABD", 1}, {2, 1, 1, u"ACBD", 2},
      {1, 3, 2, u"ACBD", 1}, {4, 0, 0, u"ABCD", 0},
  };
  for (const Case& c : cases) {
    InstallStaves({u"A", u"B", u"C", u"D"});
    const ScoreState before = Capture();
    currInst = c.current;
    // Called without dialog and list, so the reordering is checked apart from the display.
    MoveInst(nullptr, nullptr, c.from, c.to);
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(currInst, c.currentAfter);
    // The music stays where it was.
    EXPECT_EQ(Capture().channels, before.channels);
    EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
  }
}

// The steps of four reach past the ends of a list of four rows and must stop at the first or last
// place, so from row 0 both Down Four and Bottom give BCDA.
TEST_F(InstSetupDlgTest, MoveButtonsAtBothEndsOfTheList) {
  struct Case {
    int row, item;
    const char16_t* order;
  };
  const Case cases[] = {
      {0, kInstSetupBottom, u"BCDA"},   {0, kInstSetupDownFour, u"BCDA"}, {0, kInstSetupDownOne, u"BACD"},
      {3, kInstSetupTop, u"DABC"},      {3, kInstSetupUpFour, u"DABC"},   {3, kInstSetupUpOne, u"ABDC"},
      {1, kInstSetupDownFour, u"ACDB"}, {2, kInstSetupUpFour, u"CABD"},
  };
  for (const Case& c : cases) {
    InstallStaves({u"A", u"B", u"C", u"D"});
    // Rows count from 0, staves from 1.
    OpenInstSetupDlgOnStave(c.row + 1);
    ASSERT_NE(instsetupDlg, nullptr);
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " item " << c.item);
    ASSERT_EQ(Selected(instsetupList), std::vector<int>{c.row});
    ASSERT_TRUE(host::PressDialogItem(instsetupDlg, c.item));
    EXPECT_EQ(Order(), c.order);
    // The list shows the new order with the moved name selected.
    std::vector<std::string> expected;
    for (char16_t ch : std::u16string(c.order)) expected.push_back(std::string(1, char(ch)));
    EXPECT_EQ(Rows(instsetupList), expected);
    ASSERT_EQ(Selected(instsetupList).size(), 1u);
    // Compares names and not row numbers: the selection has to travel with the name that was
    // moved.
    EXPECT_EQ(Order()[size_t(Selected(instsetupList)[0])], u"ABCD"[c.row]);
    EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
    // Closing clears instsetupDlg before the call returns, so the next case opens a new dialog.
    SendDialogWindowEvent(instsetupDlg, kEventWindowClose);
    ASSERT_EQ(instsetupDlg, nullptr);
  }
}

// ---- button states ----

TEST_F(InstSetupDlgTest, ButtonStatesFollowEverySelection) {
  // Stave 2 (row 1) is empty.
  InstallStaves({u"A", u"", u"C", u"D"}, {2});
  OpenInstSetupDlg();
  ASSERT_NE(instsetupDlg, nullptr);
  // A stave without a name is shown by its number, so that its row is never blank.
  EXPECT_EQ(Rows(instsetupList), (std::vector<std::string>{"A", "Stave 2", "C", "D"}));
  // The flags apply to a single selected row: Delete needs an empty stave, Up a row above and Down
  // a row below. With no row, or several, these are all off, even when the empty row 1 is among
  // those selected.
  struct Case {
    std::vector<int> rows;
    bool change, remove, up, down;
  };
  const Case cases[] = {
      {{}, false, false, false, false},    {{0}, true, false, false, true}, {{1}, true, true, true, true},
      {{2}, true, false, true, true},      {{3}, true, false, true, false}, {{1, 2}, false, false, false, false},
      {{0, 1, 2, 3}, false, false, false, false},
  };
  for (const Case& c : cases) {
    // LSetSelect adds to the selection, so the rows of the previous case are cleared first.
    for (int row = 0; row < 4; ++row) LSetSelect(false, Cell{int16_t(row), 0}, instsetupList);
    for (int row : c.rows) LSetSelect(true, Cell{int16_t(row), 0}, instsetupList);
    // The selection was set directly in the list and not by a click, so the button states are
    // worked out by this call.
    updateInstSetupGrey(instsetupDlg, instsetupList);
    SCOPED_TRACE(::testing::Message() << c.rows.size() << " rows, last " << (c.rows.empty() ? -1 : c.rows.back()));
    EXPECT_EQ(Active(instsetupDlg, kInstSetupChange), c.change);
    EXPECT_EQ(Active(instsetupDlg, kInstSetupDelete), c.remove);
    // Add does not depend on the selection; with four staves there is still room for more.
    EXPECT_TRUE(Active(instsetupDlg, kInstSetupAdd));
    for (int item : {kInstSetupTop, kInstSetupUpFour, kInstSetupUpOne}) EXPECT_EQ(Active(instsetupDlg, item), c.up) << item;
    for (int item : {kInstSetupDownOne, kInstSetupDownFour, kInstSetupBottom})
      EXPECT_EQ(Active(instsetupDlg, item), c.down) << item;
  }
}

// ---- deleting a stave ----

TEST_F(InstSetupDlgTest, DeletingAStaveMovesEveryLaterChannelDownAndOneUndoGivesItBack) {
  InstallThreePageScore();
  const ScoreState before = Capture();
  // Deleting is allowed only for a stave without music. Checking this first keeps a mistake in the
  // test score from looking like a failed deletion.
  ASSERT_TRUE(emptyStave(2));
  // A selection and a find position name channels that the deletion moves.
  editrectn = 3;
  // The edit selection and the find position refer to channels by number. After the deletion those
  // numbers would mean other staves, so both must be reset to -1 and 0.
  nedmults = 2;
  g_FindAndReplace_EditRectN = 4;
  g_FindAndReplace_SelEnd = 2;
  OpenInstSetupDlg();
  ASSERT_NE(instsetupDlg, nullptr);
  // Row 1 is stave 2, the empty Oboe.
  ASSERT_TRUE(host::SelectDialogListRow(instsetupDlg, kInstSetupList, 1, false));
  ASSERT_TRUE(Active(instsetupDlg, kInstSetupDelete));
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupDelete));

  const ScoreState after = Capture();
  // The count includes channel 0, so five staves and the text channel go from 6 to 5.
  ASSERT_EQ(after.staves, 5);
  EXPECT_EQ(closedOthers, 1);
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(nedmults, 0);
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
  EXPECT_EQ(g_FindAndReplace_SelEnd, 0);
  EXPECT_FALSE(currUndoStored);
  // Channels 3, 4, 5 are now 2, 3, 4 with everything kept with them; channel 1 stays.
  const int pageRows = NumPages + 1;
  for (int c = 0; c < 5; ++c) {
    // Maps a channel after the deletion to the one it came from: 0 and 1 are unchanged, while 2, 3
    // and 4 come from 3, 4 and 5.
    const int from = c < 2 ? c : c + 1;
    SCOPED_TRACE(::testing::Message() << "channel " << c << " from " << from);
    EXPECT_EQ(after.channels[size_t(c)], before.channels[size_t(from)]);
    EXPECT_EQ(after.names[size_t(c)], before.names[size_t(from)]);
    EXPECT_EQ(after.lines[size_t(c)], before.lines[size_t(from)]);
    EXPECT_EQ(after.tab[size_t(c)], before.tab[size_t(from)]);
    EXPECT_EQ(after.small[size_t(c)], before.small[size_t(from)]);
    EXPECT_EQ(after.invisible[size_t(c)], before.invisible[size_t(from)]);
    EXPECT_EQ(after.curly[size_t(c)], before.curly[size_t(from)]);
    EXPECT_EQ(after.thin[size_t(c)], before.thin[size_t(from)]);
    EXPECT_EQ(after.thick[size_t(c)], before.thick[size_t(from)]);
    for (int p = 0; p < pageRows; ++p)
      EXPECT_EQ(after.pageStarts[size_t(c * pageRows + p)], before.pageStarts[size_t(from * pageRows + p)]) << p;
  }
  // The emptied channel waits at position n - 1 with its marks, its name and its settings.
  const std::vector<uint8_t> kept(manuscriptArea[5], manuscriptArea[5] + manuscriptPtr[5]);
  EXPECT_EQ(kept, before.channels[2]);
  EXPECT_EQ(NameOf(5), u"Oboe");
  EXPECT_EQ(CurlyBracketId[5], 1);
  for (int p = 1; p <= pageRows; ++p) EXPECT_EQ(g_Document.pageStart(p, 5), before.pageStarts[size_t(2 * pageRows + p - 1)]);
  EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
  // The list lost the row.
  EXPECT_EQ(Rows(instsetupList), (std::vector<std::string>{"Flute", "Guitar", "Cue", "Bass"}));

  undoUndoBuffer();
  // Compares channels, names, line counts, brackets, flags and page starts in one go, so a single
  // undo step has to bring back all of them.
  EXPECT_TRUE(Capture() == before);
  EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
}

TEST_F(InstSetupDlgTest, DeletingIsRefusedForAStaveWithNotesAndWhileAPageIsRead) {
  InstallThreePageScore();
  const ScoreState before = Capture();
  // A stave with notes: the button is off, and a call anyway changes nothing.
  OpenInstSetupDlg();
  ASSERT_NE(instsetupDlg, nullptr);
  ASSERT_TRUE(host::SelectDialogListRow(instsetupDlg, kInstSetupList, 0, false));
  EXPECT_FALSE(Active(instsetupDlg, kInstSetupDelete));
  // Calls the function directly, as the button cannot be pressed, to show that deleteStave checks
  // for notes itself.
  EXPECT_FALSE(deleteStave(1));
  EXPECT_TRUE(Capture() == before);
  // An empty stave while a page is read: refused with the message.
  ReadingThread = 1;
  EXPECT_FALSE(deleteStave(2));
  EXPECT_TRUE(Capture() == before);
  // One alert in total: the refusal because of notes gave none, the one during reading gave its
  // message.
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_NE(alerts_.Shown()[0].text.find(u"being read"), std::u16string::npos);
  // Out of range.
  ReadingThread = 0;
  // The staves of this score are 1 to 5. Channel 0 holds the page texts and must not be deleted
  // either.
  for (int channel : {0, -1, 6, 13}) EXPECT_FALSE(deleteStave(channel)) << channel;
  EXPECT_TRUE(Capture() == before);
  // Each refusal comes before the other dialogs are asked to close, so a refused deletion does not
  // disturb them.
  EXPECT_EQ(closedOthers, 0);
}

// ---- adding and renaming ----

TEST_F(InstSetupDlgTest, AnAddedStaveHoldsEveryPagesMarksAndSurvivesSavingAndLoading) {
  InstallThreePageScore();
  const ScoreState before = Capture();
  // currInst counts staves from 0, so 5 is one past the last of five staves, which makes the
  // action add a stave instead of renaming one.
  currInst = 5;  // n - 1: a new stave
  processInstDlgAction(u"Horn");
  ASSERT_EQ(openScan.scoreStaves, 7);
  EXPECT_EQ(NameOf(6), u"Horn");
  EXPECT_EQ(StaveNumLines[6], 5);
  EXPECT_FALSE(TabStave[6] || SmallStave[6] || InvisibleStave[6]);
  EXPECT_EQ(CurlyBracketId[6] + ThinSqBracketId[6] + ThickSqBracketId[6], 0);
  // The marks of channel 2 (only marks) are those of every page's systems.
  const std::vector<uint8_t> added(manuscriptArea[6], manuscriptArea[6] + manuscriptPtr[6]);
  // The new stave needs the same system, page and score ends as the others, or its pages would not
  // line up with theirs. Channel 2 holds just these marks for three pages of two systems, so the
  // bytes must be equal.
  EXPECT_EQ(added, before.channels[2]);
  EXPECT_TRUE(emptyStave(6));
  EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
  EXPECT_FALSE(currUndoStored);

  const ScoreState withHorn = Capture();
  // Loading replaces the current score. These two answers, no unsaved changes and deletion
  // accepted, let it go ahead without a question.
  hooks_.set(scoreHasUnsavedChanges, [] { return false; });
  hooks_.set(DeleteScore, [](int, bool) { return true; });
  const std::u16string file = (testenv::MakeTempFolder("inst-add") / "added.opt").u16string();
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  // Emptied first, so that what Capture finds afterwards can only have come from the file.
  g_Document.clear();
  openScan.scoreStaves = 0;
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_TRUE(Capture() == withHorn);
}

TEST_F(InstSetupDlgTest, AddingIsRefusedWithTwelveStavesAndWhileAPageIsRead) {
  std::vector<std::u16string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(std::u16string(1, char16_t(u'A' + i)));
  InstallStaves(twelve);
  const ScoreState before = Capture();
  OpenInstSetupDlg();
  ASSERT_NE(instsetupDlg, nullptr);
  EXPECT_FALSE(Active(instsetupDlg, kInstSetupAdd));
  // Skips the disabled button and asks directly for a thirteenth stave, showing that the limit
  // also holds in the action itself.
  currInst = 12;
  processInstDlgAction(u"Thirteenth");
  EXPECT_TRUE(Capture() == before);
  EXPECT_EQ(instDlg, nullptr);

  // Four staves while a page is read: the button says why, and a name for a new stave is not
  // applied; a renamed stave is.
  SendDialogWindowEvent(instsetupDlg, kEventWindowClose);
  InstallStaves({u"A", u"B", u"C", u"D"});
  const ScoreState four = Capture();
  ReadingThread = 1;
  OpenInstSetupDlg();
  // The button is still enabled while a page is read, so the press succeeds, but a message appears
  // in place of the instruments dialog.
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupAdd));
  EXPECT_EQ(instDlg, nullptr);
  currInst = 4;
  processInstDlgAction(u"Fifth");
  EXPECT_TRUE(Capture() == four);
  // One message from the Add button and one from the name for a new stave. The refusal at twelve
  // staves was silent, or there would be three.
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  for (const auto& alert : alerts_.Shown()) EXPECT_NE(alert.text.find(u"being read"), std::u16string::npos);
  // Renaming touches no channel positions, so it still works while a page is read.
  currInst = 1;
  processInstDlgAction(u"Second");
  EXPECT_EQ(NameOf(2), u"Second");
}

// Control characters are dropped without a space in their place, so "Violin", a tab and "1" become
// Violin1. If nothing is left, the stored name is empty and the list shows the stave's number. 200
// units are cut to 127, and letters outside ASCII are kept.
TEST_F(InstSetupDlgTest, TypedNamesLoseControlCharactersAndEndAt127Units) {
  struct Case {
    std::u16string typed, stored;
    std::string row;
  };
  const Case cases[] = {
      {u"Violin\t1\r\n", u"Violin1", "Violin1"},
      {u"\t\r\n\x01\x1f", u"", "Stave 2"},
      {std::u16string(200, u'x'), std::u16string(127, u'x'), std::string(127, 'x')},
      {u"Fl\u00f6te", u"Fl\u00f6te", "Fl\xc3\xb6te"},
  };
  for (const Case& c : cases) {
    InstallStaves({u"A", u"B", u"C"});
    OpenInstSetupDlgOnStave(2);
    ASSERT_NE(instsetupDlg, nullptr);
    ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupChange));
    ASSERT_NE(instDlg, nullptr);
    // Puts the text straight into the field, so characters that could not be typed there also
    // reach the code that filters them.
    UniSetDlgItemText(instDlg, kInstNameField, c.typed.c_str());
    ASSERT_TRUE(host::PressDialogItem(instDlg, kInstOK));
    EXPECT_EQ(instDlg, nullptr);
    EXPECT_EQ(NameOf(2), c.stored);
    EXPECT_EQ(Rows(instsetupList)[1], c.row);
    // The renamed stave's row stays selected after the list is refreshed.
    EXPECT_EQ(Selected(instsetupList), std::vector<int>{1});
    SendDialogWindowEvent(instsetupDlg, kEventWindowClose);
  }
}

// The same rename is made with and without the setting. Without it the bytes stay as they were;
// with it the notes change, but the channel keeps its length, so the positions after them still
// hold.
TEST_F(InstSetupDlgTest, KeepingPitchesRewritesTheNotesForTheNewInstrument) {
  for (bool keep : {false, true}) {
    InstallStaves({u"Clarinet", u"B"});
    const std::vector<uint8_t> before(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
    g_MaintainNotePitches = keep;
    currInst = 0;
    processInstDlgAction(u"Bass Clarinet");
    EXPECT_EQ(NameOf(1), u"Bass Clarinet");
    const std::vector<uint8_t> after(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
    EXPECT_EQ(after != before, keep) << keep;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
  }
}

// ---- the instruments dialog ----

class InstDlgLanguageTest : public InstSetupDlgTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstDlgLanguageTest, TheCatalogueFillsBothListsAndALanguageSwitchRefillsThem) {
  testenv::InstrumentTablesGuard tables;
  ASSERT_TRUE(LoadInstrumentTables());
  InstallStaves({u"A", u"B"});
  currInst = 0;
  OpenInstSetupDlg();
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupChange));
  ASSERT_NE(instDlg, nullptr);
  const int language = GetParam();
  // Picks the language item that belongs to the parameter; a value that is neither German nor
  // Italian uses the default item.
  const int item = language == kInstLangGerman ? kInstLangGermanItem : language == kInstLangItalian ? kInstLangItalianItem
                                                                                                   : kInstLangDefaultItem;
  // Start from another language, so that the switch has something to refill.
  ASSERT_TRUE(host::PressDialogItem(instDlg, item == kInstLangGermanItem ? kInstLangItalianItem : kInstLangGermanItem));
  // Moves away from group 0, so that the check for row 0 below shows that the switch really reset
  // the selection.
  ASSERT_TRUE(host::SelectDialogListRow(instDlg, kInstGroupList, 3, false));
  ASSERT_TRUE(host::PressDialogItem(instDlg, item));
  EXPECT_EQ(instLang, language);
  EXPECT_EQ(GetControlValue(GetDlgItem(instDlg, item)), 1);
  // The expected rows are read from the same table that the dialog uses, so the test follows
  // changes to the catalogue and checks the filling, not the wording.
  const std::vector<std::u16string> groups = catalogueGroups(groupTableOf(language));
  ASSERT_EQ(groups.size(), size_t(kInstrumentGroups));
  std::vector<std::string> groupRows;
  for (const auto& g : groups) groupRows.push_back(Utf8Of(g));
  EXPECT_EQ(Rows(groupList), groupRows);
  EXPECT_EQ(Selected(groupList), std::vector<int>{0});
  // Every group's instruments, in order; a click on an instrument puts its name in the field.
  for (int group = 0; group < kInstrumentGroups; ++group) {
    // The final false makes this a single click, which refills the instrument list without closing
    // the dialog.
    ASSERT_TRUE(host::SelectDialogListRow(instDlg, kInstGroupList, group, false));
    EXPECT_EQ(instGroup, group);
    std::vector<std::string> names;
    const auto instruments = catalogueGroupInstruments(instrumentTableOf(language), group);
    for (const auto& instrument : instruments) names.push_back(Utf8Of(instrument.name));
    ASSERT_FALSE(names.empty()) << group;
    EXPECT_EQ(Rows(instList), names) << group;
  }
  // The last instrument of the last group is the far end of the table, where an error in the row
  // or group offsets would show.
  const auto lastGroup = catalogueGroupInstruments(instrumentTableOf(language), kInstrumentGroups - 1);
  const int row = int(lastGroup.size()) - 1;
  ASSERT_TRUE(host::SelectDialogListRow(instDlg, kInstInstrumentList, row, false));
  char16_t field[kStaveNameUnits];
  UniGetDlgItemText(instDlg, kInstNameField, field, kStaveNameUnits);
  EXPECT_EQ(std::u16string(field), lastGroup[size_t(row)].name);
  // A double click applies the name.
  ASSERT_TRUE(host::SelectDialogListRow(instDlg, kInstInstrumentList, row, true));
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(NameOf(1), lastGroup[size_t(row)].name);
}

// The values are the numbers kept in instLang, which are not consecutive; the function below turns
// them into readable test names.
INSTANTIATE_TEST_SUITE_P(Languages, InstDlgLanguageTest, ::testing::Values(0, 1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return testenv::ParamName(info.param == 0 ? "English" : info.param == 1 ? "German" : "Italian");
                         });

// The same dialog serves renaming and adding. The title of the OK button and the text already in
// the field are what tell the two uses apart.
TEST_F(InstSetupDlgTest, TheInstrumentsDialogTitlesAndPresetsItsNameField) {
  InstallStaves({u"Flute", u"Oboe", u"Horn"});
  OpenInstSetupDlgOnStave(2);
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupChange));
  ASSERT_NE(instDlg, nullptr);
  char16_t text[kStaveNameUnits];
  UniGetDlgItemText(instDlg, kInstNameField, text, kStaveNameUnits);
  EXPECT_EQ(std::u16string(text), u"Oboe");
  Str255 title{};
  GetControlTitle(GetDlgItem(instDlg, kInstOK), title);
  // Str255 keeps its length in the first byte and has no terminator, so the text starts at title +
  // 1 and is title[0] bytes long.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Change");
  // Cancel leaves the name.
  ASSERT_TRUE(host::PressDialogItem(instDlg, kInstCancel));
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(NameOf(2), u"Oboe");
  // A new stave: "Add", and "Stave 4" in the field; OK adds it.
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupAdd));
  ASSERT_NE(instDlg, nullptr);
  UniGetDlgItemText(instDlg, kInstNameField, text, kStaveNameUnits);
  EXPECT_EQ(std::u16string(text), u"Stave 4");
  GetControlTitle(GetDlgItem(instDlg, kInstOK), title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Add");
  ASSERT_TRUE(host::PressDialogItem(instDlg, kInstOK));
  // Channel 0 and four staves. Pressing OK without typing accepts the suggested name.
  EXPECT_EQ(openScan.scoreStaves, 5);
  EXPECT_EQ(Rows(instsetupList), (std::vector<std::string>{"Flute", "Oboe", "Horn", "Stave 4"}));
  EXPECT_EQ(Selected(instsetupList), std::vector<int>{3});
  EXPECT_EDITOR_CONSISTENT(openScan.scoreStaves);
  // An instrument button's stave asked for while the dialog is open: that row alone is selected.
  OpenInstSetupDlgOnStave(1);
  EXPECT_EQ(Selected(instsetupList), std::vector<int>{0});
}

// The shape of the pointer over the program's windows, as the host shows it.
Qt::CursorShape Shape() {
  // Qt returns null when no override cursor is set, and the ordinary arrow is shown then.
  QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// The pointer moved (or dragged) to local point `at` of a dialog, as the window layer reports it.
void MovePointer(DialogRef dialog, EventKind kind, Point at) {
  // LocalToGlobal converts relative to the current port, so the dialog's port has to be set before
  // the point is converted.
  SetPortDialogPort(dialog);
  Point global = at;
  LocalToGlobal(&global);
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &event);
  // The event carries the position twice, in screen and in window coordinates, so a handler can
  // read whichever it uses.
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(Point), &global);
  SetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, sizeof(Point), &at);
  UInt32 modifiers = 0;
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  // The handler has run by the time this returns, so the caller can check the pointer shape
  // straight afterwards.
  SendEventToEventTarget(event, GetWindowEventTarget(GetDialogWindow(dialog)));
  ReleaseEvent(event);
}

// Moving or dragging the pointer over the instruments dialog sets its shape: the text pointer over
// the name field, the arrow elsewhere, whatever shape it brought from another window; the dialog
// leaves the arrow when it closes.
TEST_F(InstSetupDlgTest, TheInstrumentsDialogShowsTheTextPointerOverTheNameFieldOnly) {
  InstallStaves({u"Flute", u"Oboe"});
  OpenInstSetupDlgOnStave(1);
  ASSERT_TRUE(host::PressDialogItem(instsetupDlg, kInstSetupChange));
  ASSERT_NE(instDlg, nullptr);
  Rect field{}, groups{}, instruments{};
  GetDialogItemRect(instDlg, kInstNameField, &field);
  GetDialogItemRect(instDlg, kInstGroupList, &groups);
  GetDialogItemRect(instDlg, kInstInstrumentList, &instruments);
  // A Point takes its vertical coordinate first, hence top and bottom before left and right.
  auto middle = [](const Rect& r) { return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}; };
  // The last three rows check the field's edges: its top left corner belongs to it, while the row
  // above and the column at `right` do not, as is usual for a Rect.
  struct Case {
    EventKind kind;
    Point at;
    Qt::CursorShape shape;
  } cases[] = {
      {kEventMouseMoved, middle(field), Qt::IBeamCursor},
      {kEventMouseMoved, middle(groups), Qt::ArrowCursor},
      {kEventMouseDragged, middle(field), Qt::IBeamCursor},
      {kEventMouseDragged, middle(instruments), Qt::ArrowCursor},
      {kEventMouseMoved, Point{field.top, field.left}, Qt::IBeamCursor},            // the field's corner
      {kEventMouseMoved, Point{int16_t(field.top - 1), field.left}, Qt::ArrowCursor},  // just above it
      {kEventMouseMoved, Point{field.top, int16_t(field.right)}, Qt::ArrowCursor},     // just right of it
  };
  // The shape another window left (the score window's placing pointer, say).
  SetThemeCursor(kThemeCrossCursor);
  // Makes sure that the foreign shape is really showing. Otherwise the arrow expected over the
  // lists could be just the starting state.
  ASSERT_EQ(Shape(), Qt::CrossCursor);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.h) + "," + std::to_string(c.at.v) + " kind " + std::to_string(c.kind));
    MovePointer(instDlg, c.kind, c.at);
    EXPECT_EQ(Shape(), c.shape);
  }
  // Puts the text pointer back before closing, so that the arrow seen afterwards is due to the
  // closing and not to the last case above.
  MovePointer(instDlg, kEventMouseMoved, middle(field));
  ASSERT_EQ(Shape(), Qt::IBeamCursor);
  ASSERT_TRUE(host::PressDialogItem(instDlg, kInstCancel));
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(Shape(), Qt::ArrowCursor);
}

}  // namespace
