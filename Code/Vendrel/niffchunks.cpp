/*
 * Holds the NIFF chunk length table and looks up a chunk's fixed length in it by a linear search.
 */
#include "niffchunks.h"

#include <cstring>

// Entries are in byte order of their ids, capitals first. Keep the count constant in step: too
// many entries do not compile, while too few leave blank ones at the end.
const NiffChunkLength kNiffChunkLengths[kNiffChunkLengthCount] = {
    {"IART", -1}, {"ICMT", -1}, {"ICOP", -1}, {"ICRD", -1}, {"IDIM", -1}, {"IDPI", -1}, {"IMED", -1},
    {"ISBJ", -1}, {"ISFT", -1}, {"ISRC", -1}, {"ISRF", -1}, {"acdl", 1},  {"altg", 5},  {"arpg", 1},
    {"artc", 2},  {"augd", 0},  {"barl", 4},  {"beam", 2},  {"chrd", 4},  {"clef", 3},  {"clt ", -1},
    {"cstg", 2},  {"dflt", 14}, {"dynm", 1},  {"epsg", -1}, {"figb", 4},  {"fing", 1},  {"fntd", 11},
    {"font", 7},  {"glis", 0},  {"gtgr", 6},  {"gttb", 2},  {"harp", 4},  {"hrpn", 1},  {"keyn", 1},
    {"keys", 1},  {"line", 1},  {"lyrc", 5},  {"meas", 9},  {"midi", -1}, {"nnfo", 14}, {"note", 6},
    {"octv", 7},  {"ornm", 2},  {"part", 14}, {"pdlo", 1},  {"pdlp", 1},  {"pghd", 0},  {"port", 0},
    {"pren", 1},  {"pst1", -1}, {"pst3", -1}, {"rept", 3},  {"rest", 6},  {"rhrs", 5},  {"slur", 0},
    {"ssep", 1},  {"stbl", -1}, {"stem", 0},  {"stfg", 5},  {"sthd", 0},  {"syhd", 0},  {"taga", 0},
    {"tagi", 0},  {"text", 4},  {"tie ", 0},  {"time", 2},  {"timn", 1},  {"tmlo", 2},  {"tmpn", 1},
    {"tmpo", 10}, {"tmsl", 5},  {"tupl", 0},
};

bool NiffChunkFixedLength(const char* id, int32_t& length) {
  for (const NiffChunkLength& entry : kNiffChunkLengths) {
    // Exactly four bytes are compared, so id needs no terminator, but a shorter name must be
    // padded, as in "tie ". On a miss length is left untouched.
    if (std::memcmp(entry.id, id, 4) == 0) {
      length = entry.length;
      return true;
    }
  }
  return false;
}
