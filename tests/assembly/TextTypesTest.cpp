// Text classification: the string and box helpers, the classifiers of page texts, instruction
// texts, lyric lines, flow controls and floating symbols, texts over musical objects, and the
// classification of a whole page.
#include "assembly/TextTypes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AssemblyHarness.h"
#include "TextFixture.h"
#include "assembly/InstructionTexts.h"
#include "assembly/WordLists.h"
#include "platform/Paths.h"
#include "reading/StaveGeometry.h"
#include "support/TestEnv.h"

namespace {

using texttest::narrow;
using texttest::TextTypesTest;

TEST(TextHelpers, ExpandedCopyrightMarks) {
  const std::pair<std::u16string, bool> begins[] = {
      {u"(c) 2001", true}, {u"(C)", true}, {u"(cj", true}, {u"(\u00e7)", true}, {u"(\u010d)", true},
      {u"(\u010e)", false}, {u"(c", false}, {u" (c)", false}, {u"(x)", false}};
  for (const auto& [s, expected] : begins) EXPECT_EQ(beginsWithExpandedCopyright(s.c_str()), expected) << narrow(s);
  EXPECT_TRUE(containsExpandedCopyright(u"Music (C) 1999"));
  EXPECT_FALSE(containsExpandedCopyright(u"(c"));

  asmtest::ResetReading();
  readSession.ReadTextType[3] = 1;
  const std::pair<std::u16string, std::u16string> converted[] = {
      {u"(c) 2001", u"\u00a9 2001"}, {u"@ 1999 (CJ x", u"\u00a9 1999 \u00a9 x"}, {u"(c", u"(c"}};
  for (const auto& [in, out] : converted) {
    char16_t s[64] = {};
    std::copy(in.begin(), in.end(), s);
    convertCopyrightSymbols(s);
    EXPECT_EQ(std::u16string(s), out);
  }
  readSession.ReadTextType[3] = 0;  // with the copyright option off nothing changes
  char16_t s[] = u"(c) 2001";
  convertCopyrightSymbols(s);
  EXPECT_EQ(std::u16string(s), u"(c) 2001");
}

TEST(TextHelpers, WordGradeStyleMarksAndLetterWalk) {
  const std::pair<std::u16string, int> grades[] = {
      {u"", 1}, {u"dolce", 0}, {u"xkcd", 2}, {u"x-y", 0}, {u"3", 1}, {u"k", 2}, {u"12b", 1}, {u"ab", 0}};
  for (const auto& [s, d] : grades) EXPECT_EQ(dodgyString(s.c_str()), d) << narrow(s);

  TextFontInfo info;
  GetFontInfo(u"\x0f\x0dText", 6, &info);
  EXPECT_TRUE(info.leadCode13 && info.leadCode15);
  GetFontInfo(u"A\x0d", 2, &info);
  EXPECT_FALSE(info.leadCode13 || info.leadCode15);
  GetFontInfo(u"\x0f", 0, &info);  // nothing is read past the length
  EXPECT_FALSE(info.leadCode15);

  int pos = 0;
  EXPECT_EQ(nextchar(u"1, b", 4, &pos), u'b');
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(nextchar(u"1, b", 2, &(pos = 0)), char16_t(10));
  int a = 0, b = 0;
  EXPECT_EQ(charsequal(u"-Ab", 3, &a, u"a", 1, &b), 0);
  a = b = 0;
  EXPECT_EQ(charsequal(u"x", 1, &a, u"y", 1, &b), 2);

  const unsigned lows[] = {0, 100}, highs[] = {10, 120};
  EXPECT_TRUE(inArea(10, lows, highs, 2));
  EXPECT_TRUE(inArea(100, lows, highs, 2));
  EXPECT_FALSE(inArea(50, lows, highs, 2));
  EXPECT_FALSE(inArea(100, lows, highs, 1));
}

TEST(TextHelpers, BoxOverlapByCentres) {
  struct Case {
    int box2[4];
    bool overlap;
  };
  const Case cases[] = {{{40, 40, 140, 140}, true},    // box 2's centre inside box 1
                        {{20, 20, 300, 300}, true},    // box 1's centre inside box 2
                        {{100, 0, 200, 100}, false},   // a centre on the edge is not inside
                        {{0, 200, 100, 300}, false}};  // apart vertically
  for (const Case& c : cases)
    EXPECT_EQ(coordsOverlap(0, 0, 100, 100, c.box2[0], c.box2[1], c.box2[2], c.box2[3]), c.overlap)
        << c.box2[0];
}

TEST_F(TextTypesTest, AbsorbingTheProgramsOwnTextsUnderABox) {
  page.addStave(0, 100, 400, 1900);
  text16& co = shortText(u"co-", 100, 100, 160, 140);
  char16_t merged[16] = {};
  EXPECT_FALSE(getNonVendrelTextOverlap(100, 100, 160, 140, page.texts16.data(), page.nTexts16,
                                        nullptr, 0, merged, 16, true, false, false));
  EXPECT_EQ(std::u16string(merged), u"");  // nothing is carried onto an empty text
  EXPECT_EQ(int(co.kind), 255);

  text16& co2 = shortText(u"co-", 100, 100, 160, 140);
  char16_t pre[16] = u"pre";
  EXPECT_FALSE(getNonVendrelTextOverlap(100, 100, 160, 140, page.texts16.data(), page.nTexts16,
                                        nullptr, 0, pre, 16, true, false, false));
  EXPECT_EQ(std::u16string(pre), u"pre-");
  EXPECT_EQ(int(co2.kind), 255);

  // An engine text never takes part; a copyright line stops a merge; short-only mode stops at a
  // text longer than 3 units.
  page.nTexts16 = 0;
  text16& engine = shortText(u"ab", 100, 100, 160, 140, 0, true);
  EXPECT_FALSE(getNonVendrelTextOverlap(90, 90, 170, 150, page.texts16.data(), page.nTexts16, nullptr,
                                        0, nullptr, 0, false, false, false));
  EXPECT_EQ(int(engine.kind), 0);
  text16& copyright = shortText(u"(c)", 100, 100, 160, 140, kKindCopyright);
  char16_t m[16] = u"x";
  EXPECT_TRUE(getNonVendrelTextOverlap(100, 100, 160, 140, page.texts16.data(), page.nTexts16, nullptr,
                                       0, m, 16, true, false, false));
  EXPECT_EQ(int(copyright.kind), kKindCopyright);
  text16& longer = shortText(u"abcd", 100, 100, 160, 140);
  copyright.kind = 0;
  EXPECT_TRUE(getNonVendrelTextOverlap(100, 100, 160, 140, page.texts16.data(), page.nTexts16, nullptr,
                                       0, nullptr, 0, false, true, true));
  EXPECT_EQ(int(longer.kind), 0);
  EXPECT_EQ(int(copyright.kind), 255);  // the short one before it was absorbed on the way

  // A text overlapping the box by a quarter of its height or less is not over it.
  EXPECT_TRUE(coordOverlapsText(100, 139 - 10, 160, 200, page.texts16.data(), page.nTexts16, nullptr, 0));
  EXPECT_FALSE(coordOverlapsText(100, 140 - 10, 160, 200, page.texts16.data(), page.nTexts16, nullptr, 0));
}

TEST_F(TextTypesTest, TitlesComposersAndLyricists) {
  page.addStave(0, 100, 600, 2300);
  struct Case {
    std::u16string text;
    int left, right, bottom;
    bool (*classifier)(TextPass&, int);
    bool last;
    bool claimed;
    int kind;
  };
  const Case cases[] = {
      {u"Vivace", 800, 1400, 300, TT_Title, true, true, kKindTitle},
      {u"ii", 800, 900, 300, TT_Title, true, true, kKindTitle},   // a Roman opening
      {u"ab", 800, 900, 300, TT_Title, true, false, 0},
      {u"Sonata", 800, 1400, 300, TT_Title, false, true, kKindPending},
      {u"Sonata", 800, 1400, 700, TT_Title, true, false, 0},     // not above the music
      {u"J. Brahms", 800, 2000, 300, TT_Composer, true, true, kKindComposer},  // 800 = 2 x 400
      {u"J. Brahms", 800, 2000, 300, TT_Composer, false, true, 0},
      {u"J. Brahms", 799, 2000, 300, TT_Composer, true, false, 0},
      {u"Words: A. Poet", 100, 700, 300, TT_Lyricist, false, true, kKindPending},
      {u"Words: A. Poet", 100, 700, 300, TT_Lyricist, true, true, kKindLyricist},
      {u"Words: A. Poet", 900, 1500, 300, TT_Lyricist, true, false, 0}};
  for (const Case& c : cases) {
    page.nTexts16 = 0;
    text16& t = shortText(c.text, c.left, c.bottom - 60, c.right, c.bottom);
    EXPECT_EQ(run(c.classifier, t, 0, c.last), c.claimed) << narrow(c.text);
    EXPECT_EQ(int(t.kind), c.kind) << narrow(c.text);
  }
  readSession.ReadTextType[0] = 0;  // titles not read: used up
  page.nTexts16 = 0;
  text16& t = shortText(u"Sonata", 800, 200, 1400, 300);
  EXPECT_TRUE(run(TT_Title, t));
  EXPECT_EQ(int(t.kind), 255);
  // Engine texts are none of these.
  t.kind = 0;
  t.flags = kTextSkipTitle;
  readSession.ReadTextType[0] = 1;
  EXPECT_FALSE(run(TT_Title, t));
}

TEST_F(TextTypesTest, CopyrightLinesAndEverythingBelowThem) {
  page.addStave(0, 100, 600, 2300);
  text16& c = shortText(u"(c) 2001", 100, 3000, 400, 3040);
  EXPECT_TRUE(run(TT_Copyright, c, 0, false));
  EXPECT_EQ(int(c.kind), 0);
  EXPECT_TRUE(run(TT_Copyright, c));
  EXPECT_EQ(int(c.kind), kKindCopyright);
  EXPECT_EQ(str(c), u"\u00a9 2001");
  for (const std::u16string s : {u"All Rights Reserved", u"COPYRIGHT 1990", u"x@y", u"\u00a9 Me"}) {
    text256& t = longText(s, 100, 3100, 400, 3140);
    TextPass p = pass();
    EXPECT_TRUE(TT_Copyright(p, index(t))) << narrow(s);
    EXPECT_EQ(int(t.kind), kKindCopyright);
  }
  text16& above = shortText(u"(c) 2001", 100, 500, 400, 540);  // above the bottom of the music
  EXPECT_FALSE(run(TT_Copyright, above));
  text16& plain = shortText(u"Printed here", 100, 3100, 400, 3140);
  EXPECT_FALSE(run(TT_Copyright, plain));

  // Below the highest copyright line everything joins it, engine texts are dropped, floating
  // symbols are left.
  text16& below = shortText(u"Printed", 100, 3200, 400, 3240);
  text16& engine = shortText(u"x", 100, 3200, 400, 3240, 0, true);
  text16& floating = shortText(u"", 100, 3200, 400, 3240, 53);
  text16& higher = shortText(u"Tempo", 100, 2000, 400, 2040);
  checkCopyrightText(page.texts16.data(), page.nTexts16, page.texts256.data(), page.nTexts256);
  EXPECT_EQ(int(below.kind), kKindCopyright);
  EXPECT_EQ(int(engine.kind), 255);
  EXPECT_EQ(int(floating.kind), 53);
  EXPECT_EQ(int(higher.kind), 0);
}

TEST_F(TextTypesTest, PageNumbers) {
  page.addStave(0, 100, 600, 2300);
  struct Case {
    std::u16string text;
    int left;
    bool claimed;
    int info;
  };
  const Case cases[] = {{u"12", 2200, true, 100},        // right half: distance to the right edge
                        {u"- 12 -", 100, true, 100},     // left half: its left x
                        {u"Page 12 of 40", 100, false, 0},
                        {u"12345", 100, false, 0},       // above 9999
                        {u"123456789012345", 100, false, 0},  // a run too long to read
                        {u"0", 100, false, 0},
                        {u"x", 100, false, 0},
                        {u"1O", 100, true, 100}};
  for (const Case& c : cases) {
    page.nTexts16 = 0;
    text16& t = shortText(c.text, c.left, 3000, c.left + 100, 3030);
    EXPECT_EQ(run(TT_PageNum, t), c.claimed) << narrow(c.text);
    if (c.claimed) {
      EXPECT_EQ(int(t.kind), kKindPageNumber);
      EXPECT_EQ(int(t.classification), c.info);
    }
  }
  page.nTexts16 = 0;
  text16& low = shortText(u"12", 100, 3000, 200, 3010);  // lower than a twentieth of an inch
  EXPECT_FALSE(run(TT_PageNum, low));
}

TEST_F(TextTypesTest, BarNumbersAndStaffTexts) {
  const int s = page.addStave(0, 100, 600, 2300);
  note& early = page.head(readfix::Head(s, 200, 16));
  note& later = page.head(readfix::Head(s, 400, 16));
  struct Case {
    std::u16string text;
    int left;
    bool claimed;
    std::u16string cleaned;
  };
  const Case cases[] = {{u"1O", 230, true, u"10"},
                        {u" 7", 150, true, u" 7"},  // read after its leading space
                        {u"bar", 300, false, u""},
                        {u"123456", 300, false, u""},   // a run too long to read
                        {u"12", 900, false, u""}};      // far from the stave's start, no barline
  for (const Case& c : cases) {
    page.nTexts16 = 0;
    early.nAppend = later.nAppend = 0;
    text16& t = shortText(c.text, c.left, 540, c.left + 40, 580);
    EXPECT_EQ(run(TT_BarNum, t), c.claimed) << narrow(c.text);
    if (!c.claimed) continue;
    EXPECT_EQ(int(t.kind), 255);
    EXPECT_EQ(str(t), c.cleaned);
    EXPECT_EQ(markOf(early), 23);  // the head left of the text, or else the leftmost
  }
  // With a barline beneath, a number far along the stave is a bar number.
  page.barline(s, 890);
  page.nTexts16 = 0;
  text16& far = shortText(u"12", 900, 540, 940, 580);
  EXPECT_TRUE(run(TT_BarNum, far));
  EXPECT_EQ(markOf(later), 23);

  // A staff text ties to the head nearest its centre.
  page.nTexts16 = 0;
  early.nAppend = later.nAppend = 0;
  text16& staff = shortText(u"solo", 380, 700, 460, 740);
  EXPECT_TRUE(run(TT_Miscellaneous, staff));
  EXPECT_EQ(int(staff.kind), kKindStaff);
  EXPECT_EQ(markOf(later), 24);
  text16& punct = shortText(u"...", 380, 700, 460, 740);
  EXPECT_FALSE(run(TT_Miscellaneous, punct));
}

TEST_F(TextTypesTest, ChordSymbolsAndFingering) {
  const int upper = page.addStave(0, 100, 400, 2300);
  const int lower = page.addStave(0, 100, 700, 2300);
  page.head(readfix::Head(upper, 500, 16));
  note& low = page.head(readfix::Head(lower, 500, 16));
  text16& chord = shortText(u"Am", 490, 330, 540, 370);
  ASSERT_TRUE(run(TT_GChords, chord));
  EXPECT_EQ(int(chord.kind), kKindChord);
  EXPECT_EQ(markOf(page.notes[0]), 16);
  // "A" just above the second stave of a system: that stave is skipped and no other is nearest.
  text16& a = shortText(u"A", 490, 630, 530, 670);
  EXPECT_FALSE(run(TT_GChords, a));
  EXPECT_EQ(int(low.nAppend), 0);
  text16& early = shortText(u"C", 110, 330, 140, 370);  // within two gaps of the stave's start
  EXPECT_FALSE(run(TT_GChords, early));

  struct Case {
    std::u16string text;
    int height;
    bool claimed;
    std::u16string cleaned;
  };
  const Case cases[] = {{u"3b", 30, true, u"3"},  {u"#4", 30, true, u"4"},
                        {u"10", 30, false, u""},  {u"3", 90, false, u""},  // taller than 4 gaps
                        {u"000000000000003", 30, false, u""},             // a 15-digit run
                        {u"bb", 30, false, u""}};
  for (const Case& c : cases) {
    low.nAppend = 0;
    text16& t = shortText(c.text, 495, 800, 525, 800 + c.height);
    EXPECT_EQ(run(TT_Fingering, t), c.claimed) << narrow(c.text);
    if (!c.claimed) continue;
    EXPECT_EQ(int(t.kind), kKindFingering);
    EXPECT_EQ(str(t), c.cleaned);
    EXPECT_EQ(markOf(low), 31);
  }
}

TEST(InstructionWords, ExpressionAndTechniqueTests) {
  asmtest::ResetReading();
  static const char kExpression[] = "dolce\0p\0";
  static const char kTechnique[] = "pizz\0";
  struct Case {
    std::u16string text;
    bool expression;
    std::u16string out;
  };
  const Case cases[] = {{u"mj", true, u"mf"},     {u"j", true, u"f"},   {u"fz", true, u"fz"},
                        {u"p", true, u"p"},
                        {u"\x0f(dolce)", true, u"(dolce)"}, {u"dolce", false, u""}};  // 3 or more without code 15
  expresstext = kExpression;
  for (const Case& c : cases) {
    char16_t out[kInstructionTextUnits];
    EXPECT_EQ(couldBeExpressionText(c.text.c_str(), 0, 0, 100, 40, out), c.expression) << narrow(c.text);
    if (c.expression) {
      EXPECT_EQ(std::u16string(out), c.out);
    }
  }
  char16_t out[kInstructionTextUnits];
  // Short list words keep their case in the expression lists only.
  EXPECT_FALSE(scanInstructionWords(u"P", kExpression, out, true));
  EXPECT_TRUE(scanInstructionWords(u"P", kExpression, out, false));
  EXPECT_FALSE(couldBeTechniqueText(u"pizz.", 0, 0, 100, 40, out));  // no list loaded
  techntext = kTechnique;
  EXPECT_TRUE(couldBeTechniqueText(u"pizz.", 0, 0, 100, 40, out));
  EXPECT_FALSE(couldBeTechniqueText(u"\x0fpizz.", 0, 0, 100, 40, out));
  EXPECT_FALSE(keepAsianString(u"x", u"pizz.", 0, 0, 100, 40));
  EXPECT_TRUE(keepAsianString(u"x", u"hello", 0, 0, 100, 40));
  EXPECT_FALSE(keepAsianString(u"\u56d7", u"hello", 0, 0, 100, 40));
  expresstext = techntext = nullptr;
}

TEST(InstructionWords, ListFilesAreClosedAndAbsentFilesGiveNoList) {
  const std::filesystem::path folder = testenv::MakeTempFolder("wordlists");
  struct Case {
    std::string bytes;
    std::string expected;  // the block with its closing empty word
  };
  const Case cases[] = {{std::string("adagio\0lento\0\0", 14), std::string("adagio\0lento\0\0", 14)},
                        {std::string("adagio\0lento", 12), std::string("adagio\0lento\0\0", 14)},
                        {std::string("adagio\0", 7), std::string("adagio\0\0", 8)},
                        {"", ""}};
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / "words";
    std::ofstream(file, std::ios::binary) << c.bytes;
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer), noErr);
    const std::vector<char> block = ReadWordListFile(path);
    EXPECT_EQ(std::string(block.begin(), block.end()), c.expected);
  }
  char16_t missing[kProgramPathBuffer];
  Filename_PosixToSemiPosix((folder / "none").c_str(), missing, kProgramPathBuffer);
  EXPECT_TRUE(ReadWordListFile(missing).empty());

  // The committed lists load at start-up and are gone after the clear-up.
  LoadInstructionWordLists();
  ASSERT_NE(tempotext, nullptr);
  ASSERT_NE(techntext, nullptr);
  ASSERT_NE(expresstext, nullptr);
  char16_t out[kInstructionTextUnits];
  EXPECT_TRUE(scanInstructionWords(u"Poco rallentando", tempotext, out));
  EXPECT_TRUE(scanInstructionWords(u"arco", techntext, out));
  EXPECT_TRUE(scanInstructionWords(u"espressivo", expresstext, out, true));
  FreeInstructionWordLists();
  EXPECT_EQ(tempotext, nullptr);
  EXPECT_EQ(expresstext, nullptr);
}

