/*
 * Estimates the scales and levels of one text line from the candidates of its letters, then drops
 * the candidates that fit them badly. Each candidate votes with a bell-shaped bump in a histogram,
 * the logs of the letters' histograms are summed, and the best bin gives a value with a
 * reliability. posnscal_weedout runs it all: scales, a first weeding, levels per stretch of the
 * line, a second weeding, then a final sort and cut. The results stay in the variables below for
 * later queries until posnscal_linedone, and ocrmisc_init must have run first because the bumps
 * read its table.
 */
#include "posnscal.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "environ.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"
#include "spell.h"
#include "tclassif.h"
#include "textlref.h"

namespace {

// Borrowed from the caller. The lists are read through it only while posnscal_weedout runs; later
// queries use psrlforline and nofclists.
const resegpath* segpathp = nullptr;
int nofclists = 0;
int textscale = 0;
int lineleft = 0;
int lineright = 0;
int nofgeomcells = 0;
posnscal_value aBhtforline{0, 0};
posnscal_value enwdforline{0, 0};
psrl* psrlforline = nullptr;
bool posnscale_setup = false;

unsigned char normaltab[1024];
bool initiallised = false;

constexpr int levelkinds = 3;
// The bin that stands for no distance from the reference row, per level kind. Tops lie above the
// reference and so give negative predictions, which is why kinds 1 and 2 need the larger offsets.
constexpr int leveloffset[levelkinds] = {25, 60, 70};

candlist* listof(int i) { return candlist_candlist(segpathp, i); }

int classofcand(const candlist* list, int j) { return ascii_to_class(list->ch[j] & 0xFF); }

int letterheight(const candlist* list) { return list->bottom - list->top; }

// Turns sums of logs into relative likelihoods against their greatest bin m.
void tolikelihoods(const int* sums, int* histo, int n, int m) {
  // Bin m must hold the greatest sum, so that d is never negative. The cap stops a huge difference
  // from wrapping to a small one in 32 bits.
  for (int b = 0; b < n; ++b) {
    long long d = static_cast<long long>(sums[m]) - sums[b];
    histo[b] = intnegexp(d > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<unsigned int>(d));
  }
}

// One scale (cap height or en width): per letter, a histogram of the predictions of its
// candidates weighted by their probabilities; the sum of their logs picks the line's value.
posnscal_value doscale(bool capheight, int bins, int offset, int defaultpercent) {
  std::vector<int> sums(static_cast<std::size_t>(bins), 0);
  std::vector<int> histo(static_cast<std::size_t>(bins), 0);
  for (int i = 0; i < nofclists; ++i) {
    const candlist* list = listof(i);
    if (list == nullptr) continue;
    std::fill(histo.begin(), histo.end(), 0);
    int probs[candlist_maxcands] = {};
    int reject = getletterprobs(list, probs);
    int size = capheight ? letterheight(list) : list->right - list->left;
    for (int j = 0; j < list->ncands; ++j) {
      textlref_posngroup g;
      if (capheight)
        read_aBhtDIVht_ref(classofcand(list, j), &g);
      else
        read_enwdDIVwd_ref(classofcand(list, j), &g);
      long long den = static_cast<long long>(textscale) * 1024;
      // Predictions are in eightieths of textscale. With textscale 40, size 22 and g[0] 1024 the
      // prediction is 44, which is bin 24 at offset 20; the way back below is (24 + 20) * 40 / 80
      // = 22.
      int pred = static_cast<int>(idiv64(static_cast<long long>(size) * g[0] * 80, den));
      int sd = imax(1, static_cast<int>(idiv64(static_cast<long long>(size) * g[1] * 80, den)));
      // A prediction that falls off the histogram gives its probability to the evenly spread part,
      // so the letter's total weight is kept.
      if (pred >= offset && pred < offset + bins)
        addbump(histo.data(), pred - offset, sd, probs[j], bins);
      else
        reject += probs[j];
    }
    adduniform(histo.data(), reject, bins);
    // Adding logs multiplies the letters' likelihoods, so a bin must suit the line as a whole to
    // win.
    for (int b = 0; b < bins; ++b) sums[b] += intlog(static_cast<unsigned int>(histo[b]));
  }
  int m = findargmax(sums.data(), bins);
  tolikelihoods(sums.data(), histo.data(), bins, m);
  posnscal_value v{idiv((m + offset) * textscale, 80), findreliability(histo.data(), m, 0, bins)};
  // With no reliable peak the value falls back to a share of textscale, for example 22 for 55% of
  // 40. The reliability stays 0 and goes with the value into the distance vectors.
  if (v.reliability == 0) v.value = textscale * defaultpercent / 100;
  return v;
}

// Removes the candidates at or over limit from every letter that has one under it.
void weedatlimit(int limit) {
  for (int i = 0; i < nofclists; ++i) {
    candlist* list = listof(i);
    if (list == nullptr) continue;
    bool anyunder = false;
    for (int j = 0; j < list->ncands; ++j) anyunder = anyunder || list->pdist[j] < limit;
    // A letter whose candidates are all at or over the limit keeps them, so this step never
    // empties a list.
    if (!anyunder) continue;
    for (int j = list->ncands - 1; j >= 0; --j)
      if (list->pdist[j] >= limit) tclassif_removecand(list, j);
  }
}

void addscaledists() {
  for (int i = 0; i < nofclists; ++i) {
    candlist* list = listof(i);
    if (list == nullptr) continue;
    // The level entries stay zero with reliability 0, as the levels are not known yet. This pass
    // overwrites pdist while addleveldists adds to it, so this one must run first; the second
    // weeding limit is higher because it tests the sum.
    textlref_posnpair v[textlref_nofposnpairs] = {};
    v[3] = {textfeat_atnaBhtDIVht(letterheight(list), aBhtforline.value), aBhtforline.reliability};
    v[4] = {textfeat_atnenwdDIVwd(list->right - list->left, enwdforline.value), enwdforline.reliability};
    for (int j = 0; j < list->ncands; ++j) list->pdist[j] = textlref_posndist(classofcand(list, j), v);
  }
  weedatlimit(1000);
}

// The log histogram of one letter for level kind (0 baseline, 1 x-line, 2 cap line).
void addlevelbumpsforclist(const candlist* list, int kind, int ref, int* logs) {
  int histo[posnscal_levelbins] = {};
  if (list != nullptr) {
    int probs[candlist_maxcands] = {};
    int reject = getletterprobs(list, probs);
    int h = letterheight(list);
    int y = (kind == 0 ? list->bottom : list->top) - ref;
    for (int j = 0; j < list->ncands; ++j) {
      textlref_posngroup g;
      if (kind == 0)
        read_bot_abot_ref(classofcand(list, j), &g);
      else if (kind == 1)
        read_top_atop_ref(classofcand(list, j), &g);
      else
        read_top_Btop_ref(classofcand(list, j), &g);
      // The predicted level is y less the share g[0] / 1024 of the letter's height, in sixtieths
      // of textscale. With textscale 40, y 2 and g[0] 0 it is 3, which is bin 28 for kind 0; y 10,
      // height 20 and g[0] 512 give 0, which is bin 25.
      long long num = (static_cast<long long>(y) * 1024 - static_cast<long long>(h) * g[0]) * 60;
      int pred = static_cast<int>(idiv64(num, static_cast<long long>(textscale) * 1024));
      int sd = imax(1, static_cast<int>(idiv64(static_cast<long long>(h) * g[1] * 60,
                                               static_cast<long long>(textscale) * 1024)));
      int bin = pred + leveloffset[kind];
      if (bin >= 0 && bin < posnscal_levelbins) addbump(histo, bin, sd, probs[j], posnscal_levelbins);
    }
    adduniform(histo, reject, posnscal_levelbins);
  } else {
    // A missing list gives a flat histogram, whose equal logs raise all bins alike and so do not
    // move the peak of its cell.
    adduniform(histo, 1024, posnscal_levelbins);
  }
  for (int b = 0; b < posnscal_levelbins; ++b) logs[b] = intlog(static_cast<unsigned int>(histo[b]));
}

void findlevels() {
  const int n = posnscal_levelbins;
  long long bottoms = 0;
  int counted = 0;
  for (int i = 0; i < nofclists; ++i) {
    const candlist* list = listof(i);
    // A letter whose list was refused stands where the one before it stood.
    psrlforline[i].xcentre = i > 0 ? psrlforline[i - 1].xcentre : lineleft;
    if (list == nullptr) continue;
    psrlforline[i].xcentre = (list->left + list->right) / 2;
    psrlforline[i].width = list->right - list->left;
    bottoms += list->bottom;
    ++counted;
  }
  // The mean bottom of the letters is the common zero for all three histograms; levels become page
  // rows again when it is added back.
  const int ref = counted > 0 ? static_cast<int>(bottoms / counted) : 0;
  std::vector<int> logs(static_cast<std::size_t>(nofclists) * n, 0);
  std::vector<int> cells(static_cast<std::size_t>(nofgeomcells) * n, 0);
  std::vector<int> smoothed(cells.size(), 0);
  for (int kind = 0; kind < levelkinds; ++kind) {
    for (int i = 0; i < nofclists; ++i) addlevelbumpsforclist(listof(i), kind, ref, &logs[static_cast<std::size_t>(i) * n]);
    // Cells of 256 columns: the summed logs of their letters, smoothed across cells.
    std::fill(cells.begin(), cells.end(), 0);
    for (int i = 0; i < nofclists; ++i) {
      // Division rounds towards zero, so a centre up to 255 columns left of lineleft still falls
      // in cell 0, and one further left breaks the check. Centres beyond the last cell are counted
      // in it.
      int c = (psrlforline[i].xcentre - lineleft) / 256;
      KT_INSIST(c >= 0);
      if (c >= nofgeomcells) c = nofgeomcells - 1;
      for (int b = 0; b < n; ++b) cells[static_cast<std::size_t>(c) * n + b] += logs[static_cast<std::size_t>(i) * n + b];
    }
    for (int c = 0; c < nofgeomcells; ++c)
      for (int b = 0; b < n; ++b) {
        long long own = cells[static_cast<std::size_t>(c) * n + b];
        long long left = c > 0 ? cells[static_cast<std::size_t>(c - 1) * n + b] : 0;
        long long right = c + 1 < nofgeomcells ? cells[static_cast<std::size_t>(c + 1) * n + b] : 0;
        // An inner cell weighs its neighbours 1, 2, 1 and an end cell 2, 1. With 300 of its own
        // and 100 in each neighbour, an inner cell gets 800 / 4 = 200 and an end cell 700 / 3 =
        // 233.
        long long v = (c > 0 && c + 1 < nofgeomcells) ? (left + 2 * own + right) / 4 : (2 * own + left + right) / 3;
        smoothed[static_cast<std::size_t>(c) * n + b] = static_cast<int>(v);
      }
    // Levels per letter, worked out once per run of letters in the same cell.
    int lastcell = -1;
    int level = 0;
    int rel = 0;
    for (int i = 0; i < nofclists; ++i) {
      int c = (psrlforline[i].xcentre - lineleft) / 256;
      KT_INSIST(c >= 0);
      if (c >= nofgeomcells) c = nofgeomcells - 1;
      // lastcell starts at -1, so the first letter always works out a level. Later letters in the
      // same cell reuse level and rel, which therefore live outside the loop.
      if (c != lastcell) {
        const int* sums = &smoothed[static_cast<std::size_t>(c) * n];
        int histo[posnscal_levelbins];
        int m = findargmax(sums, n);
        tolikelihoods(sums, histo, n, m);
        rel = findreliability(histo, m, 0, n);
        level = idiv((m - leveloffset[kind]) * textscale, 60) + ref;
        if (rel == 0) {
          static constexpr int defaults[levelkinds] = {10, 45, 65};
          // Without a reliable peak the levels are fixed shares of textscale above ref: for
          // textscale 40 they are 4, 18 and 26 rows up.
          level = kind == 0 ? ref - textscale / 10 : ref - textscale * defaults[kind] / 100;
        }
        lastcell = c;
      }
      psrl& p = psrlforline[i];
      if (kind == 0) p.abot = level, p.abotrel = rel;
      if (kind == 1) p.atop = level, p.atoprel = rel;
      if (kind == 2) p.Btop = level, p.Btoprel = rel;
    }
  }
}

// The full position vector of a list against the levels of letter p.
void levelvector(const candlist* list, const psrl& p, bool withscales, textlref_posnpair* v) {
  int h = letterheight(list);
  v[0] = {textfeat_atnbot_abot(list->bottom, p.abot, h), p.abotrel};
  v[1] = {textfeat_atntop_atop(list->top, p.atop, h), p.atoprel};
  v[2] = {textfeat_atntop_Btop(list->top, p.Btop, h), p.Btoprel};
  v[3] = {0, 0};
  v[4] = {0, 0};
  // addleveldists leaves the scales out because pdist already holds their distance;
  // posnscal_addpdists starts afresh and needs them in the vector.
  if (withscales) {
    v[3] = {textfeat_atnaBhtDIVht(h, aBhtforline.value), aBhtforline.reliability};
    v[4] = {textfeat_atnenwdDIVwd(list->right - list->left, enwdforline.value), enwdforline.reliability};
  }
}

void addleveldists() {
  for (int i = 0; i < nofclists; ++i) {
    candlist* list = listof(i);
    if (list == nullptr) continue;
    textlref_posnpair v[textlref_nofposnpairs];
    levelvector(list, psrlforline[i], false, v);
    for (int j = 0; j < list->ncands; ++j) list->pdist[j] += textlref_posndist(classofcand(list, j), v);
  }
  weedatlimit(2000);
}

int roundratio(long long num, long long den) { return static_cast<int>(idiv64(num, den)); }

}  // namespace

