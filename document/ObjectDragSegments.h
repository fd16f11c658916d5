// Which part of the object under the pointer a drag would grab: its start, its end or the whole
// object. The pointer tracking asks it to choose the pointer shape; a drag start sets from it
// which ends of the object move.
//
// Main thread only.
#pragma once

// The ends of the object that an object drag moves.
inline bool g_MovingObjectStart = true, g_MovingObjectEnd = true;

// The part of the object under the pointer (`selrectn`) that a press at document x grabs: -1 with
// nothing under the pointer, 0 the first quarter of its drawn width (its start), 2 the last
// quarter (its end), 1 the middle (the whole object). Unless `probe`, the moving ends are set to
// match. y is not used.
int setObjectDragSegment(int x, int y, bool probe);
// The same with two halves: 0 the first half (the whole object), 1 the second (its end).
int setObjectDragSegmentHalves(int x, int y, bool probe);
