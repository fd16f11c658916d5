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
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The parts of the window's picture the checks look at: below the score window's button bar.
constexpr int kBarHeight = 26;

bool Light(QRgb p) { return qGray(p) >= 200; }
// The selection's highlight: a light blue (60, 110, 255), where the current stave's voices are
// dark blue, the other staves grey and the rhythm checker's marks red.
bool Highlight(QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 120 && qBlue(p) - qGreen(p) >= 60; }

// A set of pixels and the row of its widest part: a note's head, beside its thinner stem.
struct Marks {
  std::vector<QPoint> points;
  int count() const { return int(points.size()); }
  // The middle of the rows at least 70 % as full as the fullest (the head), and the middle of
  // those rows' pixels across.
  QPointF head() const {
    std::map<int, std::vector<int>> rows;
    for (const QPoint& p : points) rows[p.y()].push_back(p.x());
    size_t widest = 0;
    for (const auto& [y, xs] : rows) widest = std::max(widest, xs.size());
    double sy = 0, sx = 0;
    int n = 0, m = 0;
    for (const auto& [y, xs] : rows) {
      if (xs.size() * 10 < widest * 7) continue;
      sy += y;
      ++n;
      for (int x : xs) sx += x, ++m;
    }
    return n ? QPointF(sx / m, sy / n) : QPointF(-1, -1);
  }
};

// The highlighted pixels of `image` that are not highlighted in `opened` (the rhythm checker's
// blue signs are there from the start).
Marks Highlighted(const QImage& image, const QImage& opened) {
  Marks marks;
  for (int y = kBarHeight; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Highlight(image.pixel(x, y)) && !Highlight(opened.pixel(x, y))) marks.points.emplace_back(x, y);
  return marks;
}

// Highlighted pixels in the band of a head: `gap` high and two gaps wide round `head`.
int HeadBand(const QImage& image, const QImage& opened, QPointF head, int gap) {
  int n = 0;
  for (int y = int(head.y() - gap / 2.0); y <= int(head.y() + gap / 2.0); ++y)
    for (int x = int(head.x()) - gap; x <= int(head.x()) + gap; ++x)
      n += Highlight(image.pixel(x, y)) && !Highlight(opened.pixel(x, y));
  return n;
}

// The longest run of ink across a row near `head` (stave-line rows left out): a head is several
// pixels wide, a stem or the caret one or two.
int WidestInk(const QImage& image, QPointF head, int gap, const std::vector<int>& lines) {
  int widest = 0;
  for (int y = int(head.y()) - 2; y <= int(head.y()) + 2; ++y) {
    if (std::find(lines.begin(), lines.end(), y) != lines.end()) continue;
    int run = 0;
    for (int x = int(head.x()) - gap; x <= int(head.x()) + gap; ++x) {
      run = Light(image.pixel(x, y)) ? 0 : run + 1;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

// Pixels inked in `after` (dark or highlighted) that were light in `before`.
Marks Inked(const QImage& before, const QImage& after) {
  Marks marks;
  for (int y = kBarHeight; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (Light(before.pixel(x, y)) && !Light(after.pixel(x, y))) marks.points.emplace_back(x, y);
  return marks;
}

// Pixels that differ between two pictures of the same size, below the bar.
// The pixels below the button bar whose ink differs (music drawn in the current stave's colours or
// shaded counts alike: the current stave, the caret and the selection follow the pointer and the
// keys, not the score).
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  auto ink = [](QRgb c) { return qGray(c) < 200; };
  int n = 0;
  for (int y = kBarHeight; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += ink(a.pixel(x, y)) != ink(b.pixel(x, y));
  return n;
}

// Fewer than one pixel in 500 differing in ink: the same drawing of the score.
bool SameDrawing(const QImage& a, const QImage& b) {
  const int n = Differing(a, b);
  return n >= 0 && n < a.width() * a.height() / 500;
}

// The rows of the stave lines: dark across more than half the picture's width.
std::vector<int> StaveRows(const QImage& image) {
  std::vector<int> rows;
  for (int y = kBarHeight; y < image.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
    if (dark > image.width() / 2) rows.push_back(y);
  }
  return rows;
}

// The stave gap: the commonest distance between neighbouring line rows of more than 3 pixels.
int StaveGap(const std::vector<int>& rows) {
  std::map<int, int> gaps;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i] - rows[i - 1] > 3) ++gaps[rows[i] - rows[i - 1]];
  int best = 0, most = 0;
  for (const auto& [gap, n] : gaps)
    if (n > most) most = n, best = gap;
  return best;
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
  std::string read = programrun::ExampleSteps("read.script", out);
  const std::string saved = (out / "score.opt").string();
  for (size_t at = read.find(saved); at != std::string::npos; at = read.find(saved, at + 1))
    read.replace(at, saved.size(), (out / "read.opt").string());
  ProgramRun run1(home);
  ASSERT_EQ(run1.RunScript(read, {page.string()}, 1200), 0) << run1.Stderr();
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
  const QPointF second = Highlighted(p[4], p[0]).head();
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
  const auto before = programrun::DumpedObjects(out / "read.opt", home),
             after = programrun::DumpedObjects(out / "edited.opt", home);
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