void ocrmisc_init() {
  for (int i = 0; i < 1024; ++i) {
    // The table holds a bell curve with 256 entries to one standard deviation: entry 0 is 255,
    // entry 256 is 155, and the last entries round to 0.
    double x = i / 256.0;
    normaltab[i] = static_cast<unsigned char>(std::floor(255.0 * std::exp(-x * x / 2.0) + 0.5));
  }
  initiallised = true;
}

int ocrmisc_normaltab(int i) {
  KT_INSIST(initiallised && i >= 0 && i < 1024);
  return normaltab[i];
}

void addbump(int* histo, int centre, int sd, int weight, int n) {
  KT_INSIST(initiallised && sd > 0 && weight >= 0 && weight < 1024 && histo != nullptr);
  if (weight == 0) return;
  // step is the table distance between neighbouring bins, in 64ths of an entry: for sd 2 it is
  // 8192, so one bin away reads entry 128. W shrinks as sd grows, so a wider bump is also lower.
  // Weight 512 at sd 2 gives W 4096 and adds 104613 at the centre.
  const int step = idiv(16384, sd);
  const long long W = static_cast<long long>(weight) * step / 1024;
  if (centre >= 0 && centre < n) histo[centre] += static_cast<int>(((W * normaltab[0]) / 256) * 1641 / 64);
  for (int k = 1; k < 4 * sd && static_cast<long long>(k) * step / 64 <= 1023; ++k) {
    int t = normaltab[static_cast<long long>(k) * step / 64];
    long long v = ((W * t) / 256) * 1641 / 64;
    // The curve only falls from here on, so the first zero ends both sides.
    if (t == 0 || v == 0) break;
    if (centre + k >= 0 && centre + k < n) histo[centre + k] += static_cast<int>(v);
    if (centre - k >= 0 && centre - k < n) histo[centre - k] += static_cast<int>(v);
  }
}

