// The chords of a bar on small hand-made graphs: the attachment of accidentals, expressions and
// rhythm dots, note chords from heads, stems and beams, straightening of beamed groups and
// counting of beam parts, stemless chords, rests, and the sorting out of the bar's chords.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Code/Vendrel/barchords.h"
#include "Code/Vendrel/findbeam.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mocgraph.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int kSpacing = 10;

// One stave of spacing 10 with its lines at rows 100 ... 140 (note position p at row 120 + 5p),
// and with two staves a second one at rows 180 ... 220.
class BarchordsTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    findscal_setdominant(kSpacing * 1024);
  }
  void TearDown() override {
    barchords_clear();
    mocgraph_tidyup();
    fxdszsym_tidyup();
    findhead_tidyup();
    findstem_tidyup();
    findbeam_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
  // A 400 x 300 page with the given ink; beams drawn on it are found by the beam finder.
  void page(int staves = 1, bitmap b = bitmap(400, 300)) {
    b.fill(280, 395, 295, 397);
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 1024;
    stafflinethicknessstddev = 512;
    lnheadpt_init();
    for (int s = 0; s < staves; ++s) addflatmodel((100 + 80 * s) * 1024, kSpacing * 1024, 5, 0, 400, 0);
    ASSERT_EQ(environ_guard([] { findbeam_find(); }), nullptr);
  }
  // A head 10 columns wide from left at note position p of stave 0, with its vertex.
  static int head(int left, int p, int type = 0, int stave = 0) {
    const int h = findhead_storehead(left, left + 10, 120 + 80 * stave + 5 * p, stave, p, type,
                                     perfectclassifierdist(type == 3 ? 2 : type));
    mocgraph_addvertex(2, h);
    return h;
  }
  static int stem(int top, int bottom, int col) {
    const int s = findstem_storestem(top, col, bottom, col, 2 * 1024, 100);
    mocgraph_addvertex(1, s);
    return s;
  }
  // A beam of the graph only (no geometry): it groups the stems joined to it.
  static int graphbeam(int index) {
    mocgraph_addvertex(3, index);
    return index;
  }
  static int symbol(int type, int left, int top, int right, int bottom) {
    const int s = fxdszsym_storeclassification(left, top, right, bottom, type, 100, (top + bottom) / 2);
    mocgraph_addvertex(type, s);
    return s;
  }
  // The head joined to the stem at its right (normal for a stem up) or left side.
  static void join(int h, int s, bool rightside, int weight = 100) {
    mocgraph_addedge(2, h, rightside ? 6 : 4, 1, s, 10, weight);
  }
  static void joinbeam(int b, int s) { mocgraph_addedge(3, b, 4, 1, s, 1, 100); }
  static void joinsymbol(int type, int sym, int otype, int other, int weight = 100) {
    mocgraph_addedge(type, sym, 11, otype, other, 11, weight);
  }
  // The whole page as the bar's area.
  static void build(int s = 0) { buildchordsinbar(0, 0, 400, 300, s); }
  static std::vector<int> heads(const MScriptChord& c) {
    std::vector<int> v;
    for (int i = 0; i < c.nofnotes; ++i) v.push_back(c.notes[i].head.index);
    return v;
  }
  // A chord put in the bar by hand: its stem (column 200) and its notes (head, side).
  static MScriptChord& handchord(int top, int bottom, std::vector<std::pair<int, bool>> notes, int id) {
    MScriptChord& c = chordsinbar[nofchordsinbar++];
    mscrptio_fillemptychord(&c);
    c.stemindex = 100 + nofchordsinbar;
    c.stemtop = {top, 200};
    c.stembottom = {bottom, 200};
    c.beam.id = id;
    for (auto [h, normal] : notes) {
      MScriptNote& n = c.notes[c.nofnotes++];
      n.head = {2, h};
      n.p = (findhead_getrposn(h) - 120) / 5;
      n.shape = mshape_Solid;
      n.normalside = normal;
    }
    return c;
  }
};

