// The texts of the score read and written for the text dialog: their characters in both text
// formats, complete text objects built from a placement, and edited texts committed in place or
// moved between a note and the page, with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/TextEditing.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "records/PageScale.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;
using Bytes = std::vector<uint8_t>;

class TextEditing : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    Kbd_SetKeySource([](int) { return false; });
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    EditorPage::TearDown();
  }
  // A page in `version`: a title in channel 0, one stave with a note carrying an expression.
  void Install(uint8_t version) {
    chanfix::Score score(2, version);
    score[0].pageText(kTextTitle, 400, 20, u"Minuet").endPage().endScore();
    score[1].clef(chanfix::kTreble);
    score[1].note(Note(chanfix::kQuarter, {{4}}));
    score[1].noteText(kTextDynamic, 0, -7, u"mf");
    score[1].note(Note(chanfix::kQuarter, {{5}}));
    score[1].bar().endSystem().endPage().endScore();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    StaveNumLines[1] = 5;
    openScan.scoreStaves = score.channelCount();
    StaveSize = 24;
    Draw(1);
  }
  void Select(int row) {
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
  }
  static int TextRow(int channel) { return RowOf(kClassText, channel); }
  static std::u16string TextAt(int row) {
    std::u16string text;
    EXPECT_TRUE(getTextEditBlockText(ObjectOf(row), text));
    return text;
  }
};

