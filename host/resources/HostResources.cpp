/*
 * Finds the resources folder and serves message texts and raw resource bytes from it. Message
 * texts pass through a catalogue read into memory on first use, while other types are read from
 * disk on each call. One mutex guards the folder override, the catalogue and its loaded flag. It
 * is not recursive, so the functions ending in Locked expect it held, and GetResourceBytes takes
 * no lock but relies on the public functions it calls.
 */
#include "host/resources/HostResources.h"

#include <fstream>
#include <map>
#include <mutex>

#include "host/core/Utf8.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::mutex g_lock;
fs::path g_resourcesOverride;
bool g_catalogueLoaded = false;
std::map<int, std::string> g_catalogue;

// Catalogue lines: a message number, a tab, the text. '#' starts a comment line; in the text
// \n, \t and \\ stand for a line end, a tab and a backslash.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      // Another escaped character loses its backslash, so \q becomes q; a backslash that ends the
      // text is kept.
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

fs::path ResourcesFolderLocked() {
  if (!g_resourcesOverride.empty()) return g_resourcesOverride;
  return ApplicationFolder() / "Resources";
}

// Nine digits at most keep the value inside an int. Empty text and a lone minus fail, leaving
// number untouched.
bool ParseNumber(const std::string& text, int& number) {
  size_t i = text[0] == '-' ? 1 : 0;
  if (i >= text.size() || text.size() - i > 9) return false;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  number = text[0] == '-' ? -value : value;
  return true;
}

void LoadCatalogueLocked() {
  if (g_catalogueLoaded) return;
  // Set before reading, so a missing file counts as an empty catalogue and is not tried again
  // until SetResourcesFolder clears the flag.
  g_catalogueLoaded = true;
  std::ifstream in(ResourcesFolderLocked() / "Messages.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    int number = 0;
    if (tab == std::string::npos || tab == 0 || !ParseNumber(line.substr(0, tab), number)) continue;
    // A number that occurs twice keeps its last text.
    g_catalogue[number] = Unescape(line.substr(tab + 1));
  }
}

std::string TypeFolderName(OSType type) {
  std::string name;
  // The high byte comes first: 0x41424320 gives "ABC " and, once trailing blanks go, the folder
  // "ABC".
  for (int shift = 24; shift >= 0; shift -= 8) name += char((type >> shift) & 0xff);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

fs::path ApplicationFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path ResourcesFolder() {
  std::lock_guard<std::mutex> guard(g_lock);
  return ResourcesFolderLocked();
}

void SetResourcesFolder(const fs::path& folder) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_resourcesOverride = folder;
  g_catalogueLoaded = false;
  g_catalogue.clear();
}

bool MessageText(int number, std::string& utf8) {
  std::lock_guard<std::mutex> guard(g_lock);
  LoadCatalogueLocked();
  auto it = g_catalogue.find(number);
  if (it == g_catalogue.end()) return false;
  utf8 = it->second;
  return true;
}

bool GetResourceBytes(OSType type, int number, std::vector<uint8_t>& bytes) {
  if (type == FOUR_CHAR_CODE("STR ")) {
    std::string text;
    if (!MessageText(number, text)) return false;
    // The cut at 255 lets the length fit the single leading byte.
    size_t n = Utf8CutLength(text.data(), text.size(), 255);
    bytes.assign(1, uint8_t(n));
    bytes.insert(bytes.end(), text.begin(), text.begin() + long(n));
    return true;
  }
  std::ifstream in(ResourcesFolder() / "rsrc" / TypeFolderName(type) / std::to_string(number), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace host
