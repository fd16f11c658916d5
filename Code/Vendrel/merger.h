// The merger: a generic agglomerative clusterer, one run at a time.
//
// The client adds one record per initial cluster and supplies callbacks for a cluster's
// position, its search box, the score of a cluster with a candidate neighbour (lower is better)
// and the merging of two clusters' records. The merger repeatedly merges the cheapest pair of a
// cluster and its best neighbour until the cheapest pair costs too much.
#pragma once

#include "geometry.h"
#include "grange.h"

#include <cstddef>
#include <cstdint>

struct mergecluster;

// The nodes of the run under way, one array (null between runs).
extern mergecluster* merger_nodes;
// The client records of the run under way: one pointer per node, or, when they were added as
// one array (merger_addrecordarray), that array and the size of one record (else null).
extern void** merger_records;
extern char* merger_recordarray;
extern std::size_t merger_recordsize;

// A link from one node to another, read and written as a node pointer but kept as the node's
// number in the run's array (-1 for null): a run has a node for every initial record, a
// vertical run of the page for one, so the node is kept to two 32-bit links.
class mergelink {
 public:
  mergelink() = default;
  inline operator mergecluster*() const;
  mergecluster* operator->() const { return *this; }
  inline mergelink& operator=(mergecluster* node);

 private:
  std::int32_t number = -1;
};

// A node's client record, read as a pointer of the client's type (static_cast<T*>(node->info)).
// It takes no room in the node: the record is found by the node's number, so a node must not
// be copied out of the run's array.
class mergerecordof {
 public:
  template <class T>
  operator T*() const {
    return static_cast<T*>(record());
  }

 private:
  inline void* record() const;
};

// One node per initial record. A cluster is named by the node of its first member; its member
// list runs through next. last is the list's last node while the cluster is alive and null
// once it has been merged into another (or deleted).
struct mergecluster {
  [[no_unique_address]] mergerecordof info;  // the client record
  mergelink next;                            // next member of the cluster's list
  mergelink last;                            // last member (null: dead)
};
static_assert(sizeof(mergecluster) == 2 * sizeof(std::int32_t) && offsetof(mergecluster, info) == 0);

// A node's number: its place in the run's array, which is the order its record was added in.
inline int merger_indexof(const mergecluster* node) { return static_cast<int>(node - merger_nodes); }

void* mergerecordof::record() const {
  const std::size_t i = static_cast<std::size_t>(merger_indexof(reinterpret_cast<const mergecluster*>(this)));
  return merger_recordarray != nullptr ? merger_recordarray + i * merger_recordsize
                                       : merger_records[i];
}

mergelink::operator mergecluster*() const { return number < 0 ? nullptr : merger_nodes + number; }

mergelink& mergelink::operator=(mergecluster* node) {
  number = node == nullptr ? -1 : merger_indexof(node);
  return *this;
}

typedef int (*merger_evalnbrfunction)(mergecluster* cluster, mergecluster* candidate);
typedef void (*merger_mergeinfofunction)(mergecluster* survivor, mergecluster* absorbed);
typedef grangeposn (*merger_posnfunction)(mergecluster* cluster);
typedef geombox (*merger_searchboxfunction)(mergecluster* cluster);  // left, top, right, bottom
typedef int (*merger_sortcmpfunction)(const void* recordA, const void* recordB);
typedef void (*merger_visitfunction)(mergecluster* cluster);
typedef bool (*merger_keepfunction)(mergecluster* cluster);
// A figure of a cluster, and a quick test of a candidate by its position and that figure (taken
// when the candidate last changed): false only when the candidate would score the largest int.
typedef double (*merger_tagfunction)(mergecluster* cluster);
typedef bool (*merger_prefilterfunction)(mergecluster* cluster, int x, int y, double tag);
// The tags a cluster's quick test may let through: every other tag it turns away.
struct mergertagrange {
  double lo;
  double hi;
};
typedef mergertagrange (*merger_tagrangefunction)(mergecluster* cluster);
// A score that no candidate positioned in x0 .. x1 - 1 x y0 .. y1 - 1 can beat as the cluster's
// neighbour (it may score this or more, never less).
typedef int (*merger_lowerboundfunction)(mergecluster* cluster, int x0, int y0, int x1, int y1);
// Narrows y0 .. y1 - 1 to rows outside which the lower bound of every box of columns x0 .. x1 - 1
// is at least score (it may leave them as they are, or leave none).
typedef void (*merger_boundrowsfunction)(mergecluster* cluster, int x0, int x1, int score, int* y0, int* y1);

