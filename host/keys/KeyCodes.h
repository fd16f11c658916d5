// One table from Qt keys to Mac virtual key codes and Mac character codes, and the mapping of
// Linux modifiers to Mac modifiers: Command is the Ctrl key, Option the Alt key and Control the
// Meta (Super) key, so Linux users keep their habits (Ctrl+S saves).
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Mac virtual key codes used by the program.
enum MacKey : int {
  kMacKeyA = 0, kMacKeyS = 1, kMacKeyD = 2, kMacKeyF = 3, kMacKeyH = 4, kMacKeyG = 5,
  kMacKeyZ = 6, kMacKeyX = 7, kMacKeyC = 8, kMacKeyV = 9, kMacKeyB = 11, kMacKeyQ = 12,
  kMacKeyW = 13, kMacKeyE = 14, kMacKeyR = 15, kMacKeyY = 16, kMacKeyT = 17,
  kMacKey1 = 18, kMacKey2 = 19, kMacKey3 = 20, kMacKey4 = 21, kMacKey6 = 22, kMacKey5 = 23,
  kMacKeyEqual = 24, kMacKey9 = 25, kMacKey7 = 26, kMacKeyMinus = 27, kMacKey8 = 28,
  kMacKey0 = 29, kMacKeyRightBracket = 30, kMacKeyO = 31, kMacKeyU = 32,
  kMacKeyLeftBracket = 33, kMacKeyI = 34, kMacKeyP = 35, kMacKeyReturn = 36, kMacKeyL = 37,
  kMacKeyJ = 38, kMacKeyQuote = 39, kMacKeyK = 40, kMacKeySemicolon = 41,
  kMacKeyBackslash = 42, kMacKeyComma = 43, kMacKeySlash = 44, kMacKeyN = 45, kMacKeyM = 46,
  kMacKeyPeriod = 47, kMacKeyTab = 48, kMacKeySpace = 49, kMacKeyGrave = 50,
  kMacKeyDelete = 51, kMacKeyEscape = 53, kMacKeyCommand = 55, kMacKeyShift = 56,
  kMacKeyCapsLock = 57, kMacKeyOption = 58, kMacKeyControl = 59,
  kMacKeyKeypadDecimal = 65, kMacKeyKeypadMultiply = 67, kMacKeyKeypadPlus = 69,
  kMacKeyKeypadClear = 71, kMacKeyKeypadDivide = 75, kMacKeyKeypadEnter = 76,
  kMacKeyKeypadMinus = 78, kMacKeyKeypadEquals = 81, kMacKeyKeypad0 = 82, kMacKeyKeypad1 = 83,
  kMacKeyKeypad2 = 84, kMacKeyKeypad3 = 85, kMacKeyKeypad4 = 86, kMacKeyKeypad5 = 87,
  kMacKeyKeypad6 = 88, kMacKeyKeypad7 = 89, kMacKeyKeypad8 = 91, kMacKeyKeypad9 = 92,
  kMacKeyF5 = 96, kMacKeyF6 = 97, kMacKeyF7 = 98, kMacKeyF3 = 99, kMacKeyF8 = 100,
  kMacKeyF9 = 101, kMacKeyF11 = 103, kMacKeyF13 = 105, kMacKeyF14 = 107, kMacKeyF10 = 109,
  kMacKeyF12 = 111, kMacKeyF15 = 113, kMacKeyHelp = 114, kMacKeyHome = 115,
  kMacKeyPageUp = 116, kMacKeyForwardDelete = 117, kMacKeyF4 = 118, kMacKeyEnd = 119,
  kMacKeyF2 = 120, kMacKeyPageDown = 121, kMacKeyF1 = 122, kMacKeyLeft = 123,
  kMacKeyRight = 124, kMacKeyDown = 125, kMacKeyUp = 126,
};

// Mac character codes of the non-printing keys.
enum MacChar : int {
  kMacCharHome = 1, kMacCharEnter = 3, kMacCharEnd = 4, kMacCharHelp = 5, kMacCharBackspace = 8,
  kMacCharTab = 9, kMacCharPageUp = 11, kMacCharPageDown = 12, kMacCharReturn = 13,
  kMacCharFunctionKey = 16, kMacCharEscape = 27, kMacCharClear = 27, kMacCharLeft = 28,
  kMacCharRight = 29, kMacCharUp = 30, kMacCharDown = 31, kMacCharSpace = 32,
  kMacCharDelete = 127,
};

struct MacKeyStroke {
  int virtualKey = -1;   // Mac virtual key code, -1 when the key has none
  int charCode = 0;      // Mac character code (Mac Roman), 0 when none
  char16_t unicode = 0;  // the character typed, 0 when none
};

// Looks up a Qt key (Qt::Key value) with the text Qt reports for it and whether it came from
// the keypad. Letters give their lower-case character unless Shift is held; with Command or
// Control held the character is still the plain key's (as the Mac reports it).
MacKeyStroke MacKeyFromQt(int qtKey, const std::u16string& text, bool keypad, bool shift);

// The Qt key (Qt::Key value) for a Mac virtual key code; 0 when the table has none.
int QtKeyFromMac(int virtualKey);

// Mac modifier bits (cmdKey, shiftKey, optionKey, controlKey, alphaLock) from Qt modifier bits
// (Qt::KeyboardModifiers as an int): Ctrl -> Command, Alt -> Option, Meta -> Control.
uint32_t MacModifiersFromQt(int qtModifiers);
// The reverse: Qt modifier bits for Mac modifier bits.
int QtModifiersFromMac(uint32_t macModifiers);

// The Mac mouse button state (bit 0 primary, bit 1 secondary, bit 2 tertiary) from Qt mouse
// buttons (Qt::MouseButtons as an int).
uint32_t MacButtonStateFromQt(int qtButtons);

// Parses a key name as written in scripts and menu resources: "S", "s", "return", "esc", "f5",
// "left", "del" (forward delete), "backspace", "tab", "space", "home", "end", "pageup",
// "pagedown", "up", "down", "kp+" (keypad plus), ... Sets the Qt key, its text and whether it is a
// keypad key; false for an unknown name.
bool ParseKeyName(const std::string& name, int* qtKey, std::u16string* text, bool* keypad);

// Takes the modifier prefixes "cmd+", "shift+", "opt+" and "ctrl+" (in any order) off the front
// of a key as written in scripts and menu resources ("cmd+shift+S" leaves "S") and returns them as
// Mac modifier bits (cmdKey, shiftKey, optionKey, controlKey). A prefix is taken only when a key
// name follows it.
uint32_t TakeKeyModifiers(std::string* spec);

}  // namespace host
