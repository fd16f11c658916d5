// Tambrel's working half: the MIDI file played into the synthesizer (`MIDIControl`), the one
// block of sound rendered at a time (`Buffer`), the sound file it goes to (`SoundFile`) and the
// render thread that pulls blocks from the synthesizer and writes them (`RenderControl`).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Code/Tambrel/AudioControl.h"
#include "Code/Tambrel/StandardMIDIFile.h"

struct _fluid_player_t;
struct sf_private_tag;

namespace tambrel {

// The MIDI file, checked by Tambrel's reader and played by a FluidSynth player whose clock is
// the synthesizer's rendered frames (it advances only as fast as the render thread renders).
class MIDIControl {
 public:
  MIDIControl(AudioPath* path, const char* midiFile);
  ~MIDIControl();
  MIDIControl(const MIDIControl&) = delete;
  MIDIControl& operator=(const MIDIControl&) = delete;

  void Play();
  void Stop();
  // The song's length (its last event other than end of track) in seconds and in crotchets;
  // GetSongLength refuses a song of more than 24 hours.
  double GetSongLength() const;
  double getSongLengthInBeats() const;
  // The player's position in crotchets.
  double GetTime() const;

 private:
  StandardMIDIFile song_;
  _fluid_player_t* player_ = nullptr;
  int status_ = 0;
};

// The frames rendered at once and the memory they are rendered into.
class Buffer {
 public:
  static constexpr uint32_t kFrameCount = 1024;
  explicit Buffer(const StreamFormat& format);
  int16_t* Data() { return samples_.data(); }
  uint32_t GetBufferCount() const { return 1; }
  uint32_t GetFrameCount() const { return kFrameCount; }
  uint32_t ByteSize() const { return uint32_t(samples_.size() * sizeof(int16_t)); }
  void UpdateSampleTime(uint64_t& sampleTime) const { sampleTime += kFrameCount; }

 private:
  std::vector<int16_t> samples_;
};

// The destination file: AIFF, 16-bit PCM, big-endian, stereo, 44100 Hz; Ogg Vorbis when the
// name ends in ".ogg". A file of that name is emptied and reused.
class SoundFile {
 public:
  SoundFile(const StreamFormat& format, const char* folder, const char* name);
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  void Write(Buffer& buffer);
  void Close();
  uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  int status_ = 0;
  sf_private_tag* file_ = nullptr;
  StreamFormat format_;
  uint64_t bytesWritten_ = 0;
};

class RenderControl {
 public:
  RenderControl(OutputUnit* output, const char* destinationFolder, const char* destinationName);
  ~RenderControl();
  RenderControl(const RenderControl&) = delete;
  RenderControl& operator=(const RenderControl&) = delete;

  double RenderAudio(MIDIControl* midi, AudioPath* path);
  bool IsRunning() const { return running_.load() == 1; }
  // Rendering has been started (and not yet finalised).
  bool Started() const { return midi_ != nullptr; }
  void CancelRender() { cancel_.fetch_add(1); }
  void Finalise(bool& closed);
  // The text of a failure on the render thread, or null.
  const wchar_t* ThreadError() const { return threadError_.load(); }

 private:
  void RenderThread();

  int status_ = 0;
  std::unique_ptr<SoundFile> file_;
  OutputUnit* output_;
  AudioPath* path_ = nullptr;
  std::unique_ptr<Buffer> buffer_;
  MIDIControl* midi_ = nullptr;
  uint64_t framesToRender_ = 0;
  uint64_t sampleTime_ = 0;
  StreamFormat format_;
  std::thread thread_;
  std::atomic<int32_t> running_{0};
  std::atomic<int32_t> cancel_{0};
  std::atomic<const wchar_t*> threadError_{nullptr};
};

}  // namespace tambrel
