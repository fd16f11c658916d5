// Transposing a stave in place: key signatures, written accidentals, where a key signature would
// go, chord symbols, chord grids and tablature chords, and a walk that goes on correctly after a
// chord changed its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Code/FileExporting/GuitarGrid.h"
#include "Code/FileExporting/Transposer.h"
#include "export/ReaderFixture.h"
#include "host/memory/MacMemory.h"

namespace {

using readertest::ReaderTest;

// Transposes channel `c` by `number` letter steps and `semitones` (upwards).
void Transpose(int c, bool down, int number, int semitones, bool keepNotes = false) {
  CTransposer transposer(TranspositionInterval(down, number, semitones));
  transposer.SetFirstBlock(manuscriptArea[c], c);
  transposer.TransposePart(keepNotes);
}

TEST_F(ReaderTest, KeySignaturesAndTheirNotesMoveByTheInterval) {
  struct Case {
    int key;            // sharps (+) or flats (-)
    int number, semitones;
    bool down;
    uint8_t keyByte;    // the key object written back
    int noteLetter;     // letter (0 C .. 6 B) the note on the bottom line (E) lands on
    int accidental;     // written accidental code of that note
  };
  const Case cases[] = {
      {-3, 1, 2, false, 0x12, 3, 0},   // E flat major up a major second: F, one flat
      {1, 1, 1, false, 0x42, 3, 0},    // G up a minor second: A flat (four flats), not G sharp
      {0, 4, 7, true, 0x12, 5, 0},    // C down a perfect fifth: F
      {2, 0, 0, false, 0x2A, 2, 0},    // D by a unison: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_Document.clear();
    chanfix::Score score(2);
    score[1].clef(chanfix::kTreble).key(c.key).time(4, 4).note(readertest::Crotchet(0)).bar().endSystem().finish();
    Install(score);
    StaveNumLines[1] = 5;
    Transpose(1, c.down, c.number, c.semitones);
    EXPECT_EQ(*ReaderTest::Block(score, 1, 1), c.keyByte);
    const uint8_t note = ReaderTest::Block(score, 1, 3)[5];
    EXPECT_EQ(((note & 0x1F) - 12 + 2 + 70) % 7, c.noteLetter);
    EXPECT_EQ(note >> 5, c.accidental);
  }
}

TEST_F(ReaderTest, AccidentalsAreShownOnlyWhenNoKeySignatureMoved) {
  struct Case {
    bool withKey;
    int expectedAccidental;
  };
  // C (the first ledger line below) up a minor second: D flat.
  for (const Case& c : {Case{false, chanfix::kFlat}, Case{true, 0}}) {
    SCOPED_TRACE(c.withKey);
    g_Document.clear();
    chanfix::Score score(2);
    score[1].clef(chanfix::kTreble);
    if (c.withKey) score[1].key(0);
    score[1].time(4, 4).note(readertest::Crotchet(-2)).bar().endSystem().finish();
    Install(score);
    StaveNumLines[1] = 5;
    Transpose(1, false, 1, 1);
    const uint8_t note = ReaderTest::Block(score, 1, c.withKey ? 3 : 2)[5];
    EXPECT_EQ((note & 0x1F) - 12, -1);
    EXPECT_EQ(note >> 5, c.expectedAccidental);
  }
}

TEST_F(ReaderTest, WhereAKeySignatureIsFoundOrWouldGo) {
  struct Case {
    bool key, time;
    bool found;
    int insertionIndex;  // object index of the insertion point
  };
  const Case cases[] = {
      {false, true, false, 1},   // clef, time, note: at the time signature
      {false, false, false, 1},  // clef, note: right after the clef
      {true, true, true, 2},     // clef, key, time, note: found
  };
  for (const Case& c : cases) {
    g_Document.clear();
    chanfix::Score score(2);
    score[1].clef(chanfix::kTreble);
    if (c.key) score[1].key(-2);
    if (c.time) score[1].time(3, 4);
    // A key signature after the first note does not count.
    score[1].note(readertest::Crotchet()).key(3).bar().endSystem().finish();
    Install(score);
    StaveNumLines[1] = 5;
    CKTReaderCheckKeySig check;
    check.SetFirstBlock(manuscriptArea[1], 1);
    EXPECT_EQ(check.IsKeySigPresent(), c.found);
    EXPECT_EQ(check.GetKeySigInsertionPoint(), ReaderTest::Block(score, 1, c.insertionIndex));

    CTransposer transposer(TranspositionInterval(false, 0, 0));
    transposer.SetFirstBlock(manuscriptArea[1], 1);
    transposer.TransposePart(true);
    EXPECT_EQ(transposer.GetKeyInsertionPoint(), c.found ? nullptr : ReaderTest::Block(score, 1, c.insertionIndex));
  }
}

TEST_F(ReaderTest, ChordSymbolsAndGridsMoveWhileKeptNotesStay) {
  chanfix::Score score(2);
  chanfix::GuitarChordData eFlat;  // E flat with a barre grid at fret 6 (x 6 8 8 8 6)
  eFlat.baseFret = 5;
  eFlat.strings = {7, 1, 3, 3, 3, 1};
  eFlat.root = 5;
  eFlat.bass = 5;
  chanfix::GuitarChordData bFlat7;  // B flat 7, no grid, over D
  bFlat7.grid = false;
  bFlat7.root = 15;
  bFlat7.type = 4;
  bFlat7.bass = 3;
  score[1].clef(chanfix::kTreble).key(-3).time(4, 4).guitarChord(0, 10, eFlat).note(readertest::Crotchet(0))
      .guitarChord(0, 10, bFlat7).note(readertest::Crotchet(1)).bar().endSystem().finish();
  Install(score);
  StaveNumLines[1] = 5;

  // The pitches the grid sounds before.
  std::unique_ptr<CGuitarGrid> before(CGuitarGrid::ReadFrom(ReaderTest::Block(score, 1, 3), CGuitarGrid(6)));
  std::vector<int> pitchesBefore;
  for (int s = 0; s < 6; ++s)
    if (before->IsPlayed(s)) pitchesBefore.push_back(before->GetAbsPitch(s) % 12);

  const uint8_t key = *ReaderTest::Block(score, 1, 1);
  const uint8_t note = ReaderTest::Block(score, 1, 4)[5];
  Transpose(1, false, 1, 2, true);
  EXPECT_EQ(*ReaderTest::Block(score, 1, 1), key);
  EXPECT_EQ(ReaderTest::Block(score, 1, 4)[5], note);

  CNoteDef root, bass;
  root.ReadFromGuitarBlock(ReaderTest::Block(score, 1, 3), 0);
  bass.ReadFromGuitarBlock(ReaderTest::Block(score, 1, 3), 1);
  EXPECT_EQ(root.GetInSemitonesFromC(), 5);  // F
  EXPECT_EQ(root.GetNoteLetter(), 3);
  EXPECT_EQ(bass.GetInSemitonesFromC(), 5);
  root.ReadFromGuitarBlock(ReaderTest::Block(score, 1, 5), 0);
  bass.ReadFromGuitarBlock(ReaderTest::Block(score, 1, 5), 1);
  EXPECT_EQ(root.GetInSemitonesFromC(), 0);  // C7 over E
  EXPECT_EQ(root.GetNoteLetter(), 0);
  EXPECT_EQ(bass.GetInSemitonesFromC(), 4);
  EXPECT_EQ(bass.GetNoteLetter(), 2);

  // The grid sounds the same notes two semitones higher, however it is fingered.
  std::unique_ptr<CGuitarGrid> after(CGuitarGrid::ReadFrom(ReaderTest::Block(score, 1, 3), CGuitarGrid(6)));
  std::vector<int> pitchesAfter;
  for (int s = 0; s < 6; ++s)
    if (after->IsPlayed(s)) pitchesAfter.push_back(after->GetAbsPitch(s) % 12);
  std::vector<int> expected;
  for (int p : pitchesBefore) expected.push_back((p + 2) % 12);
  std::sort(expected.begin(), expected.end());
  std::sort(pitchesAfter.begin(), pitchesAfter.end());
  EXPECT_EQ(std::set<int>(pitchesAfter.begin(), pitchesAfter.end()), std::set<int>(expected.begin(), expected.end()));
  EXPECT_FALSE(after->IsImpossibleToPlay());
}

// The pitches a tablature chord sounds, in semitones above the open lowest string.
std::multiset<int> TabPitches(const uint8_t* chord) {
  EXPECT_EQ(chord[0] & 7, chanfix::kNoteClass);
  std::multiset<int> pitches;
  for (int i = 0; i < ((chord[0] >> 3) & 15); ++i)
    pitches.insert(CGuitarGrid::GetOpenPitch(chord[5 + i] >> 5) + (chord[5 + i] & 0x1F));
  return pitches;
}

// A tablature stave of six lines whose channel is exactly as large as its bytes.
class TabTransposerTest : public ReaderTest {
 protected:
  void InstallTab(const chanfix::Score& score, int c) {
    Install(score);
    TabStave[c] = true;
    StaveNumLines[c] = 6;
  }
};

TEST_F(TabTransposerTest, ChordsAreRefingeredAndTheWalkGoesOnAfterAChordShrinks) {
  chanfix::Score score(2);
  score[1].clef(chanfix::kTabClef)
      // E on the top string at fret 24 (pitch 48) leaves the board two semitones up.
      .note(chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {2, 1}, {24, 5}}))
      .note(chanfix::Note::Tab(chanfix::kQuarter, {{3, 0}, {2, 1}}))
      .note(chanfix::Note::Tab(chanfix::kQuarter, {{5, 2}}).head(1))
      .bar().endSystem().endPage()
      .note(chanfix::Note::Tab(chanfix::kQuarter, {{1, 1}}))
      .bar().endSystem().finish();
  InstallTab(score, 1);
  const int32_t used = manuscriptPtr[1];
  const int32_t page2 = g_Document.pageStart(2, 1);
  const std::vector<uint8_t> third(ReaderTest::Block(score, 1, 3), ReaderTest::Block(score, 1, 4));
  Transpose(1, false, 1, 2);
  EXPECT_EQ(manuscriptPtr[1], used - 1);
  EXPECT_EQ(g_Document.pageStart(2, 1), page2 - 1);
  // Every chord was reached at its new place and sounds two semitones higher; the note that
  // left the board is gone.
  const uint8_t* first = ReaderTest::Block(score, 1, 1);
  EXPECT_EQ(TabPitches(first), (std::multiset<int>{2, 9}));
  const uint8_t* second = first + 5 + ((first[0] >> 3) & 15);
  EXPECT_EQ(TabPitches(second), (std::multiset<int>{5, 9}));
  // A chord drawn with head style 1 stays.
  const uint8_t* styled = second + 5 + ((second[0] >> 3) & 15);
  EXPECT_EQ(std::vector<uint8_t>(styled, styled + third.size()), third);
  const uint8_t* last = manuscriptArea[1] + g_Document.pageStart(2, 1);
  EXPECT_EQ(TabPitches(last), (std::multiset<int>{8}));
}

