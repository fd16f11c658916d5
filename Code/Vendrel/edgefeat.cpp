#include "edgefeat.h"

#include <cmath>
#include <cstring>

#include "environ.h"
#include "smooth.h"

namespace {

// Gradient split: for a pair of gradient magnitudes (a, b), both 0..225, the part of the
// gradient along the nearer axis and the part along the diagonal, each 0..255. Symmetric in a
// and b; rows are 256 entries apart.
std::uint8_t magangstable[226 * 256][2];
// Capped negative log-likelihood of an absolute difference j under the spread of index i.
std::uint8_t vardiststab[256][256];
// Compression of block sums 0..4095 into feature bytes (about half the 0.75th power).
std::uint8_t mainfmapping[4096];

// Working images of the current call.
std::uint8_t scaledimage[32 * 32];
int smoothedimage[32 * 32];
// nsewblocks[bin][block]: axis sum in the low 16 bits, diagonal sum in the high 16 bits.
std::uint32_t nsewblocks[4][64];

// Cell ranges (both ends inclusive) of the 8 row blocks and 8 column blocks; column blocks 3
// and 4 hold no cells.
constexpr int rowblockfirst[8] = {1, 7, 11, 13, 16, 19, 21, 25};
constexpr int rowblocklast[8] = {6, 10, 12, 15, 18, 20, 24, 30};
constexpr int colblockfirst[8] = {1, 8, 11, 0, 0, 16, 21, 24};
constexpr int colblocklast[8] = {7, 10, 15, -1, -1, 20, 23, 30};

void buildmagangstable() {
  std::memset(magangstable, 0, sizeof magangstable);
  for (int a = 0; a <= 225; ++a)
    for (int b = 0; b <= 225; ++b) {
      std::uint8_t* e = magangstable[a * 256 + b];
      if (a == 0 && b == 0) {
        e[0] = 0;
        e[1] = 0;
        continue;
      }
      double big = a > b ? a : b;
      double small = a > b ? b : a;
      double r = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b) / 318.19815;
      double f = std::atan2(small, big) / 0.785398164;
      e[0] = static_cast<std::uint8_t>(static_cast<int>((1.0 - f) * r * 255.0));
      e[1] = static_cast<std::uint8_t>(static_cast<int>(f * r * 255.0));
    }
}

void buildvardiststab() {
  for (int i = 0; i < 256; ++i) {
    double half = i / 2.0;
    double s = std::sqrt(half * half + 9.0);
    double s2 = s * s;
    double s4 = s2 * s2;
    for (int j = 0; j < 256; ++j) {
      double j2 = static_cast<double>(j) * j;
      double j4 = j2 * j2;
      double g;
      if (j4 > 12100.0 * s4)
        g = 27.5;
      else
        g = j2 / (2.0 * (j4 / (12100.0 * s2) + s2));
      double v = 8.0 * (std::log(s) + g);
      if (v > 255.4) v = 255.4;
      vardiststab[i][j] = static_cast<std::uint8_t>(std::floor(v + 0.5));
    }
  }
}

void buildmainfmapping() {
  for (int v = 0; v < 4096; ++v) {
    double root = std::sqrt(static_cast<double>(v));
    double m = std::floor(std::sqrt(root) * root * 0.5 + 0.5);
    mainfmapping[v] = static_cast<std::uint8_t>(m > 255.0 ? 255 : static_cast<int>(m));
  }
}

