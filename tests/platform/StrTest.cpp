/*
 * Checks the string class for 16-bit and 8-bit text, mostly running the same cases through String
 * and AnsiString. A string is a handle to a reference-counted body: copying shares the body,
 * editing gives the edited string a new one, and empty results use one static blank body per unit
 * type. Several tests therefore compare body pointers, not just text, to show that no needless
 * copy was made. Later tests cover conversion between encodings, resource texts with numbered
 * inserts, and the growing list that supplies such inserts. The resource tests write their own
 * message file and point the process-wide resources folder at it, then reset that folder
 * afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/ResId.h"
#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "host/resources/HostResources.h"
#include "support/TestEnv.h"

namespace {

// Copies exactly Length() units instead of stopping at a zero, so a wrong length shows up as a
// text mismatch.
std::u16string U(const BasicString<char16_t>& s) { return std::u16string(s.Text(), size_t(s.Length())); }
std::string B(const BasicString<char>& s) { return std::string(s.Text(), size_t(s.Length())); }

// A typed null picks the text constructor. A bare nullptr could equally mean a pointer to a body.
const char16_t* kNullText = nullptr;

// ---------------------------------------------------------------------------------------------
// Bodies, sharing and construction

TEST(StrBody, SameTextInSeparateBodiesIsEqual) {
  String a(u"Allegro"), b(u"Allegro"), c(u"Allegra");
  // The texts match but the bodies differ, so equality has to compare the contents when the
  // pointers are unequal.
  EXPECT_NE(a.GetBody(), b.GetBody());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
  String copy = a;
  EXPECT_EQ(copy.GetBody(), a.GetBody());
  EXPECT_TRUE(copy == a);
}

TEST(StrBody, CopiesShareOneCountedBody) {
  String a(u"Adagio");
  EXPECT_EQ(a.GetBody()->m_RefCount.load(), 1);
  {
    String b = a;
    String c;
    // Assignment drops the blank body that c held and joins the shared one, which makes three
    // holders: a, b and c.
    c = b;
    EXPECT_EQ(a.GetBody()->m_RefCount.load(), 3);
    c = c;  // self-assignment changes nothing
    EXPECT_EQ(a.GetBody()->m_RefCount.load(), 3);
  }
  EXPECT_EQ(a.GetBody()->m_RefCount.load(), 1);
}

TEST(StrBody, OperationsNeverChangeASharedBody) {
  String a(u"ab");
  String b = a;
  // b still holds the old body, so appending must give a a new one. Writing in place would change
  // b too.
  a += u"c";
  a += u'd';
  EXPECT_EQ(U(a), u"abcd");
  EXPECT_EQ(U(b), u"ab");
  EXPECT_EQ(U(b.ToUpper()), u"AB");
  EXPECT_EQ(U(b), u"ab");
}

TEST(StrBody, EmptyTextsShareTheStaticBlankBody) {
  const auto* blank = String::Empty().GetBody();
  EXPECT_TRUE(blank->m_Static);
  EXPECT_EQ(blank->m_Length, 0u);
  EXPECT_EQ(blank->m_Data[0], u'\0');
  EXPECT_EQ(String().GetBody(), blank);
  EXPECT_EQ(String(kNullText).GetBody(), blank);
  // A length of 0 takes no units whatever text is given, so it ends at the blank body like a null
  // text.
  EXPECT_EQ(String(u"abc", 0).GetBody(), blank);
  EXPECT_EQ(String(u'x', 0).GetBody(), blank);
  EXPECT_EQ(AnsiString().GetBody(), AnsiString::Empty().GetBody());
  // The two unit types have different body types and so need a blank body each.
  EXPECT_NE(static_cast<const void*>(AnsiString::Empty().GetBody()), static_cast<const void*>(blank));
}

TEST(StrBody, LengthAndHashFollowTheTextUpToTheFirstZero) {
  // Five units are offered, but the zero at index 2 ends the text, so neither the length nor the
  // hash sees "cd".
  String cut(u"ab\0cd", 5);
  EXPECT_EQ(cut.Length(), 2);
  // The hash is the exclusive or of the units: 0x61 ^ 0x62 = 3. It ignores order, so equal hashes
  // do not prove equal texts.
  EXPECT_EQ(cut.Hash(), int32_t(u'a' ^ u'b'));
  EXPECT_EQ(String(u"ab").Hash(), cut.Hash());
  EXPECT_EQ(String(u"abcdef", 3).Length(), 3);
  // A length of -1 means up to the terminator.
  EXPECT_EQ(String(u"abcdef", -1).Length(), 6);
  // 16-bit units are zero-extended, bytes sign-extended.
  EXPECT_EQ(String(u"\u00e9").Hash(), 0xE9);
  EXPECT_EQ(String(u"\uffff").Hash(), 0xFFFF);
  EXPECT_EQ(AnsiString("\xC3\xA9").Hash(), int32_t(0xFFFFFFC3u ^ 0xFFFFFFA9u));
  // Both bytes extend to 0xFFFFFFxx and the high bits cancel, leaving 0xC3 ^ 0xA9 = 0x6A. An odd
  // number of such bytes would leave a negative hash.
  EXPECT_EQ(AnsiString("\xC3\xA9").Hash(), 0x6A);
}

TEST(StrBody, RepeatedUnitAndPositionAccess) {
  String dashes(u'-', 3);
  EXPECT_EQ(U(dashes), u"---");
  EXPECT_EQ(dashes.At(2), u'-');
  // Positions outside the text, the one just past its end included, read as zero, so callers can
  // scan without a length check.
  EXPECT_EQ(dashes.At(3), u'\0');
  EXPECT_EQ(dashes.At(-1), u'\0');
  EXPECT_EQ(B(AnsiString('x', 2)), "xx");
}

TEST(StrBody, AdoptsBodiesAndOwnedBuffers) {
  // A new body has room for text but length 0. The caller writes the units and their terminator,
  // and the string measures them when it adopts the body.
  auto* body = P_BasicString<char16_t>::Create(8u);
  EXPECT_TRUE(body->m_Inline);
  EXPECT_EQ(body->m_Length, 0u);
  std::memcpy(body->m_Data, u"Largo", 6 * sizeof(char16_t));
  String adopted(body);
  EXPECT_EQ(adopted.GetBody(), body);
  // Adoption takes over the reference that creation made. Adding another would leave a count of 2
  // and the body would not be freed.
  EXPECT_EQ(body->m_RefCount.load(), 1);
  EXPECT_EQ(adopted.Length(), 5);
  EXPECT_EQ(U(adopted), u"Largo");

  char16_t* buffer = new char16_t[4]{u'f', u'i', u'n', 0};
  // The string keeps this very buffer and owns it from here on, so the test must not delete it.
  String owner = String::MakeFromAndOwnBuffer(buffer);
  EXPECT_EQ(owner.Text(), buffer);
  EXPECT_EQ(owner.Length(), 3);
  EXPECT_FALSE(owner.GetBody()->m_Inline);
}

TEST(StrBody, CountsStayRightAcrossThreads) {
  String shared(u"Presto");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 2000; ++i) {
        String copy = shared;
        String empty;
        // Appending moves the copy off the shared body. Position 100 is past the end of "Presto!",
        // so the assignment below exercises the static blank body from several threads too.
        copy += u"!";
        empty = copy.Substr(100);
      }
    });
  for (auto& thread : threads) thread.join();
  // Read only after the joins. The 16,000 copies have been released by then, so a lost update
  // would leave a count other than 1.
  EXPECT_EQ(shared.GetBody()->m_RefCount.load(), 1);
  EXPECT_EQ(U(shared), u"Presto");
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(StrNumbers, HexToDec) {
  // More than eight digits give -1 even when the value is small, as "000000001" shows. "ffffffff"
  // also gives -1, as its bit pattern, so the result alone does not reveal an overflow.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"ffffffff", -1},  {u"123456789", -1}, {u"000000001", -1}, {u"1g", 1},       {u"FF", 255},
      {u"7fffffff", INT_MAX}, {u"aB", 0xab},  {u"", 0},           {u"g1", 0},       {u"12345678x9", 0x12345678},
  };
  for (const auto& c : cases) {
    // The 16-bit text is turned into UTF-8 for the failure message, because a standard narrow
    // stream does not print it.
    EXPECT_EQ(String(c.text).HexToDec(), c.value) << std::string(AnsiString(c.text, -1).Text());
    EXPECT_EQ(AnsiString(c.text, -1).HexToDec(), c.value);
  }
}

TEST(StrNumbers, BinToDecAndTo) {
  EXPECT_EQ(String(u"1011").BinToDec(), 11);
  // Reading stops at the first unit that is not 0 or 1, so "1012" is read as 101, which is 5.
  EXPECT_EQ(String(u"1012").BinToDec(), 5);
  EXPECT_EQ(String(u"2").BinToDec(), 0);
  EXPECT_EQ(AnsiString("110").BinToDec(), 6);

  // Leading blanks are skipped and trailing text is ignored. A sign must touch its digits, so "-
  // 5" is 0, and values out of range stop at the int limits.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {{u"  -42 bars", -42}, {u"+7", 7}, {u"\t12", 12}, {u"x12", 0}, {u"", 0},
               {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}, {u"- 5", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(String(c.text).To(), c.value);
    EXPECT_EQ(AnsiString(c.text, -1).To(), c.value);
  }
  EXPECT_FLOAT_EQ(String(u" 2.5 beats").ToFloat(), 2.5f);
  EXPECT_FLOAT_EQ(String(u"-1.25e1").ToFloat(), -12.5f);
  EXPECT_FLOAT_EQ(String(u"tempo").ToFloat(), 0.0f);
  EXPECT_FLOAT_EQ(AnsiString("0.125").ToFloat(), 0.125f);
}

TEST(StrNumbers, FromDoubleTrimsOnlyAfterThePoint) {
  // 120.04 at one decimal is "120.0", and trimming takes the zero and then the point. "10" has no
  // point, so its zero must stay. Negative decimals act as 0, so 7.25 at -3 gives "7".
  const struct {
    double value;
    int decimals;
    bool trim;
    const char16_t* text;
  } cases[] = {
      {2.5, 3, true, u"2.5"},    {3.0, 2, true, u"3"},     {10.0, 0, true, u"10"},  {2.5, 3, false, u"2.500"},
      {100.0, 1, true, u"100"},  {0.0, 2, true, u"0"},     {-1.5, 2, true, u"-1.5"}, {1.005, 1, false, u"1.0"},
      {120.04, 1, true, u"120"}, {7.25, -3, false, u"7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U(String::From(c.value, c.decimals, c.trim)), c.text) << c.value << " " << c.decimals;
    EXPECT_EQ(U(String::From(float(c.value), c.decimals, c.trim)), c.text);
  }
  EXPECT_EQ(B(AnsiString::From(2.5, 3, true)), "2.5");
  // A tiny double keeps its digits far past the point.
  std::string tiny = B(AnsiString::From(1e-320, 400, false));
  // "0." and 400 decimals make 402 characters, so a small fixed buffer could not hold the result.
  EXPECT_EQ(tiny.size(), 402u);
  EXPECT_EQ(tiny.substr(320, 12), "009999888671");
}

TEST(StrNumbers, FromIntegersBoolsAndUnits) {
  EXPECT_EQ(U(String::From(-12)), u"-12");
  EXPECT_EQ(U(String::From(4294967295u)), u"4294967295");
  EXPECT_EQ(U(String::From(true)), u"1");
  EXPECT_EQ(U(String::From(false)), u"0");
  // A single character unit becomes text and not its code number.
  EXPECT_EQ(U(String::From(u'\u266F')), u"\u266F");
  // INT_MIN has no positive counterpart in an int, so negating it before taking the digits would
  // overflow.
  EXPECT_EQ(B(AnsiString::From(INT_MIN)), "-2147483648");
  EXPECT_EQ(B(AnsiString::From('q')), "q");
}

// ---------------------------------------------------------------------------------------------
// Searching and new strings

TEST(StrSearch, FindForwardBackwardAndFromAStart) {
  // The "la" groups start at 0, 3 and 6, and the last unit is at 9. The positions below follow
  // from that.
  String s(u"la la land");
  EXPECT_EQ(s.Find(String(u"la")), 0);
  EXPECT_EQ(s.Find(String(u"land")), 6);
  EXPECT_EQ(s.Find(String(u"lax")), -1);
  EXPECT_EQ(s.Find(u'a'), 1);
  EXPECT_EQ(s.FindFinal(u'a'), 7);
  EXPECT_EQ(s.FindFinal(u'z'), -1);
  // The start is the first position tried, and the result still counts from the beginning of the
  // string.
  EXPECT_EQ(s.Find(1, String(u"la")), 3);
  EXPECT_EQ(s.Find(4, String(u"la")), 6);
  EXPECT_EQ(s.Find(7, String(u"la")), -1);
  EXPECT_EQ(s.Find(2, u'a'), 4);
  // A start at or past the length finds nothing and must not read further.
  EXPECT_EQ(s.Find(10, u'd'), -1);
  EXPECT_EQ(s.Find(50, String(u"d")), -1);
  EXPECT_EQ(s.FindWhitespace(0), 2);
  EXPECT_EQ(s.FindWhitespace(3), 5);
  EXPECT_EQ(s.FindWhitespace(6), -1);
  EXPECT_EQ(s.FindNonWhitespace(2), 3);
  EXPECT_EQ(String(u"   ").FindNonWhitespace(0), -1);
  EXPECT_EQ(s.FindNonWhitespace(10), -1);
  EXPECT_EQ(AnsiString("a b").FindWhitespace(0), 1);
}

TEST(StrEdit, Substr) {
  String s(u"abcde");
  // A start at or past the end gives the shared blank body itself, so no new body is made.
  EXPECT_EQ(s.Substr(5, 2).GetBody(), String::Empty().GetBody());
  EXPECT_EQ(s.Substr(9).GetBody(), String::Empty().GetBody());
  EXPECT_EQ(U(s.Substr(1, 2)), u"bc");
  // A count larger than the remainder is cut to what is left, and -1 takes the whole remainder.
  EXPECT_EQ(U(s.Substr(3, 10)), u"de");
  EXPECT_EQ(U(s.Substr(2)), u"cde");
  EXPECT_EQ(U(s.Substr(1, -1)), u"bcde");
  EXPECT_EQ(B(AnsiString("abcde").Substr(4, 1)), "e");
}

TEST(StrEdit, ReplaceTexts) {
  // Matches are taken from the left and do not overlap: in "aaa" the first two units become "b"
  // and the last stays, giving "ba". The "b" to "xyz" case grows the text from 4 to 8 units.
  const struct {
    const char16_t* text;
    const char16_t* find;
    const char16_t* with;
    const char16_t* result;
  } cases[] = {
      {u"aaaa", u"aa", u"b", u"bb"},           {u"aaa", u"aa", u"b", u"ba"},
      {u"x%1y%1", u"%1", u"Bach", u"xBachyBach"}, {u"crotchet", u"chet", u"", u"crot"},
      {u"abab", u"b", u"xyz", u"axyzaxyz"},     {u"abcabc", u"abc", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U(String(c.text).Replace(String(c.find), String(c.with))), c.result) << AnsiString(c.text, -1).Text();
    EXPECT_EQ(B(AnsiString(c.text, -1).Replace(AnsiString(c.find, -1), AnsiString(c.with, -1))),
              B(AnsiString(c.result, -1)));
  }
  String s(u"minim");
  EXPECT_EQ(s.Replace(String(u"x"), String(u"y")).GetBody(), s.GetBody());
  // An empty search text would match at every position, so it counts as no match and the original
  // body comes back.
  EXPECT_EQ(s.Replace(String(), String(u"y")).GetBody(), s.GetBody());
  EXPECT_EQ(String(u"abcabc").Replace(String(u"abc"), String()).GetBody(), String::Empty().GetBody());
}

TEST(StrEdit, ReplaceUnitsAndRemoveCarriageReturns) {
  String s(u"a-b-c");
  EXPECT_EQ(U(s.Replace(u'-', u'+')), u"a+b+c");
  EXPECT_EQ(U(s), u"a-b-c");
  EXPECT_EQ(s.Replace(u'x', u'+').GetBody(), s.GetBody());
  // Just the returns go. The line feed of a "\r\n" pair stays, so such a line end becomes a single
  // "\n".
  EXPECT_EQ(U(String(u"\ra\r\nb\r").RemoveCarriageReturns()), u"a\nb");
  EXPECT_EQ(s.RemoveCarriageReturns().GetBody(), s.GetBody());
  EXPECT_EQ(B(AnsiString("x\r").RemoveCarriageReturns()), "x");
}

TEST(StrEdit, TrimAndStripWhiteSpace) {
  String s(u"  a b  ");
  EXPECT_EQ(U(s.Trim()), u"a b");
  EXPECT_EQ(U(s.StripWhiteSpace()), u"ab");
  EXPECT_EQ(String(u"    ").Trim().Length(), 0);
  // A tab, a no-break space and an ideographic space count as blanks too, not just the ASCII
  // space.
  EXPECT_EQ(U(String(u"\t\u00a0Coda\u3000").Trim()), u"Coda");
  EXPECT_EQ(U(String(u"\na\n").Trim()), u"\na\n");  // line ends are not blanks
  String tight(u"ab");
  // With nothing to trim the same body is handed back, as the pointer comparison shows.
  EXPECT_EQ(tight.Trim().GetBody(), tight.GetBody());
  EXPECT_EQ(B(AnsiString("  a b  ").Trim()), "a b");
  EXPECT_EQ(B(AnsiString(" a\tb ").StripWhiteSpace()), "ab");
}

// ---------------------------------------------------------------------------------------------
// Comparison, case and character classes

TEST(StrCompare, CollationOrderNotCodeOrder) {
  EXPECT_TRUE(String(u"a") < String(u"b"));
  EXPECT_TRUE(String(u"B") > String(u"a"));  // 'B' comes before 'a' in code order
  // An accented e sorts with e and so before f, although its code is higher than that of f.
  EXPECT_TRUE(String(u"\u00e9t\u00e9") < String(u"f"));
  EXPECT_TRUE(String(u"abc") <= String(u"abc"));
  EXPECT_TRUE(String(u"abd") >= String(u"abc"));
  // Case does not decide the order between different letters, yet "a" and "A" still compare as
  // unequal.
  EXPECT_NE(String::Compare(String(u"a"), String(u"A")), 0);
  EXPECT_TRUE(String(u"Largo") == u"Largo");
  EXPECT_TRUE(String(u"Largo") != u"largo");
  // Null text is treated as empty text and not refused.
  EXPECT_TRUE(String() == kNullText);
  EXPECT_TRUE(AnsiString("B") > AnsiString("a"));
  EXPECT_TRUE(AnsiString("\xC3\xA9t\xC3\xA9") < AnsiString("f"));
}

TEST(StrCompare, CaseInsensitiveEquals) {
  EXPECT_TRUE(String(u"Apple").CaseInsensitiveEquals(String(u"APPLE")));
  EXPECT_FALSE(String(u"Apple").CaseInsensitiveEquals(String(u"Apples")));
  EXPECT_TRUE(String(u"\u00c9tude").CaseInsensitiveEquals(u"\u00e9TUDE"));
  // Case is ignored but accents are not, so E and an accented e remain different letters.
  EXPECT_FALSE(String(u"Etude").CaseInsensitiveEquals(u"\u00e9tude"));
  // 8-bit text is read as UTF-8 here. C3 89 and C3 A9 are the capital and small forms of one
  // letter and match as a pair of bytes.
  EXPECT_TRUE(AnsiString("\xC3\x89tude").CaseInsensitiveEquals(AnsiString("\xC3\xA9TUDE")));
  EXPECT_TRUE(AnsiString("Fine").CaseInsensitiveEquals("fINE"));
}

TEST(StrCompare, UpperAndLowerCase) {
  EXPECT_EQ(U(String(u"d\u00e9j\u00e0 vu 1").ToUpper()), u"D\u00c9J\u00c0 VU 1");
  EXPECT_EQ(U(String(u"\u00c9\u03a3A").ToLower()), u"\u00e9\u03c3a");
  EXPECT_EQ(U(String(u"stra\u00dfe").ToUpper()), u"STRA\u00dfE");  // one unit maps to one unit
  EXPECT_EQ(B(AnsiString("caf\xC3\xA9").ToUpper()), "CAF\xC3\x89");
  EXPECT_EQ(B(AnsiString("\xC3\x89T\xFF").ToLower()), "\xC3\xA9t\xFF");  // a stray byte stays
}

TEST(StrCompare, CharacterClasses) {
  EXPECT_TRUE(String::ElementIsSpace(u' '));
  EXPECT_TRUE(String::ElementIsSpace(u'\t'));
  EXPECT_TRUE(String::ElementIsSpace(u'\u00a0'));
  EXPECT_FALSE(String::ElementIsSpace(u'\n'));
  EXPECT_FALSE(String::ElementIsSpace(u'a'));
  EXPECT_TRUE(String::ElementIsSpace(u'\uf020'));  // a symbol-font unit stands for its low byte
  EXPECT_TRUE(String::Alpha(u'\u00e9'));
  EXPECT_FALSE(String::Alpha(u'7'));
  EXPECT_TRUE(String::Numeric(u'7'));
  EXPECT_TRUE(String::AlphaNumeric(u'7'));
  EXPECT_TRUE(String::AlphaNumeric(u'Q'));
  EXPECT_FALSE(String::AlphaNumeric(u'#'));
  // Half of a surrogate pair is no character by itself and so belongs to no class.
  EXPECT_FALSE(String::Alpha(u'\xd800'));
  EXPECT_TRUE(AnsiString::Alpha('k'));
  EXPECT_FALSE(AnsiString::Alpha('\xC3'));  // a lone lead byte is no character
  EXPECT_TRUE(AnsiString::ElementIsSpace(' '));
}

TEST(StrCompare, NumericStrings) {
  // An empty text passes because it holds no unit that fails, so callers who need a number must
  // check the length as well.
  EXPECT_TRUE(String().Numeric());
  EXPECT_TRUE(String(u"0123").Numeric());
  EXPECT_FALSE(String(u"12a").Numeric());
  EXPECT_FALSE(String(u" 12").Numeric());
  EXPECT_FALSE(String(u"\u0663").Numeric());  // not a digit once in 8-bit text
  EXPECT_TRUE(AnsiString("").Numeric());
  EXPECT_TRUE(AnsiString("42").Numeric());
  EXPECT_FALSE(AnsiString("4.2").Numeric());
}

// ---------------------------------------------------------------------------------------------
// Encodings, 8-bit text and length-prefixed strings

TEST(StrEncoding, CopyFromBufferDecodesOrLeavesTheString) {
  // The same accented e is E9 under encoding 0, 8E under 1 and C3 A9 under -1, which is UTF-8.
  const struct {
    const char* bytes;
    int encoding;
    const char16_t* text;
  } cases[] = {
      {"caf\xE9", 0, u"caf\u00e9"},      {"caf\x8E", 1, u"caf\u00e9"},   {"caf\xC3\xA9", -1, u"caf\u00e9"},
      {"\x82\xA0", 2, u"\u3042"},         {"\x80", 0, u"\u20ac"},          {"\xA5", 1, u"\u2022"},
  };
  for (const auto& c : cases) {
    String s;
    s.CopyFromBuffer(c.bytes, int(std::strlen(c.bytes)), c.encoding);
    EXPECT_EQ(U(s), c.text) << c.bytes;
  }
  String kept(u"kept");
  // These bytes are not valid UTF-8. Decoding must succeed before the string is replaced, so the
  // old text survives, as it does for a null buffer or a length of 0.
  kept.CopyFromBuffer("\xFF\xFE", 2, -1);
  EXPECT_EQ(U(kept), u"kept");
  kept.CopyFromBuffer(nullptr, 3, -1);
  EXPECT_EQ(U(kept), u"kept");
  kept.CopyFromBuffer("abc", 0, -1);
  EXPECT_EQ(U(kept), u"kept");
  AnsiString bytes("old");
  // 8-bit strings take the bytes as they are, so the encoding argument changes nothing here and a
  // stray FF is kept.
  bytes.CopyFromBuffer("\xFFnew", 4, 1);
  EXPECT_EQ(B(bytes), "\xFFnew");
}

TEST(StrEncoding, ConstructorsFromEightBitText) {
  // The length byte is a literal of its own because the letters of "caf" are hex digits and would
  // otherwise be read as part of the \x escape. The 5 counts the X but not the terminator.
  const unsigned char pstr[] = "\x05" "caf\x8E" "X";
  EXPECT_EQ(U(String(pstr, 1)), u"caf\u00e9X");
  EXPECT_EQ(U(String("caf\xE9", 0)), u"caf\u00e9");
  // The text ends in half a UTF-8 sequence, and the whole conversion gives an empty string instead
  // of keeping "caf".
  EXPECT_EQ(String("caf\xC3", -1).Length(), 0);
  EXPECT_EQ(String(static_cast<const char*>(nullptr), 1).Length(), 0);
  EXPECT_EQ(B(AnsiString(u"caf\u00e9", 1)), "caf\x8E");
  EXPECT_EQ(B(AnsiString(u"caf\u00e9", -1)), "caf\xC3\xA9");
  // The target encoding has no sharp sign, so a question mark takes its place.
  EXPECT_EQ(B(AnsiString(u"\u266F", 0)), "?");
  EXPECT_EQ(AnsiString(kNullText, 0).Length(), 0);

  String s;
  const unsigned char utf8[] = "\x02\xC3\xA9";
  s.FromMultibyte(utf8);
  EXPECT_EQ(U(s), u"\u00e9");
  const unsigned char roman[] = "\x01\x8E";
  s.FromMultibyteWith(roman, 1);
  EXPECT_EQ(U(s), u"\u00e9");
}

TEST(StrEncoding, CopyToBufferCountsOrFillsWithoutSplitting) {
  String s(u"caf\u00e9");
  int capacity = 0;
  // With no buffer the call only reports the bytes needed: three letters and two bytes for the
  // accented one make 5.
  s.CopyToBuffer(nullptr, &capacity, -1);
  EXPECT_EQ(capacity, 5);
  char bytes[8] = {};
  // `capacity` goes in as the room and comes out as the bytes written. Four bytes could hold just
  // half of the last letter, so the copy stops at 3.
  capacity = 4;
  s.CopyToBuffer(bytes, &capacity, -1);
  EXPECT_EQ(capacity, 3);
  EXPECT_EQ(std::string(bytes, 3), "caf");
  capacity = 8;
  // A symbol-font unit is reduced to its low byte, so F041 becomes 41, the letter A.
  String(u"ab\uF041c").CopyToBuffer(bytes, &capacity, 1);
  EXPECT_EQ(std::string(bytes, size_t(capacity)), "abAc");

  AnsiString a("score");
  capacity = 0;
  a.CopyToBuffer(nullptr, &capacity, 0);
  EXPECT_EQ(capacity, 5);
  capacity = 3;
  a.CopyToBuffer(bytes, &capacity, 0);
  EXPECT_EQ(std::string(bytes, size_t(capacity)), "sco");
}

TEST(StrEncoding, LengthPrefixedAndTerminatedCopies) {
  Str255 p;
  // One length byte can count to 255. The 16-bit string stops at 254 and the 8-bit string uses the
  // full range.
  EXPECT_EQ(String(u'a', 300).ToMultibyte(p), 254);
  EXPECT_EQ(p[0], 254);
  EXPECT_EQ(AnsiString('a', 300).ToMultibyte(p), 255);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(String(u"\u00e9").ToMultibyteWith(p, 1), 1);
  EXPECT_EQ(p[1], 0x8E);

  char c[8];
  EXPECT_EQ(String(u"hello").GetCString(c, 0), nullptr);
  EXPECT_EQ(String(u"hello").GetCString(nullptr, 8), nullptr);
  // The size includes the terminator, so 4 leaves three letters. Size 0 or a null buffer gives
  // null.
  EXPECT_EQ(String(u"hello").GetCString(c, 4), c);
  EXPECT_STREQ(c, "hel");
  // Three usable bytes hold one two-byte letter, and the second is dropped whole rather than cut
  // in half.
  EXPECT_STREQ(String(u"\u00e9\u00e9").GetCString(c, 4), "\xC3\xA9");
  EXPECT_STREQ(AnsiString("hello").GetCString(c, 3), "he");

  unsigned char q[8];
  // The size includes the length byte: 1 leaves no room for text and is refused, while 3 holds
  // both letters.
  EXPECT_EQ(String(u"hi").GetPString(q, 1), nullptr);
  EXPECT_EQ(String(u"hi").GetPString(q, 3), q);
  EXPECT_EQ(q[0], 2);
  EXPECT_EQ(std::memcmp(q + 1, "hi", 2), 0);
  String(u"hello").GetPString(q, 4);
  EXPECT_EQ(q[0], 3);
}

TEST(StrEncoding, FourCharacterCodes) {
  // Short texts are padded at the end with the given unit and long ones are cut to four.
  EXPECT_EQ(String(u"abc").GetAsOSType(' '), FOUR_CHAR_CODE("abc "));
  EXPECT_EQ(String(u"TEXTS").GetAsOSType(' '), FOUR_CHAR_CODE("TEXT"));
  // The accented e takes a single byte, 8E, as under encoding 1, so three fillers follow it.
  EXPECT_EQ(String(u"\u00e9").GetAsOSType('_'), (OSType(0x8E) << 24) | FOUR_CHAR_CODE("\0___"));
  EXPECT_EQ(AnsiString("ab").GetAsOSType('*'), FOUR_CHAR_CODE("ab**"));

  String s;
  // Zero bytes in the code become the filler wherever they stand. A filler of zero ends the text
  // at the first of them, so "ab\0d" comes back as "ab".
  s.SetFromOSType(FOUR_CHAR_CODE("ab\0\0"), '_');
  EXPECT_EQ(U(s), u"ab__");
  s.SetFromOSType((OSType(0xA5) << 24) | FOUR_CHAR_CODE("\0xyz"), ' ');
  EXPECT_EQ(U(s), u"\u2022xyz");
  s.SetFromOSType(FOUR_CHAR_CODE("ab\0d"), '\0');
  EXPECT_EQ(U(s), u"ab");
  AnsiString a;
  a.SetFromOSType(FOUR_CHAR_CODE("TE\0T"), 'X');
  EXPECT_EQ(B(a), "TEXT");
}

TEST(StrEncoding, ConvertToAndFromLocal) {
  int length = -1;
  // An empty string gives null and a length of 0, so there is nothing to release.
  EXPECT_EQ(String().ConvertToLocal(&length), nullptr);
  EXPECT_EQ(length, 0);
  char* local = String(u"\u00e9\u20ac").ConvertToLocal(&length);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_STREQ(local, "\xC3\xA9\xE2\x82\xAC");
  // The caller owns the returned text and must free it with delete[].
  delete[] local;
  // A unit that is no character (an unpaired surrogate) becomes '?'; the rest is kept.
  const char16_t broken[] = {u'a', 0xD800, u'b', 0};
  local = String(broken).ConvertToLocal(&length);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(length, 3);
  EXPECT_STREQ(local, "a?b");
  delete[] local;
  local = String(u"\uF041").ConvertToLocal(&length);  // a symbol-font unit is plain text here
  // The unit keeps its three UTF-8 bytes, while CopyToBuffer reduces such a unit to its low byte.
  EXPECT_STREQ(local, "\xEF\x81\x81");
  delete[] local;

  String s(u"kept");
  // Null and undecodable text leave the string as it was, but an empty text clears it, as the last
  // call shows.
  s.ConvertFromLocal(nullptr);
  s.ConvertFromLocal("\xFF");
  EXPECT_EQ(U(s), u"kept");
  s.ConvertFromLocal("Fl\xC3\xBBte");
  EXPECT_EQ(U(s), u"Fl\u00fbte");
  s.ConvertFromLocal("");
  EXPECT_EQ(s.Length(), 0);
}

// ---------------------------------------------------------------------------------------------
// Resource texts with inserts, and the string list

class StrResourceTest : public testing::Test {
 protected:
  void SetUp() override {
    auto folder = testenv::MakeTempFolder("str-resources");
    std::ofstream out(folder / "Messages.txt", std::ios::binary);
    // A line is a number, a tab and the text. 101 has its inserts in reverse order and 104 is
    // empty.
    out << "100\tBar %1 of %2\n"
           "101\t%2 before %1\n"
           "102\t%1 %2 %3 %10\n"
           "103\tNo inserts\n"
           "104\t\n";
    // Closed before the folder is set, so buffered lines are on disk by the time the texts are
    // read.
    out.close();
    host::SetResourcesFolder(folder);
  }
  void TearDown() override { host::SetResourcesFolder({}); }
};

TEST_F(StrResourceTest, TextsAndInserts) {
  EXPECT_EQ(U(String(ResId(103))), u"No inserts");
  // A missing number and an empty text both give an empty string, so callers cannot tell them
  // apart by the result.
  EXPECT_EQ(String(ResId(999)).Length(), 0);
  EXPECT_EQ(String(ResId(104)).Length(), 0);
  // With one insert given, the placeholder for the second stays in the text.
  EXPECT_EQ(U(String(ResId(100), String(u"3"))), u"Bar 3 of %2");
  EXPECT_EQ(U(String(ResId(100), String(u"3"), String(u"8"))), u"Bar 3 of 8");
  EXPECT_EQ(U(String(ResId(101), String(u"A"), String(u"B"))), u"B before A");
  // A "%2" brought in by the first insert is replaced as well.
  EXPECT_EQ(U(String(ResId(100), String(u"[%2]"), String(u"B"))), u"Bar [B] of B");
  // Comparing with a resource number compares with its text, not with the number.
  EXPECT_TRUE(String(u"No inserts") != ResId(100));
  EXPECT_FALSE(String(u"No inserts") != ResId(103));
  EXPECT_EQ(B(AnsiString(ResId(100), AnsiString("\xC3\xA9"), AnsiString("2"))), "Bar \xC3\xA9 of 2");
  EXPECT_FALSE(AnsiString("No inserts") != ResId(103));
}

TEST_F(StrResourceTest, ListInsertsInListOrder) {
  StringList list;
  list.Add(String(u"x")).Add(String(u"y")).Add(String(u"z"));
  // "%1" is replaced first, so the "%1" that starts "%10" goes too.
  EXPECT_EQ(U(String(ResId(102), list)), u"x y z x0");
  // An empty list replaces nothing, and the placeholders remain visible.
  EXPECT_EQ(U(String(ResId(100), StringList())), u"Bar %1 of %2");
}

TEST(StrList, IndexingOutsideTheEntries) {
  TVAList<String> list(0);
  EXPECT_EQ(list.Capacity(), 0);
  // Asking for a slot raises the capacity but adds no entry. The reference is checked before the
  // Adds below, which may move the storage.
  String& slot = list[3];  // empty list: grows to one slot and gives it
  EXPECT_EQ(list.Capacity(), 1);
  EXPECT_EQ(list.Entries(), 0);
  EXPECT_EQ(slot.Length(), 0);
  // The first entry fills the slot already made. The next two double the capacity from 1 to 2 and
  // from 2 to 4.
  list.Add(String(u"a"));
  list.Add(String(u"b"));
  EXPECT_EQ(list.Capacity(), 2);
  list.Add(String(u"c"));
  EXPECT_EQ(list.Capacity(), 4);  // a growth step of 0 doubles
  EXPECT_EQ(U(list[1]), u"b");
  // An index outside the entries, negative ones included, gives the last entry when the list has
  // any.
  EXPECT_EQ(U(list[7]), u"c");
  EXPECT_EQ(U(list[-1]), u"c");

  TVAList<String> stepped(5);
  EXPECT_EQ(stepped[0].Length(), 0);  // one slot, whatever the growth step
  EXPECT_EQ(stepped.Capacity(), 1);
  stepped.Add(String(u"a"));
  EXPECT_EQ(stepped.Capacity(), 1);
  stepped.Add(String(u"b"));
  // The slot made by indexing is full, so the growth step of 5 is added to it: 1 + 5 = 6.
  EXPECT_EQ(stepped.Capacity(), 6);
  stepped = TVAList<String>(5);
  stepped.Add(String(u"a"));
  // Without a slot made beforehand, the first Add grows the list by the whole step, from 0 to 5.
  EXPECT_EQ(stepped.Capacity(), 5);
  for (int i = 0; i < 5; ++i) stepped.Add(String(u"b"));
  // The sixth entry no longer fits in 5 slots, so one more step gives 10.
  EXPECT_EQ(stepped.Capacity(), 10);
  TVAList<String> copy = stepped;
  EXPECT_EQ(copy.Entries(), 6);
  // Copying a list copies its string handles, so both lists share the bodies.
  EXPECT_EQ(copy[0].GetBody(), stepped[0].GetBody());
}

}  // namespace
