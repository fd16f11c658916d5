#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/InstrumentAbbreviations.h"
#include "document/ChannelFixtures.h"
#include "document/Neighbours.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StavePositions.h"
#include "document/PageStoreLinks.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

using fixtures::Bytes;
using fixtures::ChannelBytes;

// ---- abbreviations ----

// One table entry as stored: name, abbreviation (or the "none" byte), the bytes up to a 1, one
// more byte, and optionally a 2 with one more byte.
void AddEntry(Bytes& table, const std::string& name, const std::string& abbreviation, bool trailer = false) {
  table.insert(table.end(), name.begin(), name.end());
  table.push_back(0);
  if (abbreviation.empty()) {
    table.push_back(1);
  } else {
    table.insert(table.end(), abbreviation.begin(), abbreviation.end());
  }
  table.push_back(0);
  table.insert(table.end(), {0x10, 0x47, 0x01, 0x33});
  if (trailer) table.insert(table.end(), {0x02, 0x05});
}

class InstAbbrTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = instrtext;
    saved_[1] = instrtextD;
    saved_[2] = instrtextI;
    Bytes main, drums, extra;
    AddEntry(main, "Saxophone", "Sax.", true);
    AddEntry(main, "Horn", "Hn.");
    AddEntry(main, "Flute", "");  // no abbreviation
    main.push_back(0);
    AddEntry(drums, "English Horn", "E.H.");
    drums.push_back(0);
    AddEntry(extra, "Fl\xFCgelhorn", "Flgh.");  // Windows Latin 1
    extra.push_back(0);
    instrtext = parseInstrumentTextTable(main.data(), main.size());
    instrtextD = parseInstrumentTextTable(drums.data(), drums.size());
    instrtextI = parseInstrumentTextTable(extra.data(), extra.size());
  }
  void TearDown() override {
    instrtext = saved_[0];
    instrtextD = saved_[1];
    instrtextI = saved_[2];
  }
  std::vector<InstrumentEntry> saved_[3];
};

TEST_F(InstAbbrTest, TablesParse) {
  ASSERT_EQ(instrtext.size(), 3u);
  EXPECT_EQ(instrtext[0].name, u"Saxophone");
  EXPECT_EQ(instrtext[0].abbreviation, u"Sax.");
  EXPECT_TRUE(instrtext[0].hasAbbreviation);
  EXPECT_EQ(instrtext[1].name, u"Horn");  // read after the optional two bytes of the first
  EXPECT_EQ(instrtext[2].name, u"Flute");
  EXPECT_FALSE(instrtext[2].hasAbbreviation);
  ASSERT_EQ(instrtextI.size(), 1u);
  EXPECT_EQ(instrtextI[0].name, u"Fl\u00FCgelhorn");

  // A table cut short keeps its whole entries only; no read goes past its end.
  Bytes table;
  AddEntry(table, "Oboe", "Ob.");
  AddEntry(table, "Bassoon", "Bsn.");
  for (size_t cut = 0; cut <= table.size(); ++cut) {
    Bytes part(table.begin(), table.begin() + long(cut));
    const auto entries = parseInstrumentTextTable(part.data(), part.size());
    EXPECT_LE(entries.size(), 2u);
    if (!entries.empty()) {
      EXPECT_EQ(entries[0].name, u"Oboe");
    }
  }
  EXPECT_EQ(parseInstrumentTextTable(table.data(), table.size()).size(), 2u);
}

TEST_F(InstAbbrTest, TableEntryReplacesTheMatchedWord) {
  EXPECT_EQ(std::u16string(instAbbr(u"Alto Saxophone")), u"Alto Sax.");
  EXPECT_EQ(std::u16string(instAbbr(u"ALTO SAXOPHONE")), u"ALTO Sax.");
  EXPECT_EQ(std::u16string(instAbbr(u"Saxophone 2")), u"Sax. 2");
  EXPECT_EQ(std::u16string(instAbbr(u"Horn in F")), u"Hn. in F");
  EXPECT_EQ(std::u16string(instAbbr(u"(Horn)")), u"(Hn.)");
  // The longest entry wins.
  EXPECT_EQ(std::u16string(instAbbr(u"English Horn")), u"E.H.");
  EXPECT_EQ(std::u16string(instAbbr(u"Fl\u00FCgelhorn")), u"Flgh.");
}

