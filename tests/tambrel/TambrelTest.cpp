// The audio module loaded through the dynamic loader and driven as the program drives it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "support/AudioCheck.h"
#include "support/TestEnv.h"
#include "tambrel/SongFiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

// Frames in one render block. The frame counts checked below are multiples of it, because the
// module writes whole blocks and never a shorter last one.
constexpr int kBlock = 1024;

// Whole blocks of 1024 frames for `seconds` of sound at 44100 Hz.
uint64_t BlockFrames(double seconds) {
  // Rounds up to the next block: 12 s are 529200 frames, or 516.8 blocks, which gives 517 * 1024 =
  // 529408. A length that already fills its last block exactly stays as it is.
  const uint64_t frames = uint64_t(seconds * 44100);
  return (frames + kBlock - 1) / kBlock * kBlock;
}

struct Decoded {
  SF_INFO info{};
  std::vector<float> mono;
};

// The file read back through libsndfile, left and right averaged.
Decoded Decode(const fs::path& file) {
  // A file that cannot be opened gives zeroed info and no samples, so a caller sees it as 0 frames
  // and 0 channels rather than as an error of its own.
  Decoded out;
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &out.info);
  if (!sound) return out;
  std::vector<short> frames(size_t(out.info.frames) * size_t(out.info.channels));
  const sf_count_t read = sf_readf_short(sound, frames.data(), out.info.frames);
  sf_close(sound);
  // Sized by the frames actually read, which can be fewer than the header promises.
  out.mono.resize(size_t(read));
  // The samples are interleaved left and right. Two shorts add up as int without overflow, and
  // dividing by 65536 both halves the sum and scales it to -1..1.
  for (size_t i = 0; i < out.mono.size(); ++i)
    out.mono[i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0f;
  return out;
}

