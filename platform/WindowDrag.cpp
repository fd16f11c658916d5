/*
 * Holds the storage for two drag flags, both initially clear.
 */
#include "platform/WindowDrag.h"

int DragTesting = 0;
int Dragging = 0;