// Maps the image onto the cells border .. 31 - border of the 32 x 32 grid. Each cell counts the
// ink among 3 x 3 sample points (its centre and one third of a cell to either side in both
// directions) that lie inside the image, 0 to 9. Positions are in 22-bit fixed point.
void scaleimage(int border, const std::uint8_t* image, int width, int height) {
  std::memset(scaledimage, 0, sizeof scaledimage);
  if (width <= 0 || height <= 0) return;
  const int n = 32 - 2 * border;
  const long long h22 = static_cast<long long>(height) << 22;
  const long long w22 = static_cast<long long>(width) << 22;
  const long long rowthird = h22 / (3 * n);
  const long long colthird = w22 / (3 * n);
  // The sample columns of every cell of a row, the same for each row; a column off the image is
  // -1. The cells stop at the first whose samples all lie right of the image.
  int cols[32][3];
  int kend = border;
  for (; kend < 32 - border; ++kend) {
    long long colcentre = (2LL * (kend - border) + 1) * w22 / (2 * n);
    if (((colcentre - colthird) >> 22) >= width) break;
    for (int s = 0; s < 3; ++s) {
      int c = static_cast<int>((colcentre + (s - 1) * colthird) >> 22);
      cols[kend][s] = c >= 0 && c < width ? c : -1;
    }
  }
  // An image row's ink at the sample columns of each cell, 0 to 3. The rows sampled never go
  // back up, and neighbouring cells often sample the same row: the last row's counts are kept.
  std::uint8_t rowcounts[32] = {};
  int countedrow = -1;
  for (int j = border; j < 32 - border; ++j) {
    long long rowcentre = (2LL * (j - border) + 1) * h22 / (2 * n);
    if (((rowcentre - rowthird) >> 22) >= height) break;
    std::uint8_t* cell = scaledimage + j * 32;
    for (int s = 0; s < 3; ++s) {
      int r = static_cast<int>((rowcentre + (s - 1) * rowthird) >> 22);
      if (r < 0 || r >= height) continue;
      if (r != countedrow) {
        const std::uint8_t* row = image + static_cast<long long>(r) * width;
        for (int k = border; k < kend; ++k) {
          int count = 0;
          for (int c : cols[k])
            if (c >= 0 && row[c] != 0) ++count;
          rowcounts[k] = static_cast<std::uint8_t>(count);
        }
        countedrow = r;
      }
      for (int k = border; k < kend; ++k) cell[k] = static_cast<std::uint8_t>(cell[k] + rowcounts[k]);
    }
  }
}

// The 5 x 5 smoothing of the grid; the outermost rows stay 0.
void smoothimage() {
  unsigned int packed[256];
  for (int w = 0; w < 256; ++w) {
    const std::uint8_t* p = scaledimage + 4 * w;
    packed[w] = static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8 |
                static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24;
  }
  std::memset(smoothedimage, 0, sizeof smoothedimage);
  smoo3232_5x5(smoothedimage, packed);
}

// Splits the gradient at every cell into an axis part and a diagonal part by direction and sums
// them into the blocks.
void findmagangsblocks() {
  std::memset(nsewblocks, 0, sizeof nsewblocks);
  const int* S = smoothedimage;
  for (int rb = 0; rb < 8; ++rb)
    for (int cb = 0; cb < 8; ++cb) {
      int block = 8 * rb + cb;
      std::uint32_t sums[4] = {};
      for (int r = rowblockfirst[rb]; r <= rowblocklast[rb]; ++r)
        for (int c = colblockfirst[cb]; c <= colblocklast[cb]; ++c) {
          int ul = S[(r - 1) * 32 + c - 1];
          int ur = S[(r - 1) * 32 + c + 1];
          int ll = S[(r + 1) * 32 + c - 1];
          int lr = S[(r + 1) * 32 + c + 1];
          int h = ul + ll - ur - lr;  // left minus right
          int v = ul + ur - ll - lr;  // top minus bottom
          int H = (h < 0 ? -h : h) >> 4;
          int V = (v < 0 ? -v : v) >> 4;
          if (H == 0 && V == 0) continue;  // the table's parts of (0, 0) are both 0
          // Inside the grid both stay below 152; at the outermost rows, which the smoothing
          // leaves 0, ink in the next rows (borderless images) reaches 253. Such gradients are
          // scaled back into the table keeping their direction: the magnitude saturates.
          int big = H > V ? H : V;
          int a = H, b = V;
          if (big > 225) {
            a = H * 225 / big;
            b = V * 225 / big;
          }
          const std::uint8_t* split = magangstable[a * 256 + b];
          int axisbin;
          if (V >= H)
            axisbin = v >= 0 ? 0 : 1;
          else
            axisbin = h >= 0 ? 2 : 3;
          int diagbin;
          if (v >= 0)
            diagbin = h < 0 ? 0 : 2;
          else
            diagbin = h >= 0 ? 1 : 3;
          sums[axisbin] += split[0];
          sums[diagbin] += static_cast<std::uint32_t>(split[1]) << 16;
        }
      for (int bin = 0; bin < 4; ++bin) nsewblocks[bin][block] = sums[bin];
    }
}

