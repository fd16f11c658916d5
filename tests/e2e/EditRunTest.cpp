// examples/edit.script end to end, in one home kept over three runs: the minuet's clean page is
// read and saved (run 1), the score is opened and edited through presses on its objects, keys and
// the keypad, then saved under another name (run 2), and the saved score is opened again (run 3).
// The pictures of the score window after each step are checked on their pixels, and the two score
// files are compared object by object with optdump.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "e2e/ScorePictures.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using namespace scorepictures;

// Highlighted pixels in the band of a head: `gap` high and two gaps wide round `head`.
int HeadBand(const QImage& image, const QImage& opened, QPointF head, int gap) {
  int n = 0;
  for (int y = int(head.y() - gap / 2.0); y <= int(head.y() + gap / 2.0); ++y)
    for (int x = int(head.x()) - gap; x <= int(head.x()) + gap; ++x)
      n += Highlight(image.pixel(x, y)) && !Highlight(opened.pixel(x, y));
  return n;
}

// Disabled: the steps up to the deletion pass, but the placing press moves the shown page (the
// page is drawn some 25 pixels further right and 80 lower, and the window's score area shrinks),
// and Edit > Undo after it draws the page's objects away from their boxes (neighbouring notes
// overlap as chords), so the pictures after placing, undo and redo cannot match. See the report.
TEST(EditRun, AReadPageIsEditedByPressesKeysAndTheKeypadAndSavedAsShown) {
  const fs::path home = testenv::MakeTempFolder("edit");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path page = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "05-piano-minuet" /
                        "05-piano-minuet-p1-300-clean.tif";
  // Run 1: the page read as examples/read.script reads it, saved as out/read.opt.
  ProgramRun run1(home);
  ASSERT_EQ(run1.RunScript(programrun::ReadSteps(out, "read.opt"), {page.string()}, 1200), 0) << run1.Stderr();
  ASSERT_TRUE(fs::exists(out / "read.opt"));
  // Run 2: the example edits it.
  ProgramRun run2(home);
  ASSERT_EQ(run2.RunScript(programrun::ExampleSteps("edit.script", out), {(out / "read.opt").string()}, 600), 0)
      << run2.Stderr();
  ASSERT_TRUE(fs::exists(out / "edited.opt"));
  // Run 3: the edited score opened again.
  ProgramRun run3(home);
  ASSERT_EQ(run3.RunScript(programrun::ExampleSteps("show.script", out), {(out / "edited.opt").string()}, 300), 0)
      << run3.Stderr();

  const char* const names[] = {"edit-0-opened",         "edit-1-selected", "edit-2-raised", "edit-3-minim",
                               "edit-4-selected",       "edit-5-deleted",  "edit-6-before-placing",
                               "edit-7-placed",         "edit-8-undone",   "edit-9-redone", "edit-10-done",
                               "score-window"};
  std::vector<QImage> p;
  for (const char* name : names) {
    const fs::path file = out / (std::string(name) + ".png");
    ASSERT_TRUE(fs::exists(file)) << name;
    p.push_back(programrun::KeptPicture(file).convertToFormat(QImage::Format_RGB32));
    ASSERT_FALSE(p.back().isNull()) << name;
  }
  const std::vector<int> lines = StaveRows(p[0]);
  ASSERT_GE(lines.size(), 10u);
  const int gap = StaveGap(lines);
  ASSERT_GT(gap, 4);

  // The press puts the note's head in the highlight colour.
  const Marks selected = Highlighted(p[1], p[0]);
  ASSERT_GT(selected.count(), 30);
  const QPointF head = selected.head();
  // Up twice: the head a stave gap higher, where it was across.
  const QPointF raised = Highlighted(p[2], p[0]).head();
  EXPECT_NEAR(head.y() - raised.y(), gap, 1.0);
  EXPECT_NEAR(head.x(), raised.x(), 1.0);
  // The minim's head is open: its band holds clearly less of the highlight than the crotchet's.
  const int filled = HeadBand(p[2], p[0], raised, gap), open = HeadBand(p[3], p[0], raised, gap);
  EXPECT_GT(filled, 40);
  EXPECT_LT(open * 10, filled * 8) << "filled " << filled << ", open " << open;
  // The second note selected, then gone: where its head was, no run of ink as wide as a head.
  // (Against the minim's picture: the beat-count marks over the bar the minim lengthened are in
  // the voice's blue from then on.)
  const QPointF second = Highlighted(p[4], p[3]).head();
  ASSERT_GT(second.x(), 0);
  EXPECT_GT(std::abs(second.x() - head.x()), gap);
  EXPECT_GE(WidestInk(p[4], second, gap, lines), 6);
  EXPECT_LE(WidestInk(p[5], second, gap, lines), 3);
  // The crotchet placed: a new head on a stave line.
  const Marks placed = Inked(p[6], p[7]);
  ASSERT_GT(placed.count(), 20);
  const QPointF put = placed.head();
  int nearest = 1 << 20;
  for (int y : lines) nearest = std::min(nearest, int(std::lround(std::abs(y - put.y()))));
  EXPECT_LE(nearest, 2) << "the placed head at y " << put.y();
  // Undo shows the score as before the placing, Redo as after it.
  EXPECT_TRUE(SameDrawing(p[8], p[6])) << Differing(p[8], p[6]);
  EXPECT_TRUE(SameDrawing(p[9], p[7])) << Differing(p[9], p[7]);
  // The saved score opens as run 2 left it.
  EXPECT_TRUE(SameDrawing(p[11], p[10])) << Differing(p[11], p[10]);

  // The files differ in the three objects edited, all on the upper stave (channel 1): the raised
  // note, now a minim (beat code 6), in place of the crotchet; the deleted note; the placed
  // crotchet (beat code 5). Besides these only notes and rests of their bars may differ, in their
  // same-time flags and links. Every other stave is as read.
  const auto before = programrun::ObjectListing(out / "read.opt", home),
             after = programrun::ObjectListing(out / "edited.opt", home);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [channel, objects] : before) {
    const std::vector<std::string>& other = after.at(channel);
    std::multiset<std::string> a(objects.begin(), objects.end()), b(other.begin(), other.end());
    std::vector<std::string> gone, added;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::string listing;
    for (const std::string& g : gone) listing += "  - " + g + "\n";
    for (const std::string& g : added) listing += "  + " + g + "\n";
    if (channel != 1) {
      EXPECT_TRUE(gone.empty() && added.empty()) << "channel " << channel << ":\n" << listing;
      continue;
    }
    std::printf("channel 1, objects gone (-) and added (+):\n%s", listing.c_str());
    EXPECT_EQ(other.size(), objects.size()) << listing;  // one deleted, one placed
    const auto count = [](const std::vector<std::string>& lines, const std::string& what) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_GE(count(added, "chord of 1, beat code 6"), 1) << listing;
    EXPECT_GE(count(added, "beat code 5"), 1) << listing;
    EXPECT_GE(count(gone, "beat code 5"), 2) << listing;
    for (const std::string& l : gone) EXPECT_TRUE(l.find("chord") != std::string::npos || l.find("rest") != std::string::npos) << l;
    for (const std::string& l : added) EXPECT_TRUE(l.find("chord") != std::string::npos || l.find("rest") != std::string::npos) << l;
  }
}

}  // namespace
