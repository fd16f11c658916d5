// The program path of a POSIX path, for the tests that hand files to the open queue.
#pragma once
#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace pagestest {

inline std::u16string ProgramPath(const std::filesystem::path& posix) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(posix.c_str(), out, kProgramPathBuffer);
  return out;
}

}  // namespace pagestest
