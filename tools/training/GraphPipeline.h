// The whole reading of a page's objects up to the resolved hypothesis graph, shared by the
// vendrelgraph developer tool and the graph test-page suite: the line-and-head finders, graph
// building, the first needs-deletion pass, the erase-copy step, fixed-size symbol recognition,
// symbol joints and key signatures, overlap removal, reject removal and two-voice splitting.
//
// The objects of each kind are collected twice: as the finders and the recogniser offer them
// (before resolution) and as the graph keeps them (after), and each set is matched against the
// page's ground truth kind by kind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Code/Vendrel/ambigres.h"
#include "Code/Vendrel/fssrecog.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/makemocg.h"
#include "Code/Vendrel/mocgcalc.h"
#include "Code/Vendrel/mocgraph.h"
#include "training/ObjectPipeline.h"

namespace graphpipeline {

using objectpipeline::Found;
using objectpipeline::Tally;

enum Kind {
  kHeads,
  kStems,
  kBeams,
  kFlags,
  kRests,
  kAccidentals,
  kClefs,
  kKeySignatures,
  kTimeSignatures,
  kDots,
  kBarlines,
  kSlurs,
  kDynamics,
  kArticulations,
  kKinds
};

inline const char* KindName(int k) {
  static const char* names[kKinds] = {"noteheads",       "stems",    "beams",      "flags",      "rests",
                                      "accidentals",     "clefs",    "key-signatures", "time-signatures",
                                      "dots",            "barlines", "slurs-ties", "dynamics",   "articulations"};
  return names[k];
}

// The kind of a graph object type, or -1 for the kinds not scored (ledger lines, text, ...).
inline int KindOfType(int type) {
  switch (type) {
    case 1: return kStems;
    case 2: return kHeads;
    case 3: return kBeams;
    case 5: return kSlurs;
    case 6: return kBarlines;
    default: break;
  }
  if (mocgcalc_typeisflag(type)) return kFlags;
  if (mocgcalc_typeisarest(type)) return kRests;
  if (mocgcalc_typeisaccidental(type)) return kAccidentals;
  if (mocgcalc_typeisclef(type)) return kClefs;
  if (mocgcalc_typeiskeysig(type)) return kKeySignatures;
  if (mocgcalc_typeistimesig(type)) return kTimeSignatures;
  if (type == 150) return kDots;
  if (type >= 300 && type <= 316) return kDynamics;
  if (mocgcalc_typeisexpression(type)) return kArticulations;
  return -1;
}

// The box (page pixels, x1 and y1 exclusive) of an object of the graph.
inline groundtruth::Box BoxOf(int type, int index) {
  using objectpipeline::MakeBox;
  switch (type) {
    case 1: {
      geompoint t = findstem_gettop(index), b = findstem_getbottom(index);
      return MakeBox(std::min(t.p2, b.p2), t.p1, std::max(t.p2, b.p2) + 1, b.p1 + 1);
    }
    case 2:
      return MakeBox(findhead_getleftposn(index), findhead_getrposn(index), findhead_getrightposn(index),
                     findhead_getrposn(index) + 1);
    case 3: {
      geompoint l = findbeam_getleftend(index), r = findbeam_getrightend(index);
      double half = findbeam_getthickness(index) / 2048.0;
      return MakeBox(l.p2, std::min(l.p1, r.p1) - half, r.p2, std::max(l.p1, r.p1) + half + 1);
    }
    case 5: {
      const slurmodel* m = findslur_get(index);
      return MakeBox(m->leftcol, m->minrow, m->rightcol + 1, m->maxrow);
    }
    case 6: {
      geompoint top = findbarl_gettop(index), bottom = findbarl_getbottom(index);
      return MakeBox(findbarl_getleft(index), top.p1, findbarl_getright(index), bottom.p1 + 1);
    }
    default: {
      int box[4];
      fxdszsym_getboxofsymbol(index, box);
      return MakeBox(box[0], box[1], box[2], box[3]);
    }
  }
}

struct Object {
  int kind;
  groundtruth::Box box;
};

struct GraphRun {
  objectpipeline::RunResult run;
  int vertices = 0;      // line-and-head and text vertices when the joints were to be made
  bool capped = false;   // more than the graph's limit: no line-and-head joints or overlaps
  std::vector<Object> before, after;
};

inline void CollectVertices(std::vector<Object>& out) {
  struct sink {
    std::vector<Object>* out;
  } s{&out};
  mocgraph_visitvertices(
      [](mocvertex* v, void* d) {
        int kind = KindOfType(v->type);
        if (kind >= 0) static_cast<sink*>(d)->out->push_back(Object{kind, BoxOf(v->type, v->index)});
      },
      &s);
}

// Runs the page's reading up to the resolved graph. The engine is tidied up before and after.
inline GraphRun RunGraph(const objectpipeline::EnginePage& page) {
  GraphRun g;
  objectpipeline::RunResult& result = g.run;
  vendreltidyup();
  result.tag = objectpipeline::StartEngine();
  if (result.tag == nullptr)
    result.tag = objectpipeline::HandOverPage(page);
  if (result.tag != nullptr) {
    result.failedStep = "set-up";
    vendreltidyup();
    return g;
  }
  auto start = std::chrono::steady_clock::now();
  auto lap = [&](const char* name) {
    auto now = std::chrono::steady_clock::now();
    result.times.emplace_back(name, std::chrono::duration<double, std::milli>(now - start).count());
    start = now;
  };
  result.staveResult = VendrelFindFiveLineStaves(true, nullptr, nullptr);
  lap("VendrelFindFiveLineStaves");
  if (result.staveResult != 0) {
    vendreltidyup();
    return g;
  }
  std::vector<objectpipeline::Step> steps;
  for (const objectpipeline::Step& s : objectpipeline::AfterStavesSteps()) {
    if (std::string(s.name) == "onebpp_makecopyofimage") break;
    steps.push_back(s);
  }
  static GraphRun* current;
  current = &g;
  const std::vector<objectpipeline::Step> graphsteps = {
      {"makemocg_addlnhinterps",
       [] {
         makemocg_addlnhinterps();
         current->vertices = mocgraph_nofvertices();
         current->capped = current->vertices > makemocg_maxvertices;
         CollectVertices(current->before);
       }},
      {"ambigres_needsdeletion", [] { ambigres_needsdeletion(true); }},
      {"onebpp_makecopyofimage", onebpp_makecopyofimage},
      {"findstav_erasestaves", findstav_erasestaves},
      {"ambigres_copyeraseoflnh", ambigres_copyeraseoflnh},
      {"concmpts_init", concmpts_init},
      {"concmpts_findall", [] { concmpts_findall(1000, 900, 1600); }},
      {"onebpp_restorecopyofimage", onebpp_restorecopyofimage},
      {"fssrecog_find", fssrecog_find},
      {"makemocg_addfssedges", makemocg_addfssedges},
      {"makemocg_dokeysignatures",
       [] {
         makemocg_dokeysignatures();
         for (int i = 0; i < fxdszsym_nofsymbols(); ++i) {
           if (fxdszsym_shapesisdeleted(i)) continue;
           int type = fxdszsym_gettypeofsymbol(i);
           int kind = KindOfType(type);
           if (kind >= 0) current->before.push_back(Object{kind, BoxOf(type, i)});
         }
       }},
      {"ambigres_overlapremoval", [] { ambigres_overlapremoval(true); }},
      {"ambigres_rejectremoval", ambigres_rejectremoval},
      {"ambigres_fixtwovoiceclumps", ambigres_fixtwovoiceclumps},
      {"collect", [] { CollectVertices(current->after); }},
  };
  steps.insert(steps.end(), graphsteps.begin(), graphsteps.end());
  for (const objectpipeline::Step& step : steps) {
    result.tag = environ_guard(step.run);
    lap(step.name);
    if (result.tag != nullptr) {
      result.failedStep = step.name;
      break;
    }
  }
  vendreltidyup();
  return g;
}

struct Score {
  Tally kinds[kKinds];
};

// The ground-truth boxes of each kind.
inline std::vector<groundtruth::Box> Expected(const groundtruth::PageTruth& truth, int kind) {
  using objectpipeline::SymbolBoxes;
  switch (kind) {
    case kHeads: return SymbolBoxes(truth, {"NoteHead"});
    case kStems: return SymbolBoxes(truth, {"Stem"});
    case kBeams: return SymbolBoxes(truth, {"Beam"});
    case kFlags: return SymbolBoxes(truth, {"Flag"});
    case kRests: return SymbolBoxes(truth, {"Rest"});
    case kAccidentals: return SymbolBoxes(truth, {"Accidental"});
    case kClefs: return SymbolBoxes(truth, {"Clef"});
    case kKeySignatures: {
      std::vector<groundtruth::Box> boxes;
      for (const groundtruth::Symbol& s : truth.symbols)
        if (s.kind == "KeySignature" && !s.detail.empty()) boxes.push_back(s.box);
      return boxes;
    }
    case kTimeSignatures: return SymbolBoxes(truth, {"TimeSignature"});
    case kDots: return SymbolBoxes(truth, {"Dots"});
    case kBarlines: {
      std::vector<groundtruth::Box> boxes;
      for (const groundtruth::Barline& b : truth.bars)
        if (b.kind == "BarLine") boxes.push_back(b.box);
      return boxes;
    }
    case kSlurs: return SymbolBoxes(truth, {"Slur", "Tie"});
    case kDynamics: return SymbolBoxes(truth, {"DynamicText"});
    case kArticulations: return SymbolBoxes(truth, {"Script"});
    default: return {};
  }
}

// How a found box must meet an expected one, per kind (sp: the page's spacing).
inline objectpipeline::Rule RuleOf(int kind, double sp) {
  switch (kind) {
    case kHeads: return {0.3 * sp, 0.5, 0.0};
    case kStems: return {std::max(1.5, 0.15 * sp), 0.5, 0.5};
    case kBarlines: return {std::max(2.0, 0.2 * sp), 0.0, 0.5};
    case kSlurs: return {0.25 * sp, 0.5, 0.0};
    default: return {std::max(2.0, 0.25 * sp), 0.5, 0.5};
  }
}

inline Score ScoreObjects(const groundtruth::PageTruth& truth, const std::vector<Object>& objects) {
  Score score;
  const double sp = objectpipeline::TruthSpacing(truth);
  for (int k = 0; k < kKinds; ++k) {
    std::vector<Found::Item> items;
    for (const Object& o : objects)
      if (o.kind == k) {
        Found::Item it;
        it.box = o.box;
        items.push_back(it);
      }
    const objectpipeline::Rule rule = RuleOf(k, sp);
    std::vector<groundtruth::Box> extra;
    if (k == kBarlines) extra = objectpipeline::SymbolBoxes(truth, {"SystemStartBar"});
    score.kinds[k] = objectpipeline::MatchBoxes(
        items, Expected(truth, k), extra,
        [&](const Found::Item& f, const groundtruth::Box& e, int) { return objectpipeline::Meets(f.box, e, rule); });
  }
  return score;
}

}  // namespace graphpipeline
