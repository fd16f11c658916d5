#include "support/TestEnv.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
  fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
}

void Remove() {
  std::error_code ec;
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

bool ValidMusicXml(const std::filesystem::path& file, const char* version, const std::filesystem::path& folder) {
  const std::filesystem::path dtd = std::filesystem::path(KANTELO_TEST_DATA_DIR) / "musicxml" / version / "partwise.dtd";
  const std::filesystem::path catalog = folder / "catalog.xml";
  std::ofstream(catalog) << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
                            "<system systemId=\"http://www.musicxml.org/dtds/partwise.dtd\" uri=\"file://"
                         << dtd.string() << "\"/></catalog>\n";
  setenv("XML_CATALOG_FILES", catalog.c_str(), 1);
  const int lint = RunProgram({"/usr/bin/xmllint", "--nonet", "--noout", "--dtdvalid", dtd.string(), file.string()});
  unsetenv("XML_CATALOG_FILES");
  return lint == 0;
}

}  // namespace testenv
