/*
 * Works out per-user folders from the environment afresh on each call, each function building on
 * the one before; no folder is created here.
 */
#include "host/core/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  // `fallback` must be relative, since joining an absolute path with / would discard the home
  // folder.
  return HomeFolder() / fallback;
}

std::filesystem::path MakerDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share") / "Orvenda"; }

std::filesystem::path MusicPagesFolder() { return MakerDataFolder() / "DadodOdava_v5"; }

}  // namespace host
