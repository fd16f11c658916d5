// Planning a page of the re-laid-out score on a copy of the layout state: for each system the
// stretch coefficient that makes its music fill the line (a bisection over trial layouts), the
// systems that fit the page, and the indent (how much shorter than the line the bars are chosen
// for) that gives the most even page.
#pragma once
#include <cstdint>
#include <vector>

#include "relayout/RelayoutState.h"

// The most stave rows on one page, and the row entries a plan fills.
constexpr int kMaxPageRows = 12;
constexpr int kPlanRows = 13;

struct SystemPlanEntry {
  double coefficient = 1.0;  // stretch of the duration-proportional spacing
  double remaining = 0;      // room left at the line's end, layout units
};
using SystemPlan = std::vector<SystemPlanEntry>;

// One system in trial mode: lv after it, the coefficient found, the room left and the system's row
// entries. True when the system ends the music.
bool createSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, double width, double indent, double* coefficient, int16_t* rowHeights,
                  int16_t* rowTops, double* remaining);
// Appends the systems of one page to plan, fills their row entries and moves lv past them; the
// music-finished result of the last system laid out.
bool findBestPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, double width, double indent, SystemPlan* plan, int16_t* rowHeights,
                  int16_t* rowTops);
// Plans a page over several indents and keeps the most even plan; its music-finished result
// (false, with an empty plan and nothing changed, when no indent gave a system).
bool calculateCoefficients(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                           signed char* transpose, double width, SystemPlan* plan, int16_t* rowHeights,
                           int16_t* rowTops, uint32_t pageIndex);

// Trial layouts run since the count was last cleared (for measuring the planning).
inline uint64_t g_RescoreTrialLayouts = 0;
