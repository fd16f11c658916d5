// Stave finishing: weeding, dominant spacing, stave ends, systems, braces, labels of the vertical
// runs; and the application's staves as stave-line models.
#include "findstavfin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "environ.h"
#include "findskew.h"
#include "findstav.h"
#include "heapmem.h"
#include "intmath.h"
#include "mclassif.h"
#include "onebpp.h"
#include "smooth.h"
#include "stavequery.h"

namespace {

// Region handed to the brace classifier, one byte per pixel.
unsigned char* braceimage = nullptr;

constexpr int maxfinalstaves = 65;
constexpr int bigstavespacing = 71680;  // 70 pixels

// ---- Tuning. Percentages are of the dominant spacing (findscal_percent) or of the stave's own
// (findscal_forstavepercent), in pixels.

// Stave ends. A column inside a stave scores 1000, less a share of 1140 per space that is not
// white and three shares per line that is not black, each tested within 20% of its row.
constexpr int insidescore = 1000, insidemisses = 1140;
constexpr int endtestpercent = 20;
// The good column is the middle of the best block of 16 columns; blocks and column pairs are
// smoothed at a sixth of the spacing, the end scores at a twelfth.
constexpr int goodblock = 16;
constexpr int blocksmoothing = 6, endsmoothing = 12;
// The approximate ends lie where the pairs' score falls to 300 (up to 500 for thick lines).
constexpr int endthresholdlow = 300, endthresholdhigh = 500;
// The exact end: columns within 200% of the approximate end, the outside tested 30% out and
// the inside 60% - 30% in; white spaces and lines outside and black lines inside score 500 each
// (a line inside 800), ink beside a line 100, and the rows 30% to 70% beyond the outer lines.
constexpr int endreachpercent = 200, endoutsidepercent = 30, endinsidepercent = 60;
constexpr int linebandpercent = 20, besidelinepercent = 50;
constexpr int beyondnearpercent = 30, beyondfarpercent = 70;
constexpr int whitescore = 500, insidelinescore = 800, besidelinescore = 100;
// Support score: matched cells count 3, the weakest line n times, the outer lines 10 times the
// weaker less 10 times the mean, all times 50 over the square root of the spacing.
constexpr long long cellweight = 3, outerlineweight = 10, supportscale = 50;
// A stave is at least 25 spacings long, and its weakest line is black in 3 of 4 columns.
constexpr int minstavespacings = 25;
constexpr long long linesupportquarters = 3;
// Dominant spacing: five-line staves vote 100 up to 49 pixels, staves of 2, 3, 4 and 6 lines 10
// up to 69; peaks above 50 are candidates; the result leans 2 to 1 towards the strongest peak
// over the most votes, from a prior of 25 pixels.
constexpr int fivelinevote = 100, otherlinevote = 10;
constexpr int fivelinemaxspacing = 49, othermaxspacing = 69, minspacing = 10;
constexpr int peakfloor = 50;
constexpr long long spacingprior = 25600;
// Staves agree when both their ends lie within 300% (along the skew).
constexpr int agreepercent = 300;
// Final weeding: a stave shorter than 50 and 30 spacings, with unsupported columns (200 for all
// of them), and of few lines is penalised; more than 100 removes it.
constexpr int shortpenaltyspacings = 50, shorterpenaltyspacings = 30;
constexpr long long unsupportedpenalty = 200;
constexpr int onelinepenalty = 40, twothreelinepenalty = 60, foursixlinepenalty = 30;
constexpr int aloneshortpenalty = 200;
constexpr int maxpenalty = 100;
// Systems: staves whose ends lie within 20 spacings may be joined by lines found from 50% left
// of them; ink must lie within 50% above and below the middle of the gap over 60%, and a joining
// line starts within 60% of the upper stave's column; it may miss 50% in a row (100% at the
// stave's start); 2 points make a join, one found within 200% of the start counting twice, and
// joins are looked for 500% apart.
constexpr int systemendspercent = 2000;
constexpr int systemsearchpercent = 50, systeminkpercent = 50, systeminkwidthpercent = 60;
constexpr int joingappercent = 50, startjoingappercent = 100;
constexpr int joinstartpercent = 200, joinsteppercent = 500;
// Braces: looked for 50% to 150% left of the staves' mean left end, at least 300% high, reaching
// from 250% to 25% left, wider than 50% and at most 99999 pixels in all.
constexpr int bracenearpercent = 50, bracefarpercent = 150;
constexpr int braceminheightpercent = 300;
constexpr int braceouterpercent = 250, braceinnerpercent = 25;
constexpr int braceminwidthpercent = 50;
constexpr long long bracemaxpixels = 99999;

stavelinemodel& M(int i) {
  KT_INSIST(i >= 0 && i < nofstavelinemodels);
  return stavelinemodels[i];
}

// Whole pixels of a model's spacing.
int spacingpixels(const stavelinemodel& m) { return fxdpttoint(m.spacing); }

// Rounded row in pixels of a line of a model at a column (limited to the model's columns).
int rowat(int stave, int line, int column) { return findstav_lineposn(stave, line, column); }

int middlecolumn(const stavelinemodel& m) { return (m.left + m.right) / 2; }

bool blackinrows(int column, int r0, int r1) {  // rows r0 .. r1 inclusive
  if (r1 < r0) return false;
  return onebpp_blackincol(column, r0, r1 + 1) > 0;
}

// Whole pixels of the dominant spacing.
int dominantpixels() { return findscal_percent(100); }

// Sorts the models top to bottom by the rounded row of their top line at their middle column.
void sortmodelstoptobottom() {
  std::vector<int> key(nofstavelinemodels);
  std::vector<int> order(nofstavelinemodels);
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel& m = stavelinemodels[i];
    key[i] = fxdpttoint(m.rposns[0][std::clamp(middlecolumn(m), 0, onebpp_getwidth() - 1)]);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] < key[b]; });
  std::vector<stavelinemodel> copy(stavelinemodels, stavelinemodels + nofstavelinemodels);
  for (int i = 0; i < nofstavelinemodels; ++i) stavelinemodels[i] = copy[order[i]];
}