void adduniform(int* histo, int weight, int n) {
  KT_INSIST(histo != nullptr && n > 0);
  // Spreads 1024 times the weight over the bins, rounded down: weight 1024 over 64 bins adds 16384
  // to each.
  int each = static_cast<int>((static_cast<long long>(weight) % (1 << 22)) * 1024 / n);
  for (int b = 0; b < n; ++b) histo[b] += each;
}

int findargmax(const int* histo, int n) {
  KT_INSIST(histo != nullptr && n > 0);
  int m = 0;
  for (int b = 1; b < n; ++b)
    if (histo[b] > histo[m]) m = b;
  return m;
}

int findreliability(const int* histo, int m, int lo, int hi) {
  KT_INSIST(histo != nullptr && lo <= m && m < hi);
  // Weighs the peak against the rest, where a bin counts more the further it lies from m, up to an
  // eighth of the range. Over 64 bins, a peak of 1048576 and one other bin of 524288 four bins
  // away give peak 1024 and spread 32, so r is 896 and the result 875. A lone peak of that height
  // gives 1000, the most the check below allows.
  long long peak = histo[m] / 1024;
  long long sum = 0;
  const int cap = (hi - lo) / 8;
  for (int b = lo; b < hi; ++b) {
    if (b == m) continue;
    sum += static_cast<long long>(imin(b > m ? b - m : m - b, cap)) * histo[b];
  }
  long long spread = idiv64(sum, hi - lo) / 1024;
  if (spread >= peak) return 0;
  long long r = peak - 4 * spread;
  if (r < 0) r = 0;
  int rel = static_cast<int>(r * 1000 / 1024);
  KT_INSIST(rel <= 1000);
  return rel;
}

