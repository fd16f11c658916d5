// Test support: every test program runs with HOME and the XDG folders pointing into a
// temporary folder of its own, so no test touches a person's real files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testenv {

// The temporary folder made for this test program (removed when the program ends).
const std::filesystem::path& Root();

// A fresh, empty folder below Root() for one test.
std::filesystem::path MakeTempFolder(const std::string& hint);

// Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR below Root().
void Install();

// Removes Root() and everything in it.
void Remove();

// Runs a program with its arguments (no shell) and returns its exit status (-1 when it could
// not be started or did not end normally).
int RunProgram(const std::vector<std::string>& arguments);

// Whether xmllint (--nonet) finds a MusicXML file valid against the committed partwise DTD of
// the version ("1.0" or "1.1", tests/data/musicxml); a catalogue written into `folder` maps the
// DOCTYPE's address to it, so nothing is fetched.
bool ValidMusicXml(const std::filesystem::path& file, const char* version, const std::filesystem::path& folder);

// `name` with every character that is not a letter or a digit made '_': a test parameter's name
// as GoogleTest accepts it.
inline std::string ParamName(std::string name) {
  for (char& ch : name)
    if (!(ch >= 'a' && ch <= 'z') && !(ch >= 'A' && ch <= 'Z') && !(ch >= '0' && ch <= '9')) ch = '_';
  return name;
}

}  // namespace testenv