// Rounded rows of the first and last line of a model at its middle column.
int topatmiddle(int i) { return rowat(i, 0, middlecolumn(M(i))); }
int bottomatmiddle(int i) { return rowat(i, M(i).noflines - 1, middlecolumn(M(i))); }

// ---------------------------------------------------------------------------------------------
// Stave ends

// Score of each column of the page as a place inside the stave: high where the spaces are
// white and the lines black.
void fillhistoforhorizlocation(int s, std::vector<int>& hist) {
  const stavelinemodel& m = M(s);
  int width = onebpp_getwidth();
  hist.assign(width, 0);
  int n = m.noflines;
  int r = findscal_forstavepercent(s, endtestpercent);
  int unit = idiv(insidemisses, 4 * n - 1);
  for (int c = std::max(0, m.left); c < std::min(m.right, width); ++c) {
    int count = 0;
    for (int j = 0; j + 1 < n; ++j) {
      int mid = fxdpttoint(static_cast<int>((static_cast<long long>(m.rposns[j][c]) + m.rposns[j + 1][c]) / 2));
      if (blackinrows(c, mid - r, mid + r)) ++count;
    }
    for (int j = 0; j < n; ++j) {
      int row = fxdpttoint(m.rposns[j][c]);
      if (!blackinrows(c, row - r, row + r)) count += 3;
    }
    hist[c] = std::max(0, insidescore - count * unit);
  }
}

double endsmoothingscale(int divisor) { return static_cast<double>(dominantpixels()) / divisor; }

void smoothzeroed(std::vector<int>& v, double scale) {
  if (scale > 0 && !v.empty()) smooth_scaled_zeroed(v.data(), static_cast<int>(v.size()), scale);
}

// A column well inside the stave: the middle of the best block of 16 columns.
int findgoodhorizpoint(const std::vector<int>& hist) {
  int nblocks = (static_cast<int>(hist.size()) + goodblock - 1) / goodblock;
  std::vector<int> blocks(nblocks, 0);
  for (int c = 0; c < static_cast<int>(hist.size()); ++c) blocks[c / goodblock] += hist[c];
  for (int& b : blocks) b /= goodblock;
  smoothzeroed(blocks, endsmoothingscale(blocksmoothing));
  return goodblock * intargmaxfirst(blocks.data(), 0, nblocks - 1) + goodblock / 2;
}

