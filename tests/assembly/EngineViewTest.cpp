// The engine view filled from a manuscript model built by hand with the engine's own builders:
// systems, slurs, dynamics and the object boxes in the order the hit test examines them.
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "reading/EngineView.h"
#include "engine/MscriptTest.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

namespace {

class EngineViewFillTest : public enginetest::MscriptTest {
 protected:
  void SetUp() override {
    MscriptTest::SetUp();
    g_EngineView.clear();
  }
  void TearDown() override {
    g_EngineView.clear();
    MscriptTest::TearDown();
  }
  static std::vector<uint32_t> kindsOf(int stave) {
    std::vector<uint32_t> kinds;
    for (const EngineObjectBox& o : g_EngineView.objects)
      if (o.stave == stave) kinds.push_back(o.kindBit);
    return kinds;
  }
  static const EngineObjectBox* first(int stave, uint32_t kind) {
    for (const EngineObjectBox& o : g_EngineView.objects)
      if (o.stave == stave && o.kindBit == kind) return &o;
    return nullptr;
  }
};

TEST_F(EngineViewFillTest, EmptyModelGivesAnEmptyView) {
  g_EngineView.objects.push_back({0, 1, 0, 0, 10, 10});  // left over from the page before
  engineview_fillfrommodel();  // no page in the model
  EXPECT_EQ(engineview_nofsystems(0), 0);
  EXPECT_TRUE(g_EngineView.objects.empty());
}

TEST_F(EngineViewFillTest, SystemsSlursDynamicsAndObjects) {
  standardpage();  // system 0: staves 0 and 1; system 1: staves 2 and 3
  lnheadpt_init();
  build();
  const int clef = fxdszsym_storeclassification(52, 30, 70, 100, 80, 300, 30);
  const int key = fxdszsym_storeclassification(72, 40, 80, 90, 500, 100, 15);
  const int time = fxdszsym_storeclassification(82, 40, 92, 100, 1034, 100, 15);
  const int sharp = fxdszsym_storeclassification(90, 60, 96, 80, 90, 100, 15);
  const int flat = fxdszsym_storeclassification(84, 62, 89, 76, 91, 100, 15);
  const int accent = fxdszsym_storeclassification(100, 20, 110, 26, 100, 100, 15);
  const int head0 = findhead_storehead(100, 110, 72, 0, 0, 0, 0);
  const int head1 = findhead_storehead(200, 210, 96, 0, 0, 0, 0);
  const int head2 = findhead_storehead(200, 210, 156, 1, 0, 0, 0);

  mscript_addemptybar(0, 0);
  MScriptClef c{};
  c.shape = mclef_Treble;
  c.imagerow = 64;
  c.imagecol = 60;
  c.moi = {80, clef};
  mscript_addclef(0, 0, &c);
  MScriptKeySig k{};
  k.key = 1;
  k.imagecol = 76;
  k.moi = {500, key};
  mscript_addkeysig(0, 0, &k);
  MScriptTimeSig t{};
  t.top = 4;
  t.bottom = 4;
  t.imagecol = 86;
  t.moi = {1034, time};
  mscript_addtimesig(0, 0, &t);
  MScriptChord a = chordat(111);
  a.notes[0].head = {2, head0};
  a.notes[0].accidmoi = {90, sharp};
  a.notes[0].accidmoi2 = {91, flat};
  a.nofexpressions = 1;
  a.expressions[0] = {100, accent};
  addchords(0, 0, {a});
  addbarline(0, 0, 300);
  // A chord of stave 1 with one head placed on stave 0 above it.
  mscript_addemptybar(0, 1);
  MScriptChord b = chordat(211);
  b.stemtop = {90, 211};
  b.stembottom = {170, 211};
  b.nofnotes = 2;
  b.notes[1] = b.notes[0];
  b.notes[0].head = {2, head1};
  b.notes[0].staveoffset = -1;
  b.notes[0].p = -6;
  b.notes[1].head = {2, head2};
  b.notes[1].p = 2;
  addchords(0, 1, {b});
  mscript_addslur(0, 60, 100, 62, 200, -20);
  mscript_adddynamic(0, mdyn_Hairpindim, 150, 106, 300, 120);
  mscript_addemptylyricline(0, 130, 60, 130, 500, 10 * 1024, 0);
  const geombox syllable = {120, 118, 140, 131};
  mscript_addlyricelement(0, 0, false, 120, 140, "la", false, 130, &syllable);
  mscript_addfloatingsymbol(0, mfloat_PedalRelease, 200, 120, 221, 131);
  mscript_addflowcontrol(2, mflow_Segno, 60, 280, 80, 296);

  engineview_fillfrommodel();
  ASSERT_EQ(engineview_nofsystems(0), 2);
  EXPECT_EQ(engineview_nofstavesinsystem(0, 0), 2);
  EXPECT_EQ(engineview_nofstavesinsystem(0, 1), 2);
  ASSERT_EQ(engineview_nofslursinsystem(0), 1);
  const EngineSlur* s = engineview_getslur(0, 0);
  EXPECT_EQ(s->leftRow, 60);
  EXPECT_EQ(s->leftColumn, 100);
  EXPECT_EQ(s->rightRow, 62);
  EXPECT_EQ(s->rightColumn, 200);
  EXPECT_EQ(s->radius, -20);  // pixels, bowing upward
  EXPECT_EQ(engineview_nofslursinsystem(1), 0);
  ASSERT_EQ(engineview_nofdynamicsinstave(0, 0), 1);
  const EngineDynamic* d = engineview_getdynamic(0, 0, 0);
  EXPECT_EQ(d->type, kDynamicDiminuendo);
  EXPECT_EQ((std::vector<int>{d->left, d->top, d->right, d->bottom}),
            (std::vector<int>{150, 106, 300, 120}));
  EXPECT_EQ(engineview_nofdynamicsinstave(0, 1), 0);

  // Stave 0: its own chord (stem, head, both accidentals, articulation), its clef, key,
  // barline and time, then the head that stave 1's chord places on it, then the dynamic, the
  // syllable and the floating symbol.
  EXPECT_EQ(kindsOf(0), (std::vector<uint32_t>{0x800, 0x001, 0x1000, 0x1000, 0x2000, 0x004, 0x008,
                                               0x010, 0x020, 0x800, 0x001, 0x040, 0x100, 0x400}));
  EXPECT_EQ(kindsOf(1), (std::vector<uint32_t>{0x800, 0x001}));
  EXPECT_EQ(kindsOf(2), (std::vector<uint32_t>{0x200}));  // system 1's first stave
  EXPECT_TRUE(kindsOf(3).empty());
  const EngineObjectBox* acc = first(0, 0x1000);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ((std::vector<int>{acc->left, acc->top, acc->right, acc->bottom}),
            (std::vector<int>{90, 50, 96, 90}));  // the first accidental reaches half further
  const EngineObjectBox* stem = first(1, 0x800);
  EXPECT_EQ((std::vector<int>{stem->left, stem->top, stem->right, stem->bottom}),
            (std::vector<int>{211, 90, 211, 170}));

  // The hit test over the filled view.
  std::vector<stave> staves(4);
  for (int k = 0; k < 4; ++k) staves[size_t(k)].system = int16_t(k / 2);
  struct Case { const char* what; int x0, y0, x1, y1; uint32_t skip; int result; } cases[] = {
      {"the head", 104, 70, 106, 74, 0, 110},
      {"the barline, far below the stave", 300, 900, 301, 910, 0, 303},
      {"the barline skipped", 300, 900, 301, 910, 0x010, -1},
      {"open space", 400, 40, 420, 100, 0, -1},
      {"the syllable only, syllables skipped", 125, 125, 126, 126, 0x100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), 4, 0, c.x0, c.y0, c.x1, c.y1,
                                              c.skip, 0),
              c.result);
  }
}

