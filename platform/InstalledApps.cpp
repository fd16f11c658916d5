/*
 * Searches desktop entry files for one that claims a four-character signature and returns its
 * program, arguments and version. The folders come from the environment; each is walked with its
 * subfolders, its entries are sorted by path, and the first one that both matches and names a
 * program wins. A folder that cannot be opened gives no entries, and the search goes on to the
 * next.
 */
#include "platform/InstalledApps.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string signatureText(OSType creator) {
  std::string s(4, ' ');
  // The highest byte is the first letter: 0x514E5A4C gives "QNZL".
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((creator >> (24 - 8 * i)) & 0xFF);
  return s;
}

// The folders holding desktop entries, in the order they are searched.
std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An unset or relative XDG_DATA_HOME falls back to HOME; without either, no user folder is
  // searched.
  if (dataHome && dataHome[0] == '/') folders.push_back(fs::path(dataHome) / "applications");
  else if (home && home[0]) folders.push_back(fs::path(home) / ".local/share/applications");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= dirs.size()) {
    // The last folder has no colon after it, so the end is capped at the length: "/a:/b" gives
    // ends 2 and 5, and start = 6 then stops the loop.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    // Relative entries are not valid in the list and are passed over.
    if (!dir.empty() && dir[0] == '/') folders.push_back(fs::path(dir) / "applications");
    start = end + 1;
  }
  return folders;
}

// The words of an Exec value: double-quoted words keep their spaces, a backslash quotes the next
// character inside quotes; field codes (%f, %F, %u, %U ...) are dropped and %% becomes %.
std::vector<std::string> execWords(const std::string& value) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '\\' && i + 1 < value.size()) word += value[++i];
      else if (c == '"') quoted = false;
      else word += c;
    } else if (c == '"') {
      // Setting inWord as well makes an empty pair of quotes count as a word, so an empty argument
      // is kept.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  std::vector<std::string> kept;
  for (std::string& w : words) {
    // A field code is dropped only when it is a whole word; in "--file=%f" it stays.
    if (w.size() == 2 && w[0] == '%' && w[1] != '%') continue;
    // Searching on from at + 1 steps over the percent sign just kept, so "%%%%" becomes "%%" and
    // not "%".
    for (size_t at = w.find("%%"); at != std::string::npos; at = w.find("%%", at + 1)) w.erase(at, 1);
    kept.push_back(w);
  }
  return kept;
}

// Reads the [Desktop Entry] group of a file: true when it claims `signature` and names a program.
bool readEntry(const fs::path& file, const std::string& signature, InstalledApplication* out) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line, exec, claimed, version;
  bool inGroup = false;
  while (std::getline(in, line)) {
    // Files with CR LF line endings would otherwise fail the group and signature comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only leading spaces are trimmed from the value, so a signature that ends in a space can
    // still match.
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Exec") exec = value;
    else if (key == "X-Kantelo-Signature") claimed = value;
    else if (key == "X-Kantelo-Version") version = value;
  }
  if (claimed != signature) return false;
  std::vector<std::string> words = execWords(exec);
  if (words.empty()) return false;
  out->desktopFile = file.string();
  out->program = words[0];
  out->arguments.assign(words.begin() + 1, words.end());
  out->version = 0.0;
  double v = 0.0;
  // Parsing ignores the locale and stops at the first character that does not fit, so "2.5b" reads
  // as 2.5; an empty text is an error and leaves 0.
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), v);
  if (error == std::errc() && v > 0) out->version = v;
  (void)end;
  return true;
}

}  // namespace

OSErr GetFSSpecFromAppCreator(OSType creator, InstalledApplication* application) {
  const std::string signature = signatureText(creator);
  for (const fs::path& folder : applicationFolders()) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
      if (it->path().extension() == ".desktop" && it->is_regular_file(error)) entries.push_back(it->path());
    // Directory iteration has no set order; sorting makes the choice between two claimants
    // repeatable.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      InstalledApplication found;
      if (readEntry(entry, signature, &found)) {
        // A null pointer asks only whether such an application exists.
        if (application) *application = found;
        return noErr;
      }
    }
  }
  return fnfErr;
}
