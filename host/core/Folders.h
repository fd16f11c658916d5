// The per-user folders the program keeps its data in, from the XDG base-folder variables.
#pragma once
#include <filesystem>

namespace host {

// The user's home folder: $HOME when it holds an absolute path, else the account's.
std::filesystem::path HomeFolder();

// An XDG base folder: the variable when it holds an absolute path, else the home folder +
// `fallback` (XdgFolder("XDG_CONFIG_HOME", ".config")).
std::filesystem::path XdgFolder(const char* variable, const char* fallback);

// The maker's folder inside the user's data folder ($XDG_DATA_HOME/Orvenda) and the music-pages
// folder inside that.
std::filesystem::path MakerDataFolder();
std::filesystem::path MusicPagesFolder();

}  // namespace host
