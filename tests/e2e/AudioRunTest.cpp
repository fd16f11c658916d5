// The audio exports in whole-program runs (examples/audio.script's steps), two runs in one home.
// Run 1 opens a score file and saves it through Save As as AIFF audio (the window then takes the
// AIFF file's name) and as Ogg Vorbis audio, and into a folder that does not exist (message 612).
// Run 2, with no soundfont to be had, saves the AIFF file again: alert 1186 is shown with the
// module's reason (its picture checked on pixels), and the AIFF file of run 1 stays as it was.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Code/FileExporting/AudioExport.h"
#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "e2e/FluteDuet.h"
#include "e2e/ProgramRun.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"
#include "support/AudioCheck.h"
#include "support/SoundFileRead.h"
#include "support/MidiReader.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace {

namespace fs = std::filesystem;

using fluteduet::ProgramPath;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using soundfile::Read;
using soundfile::Sound;

// The smallest box holding every pixel of the rectangle that passes `ink` (all -1 when none).
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
bool Dark(QRgb p) { return qGray(p) < 110; }
// A colour clearly away from grey (the icon; text and frames are grey to black).
bool Coloured(QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60; }
Box InkBox(const QImage& image, int left, int top, int right, int bottom, bool (*ink)(QRgb)) {
  Box box;
  for (int y = std::max(top, 0); y < bottom && y < image.height(); ++y)
    for (int x = std::max(left, 0); x < right && x < image.width(); ++x) {
      if (!ink(image.pixel(x, y))) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x + 1);
      box.bottom = y + 1;
    }
  return box;
}

std::string MessageStart(int number) {
  std::string text;
  host::MessageText(number, text);
  return text.substr(0, text.find('%'));
}

