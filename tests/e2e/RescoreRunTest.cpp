// examples/rescore.script end to end: a read score laid out again on A4 pages on their side from
// a scripted run, pictures of its new pages saved and the new score saved; and a choice of more
// staves than a re-layout takes, which leaves the score as it was.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "e2e/ProgramRun.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path ReadScore(const char* name) { return fs::path(KANTELO_TEST_DATA_DIR) / "document" / "read" / name; }

bool Dark(QRgb p) { return qGray(p) < 200; }

// The share of dark pixels in the rectangle.
double DarkShare(const QImage& image, int left, int top, int right, int bottom) {
  long dark = 0, all = 0;
  for (int y = top; y < bottom && y < image.height(); ++y)
    for (int x = left; x < right && x < image.width(); ++x, ++all)
      if (qGray(image.pixel(x, y)) < 128) ++dark;
  return all ? double(dark) / double(all) : 0.0;
}

// The note heads of voice 0 of a channel of a parsed score, in order: "beat code:line" each.
std::vector<std::string> FirstVoiceNotes(const ScoreDocument& doc, int channel) {
  std::vector<std::string> out;
  ChannelWalker w(doc.manuscriptArea[channel], doc.manuscriptPtr[channel], doc.CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (objectClass(o[0]) == kClassNote && w.objectLength() >= 5 + noteCount(o) && noteVoice(o) == 0)
      for (int i = 0; i < noteCount(o); ++i)
        out.push_back(std::to_string(noteBeatCode(o)) + ":" + std::to_string(noteLine(o[5 + i])));
    if (!w.next()) break;
  }
  return out;
}

struct ParsedScore {
  std::unique_ptr<ScoreDocument> doc = std::make_unique<ScoreDocument>();
  ManscrptParse info;
  bool ok = false;
};

ParsedScore Parse(const fs::path& path) {
  ParsedScore parsed;
  const std::string text = ReadText(path);
  parsed.ok = !text.empty() && parseManscrpt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false,
                                             false, *parsed.doc, parsed.info);
  return parsed;
}

// examples/rescore.script with its out/ paths moved into `out`.
std::string RescoreScript(const fs::path& out) { return programrun::ExampleSteps("rescore.script", out); }

// One row of the picture crossed by a long dark run (a stave line): where the run starts and ends.
struct LineRun {
  int y, left, right;
};

// Where the page lies across a picture of the score window: the longest run of white pixels in a
// row that the window's bluish desk follows within a few pixels (past the page's edge line). Its
// left end may lie a pixel or two inside the page, under the window's frame.
struct PageSpan {
  int left = 0, right = -1;
};

PageSpan PageInPicture(const QImage& image) {
  auto white = [](QRgb p) { return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250; };
  auto desk = [](QRgb p) { return qGray(p) > 200 && qBlue(p) > qRed(p) + 8; };
  PageSpan page;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      if (!white(image.pixel(x, y))) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && white(image.pixel(x, y))) ++x;
      bool deskFollows = false;
      for (int d = x; d < x + 8 && d < image.width(); ++d) deskFollows = deskFollows || desk(image.pixel(d, y));
      if (deskFollows && x - 1 - start > page.right - page.left) page = PageSpan{start, x - 1};
    }
  }
  return page;
}

// The rows on the page (white near its left edge, unlike the window's frame above it) whose
// longest dark run (gaps of up to two pixels bridged) covers at least half of the page's width (a
// beam, however long, covers less).
std::vector<LineRun> StaveLines(const QImage& image, const PageSpan& page) {
  std::vector<LineRun> lines;
  for (int y = 0; y < image.height(); ++y) {
    if (Dark(image.pixel(page.left + 4, y))) continue;
    LineRun best{y, 0, -1};
    int start = -1, last = -10;
    for (int x = 0; x < image.width(); ++x) {
      if (!Dark(image.pixel(x, y))) continue;
      if (x - last > 3) start = x;
      last = x;
      if (last - start > best.right - best.left) best = LineRun{y, start, last};
    }
    if (2 * (best.right - best.left) >= page.right - page.left) lines.push_back(best);
  }
  return lines;
}

