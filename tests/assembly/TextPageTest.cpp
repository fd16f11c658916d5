// One hand-made page of two systems through the stave-group pipeline and the page's finishing:
// every kind of text lands in the channel and with the subtype the conversion gives it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TextFixture.h"
#include "assembly/PageFinish.h"
#include "document/ManuscriptFile.h"
#include "platform/Paths.h"
#include "support/ChannelFixture.h"
#include "support/TestEnv.h"

namespace {

using texttest::TextTypesTest;

class TextPageTest : public TextTypesTest {
 protected:
  int s0 = page.addStave(0, 100, 600, 2300);
  int s1 = page.addStave(1, 100, 1400, 2300);
  void TearDown() override {
    openScan.scoreStaves = 0;
    TextTypesTest::TearDown();
  }

  text16& near(const std::u16string& s, int left, int top, int right, int bottom, bool engine = false) {
    return shortText(s, left, top, right, bottom, 0, engine);
  }
  static std::u16string engineName(char16_t marker, const std::u16string& name) {
    return std::u16string(1, marker) + name;
  }
  // Positions, then each system through the pipeline with its own notes and symbols, then the
  // page's finishing.
  bool convert(const std::vector<std::pair<int, int>>& lyrics) {
    processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                       page.staves.data(), &page.nStaves);
    for (auto [text, head] : lyrics) {
      page.texts16[text].kind = kKindLyric;
      page.notes[head].appenditures[page.notes[head].nAppend].type = 19;
      page.notes[head].appenditures[page.notes[head].nAppend++].link = text;
    }
    for (int first = 0; first < page.nStaves; ++first) {
      readfix::Page g = page.group(page.staves[first].system);
      asmtest::SortSymbols(g);
      if (!FinishStaveGroup(nullptr, nullptr, 0, 0, g.staves.data(), &g.nStaves, g.notes.data(),
                            &g.nNotes, g.symbols.data(), &g.nSymbols, page.slurs.data(), &page.nSlurs,
                            page.hairpins.data(), &page.nHairpins, page.texts16.data(), &page.nTexts16,
                            page.texts256.data(), &page.nTexts256, page.frames.data(), &page.nFrames,
                            first))
        return false;
    }
    return FinishPage();
  }