TEST_F(TextEditing, TextsAreReadInBothFormatsAndDamagedLengthsGiveNone) {
  struct Case {
    const char* what;
    Bytes object;
    uint8_t version;
    bool ok;
    std::u16string text;
  };
  const Case cases[] = {
      {"relative, 8-bit", {21 * 8 + 7, 4, 0, 0x87, 'm', 'f'}, 2, true, u"mf"},
      {"relative, 16-bit", {21 * 8 + 7, 6, 0, 0, 0x87, 'm', 0, 0xE9, 0}, 5, true, u"m\u00e9"},
      {"8-bit characters widened", {1 * 8 + 7, 3, 0, 0, 0xE9}, 2, true, u"\u00e9"},
      {"ending, 8-bit: extra byte at 4", {0x67, 5, 0, 5, 1, '1', '.'}, 2, true, u"1."},
      {"ending, 16-bit: extra byte at 5", {0x67, 7, 0, 0, 5, 1, '2', 0, '.', 0}, 5, true, u"2."},
      {"absolute, 8-bit", {5 * 8 + 7, 6, 1, 0, 2, 0, 'A', 'B'}, 2, true, u"AB"},
      {"absolute, 16-bit", {5 * 8 + 7, 6, 0, 1, 0, 2, 0, 'A', 0}, 5, true, u"A"},
      {"damaged: length below the offsets", {21 * 8 + 7, 1, 0, 0x87}, 2, false, u""},
      {"fingering holds no text", {0x7F, 5, 1, 0, 0, 0, 0}, 2, false, u""},
      {"hairpin holds no text", {0x97, 7, 0, 0, 0, 0x14, 0x28, 0, 0x14, 0x0A}, 5, false, u""},
      {"a note", {0x0C, 0x14, 0, 0, 0, 20}, 5, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentScoreVersion = c.version;
    std::u16string text = u"left over";
    EXPECT_EQ(getTextEditBlockText(c.object.data(), text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(TextEditing, BuiltTextsHoldTheirPlacementWithinItsRange) {
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    Install(version);
    const int h = textHeaderSize(version);
    uint8_t buffer[1024] = {};
    // Offsets beyond the byte's range are held at 127 and -127.
    ASSERT_TRUE(fillTextBlock(buffer, sizeof buffer, kTextDynamic, u"p", 1000000, -1000000));
    EXPECT_EQ(buffer[0], 21 * 8 + 7);
    EXPECT_EQ(buffer[h], 127);
    EXPECT_EQ(buffer[h + 1], 0x80 | 127);
    EXPECT_EQ(textLengthField(buffer, version), 2 + (version < 3 ? 1 : 2));
    // The ending keeps the extra byte the buffer holds.
    buffer[h + 2] = 1;
    ASSERT_TRUE(fillTextBlock(buffer, sizeof buffer, kTextExtraByte, u"1.", 0, 0));
    EXPECT_EQ(buffer[h + 2], 1);
    // Page positions: below 0 becomes 0, beyond 16 bits the largest.
    ASSERT_TRUE(fillTextBlock(buffer, sizeof buffer, kTextTitle, u"T", -5, 100000000));
    EXPECT_EQ(Bytes(buffer + h, buffer + h + 4), Bytes({0, 0, 0xFF, 0xFF}));
    // A text beyond the length field is refused and nothing is written.
    const Bytes before(buffer, buffer + 16);
    const std::u16string longest(size_t(maxTextCharacters(kTextDynamic, version)), u'x');
    EXPECT_FALSE(fillTextBlock(buffer, sizeof buffer, kTextDynamic, longest + u"x", 0, 0));
    EXPECT_EQ(Bytes(buffer, buffer + 16), before);
    EXPECT_FALSE(fillTextBlock(buffer, sizeof buffer, kTextFingering, u"1", 0, 0));
  }
}

// A text edited in place keeps its offsets; turned into an ending it gets the extra byte; a text
// too long for the score's version is refused with nothing changed.
TEST_F(TextEditing, AnEditedTextIsCommittedInPlace) {
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    Install(version);
    const int row = TextRow(1);
    const int h = textHeaderSize(version);
    Select(row);
    ASSERT_TRUE(updateTextEditBlock(u"Allegro", kTextTempo, true));
    EXPECT_EDITOR_CONSISTENT(Channels());
    EXPECT_EQ(objectSubtype(ObjectOf(row)[0]), kTextTempo);
    EXPECT_EQ(TextAt(row), u"Allegro");
    EXPECT_EQ(ObjectOf(row)[h + 1], 0x87);
    EXPECT_EQ(OrigBytes, getnumbytes(ObjectOf(row)));
    ASSERT_TRUE(updateTextEditBlock(u"2.", kTextExtraByte, true));
    EXPECT_EQ(ObjectOf(row)[h + 2], 1);
    EXPECT_EQ(TextAt(row), u"2.");
    const Bytes before = Channel(1);
    const std::u16string tooLong(size_t(maxTextCharacters(kTextTempo, version)) + 1, u'x');
    EXPECT_FALSE(updateTextEditBlock(tooLong, kTextTempo, true));
    EXPECT_EQ(Channel(1), before);
    Draw(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// The title turned into an expression goes behind the first note of the nearest stave; the
// expression turned into a page text goes to channel 0 in front of the page's end mark, at its
// former drawn top left corner.
TEST_F(TextEditing, TextsMoveBetweenThePageAndANote) {
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    Install(version);
    const int32_t titleBytes = manuscriptPtr[0];
    Select(TextRow(0));
    ASSERT_TRUE(updateTextEditBlock(u"Minuet", kTextDynamic, true));
    EXPECT_EDITOR_CONSISTENT(Channels());
    EXPECT_EQ(TextRow(0), -1);
    // It stands behind a note of the stave (the one its page-image box lies nearest), and is the
    // edited object.
    ASSERT_GT(editrectn, 0);
    EXPECT_EQ(objectSubtype(ObjectOf(editrectn)[0]), kTextDynamic);
    EXPECT_EQ(TextAt(editrectn), u"Minuet");
    EXPECT_EQ(objectClass(ObjectOf(editrectn - 1)[0]), kClassNote);
    EXPECT_LT(manuscriptPtr[0], titleBytes);
    Draw(1);
    EXPECT_EDITOR_CONSISTENT(Channels());

    const int expression = TextRow(1);
    const DrawnRow drawn = drawndata.rows[expression];
    const int32_t used0 = manuscriptPtr[0];
    Select(expression);
    ASSERT_TRUE(updateTextEditBlock(u"mf", kTextCopyright, true));
    EXPECT_EDITOR_CONSISTENT(Channels());
    const uint8_t* page = manuscriptArea[0] + used0 - 2;
    const int h = textHeaderSize(version);
    EXPECT_EQ(objectSubtype(page[0]), kTextCopyright);
    const double unit = mm0_1topix();
    EXPECT_EQ(page[h] | (page[h + 1] << 8), int(std::max(0.0, drawn.x0 / unit)));
    EXPECT_EQ(page[h + 2] | (page[h + 3] << 8), int(std::max(0.0, drawn.y0 / unit)));
    EXPECT_EQ(manuscriptArea[0][manuscriptPtr[0] - 2], kEndOfPage);
    Draw(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

TEST_F(TextEditing, APageTextMovesToANoteOnlyWhereAStaveHasOne) {
  Install(5);
  Select(TextRow(0));
  const Bytes before0 = Channel(0), before1 = Channel(1);
  const int32_t staves = ndstaves;
  ndstaves = 0;
  EXPECT_FALSE(updateTextEditBlock(u"Minuet", kTextLyric, true));
  ndstaves = staves;
  EXPECT_EQ(Channel(0), before0);
  EXPECT_EQ(Channel(1), before1);
  // A lyric looks below the staves first; above every stave it falls back to the nearest one.
  ASSERT_TRUE(updateTextEditBlock(u"Minuet", kTextLyric, true));
  EXPECT_EDITOR_CONSISTENT(Channels());
  ASSERT_GT(editrectn, 0);
  EXPECT_EQ(drawndata.rows[editrectn].channel, 1);
  EXPECT_EQ(objectSubtype(ObjectOf(editrectn)[0]), kTextLyric);
}

}  // namespace
