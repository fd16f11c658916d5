#include "grange.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "environ.h"
#include "sheapmem.h"

namespace {

// An entry of the index, in its bucket's list. An entry keeps the position its key had when it
// was entered: a key cannot move while it is in the index (it is taken out through that
// position), so a search compares the kept position without asking the client. The position
// is kept within the entry's bucket (whose edges are at most 65536 apart), which a search knows
// as it walks the bucket's list: 12 bytes an entry whatever the index's area.
struct grangepair {
  int key;
  int next;          // number of the next entry of the bucket's list; -1 ends it
  std::uint16_t dx;  // column less the bucket's left edge
  std::uint16_t dy;  // row less the bucket's top edge
};
static_assert(sizeof(grangepair) == 12);
constexpr int largestshift = 16;

constexpr int emptykey = static_cast<int>(0x80000000u);  // the key of an entry not in use
constexpr int growth = 10000;  // entries added at a time

// A tagged index also files each bucket's entries by tag band: band b holds the tags from
// 1.1^b to 1.1^(b + 1) (the first and last bands take everything below and above).
constexpr int nofbands = 48;
const double bandsperlog = 1.0 / std::log(1.1);

int bandof(double tag) {
  double v = std::log(tag) * bandsperlog;
  if (!(v > 0)) return 0;
  if (v >= nofbands - 1) return nofbands - 1;
  return static_cast<int>(v);
}

// What a band list's walk reads of an entry, side by side: a search meets the entries of a
// band list in no order of memory, and one cache line per entry is the most of its cost.
struct taggedentry {
  double tag;  // the tag its key had when it was entered
  int next;    // next entry of its band list; -1 ends it
  int key;
  int x;
  int y;
};

// A bucket's band lists: which are not empty, and the bucket's number of entries.
struct bucketbands {
  std::uint64_t used;  // bit b: band b's list is not empty
  int count;
};
static_assert(nofbands < 64);

}  // namespace

// Header of the block; the bucket heads (each bucket's newest entry; -1: none), row by row,
// and then the entries follow it.
struct grange {
  int width;
  int height;
  int xs;        // column shift
  int ys;        // row shift
  int bx;        // buckets across
  int by;        // buckets down
  grange_keyfunction keyfunction;
  int nextfree;  // number of the next entry never used
  int capacity;  // room for entries
  // Without a tag function, entries taken out are used again (chained through next; -1 ends
  // it): the merger takes out and enters a cluster at every merge. With one, entry numbers
  // must grow with each insertion, as the band lists are merged by them: an entry taken out is
  // left dead (key emptykey) and counted, and when the room for entries is used up with enough
  // of them dead the live entries are numbered afresh in their order (compact) instead of the
  // block growing.
  int removed;
  int dead;
  // Optional: per entry, its place in the band lists; per bucket its band lists (each newest
  // first like the bucket's own list). The bucket figures go column by column, as the searches
  // walk them.
  grange_tagfunction tagfunction;
  taggedentry* tagged;
  int tagroom;
  bucketbands* bandsof;
  // Per bucket (in the same order), its number of entries in each of its rows, top first: a
  // search counts the entries of a bucket its box cuts across in rows without reading them.
  std::uint16_t* rowcounts;
  // The band lists' heads, one array per band, bucket by bucket (column by column): a search
  // reads a few bands of the buckets down a column, which lie side by side. A band's array is
  // made when its first entry comes: the tags of one index fill only a few of the bands.
  int* bandhead[nofbands];
};

namespace {

// Clips a search box to the index's area; false when nothing of it is left.
bool clipbox(const grange* g, int& x0, int& y0, int& x1, int& y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > g->width) x1 = g->width;
  if (y1 > g->height) y1 = g->height;
  return x0 < x1 && y0 < y1;
}

int* headsof(grange* g) { return reinterpret_cast<int*>(g + 1); }

grangepair* pairsof(grange* g) { return reinterpret_cast<grangepair*>(headsof(g) + g->bx * g->by); }

