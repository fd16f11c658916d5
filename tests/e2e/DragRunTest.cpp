// examples/drag.script end to end, in one home kept over three runs: the etude's two clean pages
// are read into one score and saved (run 1); the score is opened, a note dragged up, three notes
// taken with a rectangle, the page dragged, the score shown in performance mode and left again,
// the score saved under another name, the detail window hidden and shown and a note deleted
// (run 2); the saved score is opened again (run 3). The pictures are checked on their pixels and
// the two score files compared object by object with optdump.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "e2e/ScorePictures.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using namespace scorepictures;

// The runs of columns holding a point, apart by more than `gap` columns: one per head.
int Groups(const std::vector<QPoint>& points, int gap) {
  std::vector<int> xs;
  for (const QPoint& p : points) xs.push_back(p.x());
  std::sort(xs.begin(), xs.end());
  int groups = 0;
  for (size_t i = 0; i < xs.size(); ++i) groups += i == 0 || xs[i] - xs[i - 1] > gap;
  return groups;
}

// A channel's objects from optdump of a score file, in order: chords and rests as optdump
// describes them (their bytes hold the same-time flags and links), and the note lines (the last
// byte) of its one-note chords.
struct Channel {
  std::vector<std::string> lines;    // one-note chords' line bytes
  std::vector<std::string> objects;  // every object without its offset, chords and rests as described
};
std::map<int, Channel> Channels(const fs::path& file, const fs::path& home) {
  std::map<int, Channel> channels;
  for (const auto& [channel, objects] : programrun::ObjectListing(file, home))
    for (const std::string& object : objects) {
      const size_t described = object.find("  ");
      const bool timed = described != std::string::npos && (object.compare(described + 2, 5, "chord") == 0 ||
                                                             object.compare(described + 2, 4, "rest") == 0);
      // A chord's or rest's bytes hold its flags and links: only what optdump says of it is kept.
      // The systems' position texts (subtype 16) are left out: showing a page in performance mode
      // sets them from the page's borders.
      if (object.find("text subtype 16,") != std::string::npos) continue;
      channels[channel].objects.push_back(timed ? object.substr(described + 2) : object);
      if (timed && object.compare(described + 2, 11, "chord of 1,") == 0 && described >= 2)
        channels[channel].lines.push_back(object.substr(described - 2, 2));
    }
  return channels;
}

