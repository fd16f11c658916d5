// Window drag detection state shared between the shell's event layer and the alerts.
#pragma once
#include <cstdint>

// Non-zero while a mouse press is being watched for the start of a drag.
extern int DragTesting;
// Non-zero while an object drag is in progress.
extern int Dragging;
// Dragging flags of the editing and page code that every mouse-up resets.
inline uint8_t draggingpreview = 0, DraggingPage = 0, DragSel = 0, draggingObject = 0;
