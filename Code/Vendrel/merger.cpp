#include "merger.h"

#include <climits>
#include <cstring>
#include <cstdint>

#include "environ.h"
#include "heapmem.h"
#include "mergerec.h"

mergecluster* merger_nodes = nullptr;
void** merger_records = nullptr;
char* merger_recordarray = nullptr;
std::size_t merger_recordsize = 0;

namespace {

constexpr int recordgrowth = 5000;
constexpr int maxneighbours = 3000;

bool runinprogress = false;
// The client records, one per node (merger_records, or merger_recordarray).
void**& infofieldsFM = merger_records;
int nofinfofields = 0;
int roomforinfofields = 0;
bool mergerownsrecords = false;
// Set by merger_endmerging: the searches' index and the merge records are gone.
bool mergingended = false;
// The clusters (merger_nodes).
mergecluster*& clustersinmge = merger_nodes;
// Per cluster a bit, set while it lives (cluster i: bit i % 8 of byte i / 8): the neighbour
// searches test it for every key they meet, and a bit array stays in the cache where the
// clusters themselves do not.
std::uint8_t* liveflags = nullptr;
int nofnodes = 0;
int noflive = 0;
// Live clusters by position.
grange* clusterindex = nullptr;
merger_posnfunction positionfunction = nullptr;
int* neighbourbuffer = nullptr;
// The owners list of the pair being merged (kept here so the tidy-up frees it after a check).
int* ownerslist = nullptr;

bool alive(int i) { return (liveflags[i >> 3] >> (i & 7) & 1) != 0; }

grangeposn clusterkeyposition(int key) { return positionfunction(&clustersinmge[key]); }

struct bestpair {
  int neighbour;
  int score;
};

// The best score found so far by the search under way (merger_scorebound).
int scorebound = INT_MAX;

// The client's quick test of candidates (merger_setprefilter), and the cluster whose
// neighbours are being looked for.
merger_tagfunction tagfunction = nullptr;
merger_prefilterfunction prefilter = nullptr;
merger_tagrangefunction tagrangefunction = nullptr;
mergecluster* searching = nullptr;

// The client's prefetch (merger_setprefetch), called this many candidates ahead of the scoring.
merger_visitfunction prefetchfunction = nullptr;
constexpr int prefetchahead = 4;

// The client's lower bound of a candidate's score (merger_setlowerbound).
merger_lowerboundfunction lowerboundfunction = nullptr;
merger_boundrowsfunction boundrowsfunction = nullptr;

double clustertag(int key) { return tagfunction(&clustersinmge[key]); }
bool mayscore(int x, int y, double tag) { return prefilter(searching, x, y, tag); }

// Scores the first n candidates of the buffer in order, telling the client of each a few ahead.
void scorecandidates(int a, int n, merger_evalnbrfunction evalnbr, bestpair& best) {
  if (prefetchfunction != nullptr)
    for (int j = 0; j < n && j < prefetchahead; ++j) prefetchfunction(&clustersinmge[neighbourbuffer[j]]);
  for (int k = 0; k < n; ++k) {
    if (prefetchfunction != nullptr && k + prefetchahead < n)
      prefetchfunction(&clustersinmge[neighbourbuffer[k + prefetchahead]]);
    int b = neighbourbuffer[k];
    if (b == a || !alive(b)) continue;
    scorebound = best.score;
    int s = evalnbr(&clustersinmge[a], &clustersinmge[b]);
    if (s < best.score) best = bestpair{b, s};
  }
}

// A neighbour search that passes over what cannot beat the best so far: the candidates met are
// gathered a bucket at a time and scored before the walk asks about the next part of the box.
struct boundedsearch {
  int a;
  merger_evalnbrfunction evalnbr;
  bestpair best;
  int gathered;
};

void scoregathered(boundedsearch& s) {
  scorecandidates(s.a, s.gathered, s.evalnbr, s.best);
  s.gathered = 0;
}

// Whether no candidate positioned in the box can beat the best so far.
bool cannotbeat(const boundedsearch& s, int x0, int y0, int x1, int y1) {
  return s.best.score < INT_MAX && lowerboundfunction(&clustersinmge[s.a], x0, y0, x1, y1) >= s.best.score;
}

bool skipbybound(void* context, int x0, int y0, int x1, int y1) {
  boundedsearch& s = *static_cast<boundedsearch*>(context);
  scoregathered(s);
  return cannotbeat(s, x0, y0, x1, y1);
}

void rowsbybound(void* context, int x0, int x1, int* y0, int* y1) {
  boundedsearch& s = *static_cast<boundedsearch*>(context);
  scoregathered(s);
  if (s.best.score < INT_MAX) boundrowsfunction(&clustersinmge[s.a], x0, x1, s.best.score, y0, y1);
}

void gatherbybound(void* context, int key, int x, int y) {
  boundedsearch& s = *static_cast<boundedsearch*>(context);
  if (!cannotbeat(s, x, y, x + 1, y + 1)) neighbourbuffer[s.gathered++] = key;
}

// a's best neighbour and its score; seed (or -1) names a cluster likely to score well as a's
// neighbour.
bestpair bestneighbour(int a, merger_evalnbrfunction evalnbr, merger_searchboxfunction searchbox, int seed = -1) {
  bestpair best{-1, INT_MAX};
  geombox box = searchbox(&clustersinmge[a]);
  int n = 0;
  if (prefilter != nullptr && lowerboundfunction != nullptr) {
    searching = &clustersinmge[a];
    mergertagrange range = tagrangefunction(searching);
    // A bounded search may start from a bound above the best score instead of from the largest
    // int: it passes over only what cannot score below the bound, and so finds the first
    // candidate of the lowest score all the same whenever that score lies below the bound. One
    // above the seed's score is such a bound when the seed is among the candidates; when the
    // search finds nothing below it, it is done again from the largest int.
    if (seed >= 0 && seed != a && alive(seed)) {
      scorebound = INT_MAX;
      const int s = evalnbr(&clustersinmge[a], &clustersinmge[seed]);
      if (s < INT_MAX - 1) best = bestpair{-1, s + 1};
    }
    for (;;) {
      boundedsearch s{a, evalnbr, best, 0};
      grange_searchvisit(
          &clusterindex, box.left, box.top, box.right, box.bottom, maxneighbours, mayscore, range.lo, range.hi,
          grangevisitor{&s, skipbybound, gatherbybound, boundrowsfunction != nullptr ? rowsbybound : nullptr});
      scoregathered(s);
      scorebound = INT_MAX;
      if (s.best.neighbour >= 0 || best.score == INT_MAX) return s.best;
      best = bestpair{-1, INT_MAX};
    }
  }
  if (prefilter != nullptr) {
    // Only the candidates the client's test lets through are scored: the others would score
    // the largest int, which never makes a best neighbour.
    searching = &clustersinmge[a];
    mergertagrange range = tagrangefunction(searching);
    n = grange_searchaccepted(&clusterindex, box.left, box.top, box.right, box.bottom, neighbourbuffer,
                              maxneighbours, mayscore, range.lo, range.hi);
  } else {
    n = grange_search(&clusterindex, box.left, box.top, box.right, box.bottom, neighbourbuffer, maxneighbours);
    if (n > maxneighbours) n = maxneighbours;
  }
  scorecandidates(a, n, evalnbr, best);
  scorebound = INT_MAX;
  return best;
}

// Splices e's member list into c's, keeping the order of sortcmp; at equal keys the member
// being spliced in goes first (c's own first member always stays first).
void joinmembers(mergecluster* c, mergecluster* e, merger_sortcmpfunction sortcmp) {
  if (sortcmp == nullptr) {
    c->last->next = e;
    c->last = e->last;
    return;
  }
  KT_INSIST(sortcmp(c->info, e->info) <= 0);
  mergecluster* elast = e->last;
  mergecluster* prev = c;
  mergecluster* m = e;
  while (m != nullptr) {
    mergecluster* following = m->next;
    while (prev->next != nullptr && sortcmp(prev->next->info, m->info) < 0) prev = prev->next;
    m->next = prev->next;
    prev->next = m;
    prev = m;
    m = following;
  }
  if (elast->next == nullptr) c->last = elast;
}

void killcluster(int i) {
  clustersinmge[i].last = nullptr;
  liveflags[i >> 3] &= static_cast<std::uint8_t>(~(1u << (i & 7)));
  --noflive;
}

}  // namespace

