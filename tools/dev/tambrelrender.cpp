// tambrelrender MIDI OUT: renders the Standard MIDI file MIDI into the sound file OUT (AIFF, or
// Ogg Vorbis for a name ending in .ogg) through the audio module libtambrel.so beside this
// program, calling its six functions as the program's audio export does. Exit 0 when written,
// 1 with the module's text when it failed, 2 for wrong arguments.
//
// tambrelrender --bench [FOLDER]: renders every .mid file of FOLDER (default: the MIDI files
// committed with the test pages) into AIFF and Ogg Vorbis in a temporary folder and prints per
// piece the seconds of music, the seconds of music rendered per second of rendering (the export
// expects 10 or more), the AIFF and Ogg sizes, and at the end the peak memory.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Code/Tambrel/TambrelInterface.h"

namespace fs = std::filesystem;

namespace {

struct Module {
  TambrelInitialiseFn Initialise = nullptr;
  TambrelFlagFn Finalise = nullptr;
  TambrelCaptureFn Capture = nullptr;
  TambrelFlagFn IsRunning = nullptr, CancelSave = nullptr;
  TambrelErrorMessageFn GetErrorMessage = nullptr;
};

fs::path ProgramFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

bool Load(Module& m) {
  const fs::path library = ProgramFolder() / "libtambrel.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "tambrelrender: %s\n", dlerror());
    return false;
  }
  const std::pair<const char*, void**> names[] = {
      {"Initialise", reinterpret_cast<void**>(&m.Initialise)}, {"Finalise", reinterpret_cast<void**>(&m.Finalise)},
      {"Capture", reinterpret_cast<void**>(&m.Capture)},       {"IsRunning", reinterpret_cast<void**>(&m.IsRunning)},
      {"CancelSave", reinterpret_cast<void**>(&m.CancelSave)},
      {"GetErrorMessage", reinterpret_cast<void**>(&m.GetErrorMessage)}};
  for (const auto& [name, slot] : names) {
    *slot = dlsym(handle, name);
    if (!*slot) {
      std::fprintf(stderr, "tambrelrender: %s has no function %s\n", library.c_str(), name);
      return false;
    }
  }
  return true;
}

// Renders `midi` into `out`; the seconds of sound rendered, or -1 with the module's text printed.
double Render(const Module& m, const fs::path& midi, const fs::path& out) {
  const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
  double seconds = -1;
  if (m.Initialise(midi.c_str(), folder.c_str(), out.filename().c_str())) seconds = m.Capture();
  if (seconds >= 0)
    while (m.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool finalised = m.Finalise();
  if (seconds >= 0 && finalised) return seconds;
  const wchar_t* text = m.GetErrorMessage();
  std::fprintf(stderr, "tambrelrender: %s: %ls\n", midi.c_str(), text ? text : L"failed");
  return -1;
}

int Bench(const Module& m, const fs::path& folder) {
  std::vector<fs::path> pieces;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file() && it->path().extension() == ".mid") pieces.push_back(it->path());
  std::sort(pieces.begin(), pieces.end());
  if (pieces.empty()) {
    std::fprintf(stderr, "tambrelrender: no .mid files in %s\n", folder.c_str());
    return 1;
  }
  const fs::path scratch = fs::temp_directory_path() / ("tambrelrender-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::printf("%-22s %9s %11s %11s %11s %11s\n", "piece", "music s", "AIFF x real", "Ogg x real", "AIFF bytes",
              "Ogg bytes");
  int failures = 0;
  for (const fs::path& piece : pieces) {
    double speed[2] = {0, 0}, music = 0;
    uintmax_t bytes[2] = {0, 0};
    const char* extensions[2] = {".aiff", ".ogg"};
    for (int i = 0; i < 2; ++i) {
      const fs::path out = scratch / (piece.stem().string() + extensions[i]);
      const auto start = std::chrono::steady_clock::now();
      music = Render(m, piece, out);
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (music < 0) {
        ++failures;
        continue;
      }
      speed[i] = music / took;
      bytes[i] = fs::file_size(out, error);
    }
    std::printf("%-22s %9.1f %11.1f %11.1f %11ju %11ju\n", piece.stem().c_str(), music, speed[0], speed[1], bytes[0],
                bytes[1]);
  }
  fs::remove_all(scratch, error);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bench = argc >= 2 && std::string(argv[1]) == "--bench";
  if ((bench && argc > 3) || (!bench && argc != 3)) {
    std::fprintf(stderr, "usage: tambrelrender MIDI OUT | tambrelrender --bench [FOLDER]\n");
    return 2;
  }
  Module module;
  if (!Load(module)) return 1;
  if (bench) return Bench(module, argc == 3 ? fs::path(argv[2]) : fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages");
  return Render(module, argv[1], argv[2]) >= 0 ? 0 : 1;
}
