// Test support: the keypad's cells found by command, and a cell pressed as the palette presses it,
// for suites that drive the score editor without the palette window (the palette's header and the
// editor's share names).
#pragma once
#include <cstdint>

namespace keypadcells {

// The grid and position (11 and up) of the cell of `command`; false when no grid has it.
bool Find(int command, int* grid, int* position);
// The flags as the palette shows them for `object` (a chord's notes first..last, on a tablature
// stave or not), then the press of the command's cell: its flag turns over, and the flags of the
// page's other cells of its kind and of its symbol family turn off. The cell's grid and position
// go to *grid and *position.
bool Press(int command, const uint8_t* object, int firstHead, int lastHead, bool tablature, int* grid, int* position);

}  // namespace keypadcells