std::size_t blockbytes(std::size_t buckets, int pairs) {
  return sizeof(grange) + buckets * sizeof(int) + static_cast<std::size_t>(pairs) * sizeof(grangepair);
}

grangeposn positionof(grange* g, int key) {
  grangeposn p = g->keyfunction(key);
  KT_INSIST(p.x >= 0 && p.x < g->width && p.y >= 0 && p.y < g->height);
  return p;
}

int headof(grange* g, grangeposn p) { return (p.y >> g->ys) * g->bx + (p.x >> g->xs); }

// An entry of the key at p, before the given entry of its bucket's list.
grangepair entryat(const grange* g, int key, int next, grangeposn p) {
  return grangepair{key, next, static_cast<std::uint16_t>(p.x & ((1 << g->xs) - 1)),
                    static_cast<std::uint16_t>(p.y & ((1 << g->ys) - 1))};
}

// A bucket's number in the column-by-column order of its band figures.
int bandbucketof(grange* g, int x, int y) { return (x >> g->xs) * g->by + (y >> g->ys); }

std::size_t bucketsof(const grange* g) { return static_cast<std::size_t>(g->bx) * static_cast<std::size_t>(g->by); }

// Where a bucket's count of the entries in row y is kept.
std::size_t rowcountof(const grange* g, int bucket, int y) {
  return (static_cast<std::size_t>(bucket) << g->ys) + static_cast<std::size_t>(y & ((1 << g->ys) - 1));
}

// The head of a band list of a bucket, making the band's array (every list empty) if need be.
int& bandheadmade(grange* g, int bucket, int band) {
  if (g->bandhead[band] == nullptr) {
    const std::size_t buckets = bucketsof(g);
    sheapmem_growto(&g->bandhead[band], buckets * sizeof(int));
    for (std::size_t b = 0; b < buckets; ++b) g->bandhead[band][b] = -1;
  }
  return g->bandhead[band][bucket];
}

// Whether a tagged index whose room for entries is used up should be compacted rather than
// grown: when its dead entries number a quarter of its live ones. Its room then stays within a
// quarter more than the live entries and a step of growth, and a compaction, which reads every
// entry and every band list's head once, comes only after that many entries have been taken out.
bool worthcompacting(const grange* g) {
  const int entries = g->nextfree;
  return g->dead > 0 && g->dead >= (entries - g->dead) / 4;
}

// Numbers the live entries of a tagged index afresh, 0, 1, 2 ... in the order of their present
// numbers, and drops the dead ones. Every list (a bucket's, a band's) keeps its order, and so
// does the merge of a bucket's band lists by entry number.
void compact(grange* g) {
  grangepair* p = pairsof(g);
  const int entries = g->nextfree;
  const std::size_t words = (static_cast<std::size_t>(entries) + 63) / 64;
  // Entry i is live when bit i is set; its new number is the count of live entries before it:
  // those of the words before its word, and those below it in its word.
  std::uint64_t* live = nullptr;
  int* before = nullptr;
  if (!sheapmem_alloc(&live, words * sizeof(std::uint64_t), "grange")) return;
  if (!sheapmem_alloc(&before, words * sizeof(int), "grange")) {
    sheapmem_free(&live);
    return;
  }
  int count = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t bits = 0;
    const int i0 = static_cast<int>(w * 64);
    const int n = entries - i0 < 64 ? entries - i0 : 64;
    for (int i = 0; i < n; ++i)
      if (p[i0 + i].key != emptykey) bits |= std::uint64_t{1} << i;
    live[w] = bits;
    before[w] = count;
    count += std::popcount(bits);
  }
  auto renumbered = [&](int e) {
    if (e < 0) return e;
    const std::uint64_t below = (std::uint64_t{1} << (e & 63)) - 1;
    return before[e >> 6] + std::popcount(live[e >> 6] & below);
  };
  const std::size_t buckets = bucketsof(g);
  int* heads = headsof(g);
  for (std::size_t b = 0; b < buckets; ++b) heads[b] = renumbered(heads[b]);
  for (std::size_t b = 0; b < buckets; ++b)
    for (std::uint64_t used = g->bandsof[b].used; used != 0; used &= used - 1) {
      int& head = g->bandhead[std::countr_zero(used)][b];
      head = renumbered(head);
    }
  // An entry moves down (or stays): the one it lands on has been read already.
  for (int i = 0; i < entries; ++i) {
    if ((live[i >> 6] >> (i & 63) & 1) == 0) continue;
    const int to = renumbered(i);
    p[to] = p[i];
    p[to].next = renumbered(p[to].next);
    g->tagged[to] = g->tagged[i];
    g->tagged[to].next = renumbered(g->tagged[to].next);
  }
  sheapmem_free(&live);
  sheapmem_free(&before);
  g->nextfree = count;
  g->dead = 0;
}

}  // namespace

