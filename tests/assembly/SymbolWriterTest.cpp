// Symbols in stave channels: each case is one stave with a few symbols, and the objects the
// channel then holds (stave start and placeholders left out).
#include "assembly/SymbolWriter.h"

#include "AssemblyHarness.h"

namespace {

using asmtest::Bytes;

// The channel's objects other than the stave start and hidden placeholders.
std::vector<Bytes> Written(int c) {
  std::vector<Bytes> out;
  for (const Bytes& o : asmtest::Objects(c)) {
    // Reads the first byte with no size check, so it relies on an object never being empty.
    if (o[0] == 0x87) continue;
    // Both bytes have to match. An object that starts with 0x03 but has another second byte stays
    // in the list and fails the comparison.
    if (o.size() == 2 && o[0] == 0x03 && o[1] == 0x80) continue;
    out.push_back(o);
  }
  return out;
}

// One row of the table. build is a plain function pointer, so its lambda may capture nothing and
// works only on the page and stave index passed in. expected holds whole objects in channel order;
// an empty list means the symbol must write nothing.
struct SymbolCase {
  const char* name;
  void (*build)(readfix::Page&, int);
  std::vector<Bytes> expected;
};

class SymbolChannelTest : public asmtest::AssemblyTest {};

class SymbolWriterTest : public asmtest::AssemblyTest,
                         public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(SymbolWriterTest, WritesTheObjects) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  GetParam().build(page, s);
  ASSERT_TRUE(asmtest::ConvertSystem(page));
  // Stave indexes start at 0 and channels at 1, so the only stave is read back from channel 1.
  EXPECT_EQ(Written(1), GetParam().expected);
  // A symbol must end with dodgy 10 even when it wrote no object, as in the out-of-range and
  // unknown-type cases. It is the mark timeSignatureBefore passes over in the last test.
  for (int i = 0; i < page.nSymbols; ++i) EXPECT_EQ(int(page.symbols[i].dodgy), 10) << "symbol " << i;
  asmtest::ExpectChannelsSound(1);
}

// A time signature's first byte is the numerator shifted left by three, plus 3: 12 gives 0x60 + 3
// = 0x63. The second byte holds the denominatorCode value, 4 for 8 and 5 for 4; the hidden form
// adds 0x08 (0x0D), and the common and cut signs add 0x20 to the codes of 4/4 and 2/2 (0x25,
// 0x26). A barline is a single byte with its kind shifted left by three, so an end repeat is 3 <<
// 3 = 0x18.
const SymbolCase kSymbolCases[] = {
    {"TwelveOverEight", [](readfix::Page& p, int s) { p.time(s, 200, "12", "8"); },
     {{0x63, 0x04}}},
    {"UpperRunOutOfRangeFallsBackToTwelve", [](readfix::Page& p, int s) { p.time(s, 200, "128", "4"); },
     {{0x63, 0x05}}},
    {"LowerTwelveGivesOne", [](readfix::Page& p, int s) { p.time(s, 200, "3", "12"); },
     {{0x1B, 0x07}}},
    {"NumeratorOutOfRangeWritesNothing", [](readfix::Page& p, int s) { p.time(s, 200, "00", "4"); }, {}},
    {"HiddenFormKeepsItsBit", [](readfix::Page& p, int s) { p.time(s, 200, "3", "4", 0x1000); },
     {{0x1B, 0x0D}}},
    {"CommonTime", [](readfix::Page& p, int s) { p.symbolAt(s, kSymCommonTime, 200, 20, 4, 12); },
     {{0x23, 0x25}}},
    {"CutTime", [](readfix::Page& p, int s) { p.symbolAt(s, kSymCutTime, 200, 20, 4, 12); },
     {{0x13, 0x26}}},
    // Repeats keep their kind: the own finder's codes, or a single barline carrying the engine's
    // repeat code; a double barline is written plain.
    {"EndRepeat", [](readfix::Page& p, int s) { p.barline(s, 300, kSymEndRepeat); }, {{0x18}}},
    {"EngineStartRepeat", [](readfix::Page& p, int s) { p.barline(s, 300).value = kSymStartRepeat; },
     {{0x10}}},
    {"EngineBackToBackRepeat", [](readfix::Page& p, int s) { p.barline(s, 300).value = kSymBackToBackRepeat; },
     {{0x20}}},
    {"DoubleBarlineIsPlain", [](readfix::Page& p, int s) { p.barline(s, 300, kSymDoubleBarline); }, {{0x00}}},
    {"FinalBarline", [](readfix::Page& p, int s) { p.barline(s, 300, kSymFinalBarline); }, {{0x38}}},
    // Read in voice 1; the voice pass after the system gives a lone rest voice 0.
    {"DottedWholeRest", [](readfix::Page& p, int s) { p.rest(s, 300, kValueSemibreve, 1, 1); },
     {{0x75, 0x11}}},
    {"Multirest", [](readfix::Page& p, int s) { p.multirest(s, 300, 23); }, {{0x7D, 0x01}}},
    {"RestFermataMark",
     [](readfix::Page& p, int s) {
       symbol& r = p.rest(s, 300, kValueCrotchet);
       // The mark goes into the first free slot and the count rises with it; without the higher
       // count the slot would not belong to the rest.
       r.appenditures[r.nAppend++].type = 146;
     },
     {{0x55, 0x18}}},
    {"ClefAndFlats",
     [](readfix::Page& p, int s) {
       p.clef(s, 110, kSymBassClef, 1);
       // False asks for flats, true for sharps. Three flats give 0x32, which is 3 << 4 plus 2; the
       // two sharps of the next case give 0x2A, which is 2 << 4 plus 8 plus 2.
       p.key(s, 150, 3, false);
     },
     {{0x39, 0x01}, {0x32}}},
    {"Sharps", [](readfix::Page& p, int s) { p.key(s, 150, 2, true); }, {{0x2A}}},
    {"UnknownTypeWritesNothing", [](readfix::Page& p, int s) { p.symbolAt(s, 90, 200, 20, 4, 12); }, {}},
};

