// The hypothesis graph store and the graph queries over it, on small hand-made graphs.
#include <vector>

#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/mocgcalc.h"
#include "Code/Vendrel/mocgraph.h"
#include "engine/EngineTest.h"

namespace {

using enginetest::EngineTest;

// Vertices go by a (type, index) pair. In mocgraph_addedge each end gives its type, index and
// joint direction, then one weight is shared by both, and a lower weight means a closer match. A
// direction of -1 records an overlap without a joint.
class HypothesisGraphTest : public EngineTest {
 protected:
  // The graph and symbol stores outlive a test object, so both are emptied here; otherwise the
  // next test would add its vertices to a graph already holding the same pairs.
  void TearDown() override {
    mocgraph_tidyup();
    fxdszsym_tidyup();
    EngineTest::TearDown();
  }

  // The graph as (type, index, deleted, then each edge as nbr type, nbr index, direction, weight).
  static std::vector<int> dump() {
    // Each vertex also puts its edge count in the list, before its edges. A neighbour is held as a
    // position in mocvertices and is written out as its type and index. For example, a head (2, 0)
    // with one edge to stem (1, 0) gives 2, 0, 0, 1, then 1, 0, 6, 150. Safety and freeze marks
    // are not in the list.
    std::vector<int> d;
    for (int i = 0; i < nofmocvertices; ++i) {
      const mocvertex& v = mocvertices[i];
      d.insert(d.end(), {v.type, v.index, v.deleted, v.nofedges});
      for (int e = 0; e < v.nofedges; ++e)
        d.insert(d.end(), {mocvertices[v.edges[e].nbr].type, mocvertices[v.edges[e].nbr].index,
                           v.edges[e].jointdir, v.edges[e].weight});
    }
    return d;
  }
};

TEST_F(HypothesisGraphTest, EdgesAreHeldByBothEndsAndTheFirstJointStays) {
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(1, 0);
  mocgraph_addedge(2, 0, 6, 1, 0, 10, 200);
  // This joint is lighter, 100 against 200, and still does not replace the first: being first
  // counts here, not being best.
  mocgraph_addedge(2, 0, 4, 1, 0, 9, 100);  // a second joint between the same two is ignored
  mocvertex* head = mocgraph_vertexfrommoi(2, 0);
  mocvertex* stem = mocgraph_vertexfrommoi(1, 0);
  ASSERT_EQ(mocgraph_vertexnofedges(head), 1);
  ASSERT_EQ(mocgraph_vertexnofedges(stem), 1);
  EXPECT_EQ(mocgraph_getnbr(head, 0), stem);
  EXPECT_EQ(mocgraph_getedgejointdirection(head, 0), 6);
  // The reverse direction is the one at the neighbour's end, so the head's own edge says 6 and
  // this query says 10.
  EXPECT_EQ(mocgraph_getreverseedgejointdirection(head, 0), 10);
  EXPECT_EQ(mocgraph_getedgejointdirection(stem, 0), 10);
  EXPECT_EQ(mocgraph_getedgeweight(stem, 0), 200);
  EXPECT_EQ(mocgraph_getedgeweightbetween(head, stem), 200);
  EXPECT_BREAKS_CHECK(mocgraph_getnbr(head, 1));
  EXPECT_BREAKS_CHECK(mocgraph_getedgeweight(head, -1));
  EXPECT_BREAKS_CHECK(mocgraph_vertexfrommoi(2, 1));
  EXPECT_BREAKS_CHECK(mocgraph_addvertex(-1, 0));
}

TEST_F(HypothesisGraphTest, AReverseDirectionNeedsTheEdgeBack) {
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(1, 0);
  mocgraph_addedge(2, 0, 6, 1, 0, 10, 200);
  mocvertex* head = mocgraph_vertexfrommoi(2, 0);
  mocvertex* stem = mocgraph_vertexfrommoi(1, 0);
  // Only the count changes, so the edge entry stays in place and setting the count back to 1 is
  // enough to make the graph two-sided again.
  stem->nofedges = 0;  // a one-sided edge, as a deleted vertex leaves behind
  EXPECT_BREAKS_CHECK(mocgraph_getreverseedgejointdirection(head, 0));
  stem->nofedges = 1;
}

TEST_F(HypothesisGraphTest, ADeletedVertexIsFoundButLeftByItsNeighboursAndVisits) {
  // The symbols are really stored, and their returned numbers serve as vertex indices, because
  // deleting a vertex with true as last argument also deletes the symbol of that number.
  const int s0 = fxdszsym_storeclassification(0, 0, 5, 5, 150, 100, 2);
  const int s1 = fxdszsym_storeclassification(0, 0, 5, 5, 150, 100, 2);
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(150, s0);
  mocgraph_addvertex(150, s1);
  mocgraph_addedge(150, s0, 11, 2, 0, 11, 300);
  mocgraph_addedge(150, s0, -1, 150, s1, -1, -1);

  mocgraph_deletevertex(150, s0, false);
  mocvertex* dot = mocgraph_vertexfrommoi(150, s0);
  EXPECT_TRUE(dot->deleted);
  EXPECT_EQ(mocgraph_vertexnofedges(dot), 2);  // keeps its own, now one-sided, edges
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(2, 0)), 0);
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(150, s1)), 0);
  // Three vertices were added and one is deleted, so the count covers the two that remain,
  // although the deleted one can still be looked up.
  EXPECT_EQ(mocgraph_nofvertices(), 2);
  std::vector<MusicObjectIndex> seen;
  mocgraph_visitvertices([](mocvertex* v, void* d) { static_cast<std::vector<MusicObjectIndex>*>(d)->push_back(mocgraph_vertexmoi(v)); },
                         &seen);
  ASSERT_EQ(seen.size(), 2u);
  // The walk goes by type before index, so the head (2, 0) comes first and the remaining dot
  // second.
  EXPECT_EQ(seen[1].index, s1);

  // A second deletion does nothing, not even the removal of the symbol.
  mocgraph_deletevertex(150, s0, true);
  EXPECT_FALSE(fxdszsym_shapesisdeleted(s0));
  mocgraph_deletevertex(150, s1, true);
  EXPECT_TRUE(fxdszsym_shapesisdeleted(s1));
}