// The approximate ends: walking out from the good column over pairs of columns while the score
// stays above a threshold that grows with the line thickness.
void findapproxends(const stavelinemodel& m, const std::vector<int>& hist, int good, int* left, int* right) {
  int threshold = std::clamp((m.linethickness - 2 * m.lineedgestddev - 1024) / 4 + endthresholdlow, endthresholdlow,
                             endthresholdhigh);
  int npairs = (static_cast<int>(hist.size()) + 1) / 2;
  std::vector<int> pairs(npairs, 0);
  for (int c = 0; c < static_cast<int>(hist.size()); ++c) pairs[c / 2] += hist[c];
  for (int& p : pairs) p /= 2;
  smoothzeroed(pairs, endsmoothingscale(blocksmoothing));
  int g = std::clamp(good / 2, 0, npairs - 1);
  int i = std::max(0, g - 1);
  while (i > 0 && pairs[i] > threshold) --i;
  int j = std::min(npairs - 1, g + 1);
  while (j < npairs - 1 && pairs[j] > threshold) ++j;
  *left = 2 * i + 1;
  *right = 2 * j + 1;
}

// The exact end near the approximate end e: d = +1 for the left end, -1 for the right end.
int findstaveend(int s, int d, int e) {
  const stavelinemodel& m = M(s);
  int width = onebpp_getwidth();
  int n = m.noflines;
  int r20 = findscal_forstavepercent(s, linebandpercent), r30 = findscal_forstavepercent(s, beyondnearpercent);
  int r50 = findscal_forstavepercent(s, besidelinepercent), r70 = findscal_forstavepercent(s, beyondfarpercent);
  int o = findscal_percent(endoutsidepercent), p = findscal_percent(endinsidepercent);
  int reach = findscal_percent(endreachpercent);
  std::vector<int> scores(width, 0);
  int x0 = std::max(0, e - reach);
  int x1 = std::min(e + reach, width - 1);
  std::vector<int> rows(n);
  for (int x = x0; x < x1; ++x) {
    int out = x - d * o;
    int in = x + d * (p - o + 1);
    for (int j = 0; j < n; ++j) rows[j] = rowat(s, j, x);
    int v = 0;
    for (int j = 0; j + 1 < n; ++j) {
      int mid = (rows[j] + rows[j + 1]) / 2;
      v += whitescore - whitescore * blackinrows(out, mid - r20, mid + r20);
      v += whitescore - whitescore * blackinrows(in, mid - r20, mid + r20);
    }
    for (int j = 0; j < n; ++j) {
      v += whitescore - whitescore * blackinrows(out, rows[j] - r20, rows[j] + r20);
      v += besidelinescore * blackinrows(x, rows[j] - r50, rows[j] - r20 - 1);
      v += besidelinescore * blackinrows(x, rows[j] + r20, rows[j] + r50 - 1);
      v += insidelinescore * blackinrows(in, rows[j] - r20, rows[j] + r20);
    }
    v += whitescore - whitescore * blackinrows(in, rows[0] - r70, rows[0] - r30 - 1);
    v += whitescore - whitescore * blackinrows(in, rows[n - 1] + r30, rows[n - 1] + r70 - 1);
    scores[x] = v;
  }
  smoothzeroed(scores, endsmoothingscale(endsmoothing));
  return d > 0 ? intargmaxfirst(scores.data(), 0, width - 1) : intargmaxlast(scores.data(), 0, width - 1);
}

// ---------------------------------------------------------------------------------------------
// Systems

