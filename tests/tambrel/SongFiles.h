// Test support for the audio module: small Standard MIDI files made byte by byte, and the
// module bound through the dynamic loader as the program binds it.
#pragma once
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Code/Tambrel/TambrelInterface.h"

namespace songfiles {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as MIDI files store numbers: 6 becomes 0, 0, 0, 6.
inline void Put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// Splits the value into groups of seven bits, lowest first, then writes them highest first with
// the top bit set on all but the last. 480 is 3 x 128 + 96, so it becomes 0x83 0x60.
inline void PutVarLen(Bytes& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  // Testing at the end gives zero its one byte.
  do {
    groups[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// A track chunk of (delta, event bytes) pairs, closed with end of track.
inline Bytes Track(const std::vector<std::pair<uint32_t, Bytes>>& events, bool endOfTrack = true) {
  Bytes body;
  for (const auto& [delta, event] : events) {
    PutVarLen(body, delta);
    body.insert(body.end(), event.begin(), event.end());
  }
  // A delta of 0, then the end of track event. Without it the chunk's length still fits its body.
  if (endOfTrack) body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes chunk = {'M', 'T', 'r', 'k'};
  Put32(chunk, uint32_t(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// The header's three numbers take two bytes each, high byte first: a division of 480 is 0x01 0xE0.
inline Bytes File(const std::vector<Bytes>& tracks, uint16_t division = 480, uint16_t format = 1) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks.size() >> 8),
               uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division)};
  for (const Bytes& t : tracks) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// Only the low 24 bits are kept: 500000, or 120 crotchets a minute, becomes 07 A1 20.
inline Bytes Tempo(uint32_t microsecondsPerCrotchet) {
  return {0xFF, 0x51, 0x03, uint8_t(microsecondsPerCrotchet >> 16), uint8_t(microsecondsPerCrotchet >> 8),
          uint8_t(microsecondsPerCrotchet)};
}

// One note of key `key` (flute, program 73) from `onSeconds` to `offSeconds` at 120 crotchets a
// minute and 480 ticks a crotchet.
inline Bytes Note(double onSeconds, double offSeconds, int key = 69) {
  // 480 ticks at two crotchets a second make 960 a second, so 0.5 s is tick 480. No tempo event is
  // written, as 120 is the MIDI default. The end must not precede the start, since the unsigned
  // difference would wrap.
  const uint32_t on = uint32_t(onSeconds * 960 + 0.5), off = uint32_t(offSeconds * 960 + 0.5);
  return File({Track({{0, {0xC0, 73}}, {on, {0x90, uint8_t(key), 100}}, {off - on, {0x80, uint8_t(key), 0}}})});
}

inline std::filesystem::path Write(const std::filesystem::path& path, const Bytes& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The six functions of build/bin/libtambrel.so, loaded once for the test program.
struct Module {
  TambrelInitialiseFn Initialise = nullptr;
  TambrelCaptureFn Capture = nullptr;
  TambrelFlagFn IsRunning = nullptr, CancelSave = nullptr, Finalise = nullptr;
  TambrelErrorMessageFn GetErrorMessage = nullptr;
  bool loaded = false;
};

inline std::string LibraryPath() { return std::string(KANTELO_BUILD_DIR) + "/bin/libtambrel.so"; }

inline const Module& Tambrel() {
  // Bound on the first call and kept, a failure included. The handle is never closed, so the
  // pointers stay valid.
  static const Module module = [] {
    Module m;
    void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return m;
    m.Initialise = reinterpret_cast<TambrelInitialiseFn>(dlsym(handle, "Initialise"));
    m.Capture = reinterpret_cast<TambrelCaptureFn>(dlsym(handle, "Capture"));
    m.IsRunning = reinterpret_cast<TambrelFlagFn>(dlsym(handle, "IsRunning"));
    m.CancelSave = reinterpret_cast<TambrelFlagFn>(dlsym(handle, "CancelSave"));
    m.Finalise = reinterpret_cast<TambrelFlagFn>(dlsym(handle, "Finalise"));
    m.GetErrorMessage = reinterpret_cast<TambrelErrorMessageFn>(dlsym(handle, "GetErrorMessage"));
    m.loaded = m.Initialise && m.Capture && m.IsRunning && m.CancelSave && m.Finalise && m.GetErrorMessage;
    return m;
  }();
  return module;
}

// What a program (started without a shell) writes to its standard output; empty when it fails.
inline std::string Output(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  if (arguments.empty() || pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or the read loop would never see the end of the output.
  close(pipeEnds[1]);
  std::string out;
  char chunk[4096];
  // Reads to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; started == 0 && (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

// Needs Tambrel().loaded, as the function pointer is otherwise null. A null text reads as empty.
inline std::wstring ErrorText() {
  const wchar_t* text = Tambrel().GetErrorMessage();
  return text ? text : L"";
}

}  // namespace songfiles
