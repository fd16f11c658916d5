// Noteheads found on a committed test page against its ground truth: the kind of every expected
// head (from the piece's events), the matching of found heads to expected ones, and the figures
// per head kind and per page kind. Shared by the test-page suite and the vendrelobjects tool.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "training/ObjectPipeline.h"

namespace noteheadscore {

using objectpipeline::Found;
using objectpipeline::Tally;

// Kinds of expected heads. A breve is found as the semibreve it looks like (the finder has no
// breve patterns; the symbol recogniser makes breve heads), so it counts with the semibreve's
// head type.
enum HeadKind { kFilled, kOpen, kWhole, kBreve, kGrace, kCross, kStemless, kHeadKinds };

inline const char* HeadKindName(int k) {
  static const char* names[kHeadKinds] = {"filled", "open", "whole", "breve", "grace", "cross", "stemless"};
  return names[k];
}

// Head types of the finder that are right for an expected kind (-1: any).
inline bool TypeFits(int kind, int type) {
  switch (kind) {
    case kFilled: return type == 0;
    case kOpen: return type == 1;
    case kWhole:
    case kBreve: return type == 2 || type == 3;
    case kGrace: return type == 4;
    default: return true;
  }
}

struct ExpectedHead {
  groundtruth::Box box;
  int kind = kFilled;
  int stave = -1;     // ground-truth stave
  int position = 0;   // staff position, upwards positive
};

inline double CentreX(const groundtruth::Box& b) { return (b.x0 + b.x1) / 2; }
inline double CentreY(const groundtruth::Box& b) { return (b.y0 + b.y1) / 2; }

// The heads of a page with their kinds. A head of a stemmed value with no stem touching it is
// stemless; a drum note's head is a cross (percussion heads).
inline std::vector<ExpectedHead> ExpectedHeads(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music) {
  std::map<int, const groundtruth::Note*> notes;
  for (const groundtruth::Note& n : music.notes) notes[n.id] = &n;
  std::vector<const groundtruth::Box*> stems;
  for (const groundtruth::Symbol& s : truth.symbols)
    if (s.kind == "Stem") stems.push_back(&s.box);
  std::vector<ExpectedHead> heads;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (sym.kind != "NoteHead") continue;
    auto it = notes.find(sym.event);
    if (it == notes.end()) continue;
    const groundtruth::Note& n = *it->second;
    ExpectedHead h;
    h.box = sym.box;
    h.stave = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    try {
      h.position = std::stoi(sym.detail);
    } catch (...) {
      h.position = 0;
    }
    bool stem = false;
    for (const groundtruth::Box* s : stems)
      if (s->x0 <= sym.box.x1 + 2 && s->x1 >= sym.box.x0 - 2 && s->y0 <= sym.box.y1 + 2 && s->y1 >= sym.box.y0 - 2)
        stem = true;
    if (!n.pitched)
      h.kind = kCross;
    else if (n.grace.num != 0)
      h.kind = kGrace;
    else if (n.duration.log >= 1 && !stem)
      h.kind = kStemless;
    else
      h.kind = n.duration.log >= 2 ? kFilled : n.duration.log == 1 ? kOpen : n.duration.log == 0 ? kWhole : kBreve;
    heads.push_back(h);
  }
  return heads;
}

// A found head shows an expected one when its row lies within a third of a spacing of the
// expected head's centre and their columns overlap over half of the narrower.
inline bool HeadMeets(const groundtruth::Box& f, const groundtruth::Box& e, double spacing) {
  if (std::fabs(f.y0 - CentreY(e)) > spacing / 3) return false;
  return objectpipeline::Overlap(f.x0, f.x1, e.x0, e.x1) >= 0.5 * std::min(f.x1 - f.x0, e.x1 - e.x0);
}

// Figures of one page: recall per expected kind (found by a head of any type, and by one of the
// right type), precision of the found heads (meeting any expected head, and one whose kind fits
// the found head's type).
struct HeadScore {
  Tally kinds[kHeadKinds];       // expected side: recall by any head
  Tally typedKinds[kHeadKinds];  // expected side: recall by a head of the right type
  Tally all;                     // found side: precision, any kind
  Tally typed;                   // found side: precision, fitting kind
  std::vector<ExpectedHead> missed;

  void Add(const HeadScore& o) {
    for (int k = 0; k < kHeadKinds; ++k) {
      kinds[k].Add(o.kinds[k]);
      typedKinds[k].Add(o.typedKinds[k]);
    }
    all.Add(o.all);
    typed.Add(o.typed);
  }
};

inline HeadScore ScoreHeads(const groundtruth::PageTruth& truth, const std::vector<ExpectedHead>& expected,
                            const Found& found) {
  HeadScore score;
  const double sp = objectpipeline::TruthSpacing(truth);
  score.all.found = score.typed.found = int(found.heads.size());
  for (const Found::Item& f : found.heads) {
    bool any = false, fits = false;
    for (const ExpectedHead& e : expected)
      if (HeadMeets(f.box, e.box, sp)) {
        any = true;
        if (TypeFits(e.kind, f.type)) fits = true;
      }
    score.all.foundMatched += any;
    score.typed.foundMatched += fits;
  }
  for (const ExpectedHead& e : expected) {
    bool any = false, fits = false;
    for (const Found::Item& f : found.heads)
      if (HeadMeets(f.box, e.box, sp)) {
        any = true;
        if (TypeFits(e.kind, f.type)) fits = true;
      }
    ++score.kinds[e.kind].expected;
    ++score.typedKinds[e.kind].expected;
    score.kinds[e.kind].expectedMatched += any;
    score.typedKinds[e.kind].expectedMatched += fits;
    if (!any) score.missed.push_back(e);
  }
  return score;
}

// Page kinds: clean pages by resolution (grey 8-bit pages apart), degraded pages by variant.
inline std::string PageKind(const groundtruth::PageTruth& truth) {
  if (truth.variant != "clean") return truth.variant;
  std::string kind = "clean-" + std::to_string(truth.dpi);
  if (truth.bits == 8) kind += "-grey";
  return kind;
}

// Why an expected head was missed, as far as the page's own figures tell: its stave was not
// found, or found over other columns (the search lines start two spacings right of the stave's
// left end), it lies beyond the stave's search lines with no ledger line found beside it, or the
// search met it and did not keep it.
inline const char* MissCause(const groundtruth::PageTruth& truth, const ExpectedHead& e, const Found& found) {
  std::vector<int> engineOf = objectpipeline::EngineStaveOf(truth, found);
  if (e.stave < 0 || engineOf[e.stave] < 0) return "stave not found";
  const Found::StaveRows& rows = found.staves[engineOf[e.stave]];
  if (e.box.x0 < rows.left + 2 * rows.spacing || e.box.x1 > rows.right) return "outside the stave's columns";
  if (std::abs(e.position) > 5) {
    for (const Found::Item& l : found.ledgerLines)
      if (l.stave == engineOf[e.stave] && l.box.x0 <= e.box.x1 && l.box.x1 >= e.box.x0 &&
          std::fabs(CentreY(l.box) - CentreY(e.box)) < 0.8 * truth.staves[e.stave].spacing)
        return "not kept";
    return "no ledger line";
  }
  return "not kept";
}

}  // namespace noteheadscore