// Runs until the render thread ends (or 60 s pass).
void WaitWhileRunning() {
  // A timeout is not reported here. The caller finds out from IsRunning(), or from Finalise(),
  // which refuses while the render thread still works.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Tambrel().IsRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The module keeps one export and one error text for the whole process, so whatever a test leaves
// behind would reach the next one. The fixture therefore takes the sound font variable out of the
// environment, gives each test its own folder, and at the end puts the variable back and brings
// the module to rest.
class TambrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tambrel().loaded) << LibraryPath() << ": " << dlerror();
    // Copied into a string before unsetenv, since the pointer from getenv need not stay valid
    // after it.
    if (const char* named = std::getenv("KANTELO_SOUNDFONT")) keptSoundFont_ = named, hadSoundFont_ = true;
    unsetenv("KANTELO_SOUNDFONT");
    folder_ = testenv::MakeTempFolder("tambrel");
  }
  void TearDown() override {
    // Comes before Settle(), whose export needs a sound font that loads: a test may have left the
    // variable naming a missing file.
    if (hadSoundFont_) setenv("KANTELO_SOUNDFONT", keptSoundFont_.c_str(), 1);
    else unsetenv("KANTELO_SOUNDFONT");
    Settle();
  }

  // Leaves the module with no export in progress: waits out a render thread that an earlier
  // failure left running, then finishes one short export.
  void Settle() {
    const fs::path midi = Write(folder_ / "settle.mid", Note(0, 0.1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only the out-of-order refusal is worth retrying, as it goes away when the old render thread
    // ends. With any other error the loop stops at once.
    while (!Tambrel().Initialise(midi.c_str(), folder_.c_str(), "settle.aiff") &&
           ErrorText() == L"Initialise() called out of order" && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Finalise() is refused during rendering, so the short export is waited out first. Results are
    // ignored because this is only clean-up.
    if (Tambrel().Capture() >= 0) WaitWhileRunning();
    Tambrel().Finalise();
  }

  // A whole export of `song` into `name`; the seconds Capture gave (-1 on failure).
  double Export(const Bytes& song, const std::string& name) {
    // Each call overwrites the same song.mid, so a test that exports several times needs different
    // names only for the sound files.
    const fs::path midi = Write(folder_ / "song.mid", song);
    if (!Tambrel().Initialise(midi.c_str(), folder_.c_str(), name.c_str())) return -1;
    const double seconds = Tambrel().Capture();
    if (seconds < 0) return -1;
    // Capture() returns as soon as the render thread has started, so the file is complete only
    // after this wait.
    WaitWhileRunning();
    return Tambrel().Finalise() ? seconds : -1;
  }

  fs::path folder_;
  std::string keptSoundFont_;
  bool hadSoundFont_ = false;
};

// ---- failures of Initialise -----------------------------------------------------------------

struct InitialiseCase {
  const char* name;
  Bytes midi;              // empty: the file is not written
  const char* destination; // null: no name given
  const char* folder;      // null: the test's folder
  // The exact text expected, both after Initialise and after the refused calls that follow it.
  const wchar_t* text;
};

class InitialiseFailure : public TambrelTest, public ::testing::WithParamInterface<InitialiseCase> {};

// One failed Initialise must leave nothing to capture, cancel or finalise, and the refusals of
// those later calls must not replace the text that gives the real cause.
TEST_P(InitialiseFailure, RefusesAndLaterCallsFail) {
  const InitialiseCase& c = GetParam();
  const fs::path midi = folder_ / "in.mid";
  if (!c.midi.empty()) Write(midi, c.midi);
  const std::string folder = c.folder ? c.folder : folder_.string();
  EXPECT_FALSE(Tambrel().Initialise(midi.c_str(), folder.c_str(), c.destination));
  EXPECT_EQ(ErrorText(), c.text);
  EXPECT_EQ(Tambrel().Capture(), -1.0);
  EXPECT_FALSE(Tambrel().IsRunning());
  EXPECT_FALSE(Tambrel().CancelSave());
  EXPECT_FALSE(Tambrel().Finalise());
  EXPECT_EQ(ErrorText(), c.text) << "the first failure's text stays";
}

// A valid song, so that in the cases that pass it unchanged only the name or the folder can be the
// reason for the failure.
const Bytes kSong = Note(0, 1);
Bytes Truncated(Bytes b, size_t drop) { return Bytes(b.begin(), b.end() - long(drop)); }

// The start of each text tells which stage refused. TrackLengthBeyondFile cuts three bytes off the
// end but leaves the track's length field alone. VarLenOverFourBytes has four bytes with the
// continuation bit set, so its delta needs a fifth, while the track length of 8 is right.
// FewerTracksThanHeader sets the low byte of the header's track count, at offset 11, to 2 with one
// track present.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialiseFailure,
    ::testing::Values(
        InitialiseCase{"NoName", kSong, nullptr, nullptr, L"AudioControl::AudioControl Invalid argument"},
        InitialiseCase{"NotMidi", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0, 0, 0}, "a.aiff",
                       nullptr, L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"NoMidiFile", {}, "a.aiff", nullptr, L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"TrackLengthBeyondFile", Truncated(kSong, 3), "a.aiff", nullptr,
                       L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"VarLenOverFourBytes",
                       File({Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 100}}),
                       "a.aiff", nullptr, L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"RunningStatusWithNoneBefore", File({Track({{0, {60, 100}}})}), "a.aiff", nullptr,
                       L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"FewerTracksThanHeader", [] { Bytes b = kSong; b[11] = 2; return b; }(), "a.aiff", nullptr,
                       L"MIDIControl::MIDIControl MusicSequenceLoadSMF"},
        InitialiseCase{"FolderMissing", kSong, "a.aiff", "/nonexistent-folder",
                       L"SoundFile::SoundFile AudioFileCreate Undefined"}),
    [](const auto& info) { return testenv::ParamName(info.param.name); });

TEST_F(TambrelTest, NoSoundFontIsNamedInTheText) {
  // Set after the library was loaded and still obeyed, so the module looks at the variable no
  // earlier than Initialise.
  setenv("KANTELO_SOUNDFONT", (folder_ / "missing.sf2").c_str(), 1);
  const fs::path midi = Write(folder_ / "in.mid", kSong);
  EXPECT_FALSE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "a.aiff"));
  EXPECT_EQ(ErrorText(), L"Synth::Synth fluid_synth_sfload");
  EXPECT_EQ(Tambrel().Capture(), -1.0);
}

