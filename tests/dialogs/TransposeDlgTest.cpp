// The transpose dialog: its defaults and stave menu, the interval its choice gives, all staves
// moved as one undo step with tablature staves left alone, and refusals that change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/TransposeDlg.h"
#include "document/EditorEntryPoints.h"
#include "document/ScoreEditorHooks.h"
#include "document/UndoRing.h"
#include "Code/FileExporting/GuitarGrid.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/NoteDef.h"
#include "editor/EditorFixture.h"
#include "host/core/CoreFoundation.h"
#include "host/menus/Menus.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using chanfix::Note;

class TransposeDlgTest : public editortest::EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    dialogtest::UseProgramResources();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    resetUndoBuffer();
    hooks_.set(captureUndoView, editorEntryPoints().captureUndoView);
    hooks_.set(restoreUndoView, editorEntryPoints().restoreUndoView);
    defaultDirection = 6;
    defaultDiatonic = 7;
    defaultChromatic = 1;
    defaultTransposeKeySigs = true;
  }
  void TearDown() override {
    if (transposeDlg) TransposeDlgCancel(nullptr);
    resetUndoBuffer();
    EditorPage::TearDown();
  }

  static int Value(int item) { return int(GetControl32BitValue(GetDlgItem(transposeDlg, item))); }
  static void Set(int item, int value) { SetControl32BitValue(GetDlgItem(transposeDlg, item), value); }
  static std::vector<std::vector<uint8_t>> Channels3() {
    std::vector<std::vector<uint8_t>> all;
    for (int c = 0; c < openScan.scoreStaves; ++c) all.push_back(Channel(c));
    return all;
  }
  // The root of the first chord symbol of channel `c`.
  static CNoteDef Root(int c) {
    const uint8_t* p = manuscriptArea[c];
    for (int32_t at = 0; at < manuscriptPtr[c];) {
      const int32_t n = objectLengthWithin(p + at, manuscriptPtr[c] - at, CurrentScoreVersion);
      if (objectClass(p[at]) == kClassText && objectSubtype(p[at]) == 14) {
        CNoteDef root;
        root.ReadFromGuitarBlock(p + at, 0);
        return root;
      }
      at += n;
    }
    ADD_FAILURE() << "no chord symbol in channel " << c;
    return CNoteDef();
  }
  // OK on all staves by a major second, up or down.
  void AllStavesBySecond(bool down) {
    OpenTransposeDlg();
    ASSERT_NE(transposeDlg, nullptr);
    Set(3, 1);
    Set(5, 2);
    Set(4, 2);
    ASSERT_TRUE(host::PressDialogItem(transposeDlg, down ? 7 : 6));
    ASSERT_TRUE(host::PressDialogItem(transposeDlg, 1));
    ASSERT_EQ(transposeDlg, nullptr);
  }
  // Each stave: treble clef, a C chord symbol, a crotchet C and a rest; `tab` staves hold a
  // tablature chord instead.
  void InstallStaves(int staves, const std::vector<int>& tab = {}) {
    InstallPage(
        [&](chanfix::Channel& ch, int c) {
          if (std::find(tab.begin(), tab.end(), c) != tab.end()) {
            ch.clef(chanfix::kTabClef).time(2, 4).note(Note::Tab(chanfix::kQuarter, {{3, 0}, {2, 1}}));
            ch.note(Note::Tab(chanfix::kQuarter, {{0, 2}})).bar();
            return;
          }
          chanfix::GuitarChordData chord;
          chord.grid = false;
          ch.clef(chanfix::kTreble).time(2, 4).guitarChord(0, 10, chord).note(Note(chanfix::kQuarter, {{-2}}));
          ch.note(Note(chanfix::kQuarter, {{4}})).bar();
        },
        staves);
    for (int c : tab) {
      TabStave[c] = true;
      StaveNumLines[c] = 6;
    }
    Draw(1);
  }
};

std::u16string MenuText(MenuRef menu, int item) {
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(item), &text) != noErr || !text) return u"";
  const CFIndex length = CFStringGetLength(text);
  std::u16string out(size_t(length), u'\0');
  CFStringGetCharacters(text, CFRangeMake(0, length), reinterpret_cast<UniChar*>(out.data()));
  CFRelease(text);
  return out;
}

// The objects of channel `c`, each as its bytes.
std::vector<std::vector<uint8_t>> Objects(int c) {
  std::vector<std::vector<uint8_t>> objects;
  const uint8_t* p = manuscriptArea[c];
  for (int32_t at = 0; p && at < manuscriptPtr[c];) {
    const int32_t n = objectLengthWithin(p + at, manuscriptPtr[c] - at, CurrentScoreVersion);
    if (n <= 0) break;
    objects.emplace_back(p + at, p + at + n);
    at += n;
  }
  return objects;
}

