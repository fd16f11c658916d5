/*
 * Plans a page purely by trial layouts, in which no records are written. For each indent a private
 * copy of the layout state runs down the page system by system, and each system gets a stretch
 * coefficient by bisection from the same starting state. The layout state is both input and
 * result: what a trial leaves in it shows which music the system took, so states are compared and
 * restored rather than edited. The caller's state is replaced only once the plans of the indents
 * have been weighed against each other.
 */
#include "relayout/PagePlanning.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "records/PageRecord.h"
#include "relayout/LayoutSteps.h"
#include "relayout/SystemLayout.h"

namespace {

bool trial(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* pending, signed char* transpose,
           double width, double coefficient, int16_t* rowHeights, int16_t* rowTops, double* remaining) {
  ++g_RescoreTrialLayouts;
  return layoutSystem(lv, startPos, pending, transpose, nullptr, nullptr, width, coefficient, rowHeights, rowTops,
                      remaining, false);
}

// The stave count starts at 0, which counts as one row here; the upper bound keeps the row copies
// below inside their 13 entries.
int rowsPerSystem() { return std::clamp<int>(g_numStavesPerSystem, 1, kPlanRows); }

}  // namespace

// The first trial, at coefficient 1 on the width less the indent, fixes which music the system
// holds. The later trials use the full width and look for the largest stretch that still ends at
// the same notes.
bool createSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, double width, double indent, double* coefficient, int16_t* rowHeights,
                  int16_t* rowTops, double* remaining) {
  bool pendingStore = false;
  bool* pending = timeSigPending ? timeSigPending : &pendingStore;
  const int rows = rowsPerSystem();
  *remaining = 1000000.0;
  // Every trial changes the state and the pending flag, so both are kept to restart each one from
  // the same place.
  auto s0 = std::make_unique<LayoutVariables>();
  copyLayoutVariables(s0.get(), lv);
  const bool pending0 = *pending;

  *coefficient = 1.0;
  const bool finished = trial(lv, startPos, pending, transpose, width - indent, 1.0, rowHeights, rowTops, remaining);
  auto sref = std::make_unique<LayoutVariables>();
  copyLayoutVariables(sref.get(), lv);

  struct Best {
    double coefficient = 1.0;
    bool pending = false;
    double remaining = 0;
    int16_t heights[kPlanRows] = {};
    int16_t tops[kPlanRows] = {};
  } best;
  auto bestState = std::make_unique<LayoutVariables>();
  auto keepBest = [&]() {
    best.coefficient = *coefficient;
    copyLayoutVariables(bestState.get(), lv);
    best.pending = *pending;
    best.remaining = *remaining;
    std::copy(rowHeights, rowHeights + rows, best.heights);
    std::copy(rowTops, rowTops + rows, best.tops);
  };
  // Keeping the first trial gives the search a result to fall back on when no trial at full width
  // ends at the same notes.
  keepBest();
  double lo = 1.0, hi = 25.0, ceiling = 25.0;
  double previous = *coefficient;
  for (;;) {
    const int32_t cmp = compareNotes(lv, sref.get());
    // A negative result lowers the upper bound, others raise the lower one. From 1 and 25 the next
    // coefficient is 13, then 7 or 19.
    if (cmp < 0) {
      hi = *coefficient;
    } else if (cmp == 0) {
      keepBest();
      lo = *coefficient;
    } else {
      lo = *coefficient;
    }
    *coefficient = (lo + hi) / 2;
    copyLayoutVariables(lv, s0.get());
    *pending = pending0;
    trial(lv, startPos, pending, transpose, width, *coefficient, rowHeights, rowTops, remaining);
    // Rounding finally brings the midpoint onto the upper bound itself. The range then grows by
    // 25, up to 1000, so sparse music can stretch further.
    if (*coefficient == ceiling) {
      ceiling += 25.0;
      if (ceiling > 1000.0) break;
      hi = ceiling;
    } else if (*coefficient == previous) {
      break;
    }
    previous = *coefficient;
    // At most 0.1 units are left and the music is the same: the state and rows of this very trial
    // are the result.
    if (*remaining <= 0.1 && compareNotes(lv, sref.get()) == 0) return finished;
  }
  *coefficient = best.coefficient;
  copyLayoutVariables(lv, bestState.get());
  *pending = best.pending;
  *remaining = best.remaining;
  std::copy(best.heights, best.heights + rows, rowHeights);
  std::copy(best.tops, best.tops + rows, rowTops);
  return finished;
}

