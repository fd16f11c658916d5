/*
 * Checks text comparison, searching, number extraction and character classes. Comparisons follow
 * collation order, so accents, case, width and combining marks each have their own expectation,
 * and results are reduced to a sign where just the direction matters. The character class tests
 * work on single 16-bit units and probe the edges of the accepted ranges. One test changes ICU's
 * default locale for the whole process and has to restore it before it ends.
 */
#include <gtest/gtest.h>

#include <QChar>
#include <unicode/uloc.h>

#include <climits>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"

namespace {

// Reduces a result to -1, 0 or 1, so the tests rely on the direction of an order and not on its
// magnitude.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST(UniCompareCollation, CaseInsensitiveAndCaseSensitiveSets) {
  EXPECT_EQ(_Uni_stricmp(u"Apple", u"apple"), 0);
  EXPECT_EQ(_Uni_stricoll(u"Apple", u"APPLE"), 0);
  EXPECT_NE(_Uni_strcoll(u"Apple", u"apple"), 0);
  EXPECT_EQ(_Uni_strcoll(u"Apple", u"Apple"), 0);

  struct Case {
    const char16_t* a;
    const char16_t* b;
    int insensitive;  // sign of _Uni_stricmp
  } cases[] = {
      {u"apple", u"Banana", -1},
      {u"Zebra", u"apple", 1},
      {u"resume", u"résumé", -1},  // accents still count
      {u"ＡＢＣ", u"abc", 0},      // width does not
      {u"é", u"f", -1},            // by collation, not by code
      {u"", u"a", -1},
      {nullptr, u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(_Uni_stricmp(c.a, c.b)), c.insensitive);
    // Swapping the operands must flip the sign; a sort could not rely on an order that failed
    // this. It also covers null on either side.
    EXPECT_EQ(Sign(_Uni_stricmp(c.b, c.a)), -c.insensitive);
  }
  EXPECT_EQ(Sign(_Uni_strcoll(u"é", u"f")), -1);

  // Precomposed and decomposed forms are alike, whatever the order of the combining marks.
  const char16_t* forms[] = {u"a\u0301\u0323", u"a\u0323\u0301", u"\u1EA1\u0301"};
  for (const char16_t* a : forms)
    for (const char16_t* b : forms) {
      EXPECT_EQ(_Uni_stricmp(a, b), 0);
      EXPECT_EQ(_Uni_strcoll(a, b), 0);
    }
}

TEST(UniCompareCollation, LengthLimitedForms) {
  // Five units compare "Apple" with "APPLE"; the sixth brings in 's' against a space.
  EXPECT_EQ(_Uni_strnicmp(u"Applesauce", u"APPLE pie", 5), 0);
  EXPECT_NE(_Uni_strnicmp(u"Applesauce", u"APPLE pie", 6), 0);
  // A limit beyond both ends is harmless: comparison stops at the terminators.
  EXPECT_EQ(_Uni_strnicmp(u"ab", u"AB", 100), 0);
  EXPECT_NE(_Uni_strncmp(u"Apple", u"apple", 5), 0);
  EXPECT_EQ(_Uni_strncmp(u"Apple", u"Apply", 4), 0);
  EXPECT_EQ(Sign(_Uni_strncmp(u"Apple", u"Apply", 5)), -1);
  EXPECT_EQ(_Uni_strncmp(u"x", u"y", 0), 0);
}

TEST(UniCompareCollation, EightBitTextIsConvertedFirst) {
  // The literals are split because "c" and "C" are hex digits and would be drawn into the escape
  // before them.
  EXPECT_EQ(_stricmp("\xC3\x89" "clair", "\xC3\xA9" "CLAIR"), 0);  // Éclair, éCLAIR
  EXPECT_EQ(Sign(_stricmp("abc", "ABD")), -1);
  EXPECT_EQ(Sign(_stricmp("abd", "ABC")), 1);
  // Six bytes cover "Hello " in both texts; the seventh adds 'w' against 't'.
  EXPECT_EQ(_strnicmp("Hello world", "HELLO there", 6), 0);
  EXPECT_NE(_strnicmp("Hello world", "HELLO there", 7), 0);
  // Cut by bytes: four bytes of "café" leave "caf" and half an é, which is dropped.
  EXPECT_EQ(_strnicmp("caf\xC3\xA9", "CAF", 4), 0);
}

