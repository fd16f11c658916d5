/*
 * Checks the printf family for 16-bit text: which specifications are converted, which are left as
 * written, and how output is cut to the caller's size. The helpers Format and CallVsprintf wrap
 * the functions, and Format adds a guard behind the size on each call. AlertRecorder captures the
 * alerts raised for unsupported specifications, so tests can require one or none. The last tests
 * cover the stream function and the two number writers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "support/AlertRecorder.h"

namespace {

bool MentionsUnsupportedFormat(const std::vector<testenv::RecordedAlert>& alerts) {
  // Looks for the phrase inside each text, so whatever else an alert says does not matter.
  for (const testenv::RecordedAlert& alert : alerts)
    if (alert.text.find(u"Unsupported Format passed in to ") != std::u16string::npos) return true;
  return false;
}

template <typename... Args>
std::u16string Format(size_t size, const char16_t* format, Args... args) {
  // Four spare units follow the size. dest[size] must still be '#' afterwards, which shows a write
  // of even one unit too many.
  std::vector<char16_t> dest(size + 4, u'#');
  _Uni_sprintf(dest.data(), size, format, args...);
  EXPECT_EQ(dest[size], u'#') << "wrote past the size";
  return std::u16string(dest.data());
}

// A va_list can be made only inside a variadic function, so this wrapper builds one for
// _Uni_vsprintf.
int CallVsprintf(char16_t* dest, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = _Uni_vsprintf(dest, size, format, args);
  va_end(args);
  return result;
}

TEST(UniPrintfConversions, NumbersGoThroughTheLibraryTextIsCopied) {
  testenv::AlertRecorder alerts;
  EXPECT_EQ(Format(64, u"%d items", 3), u"3 items");
  EXPECT_EQ(Format(64, u"%5.1f", 2.5), u"  2.5");
  EXPECT_EQ(Format(64, u"[%-6d|%+i|%05d]", 42, 7, -12), u"[42    |+7|-0012]");
  EXPECT_EQ(Format(64, u"%04x %X %o %u", 0x1a, 0xBEEFu, 8, -1), u"001a BEEF 10 4294967295");
  EXPECT_EQ(Format(64, u"%.3e|%g|%E", 1234.56, 0.25, 1.0), u"1.235e+03|0.25|1.000000E+00");
  EXPECT_EQ(Format(64, u"%-10s|", u"Größe"), u"Größe|");  // width ignored for text
  // Precision and width have no effect on text: %.2s still gives six letters and %5c no padding.
  EXPECT_EQ(Format(64, u"%.2s|%5c|", u"abcdef", int(u'é')), u"abcdef|é|");
  EXPECT_EQ(Format(64, u"%c", 0x10041), u"A");  // low 16 bits
  EXPECT_EQ(Format(64, u"%ls and %lc", u"text", int(u'x')), u"text and x");
  EXPECT_EQ(Format(64, u"[%s]", static_cast<const char16_t*>(nullptr)), u"[]");
  EXPECT_EQ(Format(64, u"%x|%s|%d", 255, u"日本", -7), u"ff|日本|-7");
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(UniPrintfConversions, PointerAndCount) {
  int marker = 0;
  std::u16string pointer = Format(64, u"%p", static_cast<void*>(&marker));
  char expected[32];
  // The printed form of a pointer is up to the C library, so the expected text is taken from the
  // library itself.
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&marker));
  EXPECT_EQ(pointer, std::u16string(expected, expected + std::strlen(expected)));

  int count = -1;
  EXPECT_EQ(Format(64, u"abc%n|%d", &count, 5), u"abc|5");
  // %n stores the number of units written so far, here the three of "abc", and prints nothing
  // itself.
  EXPECT_EQ(count, 3);
}

TEST(UniPrintfPlainText, PercentSignsAndUnfinishedSpecificationsStayAsWritten) {
  testenv::AlertRecorder alerts;
  // "%%" stays two signs, unlike in standard printf, and takes no argument, so %d still gets the
  // 4.
  EXPECT_EQ(Format(64, u"100%% sure %d", 4), u"100%% sure 4");
  EXPECT_EQ(Format(64, u"tail %5"), u"tail %5");
  EXPECT_EQ(Format(64, u"%"), u"%");
  EXPECT_EQ(Format(64, u""), u"");
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(UniPrintfUnsupported, AlertsSkipsOneArgumentAndKeepsTheText) {
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {u"%ld then %d", u"%ld then 7"},
      {u"%hd then %d", u"%hd then 7"},
      {u"%S then %d", u"%S then 7"},
      {u"%a then %d", u"%a then 7"},
      {u"%*d then %d", u"%*d then 7"},   // a '*' would read a second argument
      {u"%1$d then %d", u"%1$d then 7"}, // so would a position
  };
  for (const Case& c : cases) {
    testenv::AlertRecorder alerts;
    // The first specification stays as text but uses up the 5, so the following %d prints 7.
    // Without that skip, later conversions would read the wrong arguments.
    EXPECT_EQ(Format(64, c.format, 5, 7), c.expected);
    EXPECT_EQ(alerts.Shown().size(), 1u) << std::string(c.format, c.format + 3);
    EXPECT_TRUE(MentionsUnsupportedFormat(alerts.Shown()));
  }
  // The skipped argument of a floating conversion is a double.
  testenv::AlertRecorder alerts;
  // Floating arguments are passed differently from integers, so 2.5 has to be skipped as a double
  // for 7 and 8 to be read correctly.
  EXPECT_EQ(Format(64, u"%*f then %d %d", 2.5, 7, 8), u"%*f then 7 8");
  EXPECT_EQ(alerts.Shown().size(), 1u);
}

TEST(UniPrintfConversions, OtherPunctuationGoesToTheLibraryAsWritten) {
  testenv::AlertRecorder alerts;
  // The C library prints a specification it does not know as written; ours takes its argument.
  EXPECT_EQ(Format(64, u"%,d|%d", 5, 7), u"%,d|7");
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(UniPrintfLimits, OutputNeverExceedsTheSize) {
  // The size includes the terminator: 5 leaves room for four units.
  EXPECT_EQ(Format(5, u"%s", u"abcdefgh"), u"abcd");
  EXPECT_EQ(Format(4, u"%d", 123456), u"123");
  EXPECT_EQ(Format(8, u"%30d", 5), u"       ");  // the library's text is cut too
  // Exact fit: five units and the terminator fill all six.
  EXPECT_EQ(Format(6, u"ab%dcd", 1), u"ab1cd");
  EXPECT_EQ(Format(1, u"abc"), u"");
  // The walk stops at `size` units of the format.
  EXPECT_EQ(Format(4, u"abcdefgh%d", 1), u"abc");
  char16_t untouched[2] = {u'#', u'#'};
  // With size 0 not even a terminator may be written, because there is no room for one.
  EXPECT_EQ(fb_swprintf(untouched, 0, u"abc"), 0);
  EXPECT_EQ(untouched[0], u'#');
}

TEST(UniPrintfLimits, FbSwprintfFormatsLikeUniSprintf) {
  char16_t dest[32];
  // The return value counts the units of "n=12" without the terminator.
  EXPECT_EQ(fb_swprintf(dest, 32, u"%s=%d", u"n", 12), 4);
  EXPECT_EQ(std::u16string(dest), u"n=12");
}

TEST(UniPrintfMessages, VsprintfAcceptsStringAndCharacterPlaceholders) {
  testenv::AlertRecorder alerts;
  char16_t dest[100];
  CallVsprintf(dest, 100, u"File %s, key %c, %d%%", u"Score.ksc", int(u'Q'), 3);
  EXPECT_EQ(std::u16string(dest), u"File Score.ksc, key Q, 3%%");
  EXPECT_TRUE(alerts.Shown().empty());
  // The caller's size is honoured.
  char16_t small[8];
  std::fill(std::begin(small), std::end(small), u'#');
  // Size 6 gives the four letters of "text", one space and the terminator.
  CallVsprintf(small, 6, u"%s and more", u"text");
  EXPECT_EQ(std::u16string(small), u"text ");
  EXPECT_EQ(small[6], u'#');
  // A format longer than 511 units is cut.
  std::u16string longFormat(600, u'z');
  std::vector<char16_t> big(700, u'#');
  // The destination has 700 units, so the limit of 511 comes from the format and not from the
  // buffer.
  EXPECT_EQ(CallVsprintf(big.data(), big.size(), longFormat.c_str()), 511);
  EXPECT_EQ(std::u16string(big.data()), std::u16string(511, u'z'));
}

TEST(UniPrintfMessages, ConvertToLongStringArgumentInsertsL) {
  struct Case {
    std::u16string format;
    size_t capacity;
    std::u16string expected;
  } cases[] = {
      {u"%s%c%d", 512, u"%ls%lc%d"},
      {u"a %s b %c", 512, u"a %ls b %lc"},
      {u"%ls %5s", 512, u"%ls %5s"},   // only a directly following s or c
      {u"%s%s%s", 8, u"%ls%s%s"},     // stops once the length reaches capacity - 1
      {u"%s%s", 6, u"%ls%s"},
      {u"%s", 3, u"%s"},              // already at capacity - 1: unchanged
      {u"%s", 4, u"%ls"},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buffer(c.capacity + 2, u'#');
    std::copy(c.format.begin(), c.format.end(), buffer.begin());
    buffer[c.format.size()] = 0;
    // Each insertion makes the text one unit longer. "%s%s%s" has 6 units, so with capacity 8 one
    // insertion reaches 7 and the other two placeholders stay as they are.
    ConvertToLongStringArgument(buffer.data(), c.capacity);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.capacity], u'#');
  }
}

TEST(UniPrintfStreams, WriteNothing) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fb_fwprintf(stream, u"%d", 5), -1);
  EXPECT_EQ(std::ftell(stream), 0);
  std::fclose(stream);
}

TEST(UniPrintfNumbers, IntToString) {
  const struct {
    int value;
    // INT_MIN matters because negating it does not fit in an int.
    const char16_t* expected;
  } cases[] = {{0, u"0"}, {7, u"7"}, {1000, u"1000"}, {INT_MAX, u"2147483647"}, {-17, u"-17"},
               {INT_MIN, u"-2147483648"}};
  for (const auto& c : cases) {
    char16_t dest[16];
    std::fill(std::begin(dest), std::end(dest), u'#');
    IntToString(dest, c.value);
    EXPECT_EQ(std::u16string(dest), c.expected);
  }
}

TEST(UniPrintfNumbers, HexIntToString) {
  const struct {
    int value;
    // The output always has four digits. Values that need more, and negative ones, become ffff.
    const char16_t* expected;
  } cases[] = {{0x1234, u"1234"}, {10, u"000a"}, {0, u"0000"}, {0xFFFF, u"ffff"},
               {0xABCD, u"abcd"}, {0x10000, u"ffff"}, {-1, u"ffff"}, {INT_MIN, u"ffff"}};
  for (const auto& c : cases) {
    // Four digits and the terminator use five units; the sixth is the guard.
    char16_t dest[6];
    std::fill(std::begin(dest), std::end(dest), u'#');
    HexIntToString(dest, c.value);
    EXPECT_EQ(std::u16string(dest), c.expected);
    EXPECT_EQ(dest[5], u'#');
  }
}

}  // namespace
