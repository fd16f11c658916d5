// The merger: cheapest pair first, thresholds, search boxes, member order, ownership of
// records, weeding and deleting.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <tuple>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "EngineTest.h"

namespace {

// A client: points on a row; a cluster spans minx .. maxx. The score of a pair is the gap
// between their spans.
struct span {
  int key;
  int minx;
  int maxx;
  int reach;  // how far right of maxx and left of minx the search box reaches
};

std::vector<std::pair<int, int>> merges;  // (survivor, absorbed) record keys, in order

span* spanof(mergecluster* c) { return static_cast<span*>(c->info); }

int gapscore(mergecluster* a, mergecluster* b) {
  span* p = spanof(a);
  span* q = spanof(b);
  return q->minx > p->maxx ? q->minx - p->maxx : (p->minx > q->maxx ? p->minx - q->maxx : 0);
}
void mergespans(mergecluster* survivor, mergecluster* absorbed) {
  span* p = spanof(survivor);
  span* q = spanof(absorbed);
  merges.emplace_back(p->key, q->key);
  if (q->minx < p->minx) p->minx = q->minx;
  if (q->maxx > p->maxx) p->maxx = q->maxx;
}
grangeposn spanposn(mergecluster* c) { return grangeposn{spanof(c)->minx, 0}; }
geombox spanbox(mergecluster* c) {
  span* s = spanof(c);
  return geombox{s->minx - s->reach, 0, s->maxx + s->reach + 1, 1};
}
int bykey(const void* a, const void* b) {
  int p = static_cast<const span*>(a)->key, q = static_cast<const span*>(b)->key;
  return (p > q) - (p < q);
}

std::vector<std::vector<int>> clusterkeys() {
  std::vector<std::vector<int>> out;
  static std::vector<std::vector<int>>* sink;
  sink = &out;
  merger_visitclusters([](mergecluster* c) {
    std::vector<int> keys;
    for (mergecluster* m = c; m != nullptr; m = m->next) keys.push_back(spanof(m)->key);
    EXPECT_EQ(merger_getclustersize(c), static_cast<int>(keys.size()));
    sink->push_back(keys);
  });
  return out;
}

class MergerTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    merges.clear();
  }
  void addspans(std::vector<span>& spans) {
    merger_init();
    for (span& s : spans) merger_addcluster(&s);
  }
};

TEST_F(MergerTest, MergesCheapestPairsBelowTheThreshold) {
  std::vector<span> spans = {{0, 0, 0, 20}, {1, 10, 10, 20}, {2, 12, 12, 20},
                             {3, 30, 30, 20}, {4, 31, 31, 20}, {5, 33, 33, 20}};
  addspans(spans);
  int stop = merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 5);
  EXPECT_EQ(stop, 10);  // 0 .. 0 and 10 .. 12 are 10 apart
  EXPECT_EQ(merger_getnofclusters(), 3);
  auto clusters = clusterkeys();
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters[0], (std::vector<int>{0}));
  // Gap 1 (3-4) first, then the gaps of 2; of equal scores the later insertion pops first.
  EXPECT_EQ(merges, (std::vector<std::pair<int, int>>{{4, 3}, {5, 4}, {2, 1}}));
  EXPECT_EQ(clusters[1], (std::vector<int>{2, 1}));
  EXPECT_EQ(clusters[2], (std::vector<int>{5, 4, 3}));
  int indices[6];
  merger_getclusterindices(indices);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 2);
  EXPECT_EQ(indices[2], 5);
  EXPECT_EQ(merger_clusterfromindex(1)->last, nullptr);
  // A larger threshold merges everything.
  EXPECT_EQ(merger_iterate(gapscore, mergespans, spanbox, nullptr, 100), INT_MAX);
  EXPECT_EQ(merger_getnofclusters(), 1);
}

