// Playback through the real synthesizer with the "file" output (no sound device): the play and
// pause command and its half-second rule, resuming at the paused bar, the staves a selection
// chooses, the follower turning the score window to the bar heard (across the microsecond
// counter's 32-bit wrap too), the failures and their messages, silence after a stop and no
// synthesizer thread left behind.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "Code/Tambrel/SoundFontPath.h"
#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "host/audio/MidiPlayback.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "pages/PageData.h"
#include "pages/ScoreDeletion.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/ScoreDocument.h"
#include "render/PlaybackBand.h"
#include "render/RendererStartup.h"
#include "render/ScoreRenderer.h"
#include "shell/ButtonBar.h"
#include "shell/Dispatchers.h"
#include "shell/OwnToolbars.h"
#include "shell/Playback.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "support/AlertRecorder.h"
#include "support/MidiReader.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace fs = std::filesystem;

namespace {

const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";
const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::atomic<uint64_t> g_clock{0};
uint64_t TestClock() { return g_clock.load(); }
constexpr uint64_t kSecond = 1000000;

fs::path TempMidi() {
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, u"Temp0001");
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, out);
  return out;
}

std::u16string ProgramPath(const fs::path& p) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(p.c_str(), out, kProgramPathBuffer);
  return out;
}

bool Claimed() {
  for (int i = 0; i < nEvents; ++i)
    if (EventList[i].handler == playback::MIDIRedrawHandler) return true;
  return false;
}

// The icon the strip's play button shows.
CIconHandle PlayButtonImage() {
  for (int i = 0; i < outputSubTBn; ++i)
    if (outputSubTB[i].icon == tb_play || outputSubTB[i].icon == tb_pause || outputSubTB[i].icon == tb_playpause)
      return outputSubTB[i].icon;
  return nullptr;
}

// The offset of the n-th note (0-based) of a channel.
int32_t NoteOffset(int channel, int n) {
  for (int32_t pos = 0; pos < manuscriptPtr[channel];) {
    const uint8_t* object = manuscriptArea[channel] + pos;
    if (objectClass(object[0]) == kClassNote && n-- == 0) return pos;
    const int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    pos += length;
  }
  return -1;
}

// Playback over the open score, with the real synthesizer writing to a raw file and the
// microsecond clock in the test's hand.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTimGM6mb)) << "the package timgm6mb-soundfont is needed";
    host::SetResourcesFolder(kResources);
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    folder_ = testenv::MakeTempFolder("playback");
    audio_ = folder_ / "out.raw";
    setenv("KANTELO_SOUNDFONT", kTimGM6mb, 1);
    setenv("KANTELO_AUDIO_DRIVER", "file", 1);
    setenv("KANTELO_AUDIO_FILE", audio_.c_str(), 1);
    ForgetSoundFontPath();
    g_clock = 1000 * kSecond;
    g_LastPlayStartStopTime = 0;
    Time_SetMicrosecondSource(TestClock);
    hooks_.keepAll();
    hooks_.set(ScoreWindowRedraw, [] {});
    playback::InstallPlayback();
    g_PlaybackSystems = 0;
    g_PerformanceMode = false;
    editrectn = -1;
    nedmults = 0;
    drawndata.count = 0;
    CanPlaybackMIDI = true;
  }
  void TearDown() override {
    playback::ShutDownPlayback();
    Time_SetMicrosecondSource(nullptr);
    unsetenv("KANTELO_SOUNDFONT");
    unsetenv("KANTELO_AUDIO_DRIVER");
    unsetenv("KANTELO_AUDIO_FILE");
    ForgetSoundFontPath();
    CanPlaybackMIDI = false;
    g_Document.clear();
    openScan.scoreStaves = 0;
  }

  void InstallTwoPageScore() {
    testenv::BuildTwoPageScore();
    NumPages = 2;
    CurrentPage = 1;
  }
  // Three staves in one system of two bars; stave 3 is silent in it when `thirdSilent`.
  void InstallThreeStaves(bool thirdSilent) {
    chanfix::Score score(4);
    const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
    score[0].endPage().endScore();
    for (int c = 1; c <= 3; ++c) {
      score[c].staffPosition(100, 100 + 130 * c).clef(chanfix::kTreble);
      if (c == 3 && thirdSilent)
        score[c].rest(chanfix::Rest(chanfix::kWhole)).bar(0).rest(chanfix::Rest(chanfix::kWhole)).bar(0);
      else
        score[c].note(crotchet).bar(0).note(crotchet).bar(0);
      score[c].endSystem().endPage().endScore();
    }
    testenv::InstallFixtureScore(score, 4);
    NumPages = 1;
    CurrentPage = 1;
  }
  void Advance(double seconds) { g_clock += uint64_t(seconds * kSecond); }
  midiread::MidiFile ReadTemp() {
    midiread::MidiFile file;
    std::string error;
    EXPECT_TRUE(midiread::Read(TempMidi(), file, error)) << error;
    return file;
  }
  int MusicTracks() { return int(ReadTemp().tracks.size()) - 1; }

  fs::path folder_, audio_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

