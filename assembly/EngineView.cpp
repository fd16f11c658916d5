/*
 * Answers score assembly's questions about the engine's result by reading the shared g_EngineView,
 * which must be filled beforehand. Each query checks its indices first, so a bad system, stave or
 * item gives 0 or null, just as an empty view does. The pointers handed out point into the view's
 * vectors and last only until it is cleared or refilled.
 */
#include "assembly/EngineView.h"

#include <algorithm>

namespace {
const EngineSystem* systemAt(int system) {
  if (system < 0 || system >= int(g_EngineView.systems.size())) return nullptr;
  return &g_EngineView.systems[size_t(system)];
}
}  // namespace

int engineview_nofsystems(int) { return int(g_EngineView.systems.size()); }

int engineview_nofstavesinsystem(int, int system) {
  const EngineSystem* s = systemAt(system);
  return s ? s->nStaves : 0;
}

int mscript_nofslursinsystem(int system) {
  const EngineSystem* s = systemAt(system);
  return s ? int(s->slurs.size()) : 0;
}

const MScriptSlurEtc* mscript_getslur(int system, int i) {
  const EngineSystem* s = systemAt(system);
  if (!s || i < 0 || i >= int(s->slurs.size())) return nullptr;
  return &s->slurs[size_t(i)];
}

int mscript_nofdynamicsinstave(int system, int stave) {
  const EngineSystem* s = systemAt(system);
  if (!s || stave < 0 || stave >= int(s->dynamics.size())) return 0;
  return int(s->dynamics[size_t(stave)].size());
}

const MScriptDynamic* mscript_getdynamic(int system, int stave, int i) {
  const EngineSystem* s = systemAt(system);
  if (!s || stave < 0 || stave >= int(s->dynamics.size())) return nullptr;
  const auto& d = s->dynamics[size_t(stave)];
  if (i < 0 || i >= int(d.size())) return nullptr;
  return &d[size_t(i)];
}

// The margin widens each box sideways only. With margin 2, a box from 10 to 20 is hit by x0 = 21
// but not by x0 = 22. Clamping the result to 0 keeps a hit apart from the -1 of no hit.
int Vendrel_RectWithinVendrelObject(const stave*, int, int i, int x0, int y0, int x1, int y1,
                                    uint32_t skipFlags, int margin) {
  for (const EngineObjectBox& o : g_EngineView.objects) {
    if (o.stave != i || (o.kindBit & skipFlags)) continue;
    const int l = o.left - margin, r = o.right + margin;
    if (x0 < r && l <= x1 && y0 < o.bottom && o.top <= y1) return std::max(0, o.right);
  }
  return -1;
}