bool IsChordSymbol(const std::vector<uint8_t>& o) { return objectClass(o[0]) == kClassText && objectSubtype(o[0]) == 14; }

// The pitch classes a chord diagram sounds.
std::set<int> DiagramPitches(const std::vector<uint8_t>& o) {
  std::unique_ptr<CGuitarGrid> grid(CGuitarGrid::ReadFrom(o.data(), CGuitarGrid(6)));
  std::set<int> pitches;
  for (int s = 0; s < 6; ++s)
    if (grid->IsPlayed(s)) pitches.insert((grid->GetAbsPitch(s) + 4) % 12);
  return pitches;
}

// Every object of `after` matches `before`: chord symbols by their root and bass and by the
// notes their diagram sounds, notes written without an accidental byte for byte where their
// lines stay well inside 1-31 (a note the interval takes beyond them is put back by octaves; a
// written double sharp may come back spelled on the next line), everything else byte for byte.
void ExpectSameMusic(const std::vector<std::vector<uint8_t>>& before, const std::vector<std::vector<uint8_t>>& after) {
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const std::vector<uint8_t>& b = before[i];
    const std::vector<uint8_t>& a = after[i];
    SCOPED_TRACE(testing::Message() << "object " << i);
    if (IsChordSymbol(b)) {
      ASSERT_TRUE(IsChordSymbol(a));
      CNoteDef rootBefore, rootAfter, bassBefore, bassAfter;
      rootBefore.ReadFromGuitarBlock(b.data(), 0);
      rootAfter.ReadFromGuitarBlock(a.data(), 0);
      bassBefore.ReadFromGuitarBlock(b.data(), 1);
      bassAfter.ReadFromGuitarBlock(a.data(), 1);
      EXPECT_EQ(rootAfter.GetInSemitonesFromC(), rootBefore.GetInSemitonesFromC());
      EXPECT_EQ(rootAfter.GetNoteLetter(), rootBefore.GetNoteLetter());
      EXPECT_EQ(bassAfter.GetInSemitonesFromC(), bassBefore.GetInSemitonesFromC());
      if (KTDocInterface::DoesGuitarChordHaveFingeringInfo(b.data())) {
        EXPECT_EQ(DiagramPitches(a), DiagramPitches(b));
      }
      continue;
    }
    if (objectClass(b[0]) == kClassNote && b.size() == a.size()) {
      for (size_t k = 5; k < b.size(); ++k) {
        const int line = b[k] & 0x1F;
        if (line >= 3 && line <= 29 && (b[k] >> 5) == 0) {
          EXPECT_EQ(a[k], b[k]) << "note byte " << k;
        }
      }
      continue;
    }
    EXPECT_EQ(a, b);
  }
}

TEST_F(TransposeDlgTest, OpensOnTheFirstStaveWithTheDefaultsAndNamesEveryStave) {
  InstallStaves(3);
  const std::u16string name = u"Flute";
  std::copy(name.begin(), name.end(), StaveInstrument[2]);
  OpenTransposeDlg();
  ASSERT_NE(transposeDlg, nullptr);
  EXPECT_EQ(Value(3), 2);  // the first stave, not all staves
  EXPECT_EQ(GetControl32BitMaximum(GetDlgItem(transposeDlg, 3)), 4);
  EXPECT_EQ(Value(5), 8);  // an octave
  EXPECT_EQ(Value(4), 2);  // major or perfect
  EXPECT_TRUE(IsDlgButtonChecked(transposeDlg, 6));
  EXPECT_FALSE(IsDlgButtonChecked(transposeDlg, 7));
  EXPECT_TRUE(IsDlgButtonChecked(transposeDlg, 8));
  MenuRef menu = GetMenuHandle(kTransposeStaveMenu);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(CountMenuItems(menu), 4);
  EXPECT_EQ(MenuText(menu, 1), u"All staves");
  EXPECT_EQ(MenuText(menu, 2), u"Stave 1");
  EXPECT_EQ(MenuText(menu, 3), u"Flute");
  EXPECT_EQ(MenuText(menu, 4), u"Stave 3");
  EXPECT_EQ(CountMenuItems(GetMenu(kTransposeNumberMenu)), 15);

  // The choice is stored, and kept for the next opening, only by OK.
  int direction = 0, number = 0, quality = 0;
  bool keys = false;
  Set(5, 3);
  CheckButton(transposeDlg, 7, true);
  CheckButton(transposeDlg, 6, false);
  ASSERT_TRUE(TransposeDlgOK(direction, number, quality, keys, true));
  EXPECT_EQ(direction, 7);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(quality, 1);
  EXPECT_TRUE(keys);
  EXPECT_EQ(Undo.stored, 0);
  ASSERT_TRUE(host::PressDialogItem(transposeDlg, 2));
  EXPECT_EQ(transposeDlg, nullptr);
  EXPECT_EQ(defaultDiatonic, 7);
  // A closing score window closes it with a window-close event.
  OpenTransposeDlg();
  ASSERT_NE(transposeDlg, nullptr);
  SendDialogWindowEvent(transposeDlg, kEventWindowClose);
  EXPECT_EQ(transposeDlg, nullptr);
}