TEST_F(Playback, CommandsWithinHalfASecondActAsOne) {
  InstallTwoPageScore();
  struct Case {
    double gap;
    bool paused;
  } cases[] = {{0.49, false}, {0.50, true}};
  for (const Case& c : cases) {
    playback::PlayMIDI();
    ASSERT_TRUE(playback::PlayingMIDI(false)) << c.gap;
    EXPECT_TRUE(fs::exists(TempMidi()));
    EXPECT_TRUE(Claimed());
    Advance(c.gap);
    playback::PlayMIDI();
    EXPECT_EQ(playback::playingMIDIPaused(), c.paused) << c.gap;
    EXPECT_EQ(playback::PlayingMIDI(false), !c.paused) << c.gap;
    EXPECT_EQ(playback::PlayingMIDI(true), true) << c.gap;
    if (c.paused) {
      // Paused: the file and the claim are gone, the pause time kept.
      EXPECT_FALSE(fs::exists(TempMidi()));
      EXPECT_FALSE(Claimed());
      EXPECT_NEAR(g_MIDIPlaybackPauseTime, c.gap + 0.01, 0.001);
    }
    playback::StopMIDI();
    EXPECT_FALSE(playback::PlayingMIDI(true));
    Advance(1);
  }
}

TEST_F(Playback, ASelectionChoosesTheStavesThatPlay) {
  struct Case {
    const char* name;
    bool thirdSilent;
    std::vector<int> selected;  // channels with a selected note (first bar)
    bool allSystems;
    std::vector<int> playing;  // playStave of channels 1-3
    int tracks;                // staves without notes write no track
  } cases[] = {
      {"one stave of three", false, {2}, false, {0, 1, 0}, 1},
      {"every stave with music", true, {1, 2}, false, {1, 1, 1}, 2},
      {"every stave by preference", false, {2}, true, {1, 1, 1}, 3},
      {"no selection", false, {}, false, {1, 1, 1}, 3},
  };
  for (const Case& c : cases) {
    InstallThreeStaves(c.thirdSilent);
    g_PlaybackSystems = c.allSystems;
    drawndata.count = 0;
    editrectn = -1;
    nedmults = 0;
    for (int channel : c.selected) {
      const int row = drawndata.count++;
      drawndata.rows[row] = DrawnRow{0, 10, 0, 10, channel, NoteOffset(channel, 1), channel - 1};
      editmultn[nedmults++] = int16_t(row);
    }
    playback::PlayMIDI();
    ASSERT_TRUE(playback::PlayingMIDI(false)) << c.name;
    EXPECT_EQ(MusicTracks(), c.tracks) << c.name;
    EXPECT_EQ((std::vector<int>{playStave[1], playStave[2], playStave[3]}), c.playing) << c.name;
    // A selection starts at the selected note's bar, the second of the system.
    EXPECT_EQ(midiStartBar, c.selected.empty() ? 0 : 1) << c.name;
    playback::StopMIDI();
    Advance(1);
  }
}

