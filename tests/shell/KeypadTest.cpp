// The note-entry keypad: both layouts, the pages and tabs, the voices, the layout toggle, the
// numeric-keypad and function keys, clicks reaching the editor with page and button, and the
// symbol flags set from a selection of chords and rests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/script/ScriptRunner.h"
#include "platform/Hook.h"
#include "platform/WindowLinks.h"
#include "platform/WindowTestSupport.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Dispatchers.h"
#include "shell/Keypad.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "platform/ToolbarPictures.h"
#include "shell/MouseEvents.h"
#include "shell/ToolbarStateGuard.h"
#include "support/ChannelFixture.h"

namespace {

using chanfix::Bytes;
using chanfix::Note;
using chanfix::Rest;

std::vector<std::pair<int, int>> g_edits;
std::vector<Bytes> g_selection;
const Bytes* g_editBlock = nullptr;


OWNTB* Buttons() {
  OWNTB* array = nullptr;
  GetButtons(paletteWin, &array);
  return array;
}

// A person's click on a keypad button: move, press, release.
void Click(int button) {
  const OWNTB& b = Buttons()[button];
  for (EventKind kind : {kEventMouseMoved, kEventMouseDown, kEventMouseUp}) {
    EventRef event = MouseEvent(kind, paletteWin, b.x + 3, b.y + 3);
    Event_Dispatcher_Toolbar(nullptr, event, nullptr);
    ReleaseEvent(event);
  }
}

class KeypadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    hooks_.keepAll();
    InstallShellWindows();
    InstallWindowDispatchers();
    InstallToolbarsAndDialogs();
    ShellEventLinks links = ShellEvents();
    links.isFrontProcess2 = [] { return true; };
    InstallShellEventLinks(links);
    hooks_.set(DoQnzEdit, [](int page, int button) {
      g_edits.push_back({page, button});
      return false;
    });
    hooks_.set(editBlockObject, [] { return g_editBlock ? g_editBlock->data() : nullptr; });
    hooks_.set(seteditBlock, [](int entry) {
      if (entry < 0 || entry >= int(g_selection.size())) return false;
      g_editBlock = &g_selection[size_t(entry)];
      return true;
    });
    g_edits.clear();
    g_selection.clear();
    g_editBlock = nullptr;
    editrectn = -1;
    nedmults = 0;
    placeobject = false;
    UseBriskoKeyPad = 0;
    g_ExtendedPalette = 0;
    TBover = -1;
    TBwin = nullptr;
    ButtonDown = 0;
    CreatePaletteWin();
    createKeypad(false);
    resetKeypadChoice();
    ShowQnzPal(0);
  }
  void TearDown() override {
    for (int key : {55, 56, 58, 59}) host::NoteKeyDown(key, false);
    editrectn = -1;
    nedmults = 0;
    g_editBlock = nullptr;
    TBover = -1;
    TBwin = nullptr;
    resetKeypadChoice();
    paletteTBn = paletteexTBn = 0;
    windowtest::ResetWindowLayer();
  }
  ToolbarStateGuard state_;
  HookGuard hooks_;
};

TEST_F(KeypadTest, TheTwoLayoutsAndTheirWindowSizes) {
  ASSERT_EQ(paletteTBn, 28);
  EXPECT_EQ(paletteexTBn, 0);
  const OWNTB* b = paletteTB;
  EXPECT_EQ(b[0].x, 6);
  EXPECT_EQ(b[4].x, 86);
  EXPECT_EQ(b[5].y, 169);
  EXPECT_EQ(b[9].x, 103);
  EXPECT_EQ(b[9].width, 8);
  // Every keypad button toggles and is its own group; cells have the cell frame.
  for (int i = 0; i < paletteTBn; ++i) {
    EXPECT_EQ(b[i].kind, kTBToggle);
    EXPECT_EQ(b[i].groupSize, 1);
  }
  // The Enter cell is tall, the 0 cell wide, the decimal point beside it.
  EXPECT_EQ(b[25].height, 55);
  EXPECT_EQ(b[26].width, 55);
  EXPECT_EQ(b[27].x, 56);
  EXPECT_EQ(b[27].y, 137);
  EXPECT_EQ(CurrQnzGrid(), 0);
  EXPECT_EQ(QnzVoice, 0);
  EXPECT_EQ(b[5].state, kTBLatched);
  EXPECT_EQ(b[0].state, kTBLatched);

  ShowQnzPal(5);
  EXPECT_EQ(paletteTBn, 0);
  ASSERT_EQ(paletteexTBn, 54);
  EXPECT_EQ(paletteToolWin.width, 336);
  EXPECT_EQ(paletteToolWin.height, 112);
  EXPECT_EQ(paletteexTB[0].y, -100);
  EXPECT_EQ(paletteexTB[10 + 43].x, 196);
  EXPECT_EQ(paletteexTB[10 + 43].y, 84);
  ShowQnzPal(1);
  EXPECT_EQ(paletteToolWin.width, 112);
  EXPECT_EQ(paletteToolWin.height, 189);

  // The guitar-edition style moves the tabs and voices.
  UseBriskoKeyPad = 1;
  createKeypad(false);
  EXPECT_EQ(paletteTB[1].x, 23);
  EXPECT_EQ(paletteTB[1].height, 24);
  EXPECT_EQ(paletteTB[6].y, 165);
  UseBriskoKeyPad = 0;
}

