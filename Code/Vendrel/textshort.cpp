/*
 * Groups text-like connected components into short lines, reads each line with the letter OCR and
 * turns the baselines found into scores per page row. Clustering works on the components' boxes as
 * they stand on the page, while drawing and reading use boxes shifted onto the deskewed page.
 * mergeshapesintoshortlines fills shortlinecclists from the components whose concmptshapeused flag
 * is clear, so those flags have to be set before it runs. Lists of that form go to readshortlines,
 * which may move members between them, and its results feed makeverttextabotscores.
 */
#include "textshort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bitstrea.h"
#include "concmpts.h"
#include "environ.h"
#include "findskew.h"
#include "intmath.h"
#include "merger.h"
#include "ocrtext.h"
#include "onebpp.h"
#include "spell.h"

namespace {

// A cluster is alive as long as members is not empty; mergeinfo empties the list of an absorbed
// one.
struct shortcluster {
  geombox box;              // union of the members' boxes
  std::vector<int> members;
};

// One above the limit of 1024 that textshort_clusterboxes hands to merger_merge.
constexpr int nevermerge = 1025;
constexpr int gridcells = 32;

shortcluster* clusterof(mergecluster* c) { return static_cast<shortcluster*>(c->info); }

int evalnbr(mergecluster* a, mergecluster* b) {
  return shortlineclusterscore(clusterof(a)->box, clusterof(b)->box);
}

// The absorbed members go behind the survivor's own, which keeps the survivor's first component in
// front. Clearing the absorbed list is what stops textshort_clusterboxes from reporting those
// components twice.
void mergeinfo(mergecluster* survivor, mergecluster* absorbed) {
  shortcluster* s = clusterof(survivor);
  shortcluster* t = clusterof(absorbed);
  s->box = geometry_bboxoftwoboxes(s->box, t->box);
  s->members.insert(s->members.end(), t->members.begin(), t->members.end());
  t->members.clear();
}

grangeposn posn(mergecluster* c) {
  const geombox& b = clusterof(c)->box;
  return grangeposn{b.left, (b.top + b.bottom) / 2};
}

// The box does not reach left of the cluster, because shortlineclusterscore refuses a neighbour
// that starts further left. Such a pair can only join with the roles exchanged.
geombox searchbox(mergecluster* c) {
  const geombox& b = clusterof(c)->box;
  return geombox{b.left, b.top - findscal_percent(200), b.right + findscal_percent(400),
                 b.bottom + findscal_percent(200)};
}

}  // namespace

// The floor of 2 pixels still holds when 15% of the spacing rounds to less. The last test drops
// flat strokes: a box 20% high may be at most 3 x 20 + 50 = 110% wide.
bool bboxlooksliketext(const geombox& box) {
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  return w >= 2 && w >= findscal_percent(15) && w < findscal_percent(600) && h >= 2 && h >= findscal_percent(15) &&
         h < findscal_percent(400) && w <= 3 * h + findscal_percent(50);
}

bool componentisextender(const geombox& box) {
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  return w >= findscal_percent(200) && w >= 20 * (h - findscal_percent(25));
}

// The score adds a misalignment part and a distance part. With a spacing of 20 pixels, two boxes
// 20 high that share 15 rows and stand 10 columns apart score 1024 x 10 / 40 + 1024 x 10 / 40 =
// 512. Perfectly aligned boxes of equal height reach 1024 at a gap of two spacings.
int shortlineclusterscore(const geombox& a, const geombox& b) {
  if (b.left < a.left) return nevermerge;
  geombox u = geometry_bboxoftwoboxes(a, b);
  if (u.bottom - u.top > findscal_percent(400)) return nevermerge;
  const int overlap = imin(a.bottom, b.bottom) - imax(a.top, b.top);
  if (overlap <= 0) return nevermerge;
  const int ha = a.bottom - a.top;
  const int hb = b.bottom - b.top;
  const int gap = imax(0, b.left - a.right);
  return idiv(1024 * (ha + hb - 2 * overlap), ha + hb) + idiv(1024 * gap, imax(1, findscal_percent(200)));
}

