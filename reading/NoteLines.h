// Where a notehead's line position lies against a stave of a given number of lines. Line
// positions grow upward; the head search windows of a stave run from index low to high, and a
// head found in window k gets line position lines - k + 25.
#pragma once

// The first and last head-window index searched inside a stave of `lines` lines.
void GetStaveLineRange(int lines, int* low, int* high);
// The head lies below, above or within the stave (within includes the spaces next to it).
bool NoteLineBelowStave(int linePos, int lines);
bool NoteLineAboveStave(int linePos, int lines);
bool NoteLineWithinStave(int linePos, int lines);
