// The score window's keys and keypad on a committed read score (the piano minuet), driven as a
// person drives them: objects selected by presses at their boxes, keys as the program's key codes,
// keypad cells by grid and position. Every key runs on a chord, a rest, a multiple selection and
// nothing selected, on an editable page and on one that may not be edited; every keypad command on
// a chord and a rest in each voice and on a tablature stave; voice changes, moves to the next stave
// and hidden rests on single and multiple selections. The editor's tables are checked after every
// step, and every edit comes back whole with one undo (and again with redo).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/KeypadEdits.h"
#include "document/ManuscriptFile.h"
#include "document/ObjectPlacing.h"
#include "document/SameTime.h"
#include "document/StavePositions.h"
#include "document/ShellHooks.h"
#include "document/TupletCommands.h"
#include "document/UndoRing.h"
#include "pages/PageData.h"
#include "platform/Keyboard.h"
#include "shell/KeypadCells.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputInternal.h"
#include "shell/ScoreWindowFixture.h"
#include "support/TestEnv.h"

namespace {

using scorewindowtest::kTop;

std::set<int> g_keysHeld;

// What is selected when a key or keypad button is pressed.
enum class Sel { Chord, Rest, Multiple, Nothing };
constexpr Sel kSelections[] = {Sel::Chord, Sel::Rest, Sel::Multiple, Sel::Nothing};
const char* SelName(Sel s) {
  switch (s) {
    case Sel::Chord: return "chord";
    case Sel::Rest: return "rest";
    case Sel::Multiple: return "multiple selection";
    case Sel::Nothing: return "nothing selected";
  }
  return "";
}

// The score window's view at zoom 1 whose image-pane update is the score window's own pointer
// tracking: a forced update (after an undo step shown on the same page) reads the page's data in.
const EditorView& ReadPageView() {
  static EditorView view = [] {
    EditorView v = scorewindowtest::TestView();
    v.updateOutImage = [](bool forced, bool loadImage) { scoreinput::updateOutImage(forced, loadImage); };
    return v;
  }();
  return view;
}

// The read minuet shown as the score window shows a read page: its page data loaded, the page
// drawn, its page image in the page list, the page editable.
class ReadScoreInput : public scorewindowtest::ScoreWindowPage {
 protected:
  void SetUp() override {
    ScoreWindowPage::SetUp();
    g_keysHeld.clear();
    Kbd_SetKeySource([](int key) { return g_keysHeld.count(key) > 0; });
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
    hooks_.set(editorView, ReadPageView);
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    QnzVoice = 0;
    MultSelAdjustment = 0;
    clearCuttingBlock();
    // The page borders stay as read (a preference other suites may leave on moves them).
    autoMargins_ = g_AutoPageMarginsCurrentScore;
    g_AutoPageMarginsCurrentScore = false;
  }
  void TearDown() override {
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    clearCuttingBlock();
    g_keysHeld.clear();
    g_AutoPageMarginsCurrentScore = autoMargins_;
    ScoreWindowPage::TearDown();
  }
  bool autoMargins_ = false;

  void Open() {
    const std::string file = std::string(KANTELO_TEST_DATA_DIR) + "/document/read/05-piano-minuet.opt";
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(noErr, Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer));
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
    CurrentPage = 1;
    openScan.nObjectRects = 0;
    loadPageData(false, false, nullptr, nullptr);
    editorpages::DrawPageBlind(1);
    ASSERT_GT(openScan.nObjectRects, 0);
    nScans = 1;
    currScan = 0;
    ScanList[0].uniqueId = pageids[0];
    std::strcpy(openScan.spriteName, "page");
    uneditable = false;
    resetUndoBuffer();
    editrectn = -1;
    nedmults = 0;
    EXPECT_EDITOR_CONSISTENT(Channels());
  }

  // The n-th row (from 0) of stave channel `channel` holding an object of class `cls` whose box
  // the pointer finds at its centre; for chords only chords of two or more notes.
  static int Row(int cls, int channel, int n = 0, bool ordinary = true) {
    for (int i = 0; i < drawndata.count; ++i) {
      const DrawnRow& r = drawndata.rows[i];
      if (r.channel != channel) continue;
      const uint8_t* o = ObjectOf(i);
      if (objectClass(o[0]) != cls) continue;
      if (ordinary && cls == kClassRest && restIsMultirest(o)) continue;
      if (n-- == 0) return i;
    }
    return -1;
  }

