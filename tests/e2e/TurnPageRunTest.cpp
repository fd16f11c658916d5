// The page-image window in a whole-program run (examples/turn.script): an upside-down page is
// turned the right way up, its staves found again and corrected by hand through pointer presses,
// and the page read into a score that is saved.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NoteAgreement.h"
#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr QRgb kStave = 0x7882C8, kSelectedStave = 0x7A69F9, kJoin = 0xDB8B77;

QRgb At(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFF;
  return image.pixel(x, y) & 0xFFFFFF;
}

// Pixels of `colour` in rows [top, bottom) (and columns [left, right)) of the picture.
int Pixels(const QImage& image, QRgb colour, int top, int bottom, int left = 0, int right = 1 << 20) {
  int n = 0;
  for (int y = std::max(0, top); y < bottom && y < image.height(); ++y)
    for (int x = std::max(0, left); x < right && x < image.width(); ++x)
      if (At(image, x, y) == colour) ++n;
  return n;
}

// One stave line of the page's truth, in page pixels.
struct Line {
  int stave;  // from 0, down the page
  double x0, x1, y;
};

std::vector<Line> TruthLines(const fs::path& file) {
  std::vector<Line> lines;
  std::ifstream in(file);
  std::string word;
  int stave = -1;
  for (std::string text; std::getline(in, text);) {
    std::istringstream row(text);
    row >> word;
    if (word == "stave") ++stave;
    if (word != "line") continue;
    Line l{stave, 0, 0, 0};
    double y1 = 0;
    row >> l.x0 >> l.y >> l.x1 >> y1;
    lines.push_back(l);
  }
  return lines;
}

// The window draws page point (x, y) at (x z + 1, y z + 26) while it is not scrolled.
int WindowX(double x, double z) { return int(x * z) + 1; }
int WindowY(double y, double z) { return int(y * z) + 26; }

// Samples along the line (away from its ends) where `colour` lies within 2 window pixels of it.
int SamplesOnLine(const QImage& image, const Line& l, double z, QRgb colour, int samples = 12) {
  int on = 0;
  for (int k = 1; k <= samples; ++k) {
    const double x = l.x0 + (l.x1 - l.x0) * k / (samples + 1);
    const int wx = WindowX(x, z), wy = WindowY(l.y, z);
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy)
      for (int dx = -2; dx <= 2 && !found; ++dx) found = At(image, wx + dx, wy + dy) == colour;
    on += found;
  }
  return on;
}

// The zoom (a whole percentage) at which every truth line has unselected stave colour on all its
// samples, or 0 when none has.
double ZoomOfStaves(const QImage& image, const std::vector<Line>& lines) {
  for (int percent = 5; percent <= 100; ++percent) {
    const double z = percent / 100.0;
    bool all = true;
    for (const Line& l : lines) all = all && SamplesOnLine(image, l, z, kStave) == 12;
    if (all) return z;
  }
  return 0;
}