TEST_F(TextTypesTest, LyricLines) {
  readScan.scannedDpi = 240;  // t = 10
  text16& a = shortText(u"one", 100, 960, 160, 1000, kKindLyric);
  text16& b = shortText(u"\x0ftwo", 200, 964, 260, 1004, kKindLyric);
  text16& c = shortText(u"\x0f\x0dthree", 300, 970, 360, 1010, kKindLyric);
  text16& staff = shortText(u"\x0fsolo", 400, 970, 460, 1002, kKindStaff);
  alignLyrics(page.texts16.data(), page.nTexts16, nullptr, 0);
  for (const text16* t : {&a, &b, &c}) EXPECT_EQ(int(t->anchorY), 1004);
  // Three of four members open with 15: every syllable does; 13 is in the minority.
  EXPECT_EQ(str(a), u"\x0fone");
  EXPECT_EQ(str(b), u"\x0ftwo");
  EXPECT_EQ(str(c), u"\x0fthree");
  EXPECT_EQ(int(staff.anchorY), 1002);
  EXPECT_EQ(str(staff), u"\x0fsolo");

  // Both codes in the majority: 15 then 13.
  page.nTexts16 = 0;
  text16& x = shortText(u"\x0d\x0fla", 100, 1960, 160, 2000, kKindLyric);
  shortText(u"\x0d\x0fla", 200, 1960, 260, 2000, kKindLyric);
  alignLyrics(page.texts16.data(), page.nTexts16, nullptr, 0);
  EXPECT_EQ(str(x), u"\x0f\x0dla");
  // A syllable that fills its record takes no code.
  page.nTexts16 = 0;
  text16& full = shortText(u"abcdefghijklmno", 100, 1960, 160, 2000, kKindLyric);
  shortText(u"\x0fla", 200, 1960, 260, 2000, kKindLyric);
  shortText(u"\x0fla", 300, 1960, 360, 2000, kKindLyric);
  alignLyrics(page.texts16.data(), page.nTexts16, nullptr, 0);
  EXPECT_EQ(str(full), u"abcdefghijklmno");

  // A verse within t of the page's top is recorded once; the verse below is still aligned.
  page.nTexts16 = 0;
  for (int y : {5, 8, 10}) shortText(u"la", 100 * y, 0, 100 * y + 50, int16_t(y), kKindLyric);
  text16& low1 = shortText(u"lo", 100, 460, 150, 500, kKindLyric);
  text16& low2 = shortText(u"lo", 200, 466, 250, 506, kKindLyric);
  alignLyrics(page.texts16.data(), page.nTexts16, nullptr, 0);
  EXPECT_EQ(int(page.texts16[0].anchorY), 7);
  EXPECT_EQ(int(low1.anchorY), 503);
  EXPECT_EQ(int(low2.anchorY), 503);
}