TEST_F(KeypadTest, PagesShowTheirSymbolsAndTabsAndThePageKeysTurnThem) {
  for (int page = 0; page <= 4; ++page) {
    ShowQnzPal(page);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(paletteTB[t].state, t == page ? kTBLatched : kTBNormal);
    for (int i = 0; i < QnzGridSize; ++i) {
      const QnzCell& cell = QnzGridCell(page, i);
      EXPECT_EQ(paletteTB[10 + i].image, cell.image);
      EXPECT_EQ(paletteTB[10 + i].state == kTBDisabled, cell.kind == 9) << page << " " << i;
    }
  }
  // Next page after page 4 is page 0; the key itself does not stay down.
  Click(21);
  EXPECT_EQ(CurrQnzGrid(), 0);
  EXPECT_EQ(paletteTB[21].state, kTBNormal);
  Click(21);
  EXPECT_EQ(CurrQnzGrid(), 1);
  Click(17);
  EXPECT_EQ(CurrQnzGrid(), 0);
  Click(3);
  EXPECT_EQ(CurrQnzGrid(), 3);
  EXPECT_TRUE(g_edits.empty());
}

TEST_F(KeypadTest, NoteValuesAreOneFamilyAndClicksReachTheEditor) {
  Click(18);  // crotchet
  EXPECT_EQ(paletteTB[18].state, kTBLatched);
  EXPECT_TRUE(QnzButtOn[0]);
  Click(19);  // minim
  EXPECT_EQ(paletteTB[18].state, kTBNormal);
  EXPECT_EQ(paletteTB[19].state, kTBLatched);
  EXPECT_FALSE(QnzButtOn[0]);
  EXPECT_TRUE(QnzButtOn[3]);
  Click(11);  // an accent is independent of the value
  EXPECT_TRUE(QnzButtOn[3]);
  EXPECT_TRUE(QnzButtOn[6]);
  const std::vector<std::pair<int, int>> edits{{0, 18}, {0, 19}, {0, 11}};
  EXPECT_EQ(g_edits, edits);
  // A second click on a latched value releases it.
  Click(19);
  EXPECT_EQ(paletteTB[19].state, kTBOver);
  EXPECT_FALSE(QnzButtOn[3]);
  // The tab of a page whose symbols are on lights up (drawn from keypadSelected).
  EXPECT_TRUE(keypadSelected(0));
  EXPECT_FALSE(keypadSelected(4));
  // Place or cancel releases every other cell and, with nothing selected, clears every flag.
  Click(10);
  EXPECT_FALSE(QnzButtOn[6]);
  EXPECT_EQ(paletteTB[11].state, kTBNormal);
  EXPECT_NE(paletteTB[10].state, kTBLatched);
}

TEST_F(KeypadTest, VoicesAndTheLayoutToggle) {
  for (int voice : {2, 3, 1, 0}) {
    Click(5 + voice);
    EXPECT_EQ(QnzVoice, voice);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(paletteTB[5 + v].state, v == voice ? kTBLatched : kTBNormal);
  }
  const std::vector<std::pair<int, int>> edits{{0, 7}, {0, 8}, {0, 6}, {0, 5}};
  EXPECT_EQ(g_edits, edits);
  Click(9);
  EXPECT_EQ(g_ExtendedPalette, 1);
  EXPECT_EQ(CurrQnzGrid(), 5);
  EXPECT_EQ(paletteexTBn, 54);
  Click(9);
  EXPECT_EQ(g_ExtendedPalette, 0);
  EXPECT_EQ(CurrQnzGrid(), 0);
}

