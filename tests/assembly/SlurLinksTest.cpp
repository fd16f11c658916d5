// The engine's slurs and hairpins taken into the page arrays and linked to heads.
#include <gtest/gtest.h>

#include <cmath>

#include "AssemblyHarness.h"
#include "assembly/NoteValues.h"
#include "assembly/SlurLinks.h"

namespace {

using readfix::Head;

// Checks how slurs and hairpins found by the engine are copied into the page arrays, linked to
// note heads and used to drop dots and marks that they run over. A test fills g_EngineView through
// engineSlur or engineWedge, or writes page.slurs and page.hairpins directly, then runs a stage
// and reads what it left on the notes. The view is a global shared with the code under test, so
// SetUp and TearDown both clear it.
class SlurLinksTest : public asmtest::AssemblyTest {
 protected:
  void SetUp() override {
    AssemblyTest::SetUp();
    g_EngineView.clear();
    g_EngineView.systems.resize(1);
    g_EngineView.systems[0].nStaves = 1;
    g_EngineView.systems[0].dynamics.resize(1);
    Vendrel_RectWithinVendrelSlurTie = EngineRectWithinSlurTie;
    s = page.addStave(0, 20, 200, 980);  // lines 200 .. 280, gap 20
  }
  void TearDown() override {
    g_EngineView.clear();
    AssemblyTest::TearDown();
  }
  void engineSlur(int x0, int y0, int x1, int y1, int radius) {
    // The record is stored row first, so the column-first arguments swap places: (300, 180, 500,
    // 180) becomes {180, 300, 180, 500}.
    g_EngineView.systems[0].slurs.push_back({y0, x0, y1, x1, radius});
  }
  void engineWedge(uint8_t type, int l, int t, int r, int b) {
    g_EngineView.systems[0].dynamics[0].push_back({type, l, t, r, b});
  }
  int importSlurs() {
    EXPECT_TRUE(Vendrel_FindSlursTies(0, page.slurs.data(), &page.nSlurs));
    return page.nSlurs;
  }
  void link(int first = 0) {
    jointoNotes(page.notes.data(), &page.nNotes, page.slurs.data(), first, &page.nSlurs, 0,
                10, page.staves.data(), page.nStaves, 0);
  }
  // Counts the note's marks of one type. *link is written only on a match, and the last match
  // wins, so callers start it at -1 to tell no match from link 0.
  static int marksOf(const note& n, int type, int* link = nullptr) {
    int c = 0;
    for (int m = 0; m < n.nAppend; ++m)
      if (n.appenditures[m].type == type) {
        ++c;
        if (link) *link = n.appenditures[m].link;
      }
    return c;
  }
  readfix::Page page;
  int s = 0;
};

TEST_F(SlurLinksTest, EmptyViewHoldsNothing) {
  g_EngineView.clear();
  EXPECT_EQ(engineview_nofsystems(0), 0);
  EXPECT_EQ(mscript_nofslursinsystem(0), 0);
  EXPECT_EQ(mscript_getslur(0, 0), nullptr);
  EXPECT_EQ(mscript_getdynamic(0, 0, 0), nullptr);
  EXPECT_EQ(importSlurs(), 0);
  EXPECT_TRUE(Vendrel_FindHairpins(0, 0, page.hairpins.data(), &page.nHairpins, 0));
  EXPECT_EQ(page.nHairpins, 0);
  EXPECT_FALSE(EngineRectWithinSlurTie(0, 0, 0, 1000, 1000));
  EXPECT_EQ(Vendrel_RectWithinVendrelObject(page.staves.data(), 1, 0, 0, 0, 1000, 1000, 0, 0), -1);
}

// Half the chord is 100 columns, so the centre lies sqrt(150 * 150 - 100 * 100) = 111.8 rows from
// it. A negative radius puts it below: 180 + 111.8, cut to 291. With a zero radius or a chord of
// no length there is no centre and the call returns false.
TEST_F(SlurLinksTest, ArcCentreSideFollowsTheRadiusSign) {
  ArcCentre c;
  MScriptSlurEtc down{180, 300, 180, 500, 150};
  ASSERT_TRUE(slurarccentre(&down, &c));
  EXPECT_EQ(c.column, 400);
  EXPECT_EQ(c.row, 68);  // 180 - 111.8, above the chord: the arc bends down
  MScriptSlurEtc up{180, 300, 180, 500, -150};
  ASSERT_TRUE(slurarccentre(&up, &c));
  EXPECT_EQ(c.row, 291);
  MScriptSlurEtc noRadius{180, 300, 180, 500, 0}, noChord{180, 300, 180, 300, 50};
  EXPECT_FALSE(slurarccentre(&noRadius, &c));
  EXPECT_FALSE(slurarccentre(&noChord, &c));
}

TEST_F(SlurLinksTest, ImportSkipsDegenerateArcs) {
  engineSlur(300, 180, 500, 180, -150);  // kept
  engineSlur(300, 180, 300, 180, -150);  // no width
  engineSlur(300, 180, 500, 180, 0);     // no radius
  engineSlur(500, 180, 300, 180, -150);  // ends the wrong way round
  engineSlur(600, 180, 700, 180, -20);   // chord longer than the diameter: kept
  ASSERT_EQ(importSlurs(), 2);
  const slurtie& a = page.slurs[0];
  EXPECT_EQ(int(a.x0), 300);
  EXPECT_EQ(int(a.x1), 500);
  EXPECT_EQ(int(a.apex), 63);
  // The arc's top is row 291 - 150 = 141, 39 above the chord, stored as 39 * 127 / 200 = 24; the
  // added 128 says that the arc rises above its ends. Turned back, 24 * 200 / 127 = 37, so
  // SlurApexY gives 143 rather than 141.
  EXPECT_EQ(int(a.bulge), 128 + (180 - (291 - 150)) * 127 / 200);
  EXPECT_EQ(SlurApexY(a), 180 - 24 * 200 / 127);
  const slurtie& b = page.slurs[1];
  EXPECT_EQ(int(b.apex), 63);
  // A radius of 20 can't span 100 columns, so the arc's height is taken as the radius itself: 20 *
  // 127 / 100 = 25.
  EXPECT_EQ(int(b.bulge), 128 + 20 * 127 / 100);
}

TEST_F(SlurLinksTest, RectangleAgainstTheArc) {
  engineSlur(300, 180, 500, 180, -150);  // top of the arc at row 141, x 400
  engineSlur(600, 180, 700, 180, -20);   // chord longer than the diameter
  engineSlur(800, 180, 800, 180, -20);   // no width: never met
  engineSlur(820, 180, 900, 180, 0);     // no radius: never met
  struct Case { int x0, y0, x1, y1; bool hit; } cases[] = {
      {390, 135, 410, 145, true},   // on the apex
      {390, 150, 410, 170, false},  // inside the arc, under it
      {290, 175, 305, 185, true},   // on the left end
      {501, 100, 590, 300, false},  // between the arcs
      {640, 150, 660, 200, true},   // the short arc: rows clamp to its centre row
      {790, 150, 810, 200, false},
      {830, 150, 890, 200, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Vendrel_RectWithinVendrelSlurTie(0, c.x0, c.y0, c.x1, c.y1), c.hit)
        << c.x0 << "," << c.y0;
  EXPECT_FALSE(Vendrel_RectWithinVendrelSlurTie(1, 390, 135, 410, 145));  // another system
}

TEST_F(SlurLinksTest, SlurBelowLinksItsTwoNearestHeads) {
  note& a = page.head(Head(s, 300, 16));
  note& b = page.head(Head(s, 500, 16));
  // A bulge of 10 without the 128 bit sags below the ends. The link stored in both marks is the
  // slur's index in page.slurs, here 0.
  page.slurs[0] = slurtie{311, 255, 511, 255, 63, 10};
  page.nSlurs = 1;
  link();
  int la = -1, lb = -1;
  EXPECT_EQ(marksOf(a, kMarkSlurStart, &la), 1);
  EXPECT_EQ(marksOf(b, kMarkSlurEnd, &lb), 1);
  EXPECT_EQ(la, 0);
  EXPECT_EQ(lb, 0);
  link();  // the two are joined already
  EXPECT_EQ(int(a.nAppend), 1);
  EXPECT_EQ(int(b.nAppend), 1);
}

TEST_F(SlurLinksTest, LinkCases) {
  // The first two cases share a slur ending at column 400. Alone, the head at 300 gets a runs-on
  // mark; with another head at 500, which the slur stops short of, neither is marked. The third
  // slur's right end, row 290, lies below the bottom line at 280.
  struct Case {
    const char* what;
    slurtie slur;
    bool secondHead;
    int startMarks, runOnMarks, endMarks;
  } cases[] = {
      {"one-note slur runs on", {311, 255, 400, 255, 63, 10}, false, 0, 1, 0},
      {"one-note slur with a head further right", {311, 255, 400, 255, 63, 10}, true, 0, 0, 0},
      {"slur above dipping below the bottom line", {311, 215, 511, 290, 63, 128 + 20}, true, 0, 0, 0},
      {"dropped slur", {311, 255, 511, 255, kSlurDropped, 10}, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.nNotes = 0;
    page.noteStave.clear();
    note& a = page.head(Head(s, 300, 16));
    if (c.secondHead) page.head(Head(s, 500, 16));
    page.slurs[0] = c.slur;
    page.nSlurs = 1;
    link();
    EXPECT_EQ(marksOf(page.notes[0], kMarkSlurStart), c.startMarks);
    EXPECT_EQ(marksOf(a, kMarkSlurRunsOn), c.runOnMarks);
    if (c.secondHead) EXPECT_EQ(marksOf(page.notes[1], kMarkSlurEnd), c.endMarks);
    EXPECT_EQ(page.nSlurs, 1);  // an unlinked slur stays
  }
}

TEST_F(SlurLinksTest, FullNoteGetsNoLink) {
  Head h(s, 300, 16);
  // Every slot of the first head is taken, so the slur's start can't be recorded. The other head
  // must then stay bare too, or there would be an end mark without a start.
  for (int m = 0; m < kMaxAppenditures; ++m) h.mark(200);
  page.head(h);
  page.head(Head(s, 500, 16));
  page.slurs[0] = slurtie{311, 255, 511, 255, 63, 10};
  page.nSlurs = 1;
  link();
  EXPECT_EQ(int(page.notes[1].nAppend), 0);
}

TEST_F(SlurLinksTest, HairpinWedges) {
  // A wedge becomes two lines meeting at half height: with top 300 and height 20 they end at row
  // 310 for a diminuendo and start there for a crescendo. HairpinOpening of one line is half the
  // wedge, so height 20 gives 10, while 12 gives only 6.
  struct Case {
    const char* what;
    uint8_t type;
    int height;
    int mark;  // 0: none
  } cases[] = {
      {"diminuendo", kDynamicDiminuendo, 20, kMarkDiminuendoStart},
      {"crescendo", kDynamicCrescendo, 20, kMarkCrescendoStart},
      {"opening not wider than resolution/50", kDynamicDiminuendo, 12, 0},
      {"dynamics letters", 2, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.nNotes = 0;
    page.noteStave.clear();
    page.nHairpins = 0;
    g_EngineView.systems[0].dynamics[0].clear();
    page.head(Head(s, 380, 16));
    page.head(Head(s, 600, 16));
    engineWedge(c.type, 400, 300, 520, 300 + c.height);
    ASSERT_TRUE(Vendrel_FindHairpins(0, 0, page.hairpins.data(), &page.nHairpins, 0));
    // Taken before the join, because the number of imported lines is passed by value beside the
    // total, which goes in by pointer.
    const int e = page.nHairpins;
    joinHairpins(page.hairpins.data(), 0, e, &page.nHairpins, 2, page.notes.data(),
                 &page.nNotes, page.staves.data(), page.nStaves, 0);
    if (c.type > 1) {
      EXPECT_EQ(page.nHairpins, 0);
      continue;
    }
    ASSERT_EQ(page.nHairpins, 2);
    if (c.type == kDynamicDiminuendo) {
      EXPECT_EQ(int(page.hairpins[0].y1), 300 + c.height / 2);
      EXPECT_EQ(int(page.hairpins[1].y1), 300 + c.height / 2);
    } else {
      EXPECT_EQ(int(page.hairpins[0].y0), 300 + c.height / 2);
    }
    int l = -1;
    EXPECT_EQ(marksOf(page.notes[0], c.mark, &l), c.mark ? 1 : 0);
    // The mark belongs to the head at 380, just left of the wedge's start at 400; this one stands
    // beyond its end at 520.
    EXPECT_EQ(int(page.notes[1].nAppend), 0);
    EXPECT_EQ(HairpinJoined(page.hairpins[0]), c.mark != 0);
    EXPECT_EQ(HairpinJoined(page.hairpins[1]), c.mark != 0);
    if (c.mark) {
      EXPECT_EQ(l, 0);
      EXPECT_EQ(HairpinOpening(page.hairpins[0]), c.height / 2);
      EXPECT_EQ(int(page.hairpins[0].reserved), 240);
    }
  }
}

TEST_F(SlurLinksTest, TracedLinesMergeBeforePairing) {
  // Two pieces of one line end to end, and one overlapping the first.
  hairpin* h = page.hairpins.data();
  h[0] = hairpin{400, 300, 450, 305, 0, 0};
  h[1] = hairpin{453, 305, 520, 310, 0, 0};
  h[2] = hairpin{430, 302, 460, 306, 0, 0};
  h[3] = hairpin{400, 330, 520, 320, 0, 0};  // slopes the other way: never merged
  page.nHairpins = 4;
  joinHairpins(h, 0, 0, &page.nHairpins, 2, page.notes.data(), &page.nNotes,
               page.staves.data(), page.nStaves, 0);
  EXPECT_EQ(h[0].x0, 400);
  EXPECT_EQ(h[0].x1, 520);
  EXPECT_EQ(h[0].y1, 310);
  // Lines absorbed by a merge keep their slots and read as joined, so HairpinJoined alone does not
  // prove that a wedge was paired.
  EXPECT_TRUE(HairpinJoined(h[1]));
  EXPECT_TRUE(HairpinJoined(h[2]));
  EXPECT_FALSE(HairpinJoined(h[3]));
}

TEST_F(SlurLinksTest, DotsOnAnEngineSlur) {
  // The two slurs differ by 5 columns at the left end. From 335 the head keeps one of its two
  // dots, from 330 it loses both. In either case the other head of the chord loses its single dot.
  struct Case {
    const char* what;
    int slurStart;  // 0: no slur
    int dots, after, partnerAfter;
  } cases[] = {
      {"no slur", 0, 2, 2, 1},
      {"slur meets the dot box past its first half gap", 335, 2, 1, 0},
      {"slur meets the first half gap", 330, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_EngineView.systems[0].slurs.clear();
    page.nNotes = 0;
    page.noteStave.clear();
    page.head(Head(s, 300, 16).dots(c.dots));
    page.head(Head(s, 300, 18).dots(1));  // the chord's other head
    if (c.slurStart) engineSlur(c.slurStart, 240, c.slurStart + 270, 240, -200);
    // page.nSlurs is 0 here, so the overlap comes from the slur in g_EngineView, not from the page
    // array.
    slurtieOverlaps(page.slurs.data(), 0, &page.nSlurs, 0, page.staves.data(), page.nStaves, 0,
                    page.notes.data(), &page.nNotes);
    EXPECT_EQ(int(page.notes[0].dots), c.after);
    EXPECT_EQ(int(page.notes[1].dots), c.partnerAfter);
  }
}

TEST_F(SlurLinksTest, MarkOnAnEngineSlurIsRemoved) {
  page.head(Head(s, 300, 16).mark(149).mark(kMarkSharp));
  engineSlur(280, 240, 550, 240, -200);  // crosses the first mark's box (x 286 .. 298)
  slurtieOverlaps(page.slurs.data(), 0, &page.nSlurs, 0, page.staves.data(), page.nStaves, 0,
                  page.notes.data(), &page.nNotes);
  // Removal closes the gap: the sharp moves from slot 1 to slot 0.
  ASSERT_EQ(int(page.notes[0].nAppend), 1);
  EXPECT_EQ(int(page.notes[0].appenditures[0].type), kMarkSharp);
}

}  // namespace