// A pass that makes every two-note tablature chord a three-note chord, as a rewriting pass may.
class GrowingPass : public CKTReader {
 public:
  int chordsSeen = 0;
  void OnReadChord(const CNiffDescriptionChord&) override {
    ++chordsSeen;
    uint8_t* block = WritableBlock(GetCurrentBlock());
    if (((block[0] >> 3) & 7) != 2) return;
    int32_t frets[6] = {0, 0, 0, 0, 0, 0};
    bool played[6] = {false, false, false, false, false, false};
    bool transposable = true;
    KTDocInterface::ReadTabStaffChord(block, frets, played, 6, transposable);
    played[5] = true;
    frets[5] = 3;
    BlockRewritten();
    KTDocInterface::WriteTabStaffChord(block, frets, played, 6, 3, GetStave());
  }
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  bool IgnoreBadTiming() const override { return true; }
};

TEST_F(TabTransposerTest, AChordThatGrowsAndMovesTheChannelIsSteppedOverAtItsNewPlace) {
  chanfix::Score score(2);
  score[1].clef(chanfix::kTabClef);
  for (int i = 0; i < 4; ++i) score[1].note(chanfix::Note::Tab(chanfix::kQuarter, {{1, 0}, {2, 1}}));
  score[1].bar().endSystem().endPage().note(chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {4, 2}}));
  score[1].bar().endSystem().finish();
  InstallTab(score, 1);
  // The channel is filled to what it holds (the fixture gives it no more), so that the first
  // growth moves it, and each growth after that needs more room again.
  ASSERT_EQ(GetHandleSize(manuscriptArea_H[1]), manuscriptPtr[1]);
  const int32_t used = manuscriptPtr[1];
  const int32_t page2 = g_Document.pageStart(2, 1);

  GrowingPass pass;
  pass.PreOutputNewStaff(CBarList());
  pass.SetFirstBlock(manuscriptArea[1], 1);
  pass.ReadScore(0);
  EXPECT_EQ(pass.chordsSeen, 5);
  EXPECT_EQ(manuscriptPtr[1], used + 5);
  EXPECT_EQ(g_Document.pageStart(2, 1), page2 + 4);
  // Every chord now holds three notes, the top string at fret 3.
  int32_t at = 2;
  for (int i = 0; i < 5; ++i) {
    const uint8_t* chord = manuscriptArea[1] + at;
    ASSERT_EQ(chord[0] & 7, chanfix::kNoteClass) << i;
    EXPECT_EQ(chord[0] >> 3, 3);
    EXPECT_EQ(chord[7], uint8_t(3 | 5 << 5));
    at += 8;
    if (i == 3) at += 3;  // the barline, the end of the system and of the page
  }
}

}  // namespace
