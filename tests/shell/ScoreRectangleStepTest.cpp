// The drag-rectangle script step: the rectangle it drags round drawn objects of a stave channel,
// from above left of their boxes to below right of them, and what it says of objects it cannot
// find.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/EditorView.h"
#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreWindowFixture.h"

namespace {

using chanfix::Note;

void Tune(chanfix::Channel& ch, int) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{0}, {4}}));
  ch.rest(chanfix::kQuarter);
  ch.note(Note(chanfix::kQuarter, {{2}}));
  ch.note(Note(chanfix::kQuarter, {{3}}));
  ch.bar();
}

// The score window shown, larger than the page at zoom 1.
class RectangleStep : public scorewindowtest::ScoreWindowPage {
 protected:
  void SetUp() override {
    ScoreWindowPage::SetUp();
    saved_ = scorewindowtest::ShowScriptedScoreWindow();
    InstallPage(Tune);
    NumPages = std::max<int32_t>(NumPages, 1);
  }
  void TearDown() override {
    scorewindowtest::CloseScriptedScoreWindow(saved_);
    ScoreWindowPage::TearDown();
  }
  static bool Locate(const std::vector<std::string>& words, host::script::PointerAction* action, std::string* error) {
    host::script::Locator locate = host::script::FindLocator("drag-rectangle");
    return locate && locate(words, action, error);
  }
  WindowRef saved_ = nullptr;
};

TEST_F(RectangleStep, TheRectangleTakesInTheObjectsBoxesWithAMargin) {
  const std::vector<int> rows = scorewindowtest::ChannelRows(1);
  ASSERT_GE(rows.size(), 5u);
  // Objects 3 to 5 (from 1): the first chord, the rest and the next chord.
  int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
  for (int n = 3; n <= 5; ++n) {
    const DrawnRow& r = drawndata.rows[rows[size_t(n - 1)]];
    left = std::min<int>(left, r.x0);
    top = std::min<int>(top, r.y0);
    right = std::max<int>(right, r.x1);
    bottom = std::max<int>(bottom, r.y1);
  }
  host::script::PointerAction a;
  std::string error;
  ASSERT_TRUE(Locate({"1", "3", "5", "cmd+"}, &a, &error)) << error;
  EXPECT_TRUE(a.drag);
  EXPECT_EQ(a.window, outputWin);
  EXPECT_EQ(a.modifiers, uint32_t(cmdKey));
  // At zoom 1 a document unit is a pixel; the window's y is the document's less the score's top.
  EXPECT_EQ(a.x, left - 3);
  EXPECT_EQ(a.toX, right + 3);
  EXPECT_EQ(a.y, top - 3 + scorewindowtest::kTop);
  EXPECT_EQ(a.toY, bottom + 3 + scorewindowtest::kTop);
}

TEST_F(RectangleStep, SaysWhatItCannotFind) {
  const std::string objects = std::to_string(scorewindowtest::ChannelRows(1).size());
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {{"1", "3"}, "needs a stave channel, a first and a last object number"},
      {{"1", "4", "3"}, "first not after last"},
      {{"1", "3", "x"}, "needs a stave channel"},
      {{"1", "3", "99"}, "stave channel 1 has " + objects + " drawn objects on the page shown, no object"},
      {{"7", "1", "2"}, "stave channel 7 has 0 drawn objects"},
  };
  for (const Case& c : cases) {
    host::script::PointerAction a;
    std::string error;
    EXPECT_FALSE(Locate(c.words, &a, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.message << " -> " << error;
  }
}

}  // namespace
