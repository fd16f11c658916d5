// Dragging the selected object in the score window: the limits its page-image position may move
// between, so that it cannot pass its neighbours on the same stave.
//
// Main thread only.
#pragma once
#include "host/quickdraw/QuickDraw.h"

namespace scoredrag {

// The limits of the selected object's image position (image pixels): top 0 and bottom 0x4000;
// left and right the previous and next objects of its stave (their facing edges when they share
// its voice and are visible, else their far edges), right made the limit of the object's left
// edge. No selection, a group or a text moves from 0 to 0x4000.
inline Rect g_DragBoundary{};
void calculateDragBoundary();

}  // namespace scoredrag