TEST_F(InstAbbrTest, WithoutAnEntryEachWordIsCut) {
  EXPECT_EQ(std::u16string(instAbbr(u"Glockenspiel")), u"Glo.");
  EXPECT_EQ(std::u16string(instAbbr(u"Violin")), u"Vio.");
  EXPECT_EQ(std::u16string(instAbbr(u"Sax")), u"Sax");
  EXPECT_EQ(std::u16string(instAbbr(u"Violin 1")), u"Vio. 1");
  EXPECT_EQ(std::u16string(instAbbr(u"Viola da-gamba")), u"Vio. da-gam.");
  EXPECT_EQ(std::u16string(instAbbr(u"Flute")), u"Flu.");      // its entry has no abbreviation
  EXPECT_EQ(std::u16string(instAbbr(u"Shorn piano")), u"Sho. pia.");  // Horn only at a word start
  EXPECT_EQ(std::u16string(instAbbr(u"")), u"");
  EXPECT_EQ(std::u16string(instAbbr(nullptr)), u"");
}

TEST(AlphanumericTest, LettersDigitsAndCjk) {
  EXPECT_TRUE(alphanumeric(u'a'));
  EXPECT_TRUE(alphanumeric(u'7'));
  EXPECT_TRUE(alphanumeric(u'\u00FC'));
  EXPECT_TRUE(alphanumeric(u'\u7434'));
  EXPECT_TRUE(alphanumeric(u'\u3021'));
  EXPECT_FALSE(alphanumeric(u' '));
  EXPECT_FALSE(alphanumeric(u'-'));
  EXPECT_FALSE(alphanumeric(u'('));
}

// ---- stave moves on the open score ----

// Lays the instrument buttons out from the channels' contents: per system of the current page,
// one entry for each stave channel that holds anything but marks there, top to bottom.
void RebuildButtons() {
  ninstbutts = 0;
  const int count = OpenPageChannelCount();
  for (int system = 0; system < 8; ++system) {
    bool any = false;
    for (int c = 1; c < count; ++c) {
      int32_t start, end;
      getstaveptrs(g_Document.CurrentPage, system, c, start, end);
      if (start < 0 || end <= start || start >= g_Document.manuscriptPtr[c] - 1) continue;
      if (g_Document.manuscriptArea[c][start] == kEndOfPage) continue;
      buttstave[ninstbutts] = c;
      buttgroup[ninstbutts] = system;
      ++ninstbutts;
      any = true;
    }
    if (!any && system > 0) break;
  }
}

int g_redraws = 0, g_measures = 0, g_saved = 0;

class StaveMoveTest : public testing::Test {
 protected:
  void SetUp() override {
    fixtures::UseNumberedMessages(testenv::MakeTempFolder("messages"), {437, 439, 440, 441, 442, 494, 610});
    g_Document.swap(saved_);
    savedChannels_ = openScan.scoreStaves;
    hooks_.set(SetupInstrumentButtons, RebuildButtons);
    hooks_.set(ScoreWindowUpdateNow, [] {
      ++g_redraws;
      if (ninstbutts == 0) RebuildButtons();
    });
    hooks_.set(ScoreWindowRedraw, ScoreWindowUpdateNow.get());
    hooks_.set(measureCurrentPage, [] { ++g_measures; });
    hooks_.set(setSaved, [](bool saved) { g_saved += saved ? 0 : 1; });
    g_redraws = g_measures = g_saved = 0;
  }
  void TearDown() override {
    ninstbutts = 0;
    menuicon = 0;
    g_AutoPageMarginsCurrentScore = false;
    openScan.scoreStaves = savedChannels_;
    g_Document.swap(saved_);
  }
  // One page; each channel given by its systems' contents.
  void Score(const std::vector<Bytes>& channels) {
    openScan.scoreStaves = int32_t(channels.size());
    fixtures::SetScore(g_Document, channels);
    g_Document.CurrentPage = 1;
    RebuildButtons();
  }
  int EntryOf(int channel, int system = 0) const {
    for (int e = 0; e < ninstbutts; ++e) {
      if (buttstave[e] == channel && buttgroup[e] == system) return e;
    }
    return -1;
  }
  std::vector<std::u16string> Shown() const { return fixtures::ShownTexts(alerts_); }
  testenv::AlertRecorder alerts_;
  ScoreDocument saved_;
  int32_t savedChannels_ = 0;
  HookGuard hooks_;
};

