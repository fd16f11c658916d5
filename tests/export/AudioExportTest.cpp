// The audio exports from the open score through the audio module beside the test program: the
// sound at the notes' onsets, the scratch file that replaces the destination only when whole,
// the progress shown, Escape, and the failures (no module, no soundfont, no folder).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Code/FileExporting/AudioExport.h"
#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "document/ProgressDialogHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/ScoreMemory.h"
#include "export/pieces/PieceScore.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/resources/HostResources.h"
#include "platform/Choices.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/AlertRecorder.h"
#include "support/SoundFileRead.h"
#include "support/AudioCheck.h"
#include "support/ChannelFixture.h"
#include "support/GroundTruthChannels.h"
#include "support/MidiReader.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using chanfix::Head;
using chanfix::Note;

namespace {

// The cases put a score made in memory into the program's open document, export it as AIFF or Ogg
// and judge the decoded sound against the notes in the temporary MIDI file that the export leaves
// behind. The program keeps its document, options, paths and chosen file names in globals, so the
// fixture sets them before each case and clears the document, clock, key and environment after it.
// Hooks record the progress dialog and the saved mark, and a recorder collects the alerts.
// Failures and cancels are judged by what they leave: the alert, the earlier file and an output
// folder without scratch files.
const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";

// Converts a file system path to the UTF-16 form that the export functions take. The result must
// fit in 1024 units with its closing zero.
std::u16string ProgramPath(const fs::path& p) {
  char16_t out[1024];
  Filename_PosixToSemiPosix(p.string().c_str(), out, 1024);
  return out;
}

// A file that is missing or cannot be opened gives an empty string, so comparing with known
// contents also proves that the file exists.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Decoded = soundfile::Sound;
constexpr auto Decode = soundfile::Read;

// A note of the MIDI file in seconds.
struct TimedNote {
  // Counted from the start of the song.
  double on, off;
  int key;
};

// The notes of every track, timed through the file's tempo map.
std::vector<TimedNote> TimedNotes(const fs::path& midi) {
  midiread::MidiFile m;
  std::string error;
  // An unreadable file gives no notes, which the callers catch by asserting on the count.
  if (!midiread::Read(midi, m, error)) return {};
  std::vector<std::pair<uint32_t, uint32_t>> tempos;
  // Tempo changes are gathered from every track because they apply to the whole file. Each is a
  // meta event of type 0x51 with three bytes, highest first, for the microseconds in a crotchet:
  // 07 A1 20 is 500000, or 120 a minute.
  for (const auto& t : m.tracks)
    for (const auto& e : t.events)
      if (e.status == 0xFF && e.data.size() == 4 && e.data[0] == 0x51)
        tempos.emplace_back(e.tick, uint32_t(e.data[1] << 16 | e.data[2] << 8 | e.data[3]));
  // In tick order, because the conversion below walks the list from the start and stops at the
  // first change that is not before its tick.
  std::sort(tempos.begin(), tempos.end());
  auto seconds = [&](uint32_t tick) {
    double s = 0;
    // Until the first change, a MIDI file runs at 500000 microseconds a crotchet.
    uint32_t from = 0, tempo = 500000;
    for (const auto& [at, value] : tempos) {
      if (at >= tick) break;
      // Adds the time spent at the tempo that ends here. With 480 ticks to a crotchet, 960 ticks
      // at 500000 come to one second.
      s += double(at - from) * tempo / 1e6 / m.division;
      from = at;
      tempo = value;
    }
    return s + double(tick - from) * tempo / 1e6 / m.division;
  };
  std::vector<TimedNote> notes;
  for (const auto& t : m.tracks)
    for (const auto& n : t.Notes())
      if (n.velocity > 0) notes.push_back({seconds(n.on), seconds(n.off), n.key});
  // Sorted by onset across the tracks, so that the first element is the first note to sound.
  std::sort(notes.begin(), notes.end(), [](const TimedNote& a, const TimedNote& b) { return a.on < b.on; });
  return notes;
}

// The share of notes whose fundamental stands out at its onset; only notes that sound long
// enough, above C3, with no other note a semitone away at the same time, are looked at.
double ShareHeard(const std::vector<float>& mono, const std::vector<TimedNote>& notes, int* looked) {
  using namespace audiocheck;
  int heard = 0;
  *looked = 0;
  for (const TimedNote& n : notes) {
    if (n.off - n.on < 0.15 || n.key < 48) continue;
    bool crowded = false;
    // A neighbour counts if it is sounding at any time in the first 0.2 seconds after the onset,
    // which covers a neighbour that began earlier and is still held.
    for (const TimedNote& o : notes)
      if (&o != &n && o.on < n.on + 0.2 && o.off > n.on && std::abs(o.key - n.key) == 1) crowded = true;
    if (crowded) continue;
    ++*looked;
    // Starts 40 ms after the onset, past the beginning of the attack.
    const size_t from = size_t((n.on + 0.04) * kSampleRate);
    // At most 0.2 seconds, and never past the note: a note of 0.15 seconds gives a window of 0.1,
    // which ends 10 ms before the note does.
    const size_t to = from + size_t(std::min(0.2, n.off - n.on - 0.05) * kSampleRate);
    if (FundamentalMarginDb(mono, from, to, n.key) > 3) ++heard;
  }
  // With no note fit to look at the share is 0, so a case cannot pass by looking at nothing.
  return *looked ? double(heard) / *looked : 0;
}

// Recorded progress dialog calls.
std::vector<std::u16string> g_opened;
// The percentages shown, in order, with repeats.
std::vector<int> g_updates;
int g_closed = 0;
// The fake microsecond clock: each reading moves it on by g_step.
uint64_t g_now = 0, g_step = 0;
// Moves on before it answers, so after a reset to 0 the first reading is one step and not 0.
uint64_t FakeClock() { return g_now += g_step; }

class AudioExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    g_Document.clear();
    OptimiseMIDIForPlayback = false;
    OneVoicePerMIDITrack = false;
    g_PlaybackIgnoreRepeats = false;
    // A crotchet lasts half a second, which the onsets expected below rely on.
    MIDITempo = 120;
    // The remembered paths and names start empty, so a case can tell whether the export filled
    // them in.
    AIFFileChecked[0] = aiffPath[0] = QTMFileChecked[0] = qtmPath[0] = 0;
    // A soundfont named in the environment would change which one is used, so it is put aside here
    // and given back in TearDown.
    if (const char* named = std::getenv("KANTELO_SOUNDFONT")) keptSoundFont_ = named, hadSoundFont_ = true;
    unsetenv("KANTELO_SOUNDFONT");
    folder_ = testenv::MakeTempFolder("audio");
    InitialiseProgramPaths();
    // The export writes its temporary MIDI file in this folder, and TemporaryMIDI reads it from
    // there.
    fs::create_directories(Filename_SemiPosixToPosix(DadodOdavaPath) + u"/DadodOdava_v5");
    g_opened.clear();
    g_updates.clear();
    g_closed = 0;
    g_saved = false;
    hooks_.set(OpenProgressDialog, [](const char16_t* text, bool, bool, bool) { g_opened.push_back(text); })
        .set(UpdateProgressDialog, [](int percent) { g_updates.push_back(percent); })
        .set(CloseProgressDialog, [] { ++g_closed; })
        .set(setSaved, [](bool saved) { g_saved = saved; });
  }
  void TearDown() override {
    Time_SetMicrosecondSource(nullptr);
    // Lets go of Escape even if a case failed while it was down. Otherwise the next export would
    // be cancelled.
    host::NoteKeyDown(host::kMacKeyEscape, false);
    if (hadSoundFont_) setenv("KANTELO_SOUNDFONT", keptSoundFont_.c_str(), 1);
    else unsetenv("KANTELO_SOUNDFONT");
    g_Document.clear();
    openScan.scoreStaves = 0;
    host::SetResourcesFolder({});
  }

  // One flute stave at 120 crotchets a minute: a crotchet rest, then C5, E5, G5 and C6 crotchets
  // (each half a second).
  void InstallFlute() {
    // Channel 0 is not a stave, so a single stave needs two channels and its music goes in channel
    // 1.
    chanfix::Score score(2);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(4, 4).rest(chanfix::kQuarter);
    for (int step : {5, 7, 9}) score[1].note(Note(chanfix::kQuarter, {Head{step}}));
    // The rests fill the second bar to four crotchets. They come after the last note and so do not
    // move its end.
    score[1].bar().note(Note(chanfix::kQuarter, {Head{12}})).rest(chanfix::kQuarter).rest(chanfix::kHalf).bar();
    score[1].endSystem().finish();
    Install(score, u"Flute");
  }

  void Install(const chanfix::Score& score, const std::u16string& name) {
    // Called with each channel's bytes. An assertion that fails in here leaves only this callback,
    // not the function around it.
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      // The channel's memory has to be large enough before the bytes are copied in, and its used
      // length is recorded last.
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    // Counts channel 0 as well, which is why the loop over the staves starts at 1.
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) {
      StaveNumLines[c] = 5;
      std::copy(name.begin(), name.end(), StaveInstrument[c]);
      StaveInstrument[c][name.size()] = 0;
    }
  }

  fs::path TemporaryMIDI(const char* leaf) {
    return fs::path(Filename_SemiPosixToPosix(DadodOdavaPath)) / "DadodOdava_v5" / leaf;
  }

  // The alerts shown, each as the number of the message it begins with (0 for another).
  std::vector<int> Messages() {
    std::vector<int> out;
    for (const auto& alert : alerts_.Shown()) {
      int number = 0;
      for (int n : {kMsgAudioFailed, kMsgAudioFolderNotWritable, kMsgAudioMIDIMissing}) {
        // Formatted with an empty argument, the message gives its fixed opening words, so an alert
        // that goes on with a reason still matches.
        const std::u16string start = Msgs_Format(n, u"");
        if (alert.text.compare(0, start.size(), start) == 0) number = n;
      }
      out.push_back(number);
    }
    return out;
  }

  // Only the destination is left in the folder (no scratch file).
  std::vector<std::string> FolderContents() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make them
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Static because the hook is a lambda without captures and cannot reach a member of the object.
  static inline bool g_saved = false;
  fs::path folder_;
  std::string keptSoundFont_;
  bool hadSoundFont_ = false;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