int Median(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// The two piano staves of the etude, both voices each, on A4 on its side: the new score is shown
// from its first page, its pages drawn with their systems between the margins, and it saves as a
// score of its own.
TEST(RescoreRun, TheEtudeIsLaidOutAgainOnA4OnItsSide) {
  const fs::path home = testenv::MakeTempFolder("rescorerun");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path score = home / "etude.opt";
  fs::copy_file(ReadScore("14-piano-etude.opt"), score);
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(RescoreScript(out), {score.string()}, 600), 0) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);

  // Each new page (the first with at least two systems of two five-line staves, the last with at
  // least one) draws its stave lines from the left margin (25 mm) to the right one (20 mm) of the
  // 296.8 mm wide page: their ends lie there within 2 mm, each line reaches both, and none runs
  // on towards the page's edge (a brace, a note or a beam may add a little at either end).
  const struct {
    const char* name;
    size_t lines;
  } pages[] = {{"rescore-1.png", 20}, {"rescore-2.png", 10}};
  for (const auto& shown : pages) {
    SCOPED_TRACE(shown.name);
    ASSERT_TRUE(fs::exists(out / shown.name)) << run.Stderr();
    fs::copy_file(out / shown.name, kept / shown.name, fs::copy_options::overwrite_existing);
    const QImage picture(QString::fromStdString((out / shown.name).string()));
    ASSERT_FALSE(picture.isNull());
    const PageSpan page = PageInPicture(picture);
    ASSERT_GT(page.right - page.left, picture.width() / 2);
    const double perMm = (page.right - page.left + 1) / 296.8;
    const std::vector<LineRun> lines = StaveLines(picture, page);
    EXPECT_GE(lines.size(), shown.lines);
    std::vector<int> lefts, rights;
    for (const LineRun& line : lines) {
      const double left = (line.left - page.left) / perMm, right = (page.right - line.right) / perMm;
      EXPECT_LE(left, 25 + 2.0) << "row " << line.y;
      EXPECT_LE(right, 20 + 2.0) << "row " << line.y;
      EXPECT_GE(left, 25 - 5.0) << "row " << line.y;
      EXPECT_GE(right, 20 - 5.0) << "row " << line.y;
      lefts.push_back(line.left);
      rights.push_back(line.right);
    }
    EXPECT_NEAR((Median(lefts) - page.left) / perMm, 25, 2.0);
    EXPECT_NEAR((page.right - Median(rights)) / perMm, 20, 2.0);
    // Nothing of the music runs on into the right margin: no ink from 5 mm past the lines' end to
    // the page's edge, from above the first stave to below the last.
    if (lines.empty()) continue;
    const int top = std::max(0, lines.front().y - int(15 * perMm));
    const int bottom = std::min(picture.height() - 1, lines.back().y + int(15 * perMm));
    int inMargin = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = page.right - int(15 * perMm); x <= page.right - 3; ++x) inMargin += Dark(picture.pixel(x, y));
    EXPECT_EQ(inMargin, 0);
  }

  // The new score is a score of its own.
  const std::vector<uint8_t> bytes = Bytes(out / "rescored.opt");
  ASSERT_FALSE(bytes.empty()) << run.Stderr();
  ScoreDocument saved;
  ManscrptParse info;
  ASSERT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, saved, info)) << run.Stderr();
  EXPECT_GE(saved.NumPages, 1);
  EXPECT_NE(bytes, Bytes(ReadScore("14-piano-etude.opt")));
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(saved, c);
}

// All twelve staves of the orchestra score: more than a re-layout takes. The refusal's message
// shows and the score saves to the same bytes as before (the save warns of its bars of bad
// timing, dialog 164, answered to save all the same).
TEST(RescoreRun, TwelveStavesAreRefusedAndTheScoreStaysAsItWas) {
  const fs::path home = testenv::MakeTempFolder("rescorerefused");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path score = home / "orchestra.opt";
  fs::copy_file(ReadScore("10-orchestra.opt"), score);
  std::string rows;
  for (int stave = 1; stave <= 12; ++stave) rows += " " + std::to_string(stave) + ":1";
  const std::string steps = "wait started timeout 60\nwait open-queue-empty timeout 120\n"
                            "wait score-menu-bar timeout 60\n"
                            "answer-file \"" + (out / "before.opt").string() + "\"\nanswer-dialog 164 1\nmenu-command 23806\n"
                            "answer-alert 1\nrescore" + rows + "\n"
                            "wait score-menu-bar timeout 60\n"
                            "answer-file \"" + (out / "after.opt").string() + "\"\nanswer-dialog 164 1\nmenu-command 23806\n"
                            "key cmd+Q\n";
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(steps, {score.string()}, 300), 0) << run.Stderr();
  std::string refused;
  ASSERT_TRUE(host::MessageText(1328, refused));
  EXPECT_NE(run.Stderr().find("Kantelo: " + refused), std::string::npos) << run.Stderr();
  const std::vector<uint8_t> before = Bytes(out / "before.opt");
  ASSERT_FALSE(before.empty()) << run.Stderr();
  EXPECT_EQ(Bytes(out / "after.opt"), before);
}