TEST_F(HypothesisGraphTest, RemovingAnObjectOfNoKnownKindBreaksACheck) {
  // A vertex of this type can be added without complaint; it is the request to remove the object
  // behind it that needs a known type.
  mocgraph_addvertex(4, 0);
  EXPECT_BREAKS_CHECK(mocgraph_deletevertex(4, 0, true));
}

TEST_F(HypothesisGraphTest, DeletingAnEdgeKeepsTheOrderOfTheOthers) {
  for (int i = 0; i < 4; ++i) mocgraph_addvertex(2, i);
  mocgraph_addvertex(1, 0);
  for (int i = 0; i < 4; ++i) mocgraph_addedge(1, 0, 9, 2, i, 6, 100 + i);
  // The edge was added from the stem's side and is deleted here with the head named first; the
  // order of the ends does not matter. The weights 100, 101, 102, 103 must close up to 100, 102,
  // 103, since queries settle ties by edge order.
  mocgraph_deleteedgebetweenmois(2, 1, 1, 0);
  mocvertex* stem = mocgraph_vertexfrommoi(1, 0);
  ASSERT_EQ(mocgraph_vertexnofedges(stem), 3);
  EXPECT_EQ(mocgraph_getedgeweight(stem, 0), 100);
  EXPECT_EQ(mocgraph_getedgeweight(stem, 1), 102);
  EXPECT_EQ(mocgraph_getedgeweight(stem, 2), 103);
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(2, 1)), 0);
}

