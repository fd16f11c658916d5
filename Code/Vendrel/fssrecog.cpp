// Fixed-size symbol recognition.
#include "fssrecog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ambigres.h"
#include "concmpts.h"
#include "environ.h"
#include "findskew.h"
#include "fssatoms.h"
#include "fssdecom.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "lnheadpt.h"
#include "merger.h"
#include "mocgraph.h"
#include "muslref.h"
#include "pixerase.h"
#include "stavequery.h"

namespace {

// Groups the stored atoms into clusters, prices the ways of cutting each cluster into connected
// subgraphs, and stores the symbols of the cheapest cut. fssrecog_find sets the size limits and
// the image buffer, then mergeshapes lets the merger build clusters through the callbacks here and
// passes them to classifycluster. That method draws and classifies each subgraph, weighs it
// against line-and-head readings and updates the graph. The working grid, the image and the
// subgraph table are shared scratch that later calls overwrite, so two clusters cannot be handled
// at once.
constexpr int maxclusteratoms = fssdecom_maxatoms;
constexpr int workingrows = 50;
constexpr int workingcols = 30;
constexpr int nogap = 7;
// Limit on the merge cost, also the adjacency test inside a cluster. A single axis approach of 5
// cells costs 550 and is under it; one of 6 cells costs 652 and is not.
constexpr int mergethreshold = 600;
constexpr int maxsubgraphs = 256;
constexpr int maxlnhoverlaps = 20;
constexpr int rejectedtype = 2000;
constexpr int rejectedcost = 50000;

// Entry g is 4194304 / (2g + 1)^2 rounded down, so a gap of 1 gives 4194304 / 9 = 466033. Entry 7
// is 0, so a direction without an approach adds nothing.
const int invsquaretable[8] = {4194304, 466033, 167772, 85598, 51781, 34663, 24818, 0};

int fssrecogmaxwidth = 0;
int fssrecogmaxheight = 0;
// One byte per cell: 0 empty, 1 ink of the first group, 2 ink of the second.
std::uint8_t workingim[workingrows * workingcols];
std::uint8_t* classifyingimage = nullptr;
int sizeofclassifyingimage = 0;
int classifyingimagebbox[4];

struct subgraphclass {
  int box[4];
  double weight;
  double editcost;
  int focus;
  clist candidates;
};
subgraphclass subgraphclassification[maxsubgraphs];

int pct(int p) { return findscal_percent(p); }

// Truncated square root.
int isqrt(int v) {
  if (v <= 0) return 0;
  // The floating-point root may be one off, so the loops settle it in whole numbers: 466033 gives
  // 682, as 683 x 683 = 466489 is too large.
  int r = static_cast<int>(std::sqrt(static_cast<double>(v)));
  while (static_cast<long long>(r) * r > v) --r;
  while (static_cast<long long>(r + 1) * (r + 1) <= v) ++r;
  return r;
}

geombox unionbox(const geombox& a, const geombox& b) {
  return geombox{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

bool anyatomblack(const int* atoms, int n, int row, int col) {
  for (int i = 0; i < n; ++i) {
    const bsshape s = fssatoms_getshape(atoms[i]);
    if (bitstrea_readpixel(&s, row, col)) return true;
  }
  return false;
}

// The two running minima of one line of cells: 1 then 2, and 2 then 1.
void distancesforline(const std::uint8_t* cells, int n, int stride, int* onetotwo, int* twotoone) {
  int lastone = -1, lasttwo = -1;
  for (int k = 0; k < n; ++k) {
    const std::uint8_t c = cells[k * stride];
    if (c == 1) {
      if (lasttwo >= 0) *twotoone = std::min(*twotoone, k - lasttwo);
      lastone = k;
      lasttwo = -1;
    } else if (c == 2) {
      if (lastone >= 0) *onetotwo = std::min(*onetotwo, k - lastone);
      lasttwo = k;
      lastone = -1;
    }
  }
}

// Walks one diagonal (or row or column) from (r, c) with steps (dr, dc) into a small buffer.
void walkline(int rows, int cols, int r, int c, int dr, int dc, int* onetotwo, int* twotoone) {
  std::uint8_t line[workingrows + workingcols];
  int n = 0;
  while (r >= 0 && r < rows && c >= 0 && c < cols) {
    line[n++] = workingim[r * workingcols + c];
    r += dr;
    c += dc;
  }
  distancesforline(line, n, 1, onetotwo, twotoone);
}

// Sums the inverse squares of the closest approach in each of eight directions, so several close
// approaches make a cheaper merge than one. A lone gap of 1 along a row costs 102400 / 682 = 150;
// on a diagonal its term is halved and it costs 102400 / 482 = 212.
int distancefromworkingim(int rows, int cols) {
  int gaps[8];
  std::fill(gaps, gaps + 8, nogap);
  // Rows (east, west), columns (south, north), down-right and up-right diagonals.
  for (int r = 0; r < rows; ++r) walkline(rows, cols, r, 0, 0, 1, &gaps[0], &gaps[1]);
  for (int c = 0; c < cols; ++c) walkline(rows, cols, 0, c, 1, 0, &gaps[2], &gaps[3]);
  for (int r = 0; r < rows; ++r) walkline(rows, cols, r, 0, 1, 1, &gaps[4], &gaps[5]);
  // Column 0 is left out because the row loop has already walked the diagonal through that corner.
  for (int c = 1; c < cols; ++c) walkline(rows, cols, 0, c, 1, 1, &gaps[4], &gaps[5]);
  for (int r = 0; r < rows; ++r) walkline(rows, cols, r, 0, -1, 1, &gaps[6], &gaps[7]);
  for (int c = 1; c < cols; ++c) walkline(rows, cols, rows - 1, c, -1, 1, &gaps[6], &gaps[7]);
  int sum = 0;
  for (int d = 0; d < 8; ++d) {
    const int g = std::min(gaps[d], nogap);
    sum += d < 4 ? invsquaretable[g] : invsquaretable[g] / 2;
  }
  const int root = isqrt(sum);
  return 102400 / (root == 0 ? 1 : root);
}

}  // namespace

// Samples both groups onto a grid of cells a fifth of a spacing wide and measures the grid. The
// spacing is in 1/1024 pixel: 20 pixels is 20480, so s is 4096 (4 pixels), h is 2 pixels, and cell
// i is read at offsets 4i and 4i + 2 along each axis. Ink between these points goes unseen.
int findeightwaydistance(const int* atomsa, int na, const int* atomsb, int nb, int left, int top, int right,
                         int bottom) {
  std::memset(workingim, 0, sizeof workingim);
  const int s = findscal_getspacing() / 5;
  const int h = s / 2;
  auto rnd = [](long long x) { return static_cast<int>((x + 512) >> 10); };
  const int height = bottom - top;
  const int width = right - left;
  int maxrow = -1, maxcol = -1;
  for (int i = 0; i < workingrows && (i == 0 || rnd(static_cast<long long>(i - 1) * s) < height); ++i) {
    const int r0 = top + rnd(static_cast<long long>(i) * s);
    const int r1 = top + rnd(static_cast<long long>(i) * s + h);
    for (int j = 0; j < workingcols && (j == 0 || rnd(static_cast<long long>(j - 1) * s) < width); ++j) {
      const int c0 = left + rnd(static_cast<long long>(j) * s);
      const int c1 = left + rnd(static_cast<long long>(j) * s + h);
      std::uint8_t cell = 0;
      auto black = [&](const int* atoms, int n) {
        return anyatomblack(atoms, n, r0, c0) || anyatomblack(atoms, n, r0, c1) || anyatomblack(atoms, n, r1, c0) ||
               anyatomblack(atoms, n, r1, c1);
      };
      if (black(atomsa, na)) cell = 1;
      // A cell with ink of both groups counts as the second group's.
      if (black(atomsb, nb)) cell = 2;
      if (cell != 0) {
        workingim[i * workingcols + j] = cell;
        maxrow = std::max(maxrow, i);
        maxcol = std::max(maxcol, j);
      }
    }
  }
  KT_INSIST(maxrow < workingrows && maxcol < workingcols);
  // Without any sampled ink both maxima are still -1, the grid has no rows and the cost is 102400.
  return distancefromworkingim(maxrow + 1, maxcol + 1);
}

// The tests run in order: a very thin or flat shape is too small at once, one over a spacing in
// either direction is then large enough whatever its ink, and the rest are judged by area. At a
// spacing of 100 pixels S is 173 and the limit 29929 / 100 = 299, so a 15 x 19 box (285) is too
// small.
bool shapeistoosmallforfss(const bsshape* shape) {
  const int w = shape->width;
  const int h = shape->height;
  if (w < pct(8) || h < pct(8)) return true;
  if (w > pct(100) || h > pct(100)) return false;
  const long long s = pct(173);
  const long long limit = s * s / 100;
  if (static_cast<long long>(w) * h < limit) return true;
  const int black = shape->bits == nullptr ? 0 : bitstrea_count(shape->bits, 0, w * h);
  return black < limit;
}

// Tests the top and bottom edges separately against the lines at this column. At a stave spacing
// of 20 pixels near is 3, a is 6 and b is 17, so a semibreve rest over rows 100 to 110 with a line
// at 100 passes: its top is on the line and its bottom 10 below. Without a stave nothing matches.
bool longrestmatchesstaves(int top, int bottom, int column, int type) {
  const int stave = findstav_neareststave((top + bottom) / 2, column);
  if (stave < 0) return false;
  const int n = std::min(findstav_noflines(stave), 5);
  const int near = findscal_forstavepercent(stave, 15);
  const int a = findscal_forstavepercent(stave, 30);
  const int b = findscal_forstavepercent(stave, 85);
  bool topnear = false, bottomnear = false, hangs = false, sits = false;
  for (int k = 0; k < n; ++k) {
    const int line = findstav_lineposn(stave, k, column);
    topnear = topnear || std::abs(top - line) <= near;
    bottomnear = bottomnear || std::abs(bottom - line) <= near;
    hangs = hangs || (bottom - line >= a && bottom - line <= b);
    sits = sits || (line - top >= a && line - top <= b);
  }
  switch (type) {
    case 40: return topnear && bottomnear;
    case 41: return topnear && hangs;
    case 42: return bottomnear && sits;
    default: return false;
  }
}

namespace {

// Accepts the two spaces beside the middle line of a five-line stave. With a spacing of 20 and the
// middle line at row 140 the targets are rows 130 and 150, each give or take 4.
bool posnokforrepeatdot(int row, int col) {
  const int stave = findstav_neareststave(row, col);
  if (stave < 0 || findstav_noflines(stave) != 5) return false;
  const int middle = findstav_middleposn(stave, col);
  const int half = findscal_forstavepercent(stave, 50);
  const int tol = findscal_forstavepercent(stave, 20);
  return std::abs(row - (middle + half)) <= tol || std::abs(row - (middle - half)) <= tol;
}

}  // namespace

// Marks failing candidates first and packs the list afterwards, so the survivors keep their order.
// The list may end up empty.
void staveposnweedingofclist(clist* list, int left, int top, int right, int bottom) {
  const int col = (left + right) / 2;
  const int row = (top + bottom) / 2;
  for (int i = 0; i < list->count; ++i) {
    const int type = list->candidates[i].type;
    bool keep = true;
    // Types without a rule are kept, while time-signature digits go whatever their position.
    if (type < 40)
      keep = true;
    else if (type <= 42)
      keep = longrestmatchesstaves(top, bottom, col, type);
    else if (type == 140)
      keep = posnokforrepeatdot(row, col);
    else
      keep = !muslref_symbolistoptimesig(type) && !muslref_symbolisbottimesig(type);
    if (!keep) list->candidates[i] = {rejectedtype, rejectedcost};
  }
  int n = 0;
  for (int i = 0; i < list->count; ++i)
    if (list->candidates[i].type != rejectedtype) list->candidates[n++] = list->candidates[i];
  list->count = n;
}

namespace {

// ---- Clusters of atoms (the merger's records hold one atom index each) ----

int atomofnode(const mergecluster* node) { return *static_cast<const int*>(node->info); }

// Lists the atoms in chain order; bit i of a subgraph mask means entry i of this array.
int clusteratoms(const mergecluster* c, int* atoms) {
  int n = 0;
  for (const mergecluster* m = c; m != nullptr; m = m->next) {
    KT_INSIST(n < maxclusteratoms);
    atoms[n++] = atomofnode(m);
  }
  return n;
}

geombox clusterbox(const mergecluster* c) {
  geombox b = fssatoms_getbbox(atomofnode(c));
  for (const mergecluster* m = c->next; m != nullptr; m = m->next) b = unionbox(b, fssatoms_getbbox(atomofnode(m)));
  return b;
}

// Returns INT_MAX for a join that is ruled out. Comparing the first atoms rules out one of the two
// orders of the same clusters, so the costly grid measurement is not done for both.
int evalnbrbsshapeclusterfunc(mergecluster* a, mergecluster* b) {
  environ_mtask256();
  if (atomofnode(a) >= atomofnode(b)) return INT_MAX;
  const geombox u = unionbox(clusterbox(a), clusterbox(b));
  const int width = u.right - u.left;
  if (width > fssrecogmaxwidth || u.bottom - u.top > fssrecogmaxheight) return INT_MAX;
  if (merger_getclustersize(a) + merger_getclustersize(b) > maxclusteratoms) return INT_MAX;
  // Wide unions pay extra: with a maximum width of 120, a union 90 wide adds 30 x 600 / 120 = 150.
  const int penalty = width > fssrecogmaxwidth / 2 ? (width - fssrecogmaxwidth / 2) * 600 / fssrecogmaxwidth : 0;
  // A registered pair joins at no cost, without the width penalty, but the size limits above still
  // bind it.
  if (a->next == nullptr && b->next == nullptr && fssatoms_islnhpair(atomofnode(a), atomofnode(b))) return 0;
  int aa[maxclusteratoms], bb[maxclusteratoms];
  const int na = clusteratoms(a, aa);
  const int nb = clusteratoms(b, bb);
  return penalty + findeightwaydistance(aa, na, bb, nb, u.left, u.top, u.right, u.bottom);
}

// Nothing needs combining, since boxes and atom lists are worked out from the chain on demand.
void mergebsshapeclusterinfofunc(mergecluster*, mergecluster*) {}

grangeposn bsshapeclusterposnfunc(mergecluster* c) {
  const geombox b = clusterbox(c);
  // Bounds of 2^30 keep the sums below within an int.
  KT_INSIST(b.left >= 0 && b.top >= 0 && b.right < (1 << 30) && b.bottom < (1 << 30));
  return grangeposn{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

// The area a partner must lie in for the union to keep within the size limits. With a maximum
// width of 120, a cluster over columns 200 to 230 searches columns 110 to 320.
geombox bsshapeclustersearchboxfunc(mergecluster* c) {
  const geombox b = clusterbox(c);
  return geombox{b.right - fssrecogmaxwidth, b.bottom - fssrecogmaxheight, b.left + fssrecogmaxwidth,
                 b.top + fssrecogmaxheight};
}

// ---- Classifying one cluster ----

geombox subgraphbox(const int* atoms, int mask) {
  geombox b{0, 0, 0, 0};
  bool first = true;
  for (int i = 0; i < maxclusteratoms; ++i) {
    if (!(mask & (1 << i))) continue;
    const geombox a = fssatoms_getbbox(atoms[i]);
    b = first ? a : unionbox(b, a);
    first = false;
  }
  return b;
}

void makeimagefromsubgraph(const int* atoms, int mask) {
  const geombox b = subgraphbox(atoms, mask);
  const int width = b.right - b.left;
  // A cluster is never wider or taller than the limits the image is sized for.
  KT_INSIST(width * (b.bottom - b.top) <= sizeofclassifyingimage);
  // Drawing sets only black pixels, so ink of the previous subgraph would otherwise remain.
  std::memset(classifyingimage, 0, static_cast<std::size_t>(sizeofclassifyingimage));
  for (int i = 0; i < maxclusteratoms; ++i) {
    if (!(mask & (1 << i))) continue;
    const bsshape s = fssatoms_getshape(atoms[i]);
    for (int r = s.top; r < s.top + s.height; ++r)
      for (int c = s.left; c < s.left + s.width; ++c)
        if (bitstrea_readpixel(&s, r, c)) classifyingimage[(r - b.top) * width + (c - b.left)] = 1;
  }
  classifyingimagebbox[0] = b.left;
  classifyingimagebbox[1] = b.top;
  classifyingimagebbox[2] = b.right;
  classifyingimagebbox[3] = b.bottom;
}

// The line-and-head reading of a subgraph: one atom of a single object, or the two atoms of a
// pair. Writes the objects and the cost; returns how many objects (0 when it is neither).
int lnhinterpofsubgraph(const int* atoms, int mask, MusicObjectIndex objects[2], int* cost) {
  int members[2];
  int n = 0;
  for (int i = 0; i < maxclusteratoms; ++i)
    if (mask & (1 << i)) {
      if (n == 2) return 0;
      members[n++] = atoms[i];
    }
  if (n == 1) {
    const fssatom a = fssatoms_getatom(members[0]);
    // One atom of a pair has no reading without its partner.
    if (a.kind != 1) return 0;
    objects[0] = MusicObjectIndex{a.word5, a.word6};
    *cost = a.cost;
    return 1;
  }
  // Pairs are registered in one order but members come in mask order, so both orders are tried.
  for (int k = 0; k < 2; ++k) {
    const int first = members[k], second = members[1 - k];
    if (fssatoms_islnhpair(first, second)) {
      const fssatom a = fssatoms_getatom(first);
      const fssatom b = fssatoms_getatom(second);
      objects[0] = MusicObjectIndex{a.word5, a.word6};
      objects[1] = MusicObjectIndex{b.word5, b.word6};
      *cost = fssatoms_getlnhpaircost(first, second);
      return 2;
    }
  }
  return 0;
}

// Redraws the image first, because the shared buffer holds whichever subgraph was drawn last. Each
// object type has its own search window, and finds beyond the twentieth are dropped.
int findlnhoverlaps(const int* atoms, int mask, MusicObjectIndex out[maxlnhoverlaps]) {
  makeimagefromsubgraph(atoms, mask);
  const int l = classifyingimagebbox[0], t = classifyingimagebbox[1];
  const int r = classifyingimagebbox[2], b = classifyingimagebbox[3];
  struct search {
    int pointtype, objecttype, left, top, right, bottom;
  };
  const search searches[4] = {
      {4, 2, l - pct(300), t - pct(100), r, b + pct(100)},
      {8, 6, l - pct(50), t - pct(400), r + pct(50), b},
      {6, 1, l - pct(100), t - pct(1000), r + pct(100), b},
      {10, 5, l - pct(400), t - pct(1000), r + pct(400), b + pct(1000)},
  };
  int n = 0;
  for (const search& s : searches) {
    int* found = nullptr;
    const int k = lnheadpt_search(s.pointtype, s.left, s.top, s.right, s.bottom, &found);
    for (int i = 0; i < k && n < maxlnhoverlaps; ++i) {
      const pixerase_olap o = pixerase_olapwith(s.objecttype, found[i], classifyingimage, l, t, r, b);
      // The division is in whole numbers: a total of 80 needs an overlap of 11, a total under 8
      // just 1.
      if (o.overlap > o.total / 8) out[n++] = MusicObjectIndex{s.objecttype, found[i]};
    }
    heapmem_free(&found);
  }
  return n;
}

// An object can turn up in several subgraphs, so it may already have been deleted.
void deletelnhobject(const MusicObjectIndex& o) {
  if (mocgraph_hasvertex(o.type, o.index)) mocgraph_deletevertex(o.type, o.index, true);
}

// Runs in passes whose order matters: classify each subgraph, let cheaper line-and-head readings
// replace its candidates, price it, pick the cheapest cut, store that cut's symbols, then delete
// the objects of subgraphs outside it. The decomposition points into the decomposer's own arrays,
// so no other graph may be decomposed until the last pass ends.
void classifycluster(mergecluster* cluster) {
  environ_mtask();
  int atoms[maxclusteratoms];
  const int n = clusteratoms(cluster, atoms);
  const double spacing = findscal_getspacing() / 1024.0;

  unsigned char adjacency[maxclusteratoms * maxclusteratoms] = {};
  for (int i = 0; i < n; ++i) adjacency[i * maxclusteratoms + i] = 1;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const geombox u = unionbox(fssatoms_getbbox(atoms[i]), fssatoms_getbbox(atoms[j]));
      // Adjacency goes by the two atoms' own distance, so a cluster merged through group distances
      // need not be connected as a graph.
      if (findeightwaydistance(&atoms[i], 1, &atoms[j], 1, u.left, u.top, u.right, u.bottom) < mergethreshold)
        adjacency[i * maxclusteratoms + j] = adjacency[j * maxclusteratoms + i] = 1;
    }
  const decompresult d = fssdecom_dograph(adjacency, n, fssdecom_maxdecomps);
  // A cluster of eight atoms has at most 255 connected subgraphs; the table holds 256.
  KT_INSIST(d.nofsubgraphs <= maxsubgraphs);

  for (int s = 0; s < d.nofsubgraphs; ++s) {
    subgraphclass& sc = subgraphclassification[s];
    const int mask = d.subgraphs[s];
    sc.weight = 0;
    for (int i = 0; i < n; ++i)
      if (mask & (1 << i)) {
        const geombox a = fssatoms_getbbox(atoms[i]);
        // The weight adds up the square roots of the box areas, in spacings: a 20 x 20 atom at a
        // spacing of 20 weighs 1.
        sc.weight += std::sqrt(static_cast<double>(a.right - a.left) * (a.bottom - a.top)) / spacing;
      }
    makeimagefromsubgraph(atoms, mask);
    std::copy(classifyingimagebbox, classifyingimagebbox + 4, sc.box);
    sc.focus = 0;
    sc.candidates = mclassif_image(classifyingimage, sc.box[0], sc.box[1], sc.box[2], sc.box[3], &sc.focus);
    staveposnweedingofclist(&sc.candidates, sc.box[0], sc.box[1], sc.box[2], sc.box[3]);
  }
  for (int s = 0; s < d.nofsubgraphs; ++s) {
    MusicObjectIndex objects[2];
    int cost = 0;
    if (lnhinterpofsubgraph(atoms, d.subgraphs[s], objects, &cost) == 0) continue;
    clist& list = subgraphclassification[s].candidates;
    // A tie keeps the symbol. Otherwise the list shrinks to one entry, with type -1 standing for
    // the line-and-head reading.
    if (list.count == 0 || cost < list.candidates[0].cost) {
      list.count = 1;
      list.candidates[0] = {-1, cost};
    }
  }
  for (int s = 0; s < d.nofsubgraphs; ++s) {
    subgraphclass& sc = subgraphclassification[s];
    if (sc.candidates.count > 0) {
      const double p = ambigres_ptruefrombbox(sc.candidates.candidates[0].cost, sc.box[0], sc.box[1], sc.box[2], sc.box[3]);
      // The 1 is charged once per group and so favours fewer groups. At p = 0.8 two atoms of
      // weight 1 cost 0.2 x 1.75 = 0.35 each, 0.7 apart, but 0.2 x 2.5 = 0.5 as one group. A group
      // with no candidate pays 1.5 times its weight.
      sc.editcost = (1 - p) * (0.75 * sc.weight + 1);
    } else {
      sc.editcost = 1.5 * sc.weight;
    }
  }
  int best = -1;
  double bestcost = 0;
  for (int k = 0; k < d.nofdecomps; ++k) {
    double sum = 0;
    for (int i = 0; i < d.decomps[k].nofsubgraphs; ++i) sum += subgraphclassification[d.decomps[k].subgraphs[i]].editcost;
    if (best < 0 || sum < bestcost) best = k, bestcost = sum;
  }
  // Single atoms are subgraphs too, so the cut into single atoms exists even where no two atoms
  // are adjacent.
  KT_INSIST(best >= 0);
  const fssdecomposition& chosen = d.decomps[best];

  bool inbest[maxsubgraphs] = {};
  for (int i = 0; i < chosen.nofsubgraphs; ++i) inbest[chosen.subgraphs[i]] = true;
  for (int i = 0; i < chosen.nofsubgraphs; ++i) {
    const int s = chosen.subgraphs[i];
    subgraphclass& sc = subgraphclassification[s];
    if (sc.candidates.count == 0 || !fxdszsym_typeisfss(sc.candidates.candidates[0].type)) continue;
    MusicObjectIndex overlaps[maxlnhoverlaps];
    const int no = findlnhoverlaps(atoms, d.subgraphs[s], overlaps);
    // Room for five, so the candidate list must not be longer.
    MusicObjectIndex stored[5];
    for (int j = 0; j < sc.candidates.count; ++j) {
      const int type = sc.candidates.candidates[j].type;
      stored[j] = MusicObjectIndex{-1, -1};
      if (!fxdszsym_typeisfss(type)) continue;
      const int sym = fxdszsym_storeclassification(sc.box[0], sc.box[1], sc.box[2], sc.box[3], type,
                                                   sc.candidates.candidates[j].cost, sc.focus);
      mocgraph_addvertex(type, sym);
      // Links the symbol to the earlier alternatives for the same ink, then to the overlapping
      // objects still in the graph.
      for (int k = 0; k < j; ++k)
        if (stored[k].type >= 0) mocgraph_addedge(type, sym, -1, stored[k].type, stored[k].index, -1, -1);
      for (int k = 0; k < no; ++k)
        if (mocgraph_hasvertex(overlaps[k].type, overlaps[k].index))
          mocgraph_addedge(type, sym, -1, overlaps[k].type, overlaps[k].index, -1, -1);
      stored[j] = MusicObjectIndex{type, sym};
    }
  }
  for (int s = 0; s < d.nofsubgraphs; ++s) {
    // A group of the chosen cut is skipped even if a symbol beat its line-and-head reading; with
    // enough overlap, an edge already links the symbol to the object.
    if (inbest[s]) continue;
    MusicObjectIndex objects[2];
    int cost = 0;
    const int k = lnhinterpofsubgraph(atoms, d.subgraphs[s], objects, &cost);
    for (int i = 0; i < k; ++i) deletelnhobject(objects[i]);
  }
}

void mergeshapes() {
  merger_init();
  for (int i = 0; i < fssatoms_nofatoms(); ++i) {
    const geombox b = fssatoms_getbbox(i);
    // Atoms at or over a limit get no record, so they are neither merged nor classified here.
    if (b.right - b.left >= fssrecogmaxwidth || b.bottom - b.top >= fssrecogmaxheight) continue;
    int* record = static_cast<int*>(merger_addblankcluster(sizeof(int)));
    *record = i;
  }
  merger_merge(evalnbrbsshapeclusterfunc, mergebsshapeclusterinfofunc, bsshapeclusterposnfunc,
               bsshapeclustersearchboxfunc, nullptr, 8, 8, mergethreshold);
  merger_visitclusters(classifycluster);
  merger_tidyup();
}

}  // namespace

// The component steps must precede fssatoms_addconncmpts, which frees the component array, and the
// limits must be set before mergeshapes, whose callbacks read them. With a biggest stave spacing
// of 20 the limits are 120 x 200 and the image takes 24000 bytes. Atoms stored earlier take part
// along with the components.
void fssrecog_find() {
  concmpts_mergetinyinside(shapeistoosmallforfss);
  concmpts_separatesharpksigs();
  fssatoms_addconncmpts();
  fssrecogmaxwidth = std::min(findscal_forbiggeststavepercent(600), 499);
  fssrecogmaxheight = std::min(findscal_forbiggeststavepercent(1000), 499);
  heapmem_free(&classifyingimage);
  sizeofclassifyingimage = fssrecogmaxwidth * fssrecogmaxheight;
  heapmem_zalloc(&classifyingimage, static_cast<std::size_t>(std::max(sizeofclassifyingimage, 1)));
  mergeshapes();
}

// The atoms are left in place; fssatoms_tidyup frees them.
void fssrecog_tidyup() {
  heapmem_free(&classifyingimage);
  sizeofclassifyingimage = 0;
  fssrecogmaxwidth = 0;
  fssrecogmaxheight = 0;
}