TEST(TurnPageRun, AnUpsideDownPageIsTurnedItsStavesCorrectedByHandAndReadIntoAScore) {
  ProgramRun run(testenv::MakeTempFolder("turn"));
  const fs::path out = run.home() / "out";
  fs::create_directories(out);
  // The page is read when asked, not as soon as it is opened.
  fs::create_directories(run.home() / "config" / "Orvenda");
  std::ofstream(run.home() / "config" / "Orvenda" / "Kantelo.prefs") << "Kantelo preferences 1\ns\tAuto Read Always.\tFalse\n";
  std::stringstream text;
  text << std::ifstream(fs::path(KANTELO_SOURCE_DIR) / "examples" / "turn.script").rdbuf();
  std::string steps = text.str();
  for (size_t at = steps.find(" out/"); at != std::string::npos; at = steps.find(" out/", at + 1))
    steps.replace(at + 1, 4, out.string() + "/");
  const fs::path pieceDir = fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages/09-string-trio";
  const fs::path page = pieceDir / "09-string-trio-p1-300-turn180.tif";
  ASSERT_EQ(0, run.RunScript(steps, {page.string()}, 900)) << run.Stderr();
  std::vector<QImage> pictures;
  for (const char* name : {"page-upside-down", "page-turned", "page-staves", "stave-selected", "stave-deleted",
                           "stave-restored", "system-split", "system-joined"}) {
    pictures.emplace_back((out / (std::string(name) + ".png")).c_str());
    ASSERT_FALSE(pictures.back().isNull()) << name;
  }
  const QImage &upsideDown = pictures[0], &turned = pictures[1], &found = pictures[2], &selected = pictures[3],
               &deleted = pictures[4], &restored = pictures[5], &split = pictures[6], &joined = pictures[7];

  // The page's three systems take a little under half of its height: upside down they lie in the
  // lower part of the picture and none in its top third.
  const int third = upsideDown.height() / 3, twoThirds = 2 * upsideDown.height() / 3;
  EXPECT_EQ(0, Pixels(upsideDown, kStave, 0, third));
  EXPECT_GT(Pixels(upsideDown, kStave, twoThirds, upsideDown.height()), 1000);
  // The turn drops the staves, which lay on the unturned image.
  EXPECT_EQ(0, Pixels(turned, kStave, 0, turned.height()));

  // Found again, the nine staves lie on the lines of the upright page's truth.
  const std::vector<Line> lines = TruthLines(pieceDir / "09-string-trio-p1-300-clean.txt");
  ASSERT_EQ(lines.size(), 45u);
  const double z = ZoomOfStaves(found, lines);
  ASSERT_GT(z, 0) << "the staves found do not lie on the page's stave lines at any zoom";

  // Stave 2 selected: its lines in the selection colour, the others' not, and its four handles
  // (left, right, bottom and the curve's above its middle) drawn in dark ink.
  for (const Line& l : lines) {
    EXPECT_EQ(SamplesOnLine(selected, l, z, kSelectedStave), l.stave == 1 ? 12 : 0) << "stave " << l.stave + 1;
    if (l.stave != 1) {
      EXPECT_EQ(SamplesOnLine(selected, l, z, kStave), 12) << "stave " << l.stave + 1;
    }
  }
  const Line& top2 = lines[5];
  const Line& bottom2 = lines[9];
  const int midY = WindowY((top2.y + bottom2.y) / 2, z);
  const int midX = WindowX((top2.x0 + top2.x1) / 2, z);
  auto dark = [&selected](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += qGray(At(selected, x, y)) < 64;
    return n;
  };
  auto darkBefore = [&found](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += qGray(At(found, x, y)) < 64;
    return n;
  };
  const struct {
    const char* name;
    int x0, y0, x1, y1;
  } handles[] = {
      {"left", WindowX(top2.x0, z) - 9, midY - 3, WindowX(top2.x0, z) - 2, midY + 3},
      {"right", WindowX(top2.x1, z) + 2, midY - 3, WindowX(top2.x1, z) + 9, midY + 3},
      {"bottom", midX - 3, WindowY(bottom2.y, z) + 3, midX + 3, WindowY(bottom2.y, z) + 9},
      {"curve", midX - 3, WindowY(top2.y, z) - 8, midX + 3, WindowY(top2.y, z) - 2},
  };
  for (const auto& h : handles)
    EXPECT_GT(dark(h.x0, h.y0, h.x1, h.y1), darkBefore(h.x0, h.y0, h.x1, h.y1) + 8) << h.name << " handle";

  // Deleted, no stave lies on stave 2's lines any more; undone, the picture is the one before.
  for (const Line& l : lines) {
    if (l.stave != 1) continue;
    EXPECT_EQ(SamplesOnLine(deleted, l, z, kSelectedStave), 0);
    EXPECT_EQ(SamplesOnLine(deleted, l, z, kStave), 0);
  }
  EXPECT_EQ(Pixels(deleted, kSelectedStave, 0, deleted.height()), 0);
  EXPECT_TRUE(restored == selected) << "the picture after undo differs from the one before the deletion";

  // Option-pressed, stave 3 splits the system below stave 2: the join between them goes, the
  // join between staves 1 and 2 stays.
  const int gap12Top = WindowY(lines[4].y, z) + 3, gap12Bottom = WindowY(lines[5].y, z) - 3;
  const int gap23Top = WindowY(lines[9].y, z) + 3, gap23Bottom = WindowY(lines[10].y, z) - 3;
  const int left = WindowX(lines[0].x0, z) - 12, right = WindowX(lines[0].x0, z) + 4;
  EXPECT_GT(Pixels(restored, kJoin, gap23Top, gap23Bottom, left, right), 10);
  EXPECT_EQ(Pixels(split, kJoin, gap23Top, gap23Bottom, left, right), 0);
  EXPECT_GT(Pixels(split, kJoin, gap12Top, gap12Bottom, left, right), 10);
  // Option-pressed in turn, stave 2 joins them again and is selected: as before the split.
  EXPECT_TRUE(joined == restored) << "the picture after joining again differs from the one before the split";

  // Read into a score and saved: its notes match the piece's events at least as well as those
  // read from the clean page do (precision 0.891, recall 0.876), less 0.02.
  ASSERT_TRUE(fs::exists(out / "turned.opt"));
  const noteagreement::Agreement a = noteagreement::CompareWithEvents(out / "turned.opt", "09-string-trio", 0);
  std::printf("turned page: notes read %d, in the events %d, precision %.3f, recall %.3f\n", a.read, a.truth,
              a.precision(), a.recall());
  EXPECT_GE(a.precision(), 0.891 - 0.02);
  EXPECT_GE(a.recall(), 0.876 - 0.02);
}

