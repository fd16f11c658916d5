// The n-tuple notehead check: an 8 x 8 grey grid of a candidate, equalised in intensity, is
// described as runs of dark and light cells along every row and column, and compared with the
// example descriptions of a learned block from the file "Notation".
//
// Description (NodeShape): bytes 0-3 its total length (little-endian), 4 width, 5 height,
// 6 intensity, 7 spare, then the row lines (top first) and the column lines (left first). A line
// (NodeLine): byte 0 its length (4 + 4 x runs), 3 spare bytes, then 4-byte runs: colour (1 dark),
// centre (start + end) x 4, length (end - start) x 8, position (line index x 8).
//
// Character block: bytes 0-1 its length, 2 kind of block (255 music), 3 block kind, then items
// (tag, length counting tag and length byte, data) up to an end item (tag 0 and 3 spare bytes),
// then the example count and as many offsets of descriptions in the node area (32-bit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Item tags of a character block.
constexpr int kItemEnd = 0;
constexpr int kItemMusic = 3;
constexpr int kItemMovable = 4;
constexpr int kItemThreshold = 10;
// The "no bound" of a block without a threshold item, and the distance of a shape that cannot
// be compared.
constexpr int kNoBound = 65536;
// Runs one LINEDATA buffer holds: the run count, then four values a run.
constexpr int kLineDataRuns = 512;
constexpr int kLineDataWords = 1 + 4 * kLineDataRuns;

constexpr int kMessageNoMusicItem = 683;

inline uint8_t* charArea = nullptr;
inline int32_t sizeofCharArea = 0;
inline int32_t nCharBlocks = 0;
inline uint8_t* nodeArea = nullptr;
inline int32_t sizeofNodeArea = 0;
inline int32_t nNodeBlocks = 0;
// Entry 1: the intensity (percent) 8 x 8 notehead grids are equalised to before description.
inline int32_t Intensity[256] = {};

// Loads "Notation" when it exists. False when start-up must stop (the file cannot be opened, or
// memory runs out); a damaged file is reported and left unused.
bool createNewOMRSymbols();
bool loadNewDataFile();
enum class NotationLoad { Loaded, Damaged, NoMemory };
// Takes a classifier file's bytes apart (emptying the areas first); every block, item, example
// offset and description is checked to lie inside its area.
NotationLoad LoadNotationBytes(const uint8_t* data, size_t size);
// The areas and Intensity in the file's layout.
std::vector<uint8_t> NotationFileBytes();
// Development writer: "Notation" in the resources folder, file type 0xFFD. False on failure.
bool saveNewDataFile();
void freeNewOMRSymbols();

// Describes a grey grid into `out` (equalised to `target` first, or measured when target is -1).
// Returns 1.
int makeNTuples(uint8_t* grey, int w, int h, int target, uint8_t* out);

// The data of the block's first music item (two bytes into the item), or null after message 683.
const uint8_t* GetMusicBlock(int blockOffset);
// Certainty 0 to 100 of the description against the examples of the block at `blockOffset` in
// the character area; *cls receives the best class (0, 1 or 2).
int compareChars(int blockOffset, const uint8_t* description, int* cls, uint32_t* lineA,
                 uint32_t* lineB, uint32_t* lineC);
// Distance of two descriptions under the thresholds of the item list `items`.
int compareShapes2(const uint8_t* example, const uint8_t* description, const uint8_t* items,
                   int* cls, uint32_t* lineA, uint32_t* lineB, uint32_t* lineC);
// Centre shift between one line of each description, with its length penalty and P's run count.
int compareLines2(const uint8_t* lineP, const uint8_t* lineQ, int* lengthPenalty, int* runCount,
                  uint32_t* lineA, uint32_t* lineB, uint32_t* lineC);
void makeLINEDATA(const uint8_t* line, uint32_t* lineData);
void makeLineOffsets(const uint8_t* first, const uint8_t** table, int n);
// Least-squares line through n points; false (slope and intercept 0) when all x are equal. The
// slope is held to +-0.095.
bool bestfitline(const int* x, const int* y, int n, double* slope, double* intercept);

// Development: line `from` (LINEDATA) with run k (from 1) merged into its neighbours, into `to`;
// *half receives half that run's length. Returns the new run count.
int shortenLine(const uint32_t* from, uint32_t* to, int k, int* half);

// Movable blocks (development): a block's movable-block item (tag 4) names, by an id, a range
// of lines (bytes 5 and 6, first and last) in which a dark run of a length range (bytes 3 and 4,
// in the descriptions' length unit, eighths of a cell) may stand at different lines in two
// descriptions; byte 7 is a value handed back. A first or last line not found is kNoBound.
struct MovableLines {
  int pFirst = kNoBound, pLast = kNoBound;  // lines of P holding such a run
  int qFirst = kNoBound, qLast = kNoBound;  // the same in Q
  int value = 0;
};
// The first movable-block item of the list with this id whose line range holds `line`; then the
// first and last line of that range in P and in Q (line address tables, `lines` entries each)
// that hold a dark run of the item's lengths. 0 when there is no such item, else 1.
int InMovableBlock(int line, int id, const uint8_t* items, const uint8_t* const* linesP,
                   const uint8_t* const* linesQ, int lines, MovableLines* out);
// Maps a line index from the range [fromFirst, fromLast] of one description onto [toFirst,
// toLast] of another, linearly before (from line 0), inside and after (up to line limit - 1) the
// ranges. A range with an end at kNoBound leaves the line unchanged; the result stays in
// [0, limit - 1].
int getBlockLine(int line, int limit, int fromFirst, int fromLast, int toFirst, int toLast);

// The text-character form of the chain over its own pair of areas, which nothing fills: the
// highest class and the smallest distance over the block's examples; class 1 when the distance is
// below 1000 and no class was found. Returns (1000 - distance) / 10, 0 without areas or when the
// line buffers cannot be allocated (message 458).
inline uint8_t* textcharArea = nullptr;
inline uint8_t* textnodeArea = nullptr;
int comparetextChars(int blockOffset, const uint8_t* description, int* cls);
// Development: the percentage of the example's dark runs (rows, then columns) that hold ink where
// they fall when the example's grid is stretched over the page area (x0, y0)-(x1, y1); class 2.
int compareShapeBMP2(const char* bitmap, int rowWords, int x0, int y0, int x1, int y1,
                     const uint8_t* example, int* cls);
// The best such percentage over the examples of the block at `blockOffset` in the character area.
int compareShapeBMP(const char* bitmap, int rowWords, int x0, int y0, int x1, int y1, int blockOffset,
                    int* cls);
