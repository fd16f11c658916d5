// What page reading and score assembly read of the recognition engine's result for the page
// being read: its systems and staves, the slurs of each system, the dynamics of each stave and the
// boxes of the objects it recognised. The view is filled by whoever runs the engine; empty, it
// holds no systems, slurs, dynamics or objects and every query answers "nothing there".
#pragma once
#include <cstdint>
#include <vector>

#include "records/ReadingRecords.h"

// One slur or tie of the engine: its ends (row = y, column = x) and the signed radius of its arc
// in page pixels; a negative radius puts the arc above its chord.
struct EngineSlur {
  int leftRow = 0, leftColumn = 0;
  int rightRow = 0, rightColumn = 0;
  int radius = 0;
};

// Engine dynamic types read by assembly; 2 and above are dynamics letters.
enum : uint8_t { kDynamicDiminuendo = 0, kDynamicCrescendo = 1 };

struct EngineDynamic {
  uint8_t type = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Kind bit of a grace strip: unlike the other kinds, a strip is tested only when the caller's
// flags hold this bit.
inline constexpr uint32_t kEngineGraceStrip = 0x4000;

// A box the engine recognised something in, on one stave of the page; `kindBit` is the kind's
// bit of the skip flags of `Vendrel_RectWithinVendrelObject`.
// A grace strip (kind kEngineGraceStrip) lies at the beam end of a beamed grace note's stem,
// (left, top) = (right, bottom): the hit test widens it by its margin to the sides where the
// beam goes on and makes it one margin tall towards the head.
struct EngineObjectBox {
  int stave = 0;
  uint32_t kindBit = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool beamLeft = false, beamRight = false;  // grace strips: the beam goes on to that side
  bool headBelow = false;                    // grace strips: the stem points up
};

struct EngineSystem {
  int nStaves = 0;
  std::vector<EngineSlur> slurs;
  std::vector<std::vector<EngineDynamic>> dynamics;  // per stave of the system
  // Per stave of the system: its barlines run on into the stave below (most of those inside the
  // system, the line at the system's left end left out), as a piano's two staves are joined.
  std::vector<uint8_t> barlinesJoinBelow;
};

struct EngineView {
  std::vector<EngineSystem> systems;
  std::vector<EngineObjectBox> objects;
  // Set when the view was filled from the engine's model: from then on its systems and staves
  // are the model's, and a stave of the page the model lacks is one the engine has taken.
  // A view filled by hand numbers its objects' staves as the page does.
  bool fromModel = false;
  void clear() {
    systems.clear();
    objects.clear();
    fromModel = false;
  }
};

// The engine's result for the page being read.
inline EngineView g_EngineView;

// Fills the view from page 0 of the engine's manuscript model: each system's staves, its slurs
// and ties (image ends and radius), each stave's dynamics, and the boxes of the objects the
// engine recognised on each stave, in the order the hit test below examines them. Call it while
// the model is valid: after the engine has read the page and before its tidy-up.
void engineview_fillfrommodel();

// The view's own counts, under names of their own: the engine's model has accessors of the same
// kind (Code/Vendrel/mscript.h) with other arguments and records.
int engineview_nofsystems(int page);
int engineview_nofstavesinsystem(int page, int system);
int engineview_nofslursinsystem(int system);
const EngineSlur* engineview_getslur(int system, int i);
int engineview_nofdynamicsinstave(int system, int stave);
const EngineDynamic* engineview_getdynamic(int system, int stave, int i);

// −1 when no engine object of stave i whose kind is not among the skip flags overlaps the
// rectangle (edges as the engine's boxes count them), else the right edge (at least 0) of the
// first one found; a grace strip (only with kEngineGraceStrip among the flags, widened by the
// margin) reports its stem end's x. 0 when the view was filled from a model that lacks the
// stave's system or its stave, so that no search is made on such a stave.
int Vendrel_RectWithinVendrelObject(const stave* staves, int nStaves, int i, int x0, int y0,
                                    int x1, int y1, uint32_t skipFlags, int margin);
