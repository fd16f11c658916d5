// Page planning: the stretch that fills a line with the same bars, the ceiling raised for music
// that fits at any stretch, the page's row limit and height, and the chosen indent's plan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "relayout/LayoutSteps.h"
#include "relayout/PagePlanning.h"

namespace {

// Runs the planner on one track with one stave and one voice of quarter notes, on a 210 x 297 mm
// page at 300 dpi. SetUp writes the page, margin and track globals that the planning calls depend
// on, Quarters then fills the track, and a test hands lv_ to a planning function. That state
// advances as systems are laid out, so tests needing the starting point copy it before the call.
// Results come back through the plan, heights_ and tops_.
class PagePlanningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = openScan.scannedDpi;
    saved_[1] = openScan.pageWidth;
    saved_[2] = openScan.pageHeight;
    openScan.scannedDpi = 300;
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
    g_staveHeight = 6.0;
    g_MarginLeft = 25;
    g_MarginRight = 20;
    g_MarginTop = g_MarginBottom = 20;
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    tonquillTracks.tracks[0].numStaves = 1;
    tonquillTracks.tracks[0].trackFlags = 0;
    g_TQCurrentTrack = 0;
    g_numVoices[0] = 1;
    g_staveNumForTrack[0] = 0;
    g_numStavesPerSystem = 1;
    g_numTotalVoices = 1;
    lv_ = std::make_unique<LayoutVariables>();
    // Each entry holds the character '0', not the number zero.
    for (int32_t& b : lv_->barTypes) b = '0';
    lv_->timeSigNum = 4;
    lv_->timeSigDen = 4;
    lv_->clef[0].current = Clef{2, 0};
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    g_numVoices[0] = 0;
    g_numStavesPerSystem = 0;
    g_numTotalVoices = 0;
    openScan.scannedDpi = saved_[0];
    openScan.pageWidth = saved_[1];
    openScan.pageHeight = saved_[2];
  }
  void Quarters(int count) {
    for (int i = 0; i < count; ++i) {
      // A failed assertion returns from this helper only; the calling test goes on with fewer
      // notes.
      ASSERT_TRUE(TQAddNote(0));
      NoteTrack& t = tonquillTracks.tracks[0];
      // Taken again on every pass, after the note is added, so it refers to the newest entry.
      NotesFound& e = t.notes[t.numNotes - 1];
      e.chordLink = -1.0f;
      e.numNoteDurations = 1;
      e.noteDurations[0].beatCode = 5;
      e.noteDurations[0].tupletNum = e.noteDurations[0].tupletDen = 1;
      const uint8_t object[6] = {uint8_t(1 << 3 | kClassNote), uint8_t(5 << 2), 0, 0, 0, 14};
      e.noteDurations[0].objects = static_cast<uint8_t*>(std::malloc(sizeof object));
      std::memcpy(e.noteDurations[0].objects, object, sizeof object);
      e.noteDurations[0].objectsLength = sizeof object;
    }
  }

  std::unique_ptr<LayoutVariables> lv_;
  int16_t heights_[kPlanRows] = {}, tops_[kPlanRows] = {};
  int32_t saved_[3] = {};
};

TEST_F(PagePlanningTest, TheStretchFillsTheLineWithTheSameBars) {
  Quarters(40);
  auto start = std::make_unique<LayoutVariables>(*lv_);
  double coefficient = 0, remaining = 0;
  EXPECT_FALSE(createSystem(lv_.get(), nullptr, nullptr, nullptr, 130, 0, &coefficient, heights_, tops_, &remaining));
  const int32_t bars = lv_->barNumber;
  EXPECT_GT(bars, 0);
  EXPECT_GT(coefficient, 1.0);
  EXPECT_LE(remaining, 0.1);
  // The natural layout takes the same bars.
  auto natural = std::make_unique<LayoutVariables>(*start);
  double left = 0;
  int16_t h[kPlanRows], t[kPlanRows];
  double c1 = 0;
  createSystem(natural.get(), nullptr, nullptr, nullptr, 130, 0, &c1, h, t, &left);
  EXPECT_EQ(compareNotes(natural.get(), lv_.get()), 0);
}

