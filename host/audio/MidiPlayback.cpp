#include "host/audio/MidiPlayback.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Code/Tambrel/SoundFontPath.h"

namespace audio {
namespace {

fluid_settings_t* g_settings = nullptr;
fluid_synth_t* g_synth = nullptr;

void LogToProgram(int level, const char* message, void*) {
  static const char* const kLevels[] = {"panic", "error", "warning", "info", "debug"};
  const char* name = level >= 0 && level < 5 ? kLevels[level] : "log";
  std::fprintf(stderr, "kantelo: fluidsynth %s: %s\n", name, message ? message : "");
}

void RouteLog() {
  static bool routed = false;
  if (routed) return;
  routed = true;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO}) fluid_set_log_function(level, LogToProgram, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

void DeleteSynthesizer() {
  if (g_synth) delete_fluid_synth(g_synth);
  if (g_settings) delete_fluid_settings(g_settings);
  g_synth = nullptr;
  g_settings = nullptr;
}

// The synthesizer with its soundfont, made once; false when either is missing.
bool MakeSynthesizer() {
  if (g_synth) return true;
  RouteLog();
  const std::string& soundFont = SoundFontPath();
  if (soundFont.empty()) return false;
  g_settings = new_fluid_settings();
  if (!g_settings) return false;
  fluid_settings_setnum(g_settings, "synth.sample-rate", 44100.0);
  fluid_settings_setnum(g_settings, "synth.gain", kSynthesizerGain);
  // The player is driven by the synthesizer's own sample clock; no MIDI input is wanted.
  fluid_settings_setint(g_settings, "synth.threadsafe-api", 1);
  g_synth = new_fluid_synth(g_settings);
  if (!g_synth || fluid_synth_sfload(g_synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    DeleteSynthesizer();
    return false;
  }
  return true;
}

// One sound output for the synthesizer: the driver named by KANTELO_AUDIO_DRIVER, else the
// first of the desktop's drivers that opens.
fluid_audio_driver_t* OpenOutput() {
  const char* named = std::getenv("KANTELO_AUDIO_DRIVER");
  const char* const kDesktopDrivers[] = {"pulseaudio", "alsa", "sdl2", "jack"};
  auto tryDriver = [](const char* driver) -> fluid_audio_driver_t* {
    if (fluid_settings_setstr(g_settings, "audio.driver", driver) == FLUID_FAILED) return nullptr;
    if (std::string(driver) == "file") {
      const char* file = std::getenv("KANTELO_AUDIO_FILE");
      if (!file || !*file) return nullptr;
      fluid_settings_setstr(g_settings, "audio.file.name", file);
      fluid_settings_setstr(g_settings, "audio.file.type", "raw");
      fluid_settings_setstr(g_settings, "audio.file.format", "s16");
      fluid_settings_setstr(g_settings, "audio.file.endian", "little");
    }
    return new_fluid_audio_driver(g_settings, g_synth);
  };
  if (named && *named) return tryDriver(named);
  for (const char* driver : kDesktopDrivers)
    if (fluid_audio_driver_t* output = tryDriver(driver)) return output;
  return nullptr;
}

}  // namespace

bool ProbeSynthesizer() { return MakeSynthesizer(); }

MidiPlayback::~MidiPlayback() { stop(); }

PlaybackError MidiPlayback::open(const std::string& path) {
  stop();
  if (!MakeSynthesizer()) return PlaybackError::NoSynthesizer;
  if (!fluid_is_midifile(path.c_str())) return PlaybackError::BadFile;
  fluid_player_t* player = new_fluid_player(g_synth);
  if (!player) return PlaybackError::BadFile;
  if (fluid_player_add(player, path.c_str()) == FLUID_FAILED) {
    delete_fluid_player(player);
    return PlaybackError::BadFile;
  }
  player_ = player;
  return PlaybackError::None;
}

PlaybackError MidiPlayback::start() {
  if (!player_ || !g_synth) return PlaybackError::BadFile;
  if (!driver_) {
    fluid_audio_driver_t* output = OpenOutput();
    if (!output) {
      stop();
      return PlaybackError::NoOutput;
    }
    driver_ = output;
  }
  if (fluid_player_play(static_cast<fluid_player_t*>(player_)) == FLUID_FAILED) {
    stop();
    return PlaybackError::BadFile;
  }
  return PlaybackError::None;
}

void MidiPlayback::stop() {
  auto* player = static_cast<fluid_player_t*>(player_);
  if (player) fluid_player_stop(player);
  // Silence at once, then a clean synthesizer for the next file (programs, controllers).
  if (g_synth && (player || driver_)) {
    fluid_synth_all_sounds_off(g_synth, -1);
    fluid_synth_system_reset(g_synth);
  }
  if (driver_) delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(driver_));
  driver_ = nullptr;
  if (player) {
    fluid_player_join(player);
    delete_fluid_player(player);
  }
  player_ = nullptr;
}

bool MidiPlayback::playing() const {
  return player_ && fluid_player_get_status(static_cast<fluid_player_t*>(player_)) == FLUID_PLAYER_PLAYING;
}

void MidiPlayback::dispose() {
  stop();
  DeleteSynthesizer();
}

int ProcessThreadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    // A thread that is ending has no name left to read; Qt's pooled workers end on their own
    // half a minute after their last task.
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name == "Thread (pooled)") continue;
    ++count;
  }
  return count;
}

}  // namespace audio
