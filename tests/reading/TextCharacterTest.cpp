// Text-character definitions (file, development text) and the character recogniser over boxes
// of a small 1-bit page, with the blob finder.
#include <gtest/gtest.h>

#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "reading/DataFiles.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"
#include "support/AlertRecorder.h"
#include "support/Raster1.h"
#include "support/TestEnv.h"

namespace {

// The converter fills a fixed buffer of kProgramPathBuffer characters, and the return builds a
// string from it up to the first zero, so the result outlives the buffer.
std::u16string ProgramPath(const std::filesystem::path& posix) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(posix.string().c_str(), out, kProgramPathBuffer);
  return out;
}

// A feature found anywhere in its box, with limits that cost nothing.
TextFeature Anywhere(bool ink, int kind = 0) {
  TextFeature f{};
  // The list holds pointers to the feature's own arrays, so the writes below reach f itself and
  // not copies.
  for (uint8_t* box : {f.startBox, f.rowBox, f.columnBox, f.centreBox}) {
    box[0] = 0, box[1] = 16, box[2] = 0, box[3] = 16;
  }
  // Only the limits are set. The direction class stays 0 from the zeroed feature, which accepts
  // whatever angle an edge has.
  for (TextEdge& e : f.edges) {
    const uint8_t limits[8] = {0, 100, 0, 100, 0, 16, 0, 16};
    std::copy(limits, limits + 8, e.limits);
  }
  f.colour = ink;
  f.kind = kind;
  return f;
}

// The features are copied into the fixed array of the definition without a bounds check, so
// callers pass at most kTextFeatures of them.
TextCharDef Definition(uint8_t code, std::vector<TextFeature> features, int priority = 0,
                       bool firstPass = false) {
  TextCharDef d{};
  d.code = code;
  for (size_t i = 0; i < features.size(); ++i) d.features[i] = features[i];
  d.featureCount = int32_t(features.size());
  d.priority = priority;
  // The shape limits are fractions of width over height. From 0/1 to 10/1 lets the boxes of these
  // tests through, so a score depends on the features alone unless a test narrows them.
  d.minNum = 0, d.minDen = 1, d.maxNum = 10, d.maxDen = 1;
  d.firstPass = firstPass;
  return d;
}

// The recogniser and the blob finder work on global tables and pointers. Each test gets a new
// fixture with a blank page, but the globals outlast it and have to be put back by hand.
class TextCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override { img.install(); }
  // The blob test points coords and Greg at its own local arrays. Both must be cleared here, or
  // they would dangle in the tests that follow.
  void TearDown() override {
    nNewChars = 0;
    coords = nullptr;
    numletters = 0;
    Greg = nullptr;
    escape = false;
  }
  // Overwrites only the first entries of the table. Older definitions may remain behind them, and
  // nNewChars is what hides those.
  void use(std::vector<TextCharDef> defs) {
    for (size_t i = 0; i < defs.size(); ++i) NewChars[i] = defs[i];
    nNewChars = int32_t(defs.size());
  }
  // The right and bottom ends lie one past the last pixel: ink filled from 10 to 29 is passed as
  // 10 and 30.
  int compare(int index, int x0, int y0, int x1, int y1) {
    return comparetextNew(reinterpret_cast<const uint8_t*>(img.data()), img.widthWordsMinus1(),
                          img.height(), x0, y0, x1, y1, index, 0, true, 0);
  }
  raster::Raster1 img{160, 100};
};

// --- The definitions file --------------------------------------------------------------------

std::vector<uint8_t> DefinitionsFile(int count, int featureCount = 3) {
  std::vector<uint8_t> f;
  Put32(f, uint32_t(count));
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> d(kTextCharFileBytes, 0);
    // Codes run through the ten digits, so record 3 carries '3', the entry checked after loading.
    d[0] = uint8_t('0' + i % 10);
    d[929] = uint8_t(featureCount);
    d[928] = 7;
    d[932] = 1, d[933] = 2, d[934] = 3, d[935] = 4;
    d[936] = 1;
    // Every feature slot is filled, whatever featureCount says, so a reader that skipped the
    // unused ones would lose its place in the next record.
    for (int k = 0; k < kTextFeatures; ++k) {
      uint8_t* feat = d.data() + 8 + k * kTextFeatureFileBytes;
      feat[0] = uint8_t(k + 1);
      // The shift binds first, giving 2 + 4 = 6: the x mode in the low two bits, the y mode above
      // them.
      feat[16] = 2 | 1 << 2;    // x mode 2, y mode 1
      // Edges start at byte 24 and take 16 bytes each, with the class after eight limits. Edge C
      // is the third: 24 + 32 + 8 = 64.
      feat[24 + 16 * 2 + 8] = 3;  // edge C class 3
      feat[88] = 1 | 2 << 1;    // ink, minor
    }
    f.insert(f.end(), d.begin(), d.end());
  }
  return f;
}