Bytes Stave(std::initializer_list<uint8_t> system0) {
  Bytes b(system0);
  b.insert(b.end(), {kEndOfSystem, kEndOfPage, kEndOfData});
  return b;
}
const Bytes kEmpty = fixtures::MarksOnly(1, 1);
const Bytes kA = Stave({0x09, 0x00, 0x04, 0x14, 0, 0, 0});
const Bytes kB = Stave({0x39, 0x00, 0x55, 0x00});
const Bytes kC = Stave({0x0C, 0x18, 0, 0, 0, 14});

TEST_F(StaveMoveTest, EmptyStave) {
  Score({kEmpty, kA, fixtures::MarksOnly(1, 3), kEmpty});
  EXPECT_FALSE(emptyStave(0));
  EXPECT_FALSE(emptyStave(1));
  EXPECT_TRUE(emptyStave(2));
  EXPECT_TRUE(emptyStave(3));
  EXPECT_FALSE(emptyStave(4));  // beyond the page's channels
  fixtures::SetChannel(g_Document, 3, {0x80, 0x88});
  EXPECT_TRUE(emptyStave(3));
}

TEST_F(StaveMoveTest, StavesUsedAfterAndBeforeTheCurrentOne) {
  Score({kEmpty, kA, kB, kC});
  ASSERT_EQ(ninstbutts, 3);
  menuicon = 4 + 1;  // the stave in channel 2
  EXPECT_TRUE(instUsedAfterCurrentStaveInSystem(3));
  EXPECT_FALSE(instUsedAfterCurrentStaveInSystem(1));
  EXPECT_TRUE(instUsedBeforeCurrentStaveInSystem(1));
  EXPECT_FALSE(instUsedBeforeCurrentStaveInSystem(3));
  EXPECT_FALSE(instUsedAfterCurrentStaveInSystem(2));
  menuicon = 0;  // no current stave
  EXPECT_FALSE(instUsedAfterCurrentStaveInSystem(3));
}