// The case name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, SymbolWriterTest, ::testing::ValuesIn(kSymbolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no earlier clef to repeat, the three staves get defaults by position: the lowest takes
// 0x39, the byte a bass clef has in the table above, and the two upper ones take 0x09.
TEST_F(SymbolChannelTest, ClefRepeatOnAFirstPageTakesTheDefaultClefs) {
  readfix::Page page;
  for (int i = 0; i < 3; ++i) page.addStave(0, 100, 200 + 200 * i, 1900);
  for (int i = 0; i < 3; ++i) page.symbolAt(i, kSymClefRepeat, 110, 30, 2, 14);
  ASSERT_TRUE(asmtest::ConvertSystem(page));
  EXPECT_EQ(asmtest::ObjectsOfClass(1, kClassClef), (std::vector<Bytes>{{0x09, 0x00}}));
  EXPECT_EQ(asmtest::ObjectsOfClass(2, kClassClef), (std::vector<Bytes>{{0x09, 0x00}}));
  EXPECT_EQ(asmtest::ObjectsOfClass(3, kClassClef), (std::vector<Bytes>{{0x39, 0x00}}));
}

TEST_F(SymbolChannelTest, BarlineStartsABarWithOnePlaceholder) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  page.head(readfix::Head(s, 200, 16).stemUp());
  page.barline(s, 400);
  page.rest(s, 500, kValueCrotchet);
  ASSERT_TRUE(asmtest::ConvertSystem(page));
  const std::vector<Bytes> objects = asmtest::Objects(1);
  // Stops the test here when the count differs, since the fixed indexes below would run past the
  // end.
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_EQ(objects[0][0], 0x87);
  EXPECT_EQ(objects[1], (Bytes{0x03, 0x80}));
  EXPECT_EQ(objects[2], (Bytes{0x03, 0x80}));
  // The note and the rest are compared by class alone, so a change in their other bits does not
  // fail this test.
  EXPECT_EQ(objectClass(objects[3][0]), kClassNote);
  EXPECT_EQ(objects[4], (Bytes{0x00}));
  EXPECT_EQ(objects[5], (Bytes{0x03, 0x80}));
  EXPECT_EQ(objectClass(objects[6][0]), kClassRest);
  // The placeholder after the barline sits one pixel right of it.
  EXPECT_EQ(readScan.objectRects[5][0], readScan.objectRects[4][0] + 1);
  // The first placeholder lies 8 pixels right of the stave's left edge at 100.
  EXPECT_EQ(readScan.objectRects[1][0], 108);
  asmtest::ExpectChannelsSound(1);
}

