// The music-symbol classifier: nearest learned pattern over the edge-direction features, with
// whole time signatures read as an upper and a lower digit, flag tails counted in the image, the
// accidental's focus row, and the yes/no brace test of stave finishing.
#include "mclassif.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "config.h"
#include "environ.h"
#include "findskew.h"
#include "heapmem.h"
#include "mocgcalc.h"
#include "musfeat.h"
#include "muslref.h"
#include "sort.h"
#include "stavequery.h"

namespace {

// Matches collected for one image; collection stops when the table is full.
constexpr int maxmatches = 800;
struct matchrec {
  int dist;
  int pattern;
  int type;
};
matchrec matchinfo[maxmatches];

constexpr int maxcandidates = 5;
constexpr int bracetype = 800;
constexpr int bracemaxdist = 3700;
constexpr int bracemaxside = 250;

// Working images, each allocated for one call (the tidy-up frees one left by an unwound call).
std::uint8_t* timesigimage = nullptr;
std::uint8_t* stavebraceimage = nullptr;

// Slopes of the flag-tail projections in hundredths of a row per column (0.40 ... 1.50), so that
// the per-column offsets round exactly.
constexpr int nofprojections = 10;
constexpr int vprojtangents[nofprojections] = {40, 52, 64, 78, 90, 102, 114, 126, 138, 150};

struct flagpeak {
  int posn;
  int strength;
  std::uint8_t dead;
};

bool inrange(int type, int lo, int hi) { return type >= lo && type <= hi; }

// True when a length in pixels is at most / at least p percent of a spacing in 1/1024 pixel.
bool atmostpercent(long long pixels, int p, int spacing) {
  return pixels * 102400 <= static_cast<long long>(p) * spacing;
}
bool atleastpercent(long long pixels, int p, int spacing) {
  return pixels * 102400 >= static_cast<long long>(p) * spacing;
}
bool underpercent(long long pixels, int p, int spacing) {
  return pixels * 102400 < static_cast<long long>(p) * spacing;
}

// Matches in ascending distance; equal distances keep the patterns' file order.
int comparematches(const void* a, const void* b) {
  const matchrec& x = *static_cast<const matchrec*>(a);
  const matchrec& y = *static_cast<const matchrec*>(b);
  if (x.dist != y.dist) return x.dist < y.dist ? -1 : 1;
  if (x.pattern != y.pattern) return x.pattern < y.pattern ? -1 : 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Flag tails

// The projection with the best peak score: the first on ties.
int findbestflagangle(const std::vector<int> (&bins)[nofprojections], const int (&lengths)[nofprojections]) {
  int best = 0;
  int bestscore = -1;
  for (int k = 0; k < nofprojections; ++k) {
    int score = bestflagpeakscore(bins[k].data(), lengths[k]);
    if (score > bestscore) {
      bestscore = score;
      best = k;
    }
  }
  return best;
}

// The tail peaks of the n bins b[0..n-1] of one projection, in ascending position, with close
// and weak rivals removed.
std::vector<flagpeak> findflagtailsin(const int* b, int n, int stave) {
  const int spacing = findstav_spacingforstave(stave);
  std::vector<flagpeak> peaks;
  peaks.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 1; k <= n - 2; ++k) {
    if (b[k] < b[k - 1] || b[k] < b[k + 1]) continue;
    const int strength = 3 * b[k];
    int left = k - 1;
    while (left >= 0 && 4 * b[left] > strength) --left;
    int right = k + 1;
    while (right < n && 4 * b[right] > strength) ++right;
    if (atleastpercent(strength, 200, spacing)) peaks.push_back({(left + right) / 2, strength, 0});
  }
  if (peaks.empty()) return peaks;

  int strongest = 0;
  for (const flagpeak& p : peaks) strongest = std::max(strongest, p.strength);
  for (flagpeak& p : peaks)
    if (2 * p.strength <= strongest) p.dead = 1;
  std::stable_sort(peaks.begin(), peaks.end(), [](const flagpeak& a, const flagpeak& c) { return a.posn < c.posn; });
  const int m = static_cast<int>(peaks.size());
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      if (j == i || peaks[j].dead) continue;
      if (!underpercent(std::abs(peaks[i].posn - peaks[j].posn), 40, spacing)) continue;
      if (peaks[j].strength > peaks[i].strength || (j < i && peaks[j].strength == peaks[i].strength))
        peaks[i].dead = 1;
    }
  std::vector<flagpeak> live;
  for (const flagpeak& p : peaks)
    if (!p.dead) live.push_back(p);
  return live;
}

