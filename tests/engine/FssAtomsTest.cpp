// The atom store of fixed-size symbols and the decomposer of atom graphs.
#include <set>
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/fssatoms.h"
#include "Code/Vendrel/fssdecom.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// Tests two modules that share one fixture. Atoms enter the store either by taking over the
// connected components found on a page or straight from line and head images, and they are then
// read back by index, as shapes, boxes or costed pairs. The decomposer is tested on its own: an
// adjacency matrix goes in, and out come connected subgraphs as bit masks and the ways of
// splitting the atoms into them. TearDown clears the module state that the tests leave behind.
class FssAtomsTest : public EngineTest {
 protected:
  // The three modules are tidied before the base class takes down the engine. Some tests have
  // already called a tidyup themselves, so these calls must bear being repeated.
  void TearDown() override {
    fssatoms_tidyup();
    fssdecom_tidyup();
    concmpts_tidyup();
    EngineTest::TearDown();
  }
  // A bit stream of w x h bits on the engine heap.
  static std::uint32_t* bits(int w, int h) {
    std::uint32_t* b = nullptr;
    // The size is rounded up to whole 32-bit words for the stream as a whole, not row by row: 7 x
    // 5 is 35 bits, so (35 + 31) / 32 = 2 words, or 8 bytes.
    heapmem_zalloc(&b, static_cast<std::size_t>((w * h + 31) / 32) * 4);
    return b;
  }
};

TEST_F(FssAtomsTest, ComponentsBecomeAtomsAndKeepTheirImages) {
  ASSERT_EQ(setuppage(frompicture({
                "..........",
                ".##....#..",
                ".##....#..",
                ".......#..",
                "..........",
            })),
            nullptr);
  concmpts_init();
  concmpts_findall(100, 100, 100);
  ASSERT_EQ(concmpts_nofshapes(), 2);
  // The records are copied first because fssatoms_addconncmpts empties the component list, after
  // which there would be nothing to compare the atoms with.
  std::vector<bsshape> shapes = {concmpts_getshape(0), concmpts_getshape(1)};
  fssatoms_addconncmpts();
  EXPECT_EQ(concmpts_nofshapes(), 0);
  ASSERT_EQ(fssatoms_nofatoms(), 2);
  for (int i = 0; i < 2; ++i) {
    fssatom a = fssatoms_getatom(i);
    EXPECT_EQ(a.top, shapes[i].top);
    EXPECT_EQ(a.left, shapes[i].left);
    EXPECT_EQ(a.height, shapes[i].height);
    EXPECT_EQ(a.width, shapes[i].width);
    EXPECT_EQ(a.bits, shapes[i].bits);  // taken over, not copied
    // word5 and word6 carry the shape's mergedinto and index, so that fssatoms_getshape can give
    // them back further down.
    EXPECT_EQ(a.word5, shapes[i].mergedinto);
    EXPECT_EQ(a.word6, shapes[i].index);
    // A component has no cost yet, which -1 marks, and kind 0 sets it apart from the line and head
    // atoms, which are made with kind 1 or 2.
    EXPECT_EQ(a.cost, -1);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.index, i);
    EXPECT_FALSE(fssatoms_issinglelnh(i));
    geombox b = fssatoms_getbbox(i);
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.top, a.top);
    // Right and bottom are exclusive: left plus width, with no minus one.
    EXPECT_EQ(b.right, a.left + a.width);
    EXPECT_EQ(b.bottom, a.top + a.height);
  }
  concmpts_tidyup();  // must not free the atoms' images
  bsshape s = fssatoms_getshape(1);
  EXPECT_EQ(s.bits, shapes[1].bits);
  EXPECT_EQ(s.mergedinto, shapes[1].mergedinto);
  EXPECT_EQ(s.index, shapes[1].index);
}

