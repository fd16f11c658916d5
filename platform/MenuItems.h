// Menu items addressed by command number (menu id x 100 + item; a number below 12800 names a
// whole menu), menu items with 16-bit text, and the wait cursor.
#pragma once
#include "host/menus/Menus.h"

constexpr unsigned kFirstItemCommand = 12800;

// Enables or disables the item (or the whole menu) of the command number; nothing when there is
// no menu with that id.
void EnableMenuItem(unsigned command, bool enable);
// Appends / inserts after item `afterItem` (0: first) an item with the 16-bit text and the command
// id; an empty text makes a separator carrying the command id.
void UniAppendMenu(MenuRef menu, const char16_t* text, unsigned command);
void UniInsertMenu(MenuRef menu, const char16_t* text, int afterItem, unsigned command);
// A new menu with that id and the title as a length-prefixed string.
MenuRef UniNewMenu(short id, const char16_t* title);

// The system's wait cursor, and back to the arrow.
void Hourglass_On();
void Hourglass_Off();
void Hourglass_Smash();