int getletterprobs(const candlist* list, int* probs) {
  KT_INSIST(list != nullptr && probs != nullptr);
  if (list->ncands == 0) return 1024;
  // P is the weight shared among the candidates out of 1024, and the rest is returned as belonging
  // to none of them. An empty list returns the full 1024. If P is 900 and three candidates are
  // equally near, each gets 300 and 124 is returned.
  int P = candlist_probfromdist(imax(0, candlist_getrel(list, 0)));
  if (spell_charcouldbegraphic(list->ch[0] & 0xFF)) P /= 2;
  const int rbest = list->dist[0] + list->pdist[0] - list->mindist[0];
  int e[candlist_maxcands];
  long long sum = 0;
  for (int j = 0; j < list->ncands; ++j) {
    long long r = list->dist[j] + list->pdist[j] - list->mindist[j];
    // Distances are measured from candidate 0. One that is nearer is clamped to zero and counts as
    // much as candidate 0, since the list need not be sorted yet.
    long long x = imax(0, static_cast<int>(r - rbest)) * static_cast<long long>(candlist_rawtorelmul()) * 1024;
    e[j] = intnegexp(x > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<unsigned int>(x));
    sum += e[j];
  }
  for (int j = 0; j < list->ncands; ++j) probs[j] = sum > 0 ? static_cast<int>(P * static_cast<long long>(e[j]) / sum) : 0;
  return 1024 - P;
}

