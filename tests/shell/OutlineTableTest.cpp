// The committed outline table follows the outer outline of small blobs round to its start, with
// the blob finder's state table and move codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The finder's state table: the state (direction of the last move) of each move code.
constexpr int kTable2[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};

std::vector<unsigned char> LoadTable() {
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "otable", std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Blob {
  const char* name;
  std::vector<std::string> rows;  // '#' ink
  // The outline closes at the start before it has been round the whole blob: the start pixel
  // joins two arms, and the finder stops at the first return to its start.
  bool stopsEarly = false;
};

struct Result {
  bool closed = false;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  std::set<std::pair<int, int>> visited;
};

bool Ink(const Blob& b, int x, int y) {
  return y >= 0 && y < int(b.rows.size()) && x >= 0 && x < int(b.rows[y].size()) && b.rows[y][x] == '#';
}

// Follows the outline from the first ink pixel in reading order, starting in state north-east.
Result Follow(const std::vector<unsigned char>& table, const Blob& b) {
  Result r;
  int sx = -1, sy = -1;
  for (int y = 0; y < int(b.rows.size()) && sx < 0; y++)
    for (int x = 0; x < int(b.rows[y].size()); x++)
      if (Ink(b, x, y)) {
        sx = x, sy = y;
        break;
      }
  static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};  // pattern bits: E SE S SW W NW N NE
  static const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  int x = sx, y = sy, state = 3, tenthX = -1, tenthY = -1;
  for (int step = 1; step <= 1000; step++) {
    r.left = std::min(r.left, x), r.right = std::max(r.right, x);
    r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
    r.visited.insert({x, y});
    int pattern = 0;
    for (int bit = 0; bit < 8; bit++)
      if (Ink(b, x + dx[bit], y + dy[bit])) pattern |= 1 << bit;
    int code = table[state * 256 + pattern];
    if (code == 0) {  // a lone pixel is its own outline
      r.closed = true;
      return r;
    }
    state = kTable2[code];
    if (!(code & 1)) x--;
    if (!(code & 4)) x++;
    if (!(code & 2)) y--;
    if (!(code & 8)) y++;
    if (!Ink(b, x, y)) return r;  // the follower left the ink: the table is wrong
    if (step == 10) tenthX = x, tenthY = y;
    if ((x == sx && y == sy) || (step > 10 && x == tenthX && y == tenthY)) {
      r.closed = true;
      return r;
    }
  }
  return r;
}

TEST(OutlineTable, HoldsOneMoveCodeForEachStateAndPattern) {
  std::vector<unsigned char> table = LoadTable();
  ASSERT_EQ(table.size(), 2048u);
  const std::set<int> codes = {0, 1, 2, 3, 4, 6, 8, 9, 12};
  for (size_t i = 0; i < table.size(); i++) ASSERT_TRUE(codes.count(table[i])) << "entry " << i;
  // A pixel without ink neighbours does not move; one with a single neighbour moves onto it.
  for (int state = 0; state < 8; state++) {
    EXPECT_EQ(table[state * 256 + 0], 0);
    EXPECT_EQ(table[state * 256 + 0x01], 1);  // east
    EXPECT_EQ(table[state * 256 + 0x40], 8);  // north
  }
}

TEST(OutlineTable, FollowsSmallBlobsRoundToTheirStart) {
  std::vector<unsigned char> table = LoadTable();
  ASSERT_EQ(table.size(), 2048u);
  const Blob blobs[] = {
      {"lone pixel", {"#"}},
      {"pair", {"##"}},
      {"square", {"###", "###", "###"}},
      {"vertical bar", {"#", "#", "#", "#"}},
      {"diagonal", {"#..", ".#.", "..#"}},
      {"ring", {"#####", "#...#", "#...#", "#####"}},
      {"letter L", {"#...", "#...", "#...", "####"}},
      {"plus", {".#.", "###", ".#."}},
      {"letter C", {".###", "#...", "#...", ".###"}, true},
      {"hook under the start", {"..#", "..#", "###", "#.."}},
  };
  for (const Blob& blob : blobs) {
    SCOPED_TRACE(blob.name);
    Result r = Follow(table, blob);
    EXPECT_TRUE(r.closed);
    if (blob.stopsEarly) continue;
    int width = 0;
    for (const std::string& row : blob.rows) width = std::max(width, int(row.find_last_of('#')) + 1);
    int left = width;
    for (const std::string& row : blob.rows)
      if (row.find('#') != std::string::npos) left = std::min(left, int(row.find('#')));
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.right, width - 1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, int(blob.rows.size()) - 1);
  }
}

}  // namespace
