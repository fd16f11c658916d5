/*
 * Exercises conversion between 16-bit text and bytes, Pascal strings, CFString objects and
 * wide-character buffers, plus small helpers for paths, digits and appending. Most expectations
 * use literal bytes, so an encoding fault shows as a byte difference. Many converters return a
 * pointer to storage they own, and the thread tests pin down how long such a result stays
 * readable. The encoding index checked first (-1 for UTF-8, 0 for Windows Latin 1, 1 for Mac
 * Roman) is the same one passed to DecodeBytes and SymbolAwareToBytes later on. The adaptor tests
 * depend on scope, because text goes back to the caller's buffer when the adaptor is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "support/TestEnv.h"

namespace {

// Building a std::u16string from a null pointer is undefined, so null becomes a visible marker. A
// converter that wrongly returns null then fails its comparison instead of crashing the run.
std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(u"<null>"); }

TEST(TextConvEncodings, IndexesNameTheirEncodings) {
  // Negative indexes other than -1 also mean UTF-8, while 4, just past the last known index, gives
  // the invalid id.
  EXPECT_EQ(GetMacEncoding(-1), kCFStringEncodingUTF8);
  EXPECT_EQ(GetMacEncoding(-7), kCFStringEncodingUTF8);
  EXPECT_EQ(GetMacEncoding(0), kCFStringEncodingWindowsLatin1);
  EXPECT_EQ(GetMacEncoding(1), kCFStringEncodingMacRoman);
  EXPECT_EQ(GetMacEncoding(2), kCFStringEncodingDOSJapanese);
  EXPECT_EQ(GetMacEncoding(3), kCFStringEncodingMacJapanese);
  EXPECT_EQ(GetMacEncoding(4), kCFStringEncodingInvalidId);
  EXPECT_EQ(CurrentCodePage(), kCFStringEncodingUTF8);
}

TEST(TextConvAnsiToUnicode, DecodesKeyboardEncodingOrWindowsLatin1) {
  // The literal is split before "e" because a hex escape swallows every hex digit that follows it;
  // \x9Fe would be read as one oversized value.
  EXPECT_EQ(Text(AnsiToUnicode("Gr\xC3\xB6\xC3\x9F" "e")), u"Größe");
  // With true as second argument the bytes are read as Windows Latin 1, where 0xE9 is é. As UTF-8
  // the same byte would start a three-byte character and "t" could not continue it.
  EXPECT_EQ(Text(AnsiToUnicode("\xE9t\xE9", true)), u"été");
  EXPECT_EQ(Text(AnsiToUnicode("\xE3\x81\x82")), u"あ");
  // Never null: empty for a null text.
  const char16_t* empty = AnsiToUnicode(nullptr);
  // An ASSERT is needed here, since the next line dereferences the pointer.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
}

TEST(TextConvAnsiToUnicode, StopsAtUndecodableBytesButStaysTerminated) {
  // 0xFF never occurs in UTF-8. Decoding ends there, so the valid "cd" behind it is lost too.
  EXPECT_EQ(Text(AnsiToUnicode("ab\xFF" "cd")), u"ab");
  EXPECT_EQ(Text(AnsiToUnicode("caf\xC3")), u"caf");  // cut inside a character
  // 0x80 is a continuation byte with no lead byte before it, so just "x" is left.
  EXPECT_EQ(Text(AnsiToUnicodeAlways("x\x80y")), u"x");
}

TEST(TextConvUnicodeToAnsi, EncodesUtf8WithRoomForThreeBytesPerUnit) {
  EXPECT_EQ(std::string(UnicodeToAnsi(u"Größe")), "Gr\xC3\xB6\xC3\x9F" "e");
  // Every unit of a CJK text takes three bytes; the whole text must come through.
  std::u16string cjk(400, u'\u4E2D');
  // 400 units grow to 1200 bytes, so a buffer sized by the number of units would cut the text.
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "\xE4\xB8\xAD";
  EXPECT_EQ(std::string(UnicodeToAnsi(cjk.c_str())), expected);
  EXPECT_EQ(std::string(UnicodeToLocale(cjk.c_str())), expected);
  // The clef is a surrogate pair: two units become four bytes, which stays within three bytes per
  // unit.
  EXPECT_EQ(std::string(UnicodeToAnsiAlways(u"\U0001D11E clef")), "\xF0\x9D\x84\x9E clef");
  const char* empty = UnicodeToAnsi(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
}

TEST(TextConvUnicodeToAnsi, SingleResultFunctionsGiveNullForNull) {
  // These three pass null through, unlike AnsiToUnicode and UnicodeToAnsi, which answer null with
  // an empty text. Callers have to know which kind they use.
  EXPECT_EQ(UnicodeToLocale(nullptr), nullptr);
  EXPECT_EQ(UnicodeToAnsiAlways(nullptr), nullptr);
  EXPECT_EQ(AnsiToUnicodeAlways(nullptr), nullptr);
  ASSERT_NE(AnsiToUnicodeAlways("ok"), nullptr);
  EXPECT_EQ(Text(AnsiToUnicodeAlways("ok")), u"ok");
}

// Each thread keeps its own result: many threads (more than the sixteen a fixed table could hold)
// convert, then all of them read their results after every other thread has converted again.
TEST(TextConvAnsiToUnicode, ResultsOfOtherThreadsStayValid) {
  constexpr int kThreads = 24;
  std::atomic<int> converted{0};
  std::atomic<int> reconverted{0};
  // Each thread writes its own element without a lock. That works with int elements;
  // std::vector<bool> packs several flags into one word, and neighbouring writes would race.
  std::vector<int> intact(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The other locals are captured
    // by reference and outlive the threads, which are joined before the test ends.
    threads.emplace_back([&, t] {
      std::string mine = "task " + std::to_string(t);
      const char16_t* result = AnsiToUnicode(mine.c_str());
      const char* bytes = UnicodeToAnsi(result);
      // First meeting point: no thread goes on until all 24 have a result, so 24 results exist at
      // the same time.
      ++converted;
      while (converted.load() < kThreads) std::this_thread::yield();
      // The main thread converts meanwhile; so do the other threads, through other functions.
      UnicodeToLocale(u"other");
      // Second meeting point: results are read back after all 24 threads have made another
      // conversion, when shared storage would have been overwritten.
      ++reconverted;
      while (reconverted.load() < kThreads) std::this_thread::yield();
      std::u16string expected(mine.begin(), mine.end());
      // The bytes from UnicodeToAnsi must also have survived this thread's own later call to
      // UnicodeToLocale.
      intact[t] = Text(result) == expected && std::string(bytes) == mine;
    });
  }
  while (converted.load() < kThreads) AnsiToUnicode("main thread");
  // Joining comes before reading intact, as it makes the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(intact[t]) << "thread " << t;
}

TEST(TextConvAnsiToUnicode, OtherThreadsCallsLeaveThisThreadsResult) {
  const char16_t* mine = AnsiToUnicode("mine");
  // The temporary thread is joined at once, so its twenty conversions are over before mine is read
  // again.
  std::thread([] {
    for (int i = 0; i < 20; ++i) AnsiToUnicode("theirs");
  }).join();
  EXPECT_EQ(Text(mine), u"mine");
  EXPECT_EQ(Text(AnsiToUnicode("next")), u"next");
}

TEST(TextConvPascalStrings, ConvertBothWays) {
  // The first byte is the length. It says 5, so the reader must stop after "Hallo" although more
  // text follows.
  const unsigned char hello[] = "\x05Hallo and more";
  EXPECT_EQ(Text(p2cstrnew(hello)), u"Hallo");
  // 255 is the largest length one byte can hold, hence 256 bytes with the length byte.
  unsigned char full[256];
  full[0] = 255;
  for (int i = 1; i <= 255; ++i) full[i] = 'a';
  EXPECT_EQ(Text(p2cstrnew(full)), std::u16string(255, u'a'));
  const unsigned char utf8[] = "\x04" "\xC3\xA9t\xC3\xA9";  // "été" needs five bytes: cut to "é" + "t"
  EXPECT_EQ(Text(p2cstrnew(utf8)), u"ét");
  EXPECT_EQ(Text(p2cstrnew(nullptr)), u"");

  const unsigned char* p = c2pstrnew(u"Grüße");
  // G, r and e take one byte each, ü and ß two each: 3 + 4 = 7.
  ASSERT_EQ(p[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), 7), "Gr\xC3\xBC\xC3\x9F" "e");
  std::u16string longAscii(300, u'x');
  EXPECT_EQ(c2pstrnew(longAscii.c_str())[0], 255);
  // 200 two-byte characters: 255 bytes would end inside a character, so 254 are kept.
  std::u16string accents(200, u'é');
  p = c2pstrnew(accents.c_str());
  ASSERT_EQ(p[0], 254);
  // Bytes 253 and 254 are the two halves of the 127th é, which shows that the cut falls between
  // characters.
  EXPECT_EQ(p[253], 0xC3);
  EXPECT_EQ(p[254], 0xA9);
  EXPECT_EQ(c2pstrnew(nullptr)[0], 0);
}

TEST(TextConvCoreFoundation, StringsRoundTripAndCopiesStopAt511Units) {
  CFStringRef string = TCHAR2CFnew(u"Grüße 𝄞");
  ASSERT_NE(string, nullptr);
  // Length counts UTF-16 units: five letters, a space and two surrogates for the clef make 8.
  EXPECT_EQ(CFStringGetLength(string), 8);
  EXPECT_EQ(Text(CF2TCHARnew(string)), u"Grüße 𝄞");
  // The string made by TCHAR2CFnew is released by its user. Text has already copied the converted
  // units by then.
  CFRelease(string);

  std::u16string text;
  // Cycling through the alphabet makes a shifted or repeated block visible, which a run of one
  // letter would hide.
  for (int i = 0; i < 600; ++i) text += char16_t(u'A' + i % 26);
  string = TCHAR2CFnew(text.c_str());
  EXPECT_EQ(CFStringGetLength(string), 600);
  EXPECT_EQ(Text(CF2TCHARnew(string)), text.substr(0, 511));
  CFRelease(string);
  EXPECT_EQ(Text(CF2TCHARnew(nullptr)), u"");
}

TEST(TextConvMacChars, MapsOnlyBytesAboveBF) {
  unsigned char bytes[256];
  // Each byte starts equal to its index, so afterwards bytes[b] is what b was mapped to.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
  ConvertPCCharsToMac(bytes, 256);
  for (int i = 0; i < 0xC0; ++i) ASSERT_EQ(bytes[i], i);
  EXPECT_EQ(bytes[0xE9], 0x8E);  // é
  EXPECT_EQ(bytes[0xC0], 0xCB);  // À
  EXPECT_EQ(bytes[0xFF], 0xD8);  // ÿ
  // Characters Mac Roman lacks get plain stand-ins.
  const struct { int from; char to; } standIns[] = {{0xD0, 'D'}, {0xD7, 'x'}, {0xDD, 'Y'}, {0xDE, 'P'},
                                                    {0xF0, '8'}, {0xF7, '/'}, {0xFD, 'y'}, {0xFE, 'p'}};
  for (const auto& s : standIns) EXPECT_EQ(bytes[s.from], static_cast<unsigned char>(s.to)) << s.from;
  unsigned char part[3] = {0xE9, 0xE9, 0xE9};
  ConvertPCCharsToMac(part, 2);
  EXPECT_EQ(part[2], 0xE9);  // beyond the count
}

// The table agrees with the Mac Roman encoding for every character Mac Roman has.
TEST(TextConvMacChars, AgreesWithMacRomanWhereItHasTheCharacter) {
  const int standIns[] = {0xD0, 0xD7, 0xDD, 0xDE, 0xF0, 0xF7, 0xFD, 0xFE};
  for (int byte = 0xC0; byte <= 0xFF; ++byte) {
    if (std::find(std::begin(standIns), std::end(standIns), byte) != std::end(standIns)) continue;
    char16_t unit = char16_t(byte);  // Windows Latin 1 equals Unicode from 0xC0 on
    char mac = 0;
    ASSERT_EQ(SymbolAwareToBytes(&unit, 1, 1, &mac, 1), 1u);
    // The table starts at 0xC0, so 0xE9 is looked up at entry 41.
    EXPECT_EQ(macchars[byte - 0xC0], static_cast<unsigned char>(mac)) << std::hex << byte;
  }
}

TEST(TextConvDecodeBytes, DecodesEachEncodingAndRejectsBadBytes) {
  struct Case {
    const char* bytes;
    int index;
    std::u16string expected;
  } cases[] = {
      {"\xE9t\xE9", 0, u"été"},  {"\x8E\x9A", 1, u"éö"},   {"\x82\xA0\x93\xFA", 2, u"あ日"},
      {"\x82\xA0", 3, u"あ"},    {"\xC3\xA9", -1, u"é"},     {"", -1, u""},
  };
  for (const Case& c : cases) {
    // The old content proves that success replaces the output instead of appending to it.
    std::u16string out = u"old";
    EXPECT_TRUE(DecodeBytes(c.bytes, std::strlen(c.bytes), c.index, out)) << c.index;
    EXPECT_EQ(out, c.expected) << c.index;
  }
  // A bad byte, a character cut in half and an unknown index each return false and must leave the
  // output as it was.
  std::u16string out = u"unchanged";
  EXPECT_FALSE(DecodeBytes("a\xFF", 2, -1, out));
  EXPECT_FALSE(DecodeBytes("\xC3", 1, -1, out));
  EXPECT_FALSE(DecodeBytes("abc", 3, 9, out));
  EXPECT_EQ(out, u"unchanged");
}

TEST(TextConvSymbolAware, SymbolUnitsBecomeTheirLowByteBetweenConvertedRuns) {
  struct Case {
    std::u16string text;
    int index;
    std::string expected;
  } cases[] = {
      {u"abc\uF041de", -1, "abcAde"},
      {u"éèê\uF041üö", 0, "\xE9\xE8\xEA\x41\xFC\xF6"},
      {u"éèê\uF041üö", -1, "\xC3\xA9\xC3\xA8\xC3\xAA\x41\xC3\xBC\xC3\xB6"},
      {u"\uF0E9\uF000x", 1, std::string("\xE9\x00x", 3)},
      {u"aあb", 1, "a?b"},         // Mac Roman lacks the character
      {u"日本\uF020", 2, "\x93\xFA\x96\x7B "},
  };
  for (const Case& c : cases) {
    char dest[64];
    size_t written = SymbolAwareToBytes(c.text.data(), c.text.size(), c.index, dest, sizeof dest);
    EXPECT_EQ(std::string(dest, written), c.expected) << c.index;
    // A null destination with capacity 0 measures: the return value is the size the whole text
    // needs.
    EXPECT_EQ(SymbolAwareToBytes(c.text.data(), c.text.size(), c.index, nullptr, 0), c.expected.size());
  }
}

TEST(TextConvSymbolAware, NothingBeyondTheCapacityAndNoSplitCharacters) {
  const std::u16string text = u"aé\uF041b";
  char dest[8];
  // The filler exposes any byte written past the returned count, a terminator included.
  std::memset(dest, '#', sizeof dest);
  // é needs two bytes and is left out whole; the symbol byte still fits.
  EXPECT_EQ(SymbolAwareToBytes(text.data(), text.size(), -1, dest, 2), 2u);
  EXPECT_EQ(std::string(dest, 3), "aA#");
  EXPECT_EQ(SymbolAwareToBytes(text.data(), text.size(), -1, dest, 3), 3u);  // no byte left for the symbol
  EXPECT_EQ(SymbolAwareToBytes(text.data(), text.size(), -1, dest, 4), 4u);
  // Capacity 4 holds a (1), é (2) and the symbol byte (1); b no longer fits.
  EXPECT_EQ(std::string(dest, 4), "a\xC3\xA9" "A");
  EXPECT_EQ(dest[4], '#');
  EXPECT_EQ(SymbolAwareToBytes(text.data(), text.size(), -1, nullptr, 0), 5u);
  EXPECT_EQ(SymbolAwareToBytes(nullptr, 3, -1, dest, 8), 0u);
}

TEST(TextConvStat, StatsAUtf8PathAndFailsForAMissingOne) {
  std::filesystem::path folder = testenv::MakeTempFolder("stat");
  // The braces below destroy the stream, which flushes the five bytes before the size is checked.
  std::filesystem::path file = folder / "\xC3\x9C" "ber \xE6\x97\xA5.txt";
  { std::ofstream(file) << "12345"; }
  std::u16string path;
  ASSERT_TRUE(DecodeBytes(file.c_str(), std::strlen(file.c_str()), -1, path));
  struct stat st {};
  ASSERT_EQ(Uni_stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(Uni_stat((path + u"x").c_str(), &st), -1);
  EXPECT_EQ(Uni_stat(nullptr, &st), -1);
}

TEST(TextConvStrlen, CountsUnitsAndNull) {
  EXPECT_EQ(Uni_strlen(nullptr), 0u);
  EXPECT_EQ(Uni_strlen(u""), 0u);
  EXPECT_EQ(Uni_strlen(u"𝄞ab"), 4u);
}

TEST(TextConvAdaptors, InputCopiesEachUnitIntoAnElement) {
  const char16_t text[] = u"aé€\uFFFF";
  FourByteWcharInput whole(text);
  ASSERT_NE(whole.Get(), nullptr);
  // Four units become four elements; U+FFFF must arrive as 0xFFFF and not be taken for an end mark
  // or sign-extended.
  EXPECT_EQ(std::wcslen(whole.Get()), 4u);
  EXPECT_EQ(std::wcscmp(whole.Get(), L"a\u00E9\u20AC\uFFFF"), 0);

  FourByteWcharInput part(u"abcdef", 3);
  EXPECT_EQ(std::wcscmp(part.Get(), L"abc"), 0);
  EXPECT_EQ(FourByteWcharInput(nullptr).Get(), nullptr);
}

TEST(TextConvAdaptors, OutputCopiesBackUpToTheCapacity) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'Z');
  {
    // The block ends the adaptor's life, and its destruction copies the text back, so buffer is
    // checked after the brace.
    FourByteWcharOutput out(buffer, 5);
    EXPECT_EQ(out.Capacity(), 5);
    std::wcsncpy(out.Get(), L"123456789", 5);  // fills the capacity without a terminator
  }
  EXPECT_EQ(std::u16string(buffer, 8), u"12345ZZZ");

  {
    FourByteWcharOutput out(buffer, 8);
    std::swprintf(out.Get(), 8, L"%d\u00E9", 42);
  }
  EXPECT_EQ(std::u16string(buffer, 4), std::u16string(u"42é\0", 4));
  EXPECT_EQ(buffer[4], u'5');  // nothing after the terminator is touched

  // A capacity of 0 selects the default of 2048. The buffer has just 8 units, so nothing is
  // written through this adaptor.
  FourByteWcharOutput defaulted(buffer, 0);
  EXPECT_EQ(defaulted.Capacity(), 2048);
  { FourByteWcharOutput none(nullptr, 4); std::wcscpy(none.Get(), L"abc"); }
}

TEST(TextConvAdaptors, InputOutputStartsFromTheBufferText) {
  char16_t buffer[10] = u"abc";
  {
    FourByteWcharInputOutput io(buffer, 10);
    EXPECT_EQ(std::wcscmp(io.Get(), L"abc"), 0);
    // wcscat looks for the end of the existing text, so the adaptor must have copied the
    // terminator as well.
    std::wcscat(io.Get(), L"dé");
  }
  EXPECT_EQ(std::u16string(buffer), u"abcdé");
  {
    FourByteWcharInputOutput io(buffer, 0);  // the text with its terminator, capacity 2048
    EXPECT_EQ(io.Capacity(), 2048);
    io.Get()[0] = L'X';
  }
  EXPECT_EQ(std::u16string(buffer), u"Xbcdé");
}

// AppendText keeps the buffer terminated: it appends what fits in `units` with the terminator
// and never writes past the buffer (a guard unit after it stays untouched).
TEST(TextConvAppendText, AppendsWhatFitsAndStaysTerminated) {
  struct Case {
    const char16_t* start;
    const char16_t* more;
    size_t units;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", u"Dir", 8, u"Dir"},       {u"ab", u"cd", 8, u"abcd"},      {u"ab", u"cdefgh", 5, u"abcd"},
      {u"abcd", u"e", 5, u"abcd"},    {u"ab", u"", 5, u"ab"},          {u"", u"abc", 1, u""},
  };
  for (const Case& c : cases) {
    // The largest units value is 8, so the ninth element leaves room for a guard at buffer[units].
    char16_t buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The extra 1 copies the terminator, which AppendText needs to find the end. With "ab" and 5
    // units, two more units fit before the new terminator, giving "abcd".
    std::copy(c.start, c.start + std::char_traits<char16_t>::length(c.start) + 1, buffer);
    AppendText(buffer, c.more, c.units);
    EXPECT_EQ(std::u16string(buffer), c.expected) << "units " << c.units;
    EXPECT_EQ(buffer[c.units], u'#') << "units " << c.units;
  }
}

TEST(TextConvIsDigit, OnlyTheTenDigits) {
  EXPECT_TRUE(IsDigit(u'0'));
  EXPECT_TRUE(IsDigit(u'9'));
  // '/' and ':' are the direct neighbours of '0' and '9', so they catch a range check that is off
  // by one.
  EXPECT_FALSE(IsDigit(u'/'));
  EXPECT_FALSE(IsDigit(u':'));
  EXPECT_FALSE(IsDigit(u'\uFF11'));  // fullwidth one
  EXPECT_FALSE(IsDigit(u'\u0661'));  // Arabic-Indic one
}

}  // namespace