TEST_F(MergerTest, RunWithoutRecords) {
  merger_init();
  EXPECT_EQ(merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 100), INT_MAX);
  EXPECT_EQ(merger_getnofclusters(), 0);
  EXPECT_TRUE(clusterkeys().empty());
}

TEST_F(MergerTest, ThresholdZeroMergesNothing) {
  std::vector<span> spans = {{0, 0, 0, 5}, {1, 0, 0, 5}, {2, 3, 3, 5}};
  addspans(spans);
  EXPECT_EQ(merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 4, 4, 0), 0);
  EXPECT_TRUE(merges.empty());
  EXPECT_EQ(merger_getnofclusters(), 3);
  EXPECT_EQ(clusterkeys(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
}

TEST_F(MergerTest, ClusterWithoutNeighboursInItsBoxMayStillAbsorbOthers) {
  // Span 1 looks nowhere (reach -1 gives an empty box); span 0 sees it.
  std::vector<span> spans = {{0, 0, 0, 100}, {1, 50, 50, -1}, {2, 400, 400, -1}};
  addspans(spans);
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 1000);
  EXPECT_EQ(merges, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(clusterkeys(), (std::vector<std::vector<int>>{{0, 1}, {2}}));
}

TEST_F(MergerTest, SortedMembersAndTheLastNode) {
  // Keys out of position order; with the sort function members stay ascending by key.
  std::vector<span> spans = {{1, 0, 0, 50}, {5, 2, 2, 50}, {3, 4, 4, 50}, {4, 20, 20, 50}, {2, 21, 21, 50}};
  addspans(spans);
  // Only let a cluster with the smaller first key take in one with a larger first key.
  auto ordered = [](mergecluster* a, mergecluster* b) {
    return spanof(a)->key < spanof(b)->key ? gapscore(a, b) : INT_MAX;
  };
  merger_merge(ordered, mergespans, spanposn, spanbox, bykey, 8, 8, 1000);
  auto clusters = clusterkeys();
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0], (std::vector<int>{1, 2, 3, 4, 5}));
  mergecluster* c = merger_clusterfromindex(0);
  EXPECT_EQ(spanof(c->last)->key, 5);
  EXPECT_EQ(c->last->next, nullptr);
}

TEST_F(MergerTest, EqualSortKeysPutTheSplicedMemberFirst) {
  // All three records share sort key 7; 10 absorbs 11, then 12. At equal keys the member spliced
  // in goes first, but a cluster's own first member always stays first.
  struct keyed {
    span s;
    int sortkey;
  };
  static std::vector<keyed> recs;
  recs = {{{10, 0, 0, 50}, 7}, {{11, 1, 1, 50}, 7}, {{12, 2, 2, 50}, 7}};
  merger_init();
  for (keyed& k : recs) merger_addcluster(&k);
  auto leftonly = [](mergecluster* a, mergecluster* b) {
    return spanof(a)->minx == 0 ? gapscore(a, b) : INT_MAX;
  };
  auto bysortkey = [](const void* a, const void* b) {
    int p = static_cast<const keyed*>(a)->sortkey, q = static_cast<const keyed*>(b)->sortkey;
    return (p > q) - (p < q);
  };
  merger_merge(leftonly, mergespans, spanposn, spanbox, bysortkey, 8, 8, 1000);
  auto clusters = clusterkeys();
  ASSERT_EQ(clusters.size(), 1u);
  // 11 is spliced in directly after the first member; 12 then goes before 11.
  EXPECT_EQ(clusters[0], (std::vector<int>{10, 12, 11}));
  EXPECT_EQ(spanof(merger_clusterfromindex(0)->last)->key, 11);
}