// ---- the sound ------------------------------------------------------------------------------

TEST_F(AudioExportTest, FluteNotesSoundAtTheirOnsetsInAiffAndOgg) {
  InstallFlute();
  const fs::path aiff = folder_ / "flute.aiff", ogg = folder_ / "flute.ogg";
  ASSERT_TRUE(SaveAIFFFile(ProgramPath(aiff).c_str()));
  ASSERT_TRUE(FileExporting::SaveQTMFile(ProgramPath(ogg).c_str()));
  EXPECT_TRUE(alerts_.Shown().empty());
  // Both exports play the same score, so the MIDI file left by the AIFF export serves to judge the
  // Ogg file too.
  const std::vector<TimedNote> notes = TimedNotes(TemporaryMIDI("MIDI_AIFF"));
  // Asserted because the first and last notes are read below.
  ASSERT_EQ(notes.size(), 4u);
  std::vector<int> keys;
  for (const TimedNote& n : notes) keys.push_back(n.key);
  EXPECT_EQ(keys, (std::vector<int>{72, 76, 79, 84}));
  EXPECT_NEAR(notes.front().on, 0.5, 0.01);
  const double song = notes.back().off;
  for (const fs::path& file : {aiff, ogg}) {
    SCOPED_TRACE(file.filename().string());
    const Decoded sound = Decode(file);
    EXPECT_EQ(sound.info.channels, 2);
    EXPECT_EQ(sound.info.samplerate, 44100);
    using namespace audiocheck;
    // Stops 50 ms short of the first onset at half a second, so the attack cannot leak into the
    // silence.
    EXPECT_LT(PeakDb(sound.mono, 0, size_t(0.45 * kSampleRate)), -60) << "silence before the first note";
    int looked = 0;
    EXPECT_EQ(ShareHeard(sound.mono, notes, &looked), 1.0);
    // All four notes must have been fit to look at, or a share of 1.0 would say less than it seems
    // to.
    EXPECT_EQ(looked, 4);
    // The sound runs for two seconds past the last note. The first 1.5 are left for it to die away
    // and the rest must be silent.
    EXPECT_LT(PeakDb(sound.mono, size_t((song + 1.5) * kSampleRate), sound.mono.size()), -60) << "silence after";
  }
  // The length is the song plus two seconds, rounded up to whole blocks of 1024 frames. A song of
  // 2.5 seconds gives 198450 frames, which becomes 194 blocks or 198656 frames.
  EXPECT_EQ(Decode(aiff).info.frames, int64_t((uint64_t((song + 2) * 44100) + 1023) / 1024 * 1024));
  EXPECT_EQ(Decode(aiff).info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  EXPECT_EQ(Decode(ogg).info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"flute.aiff", "flute.ogg"}));
  EXPECT_TRUE(g_saved);
  EXPECT_EQ(std::u16string(AIFFileChecked), ProgramPath(aiff));
  // The remembered name is the file's own name without folder or extension.
  EXPECT_EQ(std::u16string(aiffPath), u"flute");
  EXPECT_EQ(std::u16string(QTMFileChecked), ProgramPath(ogg));
  EXPECT_EQ(std::u16string(qtmPath), u"flute");
}

