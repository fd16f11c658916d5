// The score editor's selection and pointer state: what the editor sets and the renderer draws
// (the edited object in its highlight colour, the selection box, the rubber band) and the
// score window reads (the pointer over the window, over an instrument button, placing).
#pragma once
#include <cstdint>

// The object selected for editing: its drawn-object row (-1 none); the multiple selection:
// `nedmults` drawn-object rows in `editmultn`.
constexpr int kMultipleSelectionEntries = 1024;
inline int32_t editrectn = -1, nedmults = 0;
inline int16_t editmultn[kMultipleSelectionEntries] = {};
// The box of the object under the pointer (document units, y downward).
inline int32_t crectx1 = 0, crecty1 = 0, crectx2 = 0, crecty2 = 0;
// The corners of the rubber band being dragged (document units; `DragSel` says it is dragged,
// platform/WindowDrag.h).
inline int32_t Dragmx = 0, Dragmy = 0, Dragmx2 = 0, Dragmy2 = 0;
// The pointer is inside the active score window; an object is being placed with the pointer;
// the pointer is over an instrument button.
inline bool inoutput = false;
inline bool placeobject = false;
inline bool overinst = false;
