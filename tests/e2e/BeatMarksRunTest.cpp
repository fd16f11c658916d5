// examples/beat-marks.script end to end, on the read minuet: the score window opens with the bars
// whose beats do not add up marked (the red frame round the bar and the beat-count glyphs of the
// missing or extra time), and View > Beat Counts (20806) takes every mark away and leaves the
// music as it was. The same script on a score made from the minuet's ground truth with one
// crotchet left out, laid out as its page is and with the page's image in the run's page store
// (so that the page's stave table tells the rows their systems): only that bar is framed, with
// the short sign and one crotchet glyph in the voice's colour over its closing barline, and in
// both pictures a brace joins the piano's staves on each system, with the instrument's name at
// its point.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/StaveChannel.h"
#include "e2e/GroundTruthScore.h"
#include "e2e/ProgramRun.h"
#include "e2e/ScorePictures.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// The red of the bad-timing frame, RGB (255, 0, 64).
bool WarningRed(QRgb p) { return qRed(p) > 230 && qGreen(p) < 40 && qBlue(p) > 40 && qBlue(p) < 90; }

long Count(const QImage& image, bool (*wanted)(QRgb)) {
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += wanted(image.pixel(x, y));
  return n;
}

TEST(BeatMarksRun, TheBeatCountsCommandHidesTheMarksOfBadBarsAndLeavesTheMusic) {
  const fs::path committed = fs::path(KANTELO_TEST_DATA_DIR) / "document/read/05-piano-minuet.opt";
  const fs::path home = testenv::MakeTempFolder("beat-marks-run");
  const fs::path out = home / "out";
  fs::create_directories(out);
  fs::copy_file(committed, home / "Minuet.opt");
  const std::string steps = programrun::ExampleSteps("beat-marks.script", out);
  ASSERT_FALSE(steps.empty());

  ProgramRun run(home / "run");
  ASSERT_EQ(run.RunScript(steps, {(home / "Minuet.opt").string()}, 300), 0) << run.Stderr();

  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"beat-marks-shown.png", "beat-marks-hidden.png"})
    fs::copy_file(out / name, kept / name, fs::copy_options::overwrite_existing);
  const QImage shown(QString::fromStdString((out / "beat-marks-shown.png").string()));
  const QImage hidden(QString::fromStdString((out / "beat-marks-hidden.png").string()));
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.size(), hidden.size());

  // Marked bars at first, none after the command.
  EXPECT_GT(Count(shown, WarningRed), 100);
  EXPECT_EQ(Count(hidden, WarningRed), 0);
  // Only the marks went: every pixel that differs lies within reach of a red pixel of the first
  // picture (the frame and, above it, the glyphs of the bar's missing or extra time).
  const int reach = 40;
  long differing = 0, far = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == hidden.pixel(x, y)) continue;
      ++differing;
      bool near = false;
      for (int v = std::max(0, y - reach); v < std::min(shown.height(), y + reach) && !near; ++v)
        for (int h = std::max(0, x - reach); h < std::min(shown.width(), x + reach) && !near; ++h)
          near = WarningRed(shown.pixel(h, v));
      far += !near;
    }
  EXPECT_GT(differing, 100);
  EXPECT_EQ(far, 0);
}


// The offset of the `n`-th chord (from 0) of voice 0 in bar `bar` (from 0) of a channel's bytes;
// -1 when there is none.
int32_t ChordOffset(const chanfix::Bytes& bytes, uint8_t version, int bar, int n) {
  ChannelWalker walker(bytes.data(), int32_t(bytes.size()), version);
  int bars = 0, chords = 0;
  bool music = false;
  do {
    const uint8_t* o = walker.object();
    const int cls = objectClass(o[0]);
    if (cls == kClassNote || cls == kClassRest) music = true;
    if (cls == kClassBarline && !isStructureMark(o[0]) && music) {
      ++bars;
      chords = 0;
      music = false;
    } else if (cls == kClassNote && noteVoice(o) == 0 && bars == bar && chords++ == n) {
      return walker.offset();
    }
  } while (walker.next());
  return -1;
}

bool Ink(QRgb p) { return qGray(p) < 200; }
// Grey or black ink, the music's and the names' (not the marks' red or the voices' colours).
bool GreyInk(QRgb p) { return Ink(p) && std::abs(qRed(p) - qGreen(p)) < 20 && std::abs(qGreen(p) - qBlue(p)) < 20; }

struct Span {
  int from = 0, to = -1;  // inclusive
};

