// The handwriting-style dialogs: the stave positions and point helpers of the mock-up, the
// mock-up's parameters per option, the options area's cells and their states on pixels, and the
// style dialog's New, Edit, Delete and Cancel with the edit dialog.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "dialogs/DialogFrame.h"
#include "dialogs/HNPStyle.h"
#include "dialogs/HNPStyleDlg.h"
#include "platform/DialogHelpers.h"
#include "platform/Paths.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/AlertRecorder.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Drives the style dialog and its edit dialog through presses and clicks, and checks the formulas
// behind the mock-up without a dialog. The tests and the dialogs share globals: the option tables,
// the style list with its count and selection, and the two dialog references. A press changes
// those globals, and the tests then read them back or draw the dialog to a picture and look at its
// pixels. An index into the style list holds until a style is added, renamed or removed, so it is
// looked up again by name after such a change.
class HNPStyleDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    InitialiseProgramPaths();
    char16_t path[kProgramPathBuffer];
    MakeDadodOdavaFileName(path, HNPStyleFilename);
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    userFile_ = posix;
    // The whole folder goes, not just the style file, so that no style saved by an earlier test is
    // loaded below and a later check that the file does not exist means something.
    fs::remove_all(userFile_.parent_path());
    fs::create_directories(userFile_.parent_path());
    g_HNPSelectedStyle = 0;
    HNPStyle_OpenObjectOptionParameters();
    HNPStyle_OpenStyles();
    ASSERT_GT(g_HNPNStyles, 2);
  }
  void TearDown() override {
    // The edit dialog is cancelled first, while the style dialog it was opened from is still
    // there. A test that failed half-way may leave either one open, hence the two checks.
    if (hnpstyleeditDlg) HNPStyleEditDlgCancel(nullptr);
    if (hnpstyleDlg) HNPStyleDlgCancel(nullptr);
    HNPStyle_FreeObjectOptionParameters();
    g_HNPNStyles = 0;
  }

  // Gives the index of the first style with exactly this name, or -1 when there is none.
  static int Find(const std::u16string& name) {
    for (int i = 0; i < g_HNPNStyles; ++i)
      if (name == g_HNPStyle[i].name) return i;
    return -1;
  }
  static bool Enabled(int item) { return IsControlActive(GetDlgItem(hnpstyleDlg, item)); }
  // Item 3 counts its values from 1 while the style list counts from 0, so style 0 is value 1. A
  // failed assertion here leaves this helper but not the test that called it.
  static void Choose(int style) { ASSERT_TRUE(host::ChooseDialogValue(hnpstyleDlg, 3, style + 1)); }
  // The update event comes first so that the picture shows the present state; tests also read the
  // option cells' states after this call. The picture goes through a PNG file, and a file that
  // cannot be read gives a null image.
  static QImage Picture(DialogRef dialog, const std::string& name) {
    SendDialogWindowEvent(dialog, kEventWindowUpdate);
    const fs::path png = testenv::MakeTempFolder("hnpstyle") / (name + ".png");
    EXPECT_TRUE(host::SaveWindowPicture(GetDialogWindow(dialog), png.string()));
    return QImage(QString::fromStdString(png.string()));
  }
  // The cut-out has its origin at the item's top left corner, which is why the tests can use a
  // cell's left and top in it directly.
  static QImage Area(const QImage& image, DialogRef dialog, int item) {
    Rect r{};
    GetDialogItemRect(dialog, item, &r);
    return image.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  fs::path userFile_;
};

