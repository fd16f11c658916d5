// Chords in stave channels: which heads join a chord, which become chords of their own at the
// same time, the chord's header bits and the order of its note bytes.
#include "assembly/ChordWriter.h"

#include <cstring>

#include "AssemblyHarness.h"

namespace {

using asmtest::Bytes;

class ChordWriterTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);

  // A fresh conversion and an empty page with one stave, for the next case of a table.
  void NewPage() {
    TearDown();
    SetUp();
    page = readfix::Page();
    s = page.addStave(0, 100, 200, 1900);
  }
  std::vector<Bytes> Chords() {
    EXPECT_TRUE(asmtest::ConvertSystem(page));
    asmtest::ExpectChannelsSound(1);
    return asmtest::ObjectsOfClass(1, kClassNote);
  }
  static std::vector<int> Lines(const Bytes& chord) {
    std::vector<int> lines;
    for (size_t i = 5; i < chord.size(); ++i) lines.push_back(chord[i] & 0x1F);
    return lines;
  }
};

TEST_F(ChordWriterTest, HeadOfAnotherValueAtTheSameXSoundsAtTheSameTime) {
  page.head(readfix::Head(s, 300, 14).crotchet().stemUp());
  page.head(readfix::Head(s, 300, 18).minim().stemUp());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(noteBeatCode(chords[0].data()), kValueCrotchet);
  EXPECT_FALSE(noteSameTime(chords[0].data()));
  EXPECT_EQ(noteBeatCode(chords[1].data()), kValueMinim);
  EXPECT_TRUE(noteSameTime(chords[1].data()));
  // The second chord follows the first at once.
  const std::vector<Bytes> all = asmtest::Objects(1);
  EXPECT_EQ(objectClass(all[all.size() - 1][0]), kClassNote);
  EXPECT_EQ(objectClass(all[all.size() - 2][0]), kClassNote);
}

TEST_F(ChordWriterTest, TwoUpAndTwoDownStemsMakeAStemDownChord) {
  page.head(readfix::Head(s, 300, 12).stemUp());
  page.head(readfix::Head(s, 300, 14).stemUp());
  page.head(readfix::Head(s, 322, 20).stemDown());
  page.head(readfix::Head(s, 322, 18).stemDown());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(Lines(chords[0]), (std::vector<int>{12, 14, 18, 20}));
  EXPECT_TRUE(noteStemDown(chords[0].data()));
}

TEST_F(ChordWriterTest, ALineInsideTheStaveIsKeptTwiceAtMost) {
  for (int i = 0; i < 3; ++i) page.head(readfix::Head(s, 300, 15).stemUp());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(Lines(chords[0]), (std::vector<int>{15, 15}));
  for (int i = 0; i < page.nNotes; ++i) EXPECT_EQ(int(page.notes[i].dodgy), 10);
}

TEST_F(ChordWriterTest, AHeadBeyondTheLinesANoteByteHoldsMovesByOctaves) {
  // Thirteen and twenty steps below the bottom line, twenty-nine above the top line.
  const struct {
    int linePos, line;
  } cases[] = {{-1, 6}, {-8, 6}, {0, 0}, {31, 31}, {32, 25}, {49, 28}};
  for (const auto& c : cases) {
    NewPage();
    page.head(readfix::Head(s, 300, c.linePos).stemUp());
    const std::vector<Bytes> chords = Chords();
    ASSERT_EQ(chords.size(), 1u) << c.linePos;
    EXPECT_EQ(Lines(chords[0]), std::vector<int>{c.line}) << c.linePos;
  }
}

TEST_F(ChordWriterTest, AQuaverJoiningACrotchetGivesAQuaverChord) {
  page.head(readfix::Head(s, 300, 14).crotchet().stemUp());
  page.head(readfix::Head(s, 300, 16).quaver().stemUp());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(noteBeatCode(chords[0].data()), kValueQuaver);
}