TEST_F(BarchordsTest, AccidentalsExpressionsAndDotsHangOnTheirHeadsAndRests) {
  page();
  const int h = head(100, 0), other = head(200, 2);
  const int s = stem(85, 130, 210);
  join(other, s, true);
  const int sharp = symbol(90, 84, 112, 92, 128);
  joinsymbol(90, sharp, 2, h);
  // The flat is joined more weakly to h than to the other head.
  const int flat = symbol(91, 84, 112, 92, 128);
  joinsymbol(91, flat, 2, h, 500);
  joinsymbol(91, flat, 2, other, 200);
  // An expression joined only to a stem goes to that stem's head.
  const int accent = symbol(100, 195, 70, 205, 78);
  joinsymbol(100, accent, 1, s);
  // Dots: one above a head's row, one on a rest, twice.
  const int dot = symbol(150, 114, 114, 117, 117);
  joinsymbol(150, dot, 2, h);
  const int rest = symbol(43, 300, 110, 308, 130);
  for (int k = 0; k < 2; ++k) joinsymbol(150, symbol(150, 312, 114, 315, 117), 43, rest);
  // A symbol that owns a dot without a dotted form keeps its type.
  const int odd = symbol(47, 340, 110, 348, 130);
  joinsymbol(150, symbol(150, 352, 114, 355, 117), 47, odd);

  addaccidentalstonheads();
  addexpressions();
  addrhythmdots();

  int distance = 0;
  EXPECT_EQ(findhead_getaccidtype(h, &distance), 1);
  EXPECT_EQ(distance, 88 - 100);
  EXPECT_EQ(findhead_getaccidmoi(h).index, sharp);
  EXPECT_EQ(findhead_getaccidtype(other, &distance), 2);
  MusicObjectIndex expressions[6];
  ASSERT_EQ(findhead_getexprmois(other, expressions), 1);
  EXPECT_EQ(expressions[0].index, accent);
  EXPECT_EQ(findhead_getnofrhythmdots(h), 1);
  EXPECT_EQ(fxdszsym_gettypeofsymbol(rest), 713);
  EXPECT_EQ(fxdszsym_gettypeofsymbol(odd), 47);
  (void)dot;
}

// Three quavers with stems up under one sloping beam drawn from (80, 60) down to (70, 121),
// 5 pixels thick, as the beam finder finds it.
TEST_F(BarchordsTest, ABeamedGroupIsStraightenedAndItsBeamPartsCounted) {
  bitmap ink(400, 300);
  drawstroke(ink, 80, 60, 70, 121, 5);
  page(1, ink);
  ASSERT_GE(findbeam_getnofbeams(), 1);
  int b = -1;
  for (int i = 0; i < findbeam_getnofbeams(); ++i)
    if (!findbeam_ishalf(i)) b = i;
  ASSERT_GE(b, 0);
  const geompoint le = findbeam_getleftend(b), re = findbeam_getrightend(b);
  ASSERT_LT(std::abs(le.p1 - 82), 2);
  ASSERT_LT(std::abs(re.p1 - 72), 2);
  mocgraph_addvertex(3, b);
  std::vector<int> stems;
  for (int k = 0; k < 3; ++k) {
    const int h = head(50 + 30 * k, 0);
    const int s = stem(95 - 5 * k, 120, 60 + 30 * k);
    join(h, s, true);
    joinbeam(b, s);
    stems.push_back(s);
  }
  build();
  ASSERT_EQ(nofchordsinbar, 3);
  // The stem tops follow the beam's upper edge from the first stem to the last.
  const int edge = le.p1 - idiv(findbeam_getthickness(b), 2048);
  const int tops[] = {edge, edge + idiv(30 * (re.p1 - le.p1), 60), edge + (re.p1 - le.p1)};
  const int left[] = {0, 1, 1}, right[] = {1, 1, 0};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const MScriptChord& c = chordsinbar[k];
    EXPECT_EQ(c.stemindex, stems[k]);
    EXPECT_EQ(c.stemtop.r, tops[k]);
    EXPECT_EQ(c.beam.id, 0);
    EXPECT_EQ(c.beam.nofnodes, 3);
    EXPECT_EQ(c.beam.nofleft, left[k]);
    EXPECT_EQ(c.beam.nofright, right[k]);
    EXPECT_EQ(c.nflags, 0);
    EXPECT_TRUE(c.stemup);
    EXPECT_EQ(c.nofnotes, 1);
    EXPECT_EQ(c.notes[0].shape, mshape_Solid);
    EXPECT_TRUE(c.notes[0].normalside);
  }
  // Every head now belongs to this bar: a second bar over the same area finds nothing.
  build();
  EXPECT_EQ(nofchordsinbar, 0);
}