TEST_F(AudioExportTest, ThreeStavePieceIsHeardThrough) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "09-string-trio", piece, error))
      << error;
  // Three staves and channel 0.
  ASSERT_EQ(piece.score->channelCount(), 4);
  ASSERT_TRUE(InstallPieceAsOpenScore(piece));
  const fs::path aiff = folder_ / "trio.aiff";
  ASSERT_TRUE(SaveAIFFFile(ProgramPath(aiff).c_str()));
  const std::vector<TimedNote> notes = TimedNotes(TemporaryMIDI("MIDI_AIFF"));
  ASSERT_GT(notes.size(), 20u);
  const Decoded sound = Decode(aiff);
  using namespace audiocheck;
  // Clamped at 0 because a piece that starts at once has no silence before its first note.
  EXPECT_LT(PeakDb(sound.mono, 0, size_t(std::max(0.0, notes.front().on - 0.05) * kSampleRate)), -60);
  int looked = 0;
  // Unlike the lone flute, a tenth of the notes looked at may go unheard here.
  EXPECT_GE(ShareHeard(sound.mono, notes, &looked), 0.9);
  EXPECT_GT(looked, 10);
  // The notes are sorted by onset, and the last to start need not be the last to end, so the
  // latest end is searched for.
  double end = 0;
  for (const TimedNote& n : notes) end = std::max(end, n.off);
  EXPECT_LT(PeakDb(sound.mono, size_t((end + 1.5) * kSampleRate), sound.mono.size()), -60);
}

