/*
 * Floods the line's runs into fragments, joins them across the cuts, puts them in reading order
 * and measures the gaps between them. Control passes through fragments_findall, whose steps share
 * the global arrays and must keep their order. Each run carries its fragment's label, so a merge
 * has to rewrite labels as well as boxes. Joins and the order arrays refer to fragments by index
 * until directsortfragments moves the records; after that only cutcosttoprev carries what the
 * joins knew. fragments_clear and fragments_allocorder have to come before the steps, because the
 * order arrays are filled here but not allocated by them.
 */
#include "fragments.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "environ.h"
#include "findcuts.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"
#include "readline.h"
#include "sort.h"

fragment fragments[maxnfragments];
int noffragments = 0;
fragjoin* fragjoins = nullptr;
int* fragorder = nullptr;
int* invfragorder = nullptr;
int nofundelfrags = 0;

namespace {

// Queue of run indices for the flood in fillfromseg. Entries at the front are dropped while the
// flood goes on, so it need not hold a whole fragment.
int vsegfilllist[vsegfilllistsize];

// Edge profiles of the gap step, one entry per row of the line.
int* rgtedgeoflft = nullptr;
int* lftedgeofrgt = nullptr;
// The same edges after the slant fill, which carries an edge into neighbouring rows. All four
// arrays exist only while addgapsizes runs.
int* filledrgtedgeoflft = nullptr;
int* filledlftedgeofrgt = nullptr;

void freeedgeprofiles() {
  heapmem_free(&rgtedgeoflft);
  heapmem_free(&lftedgeofrgt);
  heapmem_free(&filledrgtedgeoflft);
  heapmem_free(&filledlftedgeofrgt);
}

// min(a.bottom - b.top, b.bottom - a.top) > 0: the two runs share a row.
bool runsoverlap(const vseg& a, const vseg& b) { return imin(a.bottom - b.top, b.bottom - a.top) > 0; }

int comparecutcolumns(const void* a, const void* b) {
  int xa = static_cast<const cut*>(a)->x;
  int xb = static_cast<const cut*>(b)->x;
  return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

// Compares left + right, twice the centre, so that half columns are not lost. Equal centres fall
// back to the index, which makes the order definite.
int comparefragmentcentres(const void* a, const void* b) {
  int fa = *static_cast<const int*>(a);
  int fb = *static_cast<const int*>(b);
  int ca = fragments[fa].left + fragments[fa].right;
  int cb = fragments[fb].left + fragments[fb].right;
  if (ca != cb) return ca < cb ? -1 : 1;
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

// Drops the first max(1000, processed) entries of the fill list.
void dropfilledentries(int* count, int* processed) {
  int drop = imin(*count, imax(1000, *processed));
  std::memmove(vsegfilllist, vsegfilllist + drop, static_cast<std::size_t>(*count - drop) * sizeof(int));
  *count -= drop;
  *processed = 0;
}

// The union of box and run range of fragment from into fragment into.
void unitefragment(fragment& into, const fragment& from) {
  into.top = imin(into.top, from.top);
  into.bottom = imax(into.bottom, from.bottom);
  into.left = imin(into.left, from.left);
  into.right = imax(into.right, from.right);
  // The run range is only an enclosing range: runs of other fragments may lie inside it, so
  // whoever walks it must test each run's label.
  into.firstvseg = imin(into.firstvseg, from.firstvseg);
  into.endvseg = imax(into.endvseg, from.endvseg);
}

// Gives the runs of fragment f the label newlabel.
void relabelruns(const fragment& f, int newlabel) {
  for (int r = f.firstvseg; r < f.endvseg; ++r)
    if (lineim.vsegs[r].label == f.label) lineim.vsegs[r].label = newlabel;
}

// overlap(a, b) of the fragments at indices a and b, and how near fragment j is to j - 1.
int fragmentoverlap(const fragment& a, const fragment& b) {
  // The overlap across is capped at the narrower width and goes negative when the boxes stand
  // apart. Each shared column counts 4 and each row of vertical gap takes off 1: 3 shared columns
  // and a gap of 4 rows give 4 * 3 - 4 = 8.
  int narrower = imin(a.right - a.left, b.right - b.left);
  int across = imin(a.right - b.left, b.right - a.left);
  int vgap = imax(a.top - b.bottom, b.top - a.bottom);
  return 4 * imin(narrower, across) - imax(0, vgap);
}

// Needs j >= 1. The overlap is scaled by the text scale and a fifth of the cut cost is added:
// overlap 8, text scale 256 and cost 50 give 8 * 1024 / 512 + 10 = 26. Negative results become 0.
int nearness(int j) {
  int ts = findcuts_textscale();
  int v = idiv(fragmentoverlap(fragments[j - 1], fragments[j]) * 1024, 2 * ts) + fragments[j].cutcosttoprev / 5;
  return imax(0, v);
}

// Left edge (least column per row) of the group first .. end - 1, into lftedgeofrgt.
void findleftedge(int first, int end) {
  // Far beyond any line, with room for the margins of 3 below.
  int a = INT_MAX / 2;
  int b = INT_MAX / 2;
  // Seeds the bounds a and b from a few runs of the first fragments, so the full pass below can
  // reject most others early. A run sticks out to the left when 3 * column + top or 3 * column -
  // bottom is small, three rows weighing as much as one column.
  for (int g = first; g < imin(first + 3, end); ++g) {
    const fragment& f = fragments[g];
    int seen = 0;
    for (int r = f.firstvseg; r < f.endvseg && seen < 3; ++r) {
      const vseg& v = lineim.vsegs[r];
      if (v.label != f.label) continue;
      ++seen;
      a = imin(a, 3 * v.column + v.top);
      b = imin(b, 3 * v.column - v.bottom);
    }
  }
  for (int g = first; g < end; ++g) {
    const fragment& f = fragments[g];
    // The box corner gives the least value any run of the fragment can have, so a fragment
    // rejected here has no run that would pass the same test below.
    if (!(3 * f.left + f.top <= a + 3 || 3 * f.left - f.bottom <= b + 3)) continue;
    for (int r = f.firstvseg; r < f.endvseg; ++r) {
      const vseg& v = lineim.vsegs[r];
      if (v.label != f.label) continue;
      // The margin of 3 is one column. With a = 126, from column 40 and top 6, a run at column 41
      // and top 5 gives 128 and passes; column 42 and top 4 gives 130 and must pass the second
      // test instead.
      if (!(3 * v.column + v.top <= a + 3 || 3 * v.column - v.bottom <= b + 3)) continue;
      a = imin(a, 3 * v.column + v.top);
      b = imin(b, 3 * v.column - v.bottom);
      // The profile has findcuts_workh() entries, so the rows of the runs must lie in 0 ..
      // findcuts_workh() - 1.
      for (int row = v.top; row < v.bottom; ++row) lftedgeofrgt[row] = imin(lftedgeofrgt[row], v.column);
    }
  }
}

// Right edge (greatest column + 1 per row) of the group first .. end - 1, into rgtedgeoflft.
void findrightedge(int first, int end) {
  int a = INT_MIN / 2;
  int b = INT_MIN / 2;
  // Mirror image of findleftedge: seeds from the last three fragments, walking their runs
  // backwards, and the bounds rise instead of fall.
  for (int g = imax(first, end - 3); g < end; ++g) {
    const fragment& f = fragments[g];
    int seen = 0;
    for (int r = f.endvseg - 1; r >= f.firstvseg && seen < 3; --r) {
      const vseg& v = lineim.vsegs[r];
      if (v.label != f.label) continue;
      ++seen;
      a = imax(a, 3 * v.column - v.top);
      b = imax(b, 3 * v.column + v.bottom);
    }
  }
  for (int g = first; g < end; ++g) {
    const fragment& f = fragments[g];
    if (!(3 * f.right - f.top >= a - 3 || 3 * f.right + f.bottom >= b - 3)) continue;
    for (int r = f.firstvseg; r < f.endvseg; ++r) {
      const vseg& v = lineim.vsegs[r];
      if (v.label != f.label) continue;
      if (!(3 * v.column - v.top >= a - 3 || 3 * v.column + v.bottom >= b - 3)) continue;
      a = imax(a, 3 * v.column - v.top);
      b = imax(b, 3 * v.column + v.bottom);
      // Column + 1 makes the right edge exclusive, so a left edge minus a right edge is the number
      // of white columns between them.
      for (int row = v.top; row < v.bottom; ++row) rgtedgeoflft[row] = imax(rgtedgeoflft[row], v.column + 1);
    }
  }
}

}  // namespace

void fragments_clear() {
  std::memset(fragments, 0, sizeof(fragments));
  noffragments = 0;
  nofundelfrags = 0;
}

void fragments_allocorder(int maxfragments) {
  heapmem_free(&fragorder);
  heapmem_free(&invfragorder);
  ocr_zallocarray(&fragorder, maxfragments);
  ocr_zallocarray(&invfragorder, maxfragments);
}

// Leaves fragments and noffragments alone, so the finished records outlive the working arrays.
void fragments_tidyup() {
  heapmem_free(&fragjoins);
  heapmem_free(&fragorder);
  heapmem_free(&invfragorder);
  freeedgeprofiles();
  std::memset(vsegfilllist, 0, sizeof(vsegfilllist));
  nofundelfrags = 0;
}

// Breadth-first flood over runs in neighbouring columns that share a row. The box is worked out
// afterwards from the labels, over the index range lo .. hi that the flood touched.
void fillfromseg(int seed, int label) {
  KT_INSIST(seed >= 0 && seed < lineim.nofvsegs && lineim.vsegs[seed].label == 0);
  KT_INSIST(noffragments < maxnfragments);
  lineim.vsegs[seed].label = label;
  int lo = seed;
  int hi = seed;
  int count = 0;
  int processed = 0;
  vsegfilllist[count++] = seed;
  // The label is set when a run is queued, not when it is processed, so no run is queued twice.
  auto take = [&](int r) {
    lineim.vsegs[r].label = label;
    lo = imin(lo, r);
    hi = imax(hi, r);
    // A full list drops entries the way a long one does, so the list never overflows.
    if (count == vsegfilllistsize) dropfilledentries(&count, &processed);
    vsegfilllist[count++] = r;
  };
  while (processed < count) {
    const vseg v = lineim.vsegs[vsegfilllist[processed++]];
    int first = 0;
    int end = 0;
    // A nonzero flag cuts a run off from the column on its left. The flood therefore does not step
    // left from such a run, and the step to the right below does not enter one; both tests are
    // needed to keep a cut closed from either side.
    if (v.flag == 0) {
      findcuts_columnruns(v.column - 1, &first, &end);
      for (int r = first; r < end; ++r)
        if (lineim.vsegs[r].label == 0 && runsoverlap(lineim.vsegs[r], v)) take(r);
    }
    findcuts_columnruns(v.column + 1, &first, &end);
    for (int r = first; r < end; ++r)
      if (lineim.vsegs[r].label == 0 && lineim.vsegs[r].flag == 0 && runsoverlap(lineim.vsegs[r], v)) take(r);
    if (count > 1799) dropfilledentries(&count, &processed);
  }
  fragment& f = fragments[noffragments++];
  f.label = label;
  f.firstvseg = lo;
  f.endvseg = hi + 1;
  f.top = INT_MAX;
  f.bottom = INT_MIN;
  f.left = INT_MAX;
  f.right = INT_MIN;
  for (int r = lo; r <= hi; ++r) {
    const vseg& v = lineim.vsegs[r];
    if (v.label != label) continue;
    f.top = imin(f.top, v.top);
    f.bottom = imax(f.bottom, v.bottom);
    f.left = imin(f.left, v.column);
    f.right = imax(f.right, v.column + 1);
  }
  f.nofjoins = 0;
  f.cutcosttoprev = 0;
  f.gapsize = 0;
}

void findfragments(int maxfragments) {
  // Labels are index + 1 at this stage. Once the limit is reached the remaining runs keep label 0
  // and belong to no fragment.
  int limit = imin(maxfragments, maxnfragments);
  for (int i = 0; i < lineim.nofvsegs; ++i) {
    if (lineim.vsegs[i].label != 0) continue;
    if (noffragments >= limit) break;
    fillfromseg(i, noffragments + 1);
  }
}

void allocfragjoins() {
  heapmem_free(&fragjoins);
  ocr_zallocarray(&fragjoins, static_cast<long long>(noffragments) * joinsperfragment);
  // Fragment 3 owns slots 60 to 79. The base is stored in the record, so it stays right when
  // records are moved.
  for (int i = 0; i < noffragments; ++i) fragments[i].joinbase = i * joinsperfragment;
}

// Records one direction only; findfragmentjoins calls it both ways. Several cuts between the same
// two fragments add up in one slot. When all slots are taken, a new neighbour is not recorded, but
// weight for a known one still counts.
void addfragjoin(int a, int b, int weight) {
  fragment& f = fragments[a];
  KT_INSIST(fragjoins != nullptr && f.nofjoins >= 0);
  for (int k = 0; k < f.nofjoins; ++k) {
    if (fragjoins[f.joinbase + k].other == b) {
      fragjoins[f.joinbase + k].weight += weight;
      return;
    }
  }
  if (f.nofjoins < joinsperfragment) {
    fragjoins[f.joinbase + f.nofjoins] = fragjoin{b, weight};
    ++f.nofjoins;
  }
}

// Each cut belongs to one run, and its cost is divided among the runs in the column to its left
// that share rows with it.
void findfragmentjoins() {
  int ts = findcuts_textscale();
  int nofcuts = findcuts_nofcuts();
  cut* cuts = findcuts_cuts();
  if (nofcuts > 0) qksort(cuts, nofcuts, sizeof(cut), comparecutcolumns);
  if (noffragments == 0) return;
  std::vector<int> bycentre(static_cast<std::size_t>(noffragments));
  for (int i = 0; i < noffragments; ++i) bycentre[i] = i;
  qksort(bycentre.data(), noffragments, sizeof(int), comparefragmentcentres);
  constexpr int maxleft = 80;
  int leftrun[maxleft];
  int leftoverlap[maxleft];
  for (int c = 0; c < nofcuts; ++c) {
    const cut& ct = cuts[c];
    const vseg& v = lineim.vsegs[ct.vseg];
    int x = ct.x;
    int nleft = 0;
    long long total = 0;
    int first = 0;
    int end = 0;
    findcuts_columnruns(x - 1, &first, &end);
    for (int r = first; r < end && nleft < maxleft; ++r) {
      const vseg& u = lineim.vsegs[r];
      int o = imin(u.bottom, v.bottom) - imax(u.top, v.top);
      if (o <= 0) continue;
      leftrun[nleft] = r;
      leftoverlap[nleft] = o;
      ++nleft;
      total += o;
    }
    if (nleft == 0) continue;
    // The window of fragments whose centre lies near the cut, one more on the left.
    int lowcentre = x - 1 - ts;
    int highcentre = x - 1 + ts;
    // Only this window of fragments is searched for a label, which relies on bycentre being sorted
    // by centre.
    int w0 = 0;
    while (w0 < noffragments &&
           (fragments[bycentre[w0]].left + fragments[bycentre[w0]].right) / 2 < lowcentre)
      ++w0;
    if (w0 > 0) --w0;
    int w1 = w0;
    while (w1 < noffragments && (fragments[bycentre[w1]].left + fragments[bycentre[w1]].right) / 2 < highcentre) ++w1;
    auto carrying = [&](int label) {
      for (int w = w0; w < w1; ++w)
        if (fragments[bycentre[w]].label == label) return bycentre[w];
      return -1;
    };
    int right = carrying(v.label);
    if (right < 0) continue;
    for (int k = 0; k < nleft; ++k) {
      int left = carrying(lineim.vsegs[leftrun[k]].label);
      // A fragment that reaches round a cut to itself gets no join with itself.
      if (left < 0 || left == right) continue;
      // The share is by overlapping rows: cost 90 over overlaps of 2 and 1 rows gives 60 and 30.
      // The product is formed in 64 bits and the division truncates.
      int weight = static_cast<int>(static_cast<long long>(ct.cost) * leftoverlap[k] / total);
      addfragjoin(left, right, weight);
      addfragjoin(right, left, weight);
    }
  }
}

// Only the entry for f is removed from the other fragment's joins; f's own joins are not carried
// over, which is why f should have no join but this one. The slots behind the removed entry move
// up to keep the list dense.
void graphmergefragments(int f, int other) {
  fragment& a = fragments[f];
  fragment& b = fragments[other];
  KT_INSIST(f != other && a.nofjoins >= 0 && b.nofjoins >= 0);
  relabelruns(a, b.label);
  unitefragment(b, a);
  for (int k = 0; k < b.nofjoins; ++k) {
    if (fragjoins[b.joinbase + k].other != f) continue;
    for (int m = k; m + 1 < b.nofjoins; ++m) fragjoins[b.joinbase + m] = fragjoins[b.joinbase + m + 1];
    --b.nofjoins;
    break;
  }
  // The record stays in place, marked -1, because joins and loops still use indices; sortfragments
  // puts it behind the live ones.
  a.nofjoins = -1;
}

void graphmerge1nbrfragments() {
  int ts = findcuts_textscale();
  int thin = idiv(ts * 100, 1024);
  int shortness = idiv(ts * 400, 1024);
  bool changed = true;
  // A merge can leave the neighbour with a single join, so passes repeat until one changes
  // nothing. Each merge uses up a fragment, so this ends. At a text scale of 256 a speck is at
  // most 25 columns wide and 100 rows high.
  while (changed) {
    changed = false;
    for (int f = 0; f < noffragments; ++f) {
      const fragment& a = fragments[f];
      if (a.nofjoins != 1 || a.bottom - a.top > shortness || a.right - a.left > thin) continue;
      int other = fragjoins[a.joinbase].other;
      if (fragments[other].nofjoins < 0) continue;
      graphmergefragments(f, other);
      changed = true;
    }
    environ_mtask();
  }
}

long long geomtopoldist(int i, int j) {
  const fragment& a = fragments[fragorder[i]];
  const fragment& b = fragments[fragorder[j]];
  long long link = 0;
  for (int k = 0; k < b.nofjoins; ++k) {
    int other = fragjoins[b.joinbase + k].other;
    // Joins count only towards the ten fragments placed last, positions i - 9 to i.
    for (int q = i; q >= 0 && q >= i - 9; --q) {
      if (fragorder[q] == other) {
        link += fragjoins[b.joinbase + k].weight;
        break;
      }
    }
  }
  long long pb = 7LL * (b.left + b.right) + b.top + b.bottom;
  long long pa = 7LL * (a.left + a.right) + a.top + a.bottom;
  // The result may be negative. Moving a box one column right adds 128 * 14 = 1792, one row down
  // 256, while a join of weight 10 at text scale 256 takes off 250. Position across the line thus
  // dominates unless the joins are heavy.
  return 128 * pb - 128 * pa - (link * findcuts_textscale() * 100) / 1024;
}

void sortfragments() {
  int undeleted = 0;
  int merged = 0;
  for (int f = 0; f < noffragments; ++f)
    if (fragments[f].nofjoins >= 0) fragorder[undeleted++] = f;
  nofundelfrags = undeleted;
  for (int f = 0; f < noffragments; ++f)
    if (fragments[f].nofjoins < 0) fragorder[undeleted + merged++] = f;
  KT_INSIST(undeleted + merged == noffragments);
  // Greedy ordering: the nearest of the next 19 candidates is rotated into position i + 1, and
  // those it passes keep their order. Position 0 is never moved, and on a tie the earlier
  // candidate wins.
  for (int i = 0; i + 1 < nofundelfrags; ++i) {
    int best = i + 1;
    long long bestd = geomtopoldist(i, i + 1);
    int end = imin(nofundelfrags, i + 20);
    for (int j = i + 2; j < end; ++j) {
      long long d = geomtopoldist(i, j);
      if (d < bestd) {
        bestd = d;
        best = j;
      }
    }
    int moved = fragorder[best];
    for (int k = best; k > i + 1; --k) fragorder[k] = fragorder[k - 1];
    fragorder[i + 1] = moved;
  }
  for (int k = 0; k < noffragments; ++k) invfragorder[fragorder[k]] = k;
}

void findcutcoststoprev() {
  for (int f = 0; f < noffragments; ++f) fragments[f].cutcosttoprev = 0;
  for (int i = 0; i < nofundelfrags; ++i) {
    const fragment& f = fragments[fragorder[i]];
    for (int k = 0; k < f.nofjoins; ++k) {
      const fragjoin& j = fragjoins[f.joinbase + k];
      int p = invfragorder[j.other];
      // Each join is counted from its later end only. Merged fragments sit behind all live
      // positions, so a join to one would be skipped here too.
      if (p >= i) continue;
      // A join between positions 2 and 5 is broken by a cut before 3, 4 or 5, so its weight goes
      // to all three.
      for (int q = p + 1; q <= i; ++q) fragments[fragorder[q]].cutcosttoprev += j.weight;
    }
  }
}

// Applies fragorder in place, one cycle at a time, so it must be a permutation of all indices,
// merged ones included. With fragorder 2, 0, 1 the first record is held, position 0 takes record
// 2, position 2 takes record 1, and position 1 gets the held one. The joins are not renumbered, so
// their indices must not be followed afterwards.
void directsortfragments() {
  std::vector<char> placed(static_cast<std::size_t>(noffragments), 0);
  for (int start = 0; start < noffragments; ++start) {
    if (placed[start]) continue;
    fragment held = fragments[start];
    int j = start;
    for (;;) {
      placed[j] = 1;
      int from = fragorder[j];
      if (from == start) {
        fragments[j] = held;
        break;
      }
      fragments[j] = fragments[from];
      j = from;
    }
  }
  for (int k = 0; k < noffragments; ++k) {
    fragorder[k] = k;
    invfragorder[k] = k;
  }
  // Cuts off the merged records, which sortfragments placed last.
  noffragments = nofundelfrags;
}

// The union goes to the lower index and later records move down one, so callers must not keep
// indices or references beyond it. The boundary between the two vanishes, and the record after
// them keeps its own cost.
void mergefragments(int i, bool forward) {
  int neighbour = forward ? i + 1 : i - 1;
  KT_INSIST(neighbour >= 0 && neighbour < noffragments);
  relabelruns(fragments[i], fragments[neighbour].label);
  int lo = imin(i, neighbour);
  int hi = imax(i, neighbour);
  // The union keeps the lower record's cost and carries the label its runs now have.
  unitefragment(fragments[lo], fragments[hi]);
  fragments[lo].label = fragments[neighbour].label;
  for (int k = hi; k + 1 < noffragments; ++k) fragments[k] = fragments[k + 1];
  --noffragments;
}

void mergetoomanyfragments(int limit) {
  int ts = findcuts_textscale();
  // Five fragments per text scale of inked columns: 640 columns at scale 32 allow 100, unless
  // limit is lower. The first pass runs even when the count is already below this.
  int target = imin(idiv(findcuts_nofnonwhitecols() * 5, ts), limit);
  int thin = idiv(ts * 80, 1024);
  int shortness = idiv(ts * 400, 1024);
  do {
    for (int i = 0; i < noffragments && noffragments >= 2;) {
      const fragment& f = fragments[i];
      int width = f.right - f.left;
      int height = f.bottom - f.top;
      if (width > thin || height > shortness) {
        ++i;
        continue;
      }
      bool forward;
      int score;
      if (i == 0) {
        forward = true;
        score = nearness(i + 1);
      } else if (i == noffragments - 1) {
        forward = false;
        score = nearness(i);
      } else {
        int prev = nearness(i);
        int next = nearness(i + 1);
        // The nearer neighbour wins, but half the other's nearness is taken off, so a fragment
        // torn between two is slower to merge. With 100 before and 300 after, the score is 300 -
        // 50 = 250, forward.
        forward = prev < next;
        score = forward ? next - prev / 2 : prev - next / 2;
      }
      // Bigger fragments need a higher score: 10 rows by 4 columns at text scale 256 gives (10 +
      // 20) * 4 = 120. After a merge i stays put, so the record now at i is tested next.
      int threshold = idiv((height + 5 * width) * 1024, ts);
      if (threshold < score)
        mergefragments(i, forward);
      else
        ++i;
    }
    // Each round admits slightly larger fragments, until the target is met or the width limit
    // reaches an eighth of the text scale.
    thin += 1;
    shortness += 4;
    environ_mtask();
  } while (noffragments > target && thin < ts / 8);
}

int gapsizebetweengroups(int first, int i, int last) {
  int h = findcuts_workh();
  int ts = findcuts_textscale();
  int leftstart = fragments[first].left;
  int rightend = fragments[last - 1].right;
  // Rows without ink keep the far edge of the opposite group's span, so they count as fully white
  // until the slant fills reach them.
  for (int r = 0; r < h; ++r) {
    rgtedgeoflft[r] = leftstart;
    filledrgtedgeoflft[r] = leftstart;
    lftedgeofrgt[r] = rightend;
    filledlftedgeofrgt[r] = rightend;
  }
  findleftedge(i, last);
  findrightedge(first, i);
  // Slant fills: the left group's right edge leans one column per three rows going down and
  // one per four going up; the right group's left edge the other way round.
  int e = leftstart;
  // The edge recedes one column at every third row: an edge of 40 at row 9 still counts as 39 at
  // row 12 and 38 at row 15. Nearby empty rows therefore do not look like a wide gap.
  for (int r = 0; r < h; ++r) {
    e = imax(r % 3 == 0 ? e - 1 : e, rgtedgeoflft[r]);
    filledrgtedgeoflft[r] = imax(filledrgtedgeoflft[r], e);
  }
  e = leftstart;
  for (int r = h - 1; r >= 0; --r) {
    e = imax(r % 4 == 0 ? e - 1 : e, rgtedgeoflft[r]);
    filledrgtedgeoflft[r] = imax(filledrgtedgeoflft[r], e);
  }
  e = rightend;
  for (int r = 0; r < h; ++r) {
    e = imin(r % 4 == 0 ? e + 1 : e, lftedgeofrgt[r]);
    filledlftedgeofrgt[r] = imin(filledlftedgeofrgt[r], e);
  }
  e = rightend;
  for (int r = h - 1; r >= 0; --r) {
    e = imin(r % 3 == 0 ? e + 1 : e, lftedgeofrgt[r]);
    filledlftedgeofrgt[r] = imin(filledlftedgeofrgt[r], e);
  }
  int mingap = rightend - leftstart;
  long long sum = 0;
  for (int r = 0; r < h; ++r) {
    int d = filledlftedgeofrgt[r] - filledrgtedgeoflft[r];
    mingap = imin(mingap, d);
    sum += d;
  }
  mingap = imax(0, mingap);
  int average = imax(0, static_cast<int>(idiv64(sum, h)) - ts / 10);
  // The narrowest row counts fifteen times the average, and the result is about twice the gap in
  // columns. A narrowest gap of 4 and an average of 20 give (60 + 20) / 8 = 10.
  return (15 * mingap + average) / 8;
}

void addgapsizes() {
  for (int k = 0; k < noffragments; ++k) fragments[k].gapsize = 0;
  if (noffragments < 2) return;
  int h = findcuts_workh();
  ocr_zallocarray(&rgtedgeoflft, h);
  ocr_zallocarray(&lftedgeofrgt, h);
  ocr_zallocarray(&filledrgtedgeoflft, h);
  ocr_zallocarray(&filledlftedgeofrgt, h);
  int previous = 0;
  for (int i = 1; i < noffragments; ++i) {
    // A positive cost means joins span this boundary, so the fragment is inside a group and its
    // gap stays 0.
    if (fragments[i].cutcosttoprev > 0) continue;
    int next = i + 1;
    while (next < noffragments && fragments[next].cutcosttoprev > 0) ++next;
    // Both sides reach over at least the neighbouring group, and further if that is short: with i
    // = 12, the previous group at 10, the next at 14 and 30 fragments, the spans are 7 .. 11 and
    // 12 .. 16.
    int first = imin(previous, imax(0, i - 5));
    int last = imax(next, imin(i + 5, noffragments - 1));
    fragments[i].gapsize = gapsizebetweengroups(first, i, last);
    previous = i;
  }
  freeedgeprofiles();
}

void findcuts_redocutcostsformono() {
  KT_INSIST(lineimhproj != nullptr && lineim.width >= 1);
  int w = lineim.width;
  long long total = 0;
  for (int x = 0; x < w; ++x) total += lineimhproj[x];
  int avg = imax(1, static_cast<int>(total / w));
  for (int k = 1; k < noffragments; ++k) {
    // Clamped to the projection's width. The two edges may come in either order, so the span is
    // the white gap or the overlap; if they meet exactly, the cost is left as it is.
    int a = imax(0, imin(fragments[k - 1].right, w));
    int b = imax(0, imin(fragments[k].left, w));
    int lo = imin(a, b);
    int hi = imax(a, b);
    if (lo >= hi) continue;
    int m = lineimhproj[lo];
    for (int x = lo + 1; x < hi; ++x) m = imin(m, lineimhproj[x]);
    // Only ink above half the average raises a new cost, which is then averaged with the old one.
    // With average 10 and weakest column 9, m is 4, and an old cost of 0 becomes 4 * 5120 / 10 / 2
    // = 1024.
    m -= avg / 2;
    if (m > 0)
      fragments[k].cutcosttoprev =
          static_cast<int>((static_cast<long long>(m) * 5120 / avg + fragments[k].cutcosttoprev) / 2);
  }
}

void fragments_findall(int maxfragments) {
  findfragments(maxfragments);
  allocfragjoins();
  findfragmentjoins();
  graphmerge1nbrfragments();
  sortfragments();
  findcutcoststoprev();
  directsortfragments();
  mergetoomanyfragments(maxfragments);
  addgapsizes();
}
