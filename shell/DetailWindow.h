// The detail window: the scanned page at its own resolution around the point of interest (the
// pointer while it is over the score window, else the middle of the first stave), with the ink of
// the selected object, or a small cross at the pointer, in the cursor colours.
//
// Main thread only.
#pragma once

namespace detailwindow {

// Paints the window; (originX, originY) is its work-area origin (y upward).
void RedrawDetail(int originX, int originY);

// The page-image box (left, top, right, bottom in image pixels) whose ink the window recolours for
// the object of drawn row `row`: its stored box widened by 4 pixels, a note's stem side stretched
// by two stave steps, a whole note or breve by half a step above and below. False for a row
// without a box or with a box of no height.
bool SelectionInkBox(int row, int box[4]);

}  // namespace detailwindow

// Connects the window's painter.
void InstallDetailWindow();