TEST_F(MergerTest, UnsortedMembersAreAppended) {
  std::vector<span> spans = {{0, 0, 0, 50}, {1, 1, 1, 50}, {2, 2, 2, 50}, {3, 3, 3, 50}};
  addspans(spans);
  auto leftfirst = [](mergecluster* a, mergecluster* b) {
    return spanof(a)->key < spanof(b)->key ? gapscore(a, b) + spanof(b)->key : INT_MAX;
  };
  merger_merge(leftfirst, mergespans, spanposn, spanbox, nullptr, 8, 8, 1000);
  auto clusters = clusterkeys();
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(merger_getclustersize(merger_clusterfromindex(0)), 4);
  EXPECT_EQ(spanof(merger_clusterfromindex(0)->last)->key, clusters[0].back());
}

TEST_F(MergerTest, BlankRecordsBelongToTheMerger) {
  merger_init();
  for (int i = 0; i < 6000; ++i) {
    span* s = static_cast<span*>(merger_addblankcluster(sizeof(span)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, 0);
    EXPECT_EQ(s->maxx, 0);
    *s = span{i, i * 3, i * 3, 2};
  }
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 32, 32, 3);
  EXPECT_EQ(merger_getnofclusters(), 6000);
  merger_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
  // A new run may start after the tidy-up.
  merger_init();
}

