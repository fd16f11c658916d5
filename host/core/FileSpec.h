// File specifications (FSSpec): a volume, a parent folder id and a leaf name of at most 63
// bytes, the form in which Apple events and drags hand files over. Here a folder id stands for a
// folder path this process has seen: every folder gets its id the first time a path inside it is
// made into an FSSpec, and keeps it while the process runs. A leaf name longer than 63
// bytes is shortened with a unique mark ("Start of the name#1F.tif") that maps back to the real
// name. Paths are UTF-8 POSIX paths. Thread-safe.
#pragma once
#include <cstdint>
#include <string>

#include "host/core/MacTypes.h"

#pragma pack(push, 2)
struct FSSpec {
  int16_t vRefNum = 0;
  int32_t parID = 0;
  Str63 name = {0};  // length byte, then the UTF-8 leaf name
};
#pragma pack(pop)
typedef FSSpec* FSSpecPtr;
static_assert(sizeof(FSSpec) == 70, "an FSSpec is 70 bytes");

// A file-system reference of 80 bytes, the form in which a loaded component names a folder to
// the program: the absolute UTF-8 POSIX path, zero-terminated, so it needs no table shared
// between the component and the program. A path of 80 bytes or more has no FSRef.
struct FSRef {
  char hidden[80] = {0};
};
static_assert(sizeof(FSRef) == 80, "an FSRef is 80 bytes");

enum : OSErr {
  nsvErr = -35,     // no such volume
  bdNamErr = -37,   // bad file name
  dirNFErr = -120,  // folder not found
};

namespace host {

// The one volume of the host file system.
constexpr int16_t kHostVolumeRefNum = -100;
// The parent id of the root folder "/" (the root itself has an empty name).
constexpr int32_t kRootParentID = 1;

// The FSSpec of an absolute path (made lexically normal, symbolic links kept). paramErr
// for an empty or relative path or one holding a NUL byte. The FSSpec is filled also when
// nothing exists at the path; the result is then fnfErr.
OSErr FSSpecFromPath(const std::string& posixPath, FSSpec* out);

// The path an FSSpec stands for: nsvErr for another volume, dirNFErr for a folder id this
// process never gave out, bdNamErr for a name that is not a leaf name ("", ".", "..", holding '/'
// or NUL; the root's own FSSpec excepted). Whether the file exists is not checked.
OSErr PathFromFSSpec(const FSSpec& spec, std::string* out);

// The FSRef of an absolute path: paramErr for an empty or relative path or one of 80 bytes or
// more (the FSRef is then emptied).
inline OSErr FSRefFromPath(const std::string& posixPath, FSRef* out) {
  *out = FSRef{};
  if (posixPath.empty() || posixPath[0] != '/' || posixPath.size() >= sizeof out->hidden ||
      posixPath.find('\0') != std::string::npos)
    return paramErr;
  posixPath.copy(out->hidden, posixPath.size());
  return noErr;
}

// The path an FSRef holds: paramErr when it holds none (empty, relative or unterminated).
inline OSErr PathFromFSRef(const FSRef& ref, std::string* out) {
  size_t n = 0;
  while (n < sizeof ref.hidden && ref.hidden[n]) ++n;
  if (n == 0 || n == sizeof ref.hidden || ref.hidden[0] != '/') return paramErr;
  out->assign(ref.hidden, n);
  return noErr;
}

}  // namespace host