std::vector<std::vector<int>> textshort_clusterboxes(const std::vector<geombox>& boxes,
                                                     const std::vector<unsigned char>& used) {
  std::vector<shortcluster> clusters;
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
    if (i < static_cast<int>(used.size()) && used[static_cast<std::size_t>(i)] != 0) continue;
    if (!bboxlooksliketext(boxes[static_cast<std::size_t>(i)])) continue;
    clusters.push_back(shortcluster{boxes[static_cast<std::size_t>(i)], {i}});
  }
  std::vector<std::vector<int>> lines;
  if (clusters.empty()) return lines;
  geombox page = clusters[0].box;
  for (const shortcluster& c : clusters) page = geometry_bboxoftwoboxes(page, c.box);
  merger_init();
  // The merger is given pointers to the vector's elements, so clusters must be complete before
  // this loop; a later push_back could move them.
  for (shortcluster& c : clusters) merger_addcluster(&c);
  // Adding 1 after the division makes 32 buckets cover the whole extent: a width of 1000 gives
  // buckets of 32, and 32 x 32 = 1024.
  const int bucketw = imax(1, (page.right - page.left) / gridcells + 1);
  const int bucketh = imax(1, (page.bottom - page.top) / gridcells + 1);
  merger_merge(evalnbr, mergeinfo, posn, searchbox, nullptr, bucketw, bucketh, 1024);
  merger_tidyup();
  for (const shortcluster& c : clusters)
    if (!c.members.empty()) lines.push_back(c.members);
  return lines;
}

std::vector<unsigned char> concmptshapeused;
std::vector<std::vector<int>> shortlinecclists;

void mergeshapesintoshortlines(int n) {
  KT_INSIST(n == concmpts_nofshapes());
  std::vector<geombox> boxes(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) boxes[static_cast<std::size_t>(k)] = concmpts_getbbox(k);
  shortlinecclists = textshort_clusterboxes(boxes, concmptshapeused);
}

// Swapping with an empty temporary gives the memory back, which clear() would not have to do.
void freeshortlinecclists() { std::vector<std::vector<int>>().swap(shortlinecclists); }

geombox textshort_deskewedbox(const geombox& box) {
  geompoint p = findskew_deskew(box.top, box.left);
  const int dy = p.p1 - box.top;
  return geombox{box.left, box.top + dy, box.right, box.bottom + dy};
}

readline makeandreadshapelist(const int* components, int n, int kind) {
  KT_INSIST(components != nullptr && n >= 1);
  readline result{};
  geombox u = textshort_deskewedbox(concmpts_getbbox(components[0]));
  for (int i = 1; i < n; ++i) u = geometry_bboxoftwoboxes(u, textshort_deskewedbox(concmpts_getbbox(components[i])));
  const int width = u.right - u.left;
  const int height = u.bottom - u.top;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(onebpp_memoryforimage(width, height)), 0);
  auto* image = reinterpret_cast<onebppimage*>(block.data());
  onebpp_makeblankimage(image, width, height, "textline");
  int drawn = 0;
  for (int i = 0; i < n; ++i) {
    const geombox b = concmpts_getbbox(components[i]);
    if (componentisextender(b)) continue;
    // Each component moves as a whole by the shift of its own top-left point, so its shape is kept
    // and only the components' heights relative to each other change.
    const int dy = textshort_deskewedbox(b).top - b.top;
    const bsshape shape = concmpts_getshape(components[i]);
    for (int r = b.top; r < b.bottom; ++r)
      for (int c = b.left; c < b.right; ++c) {
        if (!bitstrea_readpixel(&shape, r, c)) continue;
        const int row = r + dy - u.top;
        const int col = c - u.left;
        // Pixels are stored lowest bit first in 32-bit words: column 37 is bit 5 of word 1.
        if (row >= 0 && row < height && col >= 0 && col < width) onebpp_gen_getrowptr(image, row)[col / 32] |= 1u << (col % 32);
      }
    ++drawn;
  }
  // At least half of the members drawn, exactly: one letter beside two extenders is no line.
  if (drawn >= 1 && 2 * drawn >= n) result = ocrtext_readimage(image, kind);
  // The offsets are set after the read because its result replaces the whole struct; they are
  // valid for an unread line too.
  result.rowoffset = u.top;
  result.coloffset = u.left;
  environ_mtask();
  return result;
}