TEST_F(TextCharacterTest, TheFileFillsTheTableUpToItsSize) {
  // The table holds 220 definitions. One more in the file still counts as loaded, but the surplus
  // is dropped and a single message is shown.
  struct Case { int count; int loaded; size_t messages; } cases[] = {{0, 0, 0}, {220, 220, 0}, {221, 220, 1}};
  for (const Case& c : cases) {
    testenv::AlertRecorder alerts;
    const auto f = DefinitionsFile(c.count);
    ASSERT_EQ(LoadTextCharBytes(f.data(), f.size()), TextCharLoad::Loaded);
    EXPECT_EQ(nNewChars, c.loaded);
    EXPECT_EQ(alerts.Shown().size(), c.messages);
  }
  const TextCharDef& d = NewChars[3];
  EXPECT_EQ(d.code, '3');
  EXPECT_EQ(d.featureCount, 3);  // features 4 to 10 were read past all the same
  EXPECT_EQ(d.priority, 7);
  EXPECT_EQ(d.maxDen, 4);
  EXPECT_TRUE(d.firstPass);
  EXPECT_EQ(d.features[9].startBox[0], 10);
  EXPECT_EQ(d.features[0].xExtentMode, 2);
  EXPECT_EQ(d.features[0].yExtentMode, 1);
  EXPECT_EQ(d.features[0].edges[kEdgeC].directionClass, 3);
  EXPECT_TRUE(d.features[0].colour);
  EXPECT_EQ(d.features[0].kind, 2);
  // What the writer makes is what the loader reads.
  nNewChars = 4;
  const auto written = TextCharFileBytes();
  // The counts in the two headers differ, 4 against 221, so the comparison starts after the first
  // four bytes. It covers whole records, so the writer must also put out the features beyond
  // featureCount.
  const auto original = DefinitionsFile(221);
  ASSERT_EQ(written.size(), 4u + 4 * kTextCharFileBytes);
  EXPECT_TRUE(std::equal(written.begin() + 4, written.end(), original.begin() + 4));
}

TEST_F(TextCharacterTest, DevelopmentTextEntries) {
  const auto folder = testenv::MakeTempFolder("digits");
  // Numbers are decimal even with a leading zero (017 is 17) and are kept to one byte: 300 - 256 =
  // 44. Unquoted letters and text between slashes are skipped. The end of the file reads as 0,
  // again and again, so it looks the same as a written zero.
  struct Case { std::string text; std::vector<int> entries; } cases[] = {
      {"'A' 017 300 /any 99 text/ 5", {65, 17, 44, 5, 0}},
      {"x y ' '  12", {32, 12, 0}},
      {"7 /a comment that never ends", {7, 0, 0}},
      {"'", {0}},
  };
  for (const Case& c : cases) {
    const auto path = folder / "entries.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened for reading.
    std::ofstream(path) << c.text;
    File_Handle file = File_Open(ProgramPath(path).c_str(), kFileAccessRead, true, 0);
    ASSERT_NE(file, nullptr);
    for (int want : c.entries) EXPECT_EQ(ReadDataEntry(file), want) << c.text;
    File_Close(file);
  }
}

TEST_F(TextCharacterTest, DevelopmentTextBuildsDefinitions) {
  const auto folder = testenv::MakeTempFolder("digits");
  const auto path = folder / "DigitData.txt";
  // One feature is 22 numbers followed by ten for each of four edges, 62 in all. The values
  // checked below sit late in the second feature, so a miscounted number anywhere before them
  // shows up.
  std::string feature = "0 16 0 16  0 16 0 16  0 16 0 16  0 0  0 2  4 12 4 12  1 1 ";
  for (int e = 0; e < 4; ++e) feature += " 0 100 0 100 0 16 0 16  0 1";
  // The second number after the quoted code, here 2, is the feature count, and that many feature
  // blocks must follow. The entry for '2' has none.
  std::ofstream(path) << "/ a one /\n'1' 1 2 5 1 4 3 4 1\n" << feature << "\n" << feature
                      << "\n/ a two /'2' 0 0 0 1 0 1 0\n0\n";
  ASSERT_TRUE(createNewTextData(ProgramPath(path).c_str()));
  ASSERT_EQ(nNewChars, 2);
  EXPECT_EQ(NewChars[0].code, '1');
  EXPECT_EQ(NewChars[0].secondCode, 18);
  EXPECT_EQ(NewChars[1].secondCode, 16);
  EXPECT_EQ(NewChars[0].featureCount, 2);
  EXPECT_EQ(NewChars[0].priority, 5);
  EXPECT_EQ(NewChars[0].maxDen, 4);
  EXPECT_TRUE(NewChars[0].firstPass);
  EXPECT_EQ(NewChars[0].features[1].yExtentMode, 2);
  EXPECT_EQ(NewChars[0].features[1].centreBox[1], 12);
  EXPECT_TRUE(NewChars[0].features[1].colour);
  EXPECT_EQ(NewChars[0].features[1].kind, 1);
  EXPECT_EQ(NewChars[0].features[1].edges[kEdgeD].gapBridging, 1);
  std::u16string missing = ProgramPath(folder / "none.txt");
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(createNewTextData(missing.c_str()));
}