// The columns of a vertical line of ink at least `length` pixels long within the rows `rows`.
std::vector<int> LineColumns(const QImage& image, Span rows, int length) {
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    int run = 0, longest = 0;
    for (int y = std::max(0, rows.from); y <= std::min(image.height() - 1, rows.to); ++y) {
      run = GreyInk(image.pixel(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= length) columns.push_back(x);
  }
  return columns;
}

// The staves of a picture, each as the rows of its top and bottom line: a stave line is a row of
// grey ink over more than half the picture's width (a line of several rows counts once, at its
// first row), and five such lines less than 14 rows apart make a stave.
std::vector<Span> Staves(const QImage& image) {
  std::vector<int> lines;
  bool previous = false;
  for (int y = scorepictures::kBarHeight; y < image.height(); ++y) {
    int ink = 0;
    for (int x = 0; x < image.width(); ++x) ink += GreyInk(image.pixel(x, y));
    const bool line = ink > image.width() / 2;
    if (line && !previous) lines.push_back(y);
    previous = line;
  }
  std::vector<Span> staves;
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] - lines[j] < 14) ++j;
    if (j - i + 1 == 5) staves.push_back({lines[i], lines[j]});
    i = j + 1;
  }
  return staves;
}

// The first column of a run of grey ink at least 50 columns long on row `y`: where the stave
// lines (and the system's line joining its staves) begin; -1 when there is none.
int LineStart(const QImage& image, int y) {
  for (int x = 0, run = 0; x < image.width(); ++x) {
    run = GreyInk(image.pixel(x, y)) ? run + 1 : 0;
    if (run == 50) return x - 49;
  }
  return -1;
}

// A system of the piano: its two staves and where their lines begin.
struct System {
  Span treble, bass;
  int lineStart = -1;
};

// The piano's systems shown whole: the staves taken in pairs from the top.
std::vector<System> Systems(const QImage& image) {
  const std::vector<Span> staves = Staves(image);
  std::vector<System> systems;
  for (size_t i = 0; i + 1 < staves.size(); i += 2)
    systems.push_back({staves[i], staves[i + 1], LineStart(image, staves[i].from)});
  return systems;
}

// The name of a system: in the rows between its two staves, left of where its lines begin, the
// groups of grey ink that stay clear of the first and last of those rows (the brace runs through
// them all; the name stands at its point); their first and last column. Ink joins a group within
// one column and three rows: the brace's outline breaks where it is thinnest, for a row or two.
Span NameOf(const QImage& image, const System& system) {
  const int top = system.treble.to + 3, bottom = system.bass.from - 3, left = 8, right = system.lineStart - 4;
  if (bottom <= top || right <= left) return {-1, -1};
  const int width = right - left + 1, height = bottom - top + 1;
  std::vector<int> group(size_t(width * height), -1);
  auto inked = [&](int x, int y) { return GreyInk(image.pixel(left + x, top + y)); };
  Span name{-1, -1};
  for (int start = 0; start < width * height; ++start) {
    if (group[size_t(start)] >= 0 || !inked(start % width, start / width)) continue;
    std::vector<int> members{start};
    group[size_t(start)] = start;
    bool edge = false;
    int from = width, to = -1;
    for (size_t k = 0; k < members.size(); ++k) {
      const int x = members[k] % width, y = members[k] / width;
      edge = edge || y == 0 || y == height - 1;
      from = std::min(from, x);
      to = std::max(to, x);
      for (int v = std::max(0, y - 3); v <= std::min(height - 1, y + 3); ++v)
        for (int h = std::max(0, x - 1); h <= std::min(width - 1, x + 1); ++h)
          if (group[size_t(v * width + h)] < 0 && inked(h, v)) {
            group[size_t(v * width + h)] = start;
            members.push_back(v * width + h);
          }
    }
    if (edge) continue;
    name.from = name.from < 0 ? left + from : std::min(name.from, left + from);
    name.to = std::max(name.to, left + to);
  }
  return name;
}

// The x of each vertical line of ink (neighbouring columns taken together, their middle).
std::vector<int> Lines(const std::vector<int>& columns) {
  std::vector<int> lines;
  for (size_t i = 0; i < columns.size();) {
    size_t j = i;
    while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
    lines.push_back((columns[i] + columns[j]) / 2);
    i = j + 1;
  }
  return lines;
}

// The voices' marks in palette colour 56 and its lighter edges: blue well above red and green.
bool Bluish(QRgb p) { return qBlue(p) >= 150 && qBlue(p) - qRed(p) >= 40 && qBlue(p) - qGreen(p) >= 30; }