TEST_F(ChordWriterTest, ConvertedLayoutNeverJoinsAnotherVoice) {
  g_FromTonquillFormat = true;
  page.head(readfix::Head(s, 300, 14).stemUp().voice(0));
  page.head(readfix::Head(s, 300, 16).stemUp().voice(1));
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(noteVoice(chords[0].data()), 0);
  EXPECT_EQ(noteVoice(chords[1].data()), 1);
}

// In a converted layout a head of the other voice set off beside a head a step away (or beside a
// whole note on the same line) sounds with it, whatever the stems; set a head's width and a half
// further it comes after it; on a read page voices are not known and stems up decide as ever.
TEST_F(ChordWriterTest, ConvertedLayoutSoundsAnotherVoiceSetBesideAHead) {
  struct Case {
    const char* what;
    bool converted;
    int secondVoice, secondX, secondLine;
    int32_t firstValue;
    bool sameTime;
  };
  // Heads 22 pixels wide; the first at x 300 on line 14.
  const Case cases[] = {
      {"the other voice a step below, beside it", true, 1, 323, 13, kValueQuaver, true},
      {"the other voice a step above, touching it", true, 1, 322, 15, kValueQuaver, true},
      {"the other voice beside a whole note on its line", true, 1, 326, 14, kValueSemibreve, true},
      {"the other voice a head and a half further", true, 1, 333, 13, kValueQuaver, false},
      {"the same voice beside it", true, 0, 323, 13, kValueQuaver, false},
      {"a read page", false, 0, 323, 13, kValueQuaver, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewPage();
    g_FromTonquillFormat = c.converted;
    page.head(readfix::Head(s, 300, 14).value(c.firstValue).stemUp().voice(0));
    page.head(readfix::Head(s, c.secondX, c.secondLine).crotchet().stemUp().voice(c.secondVoice));
    const std::vector<Bytes> chords = Chords();
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(Lines(chords[1]), std::vector<int>{c.secondLine});
    EXPECT_EQ(noteSameTime(chords[1].data()), c.sameTime);
    EXPECT_EQ(noteVoice(chords[1].data()), c.secondVoice);
  }
}

// Two quavers a wide leap apart set so close that their heads touch: an upper head whose stem
// goes down to start a beam and a lower one whose stem comes up to continue it follow each other;
// heads that do not share a beam that way sound together.
TEST_F(ChordWriterTest, TouchingHeadsOnOneBeamAcrossALeapFollowEachOther) {
  const struct {
    const char* what;
    bool upperStemDown, lowerStartsBeam;
    bool sameTime;
  } cases[] = {
      {"the lower head continues the beam the upper one starts", true, false, false},
      {"the lower head starts a beam of its own", true, true, true},
      {"stems away from each other", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewPage();
    readfix::Head upper(s, 300, 22);
    upper.quaver().beamed(true);
    if (c.upperStemDown) upper.stemDown(); else upper.stemUp();
    readfix::Head lower(s, 312, 6);
    lower.quaver().beamed(c.lowerStartsBeam);
    if (c.upperStemDown) lower.stemUp(); else lower.stemDown();
    page.head(upper);
    page.head(lower);
    const std::vector<Bytes> chords = Chords();
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(Lines(chords[0]), std::vector<int>{22});
    EXPECT_EQ(noteSameTime(chords[1].data()), c.sameTime);
  }
}

// Forty heads at one x: the note count has five bits, so a chord takes 31 note bytes and the
// rest become a chord sounding with it.
TEST_F(ChordWriterTest, FortyHeadsSplitIntoTwoChordsAtTheSameTime) {
  for (int line = 0; line < 32; ++line) page.head(readfix::Head(s, 300, line).stemUp());
  for (int line = 11; line < 19; ++line) page.head(readfix::Head(s, 300, line).stemUp());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(noteCount(chords[0].data()), 31);
  EXPECT_EQ(noteCount(chords[1].data()), 9);
  EXPECT_TRUE(noteSameTime(chords[1].data()));
  for (int i = 0; i < page.nNotes; ++i) EXPECT_EQ(int(page.notes[i].dodgy), 10) << "head " << i;
}

TEST_F(ChordWriterTest, HeaderCarriesMarksOriginAndTag) {
  page.head(readfix::Head(s, 300, 14).stemUp().origin(6).mark(149).mark(kMarkSharp).tag(41));
  page.head(readfix::Head(s, 300, 16).stemUp().origin(100).mark(153).tag(42));
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 1u);
  const Bytes& c = chords[0];
  EXPECT_EQ(c[1] & 0x02, 0x02);                 // a head of the engine
  EXPECT_EQ(noteMark(c.data()), 5);             // staccato code
  EXPECT_EQ(c[3] & 0x7F, 0x02);                 // mark bit 1
  EXPECT_EQ(c[5], uint8_t(14 | (2 << 5)));      // sharp on line 14
  const int box = readScan.nObjectRects - 1;
  EXPECT_EQ(int(readScan.objectValues[box]), 42);
  EXPECT_LE(readScan.objectRects[box][2], page.lineY(s, 16) - 10);
}

TEST(SortNotes, KeysAndSelection) {
  struct Case {
    int key;
    Bytes in, out;
    bool selectionSwapped;
  };
  const Case cases[] = {
      {1, {0, 0, 0, 0, 0, 0x45, 0x23}, {0, 0, 0, 0, 0, 0x23, 0x45}, true},
      {0, {0, 0, 0, 0, 0, 0x43, 0x25}, {0, 0, 0, 0, 0, 0x43, 0x25}, false},
      {1, {0, 0, 0, 0, 0, 0x43, 0x25}, {0, 0, 0, 0, 0, 0x25, 0x43}, true},
      {0, {0, 0, 0, 0, 0, 0x14, 0x0C, 0x10}, {0, 0, 0, 0, 0, 0x0C, 0x10, 0x14}, true},
      {3, {0, 0, 0, 0, 0, 0x45, 0x23}, {0, 0, 0, 0, 0, 0x45, 0x23}, false},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.in;
    uint8_t selection[32] = {1, 0};
    sortNotes(bytes.data(), 5, int(bytes.size()) - 1, c.key, selection);
    EXPECT_EQ(bytes, c.out) << "key " << c.key;
    EXPECT_EQ(selection[0] == 0, c.selectionSwapped) << "key " << c.key;
  }
}

// Reading never touches the editor's selection of the chord being edited.
TEST_F(ChordWriterTest, WritingAChordLeavesTheEditorsSelection) {
  std::memset(selectedNote, 0, sizeof selectedNote);
  selectedNote[0] = 1;
  page.head(readfix::Head(s, 300, 18).stemUp());
  page.head(readfix::Head(s, 300, 12).stemUp());
  const std::vector<Bytes> chords = Chords();
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(Lines(chords[0]), (std::vector<int>{12, 18}));
  EXPECT_EQ(selectedNote[0], 1);
  EXPECT_EQ(selectedNote[1], 0);
}

TEST(StemTests, TailPositionsAndCompatibility) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  page.head(readfix::Head(s, 300, 12).stemUp());
  page.head(readfix::Head(s, 322, 20).stemDown());
  page.head(readfix::Head(s, 300, 14).semibreve());
  const note* n = page.notes.data();
  setSlightShift(page.staves.data(), s);
  EXPECT_EQ(NoteTailX(n, 0, SlightShift), 322);
  EXPECT_EQ(NoteTailX(n, 1, SlightShift), 322);
  EXPECT_EQ(NoteTailX(n, 2, SlightShift), 300);
  EXPECT_TRUE(TailNoteOverlap(n, 0, 1, 10));
  EXPECT_TRUE(CompatibleTails(n, 0, 1, 10));
  EXPECT_TRUE(CompatibleTails(n, 0, 2, 10));
  EXPECT_EQ(noteAccidental(n, 0), 0);
}

}  // namespace