TEST(UniCompareCollation, DefaultOrderCountsCase) {
  EXPECT_NE(UnicodeCompareDefault(u"a", 1, u"A", 1), 0);
  // The lengths rule, not a terminator: with 2 units just "ab" is compared and the differing third
  // letter is ignored.
  EXPECT_EQ(UnicodeCompareDefault(u"abc", 2, u"abd", 2), 0);
  EXPECT_EQ(Sign(UnicodeCompareDefault(u"é", 1, u"f", 1)), -1);
  EXPECT_EQ(Sign(UnicodeCompareDefault(u"b", 1, u"a", 1)), 1);
  EXPECT_EQ(ByteTextOrder("abc", 3, "abc", 3), 0);
  // Compared as raw bytes, 0xC3 would sort after 'f' (0x66). The expected -1 shows that the bytes
  // are decoded and collated.
  EXPECT_EQ(Sign(ByteTextOrder("\xC3\xA9", 2, "f", 1)), -1);
  EXPECT_NE(ByteTextOrder("a", 1, "A", 1), 0);
  EXPECT_EQ(ByteTextOrder("abX", 2, "abY", 2), 0);
}

// The POSIX locale's own collation ranks case first; comparisons must not depend on it.
TEST(UniCompareCollation, PosixLocaleStillIgnoresCase) {
  // Copied into a std::string because the name is needed after the default has been changed.
  std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("en_US_POSIX", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Results are stored first and checked after the locale is restored, so the checks run with the
  // old default back in place.
  int apple = _Uni_stricmp(u"Apple", u"apple");
  int order = _Uni_stricmp(u"apple", u"Banana");
  // ICU functions do nothing when the status passed in already holds an error, so it is reset
  // before the restoring call.
  status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_EQ(apple, 0);
  EXPECT_LT(order, 0);
}

TEST(UniCompareSearch, StringContains) {
  struct Case {
    const char16_t* text;
    const char16_t* word;
    bool caseSensitive;
    bool wholeWord;
    int start;
    bool found;
    int position;
  } cases[] = {
      {u"concatenate", u"cat", true, true, 0, false, -1},
      {u"concatenate", u"cat", true, false, 0, true, 3},
      {u"The cat sat", u"CAT", false, true, 0, true, 4},
      {u"The cat sat", u"CAT", true, false, 0, false, -1},
      {u"cat and cat", u"cat", true, true, 1, true, 8},
      {u"cat", u"cat", true, true, 0, true, 0},
      {u"cat5", u"cat", true, true, 0, true, 0},  // a digit is no letter
      {u"ab", u"abc", false, false, 0, false, -1},
      {u"bobcat", u"cat", true, true, 0, false, -1},
      {u"Tempo: Allegro", u"allegro", false, true, 0, true, 7},
  };
  for (const Case& c : cases) {
    // The position goes in as the start of the search and comes out as the place of the match. In
    // "cat and cat" a start of 1 skips the first word and gives 8. When nothing is found it keeps
    // the start value.
    int position = c.start;
    EXPECT_EQ(stringContains(c.text, c.word, c.caseSensitive, c.wholeWord, &position), c.found)
        << std::u16string(c.text).size() << " " << c.start;
    EXPECT_EQ(position, c.found ? c.position : c.start);
  }
  EXPECT_TRUE(stringContains(u"a cat", u"cat", true, true, nullptr));
}

TEST(UniCompareSearch, IntegersInString) {
  int values[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(integersInString(u"page 12 of 305", values, 5), 2);
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(values[1], 305);
  EXPECT_EQ(values[2], 0);

  // With room for one value, the -99 behind it must survive and the count returned is 1, although
  // the text holds two numbers.
  int one[2] = {0, -99};
  EXPECT_EQ(integersInString(u"page 12 of 305", one, 1), 1);
  EXPECT_EQ(one[0], 12);
  EXPECT_EQ(one[1], -99);

  // Only the first 16 digits of a run count, and the next number starts after the run.
  EXPECT_EQ(integersInString(u"00000000000000421234 7", values, 5), 2);
  // The first 16 digits are fourteen zeros and "42"; the remaining "1234" is skipped and does not
  // become a number of its own.
  EXPECT_EQ(values[0], 42);
  EXPECT_EQ(values[1], 7);

  EXPECT_EQ(integersInString(u"x2147483648y-5 99999999999999999999", values, 5), 3);
  // 2147483648 is one more than an int can hold.
  EXPECT_EQ(values[0], INT_MAX);  // clamped
  EXPECT_EQ(values[1], 5);        // no sign
  EXPECT_EQ(values[2], INT_MAX);

  EXPECT_EQ(integersInString(u"none", values, 5), 0);
  EXPECT_EQ(integersInString(u"1 2", values, 0), 0);
}

TEST(UniCompareClasses, CaseAndLetters) {
  struct Case {
    char16_t unit;
    bool lower, upper, alpha, alnum;
  } cases[] = {
      {u'a', true, false, true, true},  {u'Z', false, true, true, true},  {u'5', false, false, false, true},
      {u' ', false, false, false, false}, {u'é', true, false, true, true}, {u'Ω', false, true, true, true},
      {u'あ', false, false, true, true},  {u'-', false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLowerCase(c.unit), c.lower) << int(c.unit);
    EXPECT_EQ(IsUpperCase(c.unit), c.upper) << int(c.unit);
    EXPECT_EQ(IsAlphabetic(c.unit), c.alpha) << int(c.unit);
    EXPECT_EQ(IsAlphanumeric(c.unit), c.alnum) << int(c.unit);
  }
}

// Case mapping and space separators of single units, as score texts are read: every unit of the
// 16-bit range, surrogates aside, gives what Qt's character tables give.
TEST(UniCompareClasses, UnitCaseAndSpacesAgreeWithQt) {
  // The counter is wider than 16 bits on purpose: a char16_t would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    // A surrogate is half of a pair and no character by itself, so it has no case or class to
    // compare.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char16_t unit = char16_t(c);
    ASSERT_EQ(UnitToUpper(unit), char16_t(QChar::toUpper(c))) << int(c);
    ASSERT_EQ(UnitToLower(unit), char16_t(QChar::toLower(c))) << int(c);
    // QChar::isSpace also accepts control characters such as tab, which are no space separators,
    // so both control ranges are taken out.
    const bool control = c < 32 || (c >= 127 && c <= 159);
    ASSERT_EQ(IsSpaceSeparator(unit), QChar::isSpace(c) && !control) << int(c);
  }
  EXPECT_EQ(UnitToUpper(u'\u00e9'), u'\u00c9');
  // Lower case of U+0130 is i plus a combining dot. One unit cannot hold that, so the input comes
  // back unchanged.
  EXPECT_EQ(UnitToLower(0x0130), 0x0130);  // its lower case takes two units
  EXPECT_EQ(UnitToUpper(0x1F80), 0x1F80);
  EXPECT_EQ(UnitToLower(u'\u03a9'), u'\u03c9');
  EXPECT_TRUE(IsSpaceSeparator(0x00A0));
  EXPECT_FALSE(IsSpaceSeparator(u'\t'));
}

TEST(UniCompareClasses, Vowels) {
  // The lists probe the limits of the accented ranges: 0x0130 counts while 0x0131 does not, and
  // 0x01FF counts while 0x0200 does not.
  const char16_t vowels[] = {u'a', u'E', u'i', u'O', u'u', 0x00C0, 0x00C6, 0x00D8, 0x00DC, 0x00E6,
                             0x00F8, 0x0100, 0x0112, 0x011B, 0x0130, 0x014C, 0x0173, 0x01A0, 0x01FF};
  const char16_t others[] = {u'y', u'b', u'Y', 0x00C7, 0x00D0, 0x00D7, 0x00DD, 0x00E7, 0x00F7,
                             0x0106, 0x0131, 0x0154, 0x0174, 0x019F, 0x0200};
  for (char16_t unit : vowels) EXPECT_TRUE(Uni_isvowel(unit)) << std::hex << int(unit);
  for (char16_t unit : others) EXPECT_FALSE(Uni_isvowel(unit)) << std::hex << int(unit);
}

TEST(UniCompareClasses, CJKCharacters) {
  const char16_t letters[] = {0x1100, 0x2E80, 0x2FD5, 0x3042, 0x30A2, 0x3105, 0x3131, 0x31B7, 0x3200,
                              0x4E00, 0x9FFF, 0xA000, 0xAC00, 0xD7A3, 0xF900, 0xFF21, 0xFFEF};
  // Several entries sit one past a last accepted unit: 0x2FD6 after 0x2FD5, 0x31B8 after 0x31B7,
  // 0xD7A4 after 0xD7A3 and 0xFFF0 after 0xFFEF.
  const char16_t others[] = {u'A', 0x10FF, 0x2FD6, 0x3000, 0x3030, 0x31B8, 0x33FF, 0xA4D0, 0xD7A4, 0xFB00, 0xFFF0};
  for (char16_t unit : letters) {
    EXPECT_TRUE(Uni_isCJKalpha(unit)) << std::hex << int(unit);
    EXPECT_TRUE(Uni_isCJKalnum(unit)) << std::hex << int(unit);
  }
  for (char16_t unit : others) EXPECT_FALSE(Uni_isCJKalnum(unit)) << std::hex << int(unit);
  // These numerals count as alphanumeric but not as letters, the one difference between the two
  // functions tested here.
  for (char16_t numeral : {char16_t(0x3021), char16_t(0x3029), char16_t(0x3038), char16_t(0x303A)}) {
    EXPECT_FALSE(Uni_isCJKalpha(numeral)) << std::hex << int(numeral);
    EXPECT_TRUE(Uni_isCJKalnum(numeral)) << std::hex << int(numeral);
  }
  EXPECT_TRUE(Uni_containsCJKalnum(u"Title 日本"));
  // A single numeral is enough, so the text search follows the alphanumeric test and not the
  // letter test.
  EXPECT_TRUE(Uni_containsCJKalnum(u"\u3025"));
  EXPECT_FALSE(Uni_containsCJKalnum(u"Plain title"));
  EXPECT_FALSE(Uni_containsCJKalnum(nullptr));
}

TEST(UniCompareNames, LeafNameAfterTheLastColon) {
  const struct {
    const char16_t* path;
    const char16_t* leaf;
  } cases[] = {{u"Disc:Folder:File", u"File"}, {u"Disc:Folder:", u""}, {u"File", u"File"}, {u":x", u"x"}};
  for (const auto& c : cases) EXPECT_EQ(std::u16string(Str_LeafName(c.path)), c.leaf);
  const char16_t* path = u"A:B";
  // Comparing pointers shows that the result points into the path that was passed in. It is valid
  // just as long as that path is.
  EXPECT_EQ(Str_LeafName(path), path + 2);
}

TEST(UniCompareNames, ByteOrderIsLeftAlone) {
  char16_t text[] = u"\uFEFFabc";
  // The same pointer comes back and the leading byte order mark stays in the text.
  EXPECT_EQ(correctUnicodeByteOrder(text, 4), text);
  EXPECT_EQ(std::u16string(text), u"\uFEFFabc");
}

}  // namespace