  static void HoverAt(int x, int y) { scoreinput::trackPointer(false, false, true, x, y + kTop); }
  // A press at the centre of a row's box, the pointer resting there first.
  static void Press(int row, int buttons = kClickSingle) {
    const DrawnRow& r = drawndata.rows[row];
    const int x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
    HoverAt(x, y);
    ASSERT_EQ(selrectn, row) << "the pointer finds another object at row " << row << "'s centre";
    event_pollblock click = event_pollblock::Click(x, y + kTop, buttons, outputWin, -1);
    scoreinput::outputClicked(click.words);
  }

  // The rows the selections are made of: two chords and a rest of the treble stave.
  struct Rows {
    int chord = -1, chord2 = -1, rest = -1;
  };
  static Rows Pick() {
    Rows r;
    r.chord = Row(kClassNote, 1, 0);
    r.chord2 = Row(kClassNote, 1, 2);
    r.rest = Row(kClassRest, 1, 0);
    if (r.rest < 0) r.rest = Row(kClassRest, 2, 0);
    return r;
  }
  void Select(Sel s) {
    const Rows r = Pick();
    ASSERT_GE(r.chord, 0);
    ASSERT_GE(r.chord2, 0);
    ASSERT_GE(r.rest, 0);
    switch (s) {
      case Sel::Chord:
        Press(r.chord);
        ASSERT_EQ(editrectn, r.chord);
        break;
      case Sel::Rest:
        Press(r.rest);
        ASSERT_EQ(editrectn, r.rest);
        break;
      case Sel::Multiple:
        Press(r.chord);
        g_keysHeld = {0x37};
        Press(r.chord2);
        Press(r.rest);
        g_keysHeld.clear();
        ASSERT_EQ(nedmults, 3);
        break;
      case Sel::Nothing: break;
    }
    EXPECT_EDITOR_CONSISTENT(Channels());
  }