TEST_F(StaveMoveTest, ShiftDownMovesTheStaveBelowFirst) {
  // Channels 0..4; staves in 1, 2, 3; the second moves down one free position.
  Score({kEmpty, kA, kB, kC, kEmpty});
  g_Document.StaveNumLines[2] = 6;
  g_Document.StaveNumLines[3] = 1;
  g_Document.StaveInstrument[2][0] = u'B';
  std::vector<std::pair<int, int>> order;
  static std::vector<std::pair<int, int>>* s_order;
  s_order = &order;
  hooks_.set(SetupInstrumentButtons, [] {
    RebuildButtons();
  });
  menuicon = 4 + EntryOf(2);
  // Record the order of the moves through the channel contents after each redraw.
  hooks_.set(ScoreWindowUpdateNow, [] {
    ++g_redraws;
    if (ninstbutts == 0) {
      s_order->push_back({g_Document.manuscriptPtr[3], g_Document.manuscriptPtr[4]});
      RebuildButtons();
    }
  });
  shiftStaveChannels(2, 3);
  EXPECT_EQ(ChannelBytes(g_Document, 1), kA);
  EXPECT_EQ(ChannelBytes(g_Document, 2), kEmpty);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 4), kC);
  // The third stave went first: after the first move channel 4 holds it and channel 3 is empty.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], std::make_pair(int32_t(kEmpty.size()), int32_t(kC.size())));
  EXPECT_EQ(order[1], std::make_pair(int32_t(kB.size()), int32_t(kC.size())));
  // Empty positions took the settings of the staves moved into them; names stay with positions.
  EXPECT_EQ(g_Document.StaveNumLines[4], 1);
  EXPECT_EQ(g_Document.StaveNumLines[3], 6);
  EXPECT_EQ(g_Document.StaveInstrument[2][0], u'B');
  EXPECT_GE(g_saved, 1);
  EXPECT_EQ(currStave, -1);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(StaveMoveTest, ShiftUpMovesTheStavesAboveFirst) {
  Score({kEmpty, kEmpty, kA, kB, kC, kEmpty});
  menuicon = 4 + EntryOf(4);
  shiftStaveChannels(4, 3);
  EXPECT_EQ(ChannelBytes(g_Document, 1), kA);
  EXPECT_EQ(ChannelBytes(g_Document, 2), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kC);
  EXPECT_EQ(ChannelBytes(g_Document, 4), kEmpty);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(StaveMoveTest, MoveBeyondTheFreeChannelsMovesNothingButRefreshes) {
  Score({kEmpty, kA, kB, kC, kEmpty});
  g_AutoPageMarginsCurrentScore = true;
  menuicon = 4 + EntryOf(2);
  currStave = 2;
  hooks_.set(ScoreWindowRedraw, [] { ++g_redraws; });
  shiftStaveChannels(2, 5);
  EXPECT_EQ(g_redraws, 1);
  EXPECT_EQ(ChannelBytes(g_Document, 2), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kC);
  EXPECT_EQ(ChannelBytes(g_Document, 4), kEmpty);
  EXPECT_EQ(ninstbutts, 0);
  EXPECT_EQ(currStave, -1);
  EXPECT_EQ(g_measures, 1);
  // Up as far as channel 0 moves nothing either.
  Score({kEmpty, kA, kB, kC, kEmpty});
  menuicon = 4 + EntryOf(1);
  shiftStaveChannels(1, 0);
  EXPECT_EQ(ChannelBytes(g_Document, 1), kA);
  EXPECT_EQ(ninstbutts, 0);
}

TEST_F(StaveMoveTest, NoRoomBelowOrAboveIsReported) {
  hooks_.set(isstartstave, [](int) { return false; });
  Score({kEmpty, kA, kB, kC});
  menuicon = 4 + EntryOf(1);
  transferStaveChannels(1, 2);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M441"}));
  EXPECT_EQ(ChannelBytes(g_Document, 1), kA);
  EXPECT_EQ(ChannelBytes(g_Document, 2), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kC);

  Score({kEmpty, kA, kB, kC});
  menuicon = 4 + EntryOf(3);
  transferStaveChannels(3, 2);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M441", u"M442"}));
  EXPECT_EQ(ChannelBytes(g_Document, 3), kC);
}

TEST_F(StaveMoveTest, MoveDownPushesTheStavesInTheWay) {
  // Staves in 1, 2, 3 of channels 0..5; the first moves to channel 3: the two below it go to
  // 4 and 5.
  hooks_.set(isstartstave, [](int) { return false; });
  Score({kEmpty, kA, kB, kC, kEmpty, kEmpty});
  menuicon = 4 + EntryOf(1);
  transferStaveChannels(1, 3);
  EXPECT_EQ(ChannelBytes(g_Document, 1), kEmpty);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kA);
  EXPECT_EQ(ChannelBytes(g_Document, 4), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 5), kC);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(StaveMoveTest, FailedPushAfterAnEarlierOneStillMarksTheScoreChanged) {
  // Staves in 1, 2, 3; the first moves to 3: the third goes to 5, then the second cannot go to
  // 4 (that channel holds no systems). The move stops, but the score has changed.
  hooks_.set(isstartstave, [](int) { return false; });
  Score({kEmpty, kA, kB, kC, kEmpty, kEmpty});
  fixtures::SetChannel(g_Document, 4, {});
  menuicon = 4 + EntryOf(1);
  transferStaveChannels(1, 3);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M437"}));
  EXPECT_EQ(ChannelBytes(g_Document, 5), kC);
  EXPECT_EQ(ChannelBytes(g_Document, 2), kB);
  EXPECT_EQ(ChannelBytes(g_Document, 1), kA);
  EXPECT_EQ(g_saved, 1);
  // A first push that fails changes nothing and leaves the score as saved.
  Score({kEmpty, kA, kB, kC, kEmpty, kEmpty});
  fixtures::SetChannel(g_Document, 5, {});
  g_saved = 0;
  menuicon = 4 + EntryOf(1);
  transferStaveChannels(1, 3);
  EXPECT_EQ(g_saved, 0);
  EXPECT_EQ(ChannelBytes(g_Document, 3), kC);
}

