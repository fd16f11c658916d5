// Fixed-size symbols in the graph: key signatures from runs of sharps and flats, the pieces of
// the symbol recogniser (the eight-way distance, the tiny-component test, stave-position weeding)
// and the capacity of the fixed lists filled from page content.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/Vendrel/ambigres.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/fssatoms.h"
#include "Code/Vendrel/fssrecog.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/makemocg.h"
#include "Code/Vendrel/mocgraph.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

class SymbolGraphTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    findscal_setdominant(10 * 1024);
  }
  void TearDown() override {
    mocgraph_tidyup();
    fxdszsym_tidyup();
    findhead_tidyup();
    findstem_tidyup();
    fssatoms_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
  // A 400 x 300 page with one stave of spacing 10 (position p at row 120 + 5p), or of four lines.
  void page(int lines = 5) {
    bitmap b(400, 300);
    b.fill(280, 395, 295, 397);
    ASSERT_EQ(setuppage(b), nullptr);
    lnheadpt_init();
    addflatmodel(100 * 1024, 10 * 1024, lines, 0, 400, 0);
  }
  // A sharp (90) or flat (91) at a stave position, 8 columns wide from left, with its vertex.
  static int accidental(int type, int left, int position) {
    const int focus = 120 + 5 * position;
    const int s = fxdszsym_storeclassification(left, focus - 12, left + 8, focus + 12, type, 100, focus);
    mocgraph_addvertex(type, s);
    return s;
  }
  // The live symbols of the store as their types.
  static std::vector<int> livetypes() {
    std::vector<int> types;
    for (int i = 0; i < fxdszsym_nofsymbols(); ++i)
      if (!fxdszsym_shapesisdeleted(i)) types.push_back(fxdszsym_gettypeofsymbol(i));
    return types;
  }
};

TEST_F(SymbolGraphTest, ARunOfSharpsBecomesOneKeySignature) {
  page();
  const int a = accidental(90, 50, -4), b = accidental(90, 62, -1), c = accidental(90, 74, -5);
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({503}));
  for (int s : {a, b, c}) EXPECT_TRUE(mocgraph_vertexfrommoi(90, s)->deleted);
  EXPECT_EQ(mocgraph_nofvertices(), 1);
}

TEST_F(SymbolGraphTest, ASharpJoinedToAHeadStaysBesideItsKeySignatures) {
  page();
  mocgraph_addvertex(2, 0);
  const int lone = accidental(90, 50, -4);
  mocgraph_addedge(90, lone, 11, 2, 0, 11, 300);
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({90, 501}));
  EXPECT_EQ(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(90, lone), mocgraph_vertexfrommoi(501, 1)), -1);

  // Two sharps of which the second is joined to a head: 502 and 501 in overlap, the first sharp
  // gone with its overlaps passed on, 502 overlapping the second sharp.
  mocgraph_tidyup();
  fxdszsym_tidyup();
  mocgraph_addvertex(2, 0);
  mocgraph_addvertex(6, 0);
  const int first = accidental(90, 50, -4), second = accidental(90, 62, -1);
  mocgraph_addedge(90, first, -1, 6, 0, -1, -1);
  mocgraph_addedge(90, second, 11, 2, 0, 11, 300);
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({90, 502, 501}));
  EXPECT_TRUE(mocgraph_vertexfrommoi(90, first)->deleted);
  mocvertex* k2 = mocgraph_vertexfrommoi(502, 2);
  mocvertex* k1 = mocgraph_vertexfrommoi(501, 3);
  EXPECT_EQ(mocgraph_getedgeweightbetween(k2, k1), -1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(k2, mocgraph_vertexfrommoi(90, second)), -1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(k2, mocgraph_vertexfrommoi(6, 0)), -1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(k1, mocgraph_vertexfrommoi(6, 0)), -1);
}

TEST_F(SymbolGraphTest, AKeySignatureHoldsAtMostSevenAccidentals) {
  page();
  const int positions[9] = {-4, -1, -5, -2, 1, -3, 0, -4, -1};
  std::vector<int> sharps;
  for (int i = 0; i < 9; ++i) sharps.push_back(accidental(90, 20 + 12 * i, positions[i]));
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({90, 90, 507}));
  EXPECT_FALSE(mocgraph_vertexfrommoi(90, sharps[7])->deleted);
  EXPECT_FALSE(mocgraph_vertexfrommoi(90, sharps[8])->deleted);
}

TEST_F(SymbolGraphTest, FlatsStepDownByFourOrUpByThree) {
  page();
  accidental(91, 50, 0);
  accidental(91, 62, 3);  // a flat three steps lower does not follow
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({511, 511}));
  mocgraph_tidyup();
  fxdszsym_tidyup();
  accidental(91, 50, 0);
  accidental(91, 62, -3);
  makemocg_dokeysignatures();
  EXPECT_EQ(livetypes(), std::vector<int>({512}));
}

// An atom of solid ink.
int solidatom(int top, int left, int height, int width) {
  std::uint32_t* bits = nullptr;
  heapmem_zalloc(&bits, static_cast<std::size_t>((height * width + 31) / 32) * 4);
  for (int i = 0; i < height * width; ++i) bitstrea_set(bits, i, 1);
  return fssatoms_makefromlnhbss(top, left, height, width, bits, 2, 0, 100, 1);
}

