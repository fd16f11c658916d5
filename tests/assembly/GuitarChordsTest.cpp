// Guitar chord objects and chord names.
#include "assembly/ChordNames.h"
#include "assembly/GuitarChords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "platform/Msgs.h"

namespace {

// The chord data is five bytes in either layout, but it starts at byte 4 in a version 2 object and
// at byte 5 in a version 5 one. The older form is therefore one byte shorter, 9 against 10.
std::vector<uint8_t> ChordObject(uint8_t version) {
  if (version < 3) return {0x77, 7, 0, 0, 0, 0, 0, 0, 0};
  return {0x77, 7, 0, 0, 0, 0, 0, 0, 0, 0};
}

class GuitarChordObjectTest : public ::testing::Test {
 protected:
  // The chord functions take the layout from a global that the tests change. Without this reset, a
  // test run after the version 2 case would look for the data one byte too early.
  void TearDown() override { CurrentScoreVersion = OutputScoreVersion; }
};

TEST_F(GuitarChordObjectTest, DataOffsetFollowsTheVersion) {
  CurrentScoreVersion = 2;
  std::vector<uint8_t> old = ChordObject(2);
  EXPECT_EQ(isGuitarChordBlock(old.data()), 4);
  CurrentScoreVersion = 5;
  std::vector<uint8_t> now = ChordObject(5);
  EXPECT_EQ(isGuitarChordBlock(now.data()), 5);
  // Only the first byte tells this object from a chord, 0x07 against 0x77. The result 0 can serve
  // as "not a chord", since real data offsets are 4 or 5.
  const uint8_t text[] = {0x07, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(isGuitarChordBlock(text), 0);
}

// Key 0 and type 0 are valid values, and the getters return the same for an object that is no
// chord. A caller must ask isGuitarChordBlock first, because the key alone cannot tell the two
// apart.
TEST_F(GuitarChordObjectTest, KeyCAndNoChordReadTheSameAsAnotherObject) {
  std::vector<uint8_t> chord = ChordObject(5);
  SetGuitarChordBlockText(chord.data(), true, 0, 0, 0);
  const uint8_t other[] = {0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GuitarChordBlockKey(chord.data()), GuitarChordBlockKey(other));
  EXPECT_EQ(GuitarChordBlockType(chord.data()), GuitarChordBlockType(other));
  EXPECT_NE(isGuitarChordBlock(chord.data()), isGuitarChordBlock(other));
  EXPECT_EQ(GuitarChordBlockDisplayText(chord.data()), 1);
}

// Name and diagram are packed into the same few data bytes, so each setter has to leave the
// other's bits alone. The test writes them in turn and reads back the half that was not written.
TEST_F(GuitarChordObjectTest, NameAndDiagramKeepEachOthersBits) {
  std::vector<uint8_t> chord = ChordObject(5);
  guitarframe frame{};
  frame.baseFret = 12;
  const uint8_t strings[6] = {7, 3, 2, 0, 1, 5};
  std::copy(strings, strings + 6, frame.strings);
  ASSERT_TRUE(SetGuitarChordBlockSymbol(chord.data(), true, &frame));
  SetGuitarChordBlockText(chord.data(), true, 15, 45, 16);
  // The first 5 in the index is the data offset for version 5. The type spans two bytes: 45 is 5 *
  // 8 + 5, so each three-bit half reads 5.
  EXPECT_EQ(chord[5 + 3] >> 5, 5);   // type 45: 5 in D3 bits 5-7
  EXPECT_EQ(chord[5 + 4] & 7, 5);    // and 5 in D4 bits 0-2
  EXPECT_EQ(GuitarChordBlockKey(chord.data()), 15);
  EXPECT_EQ(GuitarChordBlockType(chord.data()), 45);
  EXPECT_EQ(GuitarChordBlockBass(chord.data()), 16);
  EXPECT_EQ(GuitarChordBlockDisplaySymbol(chord.data()), 1);
  // Hiding the name still stores its new values and must leave the diagram and its display flag as
  // they were.
  SetGuitarChordBlockText(chord.data(), false, 2, 1, 2);
  guitarframe back{};
  ASSERT_TRUE(GuitarChordBlockSymbol(chord.data(), &back));
  EXPECT_EQ(back.baseFret, 12);
  EXPECT_EQ(std::vector<uint8_t>(back.strings, back.strings + 6), std::vector<uint8_t>(strings, strings + 6));
  EXPECT_EQ(GuitarChordBlockDisplaySymbol(chord.data()), 1);
  EXPECT_EQ(GuitarChordBlockDisplayText(chord.data()), 0);
  ASSERT_TRUE(SetGuitarChordBlockSymbol(chord.data(), false, &frame));
  EXPECT_EQ(GuitarChordBlockKey(chord.data()), 2);
}

// Values beyond their fields are kept to them instead of spilling into the neighbours.
TEST_F(GuitarChordObjectTest, SettersMaskEachValue) {
  std::vector<uint8_t> chord = ChordObject(5);
  // Each value is one bit too wide: 33 loses 32 and leaves 1, 67 loses 64 and leaves 3, 40 loses
  // 32 and leaves 8.
  SetGuitarChordBlockText(chord.data(), false, 33, 64 + 3, 40);
  EXPECT_EQ(GuitarChordBlockKey(chord.data()), 1);
  EXPECT_EQ(GuitarChordBlockType(chord.data()), 3);
  EXPECT_EQ(GuitarChordBlockBass(chord.data()), 8);
  guitarframe frame{};
  // The fret keeps four bits, so 17 becomes 1. A string keeps three, so 9 becomes 1, and the next
  // string must stay 0.
  frame.baseFret = 17;
  frame.strings[0] = 9;
  ASSERT_TRUE(SetGuitarChordBlockSymbol(chord.data(), false, &frame));
  guitarframe back{};
  GuitarChordBlockSymbol(chord.data(), &back);
  EXPECT_EQ(back.baseFret, 1);
  EXPECT_EQ(back.strings[0], 1);
  EXPECT_EQ(back.strings[1], 0);
  EXPECT_EQ(GuitarChordBlockKey(chord.data()), 1);
}

// A text that starts with no key is expected to give key -1 and length 0.
struct ParseCase {
  std::u16string text;
  int key, keyLength, type, typeLength;
};

TEST(ChordNameParsers, KeysAndTypes) {
  const ParseCase cases[] = {
      {u"Bbm7", 15, 2, -1, 0}, {u"bbm7", -1, 0, -1, 0}, {u"c#", 1, 2, -1, 0},
      {u"f", 7, 1, -1, 0},     {u"d", -1, 0, -1, 0},    {u"G", 10, 1, -1, 0},
  };
  for (const ParseCase& c : cases) {
    int length;
    EXPECT_EQ(isGuitarKey(c.text.c_str(), &length), c.key) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(length, c.keyLength);
  }
  int length;
  // The longest type wins: "m" alone is type 1, yet "m7" must give 18.
  EXPECT_EQ(isGuitarChordType(u"m7", &length), 18);
  EXPECT_EQ(length, 2);
  // Only the leading "maj7" is recognised and "b5" is left over. A match does not mean the whole
  // text was used, so callers have to compare the length.
  EXPECT_EQ(isGuitarChordType(u"maj7b5", &length), 20);
  EXPECT_EQ(length, 4);
  // A capital M reads as the small one here, giving m7 (18) and not maj7 (20).
  EXPECT_EQ(isGuitarChordType(u"M7", &length), 18);
  EXPECT_EQ(isGuitarChordType(u"ma", &length), 1);
  EXPECT_EQ(isGuitarChordType(u"x", &length), -1);
  EXPECT_EQ(length, 0);
  std::u16string bass = u"IB";
  EXPECT_EQ(isGuitarBassValue(bass.data(), &length), 16);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(bass, u"/B");
  // On failure the text must stay untouched, as other parsers may still read it.
  std::u16string notBass = u"xB";
  EXPECT_EQ(isGuitarBassValue(notBass.data(), &length), -1);
  EXPECT_EQ(notBass, u"xB");
}

struct CleanCase {
  std::u16string text;
  int result;
  std::u16string cleaned;  // when result >= 0
};

TEST(ChordNameParsers, CouldBeAChordName) {
  const CleanCase cases[] = {
      {u"G/B", 0, u"G/B"},
      {u"GIB", 0, u"G/B"},
      {u"S", -1, u""},
      {u"Tn", -1, u""},
      {u"tn7", -1, u""},
      {u"0123456789abcdef", -1, u""},
      {u"Bbm7", 0, u"Bbm7"},
      {u"B\u00FEm7", 1, u"Bbm7"},
      {u"Ptn7", 2, u"Fm7"},
      {u"C (7)", 0, u"C7"},
      {u"a", -1, u""},
      {u"Cxxxxxxxxx", -1, u""},
  };
  for (const CleanCase& c : cases) {
    // A fresh zeroed buffer for each case keeps one case's cleaned text from showing up in the
    // next.
    char16_t out[16] = {};
    const int result = couldBeGChordText(c.text.c_str(), 0, 0, 0, 0, out);
    EXPECT_EQ(result, c.result) << std::string(c.text.begin(), c.text.end());
    if (c.result >= 0) {
      EXPECT_EQ(std::u16string(out), c.cleaned);
    }
  }
}

TEST(ChordNames, DisplayName) {
  char16_t key[32], type[32];
  UniLoadString(hInst, kMsgKeyNames + 7, key, 32);
  UniLoadString(hInst, kMsgChordTypes + 0, type, 32);
  // Bass 7 equals key 7, so no slash part is added. The next case has bass 16 over key 10 and does
  // get "/B".
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(7, 0, 7)), std::u16string(key) + type);
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(10, 18, 16)), u"Gm7/B");
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(15, 28, 2)), u"Bbm9(maj7)/Db");
  // Codes beyond the vocabulary add nothing.
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(31, 63, 31)), u"");
  // Each part is checked by itself: type 50 and bass 20 are dropped while key 0 still gives "C".
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(0, 50, 20)), u"C");
  char16_t text[8] = u"AbC#x";
  BigToSmall(text);
  EXPECT_EQ(std::u16string(text), u"abc#x");
}

