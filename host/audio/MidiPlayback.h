// Standard MIDI files played through FluidSynth: one synthesizer at 44100 Hz with the General
// MIDI soundfont, made at the first use and kept for the run; one sound output per playback,
// opened at start and closed at stop, so the sound device is free between plays; a new file
// player for every file. The synthesizer and its output run on FluidSynth's own audio thread;
// the calls here are made from the main thread only, and nothing needs pumping.
//
// The output: KANTELO_AUDIO_DRIVER names one of FluidSynth's drivers; without it pulseaudio
// (which PipeWire desktops serve too), alsa, sdl2 and jack are tried in that order. The driver
// "file" writes what is played, in real time, as raw 16-bit stereo to the file named by
// KANTELO_AUDIO_FILE (no sound device needed). FluidSynth's log goes to the program's log
// (standard error).
#pragma once
#include <string>

namespace audio {

// What failed; each names the step that the program's message reports.
enum class PlaybackError {
  None = 0,
  NoSynthesizer,  // no synthesizer could be made or no soundfont loads into it
  BadFile,        // the file is not a Standard MIDI file, or the player refuses it
  NoOutput,       // no sound output opens
};

// Makes the synthesizer (once) with the soundfont of SoundFontPath (Code/Tambrel); true when it
// exists and the soundfont loaded into it. A soundfont file that does not load counts as none.
bool ProbeSynthesizer();

class MidiPlayback {
 public:
  MidiPlayback() = default;
  ~MidiPlayback();
  MidiPlayback(const MidiPlayback&) = delete;
  MidiPlayback& operator=(const MidiPlayback&) = delete;

  // Prepares `path` for playing with the synthesizer of ProbeSynthesizer (made here when it does
  // not exist yet). Anything opened before is stopped first.
  PlaybackError open(const std::string& path);
  // Opens the sound output and starts the file from its beginning.
  PlaybackError start();
  // Stops the file, turns every sound off at once, closes the output and drops the player.
  void stop();
  // A file is open (between a successful open and stop).
  bool loaded() const { return player_ != nullptr; }
  // The player is playing (false once the file has ended).
  bool playing() const;
  // stop(), then deletes the synthesizer (at shut-down; the next open makes a new one).
  void dispose();

 private:
  void* player_ = nullptr;
  void* driver_ = nullptr;
};

// The number of threads of this process, leaving out threads that are ending and Qt's pooled
// workers, which come and go with other work (tests check that stopping leaves none of
// FluidSynth's).
int ProcessThreadCount();

}  // namespace audio