// ---- song lengths ---------------------------------------------------------------------------

struct LengthCase {
  const char* name;
  Bytes midi;
  double captured;  // what Capture returns
};

class CaptureLength : public TambrelTest, public ::testing::WithParamInterface<LengthCase> {};

// Capture gives the full length at the start of rendering, so the test cancels straight away
// instead of rendering up to a minute of sound. A cancelled export still finalises successfully.
TEST_P(CaptureLength, IsTheSongPlusTwoSeconds) {
  const fs::path midi = Write(folder_ / "in.mid", GetParam().midi);
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "out.aiff")) << ErrorText().size();
  EXPECT_DOUBLE_EQ(Tambrel().Capture(), GetParam().captured);
  EXPECT_TRUE(Tambrel().CancelSave());
  WaitWhileRunning();
  EXPECT_TRUE(Tambrel().Finalise());
}

// Unless a case says otherwise, a crotchet is 480 ticks and lasts half a second. In
// LatestTrackCounts the note ends at 28800 ticks, which is 60 crotchets or 30 s, and the two
// seconds added make 32. In SmpteFrames the high byte of 0xE728 is -25, the frame rate, and the
// low byte 0x28 is 40 ticks. With no events only the two seconds remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureLength,
    ::testing::Values(
        LengthCase{"SixtySeconds", Note(0, 60), 62.0},
        // A crotchet of one second from the start: 10 crotchets are 10 s.
        LengthCase{"TempoMap", File({Track({{0, Tempo(1000000)}}), Track({{0, {0x90, 60, 90}}, {4800, {0x80, 60, 0}}})}),
                   12.0},
        // Tempo halves after 4 crotchets (2 s), then 4 more crotchets take 4 s.
        LengthCase{"TempoChange", File({Track({{1920, Tempo(1000000)}}), Track({{0, {0x90, 60, 90}}, {3840, {0x80, 60, 0}}})}),
                   8.0},
        // The last event lies in the second track; end of track later still does not count.
        LengthCase{"LatestTrackCounts",
                   File({Track({{0, {0x90, 60, 90}}, {960, {0x80, 60, 0}}}),
                         Track({{0, {0x91, 64, 90}}, {28800, {0x81, 64, 0}}, {99999, {0xFF, 0x2F, 0x00}}}, false)}),
                   32.0},
        // 25 frames a second, 40 ticks a frame: 5000 ticks are 5 s.
        LengthCase{"SmpteFrames", File({Track({{0, {0x90, 60, 90}}, {5000, {0x80, 60, 0}}})}, 0xE728), 7.0},
        LengthCase{"NoEvents", File({Track({})}), 2.0}),
    [](const auto& info) { return testenv::ParamName(info.param.name); });

TEST_F(TambrelTest, ASongOverADayIsNotRendered) {
  // 25 hours of crotchets at 120 a minute, in deltas of at most four bytes.
  std::vector<std::pair<uint32_t, Bytes>> events = {{0, {0x90, 60, 90}}};
  // 480 ticks a crotchet at two crotchets a second make 960 ticks a second, so 25 hours are
  // 86400000 ticks. 0x0FFFFFFF, or 268435455, is the most that four 7-bit groups hold, so one
  // delta is enough here and the loop runs once; a longer time would be split.
  for (uint64_t left = 25ull * 3600 * 960; left > 0;) {
    const uint32_t step = uint32_t(std::min<uint64_t>(left, 0x0FFFFFFF));
    events.push_back({step, {0x80, 60, 0}});
    left -= step;
  }
  const fs::path midi = Write(folder_ / "in.mid", File({Track(events)}));
  // The song itself is well formed and loads. Its length is judged only in Capture, which refuses
  // before a render thread starts.
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "out.aiff"));
  EXPECT_EQ(Tambrel().Capture(), -1.0);
  EXPECT_EQ(ErrorText(), L"MIDIControl::GetSongLength MusicSequenceGetSecondsForBeats");
  EXPECT_FALSE(Tambrel().IsRunning());
}