TEST_F(StaveMoveTest, StartStaveHoldsOnlyMarksBeforeThePageShown) {
  // Page 2 shown. Channel 1 has music on page 1; channel 2 first appears on page 2.
  Bytes one = {0x55, 0x00, kEndOfSystem, kEndOfPage, 0x55, 0x00, kEndOfSystem, kEndOfPage, kEndOfData};
  Bytes two = {kEndOfSystem, kEndOfPage, 0x39, 0x00, kEndOfSystem, kEndOfPage, kEndOfData};
  Score({fixtures::MarksOnly(2, 1), one, two});
  g_Document.CurrentPage = 2;
  RebuildButtons();
  ASSERT_EQ(ninstbutts, 2);
  EXPECT_FALSE(isstartstave(EntryOf(1)));
  EXPECT_TRUE(isstartstave(EntryOf(2)));
  buttstave[ninstbutts] = 2;  // a later entry showing the same channel
  buttgroup[ninstbutts] = 1;
  ++ninstbutts;
  EXPECT_FALSE(isstartstave(ninstbutts - 1));
  // On page 1 every stave appears for the first time.
  Score({fixtures::MarksOnly(2, 1), one, two});
  EXPECT_TRUE(isstartstave(EntryOf(1)));
}

TEST_F(StaveMoveTest, FullSystemBeforeAStartStaveEndsAndKeepsEveryStave) {
  // Page 2 is shown; channels 1..4 all hold staves and the one below the moved stave counts as
  // a start stave: the channels in the way are exchanged and the move tried again, which must
  // come to an end without losing a stave.
  auto twoPages = [](const Bytes& page2) {
    Bytes b(page2.size() + 2);
    b[0] = kEndOfSystem;
    b[1] = kEndOfPage;
    std::copy(page2.begin(), page2.end(), b.begin() + 2);
    return b;
  };
  const Bytes d = Stave({0x55, 0x40});
  Score({fixtures::MarksOnly(2, 1), twoPages(kA), twoPages(kB), twoPages(kC), twoPages(d)});
  g_Document.CurrentPage = 2;
  RebuildButtons();
  ASSERT_EQ(ninstbutts, 4);
  hooks_.set(isstartstave, [](int e) { return e == 1; });
  menuicon = 4 + EntryOf(1);
  transferStaveChannels(1, 3);
  std::vector<Bytes> contents;
  for (int c = 1; c <= 4; ++c) contents.push_back(ChannelBytes(g_Document, c));
  std::sort(contents.begin(), contents.end());
  std::vector<Bytes> expected = {twoPages(kA), twoPages(kB), twoPages(kC), twoPages(d)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
  EXPECT_EQ(g_Document.NumPages, 2);
}

TEST_F(StaveMoveTest, ExchangeOnPageOneSwapsTheEarlierSystems) {
  // System 0: stave B in channel 2 only. System 1: A' in channel 1 (its first appearance) and C
  // in channel 2. Moving C to channel 1 exchanges the channels before system 1.
  Bytes one = {kEndOfSystem, 0x09, 0x00, 0x04, 0x14, 0, 0, 0, kEndOfSystem, kEndOfPage, kEndOfData};
  Bytes two = {0x39, 0x00, 0x55, 0x00, kEndOfSystem, 0x0C, 0x18, 0, 0, 0, 14, kEndOfSystem, kEndOfPage, kEndOfData};
  Score({fixtures::MarksOnly(1, 2), one, two});
  g_Document.StaveInstrument[1][0] = u'1';
  g_Document.StaveInstrument[2][0] = u'2';
  g_Document.StaveNumLines[1] = 4;
  g_Document.StaveNumLines[2] = 5;
  ASSERT_EQ(ninstbutts, 3);
  static int s_startEntry;
  s_startEntry = EntryOf(1, 1);
  hooks_.set(isstartstave, [](int e) { return e == s_startEntry; });
  menuicon = 4 + EntryOf(2, 1);
  transferStaveChannels(2, 1);
  EXPECT_EQ(ChannelBytes(g_Document, 1),
            (Bytes{0x39, 0x00, 0x55, 0x00, kEndOfSystem, 0x09, 0x00, 0x04, 0x14, 0, 0, 0, kEndOfSystem, kEndOfPage, kEndOfData}));
  EXPECT_EQ(ChannelBytes(g_Document, 2),
            (Bytes{kEndOfSystem, 0x0C, 0x18, 0, 0, 0, 14, kEndOfSystem, kEndOfPage, kEndOfData}));
  EXPECT_EQ(g_Document.StaveInstrument[1][0], u'2');  // names go with the earlier data
  EXPECT_EQ(g_Document.StaveInstrument[2][0], u'1');
  EXPECT_EQ(g_Document.StaveNumLines[1], 4);  // settings stay with the positions
  EXPECT_EQ(g_Document.pageStart(2, 1), 14);
  EXPECT_EQ(g_Document.pageStart(2, 2), 9);
  EXPECT_TRUE(alerts_.Shown().empty());
}

// ---- page borders ----

class BorderTest : public testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<readscanattr>();
    page_->scannedDpi = 254;  // 0.5 document units per pixel
    page_->nObjectRects = 1;
    const int16_t box[4] = {200, 800, 300, 400};
    std::copy(box, box + 4, page_->objectRects[0]);
    page_->nStaves = 1;
    StaveData& st = page_->staves[0];
    st.left = 250;
    st.right = 900;
    st.top = 350;
    st.bottom = 450;
    st.centreX = 575;
    st.centreTop = 352;
    st.rightTop = 354;
    page_->pageWidth = 1000;
    page_->pageHeight = 1400;
    ninstbutts = 0;
  }
  void TearDown() override {
    g_AutoPageMarginsCurrentScore = false;
    for (int16_t& m : g_PageBorder) m = 0;
    ninstbutts = 0;
  }
  std::unique_ptr<readscanattr> page_;
  ScoreDocument doc_;
  HookGuard hooks_;
};