// --- The recogniser -------------------------------------------------------------------------

TEST_F(TextCharacterTest, PenaltiesOfMissingFeatures) {
  img.fill(10, 10, 29, 39);  // a 20 x 30 ink box
  TextCharDef narrow = Definition('n', {Anywhere(true)});
  narrow.minNum = 1, narrow.minDen = 1;  // at least as wide as high
  // The box is solid ink, so each pale feature is missing. For 'm' the penalty is 200 / 6 = 33,
  // leaving 67. For 'k' 75 / 3 = 25 is capped at 10, leaving 90. The narrow one fails because 20 /
  // 30 is below 1.
  struct Case { TextCharDef def; int certainty; } cases[] = {
      {Definition('a', {Anywhere(true)}), 100},
      {narrow, 0},                                                                 // ruled out by shape
      {Definition('e', {Anywhere(true), Anywhere(false, 1)}), 0},                  // essential missing
      {Definition('m', {Anywhere(true), Anywhere(true), Anywhere(false)}), 67},    // 200 / 6
      {Definition('k', {Anywhere(true), Anywhere(false, 2)}), 90},                 // minor: min(75 / 3, 10)
  };
  for (const Case& c : cases) {
    use({c.def});
    EXPECT_EQ(compare(0, 10, 10, 30, 40), c.certainty) << c.def.code;
  }
}

TEST_F(TextCharacterTest, BestCharacterAndPasses) {
  img.fill(10, 10, 29, 39);
  // The question mark shows that the call writes an empty string even when the table has no
  // definitions.
  char16_t out[4] = {u'?'};
  nNewChars = 0;
  EXPECT_EQ(ocrBlockNew(reinterpret_cast<const uint8_t*>(img.data()), img.widthWordsMinus1(), img.height(),
                        10, 10, 30, 40, out, true, false),
            0);
  EXPECT_EQ(out[0], 0);
  struct Case {
    std::vector<TextCharDef> defs;
    // With onlyX set, definitions of other codes are passed over: in the last case 'x' wins with a
    // feature missing, although '7' would score 100.
    bool firstPass, onlyX;
    char16_t want;
  } cases[] = {
      // A first-pass 100 ends the search, though a richer second-pass definition would tie.
      {{Definition('1', {Anywhere(true)}, 0, true), Definition('2', {Anywhere(true), Anywhere(true)})}, true, false, u'1'},
      {{Definition('1', {Anywhere(true)}, 0, true), Definition('2', {Anywhere(true), Anywhere(true)})}, false, false, u'2'},
      // Equal scores: more features win, or a higher priority.
      {{Definition('3', {Anywhere(true)}), Definition('4', {Anywhere(true), Anywhere(true)})}, true, false, u'4'},
      {{Definition('5', {Anywhere(true)}, 1), Definition('6', {Anywhere(true)}, 2)}, true, false, u'6'},
      {{Definition('7', {Anywhere(true)}, 2), Definition('8', {Anywhere(true)}, 1)}, true, false, u'7'},
      {{Definition('7', {Anywhere(true)}, 2), Definition('x', {Anywhere(true), Anywhere(false)})}, true, true, u'x'},
  };
  for (const Case& c : cases) {
    use(c.defs);
    out[0] = u'?';
    const int certainty = ocrBlockNew(reinterpret_cast<const uint8_t*>(img.data()), img.widthWordsMinus1(),
                                      img.height(), 10, 10, 30, 40, out, c.firstPass, c.onlyX);
    EXPECT_EQ(out[0], c.want);
    EXPECT_EQ(out[1], 0);
    EXPECT_GT(certainty, 0);
  }
}