TEST_F(FssAtomsTest, LineAndHeadAtomsAndTheirPairs) {
  // The arguments run top, left, height, width, while bits() takes width first, hence 5, 7 beside
  // bits(7, 5). After the image come word5, word6, the cost and the kind; kind 1 is what makes
  // fssatoms_issinglelnh true for the slur.
  int head = fssatoms_makefromlnhbss(10, 20, 5, 7, bits(7, 5), 2, 14, 50000, 2);
  int stem = fssatoms_makefromlnhbss(0, 26, 30, 2, bits(2, 30), 1, 3, 50000, 2);
  int slur = fssatoms_makefromlnhbss(40, 0, 8, 60, bits(60, 8), 5, 0, 700, 1);
  EXPECT_EQ(head, 0);
  EXPECT_EQ(stem, 1);
  EXPECT_EQ(slur, 2);
  EXPECT_TRUE(fssatoms_issinglelnh(slur));
  EXPECT_FALSE(fssatoms_issinglelnh(head));
  EXPECT_EQ(fssatoms_getatom(slur).cost, 700);
  EXPECT_EQ(fssatoms_getatom(head).word5, 2);
  EXPECT_EQ(fssatoms_getatom(head).word6, 14);
  // Pairs added out of order are still found by binary search; the order within a pair counts.
  fssatoms_addlnhpair(head, stem, 812);
  // An atom may be paired with itself.
  fssatoms_addlnhpair(0, 0, 5);
  fssatoms_addlnhpair(2, 1, 9);
  EXPECT_TRUE(fssatoms_islnhpair(head, stem));
  EXPECT_FALSE(fssatoms_islnhpair(stem, head));
  EXPECT_EQ(fssatoms_getlnhpaircost(head, stem), 812);
  EXPECT_EQ(fssatoms_getlnhpaircost(2, 1), 9);
  fssatoms_addlnhpair(1, 2, 11);  // after a lookup: sorted again before the next one
  EXPECT_EQ(fssatoms_getlnhpaircost(1, 2), 11);
  // The cost of a pair that was never added is a broken check and not a special value, so callers
  // have to ask fssatoms_islnhpair first.
  EXPECT_BREAKS_CHECK(fssatoms_getlnhpaircost(stem, head));
}

TEST_F(FssAtomsTest, BadIndicesAndKindsBreakChecks) {
  fssatoms_makefromlnhbss(0, 0, 1, 1, bits(1, 1), 2, 0, 10, 1);
  EXPECT_BREAKS_CHECK(fssatoms_getatom(1));
  EXPECT_BREAKS_CHECK(fssatoms_getshape(-1));
  EXPECT_BREAKS_CHECK(fssatoms_getbbox(1));
  EXPECT_BREAKS_CHECK(fssatoms_issinglelnh(5));
  // The image is held in a variable because the refused call does not take it over: the test still
  // owns it and frees it below.
  std::uint32_t* b = bits(1, 1);
  EXPECT_BREAKS_CHECK(fssatoms_makefromlnhbss(0, 0, 1, 1, b, 2, 0, 10, 0));
  heapmem_free(&b);
}

TEST_F(FssAtomsTest, TheStoreGrowsPastItsFirstThousandAndTidiesUp) {
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(fssatoms_makefromlnhbss(i, 0, 1, 1, bits(1, 1), 1, i, i, 1), i);
  // First indices are added in falling order, from (2499, 0) at cost 0 to (0, 2499) at cost 2499,
  // so the lookups work only if the pairs really get sorted.
  for (int i = 0; i < 2500; ++i) fssatoms_addlnhpair(2499 - i, i, i);
  EXPECT_EQ(fssatoms_getatom(2400).top, 2400);
  EXPECT_EQ(fssatoms_getlnhpaircost(0, 2499), 2499);
  EXPECT_EQ(fssatoms_getlnhpaircost(2499, 0), 0);
  fssatoms_tidyup();
  EXPECT_EQ(fssatoms_nofatoms(), 0);
  // Tidying up drops the pairs along with the atoms.
  EXPECT_FALSE(fssatoms_islnhpair(0, 2499));
  fssatoms_tidyup();  // twice is harmless
}

// Decomposer --------------------------------------------------------------------------------

struct graph {
  // Rows are always 8 entries apart, however many atoms are used, so one matrix serves graphs of
  // different sizes.
  unsigned char adjacency[64] = {};
  // The matrix is kept symmetric: edge(0, 1) sets entries 1 and 8.
  void edge(int a, int b) {
    adjacency[8 * a + b] = 1;
    adjacency[8 * b + a] = 1;
  }
};

// In a mask, bit i stands for atom i, so 6 is atoms 1 and 2.
std::vector<int> masks(const decompresult& r) { return std::vector<int>(r.subgraphs, r.subgraphs + r.nofsubgraphs); }

// A decomposition as its set of masks.
std::set<int> parts(const decompresult& r, int d) {
  std::set<int> s;
  // A decomposition holds indices into r.subgraphs, not masks, so each one is looked up. With
  // masks 1, 2, 4, 3, 6, 7 the indices 2 and 3 give the set {4, 3}.
  for (int k = 0; k < r.decomps[d].nofsubgraphs; ++k) s.insert(r.subgraphs[r.decomps[d].subgraphs[k]]);
  return s;
}

TEST_F(FssAtomsTest, OneAtomIsOneSubgraphAndOneDecomposition) {
  graph g;
  decompresult r = fssdecom_dograph(g.adjacency, 1, 2000);
  EXPECT_EQ(masks(r), std::vector<int>({1}));
  ASSERT_EQ(r.nofdecomps, 1);
  EXPECT_EQ(r.decomps[0].nofsubgraphs, 1);
  EXPECT_EQ(r.decomps[0].subgraphs[0], 0);
  // The decomposer only lists the possibilities; -1 says that none has been chosen.
  EXPECT_EQ(r.best, -1);
}