TEST_F(KeypadTest, KeysPressTheCells) {
  const std::pair<int, int> keys[] = {{87, 19}, {83, 22}, {76, 25}, {82, 26}, {65, 27}, {71, 10}};
  for (auto [key, button] : keys) {
    g_edits.clear();
    EXPECT_TRUE(KeyQnzPal(key)) << key;
    if (button != 10) {
      ASSERT_EQ(g_edits, (std::vector<std::pair<int, int>>{{0, button}})) << key;
    }
  }
  // The function keys choose the pages.
  EXPECT_TRUE(KeyQnzPal(101));
  EXPECT_EQ(CurrQnzGrid(), 2);
  EXPECT_TRUE(KeyQnzPal(111));
  EXPECT_EQ(CurrQnzGrid(), 4);
  // A disabled cell does nothing: page 1's cell under '=' is unavailable.
  ShowQnzPal(1);
  g_edits.clear();
  EXPECT_FALSE(KeyQnzPal(81));
  EXPECT_TRUE(g_edits.empty());
  // With a modifier held the numeric keypad is not the keypad's.
  host::NoteKeyDown(56, true);
  EXPECT_FALSE(KeyQnzPal(87));
  host::NoteKeyDown(56, false);
  // The voice keys need Option.
  EXPECT_FALSE(KeyQnzPal(20));
  host::NoteKeyDown(58, true);
  EXPECT_TRUE(KeyQnzPal(20));
  EXPECT_EQ(QnzVoice, 2);
  host::NoteKeyDown(58, false);
  // The extended layout takes only the voice keys.
  ShowQnzPal(5);
  g_edits.clear();
  EXPECT_FALSE(KeyQnzPal(87));
  EXPECT_FALSE(KeyQnzPal(99));
  host::NoteKeyDown(58, true);
  EXPECT_TRUE(KeyQnzPal(21));
  EXPECT_EQ(QnzVoice, 3);
  host::NoteKeyDown(58, false);
  EXPECT_EQ(g_edits, (std::vector<std::pair<int, int>>{{5, 8}}));
}

TEST_F(KeypadTest, ScriptedPressesReachTheButtonsOfThePageShown) {
  scoreinput::RegisterScoreScripting();
  // The palette as the score window shows it beside an editable page.
  ShowWindow(paletteWin);
  std::string message;
  // The crotchet of page 0, then the tab of page 3 and an accent-free cell there.
  ASSERT_EQ(host::script::RunScriptText("click-keypad 0 18\nclick-keypad 0 3\nclick-keypad 3 12\n", &message), 0)
      << message;
  EXPECT_EQ(CurrQnzGrid(), 3);
  EXPECT_EQ(g_edits, (std::vector<std::pair<int, int>>{{0, 18}, {3, 12}}));
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"click-keypad 0 18\n", "the keypad shows page 3, not page 0 (its tab is button 0)"},
      {"click-keypad 3 99\n", "the keypad's page has 28 buttons, no button 99"},
      {"click-keypad 3\n", "needs a keypad page and a button number"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(host::script::RunScriptText(c.script, &message), 0) << c.script;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.script << " -> " << message;
  }
  HideWindow(paletteWin);
  EXPECT_NE(host::script::RunScriptText("click-keypad 3 12\n", &message), 0);
  EXPECT_NE(message.find("the keypad is not shown"), std::string::npos) << message;
}

// The flags one object sets, as image codes.
std::vector<int> FlagsOf(const Bytes& object, bool tiedBack = false) {
  bool flags[256] = {};
  QnzObjectFlags(object.data(), 0, 31, false, tiedBack, flags);
  std::vector<int> on;
  for (int c = 0; c < 256; ++c)
    if (flags[c]) on.push_back(c);
  return on;
}

