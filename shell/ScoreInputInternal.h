// What the score window's press, placing and key handling share.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/menus/Menus.h"

namespace scoreinput {

// The last pop-up menu shown (1 the stave-instrument pop-up, 2 the read-position menu, else the
// menu's id) and the stave-instrument pop-up while it is shown.
extern int lastmenuopen;
extern MenuRef stinstMenu;

// Command 0x37, Shift 0x38, Option 0x3A, Control 0x3B (virtual key codes).
bool keyHeld(int key);
// Barlines, time signatures and texts of subtype 16 join a multiple selection only as its first
// entry.
bool excludedFromMultiple(int row);
// The row is the single selection or an entry of the multiple selection.
bool ObjectSelectedRow(int row);
// Loads the edit block from `row` (the row under the pointer is kept).
bool loadRow(int row);
// Redraws the neighbourhood of the selection box.
void redrawSelection();
// The selection box: the box under the pointer, or the box of a row.
void takeBoxUnderPointer();
void takeBoxOfRow(int row);
bool editBlockIsChord();
// The stave channel of the edited row.
int editChannel();
// A note line clamped to 1..31, or a string to 0 .. lines - 1 on tablature.
int clampedLine(int line, int channel);
// The note byte of a line (of a string, fret 0, on tablature).
uint8_t noteByteFor(int line, int channel);
// Appends a note to the chord in the edit block, selects it alone and sorts the notes; a chord
// of 31 notes takes no more (beep, false).
bool appendNoteToEditBlock(uint8_t noteByte, int channel);

// The keypad palette: the voice shown, the command of a cell (page, index), its highlighted
// buttons cleared.
void setKeypadVoice(int voice);
int keypadCommand(int grid, int index);
void clearKeypadButtons();

// The placing and copying presses (a press while an object waits to be placed, an Option press).
bool placingPress(int32_t* block);

// The choice handlers of the score window's own pop-up menus (block word 1 the chosen item,
// words 2 to 4 its sub-choices).
void MenuSelected(int32_t* block, void* data);
void HandleStInstMenu(int32_t* block, void* data);
void HandleReadPosMenu(int32_t* block, void* data, int i);

}  // namespace scoreinput