// The MusicXML chord table, first match wins: (type, text that follows the root).
struct ChordRow {
  int type;
  const char16_t* text;
};
// Several rows may share a type, as the three spellings of type 4 do. Type 0 has no row because
// its text is empty.
const ChordRow kMusicXmlRows[] = {
    {4, u"5(no3rd)"}, {4, u"5"},       {4, u"5(omit3)"}, {28, u"m9(maj7)"}, {2, u"m(maj7)"},
    {3, u"m(add9)"},  {21, u"maj7#11"}, {36, u"13sus4"}, {39, u"aug7b9"},   {40, u"aug7#9"},
    {16, u"7b5#9"},   {22, u"7sus4"},  {29, u"9sus4"},   {35, u"maj13"},    {5, u"sus2"},
    {6, u"sus4"},     {11, u"m6/9"},   {17, u"7#11"},    {19, u"m7b5"},     {20, u"maj7"},
    {25, u"maj9"},    {27, u"m9b5"},   {30, u"add9"},    {38, u"aug7"},     {41, u"aug9"},
    {44, u"+7b9"},    {45, u"+7#9"},   {48, u"dim7"},    {8, u"6/9"},       {9, u"mb6"},
    {13, u"7b5"},     {14, u"7b9"},    {15, u"7#9"},     {24, u"9b5"},      {32, u"m11"},
    {34, u"m13"},     {37, u"aug"},    {47, u"dim"},     {10, u"m6"},       {18, u"m7"},
    {26, u"m9"},      {31, u"11"},     {33, u"13"},      {43, u"+7"},       {46, u"+9"},
    {1, u"m"},        {7, u"6"},       {12, u"7"},       {23, u"9"},        {42, u"+"},
};

