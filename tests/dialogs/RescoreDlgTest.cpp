// The rescore dialog: its rows (names told apart, the voices offered), presses in the list, the
// move buttons, the arrow keys, and OK with nothing chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/InstSetupDlg.h"
#include "dialogs/RescoreDlg.h"
#include "document/ScoreMemory.h"
#include "host/dialogs/Dialogs.h"
#include "host/keys/KeyCodes.h"
#include "host/windows/WindowWidget.h"
#include "platform/DialogHelpers.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"
#include "relayout/Driver.h"
#include "render/RhythmChecker.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using chanfix::Note;

// Clears the whole entry before copying, so a shorter name leaves no tail of a longer one. The
// name must be shorter than the entry for a terminating zero to remain.
void SetName(int c, const std::u16string& name) {
  std::fill(std::begin(StaveInstrument[c]), std::end(StaveInstrument[c]), u'\0');
  std::copy(name.begin(), name.end(), StaveInstrument[c]);
}

// One stave per entry: the name and the voices (0-3) its notes use.
struct Stave {
  std::u16string name;
  std::vector<int> voices;
};

// Channels count from 1 for staves, and channel 0 carries just the page and score ends, hence one
// channel more than staves and the c - 1 when reading the list. A stave gets one bar with a
// quarter note for each voice listed.
void InstallStaves(const std::vector<Stave>& staves) {
  chanfix::Score score(int(staves.size()) + 1);
  score[0].endPage().endScore();
  for (int c = 1; c <= int(staves.size()); ++c) {
    score[c].clef(chanfix::kTreble);
    for (int v : staves[size_t(c - 1)].voices) score[c].note(Note(chanfix::kQuarter, {{c}}).inVoice(v));
    score[c].bar().endSystem().endPage().endScore();
  }
  testenv::InstallFixtureScore(score, score.channelCount());
  for (int c = 1; c <= int(staves.size()); ++c) SetName(c, staves[size_t(c - 1)].name);
}

std::u16string Label(int row) { return g_RescoreStaves[row].label; }

// The stave channel of each row, in row order.
std::vector<int> Order() {
  std::vector<int> order;
  for (int r = 0; r < g_RescoreRowCount; ++r) order.push_back(g_RescoreStaves[r].staveNumber);
  return order;
}

bool Active(int item) { return IsControlActive(GetDlgItem(rescoreDlg, item)); }

// LGetSelect searches from the cell passed in and writes the selected cell back into it. Starting
// at row 0 finds the first selected row, and -1 means none.
int SelectedListRow() {
  Cell cell{0, 0};
  return LGetSelect(true, &cell, rescoreList) ? cell.v : -1;
}

// The tests work on the program's own globals: InstallStaves loads a score, currInst picks the row
// the dialog opens on, and g_RescoreStaves is then read or set directly. SetUp and TearDown both
// clear the document and the bad bar count, so one test's score does not reach the next.
class RescoreDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    InitialiseProgramPaths();
    hooks_.keepAll();
    savedStaves_ = openScan.scoreStaves;
    g_Document.clear();
    g_NBadBars = 0;
    currInst = 0;
    // 10 is portrait and 11 is landscape; the page size counts from 0.
    defaultPLSelection = 10;
    defaultPSSelection = 0;
  }
  void TearDown() override {
    // The dialog is closed before the document it shows is cleared.
    if (rescoreDlg) SendDialogWindowEvent(rescoreDlg, kEventWindowClose);
    g_NBadBars = 0;
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
  }
  // Sends the press to the content widget of the dialog's window. No release event follows, so the
  // same key, translated to its Mac virtual key, is reported with false to NoteKeyDown afterwards.
  static void Type(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(host::WindowContentWidget(GetDialogWindow(rescoreDlg)), &press);
    host::NoteKeyDown(host::MacKeyFromQt(key, std::u16string(), false, false).virtualKey, false);
  }
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
  int savedStaves_ = 0;
};

