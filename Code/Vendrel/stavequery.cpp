// Queries about the staves of the page, and the erasing of the stave lines.
#include "stavequery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "environ.h"
#include "findskew.h"
#include "findstav.h"
#include "findstavfin.h"
#include "heapmem.h"
#include "intmath.h"
#include "onebpp.h"

namespace {

const stavelinemodel& model(int stave) {
  KT_INSIST(stave >= 0 && stave < nofstavelinemodels);
  return stavelinemodels[stave];
}

// The column limited to the stave's own columns.
int clampcolumn(const stavelinemodel& m, int column) {
  if (column >= m.right) column = m.right - 1;
  if (column < m.left) column = m.left;
  return column;
}

// Row of a line in 1/1024 pixel at a column already limited to the stave.
int linerow(const stavelinemodel& m, int line, int column) {
  KT_INSIST(line >= 0 && line < m.noflines);
  return m.rposns[line][column];
}

// First stave of a system, or -1.
int firststaveofsystem(int system) {
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].systemnum == system) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pitch positions

int findstav_topstavelinepp(int nlines) { return nlines == 5 ? -4 : 0; }
int findstav_botstavelinepp(int nlines) { return nlines == 5 ? 4 : 2 * nlines - 2; }
int findstav_abovestavepp(int nlines) { return findstav_topstavelinepp(nlines) - 1; }
int findstav_belowstavepp(int nlines) { return findstav_botstavelinepp(nlines) + 1; }
int findstav_minimumpp(int nlines) { return nlines == 5 ? -15 : -1; }
int findstav_maximumpp(int nlines) { return nlines == 5 ? 15 : 2 * nlines - 1; }

// ---------------------------------------------------------------------------------------------
// Fields

int findstav_noflines(int stave) { return model(stave).noflines; }
int findstav_spacingforstave(int stave) { return model(stave).spacing; }
int findstav_skewforstave(int stave) { return model(stave).skew; }
int findstav_leftposn(int stave) { return model(stave).left; }
int findstav_rightposn(int stave) { return model(stave).right; }
int findstav_linethickness(int stave) { return model(stave).linethickness; }
int findstav_lineedgestddev(int stave) { return model(stave).lineedgestddev; }
int findstav_bracetonext(int stave) { return model(stave).bracetonext; }
int findstav_systemnum(int stave) { return model(stave).systemnum; }

int findstav_nofstaves() { return nofstavelinemodels; }
int findstav_stafflinethickness() { return stafflinethickness; }

// ---------------------------------------------------------------------------------------------
// Positions

int findstav_lineposn(int stave, int line, int column) {
  const stavelinemodel& m = model(stave);
  return fxdpttoint(linerow(m, line, clampcolumn(m, column)));
}

int findstav_toplineposn(int stave, int column) { return findstav_lineposn(stave, 0, column); }

int findstav_botlineposn(int stave, int column) {
  return findstav_lineposn(stave, model(stave).noflines - 1, column);
}

int findstav_middleposn(int stave, int column) {
  int n = model(stave).noflines;
  return (findstav_lineposn(stave, (n - 1) / 2, column) + findstav_lineposn(stave, n / 2, column)) / 2;
}

int findstav_rposnofpitch(int stave, int pitch, int column) {
  const stavelinemodel& m = model(stave);
  column = clampcolumn(m, column);
  int n = m.noflines;
  int top = findstav_topstavelinepp(n);
  int bottom = findstav_botstavelinepp(n);
  if (pitch < top)
    return linerow(m, 0, column) - static_cast<int>(static_cast<long long>(top - pitch) * m.spacing / 2);
  if (pitch > bottom)
    return linerow(m, n - 1, column) + static_cast<int>(static_cast<long long>(pitch - bottom) * m.spacing / 2);
  int half = pitch - top;
  if (half % 2 == 0) return linerow(m, half / 2, column);
  return static_cast<int>((static_cast<long long>(linerow(m, half / 2, column)) + linerow(m, half / 2 + 1, column)) / 2);
}

findstav_pitchplace findstav_nearestpitchposn(int row, int column, int stave) {
  const stavelinemodel& m = model(stave);
  int n = m.noflines;
  int h = findscal_forstavepercent(stave, 50);
  KT_INSIST(h > 0);
  int refline;
  if (row < findstav_toplineposn(stave, column))
    refline = 0;
  else if (row >= findstav_botlineposn(stave, column))
    refline = n - 1;
  else {
    refline = -1;
    for (int j = 0; j < n; ++j)
      if (findstav_lineposn(stave, j, column) <= row) refline = j;
    KT_INSIST(refline >= 0);
  }
  int offset = row - findstav_lineposn(stave, refline, column);
  int q = idiv(offset, h);
  return findstav_pitchplace{stave, findstav_topstavelinepp(n) + 2 * refline + q, offset - q * h};
}