TEST_F(HypothesisGraphTest, NeighbourQueriesFollowJointsOnly) {
  mocgraph_addvertex(1, 0);
  for (int i = 0; i < 8; ++i) mocgraph_addvertex(2, i);
  mocgraph_addedge(1, 0, -1, 2, 0, -1, -1);  // an overlap only
  EXPECT_EQ(mocgraph_closestmatchingnbr(1, 0, 2, mocgraph_anydirection), -1);
  EXPECT_EQ(mocgraph_closestacceptablenbr(1, 0, nbrisrestorhead).type, -1);
  // The overlap gives -1, the weight it was added with, and the next line gets -1 for two vertices
  // with no edge at all, so the result does not tell the two apart.
  EXPECT_EQ(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(1, 0), mocgraph_vertexfrommoi(2, 0)), -1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(1, 0), mocgraph_vertexfrommoi(2, 7)), -1);

  const int weights[7] = {500, 300, 300, 700, 900, 200, 200};
  // Odd heads join in direction 9 and even ones in 10. Direction 10 thus has heads 2, 4 and 6 with
  // weights 300, 700 and 200, and direction 9 has its lightest at head 7, with 200.
  for (int i = 1; i < 8; ++i) mocgraph_addedge(1, 0, i % 2 ? 9 : 10, 2, i, 6, weights[i - 1]);
  int out[8];
  // Seven heads match but the capacity is 5, so the first five in edge order come back, whatever
  // their weights. Head 0 is passed over because its edge is only an overlap.
  EXPECT_EQ(mocgraph_allmatchingnbrs(1, 0, 2, mocgraph_anydirection, out, 5), 5);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(mocgraph_allmatchingnbrs(1, 0, 2, 10, out, 8), 3);
  EXPECT_EQ(mocgraph_closestmatchingnbr(1, 0, 2, mocgraph_anydirection), 6);  // 200 twice: the first wins
  EXPECT_EQ(mocgraph_closestmatchingnbr(1, 0, 2, 9), 7);
  EXPECT_EQ(mocgraph_closestmatchingnbr(1, 0, 2, 10), 6);
  EXPECT_EQ(mocgraph_closestacceptablenbr(1, 0, nbrisrestorhead).index, 6);
}

TEST_F(HypothesisGraphTest, SaveAndRestoreGiveBackTheGraphEdgeForEdge) {
  for (int i = 0; i < 3; ++i) mocgraph_addvertex(2, i);
  mocgraph_addvertex(1, 0);
  mocgraph_addvertex(3, 0);
  mocgraph_addedge(2, 0, 6, 1, 0, 10, 150);
  mocgraph_addedge(2, 1, 4, 1, 0, 9, 400);
  mocgraph_addedge(3, 0, 4, 1, 0, 1, 300);
  mocgraph_addedge(2, 0, -1, 2, 1, -1, -1);
  // A vertex deleted before the copy is made checks that the deleted flag is saved too, and that
  // restoring does not revive it.
  mocgraph_deletevertex(2, 2, false);
  const std::vector<int> before = dump();

  mocgraph_savecopy();
  // Only one copy can be held at a time; restoring gives it up, which is why the save further down
  // is allowed.
  EXPECT_BREAKS_CHECK(mocgraph_savecopy());
  mocgraph_deletevertex(1, 0, false);
  mocgraph_deleteedgebetweenmois(2, 0, 2, 1);
  mocgraph_markunsafelnh(mocgraph_vertexfrommoi(2, 0));
  EXPECT_NE(dump(), before);
  mocgraph_restorecopy();
  EXPECT_EQ(dump(), before);
  // The dump leaves this mark out, so its return to the saved state needs a check of its own.
  EXPECT_FALSE(mocgraph_vertexisunsafelnh(mocgraph_vertexfrommoi(2, 0)));
  EXPECT_EQ(mocgraph_closestmatchingnbr(2, 0, 1, 6), 0);  // the index still finds every vertex

  mocgraph_savecopy();  // allowed again
  mocgraph_restorecopy();
  EXPECT_EQ(dump(), before);
}