void merger_init();
// Appends a client-owned record.
void merger_addcluster(void* record);
// Appends a new zeroed record of size bytes owned by the merger and returns it.
void* merger_addblankcluster(int size);
// Adds n client-owned records at once, the array of n records of size bytes at first (record i
// at first + i * size), in place of adding them one by one; nothing else is added in the run.
// The merger keeps no pointer per record.
void merger_addrecordarray(void* first, std::size_t size, int n);

int merger_merge(merger_evalnbrfunction evalnbr, merger_mergeinfofunction mergeinfo, merger_posnfunction posn,
                 merger_searchboxfunction searchbox, merger_sortcmpfunction sortcmp, int bucketWidth,
                 int bucketHeight, int threshold);
void merger_full(merger_evalnbrfunction evalnbr, merger_posnfunction posn, merger_searchboxfunction searchbox,
                 int bucketWidth, int bucketHeight);
// Merges while the cheapest pair scores below threshold; returns the score that stopped it
// (the largest int when no pair is left).
int merger_iterate(merger_evalnbrfunction evalnbr, merger_mergeinfofunction mergeinfo,
                   merger_searchboxfunction searchbox, merger_sortcmpfunction sortcmp, int threshold);
// Works out every live cluster's best neighbour anew.
void merger_rejig(merger_evalnbrfunction evalnbr, merger_searchboxfunction searchbox);

// While a cluster's best neighbour is looked for: the score a candidate has to stay below to
// become it (the largest int until one is found). A neighbour function may stop scoring a
// candidate once its score is sure to reach this and answer any score at or above it: such a
// candidate is never taken, so the best neighbour and its score are those of a full scoring.
int merger_scorebound();

// Before merger_full (or merger_merge): neighbour searches score only the candidates mayscore
// lets through; what each candidate is tested on is its position and its tag. Candidates whose
// tags lie outside the cluster's tag range may be passed over untested. Ends with the run.
void merger_setprefilter(merger_tagfunction tag, merger_prefilterfunction mayscore, merger_tagrangefunction tagrange);

// Before merger_full (or merger_merge): a function each neighbour search calls on a candidate a
// few candidates before scoring it, so that the client can have the records the scoring will
// read brought into the cache meanwhile. It must change nothing. Ends with the run.
void merger_setprefetch(merger_visitfunction prefetch);

// After merger_setprefilter, before merger_full (or merger_merge): neighbour searches pass over
// the candidates, and the parts of the search box, whose lower bound is no better than the best
// score found so far; the best neighbours and their scores stay those of a full search. Ends
// with the run. boundrows (may be null) lets a search pass over the rows of a column of its index
// that cannot hold a better neighbour without asking lowerbound about each part.
void merger_setlowerbound(merger_lowerboundfunction lowerbound, merger_boundrowsfunction boundrows = nullptr);

void merger_visitclusters(merger_visitfunction visit);
void merger_weedclusters(merger_keepfunction keep);
int merger_getnofclusters();
void merger_getclusterindices(int* dst);
mergecluster* merger_clusterfromindex(int i);
void merger_deletecluster(int i);
int merger_getclustersize(const mergecluster* node);

// Once the client merges no more in the run: frees the neighbour searches' index and the merge
// records, keeping the clusters to be visited, counted, listed and read until the tidy-up.
// Merging, rejigging and deleting are refused afterwards.
void merger_endmerging();

void merger_tidyup();