int findstav_nearestnoteposn(int row, int column, int stave) {
  return findstav_nearestpitchposn(row, column, stave).pitch;
}

int findstav_staveabove(int row, int column) {
  int above = -1;
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (findstav_middleposn(i, column) < row) above = i;
  return above;
}

int findstav_neareststave(int row, int column) {
  int a = findstav_staveabove(row, column);
  if (a < 0) return 0;
  if (a == nofstavelinemodels - 1) return a;
  int up = row - findstav_middleposn(a, column);
  int down = findstav_middleposn(a + 1, column) - row;
  return up < down ? a : a + 1;
}

// ---------------------------------------------------------------------------------------------
// Systems

int findstav_nofsystems() {
  if (nofstavelinemodels == 0) return 0;
  return stavelinemodels[nofstavelinemodels - 1].systemnum + 1;
}

int findstav_systemsize(int system) {
  int count = 0;
  for (int i = 0; i < nofstavelinemodels; ++i)
    if (stavelinemodels[i].systemnum == system) ++count;
  KT_INSIST(count > 0);
  return count;
}

int findstav_staveinsystemnum(int stave) {
  int first = firststaveofsystem(model(stave).systemnum);
  return stave - first;
}

int findstav_stavefromsys(int system, int k) {
  int first = firststaveofsystem(system);
  KT_INSIST(first >= 0 && k >= 0 && k < findstav_systemsize(system));
  return first + k;
}

findstav_corners findstav_systemposition(int system) {
  int first = findstav_stavefromsys(system, 0);
  int last = findstav_stavefromsys(system, findstav_systemsize(system) - 1);
  int fl = findstav_leftposn(first), fr = findstav_rightposn(first);
  int ll = findstav_leftposn(last), lr = findstav_rightposn(last);
  return findstav_corners{geompoint{findstav_toplineposn(first, fl), fl}, geompoint{findstav_botlineposn(last, ll), ll},
                          geompoint{findstav_toplineposn(first, fr), fr}, geompoint{findstav_botlineposn(last, lr), lr}};
}

findstav_corners findstav_staveposition(int system, int k) {
  int s = findstav_stavefromsys(system, k);
  int l = findstav_leftposn(s), r = findstav_rightposn(s);
  return findstav_corners{geompoint{findstav_toplineposn(s, l), l}, geompoint{findstav_botlineposn(s, l), l},
                          geompoint{findstav_toplineposn(s, r), r}, geompoint{findstav_botlineposn(s, r), r}};
}

// ---------------------------------------------------------------------------------------------
// Erasing the stave lines
//
// The erasure image holds one byte per page pixel: white 64, black 224; a black pixel near a
// stave line holds its score 0 ... 32 instead (bit 64 clear), and bit 128 marks a scored pixel
// that is kept. A pixel scores high when some direction through it runs through black for
// several rows on both sides of the line (a stem, a notehead, a slur crossing it) and low when
// it is only as thick as the line itself.

namespace {

std::uint8_t* erasureimage = nullptr;

constexpr std::uint8_t erasewhite = 64;
constexpr std::uint8_t eraseblack = 224;
constexpr std::uint8_t erasekeep = 128;

bool isscored(std::uint8_t v) { return (v & erasewhite) == 0; }

// ---- Tuning.

// Scores run from 0 to 32 (the low six bits of a byte); nine directions (-4 ... 4 quarter
// columns per row) are tried, each run length weighed against the reach, plus a fifth of the
// distance from the line's row in reaches; the directions are combined as a root mean of eighth
// powers, so the best direction counts most.
constexpr int maxscore = 32;
constexpr int scoremask = 63;
constexpr int directionsteps = 4;
constexpr double linedistanceweight = 0.2;
constexpr double directionpower = 8.0;
// Reach: one and a half edge deviations and 1/8 of the spacing; rows scored: the line's
// thickness widened by an edge deviation and 1/20 of the spacing on each side.
constexpr double reachdeviations = 1.5, reachofspacing = 8.0;
constexpr int scoredrowsofspacing = 20;
// The kernel's sigma in pixels is 0.0004 times the line thickness in 1/1024 pixel (about 0.4 of
// the thickness), cut at 3 sigma and at 10000 weights; a pixel is kept when the smoothed score
// passes half of 32.
constexpr double kernelsigmaofthickness = 0.0004;
constexpr int kernelsigmas = 3;
constexpr int maxkernelweights = 10000;
constexpr long long keepscore = 32;

// One direction's term of a pixel's score, d to the eighth power, where d weighs the run lengths
// up and down (1 ... D + 1) against the reach D and adds the distance from the line's row. The
// terms of one line take few values, so each power is worked out once and looked up after.
class directionterms {
 public:
  directionterms(int D, int maxdistance) : D_(D), distances_(maxdistance + 1) {
    std::size_t n = static_cast<std::size_t>(D + 1) * static_cast<std::size_t>(D + 1) * distances_;
    if (n <= maxentries) powers_.assign(n, -1.0);
  }
  double term(int up, int down, int distance) {
    if (distance >= distances_ || powers_.empty()) return std::pow(base(up, down, distance), directionpower);
    double& p = powers_[(static_cast<std::size_t>(up - 1) * (D_ + 1) + (down - 1)) * distances_ + distance];
    if (p < 0) p = std::pow(base(up, down, distance), directionpower);
    return p;
  }