// ---------------------------------------------------------------------------------------------
// Time signatures

// Rows of the upper (which 0) or lower band of a box on stave S, in image rows, limited to the
// image; false when nothing is left.
bool timesigbandrows(int left, int top, int right, int bottom, int stave, int which, int* first, int* count) {
  const int column = (left + right) / 2;
  const int middle = findstav_middleposn(stave, column);
  const int topline = findstav_toplineposn(stave, column);
  const int botline = findstav_botlineposn(stave, column);
  int start, height;
  if (which == 0) {
    const int g = std::max(0, topline - top);
    start = g;
    height = middle - topline - g;
  } else {
    start = middle - top;
    height = std::min(bottom, botline) - middle;
  }
  const int lo = std::max(start, 0);
  const int hi = std::min(start + height, bottom - top);
  if (hi <= lo) return false;
  *first = lo;
  *count = hi - lo;
  return true;
}

// Copies the band's rows of the image, without the empty columns at either end, into out.
// False when the band holds no ink.
bool maketimesigimage(const std::uint8_t* image, int imagewidth, int first, int count, std::uint8_t* out, int* width) {
  auto inkincolumn = [&](int c) {
    for (int r = first; r < first + count; ++r)
      if (image[static_cast<std::size_t>(r) * imagewidth + c]) return true;
    return false;
  };
  int lo = 0;
  while (lo < imagewidth && !inkincolumn(lo)) ++lo;
  if (lo == imagewidth) return false;
  int hi = imagewidth - 1;
  while (!inkincolumn(hi)) --hi;
  const int w = hi - lo + 1;
  for (int r = 0; r < count; ++r)
    std::copy_n(image + static_cast<std::size_t>(first + r) * imagewidth + lo, w,
                out + static_cast<std::size_t>(r) * w);
  *width = w;
  return true;
}

bool cuttimesigband(const std::uint8_t* image, int left, int top, int right, int bottom, int stave, int which,
                    std::uint8_t* out, int* width, int* height) {
  int first = 0, count = 0;
  if (right - left < 1 || !timesigbandrows(left, top, right, bottom, stave, which, &first, &count)) return false;
  if (!maketimesigimage(image, right - left, first, count, out, width)) return false;
  *height = count;
  return true;
}

// Reads the box as a whole time signature: an upper digit over a lower digit. True, with the
// one-candidate list, when both read so.
bool recogastimesig(const std::uint8_t* image, int left, int top, int right, int bottom, int stave, clist* list) {
  const std::size_t size = static_cast<std::size_t>(right - left) * (bottom - top);
  if (!heapmem_alloc(&timesigimage, size)) return false;
  bool found = false;
  int w = 0, h = 0;
  if (cuttimesigband(image, left, top, right, bottom, stave, 0, timesigimage, &w, &h)) {
    const clist upper = classifyobject(timesigimage, w, h, stave);
    if (upper.count > 0 && muslref_symbolistoptimesig(upper.candidates[0].type) &&
        cuttimesigband(image, left, top, right, bottom, stave, 1, timesigimage, &w, &h)) {
      const clist lower = classifyobject(timesigimage, w, h, stave);
      if (lower.count > 0 && muslref_symbolisbottimesig(lower.candidates[0].type)) {
        list->count = 1;
        list->candidates[0].type =
            muslref_timesigtypefromtopbot(upper.candidates[0].type, lower.candidates[0].type);
        list->candidates[0].cost = (upper.candidates[0].cost + lower.candidates[0].cost) / 3;
        found = true;
      }
    }
  }
  heapmem_free(&timesigimage);
  return found;
}