TEST_F(FssAtomsTest, AChainOfThreeNeverJoinsItsEnds) {
  graph g;
  g.edge(0, 1);
  g.edge(1, 2);
  decompresult r = fssdecom_dograph(g.adjacency, 3, 2000);
  // {a} {b} {c}, then {a,b} {b,c}, then {a,b,c}; {a,c} (mask 5) never.
  EXPECT_EQ(masks(r), std::vector<int>({1, 2, 4, 3, 6, 7}));
  std::set<std::set<int>> all;
  for (int d = 0; d < r.nofdecomps; ++d) {
    all.insert(parts(r, d));
    for (int k = 1; k < r.decomps[d].nofsubgraphs; ++k)
      EXPECT_LT(r.decomps[d].subgraphs[k - 1], r.decomps[d].subgraphs[k]);
  }
  // The count is checked beside the set because a set would hide a decomposition recorded twice.
  EXPECT_EQ(r.nofdecomps, 4);
  EXPECT_EQ(all, (std::set<std::set<int>>{{1, 2, 4}, {1, 6}, {3, 4}, {7}}));
}

TEST_F(FssAtomsTest, DisconnectedAtomsHaveOnlyTheSingletonDecomposition) {
  graph g;
  g.edge(0, 1);
  decompresult r = fssdecom_dograph(g.adjacency, 3, 2000);
  // Atom 2 has no edge, so it occurs only alone, as mask 4; the one choice left is whether atoms 0
  // and 1 are joined.
  EXPECT_EQ(masks(r), std::vector<int>({1, 2, 4, 3}));
  ASSERT_EQ(r.nofdecomps, 2);
  EXPECT_EQ(parts(r, 0), (std::set<int>{1, 2, 4}));
  EXPECT_EQ(parts(r, 1), (std::set<int>{3, 4}));
}

TEST_F(FssAtomsTest, EightMutuallyAdjacentAtomsKeepTheFirstDecompositionsAsked) {
  graph g;
  for (int a = 0; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b) g.edge(a, b);
  decompresult r = fssdecom_dograph(g.adjacency, 8, 2000);
  // With every pair adjacent each non-empty subset is connected, which makes 2^8 - 1 = 255.
  EXPECT_EQ(r.nofsubgraphs, 255);
  std::vector<int> m = masks(r);
  EXPECT_EQ(std::set<int>(m.begin(), m.end()).size(), 255u);
  EXPECT_EQ(r.nofdecomps, 2000);  // of the 4140 partitions
  // The first recorded is the one of eight singletons; every one covers all atoms exactly once.
  EXPECT_EQ(r.decomps[0].nofsubgraphs, 8);
  for (int d = 0; d < r.nofdecomps; ++d) {
    int covered = 0;
    for (int k = 0; k < r.decomps[d].nofsubgraphs; ++k) {
      int s = r.subgraphs[r.decomps[d].subgraphs[k]];
      // A shared bit would mean that an atom lies in two subgraphs of the same decomposition.
      ASSERT_EQ(covered & s, 0);
      covered |= s;
    }
    ASSERT_EQ(covered, 255);
  }
  // All 4140 are there when fewer are dropped: count them with a smaller graph of 6 (203).
  decompresult six = fssdecom_dograph(g.adjacency, 6, 2000);
  EXPECT_EQ(six.nofsubgraphs, 63);
  // 203 is below the limit of 2000, so here the list is complete; the next call shows a lower
  // limit cutting it to 10.
  EXPECT_EQ(six.nofdecomps, 203);
  decompresult few = fssdecom_dograph(g.adjacency, 6, 10);
  EXPECT_EQ(few.nofdecomps, 10);
}

TEST_F(FssAtomsTest, GraphSizesAndLimitsOutsideTheirRangesBreakChecks) {
  graph g;
  EXPECT_BREAKS_CHECK(fssdecom_dograph(g.adjacency, 0, 10));
  EXPECT_BREAKS_CHECK(fssdecom_dograph(g.adjacency, 9, 10));
  EXPECT_BREAKS_CHECK(fssdecom_dograph(g.adjacency, 3, 0));
  EXPECT_BREAKS_CHECK(fssdecom_dograph(g.adjacency, 3, 2001));
  // Both 3 atoms and a limit of 2000 are in range. Without edges only the split into single atoms
  // remains.
  EXPECT_EQ(fssdecom_dograph(g.adjacency, 3, 2000).nofdecomps, 1);
}

}  // namespace