// ---- the sound file -------------------------------------------------------------------------

TEST_F(TambrelTest, TenSecondsRenderInWholeBlocks) {
  ASSERT_EQ(Export(Note(0, 10), "ten.aiff"), 12.0) << ErrorText().size();
  const Decoded sound = Decode(folder_ / "ten.aiff");
  EXPECT_EQ(sound.info.frames, 517 * kBlock);
  // The same count as a plain number, so that a change of kBlock cannot carry the expectation
  // along with it.
  EXPECT_EQ(sound.info.frames, 529408);
  EXPECT_EQ(sound.info.channels, 2);
  EXPECT_EQ(sound.info.samplerate, 44100);
  EXPECT_EQ(sound.info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  // Bytes 0 to 3 name the container and 8 to 11 its form type, with the size between them. The
  // compressed variant would say AIFC there.
  std::ifstream in(folder_ / "ten.aiff", std::ios::binary);
  char head[12] = {};
  in.read(head, 12);
  EXPECT_EQ(std::string(head, 4), "FORM");
  EXPECT_EQ(std::string(head + 8, 4), "AIFF") << "plain AIFF: big-endian samples";
}

TEST_F(TambrelTest, AnExistingNameIsEmptiedAndReused) {
  ASSERT_EQ(Export(Note(0, 1), "fresh.aiff"), 3.0);
  {
    // 4 MiB is far more than the 532480 bytes of samples in a 3 s export, so old content left
    // behind would show in the file size. The inner scope closes the stream before the export
    // opens the same name.
    std::ofstream junk(folder_ / "used.aiff", std::ios::binary);
    junk << std::string(4 << 20, 'x');
  }
  ASSERT_EQ(Export(Note(0, 1), "used.aiff"), 3.0);
  EXPECT_EQ(fs::file_size(folder_ / "used.aiff"), fs::file_size(folder_ / "fresh.aiff"));
  EXPECT_EQ(Decode(folder_ / "used.aiff").info.frames, int64_t(BlockFrames(3)));
}

TEST_F(TambrelTest, CancelKeepsTheBlocksWrittenSoFar) {
  const fs::path midi = Write(folder_ / "in.mid", Note(0, 60));
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "cut.aiff"));
  ASSERT_EQ(Tambrel().Capture(), 62.0);
  // Until the first block is in the file.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A block takes 4 bytes a frame (two 16-bit channels), so with the 54 bytes ahead of the samples
  // the size waited for is 4150. The file exists already, because Initialise creates it.
  while (fs::file_size(folder_ / "cut.aiff") < 54 + 4 * kBlock && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Only asks the render thread to stop; the wait below lets it finish the block in hand and end.
  EXPECT_TRUE(Tambrel().CancelSave());
  WaitWhileRunning();
  EXPECT_FALSE(Tambrel().IsRunning());
  EXPECT_TRUE(Tambrel().Finalise());
  const int64_t frames = Decode(folder_ / "cut.aiff").info.frames;
  EXPECT_GE(frames, kBlock);
  // Fewer than the 2735104 frames of a full 62 s render shows that the cancel cut it short.
  EXPECT_LT(frames, int64_t(BlockFrames(62)));
  EXPECT_EQ(frames % kBlock, 0);
}