TEST_F(BorderTest, StavesWithoutNamesStillGetTwoMillimetres) {
  Rect r;
  getStaveBorders(*page_, r);
  EXPECT_EQ(r.left, 250 - 20);  // 10 document units = 20 pixels
  EXPECT_EQ(r.right, 900);
  EXPECT_EQ(r.top, 350 - 127);
  EXPECT_EQ(r.bottom, 450 + 127);
  getDocumentBorders(*page_, r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 223);
  page_->objectRects[0][0] = -1;  // a box with a negative left is left out
  getDocumentBorders(*page_, r);
  EXPECT_EQ(r.left, 230);
}

TEST_F(BorderTest, NamesWidenTheLeftBorder) {
  ScoreDocument saved;
  g_Document.swap(saved);
  const std::u16string name = u"Violoncello";
  std::copy(name.begin(), name.end(), g_Document.StaveInstrument[3]);
  ninstbutts = 1;
  buttstave[0] = 3;
  Rect r;
  // Not the start of a group: the abbreviation "Vio." (4 characters at 254/17 pixels each).
  getStaveBorders(*page_, r);
  EXPECT_EQ(r.left, 250 - 4 * 254 / 17);
  hooks_.set(isstartgroup, [](int) { return true; });
  getStaveBorders(*page_, r);
  EXPECT_EQ(r.left, 250 - 11 * 254 / 17);
  hooks_.set(IsMemberOfGroup, [](int) { return true; });
  getStaveBorders(*page_, r);
  EXPECT_EQ(r.left, 250 - 11 * 254 / 17 - 25);
  // A name filling its whole field is read no further than the field.
  std::fill(std::begin(g_Document.StaveInstrument[3]), std::end(g_Document.StaveInstrument[3]), u'x');
  std::fill(std::begin(g_Document.StaveInstrument[4]), std::end(g_Document.StaveInstrument[4]), u'y');
  g_Document.StaveInstrument[4][0] = u' ';
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(3)), u"xxx.");
  g_Document.swap(saved);
}

