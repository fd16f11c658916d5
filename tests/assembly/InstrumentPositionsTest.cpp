// Stave positions of a read page.
#include "assembly/InstrumentPositions.h"

#include <array>

#include "AssemblyHarness.h"
#include "platform/Msgs.h"
#include "reading/EngineView.h"

namespace {

class InstrumentPositionsTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  void Run() {
    processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                       page.staves.data(), &page.nStaves);
  }
  void TearDown() override {
    // The view is global, and joins left in it would steer the channels of the next test.
    g_EngineView.clear();
    asmtest::AssemblyTest::TearDown();
  }
  std::vector<int> Channels() const {
    std::vector<int> out;
    for (int i = 0; i < page.nStaves; ++i) out.push_back(staveChannel(page.staves.data(), i));
    return out;
  }
  // The engine's view of the page's systems: per system, which staves' barlines run on into the
  // stave below.
  void Joins(std::initializer_list<std::vector<uint8_t>> systems) {
    // Systems are appended below, so those of an earlier call must go first.
    g_EngineView.clear();
    g_EngineView.fromModel = true;
    for (const auto& joins : systems) {
      EngineSystem es;
      es.nStaves = int(joins.size());
      es.barlinesJoinBelow = joins;
      g_EngineView.systems.push_back(es);
    }
  }
  std::vector<int> Positions() const {
    std::vector<int> out;
    for (int i = 0; i < page.nStaves; ++i) out.push_back(page.staves[i].inSystem);
    return out;
  }
  // Positions 1..n of an existing score, described by (lines, small, tablature).
  void Existing(std::initializer_list<std::array<int, 3>> positions) {
    // Position 0 belongs to the page texts, so staves start at 1.
    int p = 1;
    for (const auto& a : positions) {
      StaveNumLines[p] = a[0];
      SmallStave[p] = a[1] != 0;
      TabStave[p] = a[2] != 0;
      ++p;
    }
    // p has ended one past the last position, which is the count with position 0 included: three
    // staves give 4.
    setPageChannelCount(p);
    // A second page makes these positions binding; with one page the score is laid out afresh from
    // the page.
    NumPages = 2;
  }
};

TEST_F(InstrumentPositionsTest, FirstPageOfTwoSystemsOfThreeStaves) {
  for (int system = 0; system < 2; ++system)
    for (int k = 0; k < 3; ++k) page.addStave(system, 100, 200 + 700 * system + 200 * k, 1900);
  Run();
  // Three staves and position 0; the second system reuses the first one's positions.
  EXPECT_EQ(pageChannelCount(), 4);
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  for (int p = 1; p <= 3; ++p) {
    EXPECT_EQ(StaveNumLines[p], 5);
    EXPECT_FALSE(TabStave[p]);
    EXPECT_FALSE(SmallStave[p]);
    EXPECT_FALSE(InvisibleStave[p]);
  }
  char16_t name[128];
  Msgs_Lookup(kMsgPageTextsName, name, 128);
  EXPECT_EQ(std::u16string(StaveInstrument[0]), std::u16string(name));
  EXPECT_FALSE(std::u16string(name).empty());
  EXPECT_TRUE(InvisibleStave[0]);
}

TEST_F(InstrumentPositionsTest, SizeDecidesBetweenPositions) {
  // Position 1 is small and the page's staves are not, so they pass it over and take 2 and 3,
  // where order alone would give 1 and 2.
  Existing({{5, 1, 0}, {5, 0, 0}, {5, 0, 0}});
  smallstavethreshold[5] = 60;
  page.addStave(0, 100, 200, 1900);
  page.addStave(0, 100, 400, 1900);
  Run();
  EXPECT_EQ(Positions(), (std::vector<int>{2, 3}));
}

TEST_F(InstrumentPositionsTest, TablatureWithoutATablaturePositionTakesNext) {
  // No position is a tablature, so the six-line stave can't be matched by kind and takes the next
  // free one, 1.
  Existing({{5, 0, 0}, {5, 0, 0}, {5, 0, 0}});
  page.addStave(0, 100, 200, 1900, 6, 15, kStaveTablature);
  page.addStave(0, 100, 400, 1900);
  Run();
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2}));
}