// A page the intake leaves upside down after a quarter turn: turned, its staves lie where the
// upright page's are; the right end of the first, dragged by its handle, moves in, and undo puts
// it back.
TEST(TurnPageRun, AQuarterTurnedPageIsTurnedAndAStaveHandleDragged) {
  ProgramRun run(testenv::MakeTempFolder("turn90"));
  const fs::path out = run.home() / "out";
  fs::create_directories(out);
  fs::create_directories(run.home() / "config" / "Orvenda");
  std::ofstream(run.home() / "config" / "Orvenda" / "Kantelo.prefs") << "Kantelo preferences 1\ns\tAuto Read Always.\tFalse\n";
  auto picture = [&out](const std::string& name) { return "save-picture scanned \"" + (out / (name + ".png")).string() + "\"\n"; };
  const std::string steps = "answer-dialog 148 1\nwait started timeout 60\nwait open-queue-empty timeout 120\n"
                            "menu-command 20504\nwait-dialog 136 timeout 60\nselect-row 9 0\nclick-item 1\n"
                            "wait scanned-window timeout 30\nmenu-command 21511\nmenu-command 21514\n"
                            "wait staves 4 timeout 60\n" + picture("found") + "click-stave 1\n" + picture("selected") +
                            "drag-stave 1 right -800 0\n" + picture("dragged") + "menu-command 21501\n" +
                            picture("undone") + "key cmd+Q\n";
  const fs::path pieceDir = fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages/07-guitar";
  ASSERT_EQ(0, run.RunScript(steps, {(pieceDir / "07-guitar-p1-300-turn90.tif").string()}, 600)) << run.Stderr();
  const QImage found((out / "found.png").c_str()), selected((out / "selected.png").c_str()),
      dragged((out / "dragged.png").c_str()), undone((out / "undone.png").c_str());
  ASSERT_FALSE(found.isNull() || selected.isNull() || dragged.isNull() || undone.isNull());
  const std::vector<Line> lines = TruthLines(pieceDir / "07-guitar-p1-300-clean.txt");
  ASSERT_EQ(lines.size(), 22u);
  const double z = ZoomOfStaves(found, lines);
  ASSERT_GT(z, 0) << "the staves found do not lie on the page's stave lines at any zoom";
  // Dragged 800 pixels in, stave 1 keeps its selected lines on the left and none on the right.
  for (const Line& l : lines) {
    if (l.stave != 0) continue;
    const Line leftPart{0, l.x0, l.x0 + (l.x1 - l.x0) / 2, l.y}, rightPart{0, l.x1 - 500, l.x1, l.y};
    EXPECT_EQ(SamplesOnLine(selected, rightPart, z, kSelectedStave), 12);
    EXPECT_EQ(SamplesOnLine(dragged, leftPart, z, kSelectedStave), 12);
    EXPECT_EQ(SamplesOnLine(dragged, rightPart, z, kSelectedStave), 0);
  }
  EXPECT_TRUE(undone == selected) << "the picture after undo differs from the one before the drag";
}

}  // namespace