int shiftfromint(int n) {
  KT_INSIST(n > 0);
  if (n == 1) return 0;
  if (n == 2) return 1;
  if (n <= 5) return 2;
  long long target = (11LL * n + 8) / 16;
  int shift = 0;
  for (long long v = 1; v < target; v <<= 1) ++shift;
  return shift;
}

void grange_init(grange** slot, grange_keyfunction keyFunction, int bucketWidth, int bucketHeight,
                 int width, int height) {
  KT_INSIST(slot != nullptr && *slot == nullptr && keyFunction != nullptr);
  KT_INSIST(bucketWidth > 0 && bucketHeight > 0 && width > 0 && height > 0);
  int xs = shiftfromint(width < bucketWidth ? (width + 1) / 2 : bucketWidth);
  int ys = shiftfromint(height < bucketHeight ? (height + 1) / 2 : bucketHeight);
  // An entry keeps its position within its bucket in 16 bits.
  KT_INSIST(xs <= largestshift && ys <= largestshift);
  long long bx = ((static_cast<long long>(width) - 1) >> xs) + 1;
  long long by = ((static_cast<long long>(height) - 1) >> ys) + 1;
  KT_INSIST(bx * by <= INT_MAX);
  grange* g = nullptr;
  if (!sheapmem_alloc(&g, blockbytes(static_cast<std::size_t>(bx * by), growth), "grange")) return;
  g->width = width;
  g->height = height;
  g->xs = xs;
  g->ys = ys;
  g->bx = static_cast<int>(bx);
  g->by = static_cast<int>(by);
  g->keyfunction = keyFunction;
  g->nextfree = 0;
  g->capacity = growth;
  g->removed = -1;
  g->dead = 0;
  g->tagfunction = nullptr;
  g->tagged = nullptr;
  g->tagroom = 0;
  g->bandsof = nullptr;
  g->rowcounts = nullptr;
  for (int*& heads : g->bandhead) heads = nullptr;
  int* heads = headsof(g);
  for (long long b = 0; b < bx * by; ++b) heads[b] = -1;
  *slot = g;
}

