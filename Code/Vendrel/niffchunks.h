// The chunk length table of a NIFF 6b file: each chunk id with the length of its fixed part (-1:
// the chunk has no fixed part, only variable data). Every file stores it in this order in its
// "clt " chunk; the engine's NIFF writer and the program's NIFF export both write it from here.
#pragma once
#include <cstdint>

struct NiffChunkLength {
  char id[5];
  int32_t length;
};
constexpr int kNiffChunkLengthCount = 73;
extern const NiffChunkLength kNiffChunkLengths[kNiffChunkLengthCount];
// The fixed length of chunk `id` from the table; false when the table does not name it.
bool NiffChunkFixedLength(const char* id, int32_t& length);