TEST(BeatMarksRun, ABarOfTheGroundTruthMinuetShortOfACrotchetIsMarkedOverItsClosingBarline) {
  const fs::path folder = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "05-piano-minuet";
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(folder, piece, error)) << error;
  // The left hand's second bar, g, b, d in crotchets, loses its b: short by a crotchet.
  gtscore::ScoreOptions options;
  options.pageStaves = true;
  options.leftOut = {2, ChordOffset((*piece.score)[2].bytes(), piece.score->version(), 1, 1)};
  ASSERT_GE(options.leftOut.offset, 0);
  const uint8_t* crotchet = (*piece.score)[2].bytes().data() + options.leftOut.offset;
  ASSERT_EQ(noteBeatCode(crotchet), 5);
  ASSERT_EQ(noteDots(crotchet), 0);
  const fs::path home = testenv::MakeTempFolder("beat-marks-truth");
  const fs::path out = home / "out";
  fs::create_directories(out);
  ASSERT_TRUE(gtscore::WriteScore(piece, folder, home / "Minuet.opt", options, &error)) << error;
  g_Document.clear();
  // The page's image in the run's page store, as a page read into the score keeps it there.
  ASSERT_TRUE(gtscore::StorePageImages(piece, folder, home / "run", options, &error)) << error;

  ProgramRun run(home / "run");
  ASSERT_EQ(run.RunScript(programrun::ExampleSteps("beat-marks.script", out), {(home / "Minuet.opt").string()}, 300), 0)
      << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"shown", "hidden"})
    fs::copy_file(out / ("beat-marks-" + std::string(name) + ".png"),
                  kept / ("beat-marks-truth-" + std::string(name) + ".png"), fs::copy_options::overwrite_existing);
  const QImage shown(QString::fromStdString((out / "beat-marks-shown.png").string()));
  const QImage hidden(QString::fromStdString((out / "beat-marks-hidden.png").string()));
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.size(), hidden.size());

  // The frame: red in the first picture only, round one bar: its closing barline at its right
  // end and its opening one just left of it.
  QRect frame;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (WarningRed(shown.pixel(x, y))) frame |= QRect(x, y, 1, 1);
  EXPECT_EQ(Count(hidden, WarningRed), 0);
  ASSERT_GT(Count(shown, WarningRed), 100);
  ASSERT_GT(frame.height(), 20);
  const Span inside{frame.top() + 4, frame.bottom() - 4};
  const std::vector<int> barlines = Lines(LineColumns(hidden, inside, (inside.to - inside.from) * 3 / 4));
  auto barlineIn = [&](int from, int to) {
    auto at = std::find_if(barlines.begin(), barlines.end(), [&](int x) { return x >= from && x <= to; });
    return at == barlines.end() ? -1 : *at;
  };
  const int closing = barlineIn(frame.right() - 3, frame.right() + 3);
  EXPECT_GE(closing, 0);
  EXPECT_GE(barlineIn(frame.left() - 5, frame.left()), 0);

  // The marks in the voice's colour, none of them in the second picture: the short sign at the
  // closing barline's left and one glyph right of it, at the frame's top and above it. The marks
  // stand apart from each other: each touching group of marked pixels that begins left of the
  // barline belongs to the sign, the others to the glyph.
  std::vector<QPoint> marked;
  for (int y = scorepictures::kBarHeight; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (!Bluish(shown.pixel(x, y))) continue;
      EXPECT_TRUE(y >= frame.top() - 40 && y <= frame.top() + 4 && std::abs(x - closing) <= 20) << x << "," << y;
      marked.push_back(QPoint(x, y));
    }
  QRect sign, glyph;
  std::vector<bool> grouped(marked.size(), false);
  for (size_t first = 0; first < marked.size(); ++first) {
    if (grouped[first]) continue;
    std::vector<size_t> group{first};
    grouped[first] = true;
    for (size_t k = 0; k < group.size(); ++k)
      for (size_t other = 0; other < marked.size(); ++other)
        if (!grouped[other] && std::abs(marked[other].x() - marked[group[k]].x()) <= 1 &&
            std::abs(marked[other].y() - marked[group[k]].y()) <= 1) {
          grouped[other] = true;
          group.push_back(other);
        }
    QRect box;
    for (size_t k : group) box |= QRect(marked[k], QSize(1, 1));
    (box.left() < closing ? sign : glyph) |= box;
  }
  EXPECT_EQ(Count(hidden, Bluish), 0);
  ASSERT_FALSE(sign.isEmpty());
  ASSERT_FALSE(glyph.isEmpty());
  // The sign is a minus: a flat stroke.
  EXPECT_GE(sign.width(), 2 * sign.height());
  // The glyph is "timecount5", a crotchet: right of the barline, about half as tall as the stave
  // (the frame's height less its margins), a stem two to four times as tall as the glyph is wide
  // and a filled head at its foot (a minim's head is open in its middle rows).
  SCOPED_TRACE("closing barline " + std::to_string(closing) + ", sign " + std::to_string(sign.left()) + ".." +
               std::to_string(sign.right()) + ", glyph " + std::to_string(glyph.left()) + ".." +
               std::to_string(glyph.right()) + " x " + std::to_string(glyph.top()) + ".." +
               std::to_string(glyph.bottom()));
  // The sign begins left of the barline (it may reach over it: its place is measured from the
  // barline's right edge, its width is the text's) and ends before the glyph begins.
  EXPECT_LT(sign.left(), closing);
  EXPECT_LT(sign.right(), glyph.left());
  EXPECT_GE(glyph.left(), closing);
  EXPECT_GE(4 * glyph.height(), frame.height());
  EXPECT_LE(glyph.height(), frame.height());
  EXPECT_GE(glyph.height(), 2 * glyph.width());
  EXPECT_LE(glyph.height(), 4 * glyph.width());
  int fullest = 0;
  for (int y = glyph.bottom() - glyph.height() / 3; y <= glyph.bottom(); ++y) {
    int run = 0, longest = 0;
    for (int x = glyph.left(); x <= glyph.right(); ++x) {
      run = Bluish(shown.pixel(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    fullest = std::max(fullest, longest);
  }
  EXPECT_GE(3 * fullest, 2 * glyph.width());

  // The piano's staves on each system are one group: a brace left of where the stave lines
  // begin, ink on every row from the system's top line to its bottom one, across the gap
  // between the staves. The group's name stands once, at the brace's point: the full name on
  // the first system and the abbreviation on the later ones, each right-aligned at its x
  // (the later systems begin at one x and their names end at one column), in both pictures.
  groundtruth::PageTruth truth;
  ASSERT_TRUE(groundtruth::ReadPageTruth(folder / (gtscore::CleanPageLeaf(piece, 1) + ".txt"), truth, error)) << error;
  std::vector<int> staveLefts;  // document units, per system
  for (const groundtruth::Stave& stave : truth.staves)
    if (stave.staff == 1)
      staveLefts.push_back(int(gtscore::StavePlace(stave, truth.dpi).first * 24.0 / gtscore::PageStaveSize(truth)));
  ASSERT_GE(staveLefts.size(), 3u);
  ASSERT_NE(staveLefts[1], staveLefts[0]);
  for (const QImage* picture : {&shown, &hidden}) {
    const std::vector<System> systems = Systems(*picture);
    ASSERT_GE(systems.size(), 3u);
    std::vector<Span> names;
    for (const System& system : systems) {
      SCOPED_TRACE("system at rows " + std::to_string(system.treble.from) + ".." + std::to_string(system.bass.to) +
                   ", lines from column " + std::to_string(system.lineStart));
      ASSERT_GT(system.lineStart, 40);
      int rows = 0, braced = 0;
      for (int y = system.treble.from; y <= system.bass.to; ++y) {
        ++rows;
        bool inked = false;
        for (int x = system.lineStart - 40; x <= system.lineStart - 3 && !inked; ++x) inked = GreyInk(picture->pixel(x, y));
        braced += inked;
      }
      EXPECT_GE(braced * 10, rows * 9) << braced << " of " << rows << " rows braced";
      names.push_back(NameOf(*picture, system));
      EXPECT_GT(names.back().from, 8);
      EXPECT_GT(names.back().to, names.back().from);
    }
    for (size_t i = 2; i < systems.size(); ++i) {
      EXPECT_NEAR(systems[i].lineStart, systems[1].lineStart, 1);
      EXPECT_NEAR(names[i].to, names[1].to, 1);
      EXPECT_NEAR(names[i].from, names[1].from, 1);
    }
    EXPECT_GE((names[0].to - names[0].from) - (names[1].to - names[1].from), 5);
    // Where each name ends: a group's name is right-aligned at x = max(left - 19, 24) + 7
    // document units, left being where its staves begin (their stave-start objects' x, from the
    // page truth, at 24 units to a stave size); the first system is indented, the later ones
    // begin so near the page's edge that their names stand at the least x. The scale and origin
    // come from where the first two systems' lines begin.
    const double scale = double(systems[1].lineStart - systems[0].lineStart) / (staveLefts[1] - staveLefts[0]);
    const double origin = systems[0].lineStart - staveLefts[0] * scale;
    for (size_t i = 0; i < systems.size() && i < staveLefts.size(); ++i) {
      // The ink ends at x, or short of it by the last letter's side bearing.
      const double x = origin + (std::max(staveLefts[i] - 19, 24) + 7) * scale;
      EXPECT_LE(names[i].to, x + 1) << "system " << i << " from column " << names[i].from;
      EXPECT_GE(names[i].to, x - 5) << "system " << i << " from column " << names[i].from;
    }
  }
}

}  // namespace