// A beamed grace note is hit, with flag 0x4000, in a strip at the beam end of its stem: as wide
// as the margin on the sides the beam goes on to, one margin tall towards the head, reporting
// the stem's x. The margin widens nothing else.
TEST_F(EngineViewFillTest, GraceStripAtTheBeamEndOfTheStem) {
  standardpage();
  lnheadpt_init();
  build();
  mscript_addemptybar(0, 0);
  struct Chord { int column; unsigned char shape; bool up; int nofleft, nofright; } chords[] = {
      {150, mshape_Grace, true, 0, 1},  {250, mshape_Grace, true, 1, 1},
      {350, mshape_Grace, false, 1, 0}, {450, mshape_Grace, true, 0, 0},  // not beamed
      {520, mshape_Solid, true, 0, 1},
  };
  std::vector<MScriptChord> bar;
  for (const Chord& c : chords) {
    MScriptChord m = chordat(c.column);  // stem from row 40 to row 80
    m.stemup = c.up;
    m.beam.nofleft = c.nofleft;
    m.beam.nofright = c.nofright;
    m.notes[0].shape = c.shape;
    m.notes[0].head = {2, findhead_storehead(c.column - 10, c.column, 72, 0, 0, 0, 0)};
    bar.push_back(m);
  }
  addchords(0, 0, bar);
  engineview_fillfrommodel();
  std::vector<stave> staves(4);
  for (int k = 0; k < 4; ++k) staves[size_t(k)].system = int16_t(k / 2);

  constexpr uint32_t kStrip = 0x4801;  // strips only: stems and heads skipped
  struct Case { const char* what; int x0, y0, x1, y1; uint32_t flags; int margin, result; } cases[] = {
      {"up, beam to the right: right of the stem end", 153, 42, 154, 43, kStrip, 6, 150},
      {"up, beam to the right: nothing to the left", 146, 42, 149, 43, kStrip, 6, -1},
      {"up, beam to the right: beyond the margin", 157, 42, 160, 43, kStrip, 6, -1},
      {"up: below the strip", 152, 47, 154, 50, kStrip, 6, -1},
      {"up: a larger margin reaches further down", 152, 47, 154, 50, kStrip, 10, 150},
      {"up: above the stem end", 152, 30, 154, 39, kStrip, 6, -1},
      {"strips not asked for", 153, 42, 154, 43, 0x0801, 6, -1},
      {"up, beam to both sides: left of the stem end", 245, 42, 247, 43, kStrip, 6, 250},
      {"up, beam to both sides: right of the stem end", 253, 42, 255, 43, kStrip, 6, 250},
      {"down, beam to the left: at the lower stem end", 345, 76, 346, 78, kStrip, 6, 350},
      {"down: nothing at the upper stem end", 345, 42, 346, 44, kStrip, 6, -1},
      {"down, beam to the left: nothing to the right", 352, 76, 354, 78, kStrip, 6, -1},
      {"a grace note without beam", 451, 42, 452, 43, kStrip, 6, -1},
      {"a beamed note that is not a grace note", 521, 42, 522, 43, kStrip, 6, -1},
      {"the margin does not widen a head", 152, 66, 154, 70, 0x4800, 6, -1},
      {"the margin does not widen a stem", 151, 60, 153, 62, 0x4001, 6, -1},
      {"the head itself", 145, 66, 146, 70, 0x4800, 6, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), 4, 0, c.x0, c.y0, c.x1, c.y1,
                                              c.flags, c.margin),
              c.result);
  }
}