// ---- the progress and Escape ----------------------------------------------------------------

TEST_F(AudioExportTest, ProgressReachesAHundredAtTheExpectedTimeAndStays) {
  // A song of 240 s renders 242 s of sound, expected to take 24.2 s; each reading of the clock
  // moves it on by a little over half that. The song is long enough for the rendering to outlast
  // three of the wait's 50 ms polls even when a loaded machine lets the waiting thread oversleep.
  chanfix::Score score(2);
  score[0].finish();
  score[1].clef(chanfix::kTreble).time(4, 4);
  // Each semibreve lasts two seconds at 120, so 120 bars make the 240 seconds.
  for (int bar = 0; bar < 120; ++bar) score[1].note(Note(chanfix::kWhole, {Head{4}})).bar();
  score[1].endSystem().finish();
  Install(score, u"Flute");
  g_now = 0;
  // One step is 12.15 seconds, which is 50 per cent of 24.2. Two steps are 24.3, already past the
  // expected time, so every later update must stay at 100.
  g_step = 12'150'000;
  Time_SetMicrosecondSource(FakeClock);
  const fs::path aiff = folder_ / "long.aiff";
  ASSERT_TRUE(SaveAIFFFile(ProgramPath(aiff).c_str()));
  ASSERT_EQ(g_opened.size(), 1u);
  // The dialog shows whole seconds, so 24.2 appears as 24.
  const std::u16string expected = Msgs_Format(kMsgSavingAudio) + u"24" + Msgs_Format(kMsgSavingAudioSeconds);
  EXPECT_EQ(g_opened[0], expected);
  EXPECT_EQ(g_closed, 1);
  ASSERT_GE(g_updates.size(), 3u) << "rendering ended before three polls";
  EXPECT_EQ(g_updates[0], 50);
  for (size_t i = 1; i < g_updates.size(); ++i) EXPECT_EQ(g_updates[i], 100) << i;
}

