/*
 * Places a head against its stave by turning the first and last window searched for that line
 * count into line positions; for five lines, windows 9 to 19 become positions 21 down to 11.
 */
#include "reading/NoteLines.h"

void GetStaveLineRange(int lines, int* low, int* high) {
  switch (lines) {
    case 1: *low = 4; *high = 16; break;
    case 2: *low = 6; *high = 18; break;
    case 3: *low = 8; *high = 20; break;
    default: *low = 9; *high = 19; break;
  }
}

bool NoteLineBelowStave(int linePos, int lines) {
  int low, high;
  GetStaveLineRange(lines, &low, &high);
  return linePos < lines - high + 25;
}

bool NoteLineAboveStave(int linePos, int lines) {
  int low, high;
  GetStaveLineRange(lines, &low, &high);
  return linePos > lines - low + 25;
}

bool NoteLineWithinStave(int linePos, int lines) {
  return !NoteLineBelowStave(linePos, lines) && !NoteLineAboveStave(linePos, lines);
}
