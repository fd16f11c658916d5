/*
 * Looks the soundfont up on disk and keeps the answer, even an empty one, until it is forgotten.
 */
#include "Code/Tambrel/SoundFontPath.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  // The error_code overload turns a failed lookup into false instead of an exception.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::optional<std::string>& Kept() {
  static std::optional<std::string> kept;
  return kept;
}

}  // namespace

std::string FindSoundFont() {
  // A name that is set but missing gives an empty path; the list below is not tried.
  if (const char* named = std::getenv("KANTELO_SOUNDFONT"); named && *named)
    return IsFile(named) ? std::string(named) : std::string();
  static const char* const kDebianSoundFonts[] = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
  };
  for (const char* path : kDebianSoundFonts)
    if (IsFile(path)) return path;
  return {};
}

const std::string& SoundFontPath() {
  std::optional<std::string>& kept = Kept();
  if (!kept) kept = FindSoundFont();
  return *kept;
}

void ForgetSoundFontPath() { Kept().reset(); }