class FlowControlTest : public texttest::TextTypesTest {
 protected:
  int top = page.addStave(0, 100, 400, 2300);
  int second = page.addStave(1, 100, 900, 2300);
  void SetUp() override {
    TextTypesTest::SetUp();
    page.head(readfix::Head(top, 200, 16));
    page.head(readfix::Head(top, 600, 16));
  }
  static std::u16string engine(const std::u16string& name, char16_t marker = kFlowControlMarker) {
    return std::u16string(1, marker) + name;
  }
};

TEST_F(FlowControlTest, DalSegnoJoinsItsWordsWhileTheyFit) {
  text16& ds = shortText(u"D.S.", 150, 330, 210, 370);
  text16& al = shortText(u"al Fine", 220, 330, 330, 370);
  text16& more = shortText(u"al Coda", 340, 330, 450, 370);
  ASSERT_TRUE(run(TT_FlowControl, ds));
  EXPECT_EQ(int(ds.kind), kKindSegno);
  EXPECT_EQ(str(ds), u"D.S. al Fine");
  EXPECT_EQ(int(al.kind), 255);
  // "D.S. al Fine al Coda" would not fit a short text: the last words stay where they are.
  EXPECT_EQ(int(more.kind), 0);
  EXPECT_EQ(int(ds.right), 330);
  EXPECT_EQ(markOf(page.notes[0]), 26);

  // Plain "Coda" waits for an engine coda; a text far along the system is not at its start.
  text16& coda = shortText(u"Coda", 150, 330, 210, 370);
  EXPECT_TRUE(run(TT_FlowControl, coda));
  EXPECT_EQ(int(coda.kind), 0);
  text16& far = shortText(u"D.S.", 1500, 330, 1560, 370);
  EXPECT_FALSE(run(TT_FlowControl, far));
  text16& inside = shortText(u"D.S.", 150, 420, 210, 460);  // within the stave
  EXPECT_FALSE(run(TT_FlowControl, inside));
  text16& later = shortText(u"D.S.", 150, 830, 210, 870);   // the next system's
  EXPECT_TRUE(run(TT_FlowControl, later));
  EXPECT_EQ(int(later.kind), 0);
}