// One line from (C, i) down to (A, w) through black: black (in its column or the one left of
// it) in all rows but fewer than a quarter, and no run of misses longer than maxgap rows.
bool joiningline(int C, int i, int A, int w, int maxgap) {
  int rows = A - C + 1;
  int misses = 0, run = 0;
  for (int r = C; r <= A; ++r) {
    int col = i + static_cast<int>(static_cast<long long>(w - i) * (r - C) / (A - C));
    if (onebpp_getpixel(r, col) || onebpp_getpixel(r, col - 1)) {
      run = 0;
      continue;
    }
    ++misses;
    if (++run > maxgap) return false;
  }
  return 4 * misses < rows;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Support and weeding

void fillinstavelinemodelsupport(int i) {
  stavelinemodel& m = M(i);
  int n = m.noflines;
  int cells = 0;
  int support[findstav_maxlines] = {};
  for (int j = 0; j < n; ++j)
    for (int c = m.left; c < m.right; ++c) {
      if (m.matchedlines[c] >> j & 1) ++cells;
      int row = fxdpttoint(m.rposns[j][c]);
      if (onebpp_getpixel(row - 1, c) || onebpp_getpixel(row, c) || onebpp_getpixel(row + 1, c)) ++support[j];
    }
  int smallest = support[0], sum = 0;
  for (int j = 0; j < n; ++j) {
    smallest = std::min(smallest, support[j]);
    sum += support[j];
  }
  long long raw = cellweight * cells + static_cast<long long>(n) * smallest + sum +
                  outerlineweight * std::min(support[0], support[n - 1]) - outerlineweight * (sum / n);
  int root = static_cast<int>(std::sqrt(static_cast<double>(m.spacing)));
  KT_INSIST(root > 0);
  m.nofmatchedcells = cells;
  m.smallestlinesupport = smallest;
  m.sumlinesupport = sum;
  m.supportscore = static_cast<int>(idiv64(std::max(0LL, raw) * supportscale, root));
}

void weedoutbadstavesandoverlaps() {
  sortmodelstoptobottom();
  for (int i = 0; i < nofstavelinemodels; ++i) fillinstavelinemodelsupport(i);
  for (int i = nofstavelinemodels - 1; i >= 0; --i)
    if (M(i).right - M(i).left < minstavespacings * spacingpixels(M(i))) removestavemodel(i);
  for (bool removed = true; removed;) {
    removed = false;
    for (int k = 0; k + 1 < nofstavelinemodels; ++k) {
      const stavelinemodel& a = M(k);
      const stavelinemodel& b = M(k + 1);
      if (topatmiddle(k + 1) >= bottomatmiddle(k) + fxdpttoint(a.spacing + b.spacing)) continue;
      bool columnsoverlap = a.right > b.left && a.left < b.right;
      if (!columnsoverlap && a.noflines == b.noflines) continue;
      removestavemodel(b.supportscore > a.supportscore ? k : (a.supportscore > b.supportscore ? k + 1 : k));
      removed = true;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Dominant spacing

int finddominantspacing() {
  int H[70] = {};
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel& m = stavelinemodels[i];
    int p = spacingpixels(m);
    if (p < 0) continue;
    if (m.noflines == 5 && p <= fivelinemaxspacing) H[p] += fivelinevote;
    if ((m.noflines == 2 || m.noflines == 3 || m.noflines == 4 || m.noflines == 6) && p <= othermaxspacing)
      H[p] += otherlinevote;
  }
  long long N = 0;
  for (int p = 0; p <= fivelinemaxspacing; ++p) N += H[p];
  smooth_scaled_zeroed(H, 70, 1.0);
  int mx = intargmaxfirst(H, minspacing, othermaxspacing);
  int w = (mx + 5) / 10;
  int peak = H[mx];
  int kept[70];
  suppressnonmaxima(kept, H, 70, w);

  int first = -1, second = -1;
  long long firstvalue = 0;
  int k = 0;
  for (int i = minspacing; i <= othermaxspacing; ++i) {
    if (kept[i] <= peakfloor) continue;
    long long v = kept[i] + static_cast<long long>(k) * peak;
    if (first < 0 || v > firstvalue) {
      first = i;
      firstvalue = v;
    }
    if (second < 0 || kept[i] > kept[second]) second = i;
    ++k;
  }
  // Without a strong peak (a page with one stave gives a smoothed peak of about 40) both choices
  // fall back on the histogram's maximum.
  if (first < 0) first = mx;
  if (second < 0) second = mx;

  auto refine = [&](int c) {
    if (c - w > minspacing - 1 && c + w <= fivelinemaxspacing) return parabolicargmax(H, c - w, c + w);
    return parabolicargmax(H, minspacing, othermaxspacing);
  };
  long long f1 = refine(first), f2 = refine(second);
  return static_cast<int>(idiv64(N * f1 / 3 + 2 * N * f2 / 3 + spacingprior, N + 1));
}

int findmaximumspacing() {
  int biggest = 0;
  for (int i = 0; i < nofstavelinemodels; ++i) biggest = std::max(biggest, stavelinemodels[i].spacing);
  return biggest;
}

// ---------------------------------------------------------------------------------------------
// Ends, final weeding

void findstaveends() {
  std::vector<int> hist;
  for (int s = 0; s < nofstavelinemodels; ++s) {
    fillhistoforhorizlocation(s, hist);
    int good = findgoodhorizpoint(hist);
    int approxleft = 0, approxright = 0;
    findapproxends(M(s), hist, good, &approxleft, &approxright);
    int left = findstaveend(s, 1, approxleft);
    int right = findstaveend(s, -1, approxright);
    M(s).left = left;
    M(s).right = right;
    extendrposnstoends(&M(s));
  }
}

void finalweedoutofbadstaves() {
  for (int i = 0; i < nofstavelinemodels; ++i) fillinstavelinemodelsupport(i);
  for (int i = nofstavelinemodels - 1; i >= 0; --i) {
    const stavelinemodel& m = M(i);
    int len = m.right - m.left;
    if (len < minstavespacings * spacingpixels(m) || 4LL * m.smallestlinesupport < linesupportquarters * len)
      removestavemodel(i);
  }

  int agree = findscal_percent(agreepercent);
  int skew = findskew_getskew();
  bool many = false;
  for (int i = 0; i < nofstavelinemodels; ++i) {
    const stavelinemodel& mi = M(i);
    int midi = findstav_middleposn(i, middlecolumn(mi));
    int count = 0;
    for (int j = 0; j < nofstavelinemodels; ++j) {
      const stavelinemodel& mj = M(j);
      if (j == i || mj.noflines <= 3) continue;
      int h = static_cast<int>(idiv64(static_cast<long long>(findstav_middleposn(j, middlecolumn(mj)) - midi) * skew, 1024));
      if (std::abs(mj.left + h - mi.left) < agree && std::abs(mj.right + h - mi.right) < agree) ++count;
    }
    stavelinemodels[i].nofagreeingstaves = count;
    if (mi.noflines >= 4) many = true;
  }

  int dom = dominantpixels();
  KT_INSIST(dom > 0);
  for (int i = nofstavelinemodels - 1; i >= 0; --i) {
    const stavelinemodel& m = M(i);
    int len = m.right - m.left;
    int L = idiv(len, dom);
    int penalty = std::max(0, shortpenaltyspacings - L) + std::max(0, shorterpenaltyspacings - L);
    penalty += len > 0 ? static_cast<int>(idiv64(static_cast<long long>(len - m.smallestlinesupport) *
                                                     unsupportedpenalty, len))
                       : static_cast<int>(unsupportedpenalty);
    switch (m.noflines) {
      case 1: penalty += onelinepenalty; break;
      case 2:
      case 3: penalty += twothreelinepenalty; break;
      case 4:
      case 6: penalty += foursixlinepenalty; break;
      default: break;
    }
    if (m.noflines <= 3 && many && m.nofagreeingstaves == 0) penalty += aloneshortpenalty;
    if (penalty > maxpenalty) removestavemodel(i);
  }
  while (nofstavelinemodels > maxfinalstaves) removestavemodel(nofstavelinemodels - 1);
}

// ---------------------------------------------------------------------------------------------
// Systems

bool staveconnectedtoprevious(int a) {
  KT_INSIST(a >= 1 && a < nofstavelinemodels);
  const stavelinemodel& lo = M(a);
  const stavelinemodel& up = M(a - 1);
  int limit = findscal_percent(systemendspercent);
  if (std::abs(lo.left - up.left) > limit || std::abs(lo.right - up.right) > limit) return false;

  int width = onebpp_getwidth();
  int mean = (lo.left + lo.right + up.left + up.right) / 4;
  int R = findstav_botlineposn(a, mean) - findstav_toplineposn(a - 1, mean);
  int shift = static_cast<int>(idiv64(static_cast<long long>(R) * findskew_getskew(), 1024));
  int p50 = findscal_percent(systeminkpercent), p60 = findscal_percent(systeminkwidthpercent);
  int gap = findscal_percent(joingappercent), startgap = findscal_percent(startjoingappercent);
  int p200 = findscal_percent(joinstartpercent), p500 = findscal_percent(joinsteppercent);
  int reach = findscal_percent(systemsearchpercent);
  int maxleft = std::max(lo.left, up.left);
  int w = std::max(0, std::min(lo.left, up.left) - reach);
  int wend = std::min(width - 1, std::max(lo.right, up.right) + reach);
  int points = 0;
  while (w <= wend && points < 2) {
    int A = findstav_botlineposn(a, w);
    int u = w + shift;
    int C = findstav_toplineposn(a - 1, u);
    int D = (A + C) / 2;
    int x0 = (w + u - p60) / 2;
    bool below = onebpp_blackinrect(D, x0, D + p50 + 1, x0 + p60 + 1) > 0;
    bool above = onebpp_blackinrect(D - p50, x0, D + 1, x0 + p60 + 1) > 0;
    if (!below || !above || A <= C) {
      ++w;
      continue;
    }
    int maxgap = w >= lo.left + startgap ? gap : startgap;
    bool joined = false;
    for (int i = std::max(0, u - p60); i < std::min(width, u + p60) && !joined; ++i)
      joined = joiningline(C, i, A, w, maxgap);
    if (!joined) {
      ++w;
      continue;
    }
    points += w < maxleft + p200 ? 2 : 1;
    w += p500;
  }
  return points > 1;
}

void findstavesystemnums() {
  for (int a = 0; a < nofstavelinemodels; ++a) {
    if (a == 0)
      M(a).systemnum = 0;
    else
      M(a).systemnum = staveconnectedtoprevious(a) ? M(a - 1).systemnum : M(a - 1).systemnum + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Braces

bool findstav_braceregion(int upper, int* top, int* left, int* height, int* width) {
  const int lower = upper + 1;
  const int pagewidth = onebpp_getwidth();
  const int p25 = findscal_percent(braceinnerpercent), p150 = findscal_percent(bracefarpercent);
  const int p250 = findscal_percent(braceouterpercent), p300 = findscal_percent(braceminheightpercent);
  int x = (M(upper).left + M(lower).left) / 2;
  int c0 = x - p150, c1 = x - findscal_percent(bracenearpercent);  // columns c0 ... c1
  int uleft = M(upper).left, lleft = M(lower).left;
  int umid = findstav_middleposn(upper, uleft);
  int lmid = findstav_middleposn(lower, lleft);
  int k = findstav_toplineposn(upper, uleft);
  while (k < umid && onebpp_blackinrow(k, c0, c1 + 1) == 0) ++k;
  int g = findstav_botlineposn(lower, lleft);
  while (g > lmid && onebpp_blackinrow(g, c0, c1 + 1) == 0) --g;
  if (k >= umid || g <= lmid) return false;

  int m = -1, v = -1;
  for (int c = c0; c <= c1; ++c) {
    int count = onebpp_blackincol(c, k, g + 1);
    if (count > v) {
      v = count;
      m = c;
    }
  }
  if (v <= p300) return false;
  int lo = m, hi = m;
  while (lo - 1 > x - p250 && lo - 1 >= 0 && onebpp_blackincol(lo - 1, k, g + 1) > 0) --lo;
  while (hi + 1 < x - p25 && hi + 1 < pagewidth && onebpp_blackincol(hi + 1, k, g + 1) > 0) ++hi;
  int bw = hi - lo + 1;
  int bh = g - k + 1;
  if (bw <= findscal_percent(braceminwidthpercent) || static_cast<long long>(bw) * bh > bracemaxpixels) return false;
  *top = k;
  *left = lo;
  *height = bh;
  *width = bw;
  return true;
}

void findstavebraces() {
  for (int i = 0; i < nofstavelinemodels; ++i) stavelinemodels[i].bracetonext = 0;
  for (int upper = 0; upper + 1 < nofstavelinemodels; ++upper) {
    if (M(upper).systemnum != M(upper + 1).systemnum) continue;
    int k, lo, bh, bw;
    if (!findstav_braceregion(upper, &k, &lo, &bh, &bw)) continue;
    heapmem_alloc(&braceimage, static_cast<std::size_t>(bw) * bh);
    onebpp_getarea8bpp(braceimage, k, lo, bh, bw);
    M(upper).bracetonext = mclassif_isstavebrace(braceimage, bw, bh) ? 1 : 0;
    heapmem_free(&braceimage);
  }
}

// ---------------------------------------------------------------------------------------------
// Labels of the vertical runs

void labelvertsegs() {
  vertsegs_removeallstaveflags();
  if (nofstavelinemodels == 0) return;
  // The line nearest to a row at the run's column, with the row of that line there; false when
  // the column is not one of that stave's.
  auto nearest = [](double row, int col, int* R, const stavelinemodel** mp) {
    int line = 0;
    int s = findstav_staveandlineforrow(row, col, &line);
    if (s < 0) return false;
    const stavelinemodel& m = stavelinemodels[s];
    if (col < m.left || col >= m.right || line < 0 || line >= m.noflines) return false;
    *R = m.rposns[line][col];
    *mp = &m;
    return true;
  };
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* v = vertsegs_get(i);
    int R = 0;
    const stavelinemodel* m = nullptr;
    if (nearest((v->top + v->end) / 2.0, v->col, &R, &m) &&
        findstav_topmatchesline(v->top, R, m->linethickness, m->lineedgestddev, 0) &&
        findstav_endmatchesline(v->end, R, m->linethickness, m->lineedgestddev, 0))
      vertsegs_setstaveflag(i);
    if (nearest(v->end, v->col, &R, &m) && findstav_endmatchesline(v->end, R, m->linethickness, m->lineedgestddev, 0))
      vertsegs_setstavebottomflag(i);
    if (nearest(v->top, v->col, &R, &m) && findstav_topmatchesline(v->top, R, m->linethickness, m->lineedgestddev, 0))
      vertsegs_setstavetopflag(i);
  }
}

// ---------------------------------------------------------------------------------------------
// The whole finishing

void findstav_finishfor56() {
  dominant56spacing = finddominantspacing();
  weedoutbadstavesandoverlaps();
}

errortag findstav_finishjob() {
  weedoutbadstavesandoverlaps();
  if (nofstavelinemodels == 0) return "Xnostaves";
  int s = finddominantspacing();
  if (findstav_toobigspacing(s)) return "Xbigstaves";
  findscal_setdominant(s);
  findscal_setmaximum(findmaximumspacing());
  findstaveends();
  finalweedoutofbadstaves();
  if (nofstavelinemodels == 0) return "Xnostaves";
  findstavesystemnums();
  findstavebraces();
  labelvertsegs();
  return nullptr;
}

bool findstav_toobigspacing(int spacing) { return spacing > bigstavespacing; }

void findstav_removenon5linestaves() {}

// ---------------------------------------------------------------------------------------------
// The application's staves

void findstav_convertkantelostaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                                   vertsegs_cancelfunction cancel) {
  KT_INSIST(count >= 0 && count <= findstav_maxmodels);
  KT_INSIST(count == 0 || (staves != nullptr && offsets != nullptr));
  if (stafflinethickness == 0) {
    vertsegs_find(cancel);
    // A page without bare line pieces keeps the thickness unmeasured; the staves are given.
    environ_error e = environ_run([] { findstav_lookatbareparts(nullptr); });
    if (e.tag != nullptr && std::string_view(e.tag) != "Xnostaves") environ_unwindwith(e.tag, e.sourcefile, e.line);
  }
  findstav_tidyupmodels();
  int width = onebpp_getwidth();
  nofstavelinemodels = count;
  for (int i = 0; i < count; ++i) {
    stavelinemodel& m = stavelinemodels[i];
    m = stavelinemodel{};
    const vendrel_kantelostave& st = staves[i];
    int lines = st.lines;
    KT_INSIST(lines >= 1 && lines <= findstav_maxlines);
    // Two given lines become the outer lines of three, three the odd lines of five.
    m.noflines = lines == 2 ? 3 : (lines == 3 ? 5 : lines);
    makestavelinemodelarrays(&m);
    m.noflines = lines;
    m.left = std::clamp<int>(st.left, 0, width);
    m.right = std::clamp<int>(st.right, 0, width);
    KT_INSIST(m.right - m.left >= 1);
    m.linethickness = stafflinethickness;
    m.lineedgestddev = stafflinethicknessstddev + 128;
    m.bracetonext = 0;
    const std::int16_t* off = offsets + static_cast<std::size_t>(i) * vendrel_offsetsperstave;
    for (int j = 0; j < lines; ++j)
      for (int k = m.left; k < m.right; ++k) {
        int s = ((k - m.left) * 1024) / (m.right - m.left);
        m.rposns[j][k] = (st.top + off[j * vendrel_offsetsamples + s]) * 1024;
      }
    if (lines == 2) {
      for (int k = m.left; k < m.right; ++k) {
        int a = m.rposns[0][k], b = m.rposns[1][k];
        m.rposns[2][k] = b;
        m.rposns[1][k] = (a + b) / 2;
      }
      m.noflines = 3;
    } else if (lines == 3) {
      for (int k = m.left; k < m.right; ++k) {
        int a = m.rposns[0][k], b = m.rposns[1][k], c = m.rposns[2][k];
        m.rposns[0][k] = a;
        m.rposns[1][k] = (a + b) / 2;
        m.rposns[2][k] = b;
        m.rposns[3][k] = (b + c) / 2;
        m.rposns[4][k] = c;
      }
      m.noflines = 5;
    }
    fillingapsinrposns(&m);
  }
  // Refinement measures its tolerances in spacings: give every model the spacing of its rows.
  for (int n = 2; n <= findstav_maxlines; ++n) fillinscaleofslms(n);
  fillinscaleofslms(1);
}

void unifystaveendsinsystem() {
  int a = findskew_getskew();
  int width = onebpp_getwidth();
  for (int first = 0; first < nofstavelinemodels;) {
    int last = first;
    while (last + 1 < nofstavelinemodels && stavelinemodels[last + 1].systemnum == stavelinemodels[first].systemnum)
      ++last;
    int n = last - first + 1;
    long long sumleft = 0, sumright = 0;
    std::vector<int> midleft(n), midright(n);
    for (int s = first; s <= last; ++s) {
      midleft[s - first] = findstav_middleposn(s, M(s).left);
      midright[s - first] = findstav_middleposn(s, M(s).right);
      sumleft += M(s).left + idiv64(static_cast<long long>(a) * midleft[s - first], 1024);
      sumright += M(s).right + idiv64(static_cast<long long>(a) * midright[s - first], 1024);
    }
    int L = static_cast<int>(idiv64(sumleft, n));
    int R = static_cast<int>(idiv64(sumright, n));
    for (int s = first; s <= last; ++s) {
      M(s).left = std::clamp(L - static_cast<int>(idiv64(static_cast<long long>(a) * midleft[s - first], 1024)), 0, width - 1);
      M(s).right = std::clamp(R - static_cast<int>(idiv64(static_cast<long long>(a) * midright[s - first], 1024)), 0, width - 1);
      extendrposnstoends(&M(s));
    }
    first = last + 1;
  }
}

errortag findstav_finishjobktsystems(const vendrel_kantelostave* staves, int count) {
  if (count == 0 || nofstavelinemodels == 0) return "Xnostaves";
  findscal_setdominant(finddominantspacing());
  findscal_setmaximum(findmaximumspacing());
  for (int i = 0; i < count && i < nofstavelinemodels; ++i) stavelinemodels[i].systemnum = staves[i].system;
  findstavebraces();
  unifystaveendsinsystem();
  labelvertsegs();
  return nullptr;
}

void findstav_tidyupfinishing() { heapmem_free(&braceimage); }
