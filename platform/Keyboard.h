// The keyboard as the rest of the program asks about it: whether a key is held right now, and
// whether the user asks to cancel a long operation. Keys are Mac virtual key codes (53 Escape,
// 55 Command, 47 the period key; see host/keys/KeyCodes.h).
#pragma once

// True when the key is held at this moment: bit key % 8 of byte key / 8 of the keyboard map.
// False for a code outside the map (0 to 127).
bool Kbd_KeyDown(int key);
// Tests hold keys through this seam: while a source is given, Kbd_KeyDown asks it instead of
// the keyboard (null gives the keyboard back).
void Kbd_SetKeySource(bool (*source)(int key));
// True only when this program is the front process and either Escape is held, or Command and
// period are both held.
bool Kbd_EscapePressed();