// Names are compared without regard to case, and equal ones get (a), (b), (c) in row order. A
// stave without a name is labelled by its number. Voices are bits, voice 1 being 0x01, and those
// below the highest used are offered too: notes in voice 3 alone give 0x01 + 0x02 + 0x04 = 0x07.
TEST_F(RescoreDlgTest, RowsTellEqualNamesApartAndOfferTheVoicesUpToTheHighestUsed) {
  InstallStaves({{u"Violin", {0}},
                 {u"Viola", {0, 1}},
                 {u"VIOLIN", {2}},
                 {u"", {3}},
                 {u"violin", {0}},
                 {u"Cello", {1}}});
  ASSERT_EQ(BuildRescoreRows(), 6);
  struct Case {
    std::u16string label;
    uint8_t available;
  };
  const Case cases[] = {
      {u"Violin (a)", 0x01}, {u"Viola", 0x03}, {u"VIOLIN (b)", 0x07},
      {u"Stave 4", 0x0F},    {u"violin (c)", 0x01}, {u"Cello", 0x03},
  };
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Label(r), cases[r].label);
    EXPECT_EQ(g_RescoreStaves[r].staveNumber, r + 1);
    EXPECT_EQ(g_RescoreStaves[r].voicesPresent, cases[r].available);
    // Every voice offered starts chosen.
    EXPECT_EQ(g_RescoreStaves[r].voiceMask, cases[r].available);
  }
}

TEST_F(RescoreDlgTest, AStaveWithBadTimingOffersNoVoiceAndAPressSaysWhy) {
  InstallStaves({{u"Flute", {0}}, {u"Oboe", {0, 1}}});
  g_NBadBars = 1;
  g_BadBarList[0] = BadTimingPos{};
  // Channel 2 is the second stave, which is row 1 of the list.
  g_BadBarList[0].channel = 2;
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  EXPECT_EQ(g_RescoreStaves[1].flag, 1);
  EXPECT_EQ(g_RescoreStaves[1].voiceMask, 0);
  // The point is in the name column, 8 below the top of row 1. On a good row this press would
  // toggle the stave.
  RescoreListClicked(rescoreDlg, rescoreList, 20, kRescoreRowHeight + 8, false);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, Msgs_Format(kMsgRescoreBadTiming));
  EXPECT_EQ(g_RescoreStaves[1].voiceMask, 0);
  // The row becomes current even though the press could not choose anything.
  EXPECT_EQ(getSelectedRescoreItem(), 1);
}

// Presses on one row, from the state the row starts in: x and y from the list's top-left.
TEST_F(RescoreDlgTest, PressesTakeInLeaveOutAndToggleVoices) {
  // Voice cells are 16 wide, so these points are the middles of the four cells: 8, 24, 40 and 56
  // to the right of g_RescoreVoiceX.
  const int voice1 = g_RescoreVoiceX + 8, voice2 = voice1 + 16, voice3 = voice2 + 16, voice4 = voice3 + 16;
  // The masks hold one bit per voice: turning voice 2 off takes 0x02 from 0x07 and leaves 0x05.
  // The left edge has some give, as 2 short of g_RescoreVoiceX still counts as voice 1 while 5
  // short counts as the name. Clearing the last chosen bit is the same as leaving the stave out.
  struct Case {
    const char* what;
    uint8_t chosenBefore;
    std::vector<int> xs;
    uint8_t chosenAfter;
  };
  // Row 1 offers voices 1 to 3 (its notes use voice 3).
  const Case cases[] = {
      {"the name leaves the stave out", 0x07, {20}, 0x00},
      {"just left of the cells leaves it out", 0x07, {g_RescoreVoiceX - 5}, 0x00},
      {"a voice cell of a left-out stave chooses every voice offered", 0x00, {voice2}, 0x07},
      {"the name of a left-out stave chooses every voice offered", 0x00, {20}, 0x07},
      {"voice 2 off", 0x07, {voice2}, 0x05},
      {"voice 2 off and on", 0x07, {voice2, voice2}, 0x07},
      {"the only chosen voice off leaves the stave out", 0x01, {voice1}, 0x00},
      {"voice 4 is not offered", 0x03, {voice4}, 0x03},
      {"past the last cell counts as voice 4", 0x03, {voice4 + 40}, 0x03},
      {"the cells' left edge counts as voice 1", 0x03, {g_RescoreVoiceX - 2}, 0x02},
      {"voice 3 on", 0x01, {voice3}, 0x05},
  };
  // Voice numbers here count from 0, so the 2 of the second stave is voice 3 and its row offers
  // 0x07.
  InstallStaves({{u"Flute", {0}}, {u"Oboe", {2}}, {u"Horn", {0}}});
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting mask is set directly, so the cases do not depend on one another although the
    // dialog stays open throughout.
    g_RescoreStaves[1].voiceMask = c.chosenBefore;
    for (int x : c.xs) RescoreListClicked(rescoreDlg, rescoreList, x, kRescoreRowHeight + 8, false);
    EXPECT_EQ(g_RescoreStaves[1].voiceMask, c.chosenAfter);
    EXPECT_EQ(getSelectedRescoreItem(), 1);
    // The row made current must also be the one highlighted in the list.
    EXPECT_EQ(SelectedListRow(), 1);
    // The other rows are untouched.
    EXPECT_EQ(g_RescoreStaves[0].voiceMask, 0x01);
    EXPECT_EQ(g_RescoreStaves[2].voiceMask, 0x01);
  }
  // A double press changes nothing; a press on a row's border line or below the rows makes no
  // row current.
  RescoreListClicked(rescoreDlg, rescoreList, 20, 8, true);
  EXPECT_EQ(g_RescoreStaves[0].voiceMask, 0x01);
  // Exactly one row height down is the border line at the top of row 1, which belongs to no row.
  // With no current row the move buttons have nothing to act on and go inactive.
  RescoreListClicked(rescoreDlg, rescoreList, 20, kRescoreRowHeight, false);
  EXPECT_EQ(getSelectedRescoreItem(), -1);
  EXPECT_FALSE(Active(kRescoreUpOne));
  EXPECT_FALSE(Active(kRescoreDownOne));
  // Three rows end at three row heights, so this point is 8 below the last one.
  RescoreListClicked(rescoreDlg, rescoreList, 20, 3 * kRescoreRowHeight + 8, false);
  EXPECT_EQ(getSelectedRescoreItem(), -1);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g_RescoreStaves[0].voiceMask, 0x01);
  EXPECT_EQ(g_RescoreStaves[2].voiceMask, 0x01);
}