TEST_F(FlowControlTest, EndingsSegnoAndCoda) {
  struct Case {
    std::u16string name;
    int kind, mark;
    std::u16string text;
  };
  const Case cases[] = {{u"ENDING 1.", kKindEnding, 27, u"1."},
                        {u"ENDING", kKindEnding, 27, u""},   // a name too short for a label
                        {u"SEGNO", kKindSegno, 26, u""},
                        {u"XYZ", kKindCoda, 25, u""}};
  for (const Case& c : cases) {
    page.nTexts16 = 0;
    page.notes[0].nAppend = 0;
    text16& t = shortText(engine(c.name), 150, 330, 230, 370, 0, true);
    text16& under = shortText(u"1", 160, 335, 180, 365);
    ASSERT_TRUE(run(TT_FlowControl, t)) << narrow(c.name);
    EXPECT_EQ(int(t.kind), c.kind);
    EXPECT_EQ(str(t), c.text);
    EXPECT_EQ(markOf(page.notes[0]), c.mark);
    EXPECT_EQ(int(under.kind), c.kind == kKindEnding ? 255 : 0);
  }
  // An engine coda takes "To" and "Coda" just left of it as "To Coda".
  page.nTexts16 = 0;
  text16& to = shortText(u"To", 100, 335, 130, 365);
  text16& word = shortText(u"Coda.", 135, 335, 195, 365);
  text16& coda = shortText(engine(u"CODA"), 200, 330, 240, 370, 0, true);
  ASSERT_TRUE(run(TT_FlowControl, coda));
  EXPECT_EQ(str(coda), u"To Coda");
  EXPECT_EQ(int(to.kind), 255);
  EXPECT_EQ(int(word.kind), 255);
}