TEST_F(HypothesisGraphTest, VisitsRunInObjectOrderAndReachVerticesAddedOnTheWay) {
  mocgraph_addvertex(3, 1);
  mocgraph_addvertex(1, 5);
  mocgraph_addvertex(1, 2);
  mocgraph_addvertex(2, 0);
  struct walk {
    std::vector<MusicObjectIndex> seen;
  } w;
  // The callback receives its state through the void pointer, so the lambda captures nothing. Stem
  // 6 is added while stem 2 is visited and lies ahead in the order, so it is reached; (3, 1) is
  // deleted during the visit to (2, 0), before its turn, and is skipped.
  mocgraph_visitvertices(
      [](mocvertex* v, void* d) {
        auto* wk = static_cast<walk*>(d);
        wk->seen.push_back(mocgraph_vertexmoi(v));
        if (v->type == 1 && v->index == 2) mocgraph_addvertex(1, 6);  // a stem split during a walk
        if (v->type == 2) mocgraph_deletevertex(3, 1, false);
      },
      &w);
  const std::vector<std::pair<int, int>> expected = {{1, 2}, {1, 5}, {1, 6}, {2, 0}};
  ASSERT_EQ(w.seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w.seen[i].type, expected[i].first);
    EXPECT_EQ(w.seen[i].index, expected[i].second);
  }
}

TEST_F(HypothesisGraphTest, TheStoreGrowsPastItsFirstThousandVertices) {
  // Indices arrive in descending order, so an object's index differs from its place in the order
  // of adding: (2, 1234) is the 1266th added, and the lookup below must still find it.
  for (int i = 0; i < 2500; ++i) mocgraph_addvertex(2, 2499 - i);
  EXPECT_GE(nofmocverticestheresroomfor, 2502);
  mocgraph_addvertex(1, 0);
  mocgraph_addedge(2, 1234, 4, 1, 0, 9, 77);
  EXPECT_EQ(mocgraph_getedgeweight(mocgraph_vertexfrommoi(2, 1234), 0), 77);
  EXPECT_EQ(mocgraph_nofvertices(), 2501);
}

TEST_F(HypothesisGraphTest, MarksAreSetClearedAndUnfrozenTogether) {
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(2, 1);
  mocvertex* a = mocgraph_vertexfrommoi(2, 0);
  mocgraph_markunsafelnh(a);
  EXPECT_TRUE(mocgraph_vertexisunsafelnh(a));
  mocgraph_marksafelnh(a);
  EXPECT_FALSE(mocgraph_vertexisunsafelnh(a));
  mocgraph_markfrozen(a);
  mocgraph_markfrozen(mocgraph_vertexfrommoi(2, 1));
  mocgraph_markunfrozen(mocgraph_vertexfrommoi(2, 1));
  EXPECT_TRUE(mocgraph_vertexisfrozen(a));
  EXPECT_FALSE(mocgraph_vertexisfrozen(mocgraph_vertexfrommoi(2, 1)));
  // Both vertices have to be frozen before the common unfreezing, or the last check would pass
  // without it.
  mocgraph_markfrozen(mocgraph_vertexfrommoi(2, 1));
  mocgraph_unfreezeallvertices();
  EXPECT_FALSE(mocgraph_vertexisfrozen(a));
  EXPECT_FALSE(mocgraph_vertexisfrozen(mocgraph_vertexfrommoi(2, 1)));
}

// ---- Graph queries ----