namespace {

geombox deskewedunion(const std::vector<int>& members) {
  geombox u = textshort_deskewedbox(concmpts_getbbox(members[0]));
  for (int k : members) u = geometry_bboxoftwoboxes(u, textshort_deskewedbox(concmpts_getbbox(k)));
  return u;
}

bool looksliketextline(const geombox& b) {
  const int w = b.right - b.left;
  const int h = b.bottom - b.top;
  return h >= findscal_percent(70) && h <= findscal_percent(400) && w >= findscal_percent(70) && 2 * w >= h;
}

bool keepread(const readline& r) {
  return r.nofwords > 0 && r.aBht >= findscal_percent(100) && r.aBht <= findscal_percent(300);
}

readline readmembers(const std::vector<int>& members, int kind) {
  return makeandreadshapelist(members.data(), static_cast<int>(members.size()), kind);
}

}  // namespace

std::vector<shortreadline> readshortlines(std::vector<std::vector<int>>* lines, int kind) {
  KT_INSIST(lines != nullptr);
  std::vector<shortreadline> out;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    std::vector<int>& members = (*lines)[i];
    if (members.empty()) continue;
    const geombox box = deskewedunion(members);
    if (!looksliketextline(box)) continue;
    readline r = readmembers(members, kind);
    if (!keepread(r)) continue;
    bool highword = false;
    // A baseline at row 18 with a letter height of 24 puts the letter tops 6 rows above the image,
    // a sign that parts of the line lie in another cluster.
    for (int w = 0; w < r.nofwords; ++w) highword = highword || r.words[w].baseline < r.aBht;
    if (highword) {
      bool grabbed = false;
      for (std::size_t j = 0; j < lines->size(); ++j) {
        std::vector<int>& other = (*lines)[j];
        if (j == i || other.empty()) continue;
        const geombox o = deskewedunion(other);
        if (o.left >= box.left && o.right <= box.right && o.bottom <= box.bottom && o.top >= box.top - r.aBht / 2) {
          members.insert(members.end(), other.begin(), other.end());
          // The emptied list is skipped when the outer loop reaches it, so its components are not
          // read again as a line of their own.
          other.clear();
          grabbed = true;
        }
      }
      if (grabbed) r = readmembers(members, ocrtext_kindplain);
    }
    shortreadline s{r.rowoffset, r.coloffset, r.aBht, {}};
    if (r.words != nullptr) s.words.assign(r.words, r.words + r.nofwords);
    out.push_back(std::move(s));
  }
  return out;
}

// Each line is weighted by how much it resembles words and how near its letter height is to 125%
// of the spacing; each of its words then adds to the row of its baseline, in proportion to its
// length. Rows outside the array are skipped.
void makeverttextabotscores(const std::vector<shortreadline>& lines, int* scores, int length) {
  KT_INSIST(scores != nullptr || length == 0);
  const double unit = findscal_asdoublepercent(125);
  for (const shortreadline& line : lines) {
    long long letters = 0, chars = 0;
    for (const readword& w : line.words)
      for (const char* p = w.text; *p != '\0'; ++p) {
        ++chars;
        if (spell_charislower(*p & 0xFF) || spell_charisupper(*p & 0xFF)) ++letters;
      }
    // "Allegro" gives 14 - 7 + 2 = 9, while three characters without a letter give -1 and the line
    // is dropped.
    const long long a = 2 * letters - chars + 2;
    if (a <= 0 || chars == 0 || unit <= 0) continue;
    const double q = line.aBht / unit;
    // d measures the deviation as a ratio in both directions, so half and double the expected
    // height both give 1. Up to 0.5 the weight stays 100; a ratio of 1.7 gives 40, and from about
    // 0.83 on the line is ignored.
    const double d = q < 1 ? 1 / q - 1 : q - 1;
    const int weight = static_cast<int>(100 - 300 * std::max(0.0, d - 0.5));
    if (weight <= 0) continue;
    for (const readword& w : line.words) {
      const int row = line.rowoffset + w.baseline;
      if (row < 0 || row >= length) continue;
      scores[row] += nearestint(static_cast<double>(a) * weight * static_cast<double>(std::strlen(w.text)) / chars);
    }
  }
}