TEST_F(FlowControlTest, FloatingSymbols) {
  note& head = page.notes[1];
  struct Case {
    std::u16string name;
    int top, bottom;
    bool claimed;
    int kind;
  };
  const Case cases[] = {{u"TRILL", 320, 360, true, 53},
                        {u"TRILL", 400, 440, false, 0},          // lies inside the stave
                        {u"PEDALRELEASE", 520, 560, true, 51},
                        {u"MORDENTLOWER", 320, 360, true, 55},
                        {u"BELL", 520, 560, true, 50}};          // another name: pedal engage
  for (const Case& c : cases) {
    page.nTexts16 = 0;
    head.nAppend = 0;
    text16& t = shortText(engine(c.name, kFloatingSymbolMarker), 590, c.top, 630, c.bottom, 0, true);
    EXPECT_EQ(run(TT_FloatingSymbol, t), c.claimed) << narrow(c.name);
    EXPECT_EQ(int(t.kind), c.kind) << narrow(c.name);
    if (!c.claimed) continue;
    EXPECT_EQ(str(t), u"");
    ASSERT_EQ(int(head.nAppend), 1);
    EXPECT_EQ(int(head.appenditures[0].type), 208 + c.kind - 50);
    EXPECT_EQ(int(head.appenditures[0].top), c.top);
  }
  // A pedal release whose nearest anchor is a clef is refused; an own text longer than 3
  // units over the symbol drops it.
  page.clef(top, 595, kSymTrebleClef);
  page.nTexts16 = 0;
  text16& release = shortText(engine(u"PEDALRELEASE", kFloatingSymbolMarker), 590, 520, 630, 560, 0, true);
  EXPECT_FALSE(run(TT_FloatingSymbol, release));
  text16& trill = shortText(engine(u"TRILL", kFloatingSymbolMarker), 590, 320, 630, 360, 0, true);
  shortText(u"trill", 585, 320, 640, 360);
  EXPECT_TRUE(run(TT_FloatingSymbol, trill));
  EXPECT_EQ(int(trill.kind), 255);
}