TEST(AudioRun, SaveAsWritesAiffAndOggAndAFailureKeepsTheEarlierFile) {
  const fs::path home = testenv::MakeTempFolder("audiorun");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  fs::create_directories(home / "out");

  // The two-page score, its first stave a flute; the notes as the export writes them.
  fs::path score;
  midiread::MidiFile midi;
  ASSERT_NO_FATAL_FAILURE(fluteduet::Make(home, &score, &midi));
  const std::vector<midiread::NoteSpan> notes = midi.tracks[1].Notes();
  ASSERT_GE(notes.size(), 4u);

  // Run 1.
  ProgramRun run(home);
  // Paths in the steps are absolute: the run starts in the test's own folder.
  auto at = [&](const std::string& leaf) { return "\"" + (home / "out" / leaf).string() + "\""; };
  const std::string first =
      "wait started timeout 60\n"
      "wait open-queue-empty timeout 60\n"
      "wait score-menu-bar timeout 60\n"
      "answer-file " + at("score.aiff") + " kind 8\n"
      "menu-command 23806\n"
      "wait-window \"Kantelo - score - Zoom 100%\" timeout 60\n"
      "answer-file " + at("score.ogg") + " kind 5\n"
      "menu-command 23806\n"
      "answer-file " + at("missing/score.ogg") + " kind 5\n"
      "answer-alert 1\n"
      "menu-command 23806\n"
      "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(first, {score.string()}, 300), 0) << run.Stderr();
  const std::string said = run.Stderr();
  EXPECT_NE(said.find(MessageStart(kMsgAudioFolderNotWritable)), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(home / "out" / "missing"));
  EXPECT_TRUE(fs::exists(run.MusicPages() / "MIDI_AIFF"));
  EXPECT_TRUE(fs::exists(run.MusicPages() / "MIDI_QTM"));

  // Both files: stereo, 44100 Hz, the song and 2 s in whole blocks of 1024 frames (AIFF,
  // 16-bit), every flute note heard at its time (100 crotchets a minute, 256 ticks a crotchet).
  double songSeconds = 0;
  for (const auto& t : midi.tracks)
    for (const auto& n : t.Notes()) songSeconds = std::max(songSeconds, n.off * 0.6 / 256);
  const uint64_t frames = (uint64_t((songSeconds + 2) * 44100) + 1023) / 1024 * 1024;
  for (const char* name : {"score.aiff", "score.ogg"}) {
    SCOPED_TRACE(name);
    const Sound sound = Read(home / "out" / name);
    EXPECT_EQ(sound.info.channels, 2);
    EXPECT_EQ(sound.info.samplerate, 44100);
    if (std::string(name) == "score.aiff") {
      EXPECT_EQ(sound.info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
      EXPECT_EQ(uint64_t(sound.info.frames), frames);
    } else {
      EXPECT_EQ(sound.info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    }
    for (size_t i = 0; i < 4; ++i) {
      const double onset = notes[i].on * 0.6 / 256;
      const size_t from = size_t((onset + 0.05) * audiocheck::kSampleRate);
      EXPECT_GE(audiocheck::FundamentalMarginDb(sound.mono, from, from + 4410, notes[i].key), 6.0) << i;
    }
  }

  // Run 2: no soundfont. The alert comes up, its picture is saved and it is answered (a scripted
  // run also writes each alert's text to standard error); it names the module's reason.
  const std::string aiffBefore = Bytes(home / "out" / "score.aiff");
  ProgramRun again(home);
  again.AddEnvironment("KANTELO_SOUNDFONT=" + (home / "no-such.sf2").string());
  const std::string second =
      "wait started timeout 60\n"
      "wait open-queue-empty timeout 60\n"
      "wait score-menu-bar timeout 60\n"
      "answer-file " + at("score.aiff") + " kind 8\n"
      "menu-command 23806\n"
      "save-picture front " + at("audio-alert.png") + "\n"
      "answer-alert 1\n"
      "key cmd+Q\n";
  ASSERT_EQ(again.RunScript(second, {score.string()}, 300), 0) << again.Stderr();
  const std::string told = again.Stderr();
  const size_t alert = told.find("Kantelo: " + MessageStart(kMsgAudioFailed).substr(0, 30));
  ASSERT_NE(alert, std::string::npos) << told;
  EXPECT_NE(told.find("Synth::Synth fluid_synth_sfload", alert), std::string::npos) << told;
  EXPECT_EQ(Bytes(home / "out" / "score.aiff"), aiffBefore);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home / "out")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"audio-alert.png", "score.aiff", "score.ogg"})) << "no scratch file left";

  // The picture is the alert's (ALRT 132, 440 pixels wide, taller for a long message), not the
  // score window's: the stop icon at its top left, the message's lines right of it, and the OK
  // button's frame at the bottom right, below the message.
  const QImage picture(QString::fromStdString((home / "out" / "audio-alert.png").string()));
  ASSERT_FALSE(picture.isNull());
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  fs::copy_file(home / "out" / "audio-alert.png", kept / "audio-alert.png", fs::copy_options::overwrite_existing);
  ASSERT_EQ(picture.width(), 440);
  ASSERT_GE(picture.height(), 140);
  const Box icon = InkBox(picture, 0, 0, 60, 60, Coloured);
  EXPECT_GE(icon.left, 14);
  EXPECT_LE(icon.right, 50);
  EXPECT_GE(icon.top, 14);
  EXPECT_LE(icon.bottom, 50);
  const Box message = InkBox(picture, 64, 0, 440, picture.height() - 50, Dark);
  EXPECT_GE(message.left, 64);
  EXPECT_LT(message.left, 72);
  EXPECT_GE(message.top, 16);
  // At least two lines: the sentence and, after a blank line, the module's reason.
  EXPECT_GT(message.bottom - message.top, 30);
  EXPECT_GT(message.right, 300);
  const Box button = InkBox(picture, 300, message.bottom + 4, 440, picture.height(), Dark);
  EXPECT_GE(button.left, 330);
  EXPECT_LE(button.right, 428);
  EXPECT_GE(button.bottom - button.top, 20);
}

}  // namespace