// A re-laid-out page keeps each barline's kind (a read page keeps only single and final ones and
// repeats, above); a type past the barline subtypes is a plain barline.
TEST_F(SymbolChannelTest, ReLaidOutBarlinesKeepTheirKinds) {
  // The byte is again the kind shifted left by three: type 49 gives 1 << 3 = 0x08 and type 56
  // gives 8 << 3 = 0x40. The double barline keeps 0x30 here, where a read page writes 0x00.
  const struct {
    int type;
    uint8_t byte;
  } cases[] = {{kSymSingleBarline, 0x00}, {49, 0x08},          {kSymStartRepeat, 0x10}, {kSymEndRepeat, 0x18},
               {kSymBackToBackRepeat, 0x20}, {kSymDoubleBarline, 0x30}, {kSymFinalBarline, 0x38},
               {56, 0x40}, {kSymHalvesJoin, 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // All cases share one test body, so what the previous conversion left behind has to be cleared
    // before the next page is built.
    asmtest::ResetReading();
    // This global selects the re-laid-out handling and must be set before ConvertSystem. It goes
    // back to false at the end of the pass because the other tests convert read pages.
    g_FromTonquillFormat = true;
    readfix::Page page;
    int s = page.addStave(0, 100, 200, 1900);
    page.barline(s, 300, c.type);
    ASSERT_TRUE(asmtest::ConvertSystem(page));
    EXPECT_EQ(Written(1), (std::vector<Bytes>{{c.byte}}));
    g_FromTonquillFormat = false;
  }
}

TEST(TimeSignatureDigits, RunsAndCodes) {
  // An array cannot have zero elements, so none holds a dummy 0 and is passed with a count of 0.
  const int one2[] = {1, 2}, eight[] = {8}, none[] = {0};
  int n, d;
  EXPECT_TRUE(timeSignatureFromDigits(one2, 2, eight, 1, n, d));
  EXPECT_EQ(n, 12);
  EXPECT_EQ(d, 8);
  EXPECT_FALSE(timeSignatureFromDigits(one2, 2, none, 0, n, d));
  // Codes fall as the denominator doubles, from 7 for 1 to 0 for 128; a number that is no power of
  // two, such as 12, has none and gives -1.
  EXPECT_EQ(denominatorCode(1), 7);
  EXPECT_EQ(denominatorCode(128), 0);
  EXPECT_EQ(denominatorCode(12), -1);
}

TEST(TimeSignatureBefore, TheLastOneOfTheSlotBeforeThePlace) {
  struct Case {
    const char* what;
    void (*build)(readfix::Page&, int, int);  // page, slot 0's stave, slot 1's stave
    int x;
    bool found;
    int numerator, denominator;
  };
  // 4/2, then 3/4 after the barline at 500.
  const auto change = [](readfix::Page& p, int s, int) {
    p.time(s, 200, "4", "2");
    p.barline(s, 500);
    p.time(s, 600, "3", "4");
  };
  const Case cases[] = {
      {"none", [](readfix::Page& p, int s, int) { p.barline(s, 300); }, 1000, false, 0, 0},
      {"digits", [](readfix::Page& p, int s, int) { p.time(s, 200, "4", "2"); }, 1000, true, 4, 2},
      {"two-digit upper", [](readfix::Page& p, int s, int) { p.time(s, 200, "12", "8"); }, 1000,
       true, 12, 8},
      {"a later change wins", change, 1000, true, 3, 4},
      {"a change after the place is not yet in force", change, 550, true, 4, 2},
      {"common time", [](readfix::Page& p, int s, int) { p.symbolAt(s, kSymCommonTime, 200, 20, 4, 12); },
       1000, true, 4, 4},
      {"cut time", [](readfix::Page& p, int s, int) { p.symbolAt(s, kSymCutTime, 200, 20, 4, 12); },
       1000, true, 2, 2},
      {"another slot's is not taken", [](readfix::Page& p, int, int t) { p.time(t, 200, "4", "2"); },
       1000, false, 0, 0},
      {"a deleted one is not taken",
       [](readfix::Page& p, int s, int) { p.symbolAt(s, kSymCommonTime, 200, 20, 4, 12).dodgy = 10; },
       1000, false, 0, 0},
  };
  for (const Case& c : cases) {
    readfix::Page page;
    const int s = page.addStave(0, 100, 200, 1900);
    // A second stave of the same system, so that a signature in slot 1 can be shown not to answer
    // a query for slot 0.
    const int t = page.addStave(0, 100, 400, 1900);
    c.build(page, s, t);
    // The lookup is called directly, without ConvertSystem, so the symbols are put in order here
    // first.
    sortSymbols2(page.symbols.data(), &page.nSymbols);
    int n = 0, d = 0;
    EXPECT_EQ(timeSignatureBefore(page.symbols.data(), page.nSymbols, 0, c.x, n, d), c.found) << c.what;
    // The figures of a case that finds nothing are placeholders and are not compared.
    if (c.found) {
      EXPECT_EQ(n, c.numerator) << c.what;
      EXPECT_EQ(d, c.denominator) << c.what;
    }
  }
}

}  // namespace