TEST_F(BorderTest, ApplyMovesContentAndPageTexts) {
  g_AutoPageMarginsCurrentScore = true;
  g_PageBorder[0] = 40;  // top
  g_PageBorder[1] = 20;  // left
  g_PageBorder[3] = 10;  // right
  fixtures::Channel base;
  base.pageText(kTextTitle, 500, 300, u"Sonata")  // moved by the border
      .pageText(kTextComposer, 50, 60, u"Anon")   // moved past the edge: clamped to 0
      .pageText(kTextPage, 900, 900, u"1")        // drawn: takes its content box
      .text(kTextExpression, {5, 5}, u"dolce")    // relative: untouched
      .textObject(kTextStaffPosition, {0x10, 0, 0x20, 0})  // drawn: takes its stave
      .endSystem().endPage().endData();
  ASSERT_TRUE(base.ok);
  fixtures::SetScore(doc_, {base.bytes});
  const int32_t pageNumberAt = 3 + 4 + 12 + 3 + 4 + 8;
  const int32_t staffAt = pageNumberAt + 3 + 4 + 2 + 3 + 2 + 10;
  static int32_t s_pageNumberAt, s_staffAt;
  s_pageNumberAt = pageNumberAt;
  s_staffAt = staffAt;
  hooks_.set(findDrawnObject, [](int c, int32_t at) {
    if (c == 0 && at == s_pageNumberAt) return 0;
    if (c == 0 && at == s_staffAt) return 1;
    return -1;
  });
  hooks_.set(drawnObjectStave, [](int row) { return row == 1 ? 0 : -1; });

  applyDocumentBorders(doc_, *page_, 1);
  // Borders: left 200 - 20, top 223 - 40, right 900 + 10, bottom 577.
  EXPECT_EQ(page_->pageOffsetX, 180);
  EXPECT_EQ(page_->pageOffsetY, 183);
  EXPECT_EQ(page_->pageWidth, 365);
  EXPECT_EQ(page_->pageHeight, 197);
  const int16_t box[4] = {20, 620, 117, 217};
  EXPECT_TRUE(std::equal(box, box + 4, page_->objectRects[0]));
  const StaveData& st = page_->staves[0];
  EXPECT_EQ(int(st.left), 70);
  EXPECT_EQ(int(st.right), 720);
  EXPECT_EQ(int(st.centreX), 395);
  EXPECT_EQ(int(st.top), 167);
  EXPECT_EQ(int(st.bottom), 267);
  EXPECT_EQ(int(st.centreTop), 169);
  EXPECT_EQ(int(st.rightTop), 354);  // kept unmoved, as the stored page data expects

  const Bytes after = ChannelBytes(doc_, 0);
  auto at16 = [&](size_t i) { return after[i] | (after[i + 1] << 8); };
  EXPECT_EQ(at16(3), 410);  // (2*500/0.5 - 360) / 2 pixels, back to document units
  EXPECT_EQ(at16(5), 208);  // (1200 - 366) / 2 = 417 pixels = 208.5, truncated
  EXPECT_EQ(at16(3 + 4 + 12 + 3), 0);
  EXPECT_EQ(at16(3 + 4 + 12 + 5), 0);
  EXPECT_EQ(at16(size_t(pageNumberAt) + 3), 10);  // box left 20 px
  EXPECT_EQ(at16(size_t(pageNumberAt) + 5), 58);  // box top 117 px
  EXPECT_EQ(at16(size_t(staffAt) + 3), 35);       // stave left 70 px
  EXPECT_EQ(at16(size_t(staffAt) + 5), 83);       // stave top 167 px
  const size_t relativeAt = size_t(pageNumberAt) + 3 + 4 + 2;
  EXPECT_EQ(after[relativeAt + 3], 5);
  EXPECT_EQ(after[relativeAt + 4], 5);
  EXPECT_EQ(after.size(), base.bytes.size());

  // Applying again finds nothing to move.
  applyDocumentBorders(doc_, *page_, 1);
  EXPECT_EQ(page_->pageOffsetX, 180);
  EXPECT_EQ(ChannelBytes(doc_, 0), after);
}