TEST_F(KeypadTest, FlagsOfChordsAndRests) {
  const struct {
    Bytes object;
    bool tiedBack;
    std::vector<int> flags;
  } cases[] = {
      {Note(chanfix::kQuarter, {{2}}).bytes(), false, {0}},
      {Note(chanfix::k16th, {{2}}).bytes(), false, {2, 63}},
      {Note(chanfix::kHalf, {{2, chanfix::kSharp}, {4, chanfix::kFlat}}).dot(2).bytes(), false, {3, 12, 13, 59}},
      {Note(chanfix::kEighth, {{2, chanfix::kDoubleFlat}}).beamFirst().withMark(chanfix::kStaccato).bytes(), true,
       {1, 8, 29, 41, 61}},
      {Note(chanfix::kWhole, {{0}}).withArticulations(chanfix::kAccent | chanfix::kTenuto).head(1).bytes(), false,
       {4, 6, 7, 51}},
      {Note(chanfix::kEighth, {{0}}).beamNext().asSmall().asGrace().bytes(), false, {1, 62, 87}},
      {Rest(chanfix::kQuarter).dot().withFermata(1).bytes(), false, {0, 5, 9, 128}},
      {Bytes{uint8_t((12 << 4) | 0x08 | 5), 0}, false, {134}},
  };
  for (const auto& c : cases) EXPECT_EQ(FlagsOf(c.object, c.tiedBack), c.flags);
  // Tablature staves show no accidentals; only the selected heads count.
  bool flags[256] = {};
  const Bytes chord = Note(chanfix::kQuarter, {{2, chanfix::kSharp}, {4, chanfix::kFlat}}).bytes();
  QnzObjectFlags(chord.data(), 0, 31, true, false, flags);
  EXPECT_FALSE(flags[13] || flags[12]);
  std::fill(flags, flags + 256, false);
  QnzObjectFlags(chord.data(), 1, 1, false, false, flags);
  EXPECT_TRUE(flags[12]);
  EXPECT_FALSE(flags[13]);
}

TEST_F(KeypadTest, ASelectionLatchesWhatAllItsObjectsHave) {
  // One chord: its value, accent and voice.
  g_selection = {Note(chanfix::kHalf, {{2}}).withArticulations(chanfix::kAccent).inVoice(2).bytes()};
  g_editBlock = &g_selection[0];
  editrectn = 4;
  setQnzKeypad();
  EXPECT_EQ(QnzVoice, 2);
  EXPECT_EQ(paletteTB[19].state, kTBLatched);  // minim
  EXPECT_EQ(paletteTB[11].state, kTBLatched);  // accent
  EXPECT_EQ(paletteTB[18].state, kTBNormal);

  // Two chords of different values that share the accent, and a rest: only what all the notes
  // and rests have stays on.
  g_selection = {Note(chanfix::kHalf, {{2}}).withArticulations(chanfix::kAccent).bytes(),
                 Note(chanfix::kQuarter, {{2}}).withArticulations(chanfix::kAccent).bytes()};
  g_editBlock = &g_selection[0];
  editrectn = -1;
  nedmults = 2;
  setQnzKeypad();
  EXPECT_TRUE(QnzButtOn[6]);
  EXPECT_FALSE(QnzButtOn[3]);
  EXPECT_FALSE(QnzButtOn[0]);
  EXPECT_EQ(paletteTB[11].state, kTBLatched);
  EXPECT_EQ(paletteTB[18].state, kTBNormal);
  EXPECT_EQ(paletteTB[19].state, kTBNormal);
  g_selection.push_back(Rest(chanfix::kQuarter).bytes());
  g_editBlock = &g_selection[0];
  nedmults = 3;
  setQnzKeypad();
  EXPECT_FALSE(QnzButtOn[6]);

  // Nothing selected: no flags, voice 1, placing ended.
  nedmults = 0;
  g_editBlock = nullptr;
  placeobject = true;
  setQnzKeypad();
  EXPECT_EQ(QnzVoice, 0);
  EXPECT_FALSE(placeobject);
  EXPECT_TRUE(std::none_of(std::begin(QnzButtOn), std::end(QnzButtOn), [](bool b) { return b; }));
}

TEST_F(KeypadTest, ToolTipsComeFromThePagesMessages) {
  char16_t text[100];
  getQnzToolTipW(text, 5);
  EXPECT_EQ(std::u16string(text), u"Voice 1");
  // An unavailable cell has none.
  ShowQnzPal(1);
  getQnzToolTipW(text, 11);
  EXPECT_EQ(text[0], 0);
  char narrow[100];
  getQnzToolTipA(narrow, 0);
  EXPECT_STREQ(narrow, "Note values, accidentals and articulations");
}

// Escape ends placing as the keypad's key; in performance mode it is left to the score window's
// keys, which leave the mode.
TEST_F(KeypadTest, EscapeIsTheKeypadsOnlyOutsidePerformanceMode) {
  for (bool performance : {false, true}) {
    g_PerformanceMode = performance;
    placeobject = true;
    EXPECT_EQ(KeyQnzPal(53), !performance) << performance;
    EXPECT_EQ(placeobject, performance) << performance;
  }
  g_PerformanceMode = false;
  placeobject = false;
}

}  // namespace
