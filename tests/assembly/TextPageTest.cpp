// One hand-made page of two systems through the stave-group pipeline and the page's finishing:
// every kind of text lands in the channel and with the subtype the conversion gives it.
#include <algorithm>
#include <vector>

#include "TextFixture.h"
#include "assembly/PageFinish.h"

namespace {

using texttest::TextTypesTest;

class TextPageTest : public TextTypesTest {
 protected:
  int s0 = page.addStave(0, 100, 600, 2300);
  int s1 = page.addStave(1, 100, 1400, 2300);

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

}  // namespace