TEST_F(TambrelTest, AWriteFailureEndsRenderingAndFinaliseFails) {
  // Files of this process may grow to 64 KiB: the header and the first blocks are written, then
  // a write fails on the render thread.
  const fs::path midi = Write(folder_ / "in.mid", Note(0, 5));
  rlimit kept{};
  getrlimit(RLIMIT_FSIZE, &kept);
  // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise the
  // soft one again afterwards.
  rlimit small = kept;
  small.rlim_cur = 64 << 10;
  // By default this signal kills the process when a write passes the limit. Ignored, it lets the
  // write return an error, which is what the module has to handle.
  auto keptSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are kept and asserted only after the limit and the signal are restored; an ASSERT
  // here would return early and leave both in force for the following tests.
  const bool initialised = Tambrel().Initialise(midi.c_str(), folder_.c_str(), "full.aiff");
  const double seconds = initialised ? Tambrel().Capture() : -1;
  WaitWhileRunning();
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, keptSignal);
  ASSERT_TRUE(initialised);
  // Capture had already succeeded when the write failed, so the failure shows only in Finalise.
  EXPECT_EQ(seconds, 7.0);
  EXPECT_FALSE(Tambrel().IsRunning());
  EXPECT_FALSE(Tambrel().Finalise());
  EXPECT_EQ(ErrorText(), L"Error writing to file.");
  EXPECT_LE(fs::file_size(folder_ / "full.aiff"), 64u << 10);
}

TEST_F(TambrelTest, AFullDeviceRefusesTheFile) {
  const fs::path midi = Write(folder_ / "in.mid", Note(0, 5));
  // /dev/full can be opened, but every write to it fails as if the disk were full.
  EXPECT_FALSE(Tambrel().Initialise(midi.c_str(), "/dev", "full")) << "the header cannot be written";
  EXPECT_EQ(Tambrel().Capture(), -1.0);
  EXPECT_FALSE(Tambrel().Finalise());
}

// Each note's fundamental sounds from its onset on; nothing sounds before the first or after the
// last has died away.
void ExpectNotesAt(const std::vector<float>& mono, const std::vector<std::pair<double, int>>& notes, double end) {
  using namespace audiocheck;
  // Makes sure that there are samples after `end` for the last silence check. Failing here returns
  // only from this helper, not from the test.
  ASSERT_GT(mono.size(), size_t(end * kSampleRate));
  const size_t first = size_t(notes.front().first * kSampleRate);
  // Stops 441 frames (10 ms) short of the onset to allow for a slightly early start. The
  // comparison keeps the unsigned subtraction from wrapping when the first note begins at or near
  // zero.
  EXPECT_LT(PeakDb(mono, 0, first > 441 ? first - 441 : 0), -60) << "silence before the first note";
  for (const auto& [onset, key] : notes) {
    // The window is 8820 frames, or 200 ms. For an onset at 0.5 s it runs from frame 24255 to
    // 33075, which is 0.75 s, well inside a half-second note.
    const size_t at = size_t(onset * kSampleRate) + 2205;  // 50 ms in, past the attack
    EXPECT_GT(FundamentalMarginDb(mono, at, at + 8820, key), 6) << "key " << key << " at " << onset;
    // The margin above compares the pitch with other sound and says nothing about loudness, so the
    // level is checked as well.
    EXPECT_GT(PeakDb(mono, at, at + 8820), -40) << "key " << key << " at " << onset;
  }
  EXPECT_LT(PeakDb(mono, size_t(end * kSampleRate), mono.size()), -60) << "silence at the end";
}