void grange_insert(grange** slot, int key) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  grange* g = *slot;
  grangeposn at = positionof(g, key);
  int head = headof(g, at);
  if (g->removed >= 0) {
    grangepair* p = pairsof(g);
    int e = g->removed;
    g->removed = p[e].next;
    p[e] = entryat(g, key, headsof(g)[head], at);
    headsof(g)[head] = e;
    return;
  }
  if (g->nextfree >= g->capacity && g->tagfunction != nullptr && worthcompacting(g)) {
    compact(g);
    // What the index no longer needs goes back, keeping room for a step of growth.
    if (g->capacity - g->nextfree > 2 * growth) {
      const int capacity = g->nextfree + growth;
      sheapmem_extend(slot, blockbytes(bucketsof(g), capacity));
      g = *slot;
      g->capacity = capacity;
      sheapmem_extend(&g->tagged, static_cast<std::size_t>(capacity) * sizeof(taggedentry));
      g->tagroom = capacity;
    }
  }
  if (g->nextfree >= g->capacity) {
    KT_INSIST(g->capacity <= INT_MAX - growth);
    sheapmem_growto(slot, blockbytes(bucketsof(g), g->capacity + growth));
    g = *slot;
    g->capacity += growth;
  }
  if (g->tagfunction != nullptr && g->capacity > g->tagroom) {
    sheapmem_growto(&g->tagged, static_cast<std::size_t>(g->capacity) * sizeof(taggedentry));
    g->tagroom = g->capacity;
  }
  // Every block is in place before the index changes.
  double tag = 0;
  int bucket = 0, band = 0;
  int* first = nullptr;
  std::uint16_t* inrow = nullptr;
  if (g->tagfunction != nullptr) {
    tag = g->tagfunction(key);
    bucket = bandbucketof(g, at.x, at.y);
    band = bandof(tag);
    first = &bandheadmade(g, bucket, band);
    inrow = &g->rowcounts[rowcountof(g, bucket, at.y)];
    KT_INSIST(*inrow < UINT16_MAX);
  }
  grangepair* p = pairsof(g);
  int e = g->nextfree++;
  p[e] = entryat(g, key, headsof(g)[head], at);
  headsof(g)[head] = e;
  if (first != nullptr) {
    g->tagged[e] = taggedentry{tag, *first, key, at.x, at.y};
    *first = e;
    g->bandsof[bucket].used |= std::uint64_t{1} << band;
    ++g->bandsof[bucket].count;
    ++*inrow;
  }
}

void grange_build(grange** slot, int n) {
  for (int key = 0; key < n; ++key) grange_insert(slot, key);
}

void grange_remove(grange** slot, int key) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  grange* g = *slot;
  grangepair* p = pairsof(g);
  grangeposn at = positionof(g, key);
  for (int* prev = &headsof(g)[headof(g, at)]; *prev >= 0; prev = &p[*prev].next) {
    const int e = *prev;
    if (p[e].key == key) {
      *prev = p[e].next;
      if (g->tagfunction != nullptr) {
        const int bucket = bandbucketof(g, at.x, at.y), band = bandof(g->tagged[e].tag);
        int* first = &g->bandhead[band][bucket];
        int* link = first;
        while (*link != e) link = &g->tagged[*link].next;
        *link = g->tagged[e].next;
        if (*first < 0) g->bandsof[bucket].used &= ~(std::uint64_t{1} << band);
        --g->bandsof[bucket].count;
        --g->rowcounts[rowcountof(g, bucket, at.y)];
        p[e].key = emptykey;
        ++g->dead;
      } else {
        p[e] = grangepair{emptykey, g->removed, 0, 0};
        g->removed = e;
      }
      return;
    }
  }
}

int grange_search(grange** slot, int x0, int y0, int x1, int y1, int* dst, int max) {
  KT_INSIST(slot != nullptr && *slot != nullptr && dst != nullptr && max >= 1);
  grange* g = *slot;
  if (!clipbox(g, x0, y0, x1, y1)) return 0;
  const int* bucketheads = headsof(g);
  grangepair* p = pairsof(g);
  int count = 0;
  for (int bxi = x0 >> g->xs; bxi <= (x1 - 1) >> g->xs; ++bxi) {
    // The box's columns as the bucket's entries keep theirs.
    const int dx0 = x0 - (bxi << g->xs), dx1 = x1 - (bxi << g->xs);
    for (int byi = y0 >> g->ys; byi <= (y1 - 1) >> g->ys; ++byi) {
      const int dy0 = y0 - (byi << g->ys), dy1 = y1 - (byi << g->ys);
      for (int e = bucketheads[byi * g->bx + bxi]; e >= 0; e = p[e].next) {
        if (count == max) return max + 1;
        const grangepair& entry = p[e];
        if (entry.dx >= dx0 && entry.dx < dx1 && entry.dy >= dy0 && entry.dy < dy1) dst[count++] = entry.key;
      }
    }
  }
  return count;
}

