// examples/transpose.script end to end on a read score: Tools > Transpose… moves every stave up a
// major second with its key signatures (the dialog and the score checked on pixels, the saved
// score's notes two semitones higher, its key two sharps more), and Edit > Undo gives back the
// score as read, drawn and saved alike.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The score's MusicXML, as the export tool writes it.
std::string MusicXml(const fs::path& score) {
  const fs::path xml = fs::path(score).replace_extension(".xml");
  EXPECT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, score.string(), xml.string()}), 0) << score;
  return ReadText(xml);
}

// The sounding pitches of the pitched notes in document order, as MIDI numbers.
std::vector<int> Pitches(const std::string& xml) {
  static const int kStep[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  const std::regex pitch(R"(<pitch>\s*<step>([A-G])</step>\s*(?:<alter>(-?\d+)</alter>\s*)?<octave>(\d+)</octave>)");
  std::vector<int> pitches;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pitch); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const int alter = m[2].matched ? std::stoi(m[2].str()) : 0;
    pitches.push_back(12 * (std::stoi(m[3].str()) + 1) + kStep[m[1].str()[0] - 'A'] + alter);
  }
  return pitches;
}

std::vector<std::string> Fifths(const std::string& xml) {
  const std::regex fifths(R"(<fifths>(-?\d+)</fifths>)");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), fifths); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1].str());
  return keys;
}

// Dark pixels of the rectangle (the score is drawn in grey, the dialog's marks in black).
long Ink(const QImage& image, int left, int top, int right, int bottom, int below = 160) {
  long n = 0;
  for (int y = std::max(top, 0); y < bottom && y < image.height(); ++y)
    for (int x = std::max(left, 0); x < right && x < image.width(); ++x) n += qGray(image.pixel(x, y)) < below;
  return n;
}

TEST(TransposeRun, AReadScoreGoesUpAMajorSecondAndUndoGivesItBack) {
  const fs::path home = testenv::MakeTempFolder("transpose-run");
  const fs::path out = home / "out";
  fs::create_directories(out);
  // The score is read in the same home as it is transposed: its page keeps its scanned positions
  // in the music-pages folder, which makes it editable.
  ProgramRun read(home);
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  ASSERT_EQ(read.RunScript(programrun::ExampleSteps("read.script", out), {page.string()}, 900), 0)
      << read.Stderr();
  ASSERT_TRUE(fs::exists(out / "score.opt"));
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(programrun::ExampleSteps("transpose.script", out), {(out / "score.opt").string()}, 600), 0)
      << run.Stderr();

  // The dialog: all staves, "Major or perfect", "Second", Up chosen and Down not, the key
  // signatures box ticked.
  const QImage dialog = programrun::KeptPicture(out / "transpose-dialog.png");
  ASSERT_FALSE(dialog.isNull());
  EXPECT_GT(Ink(dialog, 106, 18, 300, 38, 100), 40);   // the stave pop-up's text
  EXPECT_GT(Ink(dialog, 106, 58, 300, 78, 100), 40);   // the quality
  EXPECT_GT(Ink(dialog, 106, 90, 300, 110, 100), 30);  // the interval
  const long up = Ink(dialog, 106, 127, 118, 139, 100), down = Ink(dialog, 214, 127, 226, 139, 100);
  EXPECT_GT(up, down + 6);  // the Up radio's dot
  EXPECT_GT(Ink(dialog, 105, 158, 117, 170, 100), 6);   // the tick

  // The score window: the key signatures of the first two systems grew from one sharp to three;
  // after Undo the window is drawn as before, pixel for pixel.
  const QImage before = programrun::KeptPicture(out / "transpose-before.png");
  const QImage after = programrun::KeptPicture(out / "transpose-after.png");
  const QImage undone = programrun::KeptPicture(out / "transpose-undone.png");
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(before.size(), after.size());
  // The regions are placed from the first stave's top line: the first row inked over half the
  // picture's width with another such row a stave gap below it (the line under the strip's
  // place runs across the window alone).
  auto inked = [&](int y) { return Ink(before, 0, y, before.width(), y + 1) > before.width() / 2; };
  int line = -1;
  for (int y = 0; y + 12 < before.height() && line < 0; ++y)
    if (inked(y))
      for (int d = 5; d <= 12 && line < 0; ++d)
        if (inked(y + d)) line = y;
  ASSERT_GE(line, 0);
  EXPECT_GT(Ink(after, 115, line - 9, 165, line + 36), Ink(before, 115, line - 9, 165, line + 36) + 30);
  EXPECT_GT(Ink(after, 60, line + 156, 100, line + 216), Ink(before, 60, line + 156, 100, line + 216) + 30);
  EXPECT_TRUE(undone == before);

  // The saved scores: the read key of one sharp became three, every note two semitones higher;
  // after Undo the music and the file are the read score's.
  const std::string original = MusicXml(out / "score.opt"), transposed = MusicXml(out / "transposed.opt"),
                    restored = MusicXml(out / "transposed-undone.opt");
  const std::vector<std::string> keys = Fifths(original);
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(k, "1");
  const std::vector<std::string> newKeys = Fifths(transposed);
  ASSERT_EQ(newKeys.size(), keys.size());
  for (const std::string& k : newKeys) EXPECT_EQ(k, "3");
  const std::vector<int> pitches = Pitches(original), raised = Pitches(transposed);
  ASSERT_GT(pitches.size(), 100u);
  ASSERT_EQ(raised.size(), pitches.size());
  for (size_t i = 0; i < pitches.size(); ++i) EXPECT_EQ(raised[i], pitches[i] + 2) << "note " << i;
  EXPECT_EQ(restored, original);
  EXPECT_EQ(ReadText(out / "transposed-undone.opt"), ReadText(out / "score.opt"));
}

}  // namespace
