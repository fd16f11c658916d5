// The classification of a page's texts, system by system: titles and subtitles, joined
// fragments, page numbers, noise, and damaged texts.
#include "assembly/TextTypes.h"

#include <memory>

#include "TextFixture.h"
#include "assembly/NoteValues.h"
#include "reading/StaveGeometry.h"

namespace {

using texttest::TextTypesTest;

TEST_F(TextTypesTest, BeamBlocksAndRunsUnderATextAreDeleted) {
  auto bf = std::make_unique<beamflagdata>();
  bf->startRow = 100;
  bf->downward = 1;
  // Long-beam blocks of rows 110-114 (under the text) and 200-204, 40 pixels long.
  bf->lbCount[3] = 2;
  bf->lbStart[3][0] = 10, bf->lbEnd[3][0] = 14, bf->lbLength[3][0] = 40;
  bf->lbStart[3][1] = 100, bf->lbEnd[3][1] = 104, bf->lbLength[3][1] = 40;
  bf->lineCount[0] = 1;
  bf->lineStart[0][0] = 12, bf->lineEnd[0][0] = 13;
  bf->flagCount[1] = 2;
  bf->flagStart[1][0] = 8, bf->flagEnd[1][0] = 16;
  bf->flagStart[1][1] = 150, bf->flagEnd[1][1] = 160;
  SlightShift = 5;
  shortText(u"pp", 510, 100, 530, 130);
  // The text lies right of the stem: on the left side nothing reaches it.
  FNVdeletetextoverlapblocks(bf.get(), 500, 0, page.texts16.data(), page.nTexts16, nullptr, 0);
  EXPECT_EQ(int(bf->lbCount[3]), 2);
  EXPECT_EQ(int(bf->lineCount[0]), 1);
  EXPECT_EQ(int(bf->flagCount[1]), 2);
  FNVdeletetextoverlapblocks(bf.get(), 500, 1, page.texts16.data(), page.nTexts16, nullptr, 0);
  ASSERT_EQ(int(bf->lbCount[3]), 1);
  EXPECT_EQ(int(bf->lbStart[3][0]), 100);
  EXPECT_EQ(int(bf->lineCount[0]), 0);
  ASSERT_EQ(int(bf->flagCount[1]), 1);
  EXPECT_EQ(int(bf->flagStart[1][0]), 150);
}

TEST_F(TextTypesTest, TheChainOverAPage) {
  EXPECT_TRUE(classify(0));  // no staves, no texts
  const int s0 = page.addStave(0, 100, 600, 2300);
  const int s1 = page.addStave(1, 100, 1200, 2300);
  page.head(readfix::Head(s0, 500, 16));
  page.head(readfix::Head(s1, 500, 16));
  EXPECT_TRUE(classify(0));  // no texts

  // Titles taller than a third of an inch go straight to the title test.
  text16& sonata = shortText(u"Sonata", 800, 40, 1000, 160);
  text16& inC = shortText(u"in C", 1040, 40, 1140, 160);
  text16& sub = shortText(u"Opus 3", 800, 200, 1000, 280);    // 80 high against 120: 66
  text16& title96 = shortText(u"Trio", 1400, 300, 1600, 396);  // 96 against 120: 80
  text16& p40 = shortText(u"12", 40, 3000, 80, 3030);
  text16& p120 = shortText(u"13", 120, 3000, 160, 3030);
  text16& tiny = shortText(u"a", 2000, 900, 2003, 903, kKindStaff);
  text16& tinyFloating = shortText(u"", 2000, 950, 2003, 953, 53);
  ASSERT_TRUE(classify(0));
  EXPECT_EQ(int(sonata.kind), kKindPending);  // titles settle at the last system
  EXPECT_EQ(int(tiny.kind), 255);
  EXPECT_EQ(int(tinyFloating.kind), 53);
  ASSERT_TRUE(classify(1));
  EXPECT_EQ(int(sonata.kind), kKindTitle);
  EXPECT_EQ(str(sonata), u"Sonata in C");
  EXPECT_EQ(int(sonata.right), 1140);
  EXPECT_EQ(int(inC.kind), 255);
  EXPECT_EQ(int(sub.kind), kKindSubtitle);
  EXPECT_EQ(int(title96.kind), kKindTitle);
  EXPECT_EQ(int(p40.kind), kKindPageNumber);
  EXPECT_EQ(int(p120.kind), 255);
}

TEST_F(TextTypesTest, DamagedTextsStayInsideTheirRecords) {
  const int s = page.addStave(0, 100, 600, 2300);
  page.head(readfix::Head(s, 500, 16));
  page.rest(s, 800, kValueCrotchet);
  const std::u16string full(kText16Units, u'7');
  for (int kind : {0, 9, 13, 18}) {
    text16& t = shortText(u"", 500, 500, 560, 540, kind);
    std::fill(t.text, t.text + kText16Units, u'q');  // no terminator
  }
  shortText(full, 500, 3000, 800, 3040);
  shortText(std::u16string(1, kFlowControlMarker), 150, 530, 180, 570, 0, true);
  shortText(std::u16string(1, kFloatingSymbolMarker), 150, 530, 180, 570, 0, true);
  shortText(std::u16string(1, char16_t(0xFFFD)), 150, 530, 180, 570, 0, true);
  shortText(u"Backwards", 900, 500, 700, 540);  // right < left
  shortText(u"Upside", 700, 540, 900, 500);
  text256& l = longText(u"", 500, 3100, 900, 3140, 13);
  std::fill(l.text, l.text + kText256Units, u'w');
  const int before = page.nTexts16;
  EXPECT_TRUE(classify(0));
  EXPECT_EQ(page.nTexts16, before);
  for (int i = 0; i < page.nTexts16; ++i) EXPECT_LE(int(page.texts16[i].kind), 255);
}

}  // namespace