TEST_F(InstrumentPositionsTest, OnePageScoreFollowsThePage) {
  Existing({{5, 0, 0}, {5, 0, 0}, {5, 0, 0}});
  NumPages = 1;
  page.addStave(0, 100, 200, 1900);
  Run();
  // The three old positions shrink to the page's single stave plus position 0.
  EXPECT_EQ(pageChannelCount(), 2);
  readfix::Page empty;
  processInstruments(empty.texts16.data(), &empty.nTexts16, empty.texts256.data(), &empty.nTexts256,
                     empty.staves.data(), &empty.nStaves);
  // A page without staves leaves not even position 0.
  EXPECT_EQ(pageChannelCount(), 0);
}

TEST_F(InstrumentPositionsTest, FewLineStaveMatchesByLinesAndTablatureOnly) {
  // Position 2 is the only one with a single line, which is what the page's second stave needs.
  Existing({{5, 0, 0}, {1, 1, 0}});
  smallstavethreshold[1] = 1000;
  page.addStave(0, 100, 200, 1900);
  page.addStave(0, 100, 400, 1900, 1, 20, kStaveFewLines);
  Run();
  EXPECT_EQ(Positions(), (std::vector<int>{1, 2}));
}

TEST_F(InstrumentPositionsTest, ExistingScoreIsNotShrunk) {
  Existing({{5, 0, 0}, {5, 0, 0}, {5, 0, 0}});
  page.addStave(0, 100, 200, 1900);
  Run();
  // One stave on a later page leaves the three positions and position 0 standing.
  EXPECT_EQ(pageChannelCount(), 4);
  EXPECT_FALSE(TT_Instrument());
}

// A song whose piano plays a system alone before the voice enters: the piano's two staves,
// joined by their barlines as in the later systems, keep the piano's channels there.
TEST_F(InstrumentPositionsTest, JoinedStavesOfAShortSystemKeepTheirChannels) {
  struct Case {
    const char* what;
    std::vector<int> systems;                  // staves per system, top to bottom
    std::vector<std::vector<uint8_t>> joins;   // the engine's joins, none for no view
    std::vector<int> channels;
  };
  // In the first case the pair joined as {1, 0} fits places 2 and 3 of {0, 1, 0}, hence channels 2
  // and 3. In the fourth the full system joins all three staves, no run of two matches, and the
  // short system is numbered from 1.
  const Case cases[] = {
      {"piano alone, then voice and piano", {2, 3}, {{1, 0}, {0, 1, 0}}, {2, 3, 1, 2, 3}},
      {"voice alone, then voice and piano", {1, 3}, {{0}, {0, 1, 0}}, {1, 1, 2, 3}},
      {"no joins known: in order", {2, 3}, {}, {1, 2, 1, 2, 3}},
      {"no joined place as long as the run: in order", {2, 3}, {{1, 0}, {1, 1, 0}}, {1, 2, 1, 2, 3}},
      {"every system full: in order", {3, 3}, {{0, 1, 0}, {0, 1, 0}}, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page = readfix::Page{};
    g_EngineView.clear();
    for (size_t y = 0; y < c.systems.size(); ++y)
      for (int k = 0; k < c.systems[y]; ++k) page.addStave(int(y), 100, 200 + 900 * int(y) + 200 * k, 1900);
    // Each case has two systems; without joins the view stays cleared, as if the engine had given
    // none.
    if (!c.joins.empty()) Joins({c.joins[0], c.joins[1]});
    // With no count and a single page, nothing of the previous case's positions carries over.
    setPageChannelCount(0);
    NumPages = 1;
    Run();
    // The largest system in each case has three staves, so the count is 4 throughout.
    EXPECT_EQ(pageChannelCount(), 4);
    EXPECT_EQ(Channels(), c.channels);
  }
}

}  // namespace