TEST_F(PagePlanningTest, MusicThatFitsAtAnyStretchRaisesTheCeiling) {
  Quarters(4);
  double coefficient = 0, remaining = 0;
  g_RescoreTrialLayouts = 0;
  EXPECT_TRUE(createSystem(lv_.get(), nullptr, nullptr, nullptr, 600, 0, &coefficient, heights_, tops_, &remaining));
  EXPECT_GT(coefficient, 25.0);
  EXPECT_EQ(lv_->notePos[0][0][0], 4u);
  EXPECT_GT(g_RescoreTrialLayouts, 2u);
}

TEST_F(PagePlanningTest, RowsAndHeightOfAPage) {
  // 6.0 * 2.32 * 300 / 25.4 is 164.4, cut to 164 pixels.
  const int16_t row = int16_t(int32_t(6.0 * 2.32 * 300 / 25.4));
  struct Case {
    const char* what;
    int32_t pageHeight;  // 0.2 mm
    size_t systems;
  };
  // A 5 x 7 inch page: its rows between the margins.
  const int32_t top = int32_t(g_MarginTop * 300 / 25.4);
  // 157.8 mm gives 1863 pixels and the top margin 236, so 1627 / 164 leaves nine whole rows.
  const int32_t bottom = int32_t((177.8 - g_MarginBottom) * 300 / 25.4);
  const Case cases[] = {
      {"a tall page stops at 12 rows", 1485 * 3, 12},
      {"a 5 x 7 inch page", 889, size_t((bottom - top) / row)},
      {"room for two systems", int32_t((g_MarginTop + g_MarginBottom) * 5 + 2.5 * row * 25.4 / 300 * 5), 2},
  };
  for (const Case& c : cases) {
    // Restoring first matters: SetUp would otherwise save the previous case's page height as the
    // value to put back at the end. The pair also gives each case an empty track and a state at
    // the first note.
    TearDown();
    SetUp();
    openScan.pageHeight = c.pageHeight;
    // Enough notes that the page fills before the music ends, hence the false result below.
    Quarters(400);
    SystemPlan plan;
    EXPECT_FALSE(findBestPage(lv_.get(), nullptr, nullptr, nullptr, 100, 0, &plan, heights_, tops_)) << c.what;
    EXPECT_EQ(plan.size(), c.systems) << c.what;
    for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(heights_[i], row) << c.what;
  }
}

TEST_F(PagePlanningTest, APlanOfTheChosenIndent) {
  Quarters(60);
  auto start = std::make_unique<LayoutVariables>(*lv_);
  SystemPlan plan;
  const bool finished = calculateCoefficients(lv_.get(), nullptr, nullptr, nullptr, 150, &plan, heights_, tops_, 0);
  ASSERT_FALSE(plan.empty());
  EXPECT_LE(plan.size(), 12u);
  // The state moved past the planned systems.
  EXPECT_EQ(compareNotes(start.get(), lv_.get()), -1);
  // With one voice, this position counts the quarters already placed, so 60 means that all of them
  // are laid out.
  EXPECT_EQ(finished, lv_->notePos[0][0][0] >= 60u);
  for (const SystemPlanEntry& e : plan) EXPECT_GE(e.coefficient, 1.0);
}

TEST_F(PagePlanningTest, NoSystemNoPlan) {
  Quarters(8);
  // 40 mm of margins make 200 units, so the page is 210 units high; the 2 mm left is about 23
  // pixels, far less than a row of 164.
  openScan.pageHeight = int32_t((g_MarginTop + g_MarginBottom) * 5) + 10;  // 2 mm between the margins
  auto start = std::make_unique<LayoutVariables>(*lv_);
  // Starts with an entry so that the test shows the call empties the plan, not merely that it adds
  // nothing.
  SystemPlan plan = {{2.0, 1.0}};
  EXPECT_FALSE(calculateCoefficients(lv_.get(), nullptr, nullptr, nullptr, 150, &plan, heights_, tops_, 1));
  EXPECT_TRUE(plan.empty());
  // Zero means both states stand at the same note: a call that plans nothing must leave the music
  // position where it was.
  EXPECT_EQ(compareNotes(start.get(), lv_.get()), 0);
}

}  // namespace