// A group of blocks: the row blocks first..last and column blocks first..last.
struct blockgroup {
  int first;
  int last;
};

// Sums the chosen halves of one bin's blocks over every (row group, column group), row-major.
template <int NR, int NC>
void groupsums(int bin, bool diagonal, const blockgroup (&rowgroups)[NR], const blockgroup (&colgroups)[NC],
               int* out) {
  for (int gr = 0; gr < NR; ++gr)
    for (int gc = 0; gc < NC; ++gc) {
      int sum = 0;
      for (int rb = rowgroups[gr].first; rb <= rowgroups[gr].last; ++rb)
        for (int cb = colgroups[gc].first; cb <= colgroups[gc].last; ++cb) {
          std::uint32_t w = nsewblocks[bin][8 * rb + cb];
          sum += static_cast<int>(diagonal ? w >> 16 : w & 0xFFFFu);
        }
      out[gr * NC + gc] = sum;
    }
}

constexpr blockgroup cols3[3] = {{0, 1}, {2, 5}, {6, 7}};
constexpr blockgroup rows5[5] = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 7}};
constexpr blockgroup cols4[4] = {{0, 0}, {1, 2}, {5, 6}, {7, 7}};
constexpr blockgroup rows3[3] = {{0, 1}, {2, 5}, {6, 7}};
constexpr blockgroup halves[2] = {{0, 3}, {4, 7}};

// 3 columns x 5 rows of the axis halves of a bin.
void makefeatures35(int bin, int* out) { groupsums(bin, false, rows5, cols3, out); }
// 4 columns x 3 rows of the axis halves of a bin.
void makefeatures43(int bin, int* out) { groupsums(bin, false, rows3, cols4, out); }
// 3 columns x 3 rows of the diagonal halves of a bin.
void makefeatures33(int bin, int* out) { groupsums(bin, true, rows3, cols3, out); }
// Fast vector: 2 columns x 3 rows, 3 columns x 2 rows, quadrants.
void makeffeatures23(int bin, int* out) { groupsums(bin, false, rows3, halves, out); }
void makeffeatures32(int bin, int* out) { groupsums(bin, false, halves, cols3, out); }
void makeffeatures22(int bin, int* out) { groupsums(bin, true, halves, halves, out); }

void findmagangs(std::uint8_t* main) {
  int v[edgefeat_mainlength];
  makefeatures35(0, v + 0);
  makefeatures35(1, v + 15);
  makefeatures43(2, v + 30);
  makefeatures43(3, v + 42);
  makefeatures33(2, v + 54);
  makefeatures33(3, v + 63);
  makefeatures33(0, v + 72);
  makefeatures33(1, v + 81);
  for (int i = 0; i < edgefeat_mainlength; ++i) main[i] = v[i] > 4095 ? 255 : mainfmapping[v[i]];
}

void findfastmagangs(std::uint8_t* fast) {
  int v[edgefeat_fastlength];
  makeffeatures23(0, v + 0);
  makeffeatures23(1, v + 6);
  makeffeatures32(2, v + 12);
  makeffeatures32(3, v + 18);
  makeffeatures22(2, v + 24);
  makeffeatures22(3, v + 28);
  makeffeatures22(0, v + 32);
  makeffeatures22(1, v + 36);
  for (int i = 0; i < edgefeat_fastlength; ++i) fast[i] = static_cast<std::uint8_t>(v[i] > 8159 ? 255 : v[i] / 32);
}