TEST_F(TambrelTest, NotesSoundAtTheirOnsetsInAiffAndOgg) {
  // Three flute notes, A4, C5 and E5, half a second each from 0.5 s.
  const Bytes song = File({Track({{0, {0xC0, 73}},
                                  {480, {0x90, 69, 100}}, {480, {0x80, 69, 0}},
                                  {0, {0x90, 72, 100}}, {480, {0x80, 72, 0}},
                                  {0, {0x90, 76, 100}}, {480, {0x80, 76, 0}}})});
  const std::vector<std::pair<double, int>> notes = {{0.5, 69}, {1.0, 72}, {1.5, 76}};
  for (const char* name : {"notes.aiff", "notes.ogg"}) {
    SCOPED_TRACE(name);
    // The last note ends at 1920 ticks, or 2 s, and the added two seconds make 4.
    ASSERT_EQ(Export(song, name), 4.0) << ErrorText().size();
    const Decoded sound = Decode(folder_ / name);
    EXPECT_EQ(sound.info.channels, 2);
    EXPECT_EQ(sound.info.samplerate, 44100);
    ExpectNotesAt(sound.mono, notes, 3.2);
  }
  EXPECT_EQ(Decode(folder_ / "notes.ogg").info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  // sox reads both the same way.
  for (const char* name : {"notes.aiff", "notes.ogg"}) {
    SCOPED_TRACE(name);
    const fs::path in = folder_ / name, raw = folder_ / (std::string(name) + ".raw");
    EXPECT_EQ(Output({"soxi", "-c", in.string()}), "2\n");
    EXPECT_EQ(Output({"soxi", "-r", in.string()}), "44100\n");
    // Raw output has no header, so sample type, width, channels and byte order are all spelled
    // out.
    ASSERT_EQ(testenv::RunProgram({"sox", in.string(), "-t", "raw", "-e", "signed", "-b", "16", "-c", "2",
                                   "-L", raw.string()}), 0);
    ExpectNotesAt(audiocheck::ReadRawStereo(raw), notes, 3.2);
  }
  // Asked of the AIFF file alone, since Vorbis stores no fixed sample width.
  EXPECT_EQ(Output({"soxi", "-b", (folder_ / "notes.aiff").string()}), "16\n");
  EXPECT_EQ(Output({"soxi", "-s", (folder_ / "notes.aiff").string()}), std::to_string(BlockFrames(4)) + "\n");
}

// ---- the order of calls ---------------------------------------------------------------------

TEST_F(TambrelTest, CallsOutOfOrderAreRefused) {
  const fs::path midi = Write(folder_ / "in.mid", Note(0, 1));
  // A completed export comes first, so the refusal below shows that Finalise really ended it.
  ASSERT_EQ(Export(Note(0, 1), "done.aiff"), 3.0);
  // No export in progress.
  EXPECT_EQ(Tambrel().Capture(), -1.0);
  EXPECT_EQ(ErrorText(), L"Capture() called out of order");
  // Initialise is accepted after a failure and clears the old text; otherwise the first message
  // would stay and hide the different ones expected below.
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "a.aiff"));
  EXPECT_FALSE(Tambrel().CancelSave());
  EXPECT_EQ(ErrorText(), L"CancelSave() called out of order");
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "a.aiff"));
  EXPECT_FALSE(Tambrel().Finalise());
  EXPECT_EQ(ErrorText(), L"RenderControl::Finalise midiCntrl is null");
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "a.aiff"));
  ASSERT_EQ(Tambrel().Capture(), 3.0);
  EXPECT_EQ(Tambrel().Capture(), -1.0);
  EXPECT_EQ(ErrorText(), L"Capture() called out of order");
  EXPECT_FALSE(Tambrel().Finalise()) << "the earlier failure stays";
  EXPECT_EQ(ErrorText(), L"Capture() called out of order");
}

TEST_F(TambrelTest, FinaliseWhileRenderingIsRefused) {
  // Ten minutes of sound, so that the render thread is still busy when Finalise is called. The
  // export is left running, and Settle() waits it out in TearDown.
  const fs::path midi = Write(folder_ / "in.mid", Note(0, 600));
  ASSERT_TRUE(Tambrel().Initialise(midi.c_str(), folder_.c_str(), "long.aiff"));
  ASSERT_EQ(Tambrel().Capture(), 602.0);
  EXPECT_FALSE(Tambrel().Finalise());
  EXPECT_EQ(ErrorText(), L"Finalise() called out of order");
}

// ---- the library ----------------------------------------------------------------------------

TEST_F(TambrelTest, DefinesNoSymbolButTheSix) {
  // Reads the dynamic symbol table and leaves out the names the library imports, so a helper or
  // C++ symbol exported by accident would appear as an extra name.
  std::istringstream lines(Output({"nm", "-D", "--defined-only", LibraryPath()}));
  std::set<std::string> defined;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol's line has address, type and name; a line with fewer fields is passed over.
    if (fields >> address >> type >> name) defined.insert(name);
  }
  EXPECT_EQ(defined, (std::set<std::string>{"CancelSave", "Capture", "Finalise", "GetErrorMessage", "Initialise",
                                            "IsRunning"}));
}

}  // namespace