TEST_F(MergerTest, WeedDeleteAndRejig) {
  std::vector<span> spans = {{0, 0, 0, 50}, {1, 4, 4, 50}, {2, 6, 6, 50}, {3, 40, 40, 50}};
  addspans(spans);
  merger_full(gapscore, spanposn, spanbox, 8, 8);
  merger_weedclusters([](mergecluster* c) { return spanof(c)->key != 2; });
  EXPECT_EQ(merger_getnofclusters(), 3);
  merger_deletecluster(3);
  EXPECT_EQ(merger_getnofclusters(), 2);
  EXPECT_BREAKS_CHECK(merger_deletecluster(3));
  merger_rejig(gapscore, spanbox);
  EXPECT_EQ(merger_iterate(gapscore, mergespans, spanbox, nullptr, 1000), INT_MAX);
  EXPECT_EQ(merges, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(clusterkeys(), (std::vector<std::vector<int>>{{1, 0}}));
}

TEST_F(MergerTest, DeletedNeighbourWithoutRejigIsNotMerged) {
  std::vector<span> spans = {{0, 0, 0, 50}, {1, 2, 2, 50}, {2, 9, 9, 50}};
  addspans(spans);
  merger_full(gapscore, spanposn, spanbox, 8, 8);
  merger_deletecluster(1);
  merger_iterate(gapscore, mergespans, spanbox, nullptr, 1000);
  EXPECT_EQ(merges.size(), 1u);
  EXPECT_EQ(clusterkeys().size(), 1u);
  EXPECT_EQ(clusterkeys()[0].size(), 2u);
}

TEST_F(MergerTest, ExhaustedHeapUnwindsAndTheTidyUpFreesEverything) {
  heapmem_registerfailfunction(heapoutofmemory);
  heapmem_setlimit(heapmem_bytesinuse() + 200000);
  errortag tag = environ_guard([] {
    merger_init();
    for (int i = 0; i < 100000; ++i) {
      span* s = static_cast<span*>(merger_addblankcluster(sizeof(span)));
      *s = span{i, i, i, 1};
    }
  });
  heapmem_setlimit(0);
  heapmem_registerfailfunction(nullptr);
  EXPECT_STREQ(tag, "Xheapmem");
  EXPECT_GT(heapmem_blocksinuse(), blocks_);
  merger_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

TEST_F(MergerTest, BadUseBreaksAnEngineCheck) {
  merger_init();
  EXPECT_BREAKS_CHECK(merger_init());
  std::vector<span> spans = {{0, 0, 0, 5}};
  merger_addcluster(&spans[0]);
  EXPECT_BREAKS_CHECK(merger_full(nullptr, spanposn, spanbox, 8, 8));
  EXPECT_BREAKS_CHECK(merger_full(gapscore, nullptr, spanbox, 8, 8));
  EXPECT_BREAKS_CHECK(merger_full(gapscore, spanposn, nullptr, 8, 8));
  EXPECT_BREAKS_CHECK(merger_full(gapscore, spanposn, spanbox, 0, 8));
  EXPECT_BREAKS_CHECK(merger_clusterfromindex(0));
  // A position that leaves the index after a merge breaks the check inside the range index.
  std::vector<span> moving = {{0, 0, 0, 5}, {1, 2, 2, 5}};
  merger_tidyup();
  addspans(moving);
  auto escape = [](mergecluster* s, mergecluster*) { spanof(s)->minx = 500; };
  EXPECT_STREQ(environ_guard([&] { merger_merge(gapscore, escape, spanposn, spanbox, nullptr, 8, 8, 100); }),
            environ_insisttag);
}


// Each scoring of a neighbour is told the best score found so far in the search under way (the
// largest int before the first and outside a search), and a scoring that gives up on a neighbour
// at that bound, answering the bound itself, leaves every merge as a full scoring does.
std::vector<int> boundsseen;
int recordbound(mergecluster* a, mergecluster* b) {
  boundsseen.push_back(merger_scorebound());
  return gapscore(a, b);
}
int giveupatbound(mergecluster* a, mergecluster* b) {
  int s = gapscore(a, b);
  int bound = merger_scorebound();
  return s >= bound ? bound : s;
}

TEST_F(MergerTest, ScoringIsToldTheScoreToBeatAndMayStopThere) {
  std::vector<span> spans = {{0, 0, 0, 10}, {1, 9, 9, 10}, {2, 3, 3, 10}, {3, 5, 5, 10}};
  addspans(spans);
  boundsseen.clear();
  merger_full(recordbound, spanposn, spanbox, 8, 8);
  // Every search starts from the largest int and each bound is the best gap met before it;
  // cluster 0 meets 3 (gap 5), 2 (gap 3, to beat 5) and 1 (gap 9, to beat 3).
  ASSERT_GE(boundsseen.size(), 3u);
  EXPECT_EQ(boundsseen[0], INT_MAX);
  for (size_t i = 1; i < boundsseen.size(); ++i)
    EXPECT_TRUE(boundsseen[i] == INT_MAX || boundsseen[i] <= boundsseen[i - 1]) << i;
  EXPECT_EQ(std::count(boundsseen.begin(), boundsseen.end(), 3), 1);  // 0's bound after meeting 2
  EXPECT_EQ(merger_scorebound(), INT_MAX);
  merger_tidyup();

  auto run = [&](merger_evalnbrfunction score) {
    std::vector<span> copy = {{0, 0, 0, 10}, {1, 9, 9, 10},  {2, 3, 3, 10},  {3, 5, 5, 10},
                              {4, 20, 20, 6}, {5, 24, 24, 6}, {6, 23, 23, 6}, {7, 40, 40, 3}};
    addspans(copy);
    merges.clear();
    int stop = merger_merge(score, mergespans, spanposn, spanbox, nullptr, 4, 4, 4);
    std::pair<int, std::vector<std::pair<int, int>>> out{stop, merges};
    merger_tidyup();
    return out;
  };
  auto full = run(gapscore);
  auto bounded = run(giveupatbound);
  EXPECT_EQ(bounded, full);
  EXPECT_FALSE(full.second.empty());
}

}  // namespace

// With a prefilter the merger scores only the candidates it lets through; one that turns away
// exactly the candidates that would score the largest int leaves every merge as it was.
int keyorderedscore(mergecluster* a, mergecluster* b) {
  return spanof(a)->key < spanof(b)->key ? gapscore(a, b) : INT_MAX;
}
int scoredagainstorder = 0;
int countingscore(mergecluster* a, mergecluster* b) {
  if (spanof(a)->key >= spanof(b)->key) ++scoredagainstorder;
  return keyorderedscore(a, b);
}
double keytag(mergecluster* c) { return spanof(c)->key; }
bool largerkey(mergecluster* c, int, int, double tag) { return tag > spanof(c)->key; }
mergertagrange fromkey(mergecluster* c) { return mergertagrange{static_cast<double>(spanof(c)->key), 1e300}; }

TEST_F(MergerTest, PrefilterScoresOnlyTheCandidatesItLetsThrough) {
  const std::vector<span> start = {{1, 0, 0, 50}, {5, 2, 2, 50}, {3, 4, 4, 50}, {4, 20, 20, 50}, {2, 21, 21, 50},
                                   {7, 60, 60, 9},  {6, 66, 66, 9}};
  std::vector<span> spans = start;
  addspans(spans);
  int stop = merger_merge(keyorderedscore, mergespans, spanposn, spanbox, bykey, 8, 8, 7);
  auto expectedmerges = merges;
  auto expectedclusters = clusterkeys();
  merger_tidyup();

  merges.clear();
  scoredagainstorder = 0;
  spans = start;
  addspans(spans);
  merger_setprefilter(keytag, largerkey, fromkey);
  EXPECT_EQ(merger_merge(countingscore, mergespans, spanposn, spanbox, bykey, 8, 8, 7), stop);
  EXPECT_EQ(scoredagainstorder, 0);
  EXPECT_EQ(merges, expectedmerges);
  EXPECT_EQ(clusterkeys(), expectedclusters);
  EXPECT_FALSE(merges.empty());
}

// A lower bound lets the searches pass over candidates and parts of their boxes that cannot
// beat the best so far: every merge stays as it was, with fewer candidates scored.
namespace {
int scorings = 0;
int countedscore(mergecluster* a, mergecluster* b) {
  ++scorings;
  return keyorderedscore(a, b);
}
// A candidate starting at x0 or later lies at least x0 - maxx right of the cluster.
int gapbelow(mergecluster* c, int x0, int, int, int) { return std::max(0, x0 - spanof(c)->maxx); }
}  // namespace

TEST_F(MergerTest, LowerBoundPassesOverWhatCannotWin) {
  std::vector<span> start;
  for (int i = 0; i < 60; ++i) start.push_back(span{i, (i * 37) % 60 * 5, (i * 37) % 60 * 5 + i % 3, 120});
  auto run = [&](bool bounded) {
    std::vector<span> spans = start;
    addspans(spans);
    merges.clear();
    scorings = 0;
    merger_setprefilter(keytag, largerkey, fromkey);
    if (bounded) merger_setlowerbound(gapbelow);
    int stop = merger_merge(countedscore, mergespans, spanposn, spanbox, bykey, 4, 4, 12);
    merger_rejig(countedscore, spanbox);
    int second = merger_iterate(countedscore, mergespans, spanbox, bykey, 40);
    auto out = std::make_tuple(stop, second, merges, clusterkeys());
    merger_tidyup();
    return std::make_pair(out, scorings);
  };
  auto [full, fullscorings] = run(false);
  auto [bounded, boundedscorings] = run(true);
  EXPECT_EQ(bounded, full);
  EXPECT_GT(std::get<2>(full).size(), 10u);
  EXPECT_LT(boundedscorings, fullscorings * 3 / 4);
  // The bound ends with the run.
  EXPECT_EQ(run(false).second, fullscorings);
}

// After a join the searches start from the score of a likely neighbour (the joined cluster, or
// the absorbed one's best neighbour). That neighbour may have moved out of the box, or score
// below every candidate in it: the searches then find what a full search finds all the same.
namespace {
bool anyspan(mergecluster*, int, int, double) { return true; }
double onetag(mergecluster*) { return 1; }
mergertagrange everytag(mergecluster*) { return mergertagrange{0, 1e300}; }
// A candidate starting at x0 or later lies at least x0 - maxx right of the cluster.
int gapfrom(mergecluster* c, int x0, int, int, int) { return std::max(0, x0 - spanof(c)->maxx); }
}  // namespace

TEST_F(MergerTest, SearchesStartingFromALikelyNeighbourFindWhatFullSearchesFind) {
  std::uint32_t seed = 777;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int round = 0; round < 20; ++round) {
    // Wide spans with short reaches: a joined cluster's first point often moves left out of the
    // boxes of those that named it, while it overlaps them (scoring 0).
    std::vector<span> start;
    for (int i = 0; i < 40; ++i) {
      int minx = next(200);
      start.push_back(span{i, minx, minx + (next(4) == 0 ? next(40) : next(3)), next(6)});
    }
    auto run = [&](bool bounded) {
      std::vector<span> spans = start;
      addspans(spans);
      merges.clear();
      merger_setprefilter(onetag, anyspan, everytag);
      if (bounded) merger_setlowerbound(gapfrom);
      int stop = merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 4, 4, 3);
      merger_rejig(gapscore, spanbox);
      int second = merger_iterate(gapscore, mergespans, spanbox, nullptr, 9);
      auto out = std::make_tuple(stop, second, merges, clusterkeys());
      merger_tidyup();
      return out;
    };
    auto full = run(false);
    ASSERT_EQ(run(true), full) << "round " << round;
  }
}