bool findBestPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, double width, double indent, SystemPlan* plan, int16_t* rowHeights,
                  int16_t* rowTops) {
  const double dpi = double(openScan.scannedDpi);
  int16_t y = int16_t(g_MarginTop * dpi / 25.4);
  // Page height is stored in fifths of a millimetre: 1485 is 297 mm, and with a 20 mm margin at
  // 300 dpi the bottom is pixel 3271.
  const int16_t bottom = int16_t((openScan.pageHeight / 5.0 - g_MarginBottom) * dpi / 25.4);
  const int rows = rowsPerSystem();
  int i = 0;
  bool finished = false;
  // A system that finds no room overwrites entries past the page's rows.
  int16_t spareHeights[kPlanRows] = {}, spareTops[kPlanRows] = {};
  for (;;) {
    double coefficient = 1.0, remaining = 0;
    int16_t* heights = i + rows <= kPlanRows ? rowHeights + i : spareHeights;
    int16_t* tops = i + rows <= kPlanRows ? rowTops + i : spareTops;
    finished = createSystem(lv, startPos, timeSigPending, transpose, width, indent, &coefficient, heights, tops,
                            &remaining);
    for (int r = 0; r < rows; ++r) y = int16_t(y + heights[r]);
    // A system that passes the bottom is not added, so a first system that is too tall leaves the
    // plan empty.
    if (y > bottom) break;
    plan->push_back({coefficient, remaining});
    i += rows;
    if (finished || i + rows > kMaxPageRows) break;
  }
  return finished;
}

bool calculateCoefficients(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                           signed char* transpose, double width, SystemPlan* plan, int16_t* rowHeights,
                           int16_t* rowTops, uint32_t pageIndex) {
  bool pendingStore = false;
  bool* pending = timeSigPending ? timeSigPending : &pendingStore;
  struct Candidate {
    std::unique_ptr<LayoutVariables> state = std::make_unique<LayoutVariables>();
    bool pending = false;
    bool finished = false;
    int16_t heights[kPlanRows] = {};
    int16_t tops[kPlanRows] = {};
    SystemPlan plan;
  };
  const double pageWidthMm = openScan.pageWidth / 5.0;
  Candidate taken;
  bool anyTaken = false, multiTaken = false;
  int bestUnfilled = 0;
  double bestSpread = 0;
  // The indent stays within a quarter of the page width: for 210 mm that allows 0 to 50 mm, six
  // plans.
  for (int k = 0; k <= 19 && 10.0 * k <= pageWidthMm / 4.0; ++k) {
    Candidate c;
    copyLayoutVariables(c.state.get(), lv);
    c.pending = *pending;
    c.finished = findBestPage(c.state.get(), startPos, &c.pending, transpose, width, 10.0 * k, &c.plan, c.heights,
                              c.tops);
    if (c.plan.empty()) continue;
    const double n = double(c.plan.size());
    int unfilled = 0;
    double sum = 0, squares = 0;
    for (const SystemPlanEntry& e : c.plan) {
      if (e.remaining > 0.1) ++unfilled;
      sum += e.coefficient;
      squares += e.coefficient * e.coefficient;
    }
    const double mean = sum / n;
    // Standard deviation of the coefficients: 2 and 4 give 1. The maximum keeps a tiny negative
    // rounding result out of the root.
    const double spread = std::sqrt(std::max(0.0, (squares - n * mean * mean) / n));
    bool take;
    if (!anyTaken) {
      // A plan of one system has spread 0 and is hard to beat on evenness, so on later pages of
      // one-stave music the first reasonably even plan of several systems replaces it.
      take = true;
    } else if (!multiTaken && g_numStavesPerSystem == 1 && c.plan.size() >= 2 && pageIndex != 0 && spread < 3.759) {
      take = true;
    } else {
      // Fewer unfilled systems count first; the spread only decides between equals.
      take = unfilled < bestUnfilled || (unfilled == bestUnfilled && spread < bestSpread);
    }
    if (!take) continue;
    anyTaken = true;
    bestUnfilled = unfilled;
    bestSpread = spread;
    if (c.plan.size() >= 2) multiTaken = true;
    const bool settled = unfilled == 0 && c.plan.size() >= 2 && spread < 0.25;
    taken = std::move(c);
    if (settled) break;
  }
  if (!anyTaken) {
    plan->clear();
    return false;
  }
  copyLayoutVariables(lv, taken.state.get());
  *pending = taken.pending;
  std::copy(taken.heights, taken.heights + kPlanRows, rowHeights);
  std::copy(taken.tops, taken.tops + kPlanRows, rowTops);
  *plan = taken.plan;
  return taken.finished;
}
