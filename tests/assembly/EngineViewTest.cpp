// The engine view filled from a manuscript model built by hand with the engine's own builders:
// systems, slurs, dynamics and the object boxes in the order the hit test examines them.
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "assembly/EngineView.h"
#include "engine/MscriptTest.h"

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

}  // namespace
