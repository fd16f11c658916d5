#include "reading/EngineView.h"

#include <algorithm>
#include <climits>

#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/stavequery.h"
#include "platform/Choices.h"
#include "reading/StaveGeometry.h"
#include "records/ReadingSession.h"

namespace {
const EngineSystem* systemAt(int system) {
  if (system < 0 || system >= int(g_EngineView.systems.size())) return nullptr;
  return &g_EngineView.systems[size_t(system)];
}

// Kind bits of the objects, as the skip flags of Vendrel_RectWithinVendrelObject name them.
enum : uint32_t {
  kHead = 0x001, kRest = 0x002, kClef = 0x004, kKey = 0x008, kBarline = 0x010, kTime = 0x020,
  kDynamic = 0x040, kSyllable = 0x100, kFlowControl = 0x200, kFloating = 0x400, kStem = 0x800,
  kAccidental = 0x1000, kArticulation = 0x2000,
};

// A barline counts in x only: its box reaches over every row.
constexpr int kAllRows = 1 << 30;

void addBox(int stave, uint32_t kind, const geombox& b) {
  if (b.left == INT_MIN) return;  // the engine has no box for the object
  g_EngineView.objects.push_back({stave, kind, b.left, b.top, b.right, b.bottom});
}
void addObject(int stave, uint32_t kind, const MusicObjectIndex& moi) {
  if (moi.type < 0) return;
  addBox(stave, kind, mscript_getbboxfrommoi(moi.type, moi.index));
}

// A beamed grace note's strip at the beam end of its stem: the upper end when the stem points
// up, else the lower one.
void addGraceStrip(int stave, const MScriptChord& c) {
  if (c.beam.nofleft <= 0 && c.beam.nofright <= 0) return;
  const bool upperIsTop = c.stemtop.r <= c.stembottom.r;
  const MScriptPoint& end = (c.stemup != 0) == upperIsTop ? c.stemtop : c.stembottom;
  EngineObjectBox o{stave, kEngineGraceStrip, end.c, end.r, end.c, end.r};
  o.beamLeft = c.beam.nofleft > 0;
  o.beamRight = c.beam.nofright > 0;
  o.headBelow = c.stemup != 0;
  g_EngineView.objects.push_back(o);
}

// The chord's stem, the heads and rests it places on the stave `offset` staves from its own,
// the strips of its beamed grace notes, their accidentals, and the chord's articulations.
void addChord(int stave, const MScriptChord& c, int offset) {
  bool placed = false;
  for (int j = 0; j < c.nofnotes && j < mscrptio_maxnotesinchord; ++j)
    placed = placed || c.notes[j].staveoffset == offset;
  if (!placed) return;
  addBox(stave, kStem,
         {std::min(c.stemtop.c, c.stembottom.c), std::min(c.stemtop.r, c.stembottom.r),
          std::max(c.stemtop.c, c.stembottom.c), std::max(c.stemtop.r, c.stembottom.r)});
  for (int j = 0; j < c.nofnotes && j < mscrptio_maxnotesinchord; ++j) {
    const MScriptNote& n = c.notes[j];
    if (n.staveoffset != offset) continue;
    if (n.shape == mshape_BreveRest || n.shape > mshape_MultiBarRest) continue;
    if (n.shape < mshape_BreveRest) {
      addObject(stave, kHead, n.head);
    } else if (n.shape < mshape_MultiBarRest || readSession.UseVendrelForMultiRests) {
      addObject(stave, kRest, n.head);
    }
    if (n.shape == mshape_Grace) addGraceStrip(stave, c);
    if (n.accidmoi.type >= 0) {
      geombox a = mscript_getbboxfrommoi(n.accidmoi.type, n.accidmoi.index);
      if (a.left != INT_MIN) {
        // The first accidental reaches half its height further up and down.
        const int half = (a.bottom - a.top) / 2;
        a.top -= half;
        a.bottom += half;
      }
      addBox(stave, kAccidental, a);
    }
    addObject(stave, kAccidental, n.accidmoi2);
  }
  for (int e = 0; e < c.nofexpressions && e < mscrptio_maxexpressions; ++e)
    addObject(stave, kArticulation, c.expressions[e]);
}

// Everything the engine recognised on stave k of system y, page-wide stave `stave`.
void addStaveObjects(int y, int k, int nStaves, int stave) {
  for (int nb = k - 1; nb <= k + 1; ++nb) {
    if (nb < 0 || nb >= nStaves || (nb != k && !readSession.ReadCrossStaffNotes)) continue;
    const int offset = k - nb;
    for (int b = 0; b < mscript_nofbarsinstave(0, y, nb); ++b) {
      const MScriptBar* bar = mscript_getbar(0, y, nb, b);
      for (int i = 0; i < bar->nofsymbols; ++i)
        if (bar->symbols[i].tag == msym_chord) addChord(stave, bar->symbols[i].chord, offset);
      if (nb != k) continue;
      for (int i = 0; i < bar->nofsymbols; ++i)
        if (bar->symbols[i].tag == msym_clef) addObject(stave, kClef, bar->symbols[i].clef.moi);
      for (int i = 0; i < bar->nofsymbols; ++i)
        if (bar->symbols[i].tag == msym_keysig)
          addObject(stave, kKey, bar->symbols[i].keysig.moi);
      if (bar->nofsymbols > 0 && bar->symbols[bar->nofsymbols - 1].tag == msym_barline) {
        const MScriptBarline& l = bar->symbols[bar->nofsymbols - 1].barline;
        if (!l.invented)
          addBox(stave, kBarline, {l.leftimagecol, -kAllRows, l.rightimagecol, kAllRows});
      }
      for (int i = 0; i < bar->nofsymbols; ++i)
        if (bar->symbols[i].tag == msym_timesig) {
          addObject(stave, kTime, bar->symbols[i].timesig.moi);
          break;
        }
    }
  }
  for (int i = 0; i < mscript_nofdynamicsinstave(0, y, k); ++i)
    addBox(stave, kDynamic, mscript_getdynamic(0, y, k, i).box);
  for (int l = 0; l < mscript_noflyriclines(0, y, k); ++l)
    for (int e = 0; e < mscript_noflyricelements(0, y, k, l); ++e)
      addBox(stave, kSyllable, mscript_getlyricelement(0, y, k, l, e).box);
  for (int i = 0; i < mscript_nofflowcontrolsinstave(0, y, k); ++i)
    addBox(stave, kFlowControl, mscript_getflowcontrol(0, y, k, i).box);
  for (int i = 0; i < mscript_noffloatingsymbolsinstave(0, y, k); ++i)
    addBox(stave, kFloating, mscript_getfloatingsymbol(0, y, k, i).box);
}

// Whether the barlines of stave k of system y run on into the stave below: more than half of
// those that stand clear of the system's left end (where one line joins every stave of the
// system) have a barline below them.
bool barlinesJoinBelow(int y, int k) {
  if (k + 1 >= findstav_systemsize(y)) return false;
  const int pageStave = findstav_stavefromsys(y, k);
  const int systemLeft = findstav_systemposition(y).topleft.p2;
  const int clear = findstav_spacingforstave(pageStave) / 1024;
  int count = 0, joined = 0;
  for (int i = 0; i < findbarl_nofbarlines(); ++i) {
    if (findbarl_getstave(i) != pageStave || findbarl_getleft(i) <= systemLeft + clear) continue;
    ++count;
    if (findbarl_getbelow(i) >= 0) ++joined;
  }
  return 2 * joined > count;
}

}  // namespace

