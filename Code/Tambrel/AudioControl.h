// Tambrel's controller and its synthesizer: the failure object every step throws, the
// synthesizer's settings and instance (`AudioPath`), its soundfont (`Synth`), the sound format
// rendered (`OutputUnit`) and the `AudioControl` that makes them in order and owns them.
#pragma once
#include <cstdint>
#include <memory>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace tambrel {

class MIDIControl;
class RenderControl;

// A failure: a status code (or 0), the text for the user and the technical text naming the
// class, the method and the failing call. Thrown as a new object by pointer; the catcher deletes it.
class AudioError {
 public:
  AudioError(int32_t error, const wchar_t* userMessage, const wchar_t* errorMessage)
      : error_(error), userMessage_(userMessage), errorMessage_(errorMessage) {}
  int32_t GetError() const { return error_; }
  const wchar_t* GetUserMessage() const { return userMessage_; }
  const wchar_t* GetErrorMessage() const { return errorMessage_; }

 private:
  int32_t error_;
  const wchar_t* userMessage_;
  const wchar_t* errorMessage_;
};

[[noreturn]] inline void Fail(int32_t error, const wchar_t* userMessage, const wchar_t* errorMessage) {
  throw new AudioError(error, userMessage, errorMessage);
}

// The synthesizer's settings and the synthesizer itself (no audio driver: the render thread
// pulls the sound).
class AudioPath {
 public:
  AudioPath();
  ~AudioPath();
  AudioPath(const AudioPath&) = delete;
  AudioPath& operator=(const AudioPath&) = delete;
  _fluid_synth_t* GetSynth() const { return synth_; }
  _fluid_hashtable_t* GetSettings() const { return settings_; }

 private:
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  int status_ = 0;
};

// The synthesizer at 44100 Hz with the General MIDI soundfont.
class Synth {
 public:
  explicit Synth(AudioPath& path);

 private:
  _fluid_synth_t* synth_;
  int status_ = 0;
};

// The format rendered and written: 44100 Hz, 2 interleaved channels, 16-bit signed.
struct StreamFormat {
  double sampleRate = 44100.0;
  int channels = 2;
  int bitsPerChannel = 16;
  int bytesPerFrame = 4;
};

class OutputUnit {
 public:
  explicit OutputUnit(AudioPath& path);
  const StreamFormat& Format() const { return format_; }
  _fluid_synth_t* GetSynth() const { return synth_; }

 private:
  _fluid_synth_t* synth_;
  StreamFormat format_;
  int status_ = 0;
};

class AudioControl {
 public:
  AudioControl(const char* midiFile, const char* destinationFolder, const char* destinationName);
  ~AudioControl();
  AudioControl(const AudioControl&) = delete;
  AudioControl& operator=(const AudioControl&) = delete;

  double Capture();
  bool IsRunning() const;
  bool Capturing() const;
  void Cancel();
  // Stops the player and closes the file (`closed` tells whether it was); throws on failure.
  // A failure on the render thread is thrown from here too, once the file is closed.
  void Finalise(bool& closed);

 private:
  int32_t error_ = 0;
  std::unique_ptr<AudioPath> path_;
  std::unique_ptr<Synth> synth_;
  std::unique_ptr<OutputUnit> output_;
  std::unique_ptr<RenderControl> render_;
  std::unique_ptr<MIDIControl> midi_;
};

}  // namespace tambrel