TEST_F(TextTypesTest, TextsOverMusicalObjects) {
  const int s = page.addStave(0, 100, 400, 2300);
  struct Case {
    std::u16string text;
    int kind;
    int objectKind;  // 0 own crotchet, 1 small head, 2 engine head, 3 rest, 4 mark 128, 5 mark 144, 6 own minim
    int textKind;    // afterwards
    int objects;     // heads or rests left
  };
  const Case cases[] = {{u"sol", kKindStaff, 0, 255, 1},   // a word over a crotchet: the text goes
                        {u"sol", kKindStaff, 1, kKindStaff, 0},  // over a small head: the head goes
                        {u"xkcd", kKindStaff, 6, 255, 1},  // consonants over a head that is not small
                        {u"xkcd", kKindStaff, 1, kKindStaff, 0},
                        {u"sol", kKindStaff, 6, kKindStaff, 0},  // a longer value than a crotchet
                        {u"sol", kKindStaff, 2, 255, 1},   // a head the engine confirmed
                        {u"C", kKindChord, 3, kKindChord, 0},  // a one-letter chord over a rest
                        {u"C7", kKindChord, 3, kKindChord, 1},
                        {u"...", kKindStaff, 0, 255, 1},   // punctuation only
                        {u"a", kKindTempo, 4, kKindTempo, 1},
                        {u"a", kKindTempo, 5, 255, 1}};
  for (const Case& c : cases) {
    page.nTexts16 = page.nNotes = page.nSymbols = 0;
    page.noteStave.clear();
    page.symbolStave.clear();
    const int y = page.lineY(s, 16);
    if (c.objectKind == 3) {
      page.rest(s, 500, kValueCrotchet).baseBonus = 7;  // the program's own reading
    } else {
      readfix::Head h(s, 500, 16);
      if (c.objectKind == 1) h.small();
      if (c.objectKind == 6) h.minim();
      h.origin(c.objectKind == 2 ? 100 : 6);
      if (c.objectKind >= 4) h.mark(c.objectKind == 4 ? 128 : 144, 20);
      page.head(h);
    }
    text16& t = shortText(c.text, 490, y - 30, 530, y + 30, c.kind);
    TextPass p = pass();
    resolveTextsOverObjects(p);
    EXPECT_EQ(int(t.kind), c.textKind) << narrow(c.text) << c.objectKind;
    EXPECT_EQ(c.objectKind == 3 ? page.nSymbols : page.nNotes, c.objects) << narrow(c.text) << c.objectKind;
  }
}

}  // namespace
