// Dragging the page of the score window to scroll it, and drawing a rectangle over it that
// selects every object inside. The press that starts either sets the drag's routines; the event
// layer calls the update routine on every timer tick while the button is held (with the drawing
// lock held and the score window's port current) and the end routine at the release.
//
// Main thread only.
#pragma once

namespace scoredrag {

// Page drag: the page follows the pointer (the last pointer in Dragmx, Dragmy, window pixels).
void DragOutputUpdate();
void DragOutputEnd();
// Selection rectangle (anchor Dragmx, Dragmy, moving corner Dragmx2, Dragmy2, document units):
// drawn in exclusive-or as the pointer moves, scrolling at the window's edges; at the release
// every object wholly inside becomes the selection.
void MultSeldragupdate();
void MultSeldragend();

// The rows of the drawn-object table wholly inside the rectangle (document units, either corner
// order) that a rectangle selects, in row order, at most `most`.
int RowsInside(int x0, int y0, int x1, int y1, int rows[], int most);

}  // namespace scoredrag

// Connects the score window's drag starts and performance-mode keys to the drags and the mode.
void InstallScoreDrags();