 private:
  static constexpr std::size_t maxentries = 1 << 16;
  double base(int up, int down, int distance) const {
    return (2.0 * up - 1) / (2.0 * D_ + 2) * ((2.0 * down - 1) / (2.0 * D_ + 2)) +
           linedistanceweight * distance / static_cast<double>(D_);
  }
  int D_;
  int distances_;
  std::vector<double> powers_;  // -1: not worked out yet
};

// Score 0 ... 32 of the black pixel (r, c) near a line whose rounded row is L, looking at most
// D rows up and down along nine directions.
int scorepixel(int r, int c, int L, int D, directionterms& terms) {
  double sum8 = 0;
  for (int k = -directionsteps; k <= directionsteps; ++k) {
    int up = D + 1;
    for (int i = 1; i <= D; ++i)
      if (!onebpp_getpixel(r - i, (directionsteps * c - k * i + 2) / directionsteps)) {
        up = i;
        break;
      }
    int down = D + 1;
    for (int i = 1; i <= D; ++i)
      if (!onebpp_getpixel(r + i, (directionsteps * c + k * i + 2) / directionsteps)) {
        down = i;
        break;
      }
    sum8 += terms.term(up, down, std::abs(L - r));
  }
  int score = nearestint(maxscore * std::pow(sum8 / (2 * directionsteps + 1.0), 1.0 / directionpower));
  return score < maxscore ? score : maxscore;
}

// The columns of each row that hold a score: lo ... hi - 1 (empty while lo >= hi).
struct scoredspan {
  int lo;
  int hi;
};

void scorestaveline(const stavelinemodel& m, int line, int width, int height, scoredspan* scored) {
  int s = m.spacing, e = m.lineedgestddev, t = m.linethickness;
  int D = nearestint((reachdeviations * e + s / reachofspacing) / 1024.0);
  if (D < 1) D = 1;  // a reach of 0 rows would divide by zero; the line's own row is reach 1
  int h = e + s / scoredrowsofspacing;
  directionterms terms(D, imax(0, (t / 2 + h) / 1024 + 2));
  for (int c = m.left; c < m.right; ++c) {
    if (c < 0 || c >= width) continue;
    int R = m.rposns[line][c];
    int L = fxdpttoint(R);
    int r0 = fxdpttoint(R - t / 2 - h);
    int r1 = fxdpttoint(R + t / 2 + h);
    for (int r = r0; r < r1; ++r) {
      if (r < 0 || r >= height || !onebpp_getpixel(r, c)) continue;
      erasureimage[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(scorepixel(r, c, L, D, terms));
      scored[r].lo = imin(scored[r].lo, c);
      scored[r].hi = imax(scored[r].hi, c + 1);
    }
  }
}

// Row r of the page into the erasure image: black and white bytes, eight pixels at a time.
void erasurerow(int r, int width) {
  static const auto patterns = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int j = 0; j < 8; ++j) t[static_cast<std::size_t>(v)][static_cast<std::size_t>(j)] = (v >> j) & 1 ? eraseblack : erasewhite;
    return t;
  }();
  const std::uint32_t* row = onebpp_getrowptr(r);
  std::uint8_t* out = erasureimage + static_cast<std::size_t>(r) * width;
  int c = 0;
  for (; c + 8 <= width; c += 8) std::memcpy(out + c, patterns[(row[c >> 5] >> (c & 31)) & 0xFFu].data(), 8);
  for (; c < width; ++c) out[c] = (row[c >> 5] >> (c & 31)) & 1u ? eraseblack : erasewhite;
}

struct kernelweight {
  int di;
  int dj;
  int w;
};

}  // namespace

