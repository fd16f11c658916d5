// The handwriting-style dialog (DLOG 186: choose the style reading uses; New, Edit, Delete) and
// the style edit dialog (DLOG 187: a style's name and its options object type by object type).
// Both show a mock-up: a short example of handwritten music drawn, anti-aliased, with shapes
// that follow the style's options.
//
// While the edit dialog is open the style dialog's Edit, New and Delete are disabled, so that
// Apply and Cancel always meet the style they were opened for; closing the style dialog cancels
// the edit dialog.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "dialogs/HNPStyle.h"
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"

constexpr int kHNPStyleDialog = 186;
constexpr int kHNPStyleEditDialog = 187;
// The menus of the style pop-up and of the object-type pop-up.
constexpr int kHNPStyleMenu = 186;
constexpr int kHNPObjectTypeMenu = 187;
// The delete question and the first of the nine object-type names.
constexpr int kMsgDeleteStyle = 1255;
constexpr int kMsgObjectTypeNames = 766;

// One option cell of the options area, in the area's coordinates: its rectangle, its row (one per
// option group) and its state (0 not chosen, 1 a chosen preset whose options are not all chosen,
// 2 chosen). Filled while the options are drawn, one record per option of the type shown.
struct HNPStyleOptionCell {
  int16_t top, left, bottom, right;
  int16_t row;
  uint8_t state;
};
extern std::vector<HNPStyleOptionCell> g_HNPStyleOptionRedrawInfo;

// What the mock-up's shapes follow, set from a style's options of types 1-8 in order.
struct HNPMockUpParameters {
  double density = 1, strokeWidth = 1;
  bool twoParts = true;
  double beamBow = 0, beamThickness = 2, beamedStemSlant = 0, beamGap = 6, shortBeamTail = 10, beamedStemLength = 1,
         beamFitOffset = 0;
  int mostBeams = 5;
  double stemLength = 1, stemSlant = 0, tailLength = 16;
  int mostTails = 5;
  int headFlags = 1;  // bit 0 bulb heads, bit 1 oblique heads
  bool severalHeads = true;
  double detachedHeadGap = 0, detachedHeadSize = 1;
  bool offsideBulbHeads = false;
  double bulbHeadProminence = 1, bulbHeadSlant = 0.3, minimSize = 1, headOutlierOffset = 0, attachedSolidHeadWidth = 1,
         legerSolidHeadWidth = 1, blockRestWidth = 1, blockRestHeight = 1;
  bool tailedCrotchetRest = false;
  double tailedRestSize = 1, tailedRestSlant = 0;
  bool accidentalAbutsStem = false;
  double accidentalWidth = 1, accidentalHeight = 1, accidentalMisplacement = 0, accidentalRange = 0;
  double legerEndClearance = 1, legerSpread = 1, legerRoughness = 0, legerWidth = 1, legerThickness = 1;
};
HNPMockUpParameters HNPStyle_MockUpParameters(const HNPStyle_Style& style);

// The y of stave position `position` (half-spacing steps; 12 the top line, 20 the bottom line).
double lineYCoord(int position, double top, double spacing, double legerSpread, double extra);
// Each point becomes (sx·x + dx, sy·y + dy).
struct HNPPoint {
  double x, y;
};
void translateAndScalePoints(const HNPPoint* source, HNPPoint* destination, int count, double dx, double dy, double sx,
                             double sy);

// The mock-up (item 7 of the style dialog, item 5 of the edit dialog) and the options area (item
// 7 of the edit dialog). Coordinates are the window's.
void HNPStyle_DrawMockUp(WindowRef window, const HNPStyle_Style& style);
void HNPStyle_RedrawMockUp(WindowRef window);
bool HNPStyle_WithinMockUp(WindowRef window, int x, int y);
void HNPStyle_HandleMockUpClick(WindowRef window, int x, int y);
void HNPStyle_DrawObjectOptions(WindowRef window, const HNPStyle_Style& style, int type);
void HNPStyle_RedrawObjectOptions(WindowRef window);
bool HNPStyle_WithinObjectOptions(WindowRef window, int x, int y);
void HNPStyle_HandleObjectOptionsClick(WindowRef window, int x, int y, HNPStyle_Style& style, int type);

namespace dlg {
void OpenHNPStyleDlg();
}  // namespace dlg
void OpenHNPStyleEditDlg();
OSStatus HNPStyleDlgProc(EventHandlerCallRef call, EventRef event, void* data);
OSStatus HNPStyleEditDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void HNPStyleDlgOK(ControlRef root);
void HNPStyleDlgCancel(ControlRef root);
void HNPStyleEditDlgApply(ControlRef root);
void HNPStyleEditDlgCancel(ControlRef root);