TEST_F(TextCharacterTest, AnglesAndDirectionClasses) {
  // Starts away from zero, so that the zeros expected below must have been written by the call,
  // including the one for a single point, where it returns false.
  double angle = 5;
  const EdgePoint flat[2] = {{0, 0, true}, {10, 0, true}}, down[2] = {{0, 0, true}, {0, 10, true}};
  EXPECT_TRUE(BestAngle(flat, 2, &angle));
  EXPECT_DOUBLE_EQ(angle, 0);
  EXPECT_TRUE(BestAngle(down, 2, &angle));
  EXPECT_NEAR(angle, 90, 1e-6);
  EXPECT_FALSE(BestAngle(flat, 1, &angle));
  EXPECT_EQ(angle, 0);
  // A class means different directions in the two traces: class 1 takes angles near 90 either way
  // in a row trace, but near 0 or 180 in a column trace. Classes 2 and 3 take negative and
  // positive leans.
  struct Case { double angle; int cls; bool rowTrace, in; } cases[] = {
      {-90, 1, true, true}, {60, 1, true, false}, {90, 1, true, true},
      {0, 1, false, true},  {170, 1, false, true}, {45, 1, false, false},
      {45, 3, false, true}, {-45, 2, false, true}, {45, 2, false, false},
      {-40, 2, true, true}, {40, 3, true, true},  {90, 4, true, false},
      {123, 0, true, true}, {123, 7, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AngleInClass(c.angle, c.cls, c.rowTrace), c.in) << c.angle << " " << c.cls << " " << c.rowTrace;
}

TEST_F(TextCharacterTest, EdgesOfAStrokeAreMeasured) {
  // A slanted stroke: its left edges lean, so a column-trace class that wants them upright fails.
  img.slanted(20, 80, 50, 60, 4);
  TextFeature upright = Anywhere(true);
  upright.edges[kEdgeC].directionClass = 1;  // left edges running straight down
  TextFeature leaning = Anywhere(true);
  leaning.edges[kEdgeC].directionClass = 4;
  use({Definition('u', {upright}), Definition('l', {leaning})});
  // The bounds start inside out, beyond the 160 x 100 page, so the first ink pixel replaces them
  // all.
  int x0 = 200, x1 = 0, y0 = 200, y1 = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.ink(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_EQ(compare(1, x0, y0, x1 + 1, y1 + 1), 100);
  EXPECT_LT(compare(0, x0, y0, x1 + 1, y1 + 1), 100);
}

TEST_F(TextCharacterTest, BlobFinderStopsAtItsCapacity) {
  // The committed outline table drives the follower.
  std::vector<uint8_t> table(2048);
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "otable", std::ios::binary);
  in.read(reinterpret_cast<char*>(table.data()), 2048);
  // A read that comes up short sets the fail state, so a table under 2048 bytes stops the test
  // before the follower uses it.
  ASSERT_TRUE(in);
  const int states[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};
  readScan.scannedDpi = 100;
  // Four numbers for each of 16 blobs, which must match the maxtext set below, since that is the
  // limit the finder stops at.
  uint16_t found[4 * 16];
  Greg = table.data();
  coords = found;
  // The limits and the count are globals, so they are set afresh for each run. A count left over
  // would use up part of the capacity.
  auto run = [&] {
    numletters = 0;
    maxtext = 16;
    fcstartx = 1, fcstarty = 1, fcendx = img.width() - 1, fcendy = img.height() - 1;
    minpixx = 1, minpixy = 0, maxpixx = 30, maxpixy = 30, maxgoes = 300;
    fcndelframes = 0;
    findchars(0, states, img.widthWordsMinus1() + 1, reinterpret_cast<const uint8_t*>(img.data()));
    return numletters;
  };
  EXPECT_EQ(run(), 0);
  // Twenty blobs of 5 x 7 pixels in two rows of ten, all inside the size limits, so only the
  // capacity can hold the count at 16.
  for (int i = 0; i < 20; ++i) img.fill(5 + (i % 10) * 15, 10 + (i / 10) * 30, 9 + (i % 10) * 15, 16 + (i / 10) * 30);
  EXPECT_EQ(run(), 16);
  // A blob is stored as left, right, top, bottom, with the last ink pixel included, unlike the
  // boxes given to the recogniser.
  EXPECT_EQ(found[0], 5);
  EXPECT_EQ(found[1], 9);
  EXPECT_EQ(found[2], 10);
  EXPECT_EQ(found[3], 16);
}

}  // namespace