void grange_settagfunction(grange** slot, grange_tagfunction tagFunction) {
  KT_INSIST(slot != nullptr && *slot != nullptr && tagFunction != nullptr);
  grange* g = *slot;
  KT_INSIST(g->tagfunction == nullptr && g->nextfree == 0);
  const std::size_t buckets = static_cast<std::size_t>(g->bx) * static_cast<std::size_t>(g->by);
  if (!sheapmem_alloc(&g->bandsof, buckets * sizeof(bucketbands), "grange")) return;
  for (std::size_t b = 0; b < buckets; ++b) g->bandsof[b] = bucketbands{0, 0};
  const std::size_t rows = buckets << g->ys;
  if (!sheapmem_alloc(&g->rowcounts, rows * sizeof(std::uint16_t), "grange")) return;
  for (std::size_t r = 0; r < rows; ++r) g->rowcounts[r] = 0;
  g->tagfunction = tagFunction;
}

void grange_searchvisit(grange** slot, int x0, int y0, int x1, int y1, int max, grange_acceptfunction accept,
                        double taglo, double taghi, const grangevisitor& visitor) {
  KT_INSIST(slot != nullptr && *slot != nullptr && max >= 1 && accept != nullptr);
  KT_INSIST(visitor.skip != nullptr && visitor.take != nullptr);
  grange* g = *slot;
  KT_INSIST(g->tagfunction != nullptr);
  if (!clipbox(g, x0, y0, x1, y1)) return;
  const int* bucketheads = headsof(g);
  grangepair* p = pairsof(g);
  const int bx0 = x0 >> g->xs, bx1 = (x1 - 1) >> g->xs;
  const int by0 = y0 >> g->ys, by1 = (y1 - 1) >> g->ys;
  // The bands that may hold a tag in taglo .. taghi (widened by a hair against rounding).
  const int band0 = bandof(taglo * (1 - 1e-9)), band1 = bandof(taghi * (1 + 1e-9));
  const std::uint64_t bands = ((std::uint64_t{1} << (band1 + 1)) - 1) & ~((std::uint64_t{1} << band0) - 1);
  // Entries in the buckets not yet visited: while inbox + ahead <= max the walk cannot stop
  // any more, and a bucket's entries of those bands stand for all of it; so do those of a
  // bucket wholly inside the box that cannot take the count past max. The same holds for a
  // bucket the visitor skips: it is passed over unread where its entries in the box are known
  // not to reach max (or, wholly inside the box, known to reach it: the walk would stop in it).
  long long ahead = 0;  // entries of the buckets not yet visited
  for (int bxi = bx0; bxi <= bx1; ++bxi)
    for (int byi = by0; byi <= by1; ++byi) ahead += g->bandsof[bxi * g->by + byi].count;
  // The entries are met in grange_search's order, and the count of those in the box stops the
  // walk where grange_search's does. Once max of them are met the walk takes nothing more.
  int inbox = 0;
  int heads[nofbands];
  for (int bxi = bx0; bxi <= bx1; ++bxi) {
    const int left = bxi << g->xs;
    const int cx0 = left > x0 ? left : x0;
    // Nothing the walk has left matters: the cap can only stop it sooner.
    if (visitor.skip(visitor.context, cx0, y0, x1, y1)) return;
    const int right = (bxi + 1) << g->xs;
    const int cx1 = right < x1 ? right : x1;
    const bool wholecolumn = left >= x0 && right <= x1;
    // The rows of the column that may matter: the buckets wholly outside them are skipped.
    int ry0 = y0, ry1 = y1;
    if (visitor.rows != nullptr) visitor.rows(visitor.context, cx0, cx1, &ry0, &ry1);
    for (int byi = by0; byi <= by1; ++byi) {
      const int head = byi * g->bx + bxi;
      const int bucketnumber = bxi * g->by + byi;
      const bucketbands& bucket = g->bandsof[bucketnumber];
      const int inbucket = bucket.count;
      ahead -= inbucket;
      if (inbucket == 0) continue;
      const int top = byi << g->ys, bottom = (byi + 1) << g->ys;
      const int cy0 = top > y0 ? top : y0, cy1 = bottom < y1 ? bottom : y1;
      const bool whole = wholecolumn && top >= y0 && bottom <= y1;
      const bool free = inbox + ahead + inbucket <= max || (whole && inbox + inbucket <= max);
      const bool skipped = ry0 >= ry1 || cy1 <= ry0 || cy0 >= ry1 || visitor.skip(visitor.context, cx0, cy0, cx1, cy1);
      if (skipped && free) {
        inbox += inbucket;
        continue;
      }
      if (skipped && whole) return;  // the walk would stop in this bucket, meeting only skipped keys
      // A bucket whose columns lie in the box: its entries in the box are counted by rows.
      int counted = -1;
      if (!free && wholecolumn) {
        counted = 0;
        for (int y = cy0; y < cy1; ++y) counted += g->rowcounts[rowcountof(g, bucketnumber, y)];
        if (inbox + counted > max) counted = -1;  // the walk stops in this bucket
      }
      if (skipped && counted >= 0) {
        inbox += counted;
        if (inbox == max) return;
        continue;
      }
      if (free || counted >= 0) {
        // Every entry of the bucket in the box is met before the walk could stop: only those
        // of the bands are tested, newest first as the bucket's list has them.
        int nofheads = 0;
        for (std::uint64_t used = bucket.used & bands; used != 0; used &= used - 1) {
          const int first = g->bandhead[std::countr_zero(used)][bucketnumber];
          __builtin_prefetch(&g->tagged[first]);
          heads[nofheads++] = first;
        }
        while (nofheads > 0) {
          int k = 0;
          for (int j = 1; j < nofheads; ++j)
            if (heads[j] > heads[k]) k = j;
          const taggedentry& entry = g->tagged[heads[k]];
          if (entry.x >= x0 && entry.x < x1 && entry.y >= y0 && entry.y < y1 && accept(entry.x, entry.y, entry.tag))
            visitor.take(visitor.context, entry.key, entry.x, entry.y);
          const int next = entry.next;
          if (next >= 0) __builtin_prefetch(&g->tagged[next]);
          if (next >= 0)
            heads[k] = next;
          else
            heads[k] = heads[--nofheads];
        }
        if (counted >= 0) {
          inbox += counted;
          if (inbox == max) return;
        } else {
          // Exact for a whole bucket; otherwise the walk can no longer stop, and inbox + ahead
          // stays as it was.
          inbox += inbucket;
        }
      } else {
        // The walk may stop in this bucket: its entries in the box are counted one by one.
        for (int e = bucketheads[head]; e >= 0; e = p[e].next) {
          if (inbox == max) return;
          const grangepair& entry = p[e];
          const int x = left + entry.dx, y = top + entry.dy;
          if (x >= x0 && x < x1 && y >= y0 && y < y1) {
            ++inbox;
            if (!skipped && accept(x, y, g->tagged[e].tag)) visitor.take(visitor.context, entry.key, x, y);
          }
        }
      }
    }
  }
}

namespace {

struct collected {
  int* dst;
  int count;
};

bool skipnothing(void*, int, int, int, int) { return false; }
void collect(void* context, int key, int, int) {
  collected* c = static_cast<collected*>(context);
  c->dst[c->count++] = key;
}

}  // namespace

int grange_searchaccepted(grange** slot, int x0, int y0, int x1, int y1, int* dst, int max,
                          grange_acceptfunction accept, double taglo, double taghi) {
  KT_INSIST(dst != nullptr);
  collected c{dst, 0};
  grange_searchvisit(slot, x0, y0, x1, y1, max, accept, taglo, taghi, grangevisitor{&c, skipnothing, collect, nullptr});
  return c.count;
}

void grange_destroy(grange** slot) {
  KT_INSIST(slot != nullptr);
  if (*slot != nullptr) {
    sheapmem_free(&(*slot)->tagged);
    sheapmem_free(&(*slot)->bandsof);
    sheapmem_free(&(*slot)->rowcounts);
    for (int*& heads : (*slot)->bandhead) sheapmem_free(&heads);
  }
  sheapmem_free(slot);
}

int grange_columnshift(grange* const* slot) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  return (*slot)->xs;
}

int grange_rowshift(grange* const* slot) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  return (*slot)->ys;
}