// A client's prefetch is told of every candidate before it is scored and changes no merge.
namespace {
std::vector<int> prefetched;
int scoredunannounced = 0;
void recordprefetch(mergecluster* c) { prefetched.push_back(spanof(c)->key); }
int announcedscore(mergecluster* a, mergecluster* b) {
  // Each prefetch announces one scoring.
  auto at = std::find(prefetched.begin(), prefetched.end(), spanof(b)->key);
  if (at == prefetched.end())
    ++scoredunannounced;
  else
    prefetched.erase(at);
  return gapscore(a, b);
}

TEST_F(MergerTest, PrefetchHearsOfEachCandidateBeforeItIsScored) {
  // Enough spans in one box that the candidates run well past the prefetch's distance.
  std::vector<span> start;
  for (int i = 0; i < 24; ++i) start.push_back(span{i, (i * 7) % 24 * 3, (i * 7) % 24 * 3, 80});
  std::vector<span> spans = start;
  addspans(spans);
  int stop = merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 4);
  auto expectedmerges = merges;
  merger_tidyup();

  merges.clear();
  prefetched.clear();
  scoredunannounced = 0;
  spans = start;
  addspans(spans);
  merger_setprefetch(recordprefetch);
  EXPECT_EQ(merger_merge(announcedscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 4), stop);
  EXPECT_EQ(scoredunannounced, 0);
  EXPECT_EQ(merges, expectedmerges);
  EXPECT_GT(merges.size(), 5u);
  merger_tidyup();
  // The prefetch ends with the run.
  merges.clear();
  prefetched.clear();
  spans = start;
  addspans(spans);
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 4);
  EXPECT_TRUE(prefetched.empty());
  merger_tidyup();
}

}  // namespace

