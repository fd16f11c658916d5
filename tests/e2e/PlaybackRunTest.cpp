// Playback in a whole-program run (examples/play.script's steps): a two-page score played through
// the synthesizer's "file" output, the score window turning to page 2 while it plays, Stop; the
// recorded sound holds page 1's notes at their times and pitches.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "e2e/FluteDuet.h"
#include "e2e/ProgramRun.h"
#include "support/AudioCheck.h"
#include "support/MidiReader.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace {

namespace fs = std::filesystem;

const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Pixels of the picture in [x0, x1) x [y0, y1) for which `take` holds.
template <typename Take>
int Count(const QImage& image, int x0, int y0, int x1, int y1, Take take) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(y1, image.height()); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x) n += take(QColor(image.pixel(x, y)));
  return n;
}
bool Green(const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
bool Red(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }
// The light grey of the shaded bar (and nothing else light and grey but anti-aliased edges).
bool Shade(const QColor& c) {
  return c.red() == c.green() && c.green() == c.blue() && c.red() >= 120 && c.red() <= 215;
}

// The words of the score window's page field ("1 of 2") in a screen picture: each word's dark
// pixels within its box, row by row ('#' ink, '.' none), the words told apart by gaps of more than
// three clear columns.
std::vector<std::string> PageFieldWords(const QImage& screen) {
  const int x0 = 294, x1 = 385, y0 = 70, y1 = 95;
  auto dark = [&](int x, int y) { return qGray(screen.pixel(x, y)) < 110; };
  auto inkAt = [&](int x) {
    for (int y = y0; y < y1; ++y)
      if (dark(x, y)) return true;
    return false;
  };
  std::vector<std::pair<int, int>> spans;
  for (int x = x0; x < std::min(x1, screen.width()); ++x) {
    if (!inkAt(x)) continue;
    if (spans.empty() || x - spans.back().second > 4) spans.push_back({x, x});
    spans.back().second = x;
  }
  std::vector<std::string> words;
  for (const auto& [left, right] : spans) {
    int top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y)
      for (int x = left; x <= right; ++x)
        if (dark(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    std::string word;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) word += dark(x, y) ? '#' : '.';
      word += '\n';
    }
    words.push_back(word);
  }
  return words;
}

using fluteduet::ProgramPath;

