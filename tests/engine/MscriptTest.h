// The manuscript-model suites' fixture: a page of hand-placed staves, the model built on it,
// and everything the model and the engine-object stores hold freed after each case.
#pragma once

#include <string>
#include <vector>

#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/mscript.h"
#include "EngineTest.h"

namespace enginetest {

struct stavespec {
  int system;
  int top;  // pixels
  int spacing;
  int lines;
  bool brace;
};

// The page's staves run from column 50 to 549; the dominant spacing is 16 pixels, so one pixel
// is one output unit (rounded up to even).
class MscriptTest : public StaveTest {
 protected:
  void TearDown() override {
    mscript_tidyup();
    fxdszsym_tidyup();
    findhead_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
  void page(const std::vector<stavespec>& staves, int width = 600, int height = 500) {
    bitmap b(width, height);
    b.set(height - 10, width - 10);
    ASSERT_STREQ(setuppage(b), nullptr);
    findscal_setdominant(16 * 1024);
    for (const stavespec& s : staves) {
      int i = addflatmodel(s.top * 1024, s.spacing * 1024, s.lines, 50, 550, s.system);
      stavelinemodels[i].bracetonext = s.brace ? 1 : 0;
    }
  }
  // Two five-line staves of spacing 16 in system 0 (tops 40 and 140), a five-line stave of
  // spacing 12 (top 300) and a three-line stave of spacing 16 (top 400) in system 1.
  void standardpage() {
    page({{0, 40, 16, 5, false}, {0, 140, 16, 5, false}, {1, 300, 12, 5, false}, {1, 400, 16, 3, false}});
  }
  static void build(const char* path = "page.tif") {
    ASSERT_TRUE(mscript_makeemptyscore("A title"));
    mscript_addpage(path);
  }
  static void rebuild() {
    mscript_tidyup();
    build();
  }
  static std::vector<int> braces(int system) {
    std::vector<int> v;
    const MScriptSystem* s = mscript_getsystem(0, system);
    for (int k = 0; k < s->nofstaves; ++k) v.push_back(s->staves[k].joinedtobelow);
    return v;
  }
  // A crotchet on the middle line with its stem up at the image column, in beam group id.
  static MScriptChord chordat(int column, int beamid = 0) {
    MScriptChord c;
    mscrptio_filldefaultchord(&c);
    c.stemtop = {40, column};
    c.stembottom = {80, column};
    c.beam.id = beamid;
    return c;
  }
  static void addchords(int system, int stave, const std::vector<MScriptChord>& chords) {
    mscript_addbarchords(system, stave, chords.data(), static_cast<int>(chords.size()));
  }
  // A barline at the image column (pixels from the stave's left end 50).
  static void addbarline(int system, int stave, int column, int type = mbarline_Single, bool invented = false) {
    MScriptBarline b{};
    b.type = static_cast<unsigned char>(type);
    b.origcentre = {0, column};
    b.leftlinex = column - 50;
    b.rightlinex = column - 48;
    b.invented = invented;
    mscript_addbarlineset(system, stave, &b, column - 1, column + 3);
  }
  static void addkey(int system, int stave, int column, int key) {
    MScriptKeySig k{};
    k.key = key;
    k.imagerow = 60;
    k.imagecol = column;
    mscript_addkeysig(system, stave, &k);
  }
  static void addclef(int system, int stave, int column) {
    MScriptClef c{};
    c.shape = mclef_Bass;
    c.imagerow = 56;
    c.imagecol = column;
    c.moi = {81, 7};
    c.pitchposn = -2;
    mscript_addclef(system, stave, &c);
  }
};

}  // namespace enginetest