void weedoutclist(candlist* list) {
  KT_INSIST(list != nullptr);
  // Sorts by dist + pdist, smallest first. The five arrays run in parallel, so each swap must move
  // all of them.
  for (int a = 0; a + 1 < list->ncands; ++a) {
    int best = a;
    for (int b = a + 1; b < list->ncands; ++b)
      if (list->dist[b] + list->pdist[b] < list->dist[best] + list->pdist[best]) best = b;
    if (best == a) continue;
    std::swap(list->dist[a], list->dist[best]);
    std::swap(list->pdist[a], list->pdist[best]);
    std::swap(list->mindist[a], list->mindist[best]);
    std::swap(list->ch[a], list->ch[best]);
    std::swap(list->style[a], list->style[best]);
  }
  if (list->ncands == 0) return;
  auto score = [&](int j) {
    return static_cast<long long>(list->dist[j] - list->mindist[j]) * candlist_rawtorelmul() + 9LL * list->pdist[j];
  };
  // Taken before any removal, as the limit is relative to the first candidate after sorting. With
  // equal raw distances, a pdist 1000 higher costs 9000 and stays, while 1001 higher goes. The
  // absolute limit applies to the first candidate too, so a list can end up empty.
  const long long best = score(0);
  for (int j = list->ncands - 1; j >= 0; --j)
    if (score(j) > 25000 || score(j) - best > 9000) tclassif_removecand(list, j);
}