// The press arrives through the dialog's own event route as a person's does.
TEST_F(RescoreDlgTest, APressInTheListReachesTheRowUnderThePointer) {
  InstallStaves({{u"Flute", {0, 1}}, {u"Oboe", {0}}});
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  // 24 into the voice columns is the middle of voice 2, so the mask goes from 0x03 to 0x01.
  ASSERT_TRUE(host::ClickDialogItemAt(rescoreDlg, kRescoreList, g_RescoreVoiceX + 24, 8, false));
  EXPECT_EQ(g_RescoreStaves[0].voiceMask, 0x01);
  ASSERT_TRUE(host::ClickDialogItemAt(rescoreDlg, kRescoreList, 20, kRescoreRowHeight + 8, false));
  EXPECT_EQ(g_RescoreStaves[1].voiceMask, 0x00);
  EXPECT_EQ(getSelectedRescoreItem(), 1);
}

// A move swaps two rows and leaves those between in place: F going up four from row 5 changes
// places with B in row 1, giving 1, 6, 3, 4, 5, 2. Where fewer than four rows remain the move
// stops at the end, so row 2 going up four lands in row 0 and row 3 going down four lands in row
// 5.
TEST_F(RescoreDlgTest, MoveButtonsExchangeRowsAndFollowTheCurrentRow) {
  struct Case {
    int row;
    DialogItemIndex item;
    std::vector<int> order;
    int current;
  };
  const Case cases[] = {
      {2, kRescoreTop, {3, 2, 1, 4, 5, 6}, 0},      {5, kRescoreUpFour, {1, 6, 3, 4, 5, 2}, 1},
      {2, kRescoreUpFour, {3, 2, 1, 4, 5, 6}, 0},   {3, kRescoreUpOne, {1, 2, 4, 3, 5, 6}, 2},
      {0, kRescoreDownOne, {2, 1, 3, 4, 5, 6}, 1},  {0, kRescoreDownFour, {5, 2, 3, 4, 1, 6}, 4},
      {3, kRescoreDownFour, {1, 2, 3, 6, 5, 4}, 5}, {1, kRescoreBottom, {1, 6, 3, 4, 5, 2}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " item " << c.item);
    InstallStaves({{u"A", {0}}, {u"B", {0}}, {u"C", {0}}, {u"D", {0}}, {u"E", {0}}, {u"F", {0}}});
    // The dialog opens with the row of currInst current, which saves a press that would also
    // change the row's voices.
    currInst = c.row;
    OpenRescoreDlg();
    ASSERT_NE(rescoreDlg, nullptr);
    ASSERT_EQ(getSelectedRescoreItem(), c.row);
    g_RescoreStaves[c.row].voiceMask = 0;  // a left-out row moves with its choice
    ASSERT_TRUE(host::PressDialogItem(rescoreDlg, c.item));
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(getSelectedRescoreItem(), c.current);
    EXPECT_EQ(SelectedListRow(), c.current);
    EXPECT_EQ(g_RescoreStaves[c.current].voiceMask, 0);
    // The label travels with the stave: the row moved was named by its starting position, A for
    // row 0.
    EXPECT_EQ(Label(c.current), std::u16string(1, char16_t(u'A' + c.row)));
    EXPECT_EQ(Active(kRescoreUpOne), c.current > 0);
    EXPECT_EQ(Active(kRescoreDownOne), c.current < 5);
    // Closing here lets the next case open a new dialog on freshly installed staves in their
    // original order.
    SendDialogWindowEvent(rescoreDlg, kEventWindowClose);
    ASSERT_EQ(rescoreDlg, nullptr);
  }
}