TEST_F(AudioExportTest, EscapeCancelsAndKeepsTheEarlierFile) {
  InstallFlute();
  const fs::path aiff = folder_ / "kept.aiff";
  std::ofstream(aiff, std::ios::binary) << "the earlier file";
  // Held down before the export starts, so the cancel comes as soon as the rendering looks for it.
  host::NoteKeyDown(host::kMacKeyEscape, true);
  EXPECT_FALSE(SaveAIFFFile(ProgramPath(aiff).c_str()));
  EXPECT_EQ(g_opened.size(), 1u) << "rendering had begun";
  EXPECT_EQ(g_closed, 1);
  EXPECT_EQ(Bytes(aiff), "the earlier file");
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"kept.aiff"}));
  EXPECT_TRUE(alerts_.Shown().empty()) << "a cancel shows nothing";
  EXPECT_FALSE(g_saved);
  // A cancelled export does not remember the path either.
  EXPECT_EQ(AIFFileChecked[0], 0);
}

TEST_F(AudioExportTest, OneTrackPerStaveAndTheOptionsKept) {
  chanfix::Score score(3);
  score[0].finish();
  for (int c = 1; c < 3; ++c) {
    score[c].clef(chanfix::kTreble).note(Note(chanfix::kQuarter, {Head{4}}));
    // A second voice that sounds with the first, so that one track per voice and one per stave
    // would give different counts.
    score[c].note(Note(chanfix::kQuarter, {Head{2}}).inVoice(1).together()).bar().endSystem().finish();
  }
  Install(score, u"Flute");
  OneVoicePerMIDITrack = true;
  OptimiseMIDIForPlayback = false;
  ASSERT_TRUE(SaveAIFFFile(ProgramPath(folder_ / "two.aiff").c_str()));
  midiread::MidiFile m;
  std::string error;
  ASSERT_TRUE(midiread::Read(TemporaryMIDI("MIDI_AIFF"), m, error)) << error;
  // One more than the two staves. With the option on and two voices in each stave, a track per
  // voice would have given more.
  EXPECT_EQ(m.tracks.size(), 3u);
  EXPECT_TRUE(OneVoicePerMIDITrack);
  EXPECT_FALSE(OptimiseMIDIForPlayback);
}

// ---- failures -------------------------------------------------------------------------------

