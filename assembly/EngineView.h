// What score assembly reads of the recognition engine's result for the page being read: its
// systems and staves, the slurs of each system, the dynamics of each stave and the boxes of the
// objects it recognised. The view is filled by whoever runs the engine; empty, it holds no
// systems, slurs, dynamics or objects and every query answers "nothing there".
#pragma once
#include <cstdint>
#include <vector>

#include "records/ReadingRecords.h"

// One slur or tie of the engine: its ends (row = y, column = x) and the signed radius of its arc
// in page pixels; a negative radius puts the arc above its chord.
struct MScriptSlurEtc {
  int leftRow = 0, leftColumn = 0;
  int rightRow = 0, rightColumn = 0;
  int radius = 0;
};

// Engine dynamic types read by assembly; 2 and above are dynamics letters.
enum : uint8_t { kDynamicDiminuendo = 0, kDynamicCrescendo = 1 };

struct MScriptDynamic {
  uint8_t type = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A box the engine recognised something in, on one stave of the page; `kindBit` is the kind's
// bit of the skip flags of `Vendrel_RectWithinVendrelObject`.
struct EngineObjectBox {
  int stave = 0;
  uint32_t kindBit = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct EngineSystem {
  int nStaves = 0;
  std::vector<MScriptSlurEtc> slurs;
  std::vector<std::vector<MScriptDynamic>> dynamics;  // per stave of the system
};

struct EngineView {
  std::vector<EngineSystem> systems;
  std::vector<EngineObjectBox> objects;
  void clear() {
    systems.clear();
    objects.clear();
  }
};

// The engine's result for the page being read.
inline EngineView g_EngineView;

// The view's own counts; the engine's model answers mscript_nofsystems and
// mscript_nofstavesinsystem itself (Code/Vendrel/mscript.h).
int engineview_nofsystems(int page);
int engineview_nofstavesinsystem(int page, int system);
int mscript_nofslursinsystem(int system);
const MScriptSlurEtc* mscript_getslur(int system, int i);
int mscript_nofdynamicsinstave(int system, int stave);
const MScriptDynamic* mscript_getdynamic(int system, int stave, int i);

// −1 when no engine object of stave i whose kind is not among the skip flags overlaps the
// rectangle (edges as the engine's boxes count them), else the right edge of the first one found.
int Vendrel_RectWithinVendrelObject(const stave* staves, int nStaves, int i, int x0, int y0,
                                    int x1, int y1, uint32_t skipFlags, int margin);
