/*
 * Checks the host's CFString functions: decoding bytes, encoding into a limited buffer, and
 * reference counting. Text goes in and out as UTF-16 units through two small helpers, so expected
 * values can be written as u"" literals. Lengths and ranges count units while buffer sizes count
 * bytes, and the expected numbers depend on keeping the two apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/CoreFoundation.h"

namespace {

CFStringRef MakeString(const std::u16string& text) {
  std::basic_string<UniChar> units(text.begin(), text.end());
  return CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), CFIndex(units.size()));
}

// The buffer is sized in UTF-16 units, so a clef outside the basic plane fills two places.
std::u16string Units(CFStringRef string) {
  std::basic_string<UniChar> units(size_t(CFStringGetLength(string)), 0);
  CFStringGetCharacters(string, CFRangeMake(0, CFIndex(units.size())), units.data());
  return std::u16string(units.begin(), units.end());
}

TEST(CoreFoundationStrings, CreateFromBytesDecodesOrRefuses) {
  struct Case {
    std::string bytes;
    CFStringEncoding encoding;
    std::u16string expected;
  } cases[] = {
      {"\xE9t\xE9", kCFStringEncodingWindowsLatin1, u"été"},
      {"\x8E\xA5", kCFStringEncodingMacRoman, u"é•"},
      {"\x82\xA0", kCFStringEncodingDOSJapanese, u"あ"},
      {"\x82\xA0", kCFStringEncodingMacJapanese, u"あ"},
      {"\xF0\x9D\x84\x9E", kCFStringEncodingUTF8, u"𝄞"},
      {"", kCFStringEncodingUTF8, u""},
  };
  for (const Case& c : cases) {
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                 CFIndex(c.bytes.size()), c.encoding, false);
    // A null string ends the test here, before Units would use it.
    ASSERT_NE(string, nullptr) << c.encoding;
    EXPECT_EQ(Units(string), c.expected);
    CFRelease(string);
  }
  // 0xC3 opens a two-byte UTF-8 sequence, but 'b' is no continuation byte, so the whole string is
  // refused.
  const uint8_t bad[] = {'a', 0xC3, 'b'};
  EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bad, 3, kCFStringEncodingUTF8, false), nullptr);
  // Only the valid 'a' is passed, which leaves the encoding as the one reason to refuse.
  EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, bad, 1, kCFStringEncodingInvalidId, false), nullptr);
}

TEST(CoreFoundationStrings, GetBytesStopsOrSubstitutesAndNeverSplits) {
  CFStringRef string = MakeString(u"aあ𝄞b");  // 1 + 1 + 2 + 1 units
  ASSERT_EQ(CFStringGetLength(string), 5);
  uint8_t buffer[16];
  CFIndex used = -1;

  // UTF-8: everything converts.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 16, &used), 5);
  // 1 + 3 + 4 + 1 bytes, while the return value counts the 5 units.
  EXPECT_EQ(used, 9);
  // Only room for 'a' and the three bytes of あ: the clef is not split.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 6, &used), 2);
  // Two of the six bytes stay unused, as the clef needs four.
  EXPECT_EQ(used, 4);
  // Counting only.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(1, 3), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 3);
  // With no buffer the size limit of 0 is not applied: 3 bytes for あ and 4 for the clef.
  EXPECT_EQ(used, 7);

  // Mac Roman lacks あ and the clef: strict conversion stops, lossy conversion substitutes.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingMacRoman, 0, false, buffer, 16, &used), 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingMacRoman, '?', false, buffer, 16, &used), 5);
  // The clef's two units give a single '?', so 5 units become 4 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(used)), "a??b");
  CFRelease(string);

  // An unpaired surrogate is no text in UTF-8.
  string = MakeString(std::u16string(u"x") + char16_t(0xD800) + u"y");
  // 0xD800 is a high surrogate with no low one after it; it counts as one unit and takes one
  // substitute.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingUTF8, '?', false, buffer, 16, &used), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(used)), "x?y");
  CFRelease(string);
}

TEST(CoreFoundationStrings, RetainKeepsTheStringUntilTheLastRelease) {
  CFStringRef string = MakeString(u"kept");
  // Creation gave the first reference and this adds a second, so two releases are needed.
  EXPECT_EQ(CFRetain(string), string);
  CFRelease(string);
  EXPECT_EQ(Units(string), u"kept");  // still held once
  CFRelease(string);
  // A null reference must be accepted by both calls, and retaining it gives null back.
  CFRelease(nullptr);
  EXPECT_EQ(CFRetain(nullptr), nullptr);
}

}  // namespace