TEST_F(RescoreDlgTest, ButtonsAtBothEndsAndWithoutACurrentRow) {
  InstallStaves({{u"A", {0}}, {u"B", {0}}, {u"C", {0}}});
  struct Case {
    int current;
    bool up, down;
  };
  const Case cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {-1, false, false}};
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  for (const Case& c : cases) {
    // The current row is set directly, so the buttons have to be refreshed by hand before they are
    // read.
    g_curSel = c.current;
    updateRescoreGrey(rescoreDlg, rescoreList);
    SCOPED_TRACE(c.current);
    for (DialogItemIndex item : {kRescoreTop, kRescoreUpFour, kRescoreUpOne}) EXPECT_EQ(Active(item), c.up) << item;
    for (DialogItemIndex item : {kRescoreDownOne, kRescoreDownFour, kRescoreBottom})
      EXPECT_EQ(Active(item), c.down) << item;
  }
  // Moving the last row down is impossible.
  g_curSel = 2;
  updateRescoreGrey(rescoreDlg, rescoreList);
  // Both buttons are inactive here, so whether the press is accepted is not asserted. What counts
  // is that the order and the current row stay as they are.
  host::PressDialogItem(rescoreDlg, kRescoreDownOne);
  host::PressDialogItem(rescoreDlg, kRescoreBottom);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(getSelectedRescoreItem(), 2);
}

TEST_F(RescoreDlgTest, ArrowKeysMoveTheCurrentRowWithinTheRows) {
  InstallStaves({{u"A", {0}}, {u"B", {0}}, {u"C", {0}}});
  currInst = 1;
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  struct Step {
    int key;
    int current;
  };
  // From row 1 the keys go 2, 2, 1, 0, 0: a press at either end stays there and does not wrap
  // round.
  const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
  for (const Step& s : steps) {
    Type(s.key);
    EXPECT_EQ(getSelectedRescoreItem(), s.current);
    EXPECT_EQ(SelectedListRow(), s.current);
    EXPECT_EQ(Active(kRescoreUpOne), s.current > 0);
    EXPECT_EQ(Active(kRescoreDownOne), s.current < 2);
  }
  // The keys choose nothing.
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(g_RescoreStaves[r].voiceMask, 0x01);
}

TEST_F(RescoreDlgTest, OpeningOffersTheLastChoicesAndSelectsTheStaveLastWorkedOn) {
  InstallStaves({{u"A", {0}}, {u"B", {0}}});
  struct Case {
    int currInst, current;
    int layout, pageSize;
  };
  // There are two staves, so currInst 7 and -1 name no row and the dialog falls back to row 0.
  const Case cases[] = {{1, 1, 11, 4}, {7, 0, 10, 17}, {-1, 0, 11, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currInst);
    currInst = c.currInst;
    defaultPLSelection = c.layout;
    defaultPSSelection = c.pageSize;
    OpenRescoreDlg();
    ASSERT_NE(rescoreDlg, nullptr);
    EXPECT_EQ(getSelectedRescoreItem(), c.current);
    EXPECT_EQ(IsDlgButtonChecked(rescoreDlg, kRescorePortrait), c.layout == 10);
    EXPECT_EQ(IsDlgButtonChecked(rescoreDlg, kRescoreLandscape), c.layout == 11);
    // The pop-up's values count from 1 and the stored selection from 0, so page size 4 shows as
    // value 5.
    EXPECT_EQ(GetControl32BitValue(pagesizebox), c.pageSize + 1);
    EXPECT_EQ(GetControl32BitMaximum(pagesizebox), kPageSizeCount);
    SendDialogWindowEvent(rescoreDlg, kEventWindowClose);
    ASSERT_EQ(rescoreDlg, nullptr);
  }
}