// Records handed over as one array are read through the nodes as records added one by one are,
// whatever the size of a record: the same merges in the same order, the same clusters.
TEST_F(MergerTest, RecordsAddedAsOneArrayMergeAsRecordsAddedOneByOne) {
  struct widerecord {
    span s;
    int extra[3];  // 28 bytes a record: a wrong stride reads the wrong spans
  };
  std::vector<span> spans;
  for (int i = 0; i < 400; ++i) {
    const int x = (i * 37) % 251 + i / 3;
    spans.push_back(span{i, x, x + i % 4, 1 + i % 5});
  }
  std::vector<widerecord> wide;
  for (const span& s : spans) wide.push_back(widerecord{s, {-1, -1, -1}});

  addspans(spans);
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 16, 4, 3);
  const auto onebyone = merges;
  const auto clusters = clusterkeys();
  merger_tidyup();
  ASSERT_GT(onebyone.size(), 50u);

  merges.clear();
  merger_init();
  merger_addrecordarray(wide.data(), sizeof(widerecord), static_cast<int>(wide.size()));
  EXPECT_BREAKS_CHECK(merger_addcluster(&spans[0]));
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 16, 4, 3);
  EXPECT_EQ(merges, onebyone);
  EXPECT_EQ(clusterkeys(), clusters);
  EXPECT_EQ(spanof(merger_clusterfromindex(0)), &wide.front().s);
  EXPECT_EQ(spanof(merger_clusterfromindex(399)), &wide.back().s);
  merger_tidyup();

  // The next run adds its records one by one again; an array comes only before any other record.
  std::vector<span> few = {{7, 0, 0, 5}, {8, 2, 2, 5}};
  addspans(few);
  EXPECT_BREAKS_CHECK(merger_addrecordarray(wide.data(), sizeof(widerecord), 1));
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 100);
  EXPECT_EQ(clusterkeys(), (std::vector<std::vector<int>>{{8, 7}}));
  EXPECT_EQ(spanof(merger_clusterfromindex(1)), &few[1]);
}

