/*
 * Renders a MIDI file to an Ogg Vorbis or AIFF file. The MIDI bytes are parsed for the song's
 * length and given to a FluidSynth player; a worker thread then pulls 16-bit stereo blocks from
 * the synthesizer and writes each through libsndfile until the frame target or a cancel ends the
 * loop. RenderAudio must come before Finalise, which joins the thread before it stops the player
 * and closes the file. A failure on the thread is parked in an atomic and thrown by Finalise.
 */
#include "Code/Tambrel/RenderControl.h"

#include <fluidsynth.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tambrel {

namespace {

// The longest song rendered: a day of sound.
constexpr double kLongestSongSeconds = 24 * 60 * 60;
// A Standard MIDI file larger than this is not read.
constexpr std::streamoff kLargestMIDIFile = 64 << 20;

// The size is checked before memory is taken: a failed tellg gives -1 and is refused, as is
// anything above 67,108,864 bytes. An empty file succeeds with no bytes, leaving the verdict to
// the parser.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestMIDIFile) return false;
  in.seekg(0);
  bytes.resize(size_t(size));
  return bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Without the length check, size() - 4 would wrap around for a short name. "Song.OGG" matches,
// "ogg" does not.
bool EndsWithOgg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // tolower is undefined for negative values, which non-ASCII bytes are where char is signed.
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ogg";
}

}  // namespace

// ---- the MIDI file --------------------------------------------------------------------------

MIDIControl::MIDIControl(AudioPath* path, const char* midiFile) {
  if (!path || !midiFile) Fail(0, L"Invalid audio path specified.", L"MIDIControl::MIDIControl Invalid argument");
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(midiFile, bytes) || !song_.Read(bytes.data(), bytes.size()))
    Fail(0, L"Unable to load MIDI file.", L"MIDIControl::MIDIControl MusicSequenceLoadSMF");
  player_ = new_fluid_player(path->GetSynth());
  if (!player_) Fail(0, L"Unable to create music player.", L"MIDIControl::MIDIControl NewMusicPlayer");
  // The player takes its own copy of the bytes checked above.
  status_ = fluid_player_add_mem(player_, bytes.data(), bytes.size());
  if (status_ == FLUID_FAILED) {
    // The destructor does not run when the constructor throws, so the player is deleted by hand.
    delete_fluid_player(player_);
    Fail(status_, L"Unable to set sequence.", L"MIDIControl::MIDIControl MusicPlayerSetSequence");
  }
}

MIDIControl::~MIDIControl() {
  Stop();
  delete_fluid_player(player_);
}

void MIDIControl::Play() {
  status_ = fluid_player_play(player_);
  if (status_ == FLUID_FAILED) Fail(status_, L"Unable to play MIDI file.", L"MIDIControl::Play MusicPlayerStart");
}

void MIDIControl::Stop() {
  status_ = fluid_player_stop(player_);
  if (status_ == FLUID_FAILED) Fail(status_, L"Unable to stop playing MIDI file.", L"MIDIControl::Stop MusicPlayerStop");
}

double MIDIControl::getSongLengthInBeats() const { return song_.LengthInBeats(); }

double MIDIControl::GetSongLength() const {
  const double seconds = song_.LengthInSeconds();
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The
  // limit also keeps the later conversion to a frame count in range.
  if (!(seconds >= 0 && seconds <= kLongestSongSeconds))
    Fail(0, L"Error determining length of song.", L"MIDIControl::GetSongLength MusicSequenceGetSecondsForBeats");
  return seconds;
}

double MIDIControl::GetTime() const {
  const uint32_t perBeat = song_.TicksPerBeat();
  // Tick 960 at 480 ticks per beat gives 2.0 beats.
  return perBeat ? double(fluid_player_get_current_tick(player_)) / perBeat : 0.0;
}

// ---- the block and the file -----------------------------------------------------------------

Buffer::Buffer(const StreamFormat& format) : samples_(size_t(kFrameCount) * size_t(format.channels)) {}

SoundFile::SoundFile(const StreamFormat& format, const char* folder, const char* name) : format_(format) {
  if (!name) Fail(0, L"Invalid name for destination audio file.", L"SoundFile::SoundFile Invalid arg - destName");
  const std::string leaf(name);
  const std::string path = std::string(folder ? folder : "") + "/" + leaf;
  SF_INFO info{};
  info.samplerate = int(format.sampleRate);
  info.channels = format.channels;
  // Plain AIFF holds its samples big-endian (asking for big-endian explicitly gives AIFC).
  info.format = EndsWithOgg(leaf) ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  struct stat existing {};
  // Asked before sf_open, which may itself create the file.
  const bool reused = ::stat(path.c_str(), &existing) == 0;
  // Opening for writing empties a file of that name and reuses it.
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file_) return;
  // Saved at once, as later calls may overwrite errno.
  const int systemError = errno;
  status_ = sf_error(nullptr);
  // A system error falls through even for an existing file, so that a permission problem still
  // gets its own text.
  if (reused && status_ != SF_ERR_SYSTEM)
    Fail(status_, L"Unable to initialise audio file.", L"SoundFile::SoundFile AudioFileInitialize");
  const wchar_t* message = L"SoundFile::SoundFile AudioFileCreate Undefined";
  switch (status_) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      message = L"SoundFile::SoundFile AudioFileCreate kAudioFileUnsupportedFileTypeError";
      break;
    case SF_ERR_UNSUPPORTED_ENCODING:
      message = L"SoundFile::SoundFile AudioFileCreate kAudioFileUnsupportedDataFormatError";
      break;
    case SF_ERR_MALFORMED_FILE:
      message = L"SoundFile::SoundFile AudioFileCreate kAudioFileUnspecifiedError";
      break;
    case SF_ERR_SYSTEM:
      if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
        message = L"SoundFile::SoundFile AudioFileCreate kAudioFilePermissionsError";
      break;
    default:
      break;
  }
  Fail(status_, L"Unable to create audio file.", message);
}