// OK with every stave left out keeps the choices for the next opening and runs the re-layout,
// which has nothing to do: the score stays.
TEST_F(RescoreDlgTest, OKWithEveryStaveLeftOutKeepsTheChoicesAndChangesNothing) {
  InstallStaves({{u"A", {0}}, {u"B", {0}}});
  // A copy of the channel's bytes up to its end mark, compared after OK to show that the score was
  // not rewritten.
  const std::vector<uint8_t> channel1(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  g_RescoreStaves[0].voiceMask = g_RescoreStaves[1].voiceMask = 0;
  ASSERT_TRUE(host::PressDialogItem(rescoreDlg, kRescoreLandscape));
  // Value 5 is the fifth entry, kept as selection 4.
  SetControl32BitValue(pagesizebox, 5);
  ASSERT_TRUE(host::PressDialogItem(rescoreDlg, kRescoreOK));
  EXPECT_EQ(rescoreDlg, nullptr);
  EXPECT_EQ(rescoreList, nullptr);
  EXPECT_EQ(defaultPLSelection, 11);
  EXPECT_EQ(defaultPSSelection, 4);
  EXPECT_FALSE(g_LastRescore.written);
  EXPECT_TRUE(alerts_.Shown().empty());
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(std::vector<uint8_t>(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]), channel1);
  // Cancel keeps neither the score's change nor the choices.
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  // Landscape comes from the choice that OK kept. Portrait is then pressed and cancelled, and the
  // kept layout must still be 11.
  EXPECT_TRUE(IsDlgButtonChecked(rescoreDlg, kRescoreLandscape));
  ASSERT_TRUE(host::PressDialogItem(rescoreDlg, kRescorePortrait));
  ASSERT_TRUE(host::PressDialogItem(rescoreDlg, kRescoreCancel));
  EXPECT_EQ(rescoreDlg, nullptr);
  EXPECT_EQ(defaultPLSelection, 11);
}

// Choices the re-layout refuses are refused by OK first, with its messages; the dialog stays open
// and nothing changes.
TEST_F(RescoreDlgTest, OKRefusesSixStavesAndUpperVoicesWithNotesAndStaysOpen) {
  // Stave 2 has notes in voices 1 and 3, so its row offers voices 1 to 3 and voice 3 can be
  // chosen.
  InstallStaves({{u"A", {0}}, {u"B", {0, 2}}, {u"C", {0}}, {u"D", {0}}, {u"E", {0}}, {u"F", {0}}});
  const std::vector<uint8_t> channel2(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]);
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  // The first case chooses voice 1 of six staves, which is one refusal. The second chooses just
  // two staves, so the number of staves is not the cause: 0x05 is voices 1 and 3 of stave 2, and
  // the message names that stave.
  struct Case {
    const char* what;
    std::vector<uint8_t> masks;
    std::u16string message;
  };
  const Case cases[] = {
      {"six staves", {1, 1, 1, 1, 1, 1}, Msgs_Format(kMsgRescoreTooManyRows)},
      {"voice 3 of stave 2 holds notes", {1, 0x05, 0, 0, 0, 0}, Msgs_Format(kMsgRescoreUpperVoices, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases run in the same dialog, which the first refusal must leave open. All six masks
    // are overwritten so that nothing of the first case remains.
    for (int r = 0; r < 6; ++r) g_RescoreStaves[r].voiceMask = c.masks[size_t(r)];
    // Clearing the recorder lets the count of one stand for this press alone.
    alerts_.Clear();
    ASSERT_TRUE(host::PressDialogItem(rescoreDlg, kRescoreOK));
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    EXPECT_EQ(alerts_.Shown()[0].text, c.message);
    EXPECT_NE(rescoreDlg, nullptr);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::vector<uint8_t>(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]), channel2);
  }
}

}  // namespace