TEST(DragRun, ANoteARectangleAndThePageAreDraggedAndPerformanceModeLeavesTheViewAsItWas) {
  const fs::path home = testenv::MakeTempFolder("drag");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const std::vector<std::string> copies = programrun::EtudePages(home);
  // Run 1: read as examples/read.script reads, saved as out/read.opt.
  ProgramRun run1(home);
  ASSERT_EQ(run1.RunScript(programrun::ReadSteps(out, "read.opt"), copies, 600), 0) << run1.Stderr();
  // Run 2: the example.
  ProgramRun run2(home);
  ASSERT_EQ(run2.RunScript(programrun::ExampleSteps("drag.script", out), {(out / "read.opt").string()}, 300), 0)
      << run2.Stderr();
  ASSERT_TRUE(fs::exists(out / "dragged.opt"));
  // Run 3: the saved score opened again.
  ProgramRun run3(home);
  ASSERT_EQ(run3.RunScript(programrun::ExampleSteps("show.script", out), {(out / "dragged.opt").string()}, 300), 0)
      << run3.Stderr();

  const char* const names[] = {"drag-0-opened",         "drag-1-selected",           "drag-2-dragged",
                               "drag-3-rectangle",      "drag-4-page-dragged",       "drag-5-before-performance",
                               "drag-6-performance",    "drag-7-second-section",     "drag-8-page-2",
                               "drag-9-after-performance", "drag-10-detail-hidden",  "drag-11-detail",
                               "drag-12-selected",      "drag-13-deleted",           "score-window"};
  std::vector<QImage> p;
  for (const char* name : names) {
    const fs::path file = out / (std::string(name) + ".png");
    ASSERT_TRUE(fs::exists(file)) << name;
    p.push_back(programrun::KeptPicture(file).convertToFormat(QImage::Format_RGB32));
    ASSERT_FALSE(p.back().isNull()) << name;
  }
  const QImage& opened = p[0];
  const std::vector<int> lines = StaveRows(opened);
  ASSERT_GE(lines.size(), 10u);
  const int gap = StaveGap(lines);
  ASSERT_GT(gap, 4);

  // The dragged note's head: a stave gap higher, where it was across.
  const QPointF head = Highlighted(p[1], opened).head(), dragged = Highlighted(p[2], opened).head();
  ASSERT_GT(head.x(), 0);
  EXPECT_NEAR(head.y() - dragged.y(), gap, 1.5) << "from " << head.y() << " to " << dragged.y();
  EXPECT_NEAR(head.x(), dragged.x(), 1.5);
  // The rectangle: three heads in the highlight colour, right of the dragged one.
  const std::vector<QPoint> three = Highlighted(p[3], opened).points;
  EXPECT_EQ(Groups(three, 3), 3);
  for (const QPoint& q : three) EXPECT_GT(q.x(), dragged.x() + gap) << "the dragged note is still selected";
  // The page dragged 200 pixels up: every stave line 200 pixels higher.
  const std::vector<int> moved = StaveRows(p[4]);
  int followed = 0, kept = 0;
  for (int y : moved) {
    if (y + 200 >= p[4].height() - 20) continue;  // came into view from below
    ++kept;
    followed += std::find(lines.begin(), lines.end(), y + 200) != lines.end();
  }
  EXPECT_GE(kept, 20);
  EXPECT_EQ(followed, kept);

  // Performance mode: no menu bar and no tool windows, the section's staves filling the width.
  const QImage& before = p[5];
  const QRgb menuBar = before.pixel(before.width() - 20, 6), pageList = before.pixel(100, 400);
  for (int k : {6, 7, 8}) {
    const QImage& on = p[size_t(k)];
    ASSERT_EQ(on.size(), before.size()) << names[k];
    int barLeft = 0, listLeft = 0, white = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < on.width(); ++x) barLeft += on.pixel(x, y) == menuBar;
    for (int y = 300; y < 500; ++y)
      for (int x = 20; x < 220; ++x) listLeft += on.pixel(x, y) == pageList;
    // Where the keypad palette stood (bottom right) the page is white.
    for (int y = before.height() - 100; y < before.height() - 20; ++y)
      for (int x = before.width() - 250; x < before.width() - 50; ++x) white += on.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_LT(barLeft, on.width()) << names[k] << ": the menu bar still shows";
    EXPECT_LT(listLeft, 400) << names[k] << ": the page list still shows";
    EXPECT_GT(white, 200 * 80 * 9 / 10) << names[k] << ": a tool window still shows";
    const std::vector<int> rows = StaveRows(on);
    EXPECT_GE(rows.size(), 10u) << names[k] << ": the staves do not span most of the screen";
  }
  // Page Down turns to the page's second section, then to page 2: three different screens.
  EXPECT_GT(Differing(p[6], p[7], p[6].rect()), 10000);
  EXPECT_GT(Differing(p[7], p[8], p[7].rect()), 10000);
  // After Escape: the score window's picture as before entering, the view still scrolled (the
  // tool windows come back with the pointer and are left out).
  const QRect score(270, 100, 640, 780);
  EXPECT_TRUE(SameDrawing(before, p[9], score)) << Differing(before, p[9], score);

  // View > Detail hides the detail window and shows it again at the top right of the screen, with
  // the page image round the pointer: the selected note's ink at its middle.
  const QRect detail(before.width() - 222, 22, 200, 300);
  // The note's box is marked in the cursor colour, a light blue, with the ink in it.
  const auto marked = [](QRgb c) { return qBlue(c) >= 200 && qBlue(c) - qRed(c) >= 50 && qBlue(c) - qGreen(c) >= 50; };
  int shown = 0, ink = 0, mark = 0, markElsewhere = 0;
  for (int y = detail.top(); y <= detail.bottom(); ++y)
    for (int x = detail.left(); x <= detail.right(); ++x) {
      shown += p[10].pixel(x, y) != p[11].pixel(x, y);
      const bool middle = std::abs(x - detail.center().x()) <= 20 && std::abs(y - detail.center().y()) <= 40;
      ink += middle && qGray(p[11].pixel(x, y)) < 100;
      (middle ? mark : markElsewhere) += marked(p[11].pixel(x, y));
    }
  EXPECT_GT(shown, detail.width() * detail.height() / 2);
  EXPECT_GT(ink, 60);
  EXPECT_GT(mark, 200);
  EXPECT_EQ(markElsewhere, 0);
  const QPointF gone = Highlighted(p[12], opened).head();
  ASSERT_GT(gone.x(), 0);
  // Delete: the selected head's ink is gone (light where it was dark; the caret now stands over
  // part of it).
  int went = 0;
  for (const QPoint& q : Inked(p[13], p[12]).points)
    went += std::abs(q.x() - gone.x()) <= gap / 2 + 1 && std::abs(q.y() - gone.y()) <= gap / 2;
  EXPECT_GT(went, 30);
  // The rhythm check marks the bar, now a beat short, with a red frame round it.
  const auto red = [](QRgb c) { return qRed(c) >= 180 && qGreen(c) <= 100 && qBlue(c) <= 100; };
  int framed = 0, elsewhere = 0;
  for (int y = kBarHeight; y < p[13].height(); ++y)
    for (int x = 0; x < p[13].width(); ++x)
      if (red(p[13].pixel(x, y)) && !red(p[12].pixel(x, y)))
        (std::abs(x - gone.x()) < 200 && std::abs(y - gone.y()) < 100 ? framed : elsewhere) += 1;
  EXPECT_GT(framed, 100);
  EXPECT_EQ(elsewhere, 0);
  // The saved score opens as run 2 drew it before the page was dragged.
  EXPECT_TRUE(SameDrawing(p[14], p[3])) << Differing(p[14], p[3]);

  // The files: on the upper stave one note two lines higher (0x13 to 0x15), every other note
  // where it was; every object as read but for the same-time flags and links of chords and rests
  // and the systems' positions.
  const auto a = Channels(out / "read.opt", home), b = Channels(out / "dragged.opt", home);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [channel, was] : a) {
    const Channel& now = b.at(channel);
    EXPECT_EQ(was.objects, now.objects) << "channel " << channel;
    ASSERT_EQ(was.lines.size(), now.lines.size()) << "channel " << channel;
    std::vector<std::string> changes;
    for (size_t i = 0; i < was.lines.size(); ++i)
      if (was.lines[i] != now.lines[i]) changes.push_back(was.lines[i] + " -> " + now.lines[i]);
    if (channel == 1)
      EXPECT_EQ(changes, std::vector<std::string>{"13 -> 15"});
    else
      EXPECT_TRUE(changes.empty()) << "channel " << channel;
  }
}

}  // namespace
