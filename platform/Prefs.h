// Registry-style preferences of the program: string and integer values under text keys, kept for
// the current user in one file, $XDG_CONFIG_HOME/Orvenda/Kantelo.prefs ($XDG_CONFIG_HOME defaults
// to ~/.config).
//
// A key is the value name, a full stop and `regSuffix` (which OpenOMKey empties), so the value
// "Auto rotate" is kept under "Auto rotate.". Strings and integers are kept with their type; a
// value read with the other type's call counts as missing. Booleans are stored by the callers as
// the strings "True" and "False".
//
// The file is UTF-8 text, one value a line, read whole on first use:
//   Kantelo preferences 1            (first line; a file without it is ignored whole)
//   s<TAB>key<TAB>text               a string value
//   i<TAB>key<TAB>decimal number     a 32-bit integer value
// In keys and texts a backslash, tab, line feed and carriage return are written \\ \t \n \r.
// A line that does not parse is skipped. Every set writes the whole file again at once, through a
// temporary file in the same folder that is renamed over the old one, so the file on disc is
// always either the old or the new whole.
//
// The user flag of the calls chooses between the current user and any user on the original
// system; both are the one per-user file here. The key handle is ignored.
//
// Main thread only: the string result buffer is shared.
#pragma once
#include <cstdint>
#include <string>

typedef void* HKEY;

constexpr int kRegSuffixUnits = 64;
constexpr int kRegKeyUnits = 256;        // longest key, with the terminator
constexpr int kRegStringUnits = 512;     // ReadRegString's buffer, with the terminator

extern char16_t regSuffix[kRegSuffixUnits];

// Empties regSuffix; both arguments are ignored. Always true.
bool OpenOMKey(const char16_t* name, int flag);

// The stored string copied into this function's buffer (at most 511 units; the next call
// replaces it), or `defaultValue` itself when no string is stored.
const char16_t* ReadRegString(HKEY key, const char16_t* name, const char16_t* defaultValue, bool user);
// Stores the string and writes the preferences file at once.
void SetRegString(HKEY key, const char16_t* name, const char16_t* value, bool user);
// The stored integer, or `defaultValue` when none is stored.
int32_t ReadRegInt(HKEY key, const char16_t* name, int32_t defaultValue, bool user);
// Stores the integer and writes the preferences file at once.
void SetRegInt(HKEY key, const char16_t* name, int32_t value, bool user);

// True when the system's feature query reports a major version above 9 and a minor version
// above 6. It no longer chooses anything: every value lives in the per-user file.
bool MacOSIsLion();

// Binary values are not supported: these do nothing.
void GetRegistryData();
void ReadRegBytes(HKEY key, const char16_t* name, void* data, int32_t* size, bool user);
void SetRegBytes(HKEY key, const char16_t* name, const void* data, int32_t size, bool user);

// The preferences file in use (UTF-8 path).
std::string Prefs_FilePath();
// Forgets the values read so far; the next call reads the file again (a new run of the program
// sees the file as it is on disc).
void Prefs_Forget();