TEST_F(TransposeDlgTest, TheChosenIntervalSpellsTheChordSymbols) {
  struct Case {
    int number, quality;
    bool down;
    int semitones;  // from C
    int letter;     // 0 C .. 6 B
  };
  const Case cases[] = {
      {1, 2, true, -1, 6},   // a minor second down: B
      {0, 2, false, -1, 0},  // a diminished unison up: C flat
      {6, 0, false, 12, 6},  // an augmented seventh up: B sharp
      {9, 1, false, 16, 2},  // a major tenth up: E
      {1, 1, false, 2, 1},   // a major second up: D
      {4, 1, true, -7, 3},   // a perfect fifth down: F
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << c.quality << " " << c.down);
    g_Document.clear();
    resetUndoBuffer();
    InstallStaves(1);
    OpenTransposeDlg();
    ASSERT_NE(transposeDlg, nullptr);
    Set(5, c.number + 1);
    Set(4, c.quality + 1);
    ASSERT_TRUE(host::PressDialogItem(transposeDlg, c.down ? 7 : 6));
    ASSERT_TRUE(host::PressDialogItem(transposeDlg, 1));
    EXPECT_EQ(transposeDlg, nullptr);
    EXPECT_EQ(defaultDiatonic, c.number);
    EXPECT_EQ(defaultChromatic, c.quality);
    EXPECT_EQ(defaultDirection, c.down ? 7 : 6);
    const CNoteDef root = Root(1);
    EXPECT_EQ(root.GetInSemitonesFromC(), ((c.semitones % 12) + 12) % 12);
    // Chord symbols are written as key names: B sharp and C flat are spelled C and B.
    if (c.semitones != 12 && !(c.number == 0 && c.quality == 2)) {
      EXPECT_EQ(root.GetNoteLetter(), c.letter);
    }
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

TEST_F(TransposeDlgTest, AllStavesAreOneUndoStepAndTablatureStaysAsItIs) {
  InstallStaves(3, {2});
  const auto before = Channels3();
  OpenTransposeDlg();
  Set(3, 1);
  Set(5, 2);  // a second
  ASSERT_TRUE(host::PressDialogItem(transposeDlg, 1));
  EXPECT_EQ(transposeDlg, nullptr);
  const auto after = Channels3();
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_NE(after[3], before[3]);
  EXPECT_EQ(Root(1).GetInSemitonesFromC(), 2);
  EXPECT_EQ(Root(3).GetInSemitonesFromC(), 2);
  EXPECT_EQ(Undo.stored, 1);
  EXPECT_FALSE(currUndoStored);
  EXPECT_EDITOR_CONSISTENT(Channels());
  undoUndoBuffer();
  EXPECT_EQ(Channels3(), before);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

TEST_F(TransposeDlgTest, AStaveRemovedWhileTheDialogWasOpenIsRefusedAndNothingChanges) {
  InstallStaves(3);
  OpenTransposeDlg();
  Set(3, 4);  // stave 3
  openScan.scoreStaves = 3;  // the third stave is gone
  const auto before = Channels3();
  ASSERT_TRUE(host::PressDialogItem(transposeDlg, 1));
  EXPECT_NE(transposeDlg, nullptr);  // left open
  EXPECT_EQ(Channels3(), before);
  EXPECT_EQ(Undo.stored, 0);
}

TEST_F(TransposeDlgTest, ADamagedChannelIsReportedAndTheScoreIsPutBack) {
  InstallStaves(2);
  // The second stave's chord symbol holds a key value no chord has.
  uint8_t* p = manuscriptArea[2];
  for (int32_t at = 0; at < manuscriptPtr[2];) {
    const int32_t n = objectLengthWithin(p + at, manuscriptPtr[2] - at, CurrentScoreVersion);
    if (objectClass(p[at]) == kClassText && objectSubtype(p[at]) == 14) p[at + n - 2] = uint8_t(p[at + n - 2] | 20);
    at += n;
  }
  const auto before = Channels3();
  const UndoCounters ring = Undo;
  testenv::AlertRecorder alerts;
  OpenTransposeDlg();
  Set(3, 1);
  ASSERT_TRUE(host::PressDialogItem(transposeDlg, 1));
  EXPECT_NE(transposeDlg, nullptr);
  EXPECT_EQ(Channels3(), before);
  EXPECT_EQ(Undo.stored, ring.stored);
  EXPECT_EQ(Undo.position, ring.position);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  char16_t text[256];
  UniLoadString(nullptr, kMsgTransposeDamaged, text, 256);
  EXPECT_NE(alerts.Shown()[0].text.find(text), std::u16string::npos);
  EXPECT_EDITOR_CONSISTENT(Channels());
}

}  // namespace

namespace {

TEST_F(TransposeDlgTest, ChordSymbolsAndDiagramsComeBackUpAndDownAgain) {
  InstallPage(
      [](chanfix::Channel& ch, int) {
        chanfix::GuitarChordData eFlat;  // E flat with a barre diagram at fret 6
        eFlat.baseFret = 5;
        eFlat.strings = {7, 1, 3, 3, 3, 1};
        eFlat.root = 5;
        eFlat.bass = 5;
        chanfix::GuitarChordData bFlat7;  // B flat 7 over D, no diagram
        bFlat7.grid = false;
        bFlat7.root = 15;
        bFlat7.type = 4;
        bFlat7.bass = 3;
        ch.clef(chanfix::kTreble).key(-3).time(2, 4).guitarChord(0, 10, eFlat).note(Note(chanfix::kQuarter, {{1}}));
        ch.guitarChord(0, 10, bFlat7).note(Note(chanfix::kQuarter, {{3}})).bar();
      },
      2);
  std::vector<std::vector<std::vector<uint8_t>>> before;
  for (int c = 1; c < Channels(); ++c) before.push_back(Objects(c));
  AllStavesBySecond(false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(Root(1).GetInSemitonesFromC(), 5);  // F
  AllStavesBySecond(true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  for (int c = 1; c < Channels(); ++c) {
    SCOPED_TRACE(c);
    ExpectSameMusic(before[size_t(c - 1)], Objects(c));
  }
}

// Every stave of a committed test piece, up a major second and down again through the dialog.
class TransposePieceTest : public TransposeDlgTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TransposePieceTest, EveryStaveUpASecondAndDownAgainGivesBackItsMusic) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(editorpages::PieceFolder(GetParam()), piece, error)) << error;
  editorpages::InstallGroundTruth(piece);
  StaveSize = 24;
  Draw(1);
  std::vector<std::vector<std::vector<uint8_t>>> before;
  for (int c = 0; c < Channels(); ++c) before.push_back(Objects(c));
  AllStavesBySecond(false);
  EXPECT_EDITOR_CONSISTENT(Channels());
  int moved = 0;
  for (int c = 1; c < Channels(); ++c) {
    if (!TabStave[c] && Objects(c) != before[size_t(c)]) ++moved;
    if (TabStave[c]) {
      EXPECT_EQ(Objects(c), before[size_t(c)]) << "tablature channel " << c;
    }
  }
  // Drum staves have no pitches to move.
  if (GetParam() == "08-percussion") {
    EXPECT_EQ(moved, 0);
  } else {
    EXPECT_GT(moved, 0);
  }
  AllStavesBySecond(true);
  EXPECT_EDITOR_CONSISTENT(Channels());
  for (int c = 0; c < Channels(); ++c) {
    // Keys of six and seven sharps or flats may come back as their enharmonic twins.
    bool farKey = false;
    for (const auto& o : before[size_t(c)])
      if (objectClass(o[0]) == kClassKeySig && ((o[0] >> 4) & 7) >= 5) farKey = true;
    if (farKey) continue;
    SCOPED_TRACE(testing::Message() << "channel " << c);
    ExpectSameMusic(before[size_t(c)], Objects(c));
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, TransposePieceTest,
                         ::testing::Values("01-scales-treble", "02-scales-bass", "03-note-values", "04-clefs",
                                           "05-piano-minuet", "06-song", "07-guitar", "08-percussion",
                                           "09-string-trio", "10-orchestra", "11-figures", "12-choir",
                                           "13-quintet", "14-piano-etude"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testenv::ParamName(info.param);
                         });

}  // namespace