TEST_F(SymbolGraphTest, EightWayDistanceFallsWithTheGap) {
  page();
  // Cells are a fifth of a spacing: 2 pixels. Two one-cell atoms side by side, then further apart.
  const struct {
    int bleft;
    int cost;
  } cases[] = {{52, 150}, {54, 250}, {56, 350}, {60, 550}, {62, 652}, {64, 102400}};
  for (const auto& c : cases) {
    fssatoms_tidyup();
    int a = solidatom(50, 50, 2, 2);
    int b = solidatom(50, c.bleft, 2, 2);
    EXPECT_EQ(findeightwaydistance(&a, 1, &b, 1, 50, 50, c.bleft + 2, 52), c.cost) << c.bleft;
  }
}

TEST_F(SymbolGraphTest, TinyComponents) {
  page();
  findscal_setdominant(100 * 1024);  // 8 % is 8 pixels; S x S / 100 is 299
  struct tinycase {
    int width, height, black;
    bool tiny;
  };
  const tinycase cases[] = {{7, 50, 350, true},   {50, 7, 350, true},    {20, 14, 280, true},
                            {20, 20, 400, false}, {20, 20, 200, true},  {101, 9, 100, false}};
  for (const tinycase& c : cases) {
    bsshape s = bitstrea_emptyshape();
    s.width = c.width;
    s.height = c.height;
    s.top = s.left = 0;
    heapmem_zalloc(&s.bits, static_cast<std::size_t>((c.width * c.height + 31) / 32) * 4);
    for (int i = 0; i < c.black; ++i) bitstrea_set(s.bits, i, 1);
    EXPECT_EQ(shapeistoosmallforfss(&s), c.tiny) << c.width << "x" << c.height << " " << c.black;
    heapmem_free(&s.bits);
  }
}

TEST_F(SymbolGraphTest, LongRestsAreToldApartByWhereTheyStand) {
  page();
  struct restcase {
    int type, top, bottom;
    bool fits;
  };
  const restcase cases[] = {
      {41, 110, 115, true},   // a semibreve rest hangs from a line
      {41, 110, 112, false},  // hanging by less than 30 % of a spacing
      {42, 115, 120, true},   // a minim rest sits on a line
      {41, 115, 120, false},  // the same glyph standing on a line is no semibreve rest
      {42, 110, 115, false},
      {40, 110, 120, true},   // a breve rest fills a space
      {40, 110, 116, false},
  };
  for (const restcase& c : cases)
    EXPECT_EQ(longrestmatchesstaves(c.top, c.bottom, 200, c.type), c.fits) << c.type << " " << c.top << " " << c.bottom;
}

// Candidates of a box just above the middle line of the stave, weeded: a repeat dot in the space
// above the middle line, a semibreve rest that does not hang from a line, types under 40 (kept
// always) and a rhythm dot.
std::vector<int> weeded() {
  clist l{};
  l.count = 4;
  l.candidates[0] = {140, 300};
  l.candidates[1] = {41, 400};
  l.candidates[2] = {33, 500};
  l.candidates[3] = {150, 600};
  staveposnweedingofclist(&l, 198, 113, 202, 117);
  std::vector<int> types;
  for (int i = 0; i < l.count; ++i) types.push_back(l.candidates[i].type);
  return types;
}

TEST_F(SymbolGraphTest, WeedingKeepsTheOrderOfWhatStays) {
  page(5);
  EXPECT_EQ(weeded(), std::vector<int>({140, 33, 150}));
}

TEST_F(SymbolGraphTest, ARepeatDotNeedsAFiveLineStave) {
  page(4);
  EXPECT_EQ(weeded(), std::vector<int>({33, 150}));
}

TEST_F(SymbolGraphTest, AHeadListKeepsTheStrongestJointsOfAFullStem) {
  page();
  const int s = findstem_storestem(50, 200, 250, 200, 2048, 100);
  mocgraph_addvertex(1, s);
  for (int i = 0; i < 35; ++i) {
    const int h = findhead_storehead(189, 199, 240 - 5 * i, 0, 0, 0, perfectclassifierdist(0));
    mocgraph_addvertex(2, h);
    mocgraph_addedge(2, h, 6, 1, s, 11, 100 + 10 * ((i * 7) % 35));
  }
  stemhead list[ambigres_maxheadsofstem + 1];
  list[ambigres_maxheadsofstem].weight = -7;
  const int n = makelistofheadsjoinedtostem(mocgraph_vertexfrommoi(1, s), list);
  ASSERT_EQ(n, ambigres_maxheadsofstem);
  EXPECT_EQ(list[ambigres_maxheadsofstem].weight, -7);
  for (int i = 0; i < n; ++i) EXPECT_LT(list[i].weight, 100 + 10 * 30) << i;  // the five weakest left out
  for (int i = 1; i < n; ++i) EXPECT_LE(findhead_getrposn(list[i - 1].head.index), findhead_getrposn(list[i].head.index));
}

}  // namespace
