// The page reader's data files in the resources folder ("XxXData", "Notation", "TextChrs"): read
// whole into memory and taken apart with every count, size and offset checked against what the
// file holds, so that a damaged copy is refused instead of read past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Message shown when a data file is damaged: it is then treated as missing.
constexpr int kMessageDamagedDataFile = 684;
constexpr int kMessageNoRecognitionMemory = 455;

enum class DataFileRead { Missing, Unopenable, Read };

// Reads the resources file `leaf` whole. Missing: no such file (nothing shown). Unopenable: the
// file is there but could not be opened or read (message 661 with its path shown).
DataFileRead ReadResourceFile(const char16_t* leaf, std::vector<uint8_t>& bytes);

// Writes `bytes` as the file `path` (a program path) and gives it `fileType`; false on failure.
bool WriteDataFile(const char16_t* path, const std::vector<uint8_t>& bytes, int fileType);

// Shows that the resources file `leaf` is damaged and is not used.
void ReportDamagedDataFile(const char16_t* leaf);

// Little-endian reading from a byte block. A read past the end yields 0 and clears ok() for
// good, so a parser checks once at the points where it decides.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? size_ - pos_ : 0; }
  size_t pos() const { return pos_; }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // The next n bytes, or null (and not ok) when fewer are left.
  const uint8_t* take(size_t n);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Little-endian values in a byte block.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