TEST_F(BorderTest, OddHalfPixelsRoundUp) {
  // At 300 dpi the border is (200, 200) pixels. A title stored at (102, 102) document units lies
  // 481 half pixels to the right of and below it: raised to 482, 41 pixels, 17 units (not 16).
  g_AutoPageMarginsCurrentScore = true;
  page_->scannedDpi = 300;
  fixtures::Channel base;
  base.pageText(kTextTitle, 102, 102, u"Air").endSystem().endPage().endData();
  fixtures::SetScore(doc_, {base.bytes});
  applyDocumentBorders(doc_, *page_, 1);
  ASSERT_EQ(page_->pageOffsetX, 200);
  ASSERT_EQ(page_->pageOffsetY, 200);
  const Bytes after = ChannelBytes(doc_, 0);
  EXPECT_EQ(after[3] | (after[4] << 8), 17);
  EXPECT_EQ(after[5] | (after[6] << 8), 17);
}

TEST_F(BorderTest, VersionTwoTextsHaveTheShortHeader) {
  g_AutoPageMarginsCurrentScore = true;
  doc_.CurrentScoreVersion = 2;
  fixtures::Channel base(2);
  base.pageText(kTextTitle, 500, 300, u"Air").endSystem().endPage().endData();
  fixtures::SetScore(doc_, {base.bytes});
  applyDocumentBorders(doc_, *page_, 1);
  const Bytes after = ChannelBytes(doc_, 0);
  EXPECT_EQ(after[2] | (after[3] << 8), (2 * 500 * 2 - 2 * 200 + 0) / 2 / 2);
  EXPECT_EQ(after.size(), base.bytes.size());
  EXPECT_EQ(std::string(after.begin() + 6, after.begin() + 9), "Air");
}

TEST_F(BorderTest, NothingHappensWithoutAutomaticMarginsOrContent) {
  fixtures::Channel base;
  base.pageText(kTextTitle, 500, 300, u"Air").endSystem().endPage().endData();
  fixtures::SetScore(doc_, {base.bytes});
  applyDocumentBorders(doc_, *page_, 1);
  EXPECT_EQ(page_->pageOffsetX, 0);
  EXPECT_EQ(ChannelBytes(doc_, 0), base.bytes);
  g_AutoPageMarginsCurrentScore = true;
  page_->nObjectRects = 0;
  applyDocumentBorders(doc_, *page_, 1);
  EXPECT_EQ(page_->objectRects[0][0], 200);
  page_->nObjectRects = 1;
  page_->nStaves = 0;
  applyDocumentBorders(doc_, *page_, 1);
  EXPECT_EQ(page_->objectRects[0][0], 200);
}

TEST_F(BorderTest, OpenPageZoomsToFit) {
  static double s_zoom;
  static int s_sized;
  s_zoom = 0;
  s_sized = 0;
  hooks_.set(zoomToFitOn, [] { return true; });
  hooks_.set(GetFitToWindowZoomFactor, [] { return 20.0; });
  hooks_.set(SetAbsoluteZoomFactor, [](double z, bool) { s_zoom = z; });
  hooks_.set(setOutputSize, [](bool) { ++s_sized; });
  const auto savedScan = std::make_unique<readscanattr>(openScan);
  const StaveData savedStave = pagestaves[0];
  const int32_t savedCount = pagenstaves;
  openScan = *page_;
  openScan.nStaves = 0;  // the page shown keeps its score page's staves apart
  pagestaves[0] = page_->staves[0];
  pagenstaves = 1;
  ScoreDocument saved;
  g_Document.swap(saved);
  g_AutoPageMarginsCurrentScore = true;
  setupPageBorders();
  EXPECT_EQ(s_zoom, 8.0);
  EXPECT_EQ(openScan.objectRects[0][0], 0);
  EXPECT_EQ(int(pagestaves[0].left), 50);
  EXPECT_EQ(s_sized, 0);
  // Zoom to fit off: the window takes the page size.
  openScan = *page_;
  openScan.nStaves = 0;
  pagestaves[0] = page_->staves[0];
  hooks_.set(zoomToFitOn, [] { return false; });
  applyDocumentBorders(openScan);
  EXPECT_EQ(s_sized, 1);
  g_Document.swap(saved);
  openScan = *savedScan;
  pagestaves[0] = savedStave;
  pagenstaves = savedCount;
}

}  // namespace