void posnscal_weedout(const resegpath* letterpath, int scale) {
  KT_INSIST(letterpath != nullptr && scale > 0);
  // Frees the levels of the line before and clears the set-up flag, so the checked queries fail
  // until this line is finished.
  posnscal_linedone();
  segpathp = letterpath;
  nofclists = letterpath->nsteps;
  textscale = scale;
  lineleft = 0;
  lineright = 0;
  bool first = true;
  for (int i = 0; i < nofclists; ++i) {
    const candlist* list = listof(i);
    if (list == nullptr) continue;
    if (first) lineleft = list->left;
    lineright = list->right;
    first = false;
  }
  nofgeomcells = imax(0, lineright - lineleft) / 256 + 1;
  ocr_zallocarray(&psrlforline, nofclists);
  // The order matters: the scales weed the candidates that findlevels then votes with, and the
  // level distances are added to the scale distances already in pdist.
  aBhtforline = doscale(true, posnscal_aBhtbins, 20, 55);
  enwdforline = doscale(false, posnscal_enwdbins, 15, 45);
  addscaledists();
  findlevels();
  addleveldists();
  for (int i = 0; i < nofclists; ++i) {
    candlist* list = listof(i);
    if (list != nullptr) weedoutclist(list);
  }
  posnscale_setup = true;
}

bool posnscal_setupforline() { return posnscale_setup; }

int posnscal_getaBht() {
  KT_INSIST(posnscale_setup);
  return aBhtforline.value;
}

int posnscal_enwidth() {
  KT_INSIST(posnscale_setup);
  return enwdforline.value;
}

namespace {
int letterat(int x) {
  KT_INSIST(posnscale_setup && nofclists > 0);
  // Takes the first letter centred at or right of x, not the nearest, and relies on centres rising
  // along the line. With centres 10, 30 and 50, x 31 gives the third letter, and so does x 60.
  for (int i = 0; i < nofclists; ++i)
    if (psrlforline[i].xcentre >= x) return i;
  return nofclists - 1;
}
}  // namespace

int posnscal_getabot(int x) { return psrlforline[letterat(x)].abot; }

void posnscal_addpdists(candlist* list) {
  KT_INSIST(list != nullptr);
  // Scores a list against the finished line, using the levels of the letter found at its centre.
  // Any earlier pdist is replaced, and the line's own values do not change.
  const psrl& p = psrlforline[letterat((list->left + list->right) / 2)];
  textlref_posnpair v[textlref_nofposnpairs];
  levelvector(list, p, true, v);
  for (int j = 0; j < list->ncands; ++j) list->pdist[j] = textlref_posndist(classofcand(list, j), v);
  weedoutclist(list);
}

void posnscal_linedone() {
  // The scale values are left as they were; only posnscal_tidyup resets them.
  heapmem_free(&psrlforline);
  posnscale_setup = false;
}

void posnscal_tidyup() {
  posnscal_linedone();
  segpathp = nullptr;
  nofclists = 0;
  aBhtforline = {0, 0};
  enwdforline = {0, 0};
}

// Unlike posnscal_getaBht, these do not check the set-up flag, so after posnscal_linedone they
// still give the last line's scales.
posnscal_value posnscal_aBhtforline() { return aBhtforline; }
posnscal_value posnscal_enwdforline() { return enwdforline; }
// The array belongs to this code and is freed by posnscal_linedone, which the next
// posnscal_weedout also calls.
const psrl* posnscal_letterlevels() { return psrlforline; }

// These five express a distance or size as an angle against the letter's own height or width, in
// the form the distance vectors use.
int textfeat_atnbot_abot(int bottom, int abot, int h) { return intatan2(bottom - abot, h); }
int textfeat_atntop_atop(int top, int atop, int h) { return intatan2(top - atop, h); }
int textfeat_atntop_Btop(int top, int Btop, int h) { return intatan2(top - Btop, h); }
int textfeat_atnaBhtDIVht(int h, int aBht) { return intatan2(aBht, h); }
int textfeat_atnenwdDIVwd(int w, int enwd) { return intatan2(enwd, w); }
// The same measures as ratios times 1024: 5 rows below the level at height 20 gives 256. The
// histogram code divides by the same 1024 when it applies g[0].
int textfeat_bot_abot(int y, int level, int h) { return roundratio((y - level) * 1024LL, h); }
int textfeat_top_atop(int y, int level, int h) { return roundratio((y - level) * 1024LL, h); }
int textfeat_top_Btop(int y, int level, int h) { return roundratio((y - level) * 1024LL, h); }
int textfeat_aBhtDIVht(int h, int aBht) { return roundratio(aBht * 1024LL, h); }
int textfeat_enwdDIVwd(int w, int enwd) { return roundratio(enwd * 1024LL, w); }