void merger_init() {
  KT_INSIST(!runinprogress);
  runinprogress = true;
  nofinfofields = 0;
  roomforinfofields = recordgrowth;
  heapmem_alloc(&infofieldsFM, static_cast<std::size_t>(roomforinfofields) * sizeof(void*));
  heapmem_zalloc(&neighbourbuffer, maxneighbours * sizeof(int));
}

namespace {

// Makes room for one more initial record.
void roomforone() { heapmem_grow(&infofieldsFM, nofinfofields, &roomforinfofields, recordgrowth); }

void insistcanadd() {
  KT_INSIST(runinprogress && clustersinmge == nullptr && infofieldsFM != nullptr && merger_recordarray == nullptr);
}

}  // namespace

void merger_addcluster(void* record) {
  insistcanadd();
  roomforone();
  infofieldsFM[nofinfofields++] = record;
  mergerownsrecords = false;
}

void* merger_addblankcluster(int size) {
  KT_INSIST(size >= 0);
  insistcanadd();
  // The array grows first, so a failure cannot leave the new record without an owner.
  roomforone();
  void* record = nullptr;
  if (!heapmem_zalloc(&record, static_cast<std::size_t>(size))) return nullptr;
  infofieldsFM[nofinfofields++] = record;
  mergerownsrecords = true;
  return record;
}