// A stave whose system or place in the system the engine's model lacks counts as taken at x 0;
// the page's staves are found in the model by their system and their place in it.
TEST_F(EngineViewFillTest, StaveMissingFromTheModelAnswersZero) {
  standardpage();  // the model: system 0 with two staves, system 1 with two
  build();
  const int clef = fxdszsym_storeclassification(60, 380, 80, 440, 80, 300, 30);
  mscript_addemptybar(1, 1);
  MScriptClef c{};
  c.shape = mclef_Treble;
  c.imagerow = 410;
  c.imagecol = 70;
  c.moi = {80, clef};
  mscript_addclef(1, 1, &c);
  engineview_fillfrommodel();
  // The page: two staves in system 0, three in system 1, one in system 2.
  std::vector<stave> staves(6);
  const int16_t systems[] = {0, 0, 1, 1, 1, 2};
  for (size_t k = 0; k < 6; ++k) staves[k].system = systems[k];
  struct Case { const char* what; int i, nStaves, result; } cases[] = {
      {"a stave in the model, nothing there", 0, 6, -1},
      {"system 1's first stave, nothing there", 2, 6, -1},
      {"system 1's second stave holds the clef", 3, 6, 80},
      {"system 1's third stave is not in the model", 4, 6, 0},
      {"system 2 is not in the model", 5, 6, 0},
      {"a stave number beyond the page", 6, 6, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), k.nStaves, k.i, 65, 400, 70, 410,
                                              0, 0),
              k.result);
  }
  // Filled by hand, the view knows no model: a stave without objects holds nothing.
  g_EngineView.clear();
  EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), 6, 5, 65, 400, 70, 410, 0, 0), -1);
}

// The reading switches decide whether notes the engine wrote in the stave below but placed on
// this one, and the engine's multi-bar rests, count on this stave.
TEST_F(EngineViewFillTest, CrossStaffNotesAndMultiBarRestsFollowTheirSwitches) {
  const uint8_t savedCross = readSession.ReadCrossStaffNotes, savedMulti = readSession.UseVendrelForMultiRests;
  EXPECT_EQ(savedCross, 1);  // the program's defaults
  EXPECT_EQ(savedMulti, 0);
  standardpage();
  lnheadpt_init();
  std::vector<stave> staves(4);
  for (int k = 0; k < 4; ++k) staves[size_t(k)].system = int16_t(k / 2);
  struct Case { uint8_t cross, multi; int crossHead, multiRest; } cases[] = {
      {1, 0, 210, -1}, {0, 0, -1, -1}, {1, 1, 210, 420}, {0, 1, -1, 420},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "cross " << int(k.cross) << ", multi " << int(k.multi));
    rebuild();
    const int rest = fxdszsym_storeclassification(380, 60, 420, 70, 40, 100, 15);
    mscript_addemptybar(0, 0);
    MScriptChord r = chordat(400);
    r.notes[0].shape = mshape_MultiBarRest;
    r.notes[0].head = {40, rest};
    addchords(0, 0, {r});
    mscript_addemptybar(0, 1);
    MScriptChord b = chordat(211);  // a chord of stave 1 with its head placed on stave 0
    b.notes[0].head = {2, findhead_storehead(200, 210, 96, 0, 0, 0, 0)};
    b.notes[0].staveoffset = -1;
    addchords(0, 1, {b});
    readSession.ReadCrossStaffNotes = k.cross;
    readSession.UseVendrelForMultiRests = k.multi;
    engineview_fillfrommodel();
    readSession.ReadCrossStaffNotes = savedCross;
    readSession.UseVendrelForMultiRests = savedMulti;
    // Stems skipped: only the heads and rests count.
    EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), 4, 0, 204, 70, 206, 74, 0x800, 0),
              k.crossHead);
    EXPECT_EQ(Vendrel_RectWithinVendrelObject(staves.data(), 4, 0, 390, 62, 392, 64, 0x800, 0),
              k.multiRest);
  }
}

}  // namespace