// ---------------------------------------------------------------------------------------------
// Accidental focus

int verticalcentroid(const std::uint8_t* image, int width, int height, int top) {
  long long weighted = 0, total = 0;
  for (int r = 0; r < height; ++r) {
    int count = 0;
    for (int c = 0; c < width; ++c)
      if (image[static_cast<std::size_t>(r) * width + c]) ++count;
    weighted += static_cast<long long>(r) * count;
    total += count;
  }
  if (total == 0) return (2 * top + height) / 2;
  return top + static_cast<int>(weighted / total);
}

// The row of a flat's bowl: the lower rows of the box, counted from a left edge that moves
// right as the rows go up (past the stem), each row's count limited so that a solid bowl does
// not outweigh its outline.
int flathotspot(const std::uint8_t* image, int left, int top, int right, int bottom) {
  const int width = right - left;
  const int height = bottom - top;
  const int row = (top + bottom) / 2;
  const int column = (left + right) / 2;
  const int p150 = findscal_forposnpercent(row, column, 150);
  const int limit = (width + 3) / 6;
  long long weighted = 0, total = 0;
  for (int j = std::max(0, height - p150); j < height; ++j) {
    int count = 0;
    for (int c = (height - j) / 3; c < width; ++c)
      if (image[static_cast<std::size_t>(j) * width + c]) ++count;
    count = std::min(count, limit);
    weighted += static_cast<long long>(j) * count;
    total += count;
  }
  if (total == 0) return bottom - findscal_forposnpercent(row, column, 70);
  return top + static_cast<int>(weighted / total);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Thresholds and costs

int point5thresh(int type) {
  if (type == 101 || type == 150 || type == 140) return 3200;
  return 3700;
}

int absoluterejectthresh(int type) {
  if (type == 101 || type == 150) return 3500;
  if (type == 140) return 3700;
  if (inrange(type, 40, 42)) return 3950;
  if (mocgcalc_typeisflag(type) || mocgcalc_typeisclef(type)) return 4200;
  if (type == 90 || type == 91 || inrange(type, 402, 409) || type == 412 || type == 416) return 4700;
  if (inrange(type, 92, 96)) return 4000;
  if (type == 100 || inrange(type, 102, 110) || inrange(type, 120, 122)) return 4000;
  return 3700;
}

int compcostfromclassifierdist(int dist, int type) {
  return std::max(0, dist - 1500) * 1024 / (point5thresh(type) - 1500);
}

// ---------------------------------------------------------------------------------------------
// Classification

clist classifyobject(const std::uint8_t* image, int width, int height, int stave) {
  clist list{};
  const int spacing = findstav_spacingforstave(stave);
  std::uint8_t features[musfeat_length];
  musfeat_features(features, image, width, height, spacing);

  int n = 0;
  const int npatterns = muslref_nofmain();
  for (int i = 0; i < npatterns && n < maxmatches; ++i) {
    const int type = muslref_fsscodeofmref(i);
    if (type == bracetype) continue;
    if (!muslref_withinsizebounds(width, height, spacing, i)) continue;
    const int d = muslref_mainrefdist(features, i);
    if (d - 300 <= absoluterejectthresh(type)) matchinfo[n++] = {d, i, type};
  }

  // A flag reading stands or falls with the tails seen in the image, whose number also decides
  // the flag type. The count depends only on the direction, so it is made once per direction.
  int tails[2] = {-1, -1};
  for (int k = 0; k < n; ++k) {
    matchrec& m = matchinfo[k];
    if (!mocgcalc_typeisflag(m.type)) continue;
    const bool downward = mocgcalc_typeisdownflag(m.type);
    int& seen = tails[downward ? 1 : 0];
    if (seen < 0) seen = countflagtails(image, width, height, stave, downward);
    const int own = m.type - (downward ? 60 : 70);
    if (seen == 0) m.dist += 300;
    if (seen == own) m.dist -= 300;
    m.dist = std::max(m.dist, 0);
    if (seen >= 1 && seen <= 4) m.type = (downward ? 60 : 70) + seen;
  }

  qksort(matchinfo, n, sizeof(matchrec), comparematches);
  for (int k = 0; k < n && list.count < maxcandidates; ++k) {
    const matchrec& m = matchinfo[k];
    if (m.dist >= absoluterejectthresh(m.type)) continue;
    bool seen = false;
    for (int j = 0; j < list.count; ++j)
      if (list.candidates[j].type == m.type) seen = true;
    if (seen) continue;
    list.candidates[list.count].type = m.type;
    list.candidates[list.count].cost = compcostfromclassifierdist(m.dist, m.type);
    ++list.count;
  }
  return list;
}

bool bboxcouldbetimesig(int left, int top, int right, int bottom, int stave) {
  if (findstav_noflines(stave) != 5) return false;
  const int spacing = findstav_spacingforstave(stave);
  const int column = (left + right) / 2;
  return atmostpercent(std::abs(top - findstav_toplineposn(stave, column)), 25, spacing) &&
         atmostpercent(std::abs(bottom - findstav_botlineposn(stave, column)), 25, spacing) &&
         atleastpercent(right - left, 80, spacing);
}

bool mclassif_timesigband(const std::uint8_t* image, int left, int top, int right, int bottom, int stave, int which,
                          std::uint8_t* out, int* width, int* height) {
  KT_INSIST(which == 0 || which == 1);
  return cuttimesigband(image, left, top, right, bottom, stave, which, out, width, height);
}

int findaccidhotspot(const clist& list, const std::uint8_t* image, int left, int top, int right, int bottom) {
  for (int k = 0; k < list.count; ++k) {
    const int type = list.candidates[k].type;
    if (type == 90 || type == 92 || type == 93 || type == 95)
      return verticalcentroid(image, right - left, bottom - top, top);
    if (type == 91 || type == 94) return flathotspot(image, left, top, right, bottom);
  }
  return (top + bottom) / 2;
}

clist mclassif_image(const std::uint8_t* image, int left, int top, int right, int bottom, int* focus) {
  const int stave = findstav_neareststave((top + bottom) / 2, (left + right) / 2);
  clist list{};
  bool timesig = false;
  if (bboxcouldbetimesig(left, top, right, bottom, stave))
    timesig = recogastimesig(image, left, top, right, bottom, stave, &list);
  if (!timesig) list = classifyobject(image, right - left, bottom - top, stave);
  if (focus != nullptr) *focus = findaccidhotspot(list, image, left, top, right, bottom);
  return list;
}

// ---------------------------------------------------------------------------------------------
// Flag tails

int bestflagpeakscore(const int* bins, int n) {
  // Rise: the largest 3 (b[j] - b[i]) - (j - i) with 1 <= i < j; fall: the largest
  // 3 (b[k] - b[i]) - (i - k) with 0 <= k < i; each at least 0.
  int rise = 0, fall = 0, highest = 0;
  int lowestrisestart = 0;   // smallest 3 b[i] - i over 1 <= i < j
  int highestfallstart = 0;  // largest 3 b[k] + k over 0 <= k < i
  for (int j = 0; j < n; ++j) {
    highest = std::max(highest, bins[j]);
    if (j >= 2) rise = std::max(rise, 3 * bins[j] - j - lowestrisestart);
    if (j >= 1) fall = std::max(fall, highestfallstart - 3 * bins[j] - j);
    if (j == 1)
      lowestrisestart = 3 * bins[1] - 1;
    else if (j > 1)
      lowestrisestart = std::min(lowestrisestart, 3 * bins[j] - j);
    highestfallstart = j == 0 ? 3 * bins[0] : std::max(highestfallstart, 3 * bins[j] + j);
  }
  return rise + fall + 2 * highest;
}

int counttailsinpeaks(const int* positions, int n, int stave) {
  if (n <= 0) return 0;
  if (n == 1) return 1;
  const int spacing = findstav_spacingforstave(stave);
  const int upper = config_recogoldesymbols() ? 130 : 110;
  int tails = 1;
  for (int i = 1; i < n && tails < 4; ++i) {
    const int gap = positions[i] - positions[i - 1];
    if (!atleastpercent(gap, 40, spacing) || !atmostpercent(gap, upper, spacing)) break;
    ++tails;
  }
  return tails;
}

int countflagtails(const std::uint8_t* image, int width, int height, int stave, bool downward) {
  // One projection per slope: an ink pixel at (row, column) adds to bin value + 1, value being
  // its row (counted from the bottom for an upward flag) less the slope times its column, so
  // that each tail running at the slope piles into a narrow run of bins. Bin 0 stays empty.
  // Projection k is read over its first lengths[k] bins; its last bin (n + 1 in all) takes the
  // highest value counted and is not read.
  std::vector<int> bins[nofprojections];
  std::vector<int> offsets[nofprojections];
  int lengths[nofprojections];
  for (int k = 0; k < nofprojections; ++k) {
    const int n = (width * vprojtangents[k] + 50) / 100 + height;
    lengths[k] = n;
    bins[k].assign(static_cast<std::size_t>(n) + 1, 0);
    offsets[k].resize(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) offsets[k][c] = (c * vprojtangents[k] + 50) / 100;
  }
  for (int r = 0; r < height; ++r) {
    const int base = downward ? r : height - r;
    for (int c = 0; c < width; ++c) {
      if (!image[static_cast<std::size_t>(r) * width + c]) continue;
      for (int k = 0; k < nofprojections; ++k) {
        const int value = base - offsets[k][c];
        if (value >= 0 && value + 1 < static_cast<int>(bins[k].size())) ++bins[k][value + 1];
      }
    }
  }
  const int best = findbestflagangle(bins, lengths);
  const std::vector<flagpeak> peaks = findflagtailsin(bins[best].data(), lengths[best], stave);
  std::vector<int> positions;
  for (const flagpeak& p : peaks) positions.push_back(p.posn);
  return counttailsinpeaks(positions.data(), static_cast<int>(positions.size()), stave);
}

// ---------------------------------------------------------------------------------------------
// Braces

bool mclassif_isstavebrace(const std::uint8_t* image, int width, int height) {
  const int rows = height / 4;
  if (width > bracemaxside || rows > bracemaxside || width < 2 || rows < 2) return false;
  if (!heapmem_alloc(&stavebraceimage, static_cast<std::size_t>(width) * rows)) return false;
  // Every fourth row: a brace is tall and thin, and the sampled image keeps its shape within
  // the classifier's size limits.
  for (int r = 0; r < rows; ++r)
    std::copy_n(image + static_cast<std::size_t>(4 * r) * width, width,
                stavebraceimage + static_cast<std::size_t>(r) * width);
  const int spacing = findscal_getspacing();
  std::uint8_t features[musfeat_length];
  musfeat_features(features, stavebraceimage, width, rows, spacing);
  heapmem_free(&stavebraceimage);
  for (int i = 0; i < muslref_nofmain(); ++i)
    if (muslref_fsscodeofmref(i) == bracetype && muslref_withinsizebounds(width, rows, spacing, i) &&
        muslref_mainrefdist(features, i) <= bracemaxdist)
      return true;
  return false;
}

void mclassif_tidyup() {
  heapmem_free(&timesigimage);
  heapmem_free(&stavebraceimage);
}