TEST(PlaybackRun, AScoreIsPlayedFollowedAndStopped) {
  ASSERT_TRUE(fs::exists(kTimGM6mb)) << "the package timgm6mb-soundfont is needed";
  const fs::path home = testenv::MakeTempFolder("playrun");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  fs::create_directories(home / "out");

  // The two-page score, its first stave a flute; the notes as playback writes them.
  fs::path score;
  midiread::MidiFile midi;
  ASSERT_NO_FATAL_FAILURE(fluteduet::Make(home, &score, &midi));
  const std::vector<midiread::NoteSpan> notes = midi.tracks[1].Notes();
  ASSERT_EQ(notes.size(), 8u);

  ProgramRun run(home);
  const fs::path audio = home / "out" / "sound.raw";
  run.AddEnvironment("KANTELO_AUDIO_DRIVER=file");
  run.AddEnvironment("KANTELO_AUDIO_FILE=" + audio.string());
  run.AddEnvironment(std::string("KANTELO_SOUNDFONT=") + kTimGM6mb);
  const std::string steps =
      "wait score-menu-bar timeout 60\n"
      "save-picture front \"" + (home / "out" / "idle-window.png").string() + "\"\n"
      "menu-command 23601\n"
      "wait playing timeout 30\n"
      "sleep 1\n"
      "save-picture front \"" + (home / "out" / "playing-window.png").string() + "\"\n"
      "save-picture screen \"" + (home / "out" / "playing.png").string() + "\"\n"
      "wait showing-last-page timeout 60\n"
      "save-picture screen \"" + (home / "out" / "page2.png").string() + "\"\n"
      "menu-command 23602\n"
      "wait playback-idle timeout 30\n"
      "sleep 3\n"
      "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {score.string()}, 300), 0) << run.Stderr();
  EXPECT_FALSE(QImage(QString::fromStdString((home / "out" / "playing.png").string())).isNull());
  EXPECT_FALSE(QImage(QString::fromStdString((home / "out" / "page2.png").string())).isNull());
  EXPECT_FALSE(fs::exists(run.MusicPages() / "Temp0001"));
  // The strip's play button shows the pause image while playing (the play image's green goes),
  // the stop button stays; the first bar is shaded on the background.
  const QImage idle(QString::fromStdString((home / "out" / "idle-window.png").string()));
  const QImage playing(QString::fromStdString((home / "out" / "playing-window.png").string()));
  ASSERT_FALSE(idle.isNull());
  ASSERT_FALSE(playing.isNull());
  EXPECT_GT(Count(idle, 0, 20, 60, 60, Green), 20);
  EXPECT_EQ(Count(playing, 0, 20, 60, 60, Green), 0);
  EXPECT_GT(Count(idle, 0, 20, 60, 60, Red), 20);
  EXPECT_GT(Count(playing, 0, 20, 60, 60, Red), 20);
  EXPECT_GT(Count(playing, 0, 60, 400, 500, Shade), Count(idle, 0, 60, 400, 500, Shade) + 2000);
  // The page field: "1 of 2" while page 1 plays, "2 of 2" once the window has turned (the two
  // numbers then drawn alike).
  const QImage playingScreen(QString::fromStdString((home / "out" / "playing.png").string()));
  const QImage page2Screen(QString::fromStdString((home / "out" / "page2.png").string()));
  const std::vector<std::string> onPage1 = PageFieldWords(playingScreen), onPage2 = PageFieldWords(page2Screen);
  ASSERT_EQ(onPage1.size(), 3u);
  ASSERT_EQ(onPage2.size(), 3u);
  EXPECT_NE(onPage1[0], onPage1[2]);
  EXPECT_EQ(onPage2[0], onPage2[2]) << onPage2[0] << onPage2[2];
  EXPECT_EQ(onPage2[1], onPage1[1]);
  EXPECT_EQ(onPage2[2], onPage1[2]);
  // The pictures are kept under build/e2e-pictures for a look.
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"playing.png", "page2.png", "idle-window.png", "playing-window.png"})
    if (fs::exists(home / "out" / name))
      fs::copy_file(home / "out" / name, kept / (std::string("playback-") + name), fs::copy_options::overwrite_existing);

  // Page 1 (four bars, 2.4 s each at 100 crotchets a minute) was heard before page 2 was shown.
  const std::vector<float> sound = audiocheck::ReadRawStereo(audio);
  const size_t rate = audiocheck::kSampleRate;
  ASSERT_GT(sound.size(), size_t(9.6 * rate)) << run.Stderr();
  const double secondsPerTick = 0.6 / 256;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double onset = notes[size_t(i)].on * secondsPerTick;
    const size_t from = size_t((onset + 0.05) * rate), to = size_t((onset + 0.10) * rate);
    EXPECT_GE(audiocheck::FundamentalMarginDb(sound, from, to, notes[size_t(i)].key), 6.0);
    // Quiet just before the note: its sound starts within 60 ms of its time.
    if (onset > 0.2) {
      EXPECT_LT(audiocheck::PeakDb(sound, size_t((onset - 0.5) * rate), size_t((onset - 0.06) * rate)),
                audiocheck::PeakDb(sound, from, to) - 10);
    }
  }
  // Stop came while page 2's first bar played, and the program ran on for three seconds after it:
  // the output ended at the stop (before page 2's second bar, which never sounds), and nothing
  // sounded after the first bar's note had died away.
  const double secondBarOfPage2 = notes[5].on * secondsPerTick;
  const double firstBarOfPage2Ends = notes[4].off * secondsPerTick + 0.5;
  EXPECT_LT(double(sound.size()) / rate, secondBarOfPage2);
  EXPECT_LT(audiocheck::PeakDb(sound, size_t(firstBarOfPage2Ends * rate), sound.size()), -60.0);
}

}  // namespace