void merger_addrecordarray(void* first, std::size_t size, int n) {
  insistcanadd();
  KT_INSIST(nofinfofields == 0 && first != nullptr && size > 0 && n >= 0);
  heapmem_free(&infofieldsFM);
  roomforinfofields = 0;
  merger_recordarray = static_cast<char*>(first);
  merger_recordsize = size;
  nofinfofields = n;
}

int merger_merge(merger_evalnbrfunction evalnbr, merger_mergeinfofunction mergeinfo, merger_posnfunction posn,
                 merger_searchboxfunction searchbox, merger_sortcmpfunction sortcmp, int bucketWidth,
                 int bucketHeight, int threshold) {
  merger_full(evalnbr, posn, searchbox, bucketWidth, bucketHeight);
  return merger_iterate(evalnbr, mergeinfo, searchbox, sortcmp, threshold);
}

void merger_full(merger_evalnbrfunction evalnbr, merger_posnfunction posn, merger_searchboxfunction searchbox,
                 int bucketWidth, int bucketHeight) {
  KT_INSIST(evalnbr != nullptr && posn != nullptr && searchbox != nullptr);
  KT_INSIST(bucketWidth > 0 && bucketHeight > 0);
  KT_INSIST(runinprogress && clustersinmge == nullptr && !mergingended);
  int n = nofinfofields;
  if (!heapmem_zalloc(&clustersinmge, static_cast<std::size_t>(n) * sizeof(mergecluster))) return;
  if (!heapmem_alloc(&liveflags, static_cast<std::size_t>(n / 8 + 1))) return;
  std::memset(liveflags, 0xff, static_cast<std::size_t>(n / 8 + 1));
  for (int i = 0; i < n; ++i) {
    clustersinmge[i].next = nullptr;
    clustersinmge[i].last = &clustersinmge[i];
  }
  nofnodes = n;
  noflive = n;

  positionfunction = posn;
  int width = 1, height = 1;
  for (int i = 0; i < n; ++i) {
    grangeposn p = posn(&clustersinmge[i]);
    KT_INSIST(p.x >= 0 && p.y >= 0 && p.x < INT_MAX && p.y < INT_MAX);
    if (p.x + 1 > width) width = p.x + 1;
    if (p.y + 1 > height) height = p.y + 1;
  }
  grange_init(&clusterindex, clusterkeyposition, bucketWidth, bucketHeight, width, height);
  if (tagfunction != nullptr) grange_settagfunction(&clusterindex, clustertag);
  grange_build(&clusterindex, n);

  mergerec_init(n);
  for (int i = 0; i < n; ++i) {
    bestpair b = bestneighbour(i, evalnbr, searchbox);
    mergerec_insert(i, b.neighbour, b.score);
  }
}

int merger_iterate(merger_evalnbrfunction evalnbr, merger_mergeinfofunction mergeinfo,
                   merger_searchboxfunction searchbox, merger_sortcmpfunction sortcmp, int threshold) {
  KT_INSIST(evalnbr != nullptr && mergeinfo != nullptr && searchbox != nullptr);
  KT_INSIST(runinprogress && clustersinmge != nullptr && !mergingended);
  for (;;) {
    int score = mergerec_score();
    if (score >= threshold) return score;
    mergerecpop top = mergerec_remove(&ownerslist);
    int c = top.top;
    int e = top.neighbour;
    KT_INSIST(c >= 0 && c < nofnodes && e >= 0 && e < nofnodes && c != e && alive(c));
    if (!alive(e)) {
      // The neighbour was deleted by the client since c's best neighbour was worked out.
      heapmem_free(&ownerslist);
      bestpair b = bestneighbour(c, evalnbr, searchbox);
      mergerec_insert(c, b.neighbour, b.score);
      continue;
    }
    mergecluster* cc = &clustersinmge[c];
    mergecluster* ce = &clustersinmge[e];
    grange_remove(&clusterindex, c);
    grange_remove(&clusterindex, e);
    mergeinfo(cc, ce);
    joinmembers(cc, ce, sortcmp);
    killcluster(e);
    grange_insert(&clusterindex, c);
    // The joined cluster's search starts from the absorbed one's best neighbour, and the
    // searches of those that named either part from the joined cluster.
    bestpair b = bestneighbour(c, evalnbr, searchbox, mergerec_get(e)->neighbour);
    mergerec_insert(c, b.neighbour, b.score);
    mergerec_delete(e);
    for (int k = 0; ownerslist != nullptr && ownerslist[k] != -1; ++k) {
      int f = ownerslist[k];
      if (f == c || f == e || !alive(f)) continue;
      bestpair bf = bestneighbour(f, evalnbr, searchbox, c);
      mergerec_change(f, bf.neighbour, bf.score);
    }
    heapmem_free(&ownerslist);
  }
}

