/*
 * Gives a test program a private home folder and runs outside programs for it. Install makes the
 * root folder and must come before MakeTempFolder, which builds below the shared g_root and
 * numbers its folders so that equal hints never collide. Remove deletes the whole tree.
 */
#include "support/TestEnv.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testenv {

namespace {
fs::path g_root;
int g_counter = 0;
}  // namespace

const fs::path& Root() { return g_root; }

fs::path MakeTempFolder(const std::string& hint) {
  fs::path p = g_root / "tmp" / (hint + "-" + std::to_string(++g_counter));
  fs::create_directories(p);
  return p;
}

void Install() {
  std::string templ = (fs::temp_directory_path() / "kantelo-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
  // Read only now, because mkdtemp replaces the X characters in place.
  g_root = templ;
  const struct { const char* name; const char* sub; } vars[] = {
      {"HOME", "home"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_RUNTIME_DIR", "run"},
  };
  for (const auto& v : vars) {
    fs::path p = g_root / v.sub;
    fs::create_directories(p);
    setenv(v.name, p.c_str(), 1);
  }
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
}

void Remove() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing.
  if (!g_root.empty()) fs::remove_all(g_root, ec);
}

int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testenv