// Once the merging has ended the searches' index, the merge records and the owners' pool are
// gone, while the clusters stay readable until the tidy-up.
TEST_F(MergerTest, EndingTheMergingFreesTheSearchesAndKeepsTheClusters) {
  std::vector<span> spans = {{0, 0, 0, 20}, {1, 10, 10, 20}, {2, 12, 12, 20},
                             {3, 30, 30, 20}, {4, 31, 31, 20}, {5, 33, 33, 20}};
  addspans(spans);
  merger_merge(gapscore, mergespans, spanposn, spanbox, nullptr, 8, 8, 5);
  const auto clusters = clusterkeys();
  const int blocks = heapmem_blocksinuse();
  merger_endmerging();
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);  // the index and the owners' pool
  EXPECT_EQ(heapmem_blocksinuse(), blocks - 3);  // the records, the heap, the search buffer
  EXPECT_EQ(clusterkeys(), clusters);
  EXPECT_EQ(merger_getnofclusters(), 3);
  EXPECT_EQ(merger_getclustersize(merger_clusterfromindex(5)), 3);
  EXPECT_BREAKS_CHECK(merger_iterate(gapscore, mergespans, spanbox, nullptr, 100));
  EXPECT_BREAKS_CHECK(merger_rejig(gapscore, spanbox));
  EXPECT_BREAKS_CHECK(merger_deletecluster(0));
  EXPECT_BREAKS_CHECK(merger_weedclusters([](mergecluster*) { return false; }));
  EXPECT_EQ(clusterkeys(), clusters);
  merger_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
}

// Clusters deleted at either end of a byte of the live flags die alone: their neighbours in the
// flags live on, are listed, and may still be deleted.
TEST_F(MergerTest, DeletedClustersAtTheEdgesOfAFlagByteDieAlone) {
  std::vector<span> spans;
  for (int i = 0; i < 20; ++i) spans.push_back(span{i, 100 * i, 100 * i, 1});
  addspans(spans);
  merger_full(gapscore, spanposn, spanbox, 8, 8);
  const std::vector<int> deleted = {0, 7, 8, 15, 16, 19};
  for (int i : deleted) merger_deletecluster(i);
  std::vector<int> live;
  for (int i = 0; i < 20; ++i)
    if (std::find(deleted.begin(), deleted.end(), i) == deleted.end()) live.push_back(i);
  ASSERT_EQ(merger_getnofclusters(), static_cast<int>(live.size()));
  std::vector<int> indices(live.size());
  merger_getclusterindices(indices.data());
  EXPECT_EQ(indices, live);
  for (int i : deleted) EXPECT_BREAKS_CHECK(merger_deletecluster(i));
  for (int i : {1, 6, 9, 14, 17, 18}) merger_deletecluster(i);
  EXPECT_EQ(merger_getnofclusters(), static_cast<int>(live.size()) - 6);
}