TEST_F(AudioExportTest, AnOggExportToANewPathCreatesItOnlyOnSuccess) {
  InstallFlute();
  // Names a soundfont that is not there, which makes the rendering fail.
  setenv("KANTELO_SOUNDFONT", (folder_ / "none.sf2").c_str(), 1);
  const fs::path ogg = folder_ / "new.ogg";
  EXPECT_FALSE(FileExporting::SaveQTMFile(ProgramPath(ogg).c_str()));
  EXPECT_EQ(Messages(), std::vector<int>{kMsgAudioFailed});
  EXPECT_TRUE(FolderContents().empty());
  unsetenv("KANTELO_SOUNDFONT");
  alerts_.Clear();
  // The same path works once the soundfont is back, so the failed attempt left nothing that blocks
  // it.
  EXPECT_TRUE(FileExporting::SaveQTMFile(ProgramPath(ogg).c_str()));
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"new.ogg"});
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(AudioExportTest, FailuresLeaveTheEarlierFileAndNoScratch) {
  struct Case {
    const char* name;
    std::string soundFont;  // KANTELO_SOUNDFONT ("" leaves it unset)
    bool moduleAway;        // the program's folder holds no audio module
    const char16_t* reasonHas;
  } cases[] = {
      {"NoSoundFont", "missing.sf2", false, u"Synth::Synth fluid_synth_sfload"},
      {"NoModule", "", true, u"libtambrel.so"},
  };
  InstallFlute();
  const fs::path aiff = folder_ / "kept.aiff";
  std::ofstream(aiff, std::ios::binary) << "the earlier file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts_.Clear();
    if (!c.soundFont.empty()) setenv("KANTELO_SOUNDFONT", (folder_ / c.soundFont).c_str(), 1);
    char16_t keptFolder[kProgramPathBuffer];
    // The whole buffer is kept, since the program's folder is a global that the other exports need
    // too.
    std::copy(CurrentFilePath, CurrentFilePath + kProgramPathBuffer, keptFolder);
    if (c.moduleAway) {
      // Lets go of an audio module that an earlier export may have loaded. Otherwise the empty
      // folder would not be noticed.
      DeinitialiseMIDIToWaveLib();
      const std::u16string empty = ProgramPath(testenv::MakeTempFolder("nomodule")) + u":";
      std::copy(empty.begin(), empty.end(), CurrentFilePath);
      CurrentFilePath[empty.size()] = 0;
    }
    EXPECT_FALSE(SaveAIFFFile(ProgramPath(aiff).c_str()));
    // Put back before the checks, because an assertion that ends the case must not leave the wrong
    // folder behind.
    std::copy(keptFolder, keptFolder + kProgramPathBuffer, CurrentFilePath);
    // Drops whatever state this case left, so that the next export loads the module afresh from
    // the restored folder.
    DeinitialiseMIDIToWaveLib();
    unsetenv("KANTELO_SOUNDFONT");
    EXPECT_EQ(Messages(), std::vector<int>{kMsgAudioFailed});
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    // The alert must carry the cause, not only the general message.
    EXPECT_NE(alerts_.Shown()[0].text.find(c.reasonHas), std::u16string::npos);
    EXPECT_EQ(Bytes(aiff), "the earlier file");
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"kept.aiff"}));
    EXPECT_FALSE(g_saved);
  }
}

TEST_F(AudioExportTest, AFolderThatCannotBeWrittenShows612) {
  InstallFlute();
  // The parent folder does not exist, so no file can be created in it, and the export must not
  // make the folder itself.
  EXPECT_FALSE(FileExporting::SaveQTMFile(ProgramPath(folder_ / "absent" / "score.ogg").c_str()));
  EXPECT_EQ(Messages(), std::vector<int>{kMsgAudioFolderNotWritable});
  EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

TEST(AudioExport, WaveFilesAreNotWritten) {
  const fs::path file = testenv::MakeTempFolder("wave") / "a.wav";
  EXPECT_FALSE(SaveWaveFile(ProgramPath(file).c_str()));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