// A group whose first and last stems stand in one column gives no line to straighten along:
// the group is left as it is. A beam of no length gives no row at a stem.
TEST_F(BarchordsTest, NoStraighteningOrCrossingWithoutAColumnDistance) {
  page();
  const int b = graphbeam(0);
  for (int k = 0; k < 3; ++k) {
    const int h = head(50, 2 * k);
    const int s = stem(85 + k, 120 + 10 * k, 60);
    join(h, s, true);
    joinbeam(b, s);
  }
  build();
  ASSERT_EQ(nofchordsinbar, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(chordsinbar[k].stemtop.r, 85 + k);
    EXPECT_EQ(chordsinbar[k].beam.nofnodes, 3);
  }
  int row = -1;
  EXPECT_FALSE(beamrowatcolumn({100, 300}, {90, 300}, 300, &row));
  EXPECT_EQ(row, -1);
  EXPECT_TRUE(beamrowatcolumn({100, 300}, {90, 320}, 311, &row));
  EXPECT_EQ(row, 94);
}

// A head at the right of a stem up and at the left of a stem down enters both chords, on the
// normal side of each; as the directions differ, the later chord's copy goes, it being that
// chord's head end.
TEST_F(BarchordsTest, AHeadBetweenAnUpAndADownStemStaysInOneChord) {
  page();
  const int h = head(100, 0), upper = head(100, -2), lower = head(100, 2);
  const int up = stem(85, 120, 110), down = stem(120, 155, 100);
  join(h, up, true);
  join(upper, up, true);
  join(h, down, false);
  join(lower, down, false);
  build();
  ASSERT_EQ(nofchordsinbar, 2);
  EXPECT_EQ(chordsinbar[0].stemindex, up);
  EXPECT_TRUE(chordsinbar[0].stemup);
  EXPECT_EQ(heads(chordsinbar[0]), std::vector<int>({h, upper}));
  EXPECT_EQ(chordsinbar[1].stemindex, down);
  EXPECT_FALSE(chordsinbar[1].stemup);
  EXPECT_EQ(heads(chordsinbar[1]), std::vector<int>({lower}));
  EXPECT_TRUE(chordsinbar[1].notes[0].normalside);
}

TEST_F(BarchordsTest, SharedHeadsOfStemsInOneDirection) {
  page();
  const int h = head(190, 0), a = head(190, 2), b = head(190, -2);
  struct row {
    bool inormal, knormal;
    std::vector<int> iheads, kheads;
  };
  for (const row& r : std::vector<row>{{true, true, {h, a}, {h, b}},
                                        {false, true, {a}, {h, b}},
                                        {true, false, {h, a}, {b}},
                                        {false, false, {h, a}, {b}}}) {
    SCOPED_TRACE(testing::Message() << r.inormal << r.knormal);
    barchords_clear();
    handchord(80, 130, {{h, r.inormal}, {a, true}}, 0);
    handchord(80, 130, {{h, r.knormal}, {b, true}}, 1);
    sortoutchordsinbar();
    ASSERT_EQ(nofchordsinbar, 2);
    EXPECT_EQ(heads(chordsinbar[0]), r.iheads);
    EXPECT_EQ(heads(chordsinbar[1]), r.kheads);
  }
}

TEST_F(BarchordsTest, DotsExpressionsAndShapesOfAChord) {
  page();
  const int h1 = head(190, 0), h2 = head(190, 2), h3 = head(190, 4);
  // Three heads, two dots: one dot.
  MScriptChord& c = handchord(60, 140, {{h1, true}, {h2, true}, {h3, true}}, 0);
  c.naugdots = 2;
  // Staccato, then accent: staccato only.
  c.expressions[0] = {101, 0};
  c.expressions[1] = {100, 1};
  c.nofexpressions = 2;
  // A mixed chord loses its grace notes; one of grace notes only keeps its last and gets a flag.
  MScriptChord& mixed = handchord(60, 140, {{h1, true}, {h2, true}, {h3, true}}, 1);
  mixed.notes[1].shape = mshape_Grace;
  MScriptChord& grace = handchord(60, 140, {{h1, true}, {h2, true}, {h3, true}}, 2);
  for (int k = 0; k < 3; ++k) grace.notes[k].shape = mshape_Grace;
  sortoutchordsinbar();
  ASSERT_EQ(nofchordsinbar, 3);
  EXPECT_EQ(chordsinbar[0].naugdots, 1);
  EXPECT_TRUE(chordsinbar[0].staccato);
  EXPECT_FALSE(chordsinbar[0].accent);
  EXPECT_EQ(chordsinbar[0].nofexpressions, 1);
  EXPECT_EQ(heads(chordsinbar[1]), std::vector<int>({h1, h3}));
  EXPECT_EQ(chordsinbar[1].nflags, 0);
  EXPECT_EQ(heads(chordsinbar[2]), std::vector<int>({h3}));
  EXPECT_EQ(chordsinbar[2].nflags, 1);
}