  // The page: two systems of one stave, and every kind of text around them. Returns the index
  // of the first lyric syllable (two verses of two syllables under the first system).
  int build() {
    for (int s : {s0, s1}) {
      page.clef(s, 120, kSymTrebleClef);
      page.symbolAt(s, kSymCommonTime, 200, 30, 4, 12);
    }
    for (int x : {300, 500, 700, 900}) page.head(readfix::Head(s0, x, 16).stemUp());
    page.barline(s0, 1100);
    for (int x : {300, 500, 700}) page.head(readfix::Head(s1, x, 16).stemUp());
    page.barline(s1, 1100);

    longText(u"Sonata", 800, 40, 1200, 170);
    near(u"Opus 3", 850, 200, 1150, 280);
    near(u"J. Haydn", 1900, 400, 2300, 440);
    near(u"Words: A. Poet", 100, 400, 600, 440);
    near(u"D.S.", 150, 520, 210, 560);
    near(u"al Fine", 220, 520, 330, 560);
    near(u"Allegro", 400, 480, 600, 520);
    near(u"j = 120", 620, 480, 780, 520);
    near(u"Am", 690, 550, 740, 590);
    near(u"C", 890, 550, 920, 590, true);
    near(u"3b", 300, 565, 325, 595);
    const int la = page.nTexts16;
    near(u"la", 300, 690, 340, 720);
    near(u"lo", 500, 694, 540, 724);
    near(u"li", 300, 730, 340, 760);
    near(u"lu", 500, 736, 540, 766);
    near(u"12", 1150, 560, 1190, 595);  // a bar number: tied to its head, not written
    near(u"To", 110, 1335, 140, 1365);
    near(u"Coda", 145, 1335, 205, 1365);
    near(engineName(kFlowControlMarker, u"CODA"), 210, 1330, 250, 1370, true);
    near(engineName(kFlowControlMarker, u"ENDING 1."), 1110, 1300, 1300, 1330, true);
    near(engineName(kFloatingSymbolMarker, u"TRILL"), 690, 1340, 730, 1380, true);
    near(engineName(kFloatingSymbolMarker, u"PEDALRELEASE"), 490, 1520, 530, 1560, true);
    near(u"Printed by us", 100, 2700, 600, 2740);
    near(u"- 2 -", 1150, 2700, 1250, 2740);
    near(u"(c) 2001", 100, 2900, 400, 2940);

    return la;
  }
  // Every stave channel walks to its end over two systems, and the page's box table holds one box
  // per object, page texts included.
  static void expectSound() {
    size_t objects = asmtest::Objects(0).size();
    for (int c = kFirstStaveChannel; c <= kLastStaveChannel; ++c) {
      asmtest::Bytes bytes = asmtest::Channel(c);
      ChannelCheck check = checkChannel(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
      EXPECT_TRUE(check.ok()) << "channel " << c;
      EXPECT_EQ(check.systems, 2) << "channel " << c;
      objects += size_t(check.objects - check.systems);
    }
    EXPECT_EQ(size_t(readScan.nObjectRects), objects);
  }
  // Objects of channel c whose first byte is b.
  static std::vector<asmtest::Bytes> withFirst(int c, uint8_t b) {
    std::vector<asmtest::Bytes> out;
    for (const asmtest::Bytes& o : asmtest::Objects(c))
      if (o[0] == b) out.push_back(o);
    return out;
  }
  // The object holds the text in 16-bit units.
  static bool holds(const asmtest::Bytes& o, const std::u16string& text) {
    asmtest::Bytes bytes;
    for (char16_t c : text) bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
    return std::search(o.begin(), o.end(), bytes.begin(), bytes.end()) != o.end();
  }
};

TEST_F(TextPageTest, EveryTextReachesItsChannel) {
  const int la = build();
  ASSERT_TRUE(convert({{la, 0}, {la + 1, 1}, {la + 2, 0}, {la + 3, 1}}));
  expectSound();
  // Page texts: subtitle, composer, lyricist, footer, copyright and title (the long text last).
  std::vector<int> subtypes;
  for (const asmtest::Bytes& o : asmtest::Objects(0)) subtypes.push_back(o[0] >> 3);
  EXPECT_EQ(subtypes, (std::vector<int>{25, 6, 7, 17, 8, 5}));
  ASSERT_EQ(withFirst(0, 0x47).size(), 1u);
  EXPECT_TRUE(holds(withFirst(0, 0x47)[0], u"\u00a9 2001"));
  EXPECT_TRUE(holds(withFirst(0, 0x2F)[0], u"Sonata"));

  // Stave texts, all in the one stave position.
  const struct {
    uint8_t first;
    size_t count;
    std::u16string text;
  } expected[] = {{0x0F, 4, u"l"},  {0xBF, 2, u"Allegro"},  {0x77, 2, u""},
                  {0x7F, 1, u""},   {0x57, 1, u"D.S. al Fine"}, {0x4F, 1, u"To Coda"},
                  {0x67, 1, u"1."}, {0xD6, 1, u""},         {0xE6, 1, u""}};
  for (const auto& e : expected) {
    const auto found = withFirst(1, e.first);
    ASSERT_EQ(found.size(), e.count) << int(e.first);
    const bool any = std::any_of(found.begin(), found.end(), [&](const asmtest::Bytes& o) { return holds(o, e.text); });
    EXPECT_TRUE(any) << int(e.first);
  }
  EXPECT_TRUE(holds(withFirst(1, 0xBF)[1], u"\x04 = 120"));
  // Each verse stands on one line: the two syllables of a verse share their height.
  const auto lyrics = withFirst(1, 0x0F);
  EXPECT_EQ(lyrics[0][4], lyrics[2][4]);
  EXPECT_EQ(lyrics[1][4], lyrics[3][4]);
  EXPECT_NE(lyrics[0][4], lyrics[1][4]);
  for (int i = 0; i < page.nTexts16; ++i) EXPECT_EQ(int(page.texts16[i].kind), 255) << i;
}

TEST_F(TextPageTest, WithNoTextTypeReadOnlyFlowControlsAndFloatingSymbolsAreWritten) {
  build();
  for (uint8_t& o : readSession.ReadTextType) o = 0;
  ASSERT_TRUE(convert({}));
  expectSound();
  EXPECT_TRUE(asmtest::Objects(0).empty());
  const std::vector<uint8_t> textBytes = {0x0F, 0x57, 0x4F, 0x67, 0xD6, 0xE6, 0xBF, 0x77, 0x7F};
  std::vector<uint8_t> texts;
  for (const asmtest::Bytes& o : asmtest::Objects(1))
    if (std::count(textBytes.begin(), textBytes.end(), o[0])) texts.push_back(o[0]);
  // The tempo texts are used up unwritten, so the first system takes the default metronome mark.
  EXPECT_EQ(texts, (std::vector<uint8_t>{0x57, 0xBF, 0x4F, 0xD6, 0xE6, 0x67}));
  EXPECT_TRUE(holds(withFirst(1, 0xBF)[0], u"= 100"));
}

#ifdef OPTEXPORT_PROGRAM
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::u16string ProgramPath(const fs::path& p) {
  char16_t out[1024];
  Filename_PosixToSemiPosix(p.string().c_str(), out, 1024);
  return out;
}
// The converted page becomes the open score as the reading task hands it over: each channel's
// page closed and the score ended. Saved, loaded and saved again it gives the same bytes, and
// optexport writes a MusicXML file valid against the committed DTD with each text in its place.
TEST_F(TextPageTest, TheScoreSavesLoadsAndExports) {
  const int la = build();
  ASSERT_TRUE(convert({{la, 0}, {la + 1, 1}, {la + 2, 0}, {la + 3, 1}}));
  const int channels = readScan.scoreStaves;
  ASSERT_EQ(channels, 2);
  chanfix::Score score(channels, uint8_t(CurrentScoreVersion));
  for (int c = 0; c < channels; ++c) {
    const asmtest::Bytes bytes = asmtest::Channel(c);
    if (!bytes.empty()) score[c].raw(bytes);
    score[c].finish();
  }
  for (int c = 0; c < kChannelEntries; ++c) DisposeManHandleT(c), manuscriptPtrT[c] = 0;
  score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = channels;
  StaveSize = 40;
  DocPageSizeX = 2400 * 254 / 600;
  DocPageSizeY = 3300 * 254 / 600;
  std::copy_n(u"Piano", 6, StaveInstrument[1]);

  const fs::path folder = testenv::MakeTempFolder("textpage");
  const fs::path first = folder / "first.opt", second = folder / "second.opt";
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(first).c_str(), true, kTransferNone, false, true, 0, false));
  // Loaded by the program's own file reader, as optexport loads it.
  const std::string saved = ReadFile(first);
  g_Document.clear();
  ManscrptParse info;
  ASSERT_TRUE(parseManscrpt(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), false, false, g_Document, info));
  openScan.scoreStaves = info.channels;
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(second).c_str(), true, kTransferNone, false, true, 0, false));
  EXPECT_EQ(saved, ReadFile(second));

  const fs::path xmlFile = folder / "page.xml";
  const std::string resources = (fs::path(KANTELO_SOURCE_DIR) / "Resources").string();
  ASSERT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, "--resources", resources, first.string(), xmlFile.string()}), 0);
  EXPECT_TRUE(testenv::ValidMusicXml(xmlFile, "1.0", folder));

  const std::string xml = ReadFile(xmlFile);
  // Page texts in the header, stave texts at their notes: tempo words and the metronome mark
  // as words with the tempo sounded, both verses, the chord symbols, the flow controls and the
  // floating symbols.
  for (const char* piece :
       {"<movement-title>Sonata</movement-title>", "<work-title>Opus 3</work-title>",
        "<creator type=\"composer\">J. Haydn</creator>", "<creator type=\"poet\">Words: A. Poet</creator>",
        "<rights>&#x00a9; 2001</rights>", ">Allegro</words>", ">&#x2669; = 120</words>", "<sound tempo=\"120\"/>",
        "<text>la</text>", "<text>lo</text>", "<text>li</text>", "<text>lu</text>", "<root-step>A</root-step>",
        "<kind>minor</kind>", "<root-step>C</root-step>", "<segno/>", "<coda/>", "<pedal type=\"stop\"/>",
        "<trill-mark/>"})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece;
  // The second verse is the second lyric line.
  EXPECT_LT(xml.find("<lyric number=\"2\">"), xml.find("<text>li</text>"));
}
#endif

}  // namespace
