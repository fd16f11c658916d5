// Shared pieces of the platform file suites: program paths of temporary files and whole-file
// reads and writes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace platformtest {

// The program path of a POSIX path.
inline std::u16string ProgramPath(const std::filesystem::path& posix) {
  char16_t out[kProgramPathBuffer];
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), out, kProgramPathBuffer), noErr);
  return out;
}

// The POSIX path of a program path.
inline std::string PosixPath(const std::u16string& path) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(path.c_str(), out);
  return out;
}

inline std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace platformtest