TEST_F(BarchordsTest, FlagsAndBeamsSettleAtTheEndsOfGroups) {
  page();
  const int h = head(190, 0);
  struct row {
    std::vector<std::vector<int>> chords;  // per chord: group, flags, beams left, beams right
    std::vector<std::vector<int>> expected;  // per chord: flags, left, right, nodes
  };
  for (const row& r : std::vector<row>{
           // A beamed chord keeps its beams and loses its flag; five beams count as four.
           {{{0, 1, 0, 1}, {0, 0, 5, 5}, {0, 0, 1, 0}}, {{0, 0, 1, 3}, {0, 4, 4, 3}, {0, 1, 0, 3}}},
           // Alone with two flags and a one-beam stub: one flag. No flags, two-beam stub: two.
           {{{0, 2, 0, 1}}, {{1, 0, 0, 1}}},
           {{{0, 0, 0, 2}}, {{2, 0, 0, 1}}},
       }) {
    barchords_clear();
    for (const auto& v : r.chords) {
      MScriptChord& c = handchord(80, 120, {{h, true}}, v[0]);
      c.nflags = v[1];
      c.beam.nofleft = v[2];
      c.beam.nofright = v[3];
    }
    sortoutchordsinbar();
    ASSERT_EQ(nofchordsinbar, static_cast<int>(r.expected.size()));
    for (int k = 0; k < nofchordsinbar; ++k) {
      SCOPED_TRACE(k);
      const MScriptChord& c = chordsinbar[k];
      EXPECT_EQ(std::vector<int>({c.nflags, c.beam.nofleft, c.beam.nofright, c.beam.nofnodes}), r.expected[k]);
    }
  }
}

TEST_F(BarchordsTest, StemlessChordsOfOverlappingHeadsOfOneClass) {
  page();
  const int a = head(100, 0, 2), b = head(104, 2, 2);
  const int c = head(200, 0, 2), d = head(204, 2, 3);
  build();
  ASSERT_EQ(nofchordsinbar, 3);
  EXPECT_EQ(heads(chordsinbar[0]), std::vector<int>({a, b}));
  EXPECT_TRUE(chordsinbar[0].virtualstem);
  EXPECT_EQ(chordsinbar[0].stemtop.r, 120);
  EXPECT_EQ(chordsinbar[0].stembottom.r, 130);
  EXPECT_EQ(chordsinbar[0].stemtop.c, (104 + 114 + 2 * 105 + 2) / 4);
  EXPECT_EQ(chordsinbar[0].notes[0].shape, mshape_SBreve);
  EXPECT_EQ(heads(chordsinbar[1]), std::vector<int>({c}));
  EXPECT_EQ(heads(chordsinbar[2]), std::vector<int>({d}));
  EXPECT_EQ(chordsinbar[2].notes[0].shape, mshape_Breve);
  EXPECT_NE(chordsinbar[1].beam.id, chordsinbar[2].beam.id);
}

TEST_F(BarchordsTest, RestsTakeTheirShapeDotsAndStave) {
  page(2);
  const int crotchet = symbol(713, 100, 110, 108, 131);
  // 5 spacings from the first stave's middle line and about 3 from the second's.
  const int between = symbol(43, 200, 170, 208, 172);
  const int minim = symbol(42, 300, 115, 310, 120);
  addrestsinbar(0, 0, 400, 300, 0);
  ASSERT_EQ(nofchordsinbar, 2);
  EXPECT_EQ(chordsinbar[0].notes[0].head.index, crotchet);
  EXPECT_EQ(chordsinbar[0].notes[0].shape, mshape_CrotchetRest);
  EXPECT_EQ(chordsinbar[0].naugdots, 2);
  EXPECT_EQ(chordsinbar[0].notes[0].p, 0);
  EXPECT_TRUE(chordsinbar[0].virtualstem);
  EXPECT_EQ(chordsinbar[1].notes[0].head.index, minim);
  EXPECT_EQ(chordsinbar[1].notes[0].shape, mshape_MinimRest);
  EXPECT_EQ(chordsinbar[1].notes[0].p, 0);
  barchords_clear();
  addrestsinbar(0, 0, 400, 300, 1);
  ASSERT_EQ(nofchordsinbar, 1);
  EXPECT_EQ(chordsinbar[0].notes[0].head.index, between);
  // A rest outside the bar's area is not the bar's.
  barchords_clear();
  addrestsinbar(0, 0, 105, 300, 0);
  EXPECT_EQ(nofchordsinbar, 0);
}

}  // namespace