TEST_F(Playback, WithoutASoundFontTheCommandSays676AndStaysIdle) {
  InstallTwoPageScore();
  setenv("KANTELO_SOUNDFONT", (folder_ / "missing.sf2").c_str(), 1);
  ForgetSoundFontPath();
  playback::ShutDownPlayback();  // no synthesizer left from an earlier play
  EXPECT_FALSE(playback::IsQuickTimeInstalled());
  playback::PlayMIDI();
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, Msgs_Format(676));
  EXPECT_FALSE(playback::PlayingMIDI(true));
  EXPECT_FALSE(fs::exists(TempMidi()));
  EXPECT_FALSE(Claimed());
  // The same at start-up: CanPlaybackMIDI false gives the message too, without writing a file.
  CanPlaybackMIDI = false;
  alerts_.Clear();
  Advance(1);
  playback::PlayMIDI();
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, Msgs_Format(676));
}

TEST_F(Playback, NoSoundServerSays675AndStaysIdle) {
  InstallTwoPageScore();
  setenv("KANTELO_AUDIO_DRIVER", "pulseaudio", 1);
  setenv("PULSE_SERVER", ("unix:" + (folder_ / "no-server").string()).c_str(), 1);
  playback::PlayMIDI();
  unsetenv("PULSE_SERVER");
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, Msgs_Format(675));
  EXPECT_FALSE(playback::PlayingMIDI(true));
  EXPECT_FALSE(fs::exists(TempMidi()));
  EXPECT_FALSE(Claimed());
}

TEST_F(Playback, AMusicPagesFolderThatCannotTakeTheFileSaysTheWritersMessage) {
  InstallTwoPageScore();
  const fs::path pages = TempMidi().parent_path();
  const fs::path aside = pages.string() + ".aside";
  fs::rename(pages, aside);
  std::ofstream(pages.string()) << "not a folder";
  playback::PlayMIDI();
  fs::remove(pages);
  fs::rename(aside, pages);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  // The writer's own message for a file it cannot make, naming the file.
  EXPECT_EQ(alerts_.Shown()[0].text, Msgs_Format(4076) + Filename_SemiPosixToPosix(ProgramPath(TempMidi()).c_str()));
  EXPECT_FALSE(playback::PlayingMIDI(true));
  EXPECT_FALSE(Claimed());
  EXPECT_FALSE(fs::exists(audio_));
}

// Peak level in dBFS of 16-bit stereo frames [from, to) of a raw file.
double PeakDb(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from * 2; i < std::min(to * 2, samples.size()); ++i) peak = std::max(peak, std::abs(int(samples[i])));
  return peak == 0 ? -200.0 : 20 * std::log10(peak / 32768.0);
}