// examples/rescore-dialog.script on the quintet: Tools > Rescore… opens the dialog with every
// stave chosen; presses leave all but stave 2 out and take its second voice off, To Top moves it
// up, A4 is chosen and OK lays it out alone. The dialog's rows are drawn inverted while chosen;
// the new score holds one stave with stave 2's first-voice notes on A4 pages.
TEST(RescoreRun, TheDialogExtractsTheQuintetsSecondStave) {
  const fs::path home = testenv::MakeTempFolder("rescoredialog");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path score = home / "quintet.opt";
  fs::copy_file(ReadScore("13-quintet.opt"), score);
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(programrun::ExampleSteps("rescore-dialog.script", out), {score.string()}, 600), 0) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"rescore-dialog-open.png", "rescore-dialog.png", "rescore-dialog-score.png"}) {
    ASSERT_TRUE(fs::exists(out / name)) << name << run.Stderr();
    fs::copy_file(out / name, kept / name, fs::copy_options::overwrite_existing);
  }

  // The list (item 12) lies at (16, 40) in the dialog, rows of 16 pixels; the name and voice
  // texts take a small part of a row, so a chosen (inverted) row is mostly dark and a left-out
  // one mostly light.
  const QImage open(QString::fromStdString((out / "rescore-dialog-open.png").string()));
  const QImage chosen(QString::fromStdString((out / "rescore-dialog.png").string()));
  ASSERT_FALSE(open.isNull());
  ASSERT_FALSE(chosen.isNull());
  auto row = [](const QImage& image, int r) { return DarkShare(image, 18, 40 + 16 * r + 2, 254, 40 + 16 * r + 14); };
  for (int r = 0; r < 5; ++r) EXPECT_GT(row(open, r), 0.6) << "row " << r << " as it opens";
  EXPECT_LT(row(open, 5), 0.05) << "below the five rows";
  EXPECT_GT(row(chosen, 0), 0.6) << "stave 2, moved to the top";
  for (int r = 1; r < 5; ++r) {
    EXPECT_LT(row(chosen, r), 0.3) << "row " << r << " left out";
    EXPECT_GT(row(chosen, r), 0.0) << "row " << r << " still shows its name";
  }
  // In the kept row only voice 1's number stands (white on dark) in the voice cells.
  EXPECT_LT(DarkShare(chosen, 16 + 148 + 2, 42, 16 + 148 + 14, 54), 0.95);
  EXPECT_GT(DarkShare(chosen, 16 + 164 + 2, 42, 16 + 164 + 14, 54), 0.95);

  // The new score: one stave holding the quintet's stave 2 first-voice notes, on A4 upright.
  const ParsedScore before = Parse(ReadScore("13-quintet.opt"));
  const ParsedScore after = Parse(out / "rescore-dialog.opt");
  ASSERT_TRUE(before.ok);
  ASSERT_TRUE(after.ok) << run.Stderr();
  EXPECT_EQ(after.info.channels, 2);
  const std::vector<std::string> notes = FirstVoiceNotes(*before.doc, 2);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(FirstVoiceNotes(*after.doc, 1), notes);
  EXPECT_EQ(std::u16string(after.doc->StaveInstrument[1]), std::u16string(before.doc->StaveInstrument[2]));
  EXPECT_NEAR(after.doc->DocPageSizeX, 1050, 5);
  EXPECT_NEAR(after.doc->DocPageSizeY, 1485, 5);
}