void engineview_fillfrommodel() {
  g_EngineView.clear();
  g_EngineView.fromModel = true;
  int stave = 0;  // page-wide number of the system's first stave
  for (int y = 0; y < mscript_nofsystems(0); ++y) {
    EngineSystem es;
    es.nStaves = mscript_nofstavesinsystem(0, y);
    for (int n = 0; n < mscript_nofslursinsystem(0, y); ++n) {
      const MScriptSlurEtc s = mscript_getslur(0, y, n);
      es.slurs.push_back({s.leftimagept.r, s.leftimagept.c, s.rightimagept.r, s.rightimagept.c,
                          s.imageradius});
    }
    es.dynamics.resize(size_t(std::max(es.nStaves, 0)));
    for (int k = 0; k < es.nStaves; ++k)
      for (int i = 0; i < mscript_nofdynamicsinstave(0, y, k); ++i) {
        const MScriptDynamic d = mscript_getdynamic(0, y, k, i);
        es.dynamics[size_t(k)].push_back(
            {uint8_t(d.type), d.box.left, d.box.top, d.box.right, d.box.bottom});
      }
    for (int k = 0; k < es.nStaves; ++k) addStaveObjects(y, k, es.nStaves, stave + k);
    for (int k = 0; k < es.nStaves; ++k) es.barlinesJoinBelow.push_back(barlinesJoinBelow(y, k));
    stave += es.nStaves;
    g_EngineView.systems.push_back(std::move(es));
  }
}