// The vertical bins (0 and 1) and the horizontal bins (2 and 3) of the fast vector averaged.
void findveryfast(std::uint8_t* veryfast, const std::uint8_t* fast) {
  for (int i = 0; i < 6; ++i) veryfast[i] = static_cast<std::uint8_t>((fast[i] + fast[i + 6]) / 2);
  for (int i = 6; i < 12; ++i) veryfast[i] = static_cast<std::uint8_t>((fast[i + 6] + fast[i + 12]) / 2);
}

void features(int border, std::uint8_t* main, std::uint8_t* fast, std::uint8_t* veryfast, const std::uint8_t* image,
              int width, int height) {
  KT_INSIST(main != nullptr);
  KT_INSIST(width >= 0 && width < 500 && height >= 0 && height < 500);
  KT_INSIST(image != nullptr || width == 0 || height == 0);
  scaleimage(border, image, width, height);
  smoothimage();
  findmagangsblocks();
  findmagangs(main);
  if (fast != nullptr) {
    findfastmagangs(fast);
    if (veryfast != nullptr) findveryfast(veryfast, fast);
  }
}

}  // namespace

errortag edgefeat_init() {
  buildmagangstable();
  buildvardiststab();
  buildmainfmapping();
  return nullptr;
}

void edgefeat_tidyup() {}

void edgefeat_features(std::uint8_t* main, std::uint8_t* fast, std::uint8_t* veryfast, const std::uint8_t* image,
                       int width, int height) {
  features(3, main, fast, veryfast, image, width, height);
}

void edgefeat_borderlessfeatures(std::uint8_t* main, const std::uint8_t* image, int width, int height) {
  features(0, main, nullptr, nullptr, image, width, height);
}

int edgefeat_refdist(const std::uint8_t* features, const std::int32_t* words, int n) {
  KT_INSIST(n % 2 == 0);
  KT_INSIST(n <= 0 || (features != nullptr && words != nullptr));
  int sum = 0;
  for (int k = 0; k < n / 2; ++k) {
    std::uint32_t w = static_cast<std::uint32_t>(words[k]);
    int mean0 = static_cast<int>(w & 255u);
    int spread0 = static_cast<int>((w >> 8) & 255u);
    int mean1 = static_cast<int>((w >> 16) & 255u);
    int spread1 = static_cast<int>(w >> 24);
    int d0 = features[2 * k] - mean0;
    int d1 = features[2 * k + 1] - mean1;
    sum += vardiststab[spread0][d0 < 0 ? -d0 : d0];
    sum += vardiststab[spread1][d1 < 0 ? -d1 : d1];
  }
  return sum;
}

int edgefeat_minrefdist(const std::int32_t* words, int count) {
  int sum = 0;
  for (int k = 0; k < count; ++k) {
    std::uint32_t w = static_cast<std::uint32_t>(words[k]);
    sum += vardiststab[(w >> 8) & 255u][0];
    sum += vardiststab[w >> 24][0];
  }
  return sum;
}

int edgefeat_vardist(int i, int j) {
  KT_INSIST(i >= 0 && i < 256 && j >= 0 && j < 256);
  return vardiststab[i][j];
}

void edgefeat_magangs(int a, int b, int* axis, int* diagonal) {
  KT_INSIST(a >= 0 && a <= 225 && b >= 0 && b <= 225 && axis != nullptr && diagonal != nullptr);
  *axis = magangstable[a * 256 + b][0];
  *diagonal = magangstable[a * 256 + b][1];
}

int edgefeat_mainfmapping(int v) {
  KT_INSIST(v >= 0 && v < 4096);
  return mainfmapping[v];
}

const std::uint8_t* edgefeat_scaledimage() { return scaledimage; }

const std::uint32_t* edgefeat_blocks(int bin) {
  KT_INSIST(bin >= 0 && bin < 4);
  return nsewblocks[bin];
}