  std::vector<std::vector<uint8_t>> Score() const {
    std::vector<std::vector<uint8_t>> all;
    for (int c = 0; c < Channels(); ++c) all.push_back(Channel(c));
    return all;
  }
  struct Selection {
    int single;
    std::vector<int16_t> multiple;
    bool operator==(const Selection&) const = default;
  };
  // Undo and Redo as keys, the page drawn again afterwards as the score window draws the step
  // it shows.
  void Undo() {
    scoreinput::outputKey(0x1A);
    editorpages::DrawPageBlind(CurrentPage);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
  void Redo() {
    scoreinput::outputKey(0x19);
    editorpages::DrawPageBlind(CurrentPage);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
  static Selection Selected() { return {editrectn, std::vector<int16_t>(editmultn, editmultn + nedmults)}; }
  static bool AnySelected() { return editrectn >= 0 || nedmults > 0; }
};

// ---- every key of the score window's key table ----

// What a key does: nothing to the score or the selection; an edit (taken back whole by one undo);
// another selection; the selection cleared; the selection copied. (Space, which starts playback, is
// left to the playback suite.)
enum class Does { Nothing, Edits, Selects, Clears, Copies };

struct KeyRow {
  const char* name;
  int key;
  Does chord, rest, multiple, nothing;
  bool copyFirst = false;  // the second chord copied to the cutting block before the selection is made
};

// A copy of the multiple selection takes the objects on the stave of its first: the two chords,
// not the rest of a later system.
constexpr int kCopiedOfMultiple = 2;

class KeyTable : public ReadScoreInput, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTable, OnEachSelectionAndRefusedOnAPageThatMayNotBeEdited) {
  const KeyRow& k = GetParam();
  const Does expected[] = {k.chord, k.rest, k.multiple, k.nothing};
  for (bool editable : {true, false}) {
    for (Sel s : kSelections) {
      const Does does = expected[int(s)];
      SCOPED_TRACE(testing::Message() << SelName(s) << (editable ? ", editable" : ", may not be edited"));
      Open();
      if (HasFatalFailure()) return;
      if (k.copyFirst) {
        Press(Pick().chord2);
        scoreinput::outputKey(0x03);
        ASSERT_GT(nCuttingBlockEntries, 0);
        scoreinput::outputKey(0x1B);
      }
      Select(s);
      if (HasFatalFailure()) return;
      uneditable = !editable;
      const auto before = Score();
      const Selection selectedBefore = Selected();
      const int copied = nCuttingBlockEntries;
      scoreinput::outputKey(k.key);
      EXPECT_EDITOR_CONSISTENT(Channels());
      const auto after = Score();
      if (!editable || does != Does::Edits) {
        EXPECT_EQ(after, before) << "the score changed";
      }
      if (!editable) continue;
      switch (does) {
        case Does::Nothing: EXPECT_EQ(Selected(), selectedBefore); break;
        case Does::Edits: {
          ASSERT_NE(after, before) << "nothing edited";
          Undo();
          EXPECT_EQ(Score(), before) << "one undo does not take the key back";
          Redo();
          EXPECT_EQ(Score(), after) << "redo does not repeat the key";
          break;
        }
        case Does::Selects:
          EXPECT_TRUE(AnySelected());
          EXPECT_NE(Selected(), selectedBefore);
          break;
        case Does::Clears: EXPECT_FALSE(AnySelected()); break;
        case Does::Copies:
          EXPECT_EQ(nCuttingBlockEntries, s == Sel::Multiple ? kCopiedOfMultiple : 1);
          EXPECT_EQ(Selected(), selectedBefore);
          break;
      }
      // Only Copy and Cut fill the cutting block.
      const bool cuts = k.key == 0x18;
      if (cuts) {
        EXPECT_EQ(nCuttingBlockEntries, s == Sel::Multiple ? kCopiedOfMultiple : s == Sel::Nothing ? copied : 1);
      } else if (does != Does::Copies) {
        EXPECT_EQ(nCuttingBlockEntries, copied);
      }
    }
  }
}

constexpr Does N = Does::Nothing, E = Does::Edits, S = Does::Selects, C = Does::Clears, Cp = Does::Copies;

// Undo and redo (0x1A, 0x19) take back and repeat every edit of the table. Control-B, and Control-V
// without a target, prepare their object for placing, but the keypad refresh after every key that
// was carried out ends placing when no note or rest is selected: nothing stays prepared. Pasting
// onto a multiple selection has no target either. Shift-Left and Control-Shift-Left from the
// first chord reach the start of the stave's first bar (the chord alone, or the clef and key with
// it); from nothing they start at the page's last row, a barline.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyRow{"ControlASelectsAll", 0x01, S, S, S, S},
                      KeyRow{"ControlBLeavesNothingPrepared", 0x02, N, N, N, N},
                      KeyRow{"ControlCCopies", 0x03, Cp, Cp, Cp, N},
                      KeyRow{"DeleteDeletes", 0x08, E, E, E, N},
                      KeyRow{"ForwardDeleteDeletes", 0x7F, E, E, E, N},
                      KeyRow{"ControlVPastesOntoTheSelection", 0x16, E, E, N, N, true},
                      KeyRow{"ControlXCutsAndDeletes", 0x18, E, E, E, N},
                      KeyRow{"EscapeClears", 0x1B, C, C, C, C},
                      KeyRow{"HomeScrolls", 0x1E, N, N, N, N},
                      KeyRow{"EndScrolls", 0x18B, N, N, N, N},
                      KeyRow{"ZeroAddsNothing", 0x30, N, N, N, N},
                      KeyRow{"OneAddsNothing", 0x31, N, N, N, N},
                      KeyRow{"ThreeAddsAThird", 0x33, E, N, E, N},
                      KeyRow{"NineAddsANinth", 0x39, E, N, E, N},
                      KeyRow{"ShiftThreeAddsAThirdBelow", 0xB8, E, N, E, N},
                      KeyRow{"XFlipsTheStem", 'X', E, N, E, N},
                      KeyRow{"CommandThreeMakesATriplet", 0x83, E, E, N, N},
                      KeyRow{"CommandEqualsZooms", 0x8C, N, N, N, N},
                      KeyRow{"TabSelectsTheNext", 0x18A, S, S, S, S},
                      KeyRow{"ShiftTabSelectsThePrevious", 0x19A, S, S, S, S},
                      KeyRow{"LeftSelectsThePreviousOrScrolls", 0x18C, S, S, S, N},
                      KeyRow{"RightSelectsTheNextOrScrolls", 0x18D, S, S, S, N},
                      KeyRow{"ShiftLeftExtendsToTheBarline", 0x19C, N, S, S, N},
                      KeyRow{"ShiftRightExtendsToTheBarline", 0x19D, S, S, S, S},
                      KeyRow{"ControlLeftSelectsTheBarBefore", 0x1AC, S, S, S, S},
                      KeyRow{"ControlRightSelectsTheNextBar", 0x1AD, S, S, S, S},
                      KeyRow{"ControlShiftLeftExtendsByABar", 0x1BC, S, S, S, N},
                      KeyRow{"ControlShiftRightExtendsByABar", 0x1BD, S, S, S, S},
                      KeyRow{"DownLowersOrScrolls", 0x18E, E, N, E, N},
                      KeyRow{"UpRaisesOrScrolls", 0x18F, E, N, E, N},
                      KeyRow{"ControlDownLowersAnOctave", 0x1AE, E, N, N, N},
                      KeyRow{"ControlUpRaisesAnOctave", 0x1AF, E, N, N, N},
                      KeyRow{"PageDownScrolls", 0x19E, N, N, N, N},
                      KeyRow{"PageUpScrolls", 0x19F, N, N, N, N},
                      KeyRow{"AnyOtherKeyDoesNothing", 'Q', N, N, N, N}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- where the moving keys take the selection ----

// From the first chord of the treble stave (a dotted crotchet, a tempo text after it, two more
// chords and the bar's barline): the object after it, the one before it (the time signature: the
// reading's deleted time signatures and deleted group between are passed over), the first chord of
// the next bar, or the objects up to the barline.
enum class Lands { Next, Previous, FirstOfNextBar, UpToTheBarline };
struct WalkRow {
  const char* name;
  int key;
  Lands lands;
};

class WalkTable : public ReadScoreInput, public ::testing::WithParamInterface<WalkRow> {};

TEST_P(WalkTable, TheKeyTakesTheSelectionWhereTheBarsLie) {
  const WalkRow& w = GetParam();
  Open();
  if (HasFatalFailure()) return;
  const int chord = Pick().chord;
  const int barline = RowOf(kClassBarline, 1, chord);
  ASSERT_GT(barline, chord + 1);
  Press(chord);
  ASSERT_EQ(editrectn, chord);
  scoreinput::outputKey(w.key);
  std::vector<int16_t> multiple;
  int single = -1;
  switch (w.lands) {
    case Lands::Next: single = chord + 1; break;
    case Lands::Previous:
      single = RowOf(kClassTimeSig, 1);
      ASSERT_FALSE(timeSigDeleted(ObjectOf(single)));
      break;
    case Lands::FirstOfNextBar: single = RowOf(kClassNote, 1, barline); break;
    case Lands::UpToTheBarline:
      for (int r = chord; r < barline; ++r) multiple.push_back(int16_t(r));
      break;
  }
  EXPECT_EQ(Selected(), (Selection{single, multiple}));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

INSTANTIATE_TEST_SUITE_P(Keys, WalkTable,
                         ::testing::Values(WalkRow{"Right", 0x18D, Lands::Next}, WalkRow{"Tab", 0x18A, Lands::Next},
                                           WalkRow{"Left", 0x18C, Lands::Previous},
                                           WalkRow{"ShiftTab", 0x19A, Lands::Previous},
                                           WalkRow{"ControlRight", 0x1AD, Lands::FirstOfNextBar},
                                           WalkRow{"ShiftRight", 0x19D, Lands::UpToTheBarline},
                                           WalkRow{"ControlShiftRight", 0x1BD, Lands::UpToTheBarline}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every keypad command on a chord and a rest, in each voice, on a normal and a tablature stave ----

// A change of some bits of one byte of the object: `value` (-1: the bits flipped).
struct Bits {
  int byte, mask, value;
};
struct KeypadRow {
  const char* name;
  int command;
  std::vector<Bits> chord, rest;  // the bits that change; all others stay
  bool normalStavesOnly = false;  // on tablature the chord stays as it was
  bool reshapes = false;          // the object becomes another kind (other bytes not compared)
};

class KeypadTable : public ReadScoreInput, public ::testing::WithParamInterface<KeypadRow> {
 protected:
  // The first unbeamed, undotted one-note crotchet and the first crotchet rest of the treble stave.
  static int Crotchet() {
    for (int i = 0; i < drawndata.count; ++i) {
      const uint8_t* o = ObjectOf(i);
      if (drawndata.rows[i].channel == 1 && objectClass(o[0]) == kClassNote && noteCount(o) == 1 &&
          noteBeatCode(o) == 5 && noteDots(o) == 0 && (o[4] & 0xC0) == 0 && (o[2] & 0xE0) == 0 && o[3] == 0)
        return i;
    }
    return -1;
  }
  // A press of the command's cell as the palette makes it, on the flags of the selected object.
  static void PressCell(int command) {
    int grid = 0, position = 0;
    const uint8_t* o = ObjectOf(editrectn);
    const int last = objectClass(o[0]) == kClassNote ? noteCount(o) - 1 : 0;
    ASSERT_TRUE(keypadcells::Press(command, o, 0, last, TabStave[1], &grid, &position)) << "no cell for " << command;
    scoreinput::DoQnzEdit(grid, position);
  }
  void Check(int row, const std::vector<Bits>& changes, bool reshapes, int voice) {
    const std::vector<uint8_t> before(ObjectOf(row), ObjectOf(row) + getnumbytes(ObjectOf(row)));
    const auto score = Score();
    Press(row);
    ASSERT_EQ(editrectn, row);
    PressCell(GetParam().command);
    EXPECT_EDITOR_CONSISTENT(Channels());
    const uint8_t* o = ObjectOf(row);
    const std::vector<uint8_t> after(o, o + getnumbytes(o));
    EXPECT_EQ(objectVoice(after.data()), voice);
    if (changes.empty()) {
      EXPECT_EQ(Score(), score);
    } else if (!reshapes) {
      ASSERT_EQ(after.size(), before.size());
      std::vector<int> masks(after.size(), 0);
      for (const Bits& b : changes) {
        masks[b.byte] |= b.mask;
        const int want = b.value < 0 ? (before[b.byte] ^ b.mask) & b.mask : b.value;
        EXPECT_EQ(after[b.byte] & b.mask, want) << "byte " << b.byte;
      }
      for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i] & ~masks[i], before[i] & ~masks[i]) << "byte " << i;
    } else {
      for (const Bits& b : changes) EXPECT_EQ(after[b.byte] & b.mask, b.value) << "byte " << b.byte;
    }
    // One undo step takes the press back.
    scoreinput::outputKey(0x1B);
    if (Score() == score) return;
    Undo();
    EXPECT_EQ(Score(), score);
  }
};

TEST_P(KeypadTable, ChangesTheFieldsOfChordsAndRestsInEveryVoice) {
  const KeypadRow& k = GetParam();
  Open();
  if (HasFatalFailure()) return;
  const int chord = Crotchet(), rest = Row(kClassRest, 1);
  ASSERT_GE(chord, 0);
  ASSERT_GE(rest, 0);
  // The chord and the rest in voices 0 to 2 on the normal stave, then in voice 3 on the stave
  // taken for a tablature stave of five strings.
  const std::pair<bool, int> staves[] = {{false, 0}, {false, 1}, {false, 2}, {true, 3}};
  for (const auto& [tab, voice] : staves) {
    TabStave[1] = tab;
    {
      SCOPED_TRACE(testing::Message() << (tab ? "tablature" : "normal stave") << ", voice " << voice);
      rowObject(chord)[4] = uint8_t((rowObject(chord)[4] & ~0x18) | voice << 3);
      rowObject(rest)[1] = uint8_t((rowObject(rest)[1] & 0x3F) | voice << 6);
      editorpages::DrawPageBlind(1);
      resetUndoBuffer();
      QnzVoice = voice;
      {
        SCOPED_TRACE("chord");
        Check(chord, tab && k.normalStavesOnly ? std::vector<Bits>{} : k.chord, k.reshapes, voice);
      }
      {
        SCOPED_TRACE("rest");
        Check(rest, k.rest, k.reshapes, voice);
      }
      if (HasFatalFailure()) return;
    }
  }
}

std::vector<KeypadRow> KeypadRows() {
  std::vector<KeypadRow> rows;
  // Durations: the chord's duration code (dots cleared), the rest's; the crotchet's own turns off.
  const char* durations[9] = {"Breve", "Semibreve", "WholeNote", "Minim", "Quaver", "Crotchet", "Semiquaver",
                              "Demisemiquaver", "Hemidemisemiquaver"};
  for (int i = 0; i < 9; ++i) {
    KeypadRow r{durations[i], qnz::kDurations[i], {{1, 0xFC, i << 2}}, {{0, 0x70, i << 4}}};
    if (i == 5) r.chord = r.rest = {};
    if (i == 8) r.rest = {{0, 0xFF, 0x1D}};
    rows.push_back(r);
  }
  rows.push_back({"OneDot", 5, {{1, 0xC0, 0x40}}, {{1, 0x03, 1}}});
  rows.push_back({"TwoDots", 59, {{1, 0xC0, 0x80}}, {{1, 0x03, 2}}});
  rows.push_back({"ThreeDots", 58, {{1, 0xC0, 0xC0}}, {{1, 0x03, 3}}});
  rows.push_back({"RestAndBack", qnz::kRest, {{0, 0x07, kClassRest}}, {{0, 0x07, kClassNote}}, false, true});
  rows.push_back({"BarRest", qnz::kMultirest, {{0, 0xFF, 0x1D}}, {{0, 0xFF, 0x1D}}, false, true});
  const int accidentals[8] = {14, 13, 12, 40, 41, 42, 45, 132};
  for (int i = 0; i < 8; ++i) {
    static const std::string names[8] = {"Accidental1", "Accidental2", "Accidental3", "Accidental4",
                                         "Accidental5", "Accidental6", "Accidental7", "NoAccidental"};
    KeypadRow r{names[i].c_str(), accidentals[i], {{5, 0xE0, i < 7 ? (i + 1) << 5 : 0}}, {}, true};
    if (i == 7) r.chord = {};
    rows.push_back(r);
  }
  rows.push_back({"MarkOne", 9, {{2, 0xE0, 1 << 5}}, {{1, 0x1C, 1 << 2}}});
  rows.push_back({"MarkFive", 8, {{2, 0xE0, 5 << 5}}, {}});
  rows.push_back({"MarkSix", 33, {{2, 0xE0, 6 << 5}}, {}});
  const int articulations[7] = {6, 32, 7, 35, 36, 39, 34};
  for (int i = 0; i < 7; ++i) {
    static const std::string names[7] = {"Articulation0", "Articulation1", "Articulation2", "Articulation3",
                                         "Articulation4", "Articulation5", "Articulation6"};
    rows.push_back({names[i].c_str(), articulations[i], {{3, 1 << i, 1 << i}}, {}});
  }
  rows.push_back({"GraceNote", qnz::kGrace, {{3, 0x80, 0x80}, {4, 0x04, 0x04}}, {}});
  rows.push_back({"CueNote", qnz::kCue, {{3, 0x80, 0x80}}, {}});
  rows.push_back({"CrossHead", 51, {{4, 0x03, 1}}, {}});
  rows.push_back({"BeamStart", 61, {{4, 0xC0, 0xC0}}, {}});
  rows.push_back({"Beamed", 62, {{4, 0xC0, 0x40}}, {}});
  rows.push_back({"FlipStem", 69, {{4, 0x20, -1}}, {}});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Commands, KeypadTable, ::testing::ValuesIn(KeypadRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// A keypad press on a multiple selection is one undo step: an articulation that some of the
// chords have turns off on those and on on the others.
TEST_F(ReadScoreInput, AnArticulationPressedOnAMultipleSelectionTurnsOverOnEachChord) {
  Open();
  if (HasFatalFailure()) return;
  const Rows r = Pick();
  rowObject(r.chord2)[3] |= 0x01;
  editorpages::DrawPageBlind(1);
  Select(Sel::Multiple);
  if (HasFatalFailure()) return;
  const auto before = Score();
  int grid = 0, position = 0;
  ASSERT_TRUE(keypadcells::Find(6, &grid, &position));
  QnzButtOn[6] = true;
  scoreinput::DoQnzEdit(grid, position);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(ObjectOf(r.chord)[3] & 0x01, 0x01);
  EXPECT_EQ(ObjectOf(r.chord2)[3] & 0x01, 0x00);
  EXPECT_EQ(nedmults, 3);
  Undo();
  EXPECT_EQ(Score(), before);
}

// ---- voice changes: splitting and joining chords ----

// A chord and its notes as the score holds them, in channel order.
struct ChordNotes {
  std::vector<int> lines;
  int voice;
  bool operator<(const ChordNotes& o) const { return std::tie(lines, voice) < std::tie(o.lines, o.voice); }
  bool operator==(const ChordNotes& o) const = default;
};
std::vector<ChordNotes> ChannelChords(int channel) {
  std::vector<ChordNotes> out;
  for (int32_t pos = 0; pos < manuscriptPtr[channel];) {
    const uint8_t* o = manuscriptArea[channel] + pos;
    const int32_t n = getnumbytes(o);
    if (n <= 0) break;
    if (objectClass(o[0]) == kClassNote) {
      ChordNotes c{{}, noteVoice(o)};
      for (int i = 0; i < noteCount(o); ++i) c.lines.push_back(noteLine(o[5 + i]));
      out.push_back(c);
    }
    pos += n;
  }
  return out;
}

struct VoiceRow {
  const char* name;
  std::vector<int> selected;  // notes of the three-note chord (0 lowest) given the voice
  int voice;
  int thenVoice;  // then the chord in `voice` fully selected and given this voice (-1: no)
  // What stands in place of the chord: notes as steps above its lowest note, and voices.
  std::vector<std::pair<std::vector<int>, int>> after;
  int stemDown;  // the stem of the chord in `voice` (-1: not looked at)
};

class VoiceTable : public ReadScoreInput, public ::testing::WithParamInterface<VoiceRow> {
 protected:
  static void PressVoice(int voice) {
    QnzVoice = voice;
    scoreinput::DoQnzEdit(0, 5 + voice);
  }
};

TEST_P(VoiceTable, AVoiceChangeSplitsTheChordAndAlikeChordsJoin) {
  const VoiceRow& v = GetParam();
  Open();
  if (HasFatalFailure()) return;
  const int row = Pick().chord;
  Press(row);
  ASSERT_EQ(editrectn, row);
  const int low = noteLine(ObjectOf(row)[5]);
  // Two notes added above with the keys: a triad on lines low, low + 2, low + 4.
  scoreinput::outputKey('3');
  scoreinput::outputKey('3');
  ASSERT_EQ(noteCount(ObjectOf(row)), 3);
  const std::vector<ChordNotes> built = ChannelChords(1);
  const auto at = std::find(built.begin(), built.end(), ChordNotes{{low, low + 2, low + 4}, 0});
  ASSERT_NE(at, built.end());
  const auto score = Score();
  ASSERT_TRUE(scoreinput::loadRow(row));
  editrectn = row;
  std::fill(std::begin(selectedNote), std::end(selectedNote), 0);
  for (int i : v.selected) selectedNote[i] = 1;
  PressVoice(v.voice);
  EXPECT_EDITOR_CONSISTENT(Channels());
  int moved = -1;
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == 1 && objectClass(ObjectOf(i)[0]) == kClassNote && noteVoice(ObjectOf(i)) == v.voice &&
        noteLine(ObjectOf(i)[5]) >= low && noteLine(ObjectOf(i)[5]) <= low + 4 && i >= row - 1 && i <= row + 1)
      moved = i;
  ASSERT_GE(moved, 0) << "no chord in voice " << v.voice;
  if (v.stemDown >= 0) {
    EXPECT_EQ(noteStemDown(ObjectOf(moved)), v.stemDown == 1);
  }
  if (v.thenVoice >= 0) {
    Press(moved);
    selectAllNotesInChord();
    PressVoice(v.thenVoice);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
  std::vector<ChordNotes> expected(built.begin(), at);
  for (const auto& [steps, voice] : v.after) {
    ChordNotes c{{}, voice};
    for (int s : steps) c.lines.push_back(low + s);
    expected.push_back(c);
  }
  expected.insert(expected.end(), at + 1, built.end());
  std::vector<ChordNotes> got = ChannelChords(1);
  // The chords standing in place of the triad, in any order.
  const size_t from = size_t(at - built.begin());
  ASSERT_EQ(got.size(), expected.size());
  std::sort(got.begin() + from, got.begin() + from + v.after.size());
  std::sort(expected.begin() + from, expected.begin() + from + v.after.size());
  EXPECT_EQ(got, expected);
  // One undo step for each voice press.
  Undo();
  if (v.thenVoice >= 0) Undo();
  EXPECT_EQ(Score(), score);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceTable,
    ::testing::Values(VoiceRow{"TwoUpperNotesToVoice1", {1, 2}, 1, -1, {{{0}, 0}, {{2, 4}, 1}}, 1},
                      VoiceRow{"LowestNoteToVoice2", {0}, 2, -1, {{{2, 4}, 0}, {{0}, 2}}, 0},
                      VoiceRow{"OuterNotesToVoice3", {0, 2}, 3, -1, {{{2}, 0}, {{0, 4}, 3}}, 1},
                      VoiceRow{"MiddleNoteToVoice0JoinsBack", {1}, 0, -1, {{{0, 2, 4}, 0}}, -1},
                      VoiceRow{"AllNotesToVoice1", {0, 1, 2}, 1, -1, {{{0, 2, 4}, 1}}, -1},
                      VoiceRow{"SplitAndBackToVoice0Joins", {1, 2}, 1, 0, {{{0, 2, 4}, 0}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- moves to the neighbouring stave and hidden rests ----

enum class Menu { StaveAbove, StaveBelow, HideRests };
struct MenuRow {
  const char* name;
  Sel selection;
  std::vector<Menu> commands;
  int cross;    // the chords' cross-stave field afterwards
  bool hidden;  // the rest hidden afterwards
};

class MenuTable : public ReadScoreInput, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(MenuTable, ChordsMoveBetweenStavesAndRestsHideWithOneUndoStepEach) {
  const MenuRow& m = GetParam();
  Open();
  if (HasFatalFailure()) return;
  const Rows r = Pick();
  Select(m.selection);
  if (HasFatalFailure()) return;
  std::vector<std::vector<std::vector<uint8_t>>> states{Score()};
  for (Menu c : m.commands) {
    if (c == Menu::HideRests)
      notecommands::ToggleNotesVisibility();
    else
      notecommands::AdjustNotesStaff(c == Menu::StaveAbove ? -1 : 1);
    EXPECT_EDITOR_CONSISTENT(Channels());
    if (Score() != states.back()) states.push_back(Score());
  }
  const bool chordSelected = m.selection == Sel::Chord || m.selection == Sel::Multiple;
  const bool restSelected = m.selection == Sel::Rest || m.selection == Sel::Multiple;
  EXPECT_EQ(noteCrossStave(ObjectOf(r.chord)), chordSelected ? m.cross : 0);
  if (m.selection == Sel::Multiple) {
    EXPECT_EQ(noteCrossStave(ObjectOf(r.chord2)), m.cross);
  }
  EXPECT_EQ(restHidden(ObjectOf(r.rest)), restSelected && m.hidden);
  // Each command that changed the score is one undo step.
  while (states.size() > 1) {
    states.pop_back();
    Undo();
    EXPECT_EQ(Score(), states.back());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuTable,
    ::testing::Values(MenuRow{"ChordToTheStaveAbove", Sel::Chord, {Menu::StaveAbove}, 1, false},
                      MenuRow{"ChordAboveStaysAbove", Sel::Chord, {Menu::StaveAbove, Menu::StaveAbove}, 1, false},
                      MenuRow{"ChordBelowAndBack", Sel::Chord, {Menu::StaveBelow, Menu::StaveAbove}, 0, false},
                      MenuRow{"ChordBelowBackAndAbove", Sel::Chord,
                              {Menu::StaveBelow, Menu::StaveAbove, Menu::StaveAbove}, 1, false},
                      MenuRow{"ARestStaysOnItsStave", Sel::Rest, {Menu::StaveBelow}, 0, false},
                      MenuRow{"AllChordsOfTheSelectionBelow", Sel::Multiple, {Menu::StaveBelow}, 2, false},
                      MenuRow{"ARestHidden", Sel::Rest, {Menu::HideRests}, 0, true},
                      MenuRow{"ARestShownAgain", Sel::Rest, {Menu::HideRests, Menu::HideRests}, 0, false},
                      MenuRow{"AChordIsNotHidden", Sel::Chord, {Menu::HideRests}, 0, false},
                      MenuRow{"TheSelectionsRestHiddenAndItsChordsBelow", Sel::Multiple,
                              {Menu::HideRests, Menu::StaveBelow}, 2, true},
                      MenuRow{"NothingSelectedChangesNothing", Sel::Nothing,
                              {Menu::StaveAbove, Menu::HideRests}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two chords sounding together in different voices, selected together and given one voice on the
// keypad, join into one chord: the selection left with that one chord is its single selection.
TEST_F(ReadScoreInput, ChordsJoinedByAVoicePressLeaveTheJoinedChordSelected) {
  Open();
  if (HasFatalFailure()) return;
  // The bass stave's last two chords: a dotted minim in voice 1 and one in voice 0 with it.
  int last = -1;
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == 2 && objectClass(ObjectOf(i)[0]) == kClassNote) last = i;
  ASSERT_GT(last, 0);
  const int first = last - 1;
  ASSERT_EQ(objectClass(ObjectOf(first)[0]), kClassNote);
  ASSERT_TRUE(noteSameTime(ObjectOf(last)));
  ASSERT_NE(noteVoice(ObjectOf(first)), noteVoice(ObjectOf(last)));
  Press(last);
  g_keysHeld = {0x37};
  Press(first);
  g_keysHeld.clear();
  ASSERT_EQ(nedmults, 2);
  const auto before = Score();
  QnzVoice = 0;
  scoreinput::DoQnzEdit(0, 5);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(nedmults, 0);
  ASSERT_GE(editrectn, 0);
  const uint8_t* joined = ObjectOf(editrectn);
  ASSERT_EQ(objectClass(joined[0]), kClassNote);
  EXPECT_EQ(noteCount(joined), 2);
  EXPECT_EQ(noteVoice(joined), 0);
  Undo();
  EXPECT_EQ(Score(), before);
}

}  // namespace