int engineview_nofsystems(int) { return int(g_EngineView.systems.size()); }

int engineview_nofstavesinsystem(int, int system) {
  const EngineSystem* s = systemAt(system);
  return s ? s->nStaves : 0;
}

int engineview_nofslursinsystem(int system) {
  const EngineSystem* s = systemAt(system);
  return s ? int(s->slurs.size()) : 0;
}

const EngineSlur* engineview_getslur(int system, int i) {
  const EngineSystem* s = systemAt(system);
  if (!s || i < 0 || i >= int(s->slurs.size())) return nullptr;
  return &s->slurs[size_t(i)];
}

int engineview_nofdynamicsinstave(int system, int stave) {
  const EngineSystem* s = systemAt(system);
  if (!s || stave < 0 || stave >= int(s->dynamics.size())) return 0;
  return int(s->dynamics[size_t(stave)].size());
}

const EngineDynamic* engineview_getdynamic(int system, int stave, int i) {
  const EngineSystem* s = systemAt(system);
  if (!s || stave < 0 || stave >= int(s->dynamics.size())) return nullptr;
  const auto& d = s->dynamics[size_t(stave)];
  if (i < 0 || i >= int(d.size())) return nullptr;
  return &d[size_t(i)];
}

int Vendrel_RectWithinVendrelObject(const stave* staves, int nStaves, int i, int x0, int y0,
                                    int x1, int y1, uint32_t skipFlags, int margin) {
  // The view's number of the stave: filled from the model, the staves of the page's system
  // counted in the model's systems before it; filled by hand, the page's own number.
  int target = i;
  if (g_EngineView.fromModel) {
    if (!staves || i < 0 || i >= nStaves) return 0;
    const EngineSystem* s = systemAt(staves[i].system);
    const int k = getStaveInSystemFromAbsoluteStave(staves, nStaves, unsigned(i));
    if (!s || k >= s->nStaves) return 0;
    target = k;
    for (int y = 0; y < staves[i].system; ++y) target += g_EngineView.systems[size_t(y)].nStaves;
  }
  const auto overlaps = [&](int left, int top, int right, int bottom) {
    return x0 < right && left <= x1 && y0 < bottom && top <= y1;
  };
  for (const EngineObjectBox& o : g_EngineView.objects) {
    if (o.stave != target) continue;
    if (o.kindBit == kEngineGraceStrip) {
      if (!(skipFlags & kEngineGraceStrip)) continue;
      const int l = o.left - (o.beamLeft ? margin : 0), r = o.right + (o.beamRight ? margin : 0);
      const int t = o.headBelow ? o.top : o.top - margin;
      const int b = o.headBelow ? o.bottom + margin : o.bottom;
      if (overlaps(l, t, r, b)) return std::max(0, o.left);
      continue;
    }
    if (o.kindBit & skipFlags) continue;
    if (overlaps(o.left, o.top, o.right, o.bottom)) return std::max(0, o.right);
  }
  return -1;
}
