/*
 * Keeps typed settings in a map in memory and mirrors that map to one text file. The read and set
 * calls build their key with MakeKey and go through Load, which fills the map from disc the first
 * time only. A set replaces one entry and has Save write the whole map out again, so the map must
 * be loaded before it is changed. Escape and Unescape keep tabs and line ends out of the stored
 * fields, which lets ParseLine split a line at its tabs.
 */
#include "platform/Prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "host/core/Toolbox.h"
#include "host/core/Folders.h"
#include "host/core/Utf8.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

// Zero-initialised, so keys already end in a bare full stop before OpenOMKey has run.
char16_t regSuffix[kRegSuffixUnits];

namespace {

// Save writes this line and Load compares it exactly, so changing the text makes existing
// preference files count as empty.
constexpr const char* kHeader = "Kantelo preferences 1";

// isString tells which of text and number counts; the other keeps its default.
struct Value {
  bool isString = false;
  std::u16string text;
  int32_t number = 0;
};

// Keys in UTF-8, so the file lists them in a stable order.
std::map<std::string, Value> g_values;
// Also true after a failed read; it means that loading was tried, not that values were found.
bool g_loaded = false;

// Works byte by byte on UTF-8, which is harmless because the bytes of multi-byte characters are
// 0x80 or above and cannot equal these ASCII characters. A tab between a and b becomes the four
// characters a\tb.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// On false, out holds whatever was decoded up to the bad escape, so callers drop it.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps to the character after the backslash; a backslash ending the text has none and makes
    // the line invalid.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  // strtoll reports overflow only through errno and does not clear it on success, so an older
  // error would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be used up and fit 32 bits: "12x" stops at the x, and 3000000000 parses
  // but exceeds INT32_MAX.
  if (errno != 0 || end == nullptr || *end != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = int32_t(parsed);
  return true;
}

// Reads one line "type TAB key TAB value"; false when it does not parse.
bool ParseLine(const std::string& line, std::string& key, Value& value) {
  size_t first = line.find('\t');
  if (first == std::string::npos) return false;
  size_t second = line.find('\t', first + 1);
  // Exactly two tabs are accepted. Tabs inside keys and texts are written escaped, so a third one
  // cannot come from Save.
  if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos) return false;
  std::string type = line.substr(0, first);
  std::string rawValue;
  if (!Unescape(line.substr(first + 1, second - first - 1), key) || key.empty()) return false;
  if (!Unescape(line.substr(second + 1), rawValue)) return false;
  std::u16string checkKey;
  // Only the success of the decoding matters here; the map keeps the key as bytes.
  if (!DecodeBytes(key.data(), key.size(), -1, checkKey)) return false;
  if (type == "s") {
    value.isString = true;
    return DecodeBytes(rawValue.data(), rawValue.size(), -1, value.text);
  }
  if (type == "i") {
    value.isString = false;
    return ParseInt(rawValue, value.number);
  }
  return false;
}

void Load() {
  if (g_loaded) return;
  // Set before the file is opened, so a missing or foreign file is not tried again on each call
  // until Prefs_Forget.
  g_loaded = true;
  g_values.clear();
  std::ifstream in(Prefs_FilePath(), std::ios::binary);
  if (!in) return;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return;  // not our file: every value is missing
  while (std::getline(in, line)) {
    std::string key;
    Value value;
    // When a key occurs twice, the later line wins.
    if (ParseLine(line, key, value)) g_values[key] = value;
  }
}

// Writes every value to a temporary file beside the preferences file and renames it over the
// old one, so the file on disc is always whole. Failures leave the old file as it was.
void Save() {
  fs::path file = Prefs_FilePath();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ostringstream text;
  text << kHeader << '\n';
  for (const auto& [key, value] : g_values) {
    if (value.isString)
      text << "s\t" << Escape(key) << '\t' << Escape(host::Utf16ToUtf8(value.text)) << '\n';
    else
      text << "i\t" << Escape(key) << '\t' << value.number << '\n';
  }
  std::string bytes = text.str();
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp replaces the six X's with a unique ending and creates the file. Being in the same
  // folder keeps the rename within one file system.
  int fd = mkstemp(temporary.data());
  if (fd < 0) return;
  size_t written = 0;
  // write may take only part of the bytes, so the loop continues from where it stopped and retries
  // after a signal.
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  // The data must reach the disc before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = written == bytes.size() && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return;
  }
  // Make the rename itself durable.
  int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

// The key of a value name: "%s.%s" of the name and regSuffix, at most 255 units, in UTF-8.
std::string MakeKey(const char16_t* name) {
  char16_t key[kRegKeyUnits];
  _Uni_sprintf(key, kRegKeyUnits, u"%s.%s", name != nullptr ? name : u"", regSuffix);
  return host::Utf16ToUtf8(key);
}

}  // namespace

bool OpenOMKey(const char16_t*, int) {
  regSuffix[0] = 0;
  return true;
}

const char16_t* ReadRegString(HKEY, const char16_t* name, const char16_t* defaultValue, bool) {
  static char16_t buffer[kRegStringUnits];
  Load();
  auto it = g_values.find(MakeKey(name));
  if (it == g_values.end() || !it->second.isString) return defaultValue;
  const std::u16string& text = it->second.text;
  // Leaves room for the terminator: a stored text of 600 units is returned as its first 511, while
  // the map keeps all 600.
  size_t n = std::min<size_t>(text.size(), kRegStringUnits - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return buffer;
}

void SetRegString(HKEY, const char16_t* name, const char16_t* value, bool) {
  // Without this, a set made before any read would save a file holding only the new value.
  Load();
  Value stored;
  stored.isString = true;
  // Null is stored as an empty string, so a later read finds that string and does not return the
  // default.
  stored.text = value != nullptr ? value : u"";
  g_values[MakeKey(name)] = stored;
  Save();
}

int32_t ReadRegInt(HKEY, const char16_t* name, int32_t defaultValue, bool) {
  Load();
  auto it = g_values.find(MakeKey(name));
  if (it == g_values.end() || it->second.isString) return defaultValue;
  return it->second.number;
}

void SetRegInt(HKEY, const char16_t* name, int32_t value, bool) {
  Load();
  Value stored;
  stored.isString = false;
  stored.number = value;
  g_values[MakeKey(name)] = stored;
  Save();
}

// A failed query counts as 0 and so gives false. Version 10.7 passes, 10.6 does not.
bool MacOSIsLion() {
  long major = 0, minor = 0;
  if (Gestalt(FOUR_CHAR_CODE("sys1"), &major) != noErr) major = 0;
  if (Gestalt(FOUR_CHAR_CODE("sys2"), &minor) != noErr) minor = 0;
  return major > 9 && minor > 6;
}

void GetRegistryData() {}

void ReadRegBytes(HKEY, const char16_t*, void*, int32_t*, bool) {}

void SetRegBytes(HKEY, const char16_t*, const void*, int32_t, bool) {}

std::string Prefs_FilePath() {
  return (host::XdgFolder("XDG_CONFIG_HOME", ".config") / "Orvenda" / "Kantelo.prefs").string();
}

// Sets are saved at once, so only values whose save failed are lost here.
void Prefs_Forget() {
  g_values.clear();
  g_loaded = false;
}