// The expected values fit a step of 6.5 (half of 10 times 1.3), with odd positions 1.5 lower:
// position 11 is 82 + 11 * 6.5 + 1.5 = 155. The positions from 20 on lie 12 higher than that run
// would put them: 82 + 130 - 12 = 200 for position 20.
TEST_F(HNPStyleDlgTest, StavePositionsAndPointsFollowTheirFormulas) {
  struct Case {
    int position;
    double y;
  } cases[] = {{0, 82}, {10, 147}, {11, 155}, {20, 200}, {21, 208}, {24, 226}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(lineYCoord(c.position, 100, 10, 1.3, 3), c.y) << c.position;
  const HNPPoint source[2] = {{1, 2}, {-3, 0.5}};
  HNPPoint moved[2];
  // Points are scaled before they are moved: the first becomes 10 + 1 * 2 = 12 and 20 + 2 * 4 =
  // 28. Moving first would give 22 and 88.
  translateAndScalePoints(source, moved, 2, 10, 20, 2, 4);
  EXPECT_DOUBLE_EQ(moved[0].x, 12);
  EXPECT_DOUBLE_EQ(moved[0].y, 28);
  EXPECT_DOUBLE_EQ(moved[1].x, 4);
  EXPECT_DOUBLE_EQ(moved[1].y, 22);
}

TEST_F(HNPStyleDlgTest, MockUpParametersFollowEachOption) {
  using P = HNPMockUpParameters;
  struct Case {
    const char16_t* option;
    // A pointer to member lets one table check a different field of the parameters in each row.
    double P::*field;
    double value;
  } cases[] = {
      {u"Density_Low", &P::density, 1.5},          {u"Density_High", &P::density, 0.8},
      {u"StrokeType_ExtremeThin", &P::strokeWidth, 0.25}, {u"StrokeType_FirmHeavy", &P::strokeWidth, 3},
      {u"BeamBowed_On", &P::beamBow, 2},           {u"BeamThickness_Thin", &P::beamThickness, 1},
      {u"BeamStemSlant_Large", &P::beamedStemSlant, 0.6}, {u"BeamGaps_Wide", &P::beamGap, 8},
      {u"BeamShortTails_Short", &P::shortBeamTail, 5}, {u"BeamStemLength_Long", &P::beamedStemLength, 1.5},
      {u"BeamFit_VeryLoose", &P::beamFitOffset, 4.5}, {u"StemLength_Short", &P::stemLength, 0.7},
      {u"StemSlant_Medium", &P::stemSlant, 0.3},   {u"TailLength_Short", &P::tailLength, 8},
      {u"HeadAttachment_AttachedDetachedWide", &P::detachedHeadGap, 4},
      {u"HeadDetachedSize_Large", &P::detachedHeadSize, 1.3}, {u"BulbHeadProminance_Low", &P::bulbHeadProminence, 0.8},
      {u"BulbHeadSlant_None", &P::bulbHeadSlant, 0},   {u"MinimSize_Small", &P::minimSize, 0.8},
      {u"HeadOutliers_On", &P::headOutlierOffset, 4}, {u"AttachedSolidHeadWidth_Great", &P::attachedSolidHeadWidth, 1.3},
      {u"LegerSolidHeadWidth_Short", &P::legerSolidHeadWidth, 0.8}, {u"BlockRestWidth_Wide", &P::blockRestWidth, 1.5},
      {u"BlockRestHeight_Tall", &P::blockRestHeight, 1.5}, {u"TailedRestSize_Large", &P::tailedRestSize, 1.3},
      {u"TailedRestSlant_Extreme", &P::tailedRestSlant, -1.5}, {u"AccidentalSize_Small", &P::accidentalWidth, 0.6},
      {u"AccidentalSize_Large", &P::accidentalHeight, 1.3}, {u"AccidentalPositioning_Poor", &P::accidentalMisplacement, 2},
      {u"AccidentalMaxRange_Long", &P::accidentalRange, 8}, {u"LegerClearEnds_On", &P::legerEndClearance, 3},
      {u"LegerLineSpread_Close", &P::legerSpread, 0.8}, {u"LegerStyle_MediumRough", &P::legerRoughness, 0},
      {u"LegerStyle_Rough", &P::legerRoughness, 2}, {u"LegerStyle_Normal", &P::legerRoughness, 0.7},
      {u"LegerWidth_Wide", &P::legerWidth, 2},     {u"LegerThickness_High", &P::legerThickness, 2},
  };
  for (const Case& c : cases) {
    // A fresh style for each row, so that the value comes from this one option and not from an
    // earlier row's choice.
    HNPStyle_Style style{};
    int found = -1, type = 1;
    // The loop steps type once more after the hit, before its condition ends it. An option found
    // in type 3 leaves type at 4, so the type to use is type - 1.
    for (; type < kHNPObjectTypeCount && found < 0; ++type) found = getObjectOptionParametersIndex(type, c.option);
    ASSERT_GE(found, 0);
    HNPStyle_ChooseObjectOption(style, type - 1, found);
    EXPECT_DOUBLE_EQ(HNPStyle_MockUpParameters(style).*(c.field), c.value)
        << std::string(c.option, c.option + std::char_traits<char16_t>::length(c.option));
  }
  // Switches and counts, a later option overriding an earlier one, and the defaults.
  HNPStyle_Style style{};
  // The style is captured by reference, so the choices below add up in one style and are read
  // together at the end.
  auto choose = [&](int type, const char16_t* name) {
    HNPStyle_ChooseObjectOption(style, type, getObjectOptionParametersIndex(type, name));
  };
  const P defaults = HNPStyle_MockUpParameters(style);
  EXPECT_EQ(defaults.headFlags, 1);
  EXPECT_TRUE(defaults.twoParts);
  EXPECT_EQ(defaults.mostBeams, 5);
  choose(kHNPGeneral, u"PartsPerStaff_Single");
  choose(kHNPBeamGroups, u"BeamMaxTails_3");
  choose(kHNPUnbeamedNotes, u"MaxTails_2");
  choose(kHNPNoteHeads, u"BulbHeads_Off");
  choose(kHNPNoteHeads, u"ObliqueHeads_On");
  choose(kHNPNoteHeads, u"HeadsPerStem_Single");
  choose(kHNPRests, u"CrotchetRestStyle_Tailed");
  choose(kHNPAccidentals, u"AccidentalAbutsStem_On");
  const P p = HNPStyle_MockUpParameters(style);
  EXPECT_FALSE(p.twoParts);
  EXPECT_EQ(p.mostBeams, 3);
  EXPECT_EQ(p.mostTails, 2);
  // The default was 1. BulbHeads_Off has to take that away and ObliqueHeads_On to bring 2; a
  // result of 3 would mean that the first choice had no effect.
  EXPECT_EQ(p.headFlags, 2);
  EXPECT_FALSE(p.severalHeads);
  EXPECT_TRUE(p.tailedCrotchetRest);
  EXPECT_TRUE(p.accidentalAbutsStem);
}

TEST_F(HNPStyleDlgTest, NewEditsACopyThatCancelRemovesAndApplySaves) {
  dlg::OpenHNPStyleDlg();
  ASSERT_NE(hnpstyleDlg, nullptr);
  const int neat = Find(u"Neat");
  ASSERT_GE(neat, 0);
  Choose(neat);
  // A preset cannot be edited or deleted, but it can be copied.
  EXPECT_FALSE(Enabled(4));
  EXPECT_FALSE(Enabled(6));
  EXPECT_TRUE(Enabled(5));
  const int before = g_HNPNStyles;
  ASSERT_TRUE(host::PressDialogItem(hnpstyleDlg, 5));
  ASSERT_NE(hnpstyleeditDlg, nullptr);
  EXPECT_EQ(g_HNPNStyles, before + 1);
  // The copy stands directly behind its source and takes the source's name with a number added.
  EXPECT_EQ(std::u16string(g_HNPStyle[neat + 1].name), u"Neat 2");
  // While the copy is edited, the style dialog offers no Edit, New or Delete.
  EXPECT_FALSE(Enabled(4));
  EXPECT_FALSE(Enabled(5));
  EXPECT_FALSE(Enabled(6));
  ASSERT_TRUE(host::PressDialogItem(hnpstyleeditDlg, 2));
  EXPECT_EQ(hnpstyleeditDlg, nullptr);
  EXPECT_EQ(g_HNPNStyles, before);
  // Cancel has to bring the selection back to the style that was copied, since the index of the
  // removed copy no longer belongs to it.
  EXPECT_EQ(g_HNPSelectedStyle, neat);
  EXPECT_TRUE(Enabled(5));
  EXPECT_FALSE(fs::exists(userFile_));

  // New again, renamed and applied: saved, and a user style that can be edited.
  ASSERT_TRUE(host::PressDialogItem(hnpstyleDlg, 5));
  ASSERT_NE(hnpstyleeditDlg, nullptr);
  UniSetDlgItemText(hnpstyleeditDlg, 4, u"Anna");
  ASSERT_TRUE(host::PressDialogItem(hnpstyleeditDlg, 1));
  EXPECT_EQ(hnpstyleeditDlg, nullptr);
  // The new name moves the style: the copy was made at neat + 1, which is at least 1, and is now
  // expected at 0. The old index would point at another style.
  const int anna = Find(u"Anna");
  ASSERT_EQ(anna, 0);
  EXPECT_EQ(g_HNPSelectedStyle, anna);
  EXPECT_EQ(g_HNPStyle[anna].preset, 0);
  EXPECT_EQ(GetControl32BitValue(GetDlgItem(hnpstyleDlg, 3)), anna + 1);
  EXPECT_TRUE(Enabled(4));
  EXPECT_TRUE(Enabled(6));
  ASSERT_TRUE(fs::exists(userFile_));

  // Deleting it asks first and saves at once.
  testenv::AlertRecorder alerts(1);
  ASSERT_TRUE(host::PressDialogItem(hnpstyleDlg, 6));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(Find(u"Anna"), -1);
  // Emptying the list and opening the styles again shows that the deletion reached the file and
  // not just the list in memory.
  g_HNPNStyles = 0;
  HNPStyle_OpenStyles();
  EXPECT_EQ(Find(u"Anna"), -1);
}

TEST_F(HNPStyleDlgTest, ClosingTheStyleDialogCancelsTheEdit) {
  dlg::OpenHNPStyleDlg();
  const int before = g_HNPNStyles;
  Choose(0);
  ASSERT_TRUE(host::PressDialogItem(hnpstyleDlg, 5));
  ASSERT_NE(hnpstyleeditDlg, nullptr);
  // The close event goes to the style dialog while its edit dialog is open. Both have to go, and
  // the unfinished copy with them, so the count returns to its starting value.
  SendDialogWindowEvent(hnpstyleDlg, kEventWindowClose);
  EXPECT_EQ(hnpstyleDlg, nullptr);
  EXPECT_EQ(hnpstyleeditDlg, nullptr);
  EXPECT_EQ(g_HNPNStyles, before);
}

TEST_F(HNPStyleDlgTest, OptionCellsShowTheirStatesAndAClickChangesTheMockUp) {
  dlg::OpenHNPStyleDlg();
  Choose(Find(u"Standard"));
  ASSERT_TRUE(host::PressDialogItem(hnpstyleDlg, 5));
  ASSERT_NE(hnpstyleeditDlg, nullptr);
  const QImage empty = Picture(hnpstyleeditDlg, "empty");
  ASSERT_FALSE(g_HNPStyleOptionRedrawInfo.empty());
  for (const HNPStyleOptionCell& cell : g_HNPStyleOptionRedrawInfo) EXPECT_EQ(cell.state, 0);
  // Taken by value, so the position stays usable whatever later drawing does to the list. The
  // states are read from the list itself, as this copy keeps the old one.
  const HNPStyleOptionCell first = g_HNPStyleOptionRedrawInfo[0];
  const QImage emptyOptions = Area(empty, hnpstyleeditDlg, 7);
  // Inside an unchosen cell: white.
  EXPECT_EQ(emptyOptions.pixel(first.left + 2, first.top + 2) & 0xFFFFFF, 0xFFFFFFu);

  // The first preset chosen: its cell turns blue (state 2) and the mock-up changes.
  ASSERT_TRUE(host::ClickDialogItemAt(hnpstyleeditDlg, 7, first.left + 5, first.top + 5, false));
  const QImage chosen = Picture(hnpstyleeditDlg, "chosen");
  EXPECT_EQ(g_HNPStyleOptionRedrawInfo[0].state, 2);
  const QRgb blue = Area(chosen, hnpstyleeditDlg, 7).pixel(first.left + 2, first.top + 2);
  // Limits instead of an exact colour, so a small change of shade does not fail the test.
  EXPECT_LT(qRed(blue), 40);
  EXPECT_GT(qBlue(blue), 180);
  EXPECT_NE(Area(chosen, hnpstyleeditDlg, 5), Area(empty, hnpstyleeditDlg, 5));

  // One of its options changed in another type: the preset is drawn in state 1 (amber).
  const HNPObjectOption* preset = g_HNPObjectParameters[kHNPPresets].options[0];
  int type = 1, option = -1;
  // The preset's first line names an option of another type, and the search from type 1 finds
  // which. As the loop steps once too far, type is put back by one afterwards.
  for (; type < kHNPObjectTypeCount && option < 0; ++type) option = getObjectOptionParametersIndex(type, preset->lines[0]);
  --type;
  ASSERT_GE(option, 0);
  const int row = HNPStyle_OptionRow(type, option);
  int other = -1;
  // Looks for another option in the same row of the same type, to be chosen in place of the one
  // the preset asks for. With several candidates the last one is taken.
  for (int i = 0; i < g_HNPObjectParameters[type].count; ++i)
    if (i != option && HNPStyle_OptionRow(type, i) == row) other = i;
  ASSERT_GE(other, 0);
  // The option is set directly in the edited style, without a click, so it is the update event
  // sent by Picture that has the dialog drawn again.
  HNPStyle_ChooseObjectOption(g_HNPStyleEdit, type, other);
  const QImage partly = Picture(hnpstyleeditDlg, "partly");
  EXPECT_EQ(g_HNPStyleOptionRedrawInfo[0].state, 1);
  const QRgb amber = Area(partly, hnpstyleeditDlg, 7).pixel(first.left + 2, first.top + 2);
  EXPECT_GT(qRed(amber), 180);
  EXPECT_LT(qBlue(amber), 40);
}

}  // namespace
