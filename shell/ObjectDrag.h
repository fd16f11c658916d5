// Dragging the selected object in the score window: the limits its page-image position may move
// between, so that it cannot pass its neighbours on the same stave.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"

namespace scoredrag {

// The object drag's state. The pointer is taken in the window layer's terms: x window-local, y
// counted upward (the negated window y), as a press record carries it.
struct DragPoint {
  int32_t x, y;
};
// The object has started to move sideways / up or down (the pointer went more than 16 pixels from
// where the drag started on that axis and the object may move that way).
inline bool g_MovingObjectX = false, g_MovingObjectY = false;
// The pointer where the drag started; the distance from the object's image position to the grab
// point (image-scaled document units); the two offsets of a note-attached text at the start (the y
// offset alone for hairpins).
inline DragPoint g_OrigCursorPos{}, g_OrigDragOffset{}, g_OrigNoteOffset{};
// The box last drawn for a moving page text.
inline Rect g_OrigRedrawRect{};
// The object's image box size at the start.
inline int32_t g_MovingObjectWidth = 0, g_MovingObjectHeight = 0;

// The limits of the selected object's image position (image pixels): top 0 and bottom 0x4000;
// left and right the previous and next objects of its stave (their facing edges when they share
// its voice and are visible, else their far edges), right made the limit of the object's left
// edge. No selection, a group or a text moves from 0 to 0x4000.
inline Rect g_DragBoundary{};
void calculateDragBoundary();


// Starts dragging the selected object from a press at (x, y) (a press record's words): the undo
// state stored once, the grab recorded, the boundary worked out and the score window's null event
// claimed for the drag's steps.
void StartObjectDragAt(int x, int y);
// One step of the drag, on every null event while the button is held: the pointer (GMousePosX,
// GMousePosY) moves the object and the object is committed into its stave channel. Always false.
bool OutputObjectDragHandler(int32_t* block, void* data);
// The release: the claim given up, the drag over and the next edit a new undo step.
void Objectdragend();

}  // namespace scoredrag
