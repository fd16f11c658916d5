/*
 * Builds one process-wide test environment that the inputs of a fuzz target share, and takes it
 * down at exit. Start puts the temporary folders in place before the program's paths are set up,
 * and EngineFolder calls Start itself, so a target may begin with either. Files stay on disk
 * between inputs, so the helpers overwrite or restore them.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <fstream>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "pages/PageStoreProvider.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Alerts are recorded and dropped, so that a reader's error message costs no output.
testenv::AlertRecorder* g_alerts = nullptr;

// Runs through atexit, so the recorder lives until the process ends normally.
void Stop() {
  delete g_alerts;
  g_alerts = nullptr;
  testenv::Remove();
}

}  // namespace

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  testenv::Install();
  std::atexit(Stop);
  g_alerts = new testenv::AlertRecorder(1);
  // Clearing on each alert keeps the list from growing over a long run.
  g_alerts->OnAlert([](const testenv::RecordedAlert&) { g_alerts->Clear(); });
  InitialiseProgramPaths();
  // The score file and file opening reach the page store through its hooks, as at start-up.
  ProvidePageStoreHooks();
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

fs::path TempPath(const std::string& leaf) { return testenv::Root() / "fuzz" / leaf; }

std::u16string ProgramPath(const fs::path& posix) {
  char16_t path[kProgramPathBuffer * 4];
  // The capacity is counted in char16_t units, not bytes. A path that cannot be converted gives an
  // empty string.
  if (Filename_PosixToSemiPosix(posix.string().c_str(), path, sizeof path / sizeof path[0]) != 0) return u"";
  return path;
}

fs::path EngineFolder() {
  static fs::path engine;
  if (!engine.empty()) return engine;
  Start();
  const fs::path app = testenv::Root() / "app";
  engine = app / "Resources" / "Vendrel";
  const fs::path committed = fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel";
  fs::create_directories(engine);
  fs::copy(committed, engine, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // environ_init is given the folder that getfpath reports, so the application folder is
  // registered first.
  getfpath_setappfolder(app.c_str());
  intmath_init();
  environ_guard([] { environ_init(getfpath_appenginefolder()); });
  return engine;
}

bool ReplaceOneOfTwo(const char* sub, const char* even, const char* odd, const uint8_t* data, size_t size) {
  if (size < 1) return false;
  const fs::path folder = EngineFolder() / sub;
  const fs::path committed = fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel" / sub;
  const bool first = (data[0] & 1) == 0;
  WriteFile(folder / (first ? even : odd), data + 1, size - 1);
  // An earlier input may have damaged this file. A first byte of 6 replaces `even` and restores
  // `odd`; 7 does the reverse.
  fs::copy_file(committed / (first ? odd : even), folder / (first ? odd : even), fs::copy_options::overwrite_existing);
  return true;
}

}  // namespace fuzz