SoundFile::~SoundFile() {
  if (file_) sf_close(file_);
}

void SoundFile::Write(Buffer& buffer) {
  const sf_count_t frames = buffer.GetFrameCount();
  // The count is in frames, not samples; a partial write counts as a failure.
  if (sf_writef_short(file_, buffer.Data(), frames) != frames)
    Fail(sf_error(file_), L"Error writing to file.", L"SoundFile::Write AudioFileWriteBytes");
  // Counts 16-bit PCM bytes, even for Ogg: 1000 frames add 4000.
  bytesWritten_ += uint64_t(frames) * uint64_t(format_.bytesPerFrame);
}

void SoundFile::Close() {
  SNDFILE* file = file_;
  // Cleared before closing, so that neither a second Close nor the destructor closes the handle
  // again, even when this close fails.
  file_ = nullptr;
  status_ = file ? sf_close(file) : 0;
  if (status_ != 0) Fail(status_, L"Unable to close audio file.", L"SoundFile::Close AudioFileClose");
}

// ---- rendering ------------------------------------------------------------------------------

RenderControl::RenderControl(OutputUnit* output, const char* destinationFolder, const char* destinationName)
    : output_(output) {
  if (!output || !destinationName)
    Fail(0, L"Error preparing default output unit.", L"RenderControl::RenderControl Invalid argument");
  format_ = output->Format();
  file_ = std::make_unique<SoundFile>(format_, destinationFolder, destinationName);
  buffer_ = std::make_unique<Buffer>(format_);
}

RenderControl::~RenderControl() {
  // Destroying a joinable std::thread terminates the program, and the thread still uses the file
  // and the buffer, so it is joined before the members go.
  if (thread_.joinable()) {
    CancelRender();
    thread_.join();
  }
}

double RenderControl::RenderAudio(MIDIControl* midi, AudioPath* path) {
  if (!midi || !path) Fail(0, L"Error preparing for MIDI capture.", L"MIDIControl::RenderAudio Invalid argument");
  const double seconds = midi->GetSongLength();
  // Two seconds beyond the song's end are rendered as well: a 10-second song gives 12 * 44100 =
  // 529,200 frames.
  framesToRender_ = uint64_t((seconds + 2) * format_.sampleRate);
  path_ = path;
  // The player starts before the first block is rendered, so that the song begins on frame 0.
  midi->Play();
  // Set only once Play has succeeded; Finalise takes a null here as a render that never began.
  midi_ = midi;
  sampleTime_ = 0;
  // Raised before the thread exists, so that the thread's own decrement cannot come first.
  running_.store(1);
  try {
    thread_ = std::thread([this] { RenderThread(); });
  } catch (...) {
    // No thread will lower the flag, so it is done here.
    running_.store(0);
    throw;
  }
  return seconds + 2;
}

// No exception may leave a thread function, or the program terminates; both handlers therefore
// turn it into a text in threadError_.
void RenderControl::RenderThread() {
  fluid_synth_t* synth = output_->GetSynth();
  try {
    while (sampleTime_ < framesToRender_ && cancel_.load() == 0) {
      int16_t* data = buffer_->Data();
      // Both channels go into one array with stride 2, left from offset 0 and right from 1: frame
      // 3 lands at indexes 6 and 7.
      if (fluid_synth_write_s16(synth, int(buffer_->GetFrameCount()), data, 0, 2, data, 1, 2) == FLUID_FAILED)
        Fail(FLUID_FAILED, L"Error rendering audio.", L"MIDIControl::renderAudio AudioUnitRender");
      file_->Write(*buffer_);
      buffer_->UpdateSampleTime(sampleTime_);
    }
  } catch (AudioError* error) {
    // Reported with the text a person reads ("Error writing to file."): the caller meets it
    // only at Finalise, far from the call that failed.
    threadError_.store(error->GetUserMessage());
    // The text is a string literal and outlives the deleted object.
    delete error;
  } catch (...) {
    threadError_.store(L"RenderControl::RenderThread Fatal error occurred!");
  }
  // Lowered last, so that whoever sees the render ended also finds its error stored.
  running_.fetch_sub(1);
}

void RenderControl::Finalise(bool& closed) {
  closed = false;
  if (!midi_)
    Fail(0, L"Finalise called before MidiControl initialised", L"RenderControl::Finalise midiCntrl is null");
  // After an earlier Finalise the thread is no longer joinable, so a repeated call skips the join.
  if (thread_.joinable()) thread_.join();
  midi_->Stop();
  file_->Close();
  // Set before the thread's failure is thrown, so that the caller can drop the controller even
  // then. If Stop or Close throws, it stays false.
  closed = true;
  if (const wchar_t* failure = threadError_.load()) Fail(0, failure, failure);
}

}  // namespace tambrel