void merger_rejig(merger_evalnbrfunction evalnbr, merger_searchboxfunction searchbox) {
  KT_INSIST(evalnbr != nullptr && searchbox != nullptr);
  KT_INSIST(runinprogress && clustersinmge != nullptr && !mergingended);
  for (int i = 0; i < nofnodes; ++i) {
    if (!alive(i)) continue;
    bestpair b = bestneighbour(i, evalnbr, searchbox, mergerec_get(i)->neighbour);
    mergerec_change(i, b.neighbour, b.score);
  }
}

int merger_scorebound() { return scorebound; }

void merger_setprefilter(merger_tagfunction tag, merger_prefilterfunction mayscore, merger_tagrangefunction tagrange) {
  KT_INSIST(runinprogress && clustersinmge == nullptr && tag != nullptr && mayscore != nullptr && tagrange != nullptr);
  tagfunction = tag;
  prefilter = mayscore;
  tagrangefunction = tagrange;
}

void merger_setlowerbound(merger_lowerboundfunction lowerbound, merger_boundrowsfunction boundrows) {
  KT_INSIST(runinprogress && clustersinmge == nullptr && prefilter != nullptr && lowerbound != nullptr);
  lowerboundfunction = lowerbound;
  boundrowsfunction = boundrows;
}

void merger_setprefetch(merger_visitfunction prefetch) {
  KT_INSIST(runinprogress && clustersinmge == nullptr && prefetch != nullptr);
  prefetchfunction = prefetch;
}

void merger_visitclusters(merger_visitfunction visit) {
  KT_INSIST(visit != nullptr);
  for (int i = 0; i < nofnodes; ++i)
    if (alive(i)) visit(&clustersinmge[i]);
}

void merger_weedclusters(merger_keepfunction keep) {
  KT_INSIST(keep != nullptr);
  for (int i = 0; i < nofnodes; ++i)
    if (alive(i) && !keep(&clustersinmge[i])) merger_deletecluster(i);
}

int merger_getnofclusters() {
  int n = 0;
  for (int i = 0; i < nofnodes; ++i)
    if (alive(i)) ++n;
  KT_INSIST(n == noflive);
  return n;
}

void merger_getclusterindices(int* dst) {
  KT_INSIST(dst != nullptr);
  int n = 0;
  for (int i = 0; i < nofnodes; ++i)
    if (alive(i)) dst[n++] = i;
}

mergecluster* merger_clusterfromindex(int i) {
  KT_INSIST(i >= 0 && i < nofnodes);
  return &clustersinmge[i];
}

void merger_deletecluster(int i) {
  KT_INSIST(i >= 0 && i < nofnodes && alive(i) && !mergingended);
  // A dead cluster is no one's neighbour any more and is never popped for merging.
  grange_remove(&clusterindex, i);
  mergerec_delete(i);
  killcluster(i);
}

int merger_getclustersize(const mergecluster* node) {
  int n = 0;
  for (; node != nullptr; node = node->next) ++n;
  return n;
}

void merger_endmerging() {
  KT_INSIST(runinprogress);
  mergingended = true;
  mergerec_tidyup();
  grange_destroy(&clusterindex);
  heapmem_free(&neighbourbuffer);
  heapmem_free(&ownerslist);
}

void merger_tidyup() {
  mergerec_tidyup();
  if (mergerownsrecords)
    for (int i = 0; i < nofinfofields; ++i) heapmem_free(&infofieldsFM[i]);
  heapmem_free(&clustersinmge);
  heapmem_free(&liveflags);
  heapmem_free(&neighbourbuffer);
  heapmem_free(&infofieldsFM);
  heapmem_free(&ownerslist);
  grange_destroy(&clusterindex);
  nofnodes = 0;
  noflive = 0;
  nofinfofields = 0;
  roomforinfofields = 0;
  merger_recordarray = nullptr;
  merger_recordsize = 0;
  mergerownsrecords = false;
  mergingended = false;
  positionfunction = nullptr;
  scorebound = INT_MAX;
  tagfunction = nullptr;
  prefilter = nullptr;
  tagrangefunction = nullptr;
  searching = nullptr;
  prefetchfunction = nullptr;
  lowerboundfunction = nullptr;
  boundrowsfunction = nullptr;
  runinprogress = false;
}