void findstav_erasestaves() {
  int width = onebpp_getwidth();
  int height = onebpp_getheight();
  std::size_t size = static_cast<std::size_t>(width) * height;
  heapmem_alloc(&erasureimage, size);
  for (int r = 0; r < height; ++r) erasurerow(r, width);

  std::vector<scoredspan> scored(static_cast<std::size_t>(imax(height, 0)), scoredspan{width, 0});
  for (int i = 0; i < nofstavelinemodels; ++i)
    for (int j = 0; j < stavelinemodels[i].noflines; ++j)
      scorestaveline(stavelinemodels[i], j, width, height, scored.data());

  // The Gaussian kernel over the scores.
  static kernelweight kernel[maxkernelweights];
  int nk = 0;
  long long total = 0;
  double sigma = kernelsigmaofthickness * stafflinethickness;
  if (sigma > 0) {
    int reach = static_cast<int>(kernelsigmas * sigma);
    for (int i = -reach; i <= reach; ++i)
      for (int j = -reach; j <= reach; ++j) {
        int w = static_cast<int>(std::floor(1024.0 * std::exp(-(i * i + j * j) / (2 * sigma * sigma)) /
                                                (2.5066282532517663 * sigma) + 0.5));
        if (w > 0 && nk < maxkernelweights) {
          kernel[nk++] = kernelweight{i, j, w};
          total += w;
        }
      }
  }
  if (nk == 0) {  // no thickness measured: each pixel keeps by its own score
    kernel[nk++] = kernelweight{0, 0, 1};
    total = 1;
  }

  // Pixels at least the kernel's reach from every edge have the whole kernel on the page: their
  // sums take the weights, heaviest first, through offsets in the image, and stop as soon as the
  // rest of the kernel, at the largest value a pixel holds (32), cannot change the outcome. The
  // sum is of integers, so its order does not matter.
  static std::ptrdiff_t kerneloffset[maxkernelweights];
  static long long sortedweight[maxkernelweights];
  static long long weightleft[maxkernelweights + 1];  // of the sorted weights from k on
  static int byweight[maxkernelweights];
  int reachdown = 0, reachacross = 0;
  for (int k = 0; k < nk; ++k) {
    reachdown = imax(reachdown, std::abs(kernel[k].di));
    reachacross = imax(reachacross, std::abs(kernel[k].dj));
    byweight[k] = k;
  }
  std::stable_sort(byweight, byweight + nk, [](int a, int b) { return kernel[a].w > kernel[b].w; });
  weightleft[nk] = 0;
  for (int k = nk - 1; k >= 0; --k) {
    const kernelweight& kw = kernel[byweight[k]];
    kerneloffset[k] = static_cast<std::ptrdiff_t>(kw.di) * width + kw.dj;
    sortedweight[k] = kw.w;
    weightleft[k] = weightleft[k + 1] + kw.w;
  }
  constexpr int tapsbetweentests = 8;
  // Only the scored pixels are smoothed and may be erased.
  for (int r = 0; r < height; ++r) {
    const bool rowinside = r >= reachdown && r < height - reachdown;
    for (int c = scored[r].lo; c < scored[r].hi; ++c) {
      std::uint8_t& v = erasureimage[static_cast<std::size_t>(r) * width + c];
      if (!isscored(v)) continue;
      bool keep = false;
      if (rowinside && c >= reachacross && c < width - reachacross) {
        const std::uint8_t* at = &v;
        long long S = 0;
        for (int k = 0; k < nk;) {
          for (const int end = imin(k + tapsbetweentests, nk); k < end; ++k)
            S += sortedweight[k] * (at[kerneloffset[k]] & scoremask);
          keep = 2 * S > keepscore * total;
          if (keep || 2 * (S + maxscore * weightleft[k]) <= keepscore * total) break;
        }
      } else {
        long long S = 0;
        for (int k = 0; k < nk; ++k) {
          int rr = r + kernel[k].di, cc = c + kernel[k].dj;
          if (rr < 0 || rr >= height || cc < 0 || cc >= width) continue;
          S += static_cast<long long>(kernel[k].w) * (erasureimage[static_cast<std::size_t>(rr) * width + cc] & scoremask);
        }
        keep = 2 * S > keepscore * total;
      }
      if (keep) v = static_cast<std::uint8_t>(v | erasekeep);
    }
  }

  for (int r = 0; r < height; ++r) {
    std::uint32_t* row = onebpp_getrowptr(r);
    const std::uint8_t* in = erasureimage + static_cast<std::size_t>(r) * width;
    for (int c = scored[r].lo; c < scored[r].hi; ++c)
      if (isscored(in[c]) && (in[c] & erasekeep) == 0) row[c >> 5] &= ~(1u << (c & 31));
  }
  heapmem_free(&erasureimage);
}

void findstav_tidyup() {
  heapmem_free(&erasureimage);
  findstav_tidyupfinishing();
  findstav_tidyupmodels();
  findstav_tidyupelements();
}
