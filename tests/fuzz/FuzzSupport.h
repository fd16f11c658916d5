// Shared pieces of the fuzz targets: a temporary HOME and XDG folders for the whole run (no
// target touches a person's files), alerts recorded instead of printed, input written to a file
// for the readers that take a path, and an application folder holding a copy of the committed
// engine data for the engine's readers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// Sets up the temporary folders and the alert recorder once; later calls do nothing.
void Start();

// Writes the bytes as the whole file `path` (its folder is made when missing).
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

// A path below the run's temporary folder.
std::filesystem::path TempPath(const std::string& leaf);

// A program path (platform/Paths.h) for a POSIX path.
std::u16string ProgramPath(const std::filesystem::path& posix);

// The engine data folder of the run's application folder ("Resources/Vendrel" with the committed
// learned files, language data and user dictionary copied in), registered with the engine and
// set up by environ_init. The targets damage the copies one file at a time.
std::filesystem::path EngineFolder();

// For the targets whose input replaces one of two files of the engine data folder `sub`: the first
// byte chooses the file (even: `even`, odd: `odd`), the rest becomes its contents, and the other
// file gets its committed contents back. False for an empty input.
bool ReplaceOneOfTwo(const char* sub, const char* even, const char* odd, const uint8_t* data, size_t size);

}  // namespace fuzz