std::vector<int16_t> ReadRaw(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST_F(Playback, StopSilencesAtOnceAndLeavesNoThreadBehind) {
  InstallTwoPageScore();
  Time_SetMicrosecondSource(nullptr);
  playback::PlayMIDI();
  ASSERT_TRUE(playback::PlayingMIDI(false));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const size_t framesAtStop = fs::file_size(audio_) / 4;
  playback::StopMIDI();
  const std::vector<int16_t> samples = ReadRaw(audio_);
  ASSERT_GT(framesAtStop, 4410u);
  // Music before the stop; below -60 dBFS from 100 ms after it.
  EXPECT_GT(PeakDb(samples, 0, framesAtStop), -40.0);
  EXPECT_LT(PeakDb(samples, framesAtStop + 4410, samples.size() / 2), -60.0);
  // The output is closed at the stop: nothing more is written.
  const auto sizeAfterStop = fs::file_size(audio_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(fs::file_size(audio_), sizeAfterStop);

  const int threads = audio::ProcessThreadCount();
  for (int i = 0; i < 50; ++i) {
    playback::PlayMIDI();
    ASSERT_TRUE(playback::PlayingMIDI(false)) << i;
    playback::StopMIDI();
    EXPECT_EQ(audio::ProcessThreadCount(), threads) << i;
  }
}

int g_pageNumbers = 0, g_timeSignatures = 0;
std::vector<int> g_keys;

// The two-page score opened in a real (offscreen) score window, as the open queue opens it.
class PlaybackFollower : public Playback {
 protected:
  void SetUp() override {
    Playback::SetUp();
    host::EnsureApplication();
    GFX_Setup();
    hooks_.set(scoreHasUnsavedChanges, [] { return !outputSaved; }).set(DeleteScore, scoredeletion::DeleteScore);
    StartRenderer();
    InstallShellWindows();
    InstallWindowDispatchers();
    InstallScoreFrame();
    CreateWindows(0);
    playback::InstallPlayback();
    testenv::BuildTwoPageScore();
    const fs::path file = folder_ / "Follow.opt";
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
    ASSERT_TRUE(SaveManscrptFile(path, true, kTransferNone, false, true, 0, false));
    g_Document.clear();
    openScan.scoreStaves = 0;
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
    ASSERT_FALSE(IsPseudoWindow(outputWin));
    ASSERT_EQ(NumPages, 2);
    ASSERT_EQ(CurrentPage, 1);
    // The strip's play button, showing the play image.
    LoadToolbarIcons();
    ASSERT_TRUE(tb_play && tb_pause && tb_playpause);
    outputSubTBn = 2;
    outputSubTB[0] = TQWVTB{};
    outputSubTB[0].icon = tb_play;
    outputSubTB[1] = TQWVTB{};
    outputSubTB[1].icon = tb_stop;
  }
  void TearDown() override {
    playback::ShutDownPlayback();
    outputSubTBn = 0;
    CloseDocumentWindow(23803);
    StopRenderer();
    Playback::TearDown();
  }
  // The follower at `seconds` after the start.
  bool FollowAt(uint64_t start, double seconds) {
    g_clock = start + uint64_t(seconds * kSecond);
    return playback::MIDIRedrawHandler(nullptr, nullptr);
  }
};

TEST_F(PlaybackFollower, ShowsTheBarHeardAndTurnsThePage) {
  g_pageNumbers = g_timeSignatures = 0;
  hooks_.set(fillPageNum, [] { ++g_pageNumbers; }).set(pagestore::setPTimeSig, [] { ++g_timeSignatures; });
  playback::PlayMIDI();
  ASSERT_TRUE(playback::PlayingMIDI(false));
  EXPECT_EQ(PlayButtonImage(), tb_pause);
  EXPECT_EQ(outputSubTB[1].icon, tb_stop);
  const uint64_t start = g_clock;
  // Two pages of two systems of two bars of 4/4 at 100 crotchets a minute: 2.4 s a bar.
  struct Case {
    double seconds;
    int page, system, bar;
  } cases[] = {{0.1, 1, 0, 0}, {3.0, 1, 0, 1}, {8.0, 1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_TRUE(FollowAt(start, c.seconds)) << c.seconds;
    EXPECT_EQ(CurrentPage, c.page) << c.seconds;
    EXPECT_EQ(playbackStave, c.system) << c.seconds;
    EXPECT_EQ(playbackBar, c.bar) << c.seconds;
    // Nothing new to show a moment later.
    EXPECT_FALSE(FollowAt(start, c.seconds + 0.05)) << c.seconds;
  }
  EXPECT_EQ(g_pageNumbers, 0);
  // The first bar of page 2: the window turns, then shows the bar.
  outputVScroll = 40;
  EXPECT_TRUE(FollowAt(start, 10.0));
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(g_pageNumbers, 1);
  EXPECT_EQ(g_timeSignatures, 1);
  EXPECT_EQ(outputVScroll, 0);
  EXPECT_TRUE(FollowAt(start, 10.1));
  EXPECT_EQ(playbackStave, 0);
  EXPECT_EQ(playbackBar, 0);
  // After the last bar: idle, the file gone, the claim released, the play image back.
  EXPECT_FALSE(FollowAt(start, 19.3));
  EXPECT_FALSE(playback::PlayingMIDI(true));
  EXPECT_FALSE(fs::exists(TempMidi()));
  EXPECT_FALSE(Claimed());
  EXPECT_EQ(PlayButtonImage(), tb_play);
}

TEST_F(PlaybackFollower, InPerformanceModeTheSectionKeysGoToTheScoreWindow) {
  std::vector<int>& keys = g_keys;
  hooks_.set(outputKey, [](int key) { g_keys.push_back(key); });
  playback::PlayMIDI();
  ASSERT_TRUE(playback::PlayingMIDI(false));
  const uint64_t start = g_clock;
  g_PerformanceMode = true;
  pagenstaves = 4;
  for (int row = 0; row < 4; ++row) pagestaves[row].system = int16_t(row / 2);
  struct Case {
    int first, last;  // the section's stave rows
    double seconds;
    std::vector<int> keys;
  } cases[] = {
      {0, 1, 0.1, {}},        // system 1 inside the section
      {0, 1, 5.0, {10414}},   // system 2 past its last stave
      {2, 3, 0.1, {10415}},   // system 1 before its first stave
      {0, 1, 12.1, {10414}},  // a later page
  };
  for (const Case& c : cases) {
    keys.clear();
    g_PerformanceCurrentSection = 0;
    g_PerformanceStartStave[0] = c.first;
    g_PerformanceEndStave[0] = c.last;
    playbackStave = playbackBar = -1;
    EXPECT_TRUE(FollowAt(start, c.seconds)) << c.seconds;
    EXPECT_EQ(keys, c.keys) << c.seconds;
    EXPECT_EQ(CurrentPage, 1) << c.seconds;
  }
  g_PerformanceMode = false;
}

TEST_F(PlaybackFollower, PauseAndResumeAcrossTheClocksWrap) {
  // 5 s before the 32-bit microsecond counter wraps (the centisecond tick starts again there).
  g_clock = (uint64_t(1) << 32) - 5 * kSecond;
  playback::PlayMIDI();
  ASSERT_TRUE(playback::PlayingMIDI(false));
  const uint64_t start = g_clock;
  EXPECT_TRUE(FollowAt(start, 8.0));
  EXPECT_EQ(playbackStave, 1);
  EXPECT_EQ(playbackBar, 1);
  // Paused in the second bar of the second system, 8 s in, past the wrap.
  playback::PlayMIDI();
  ASSERT_TRUE(playback::playingMIDIPaused());
  EXPECT_NEAR(g_MIDIPlaybackPauseTime, 8.01, 0.001);
  EXPECT_EQ(PlayButtonImage(), tb_playpause);
  g_clock += 3 * kSecond;
  playback::PlayMIDI();
  ASSERT_TRUE(playback::PlayingMIDI(false));
  EXPECT_EQ(midiStartPage, 1);
  EXPECT_EQ(midiStartStave, 1);
  EXPECT_EQ(midiStartBar, 1);
  // The new file starts at that bar: five of the eight bars' notes are left in each stave.
  const midiread::MidiFile file = ReadTemp();
  ASSERT_EQ(file.tracks.size(), 3u);
  EXPECT_EQ(file.tracks[1].Notes().size(), 5u);
  EXPECT_EQ(file.tracks[2].Notes().size(), 5u);
  const uint64_t resumed = g_clock;
  EXPECT_TRUE(FollowAt(resumed, 0.1));
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(playbackStave, 1);
  EXPECT_EQ(playbackBar, 1);
  EXPECT_TRUE(FollowAt(resumed, 2.5));
  EXPECT_EQ(CurrentPage, 2);
}

TEST_F(PlaybackFollower, TheRowsRedrawnAndTheBandOfTheBarHeard) {
  Window_ForceWholeRedraw(outputWin);
  SendWindowEvent(Event_Dispatcher_Output, kEventWindowUpdate);
  ASSERT_EQ(ndstaves, 4);
  KeepPlaybackBandRows();
  std::fill(playStave, playStave + 16, uint8_t(0));
  playStave[1] = playStave[2] = 1;
  // The barlines of channel 1 as drawn: two in each system.
  std::vector<DrawnRow> barlines;
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == 1 &&
        objectClass(manuscriptArea[1][drawndata.rows[i].offset]) == kClassBarline)
      barlines.push_back(drawndata.rows[i]);
  ASSERT_EQ(barlines.size(), 4u);
  playbackBar = 0;
  int rows[13];
  ASSERT_EQ(playback::playbackRowsOfSystem(0, rows), 2);
  EXPECT_EQ(rows[0], barlines[0].stave);
  EXPECT_EQ(playback::playbackRowsOfSystem(1, rows), 2);
  EXPECT_EQ(rows[0], barlines[2].stave);
  // Only rows below the number of drawn staves.
  const int drawn = ndstaves;
  ndstaves = 1;
  EXPECT_EQ(playback::playbackRowsOfSystem(1, rows), 0);
  ndstaves = drawn;

  // The band: bar 0 from the stave's left end to the first barline, bar 1 between the barlines.
  PlaybackBandPiece piece;
  playbackStave = 0;
  playbackBar = 0;
  ASSERT_TRUE(PlaybackBandOfChannel(1, &piece));
  EXPECT_EQ(piece.row, barlines[0].stave);
  EXPECT_LT(piece.x0, barlines[0].x0);
  EXPECT_EQ(piece.x1, barlines[0].x1);
  playbackBar = 1;
  ASSERT_TRUE(PlaybackBandOfChannel(1, &piece));
  EXPECT_EQ(piece.x0, barlines[0].x0);
  EXPECT_EQ(piece.x1, barlines[1].x1);
  // The first bar of the second system starts at its stave's left end.
  playbackStave = 1;
  playbackBar = 0;
  ASSERT_TRUE(PlaybackBandOfChannel(1, &piece));
  EXPECT_EQ(piece.row, barlines[2].stave);
  EXPECT_LT(piece.x0, barlines[2].x0);
  EXPECT_EQ(piece.x1, barlines[2].x1);
}

}  // namespace

namespace {

// The band's stave ends come from the page's stave records at the page image's own resolution,
// whatever scale the reading task left in the shared factor; a page without a resolution takes
// the ends where the rows were drawn.
TEST_F(PlaybackFollower, TheBandTakesTheStaveEndsAtThePageImagesResolution) {
  Window_ForceWholeRedraw(outputWin);
  SendWindowEvent(Event_Dispatcher_Output, kEventWindowUpdate);
  ASSERT_GT(ndstaves, 0);
  KeepPlaybackBandRows();
  std::fill(playStave, playStave + 16, uint8_t(0));
  playStave[1] = 1;
  playbackStave = 0;
  playbackBar = 0;
  PlaybackBandPiece drawn;
  ASSERT_TRUE(PlaybackBandOfChannel(1, &drawn));

  const int32_t keptStaves = pagenstaves;
  std::vector<StaveData> keptRecords(pagestaves, pagestaves + drawn.row + 1);
  const int32_t keptDpi = openScan.scannedDpi;
  const double keptFactor = impixtomm0_2;
  pagenstaves = drawn.row + 1;
  for (int r = 0; r <= drawn.row; ++r) {
    pagestaves[r].left = 300;
    pagestaves[r].right = 3000;
  }
  impixtomm0_2 = 127.0 / 600;  // another page's, as a read leaves it
  struct Case {
    int32_t dpi;
    int32_t x0;
  } cases[] = {{300, int32_t(300 * (127.0 / 300) * mm0_1topix())},
               {200, int32_t(300 * (127.0 / 200) * mm0_1topix())},
               {0, dstavexst[drawn.row]}};
  for (const Case& c : cases) {
    openScan.scannedDpi = c.dpi;
    PlaybackBandPiece piece;
    ASSERT_TRUE(PlaybackBandOfChannel(1, &piece)) << c.dpi;
    EXPECT_EQ(piece.x0, c.x0) << c.dpi;
  }
  EXPECT_EQ(impixtomm0_2, 127.0 / 600);
  pagenstaves = keptStaves;
  std::copy(keptRecords.begin(), keptRecords.end(), pagestaves);
  openScan.scannedDpi = keptDpi;
  impixtomm0_2 = keptFactor;
}

}  // namespace