TEST_F(HypothesisGraphTest, FlagsOnAStemAreCountedOnTheSideOfItsBestFlag) {
  struct flagcase {
    std::vector<std::pair<int, int>> flags;  // type, weight
    int expected;
  };
  // The flag of lowest weight picks the side. In the third case type 61 wins with 200, so 72 and
  // 73 are left out and the answer is 1; in the fourth, type 72 wins with 100 and counts 2. In the
  // first, 62 and 61 are on one side and add up to 3.
  const std::vector<flagcase> cases = {
      {{{62, 200}, {61, 300}}, 3},
      {{{63, 200}, {63, 300}}, 4},
      {{{61, 200}, {72, 300}, {73, 400}}, 1},  // the best is a down flag: up flags do not count
      {{{72, 100}, {61, 300}}, 2},
      {{}, 0},
  };
  for (const flagcase& c : cases) {
    // Every case adds stem (1, 0) again, so the graph of the case before has to go first.
    mocgraph_tidyup();
    mocgraph_addvertex(1, 0);
    int k = 0;
    for (auto [type, weight] : c.flags) {
      mocgraph_addvertex(type, k);
      mocgraph_addedge(1, 0, 1, type, k, 11, weight);
      ++k;
    }
    EXPECT_EQ(mocgcalc_nofflagsonstem(0), c.expected) << c.flags.size();
  }
}

TEST_F(HypothesisGraphTest, StemOfHeadLooksOnlyAtTheAskedSide) {
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(1, 0);
  mocgraph_addvertex(1, 1);
  mocgraph_addedge(2, 0, 4, 1, 0, 9, 100);
  // The head's direction 4 belongs to the side asked for with false, and 6 to the side asked for
  // with true. A stem on the other side is no substitute: the answer is -1.
  EXPECT_EQ(mocgcalc_stemofhead(0, true), -1);
  EXPECT_EQ(mocgcalc_stemofhead(0, false), 0);
  mocgraph_addedge(2, 0, 6, 1, 1, 10, 500);
  EXPECT_EQ(mocgcalc_stemofhead(0, true), 1);
}

TEST_F(HypothesisGraphTest, NeighbourListsStopAtTheirCapacity) {
  mocgraph_addvertex(1, 0);
  mocgraph_addvertex(3, 0);
  for (int i = 0; i < 12; ++i) {
    mocgraph_addvertex(3, i + 1);
    mocgraph_addedge(3, i + 1, 11, 1, 0, 11, 300);
  }
  for (int i = 0; i < 45; ++i) {
    mocgraph_addvertex(1, i + 1);
    mocgraph_addedge(3, 0, 11, 1, i + 1, 11, 300);
  }
  int beams[mocgcalc_maxbeamsofstem + 1] = {};
  int stems[mocgcalc_maxstemsofbeam + 1] = {};
  // One extra element past each capacity holds -7, so a write beyond the limit would show. With 12
  // beams and 45 stems joined, the lists must stop at 10 and 40.
  beams[mocgcalc_maxbeamsofstem] = -7;
  stems[mocgcalc_maxstemsofbeam] = -7;
  EXPECT_EQ(mocgcalc_beamsofstem(0, beams), 10);
  EXPECT_EQ(mocgcalc_stemsofbeam(0, stems), 40);
  EXPECT_EQ(beams[mocgcalc_maxbeamsofstem], -7);
  EXPECT_EQ(stems[mocgcalc_maxstemsofbeam], -7);
}

TEST_F(HypothesisGraphTest, TheOwnerOfADotIsItsBestHeadOrRest) {
  mocgraph_addvertex(150, 0);
  mocgraph_addvertex(2, 3);
  mocgraph_addvertex(43, 1);
  mocgraph_addvertex(91, 2);
  // Type 91 has the lowest weight of the three neighbours, 50, but cannot own a dot, so it neither
  // gives an owner now nor beats the later two, of which 300 wins over 400.
  mocgraph_addedge(150, 0, 11, 91, 2, 11, 50);
  EXPECT_EQ(mocgcalc_audgowner(150, 0).type, -1);
  mocgraph_addedge(150, 0, 11, 2, 3, 11, 400);
  mocgraph_addedge(150, 0, 11, 43, 1, 11, 300);
  EXPECT_EQ(mocgcalc_audgowner(150, 0).type, 43);
  EXPECT_EQ(mocgcalc_audgowner(150, 0).index, 1);
}

}  // namespace