// Every chord-type text parses back to its type and selects its own row of the MusicXML table.
TEST(ChordNames, TypeTextsParseBackAndFindTheirRow) {
  char16_t text[32];
  UniLoadString(hInst, kMsgChordTypes, text, 32);
  EXPECT_EQ(text[0], 0);
  // Type 0 is left out because its empty text, checked above, has nothing to parse.
  for (int type = 1; type <= kLastChordType; ++type) {
    UniLoadString(hInst, kMsgChordTypes + type, text, 32);
    int length;
    EXPECT_EQ(isGuitarChordType(text, &length), type) << type;
    // The whole text must be consumed; otherwise "m9(maj7)" could pass on a shorter type it begins
    // with, such as "m9".
    EXPECT_EQ(size_t(length), std::u16string(text).size()) << type;
    // Stays -1 when no row has exactly this text, which then fails the comparison with the type.
    int row = -1;
    for (const ChordRow& r : kMusicXmlRows)
      if (std::u16string(r.text) == text) {
        row = r.type;
        break;
      }
    EXPECT_EQ(row, type) << type;
  }
  // Unlike the types, keys are checked from 0, since key 0 has a name of its own, "C".
  for (int key = 0; key <= kLastGuitarKey; ++key) {
    UniLoadString(hInst, kMsgKeyNames + key, text, 32);
    int length;
    EXPECT_EQ(isGuitarKey(text, &length), key) << key;
  }
}

// A newly constructed group is enough here: only the returned success is checked.
TEST(GuitarFrames, StepSucceedsWithoutReading) {
  StaveGroup group;
  EXPECT_TRUE(FindGuitarFrames(group));
}

}  // namespace
