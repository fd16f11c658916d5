/*
 * Translates between Qt key, modifier and button values and their Mac counterparts, and parses
 * keys written as text. A single table drives both directions: MacKeyFromQt searches it through
 * FindRow by Qt key and keypad flag, and QtKeyFromMac scans it by Mac virtual key, so row order
 * decides which row answers. For a textual key, TakeKeyModifiers strips the prefixes first, then
 * ParseKeyName turns the rest into the Qt key, text and keypad flag that MacKeyFromQt accepts. The
 * only shared data are constant tables, so calls keep no state between them.
 */
#include "host/keys/KeyCodes.h"

#include <Qt>

#include <cctype>
#include <cstring>

#include "host/core/CoreFoundation.h"
#include "host/events/CarbonEvents.h"

namespace host {

namespace {

// One row per key: the Qt key, whether it is the keypad's, the Mac virtual key and the Mac
// character code of the key when it types no text of its own (0: take the text).
struct KeyRow {
  int qtKey;
  bool keypad;
  int macKey;
  int macChar;
};

// Several rows may share one Mac key, and both lookups return the first match. The unshifted row
// therefore has to stay ahead of the shifted one: kMacKey1 must give Qt::Key_1 and not
// Qt::Key_Exclam. Escape and Clear carry the same character code, 27, so only the virtual key
// tells them apart.
constexpr KeyRow kKeyTable[] = {
    // Letters (the character comes from the text or the letter itself).
    {Qt::Key_A, false, kMacKeyA, 0}, {Qt::Key_B, false, kMacKeyB, 0},
    {Qt::Key_C, false, kMacKeyC, 0}, {Qt::Key_D, false, kMacKeyD, 0},
    {Qt::Key_E, false, kMacKeyE, 0}, {Qt::Key_F, false, kMacKeyF, 0},
    {Qt::Key_G, false, kMacKeyG, 0}, {Qt::Key_H, false, kMacKeyH, 0},
    {Qt::Key_I, false, kMacKeyI, 0}, {Qt::Key_J, false, kMacKeyJ, 0},
    {Qt::Key_K, false, kMacKeyK, 0}, {Qt::Key_L, false, kMacKeyL, 0},
    {Qt::Key_M, false, kMacKeyM, 0}, {Qt::Key_N, false, kMacKeyN, 0},
    {Qt::Key_O, false, kMacKeyO, 0}, {Qt::Key_P, false, kMacKeyP, 0},
    {Qt::Key_Q, false, kMacKeyQ, 0}, {Qt::Key_R, false, kMacKeyR, 0},
    {Qt::Key_S, false, kMacKeyS, 0}, {Qt::Key_T, false, kMacKeyT, 0},
    {Qt::Key_U, false, kMacKeyU, 0}, {Qt::Key_V, false, kMacKeyV, 0},
    {Qt::Key_W, false, kMacKeyW, 0}, {Qt::Key_X, false, kMacKeyX, 0},
    {Qt::Key_Y, false, kMacKeyY, 0}, {Qt::Key_Z, false, kMacKeyZ, 0},
    // Digits of the main keyboard and their shifted symbols (US layout).
    {Qt::Key_1, false, kMacKey1, '1'}, {Qt::Key_Exclam, false, kMacKey1, '!'},
    {Qt::Key_2, false, kMacKey2, '2'}, {Qt::Key_At, false, kMacKey2, '@'},
    {Qt::Key_3, false, kMacKey3, '3'}, {Qt::Key_NumberSign, false, kMacKey3, '#'},
    {Qt::Key_4, false, kMacKey4, '4'}, {Qt::Key_Dollar, false, kMacKey4, '$'},
    {Qt::Key_5, false, kMacKey5, '5'}, {Qt::Key_Percent, false, kMacKey5, '%'},
    {Qt::Key_6, false, kMacKey6, '6'}, {Qt::Key_AsciiCircum, false, kMacKey6, '^'},
    {Qt::Key_7, false, kMacKey7, '7'}, {Qt::Key_Ampersand, false, kMacKey7, '&'},
    {Qt::Key_8, false, kMacKey8, '8'}, {Qt::Key_Asterisk, false, kMacKey8, '*'},
    {Qt::Key_9, false, kMacKey9, '9'}, {Qt::Key_ParenLeft, false, kMacKey9, '('},
    {Qt::Key_0, false, kMacKey0, '0'}, {Qt::Key_ParenRight, false, kMacKey0, ')'},
    // Punctuation.
    {Qt::Key_Minus, false, kMacKeyMinus, '-'}, {Qt::Key_Underscore, false, kMacKeyMinus, '_'},
    {Qt::Key_Equal, false, kMacKeyEqual, '='}, {Qt::Key_Plus, false, kMacKeyEqual, '+'},
    {Qt::Key_BracketLeft, false, kMacKeyLeftBracket, '['},
    {Qt::Key_BraceLeft, false, kMacKeyLeftBracket, '{'},
    {Qt::Key_BracketRight, false, kMacKeyRightBracket, ']'},
    {Qt::Key_BraceRight, false, kMacKeyRightBracket, '}'},
    {Qt::Key_Backslash, false, kMacKeyBackslash, '\\'}, {Qt::Key_Bar, false, kMacKeyBackslash, '|'},
    {Qt::Key_Semicolon, false, kMacKeySemicolon, ';'}, {Qt::Key_Colon, false, kMacKeySemicolon, ':'},
    {Qt::Key_Apostrophe, false, kMacKeyQuote, '\''}, {Qt::Key_QuoteDbl, false, kMacKeyQuote, '"'},
    {Qt::Key_Comma, false, kMacKeyComma, ','}, {Qt::Key_Less, false, kMacKeyComma, '<'},
    {Qt::Key_Period, false, kMacKeyPeriod, '.'}, {Qt::Key_Greater, false, kMacKeyPeriod, '>'},
    {Qt::Key_Slash, false, kMacKeySlash, '/'}, {Qt::Key_Question, false, kMacKeySlash, '?'},
    {Qt::Key_QuoteLeft, false, kMacKeyGrave, '`'}, {Qt::Key_AsciiTilde, false, kMacKeyGrave, '~'},
    // Editing and movement keys.
    {Qt::Key_Return, false, kMacKeyReturn, kMacCharReturn},
    {Qt::Key_Enter, true, kMacKeyKeypadEnter, kMacCharEnter},
    {Qt::Key_Enter, false, kMacKeyKeypadEnter, kMacCharEnter},
    {Qt::Key_Tab, false, kMacKeyTab, kMacCharTab},
    {Qt::Key_Backtab, false, kMacKeyTab, kMacCharTab},
    {Qt::Key_Space, false, kMacKeySpace, kMacCharSpace},
    {Qt::Key_Backspace, false, kMacKeyDelete, kMacCharBackspace},
    {Qt::Key_Escape, false, kMacKeyEscape, kMacCharEscape},
    {Qt::Key_Delete, false, kMacKeyForwardDelete, kMacCharDelete},
    {Qt::Key_Insert, false, kMacKeyHelp, kMacCharHelp},
    {Qt::Key_Help, false, kMacKeyHelp, kMacCharHelp},
    {Qt::Key_Home, false, kMacKeyHome, kMacCharHome},
    {Qt::Key_End, false, kMacKeyEnd, kMacCharEnd},
    {Qt::Key_PageUp, false, kMacKeyPageUp, kMacCharPageUp},
    {Qt::Key_PageDown, false, kMacKeyPageDown, kMacCharPageDown},
    {Qt::Key_Left, false, kMacKeyLeft, kMacCharLeft},
    {Qt::Key_Right, false, kMacKeyRight, kMacCharRight},
    {Qt::Key_Up, false, kMacKeyUp, kMacCharUp},
    {Qt::Key_Down, false, kMacKeyDown, kMacCharDown},
    {Qt::Key_Clear, false, kMacKeyKeypadClear, kMacCharClear},
    // Function keys.
    {Qt::Key_F1, false, kMacKeyF1, kMacCharFunctionKey},
    {Qt::Key_F2, false, kMacKeyF2, kMacCharFunctionKey},
    {Qt::Key_F3, false, kMacKeyF3, kMacCharFunctionKey},
    {Qt::Key_F4, false, kMacKeyF4, kMacCharFunctionKey},
    {Qt::Key_F5, false, kMacKeyF5, kMacCharFunctionKey},
    {Qt::Key_F6, false, kMacKeyF6, kMacCharFunctionKey},
    {Qt::Key_F7, false, kMacKeyF7, kMacCharFunctionKey},
    {Qt::Key_F8, false, kMacKeyF8, kMacCharFunctionKey},
    {Qt::Key_F9, false, kMacKeyF9, kMacCharFunctionKey},
    {Qt::Key_F10, false, kMacKeyF10, kMacCharFunctionKey},
    {Qt::Key_F11, false, kMacKeyF11, kMacCharFunctionKey},
    {Qt::Key_F12, false, kMacKeyF12, kMacCharFunctionKey},
    {Qt::Key_F13, false, kMacKeyF13, kMacCharFunctionKey},
    {Qt::Key_F14, false, kMacKeyF14, kMacCharFunctionKey},
    {Qt::Key_F15, false, kMacKeyF15, kMacCharFunctionKey},
    // Modifier keys themselves.
    {Qt::Key_Control, false, kMacKeyCommand, 0},
    {Qt::Key_Shift, false, kMacKeyShift, 0},
    {Qt::Key_Alt, false, kMacKeyOption, 0},
    {Qt::Key_Meta, false, kMacKeyControl, 0},
    {Qt::Key_CapsLock, false, kMacKeyCapsLock, 0},
    // The keypad.
    {Qt::Key_0, true, kMacKeyKeypad0, '0'}, {Qt::Key_1, true, kMacKeyKeypad1, '1'},
    {Qt::Key_2, true, kMacKeyKeypad2, '2'}, {Qt::Key_3, true, kMacKeyKeypad3, '3'},
    {Qt::Key_4, true, kMacKeyKeypad4, '4'}, {Qt::Key_5, true, kMacKeyKeypad5, '5'},
    {Qt::Key_6, true, kMacKeyKeypad6, '6'}, {Qt::Key_7, true, kMacKeyKeypad7, '7'},
    {Qt::Key_8, true, kMacKeyKeypad8, '8'}, {Qt::Key_9, true, kMacKeyKeypad9, '9'},
    {Qt::Key_Period, true, kMacKeyKeypadDecimal, '.'},
    {Qt::Key_Comma, true, kMacKeyKeypadDecimal, ','},
    {Qt::Key_Asterisk, true, kMacKeyKeypadMultiply, '*'},
    {Qt::Key_Plus, true, kMacKeyKeypadPlus, '+'},
    {Qt::Key_Minus, true, kMacKeyKeypadMinus, '-'},
    {Qt::Key_Slash, true, kMacKeyKeypadDivide, '/'},
    {Qt::Key_Equal, true, kMacKeyKeypadEquals, '='},
};

// Tries the exact pair first, so that a keypad 5 finds kMacKeyKeypad5 and not the main keyboard's
// kMacKey5. The pointer refers into the constant table and stays valid; it is null when the key
// has no row.
const KeyRow* FindRow(int qtKey, bool keypad) {
  for (const KeyRow& row : kKeyTable)
    if (row.qtKey == qtKey && row.keypad == keypad) return &row;
  // This serves keys such as Home or Left arriving with the keypad flag: no row has them with
  // keypad true, so the main keyboard's row answers. The fallback runs in this direction only.
  if (keypad) {
    // A keypad key the table lists only for the main keyboard.
    for (const KeyRow& row : kKeyTable)
      if (row.qtKey == qtKey) return &row;
  }
  return nullptr;
}

// The Mac Roman code of one character, 0 when it has none.
int MacRomanOf(char16_t c) {
  // ASCII has the same codes in Mac Roman, so the string conversion below is needed only from 0x80
  // up.
  if (c < 0x80) return int(c);
  UniChar unit = c;
  CFStringRef s = CFStringCreateWithCharacters(nullptr, &unit, 1);
  uint8_t byte = 0;
  CFIndex used = 0;
  // The loss byte of 0 asks for no substitute character, so a character outside Mac Roman leaves
  // used at 0 and the function returns 0. For example, é (U+00E9) becomes 0x8E.
  CFStringGetBytes(s, CFRangeMake(0, 1), kCFStringEncodingMacRoman, 0, false, &byte, 1, &used);
  CFRelease(s);
  return used == 1 ? int(byte) : 0;
}

// One spelled-out key name, in lower case because ParseKeyName lowers its input before comparing.
// A text of 0 means the key types nothing, and ParseKeyName then hands back an empty string.
struct NamedKey {
  const char* name;
  int qtKey;
  char16_t text;
  bool keypad;
};

constexpr NamedKey kKeyNames[] = {
    {"return", Qt::Key_Return, u'\r', false},   {"enter", Qt::Key_Enter, u'\x03', true},
    {"tab", Qt::Key_Tab, u'\t', false},         {"space", Qt::Key_Space, u' ', false},
    {"backspace", Qt::Key_Backspace, u'\b', false},
    {"esc", Qt::Key_Escape, u'\x1b', false},    {"escape", Qt::Key_Escape, u'\x1b', false},
    {"del", Qt::Key_Delete, u'\x7f', false},    {"delete", Qt::Key_Delete, u'\x7f', false},
    {"insert", Qt::Key_Insert, 0, false},       {"help", Qt::Key_Help, 0, false},
    {"home", Qt::Key_Home, 0, false},           {"end", Qt::Key_End, 0, false},
    {"pageup", Qt::Key_PageUp, 0, false},       {"pagedown", Qt::Key_PageDown, 0, false},
    {"left", Qt::Key_Left, 0, false},           {"right", Qt::Key_Right, 0, false},
    {"up", Qt::Key_Up, 0, false},               {"down", Qt::Key_Down, 0, false},
    {"clear", Qt::Key_Clear, 0, false},
    {"kp+", Qt::Key_Plus, u'+', true},          {"kp-", Qt::Key_Minus, u'-', true},
    {"kp*", Qt::Key_Asterisk, u'*', true},      {"kp/", Qt::Key_Slash, u'/', true},
    {"kp.", Qt::Key_Period, u'.', true},        {"kp=", Qt::Key_Equal, u'=', true},
    {"plus", Qt::Key_Plus, u'+', false},        {"minus", Qt::Key_Minus, u'-', false},
    {"equal", Qt::Key_Equal, u'=', false},      {"period", Qt::Key_Period, u'.', false},
    {"comma", Qt::Key_Comma, u',', false},      {"hash", Qt::Key_NumberSign, u'#', false},
};

}  // namespace

// Starts from a stroke with virtual key -1 and no characters, then fills it in layers: the table
// row, the letter rule, and last the text. A key without a row can still deliver a character, so é
// gives virtual key -1 with unicode U+00E9 and its Mac Roman code.
MacKeyStroke MacKeyFromQt(int qtKey, const std::u16string& text, bool keypad, bool shift) {
  MacKeyStroke stroke;
  const KeyRow* row = FindRow(qtKey, keypad);
  if (row) {
    stroke.virtualKey = row->macKey;
    // A character in the table wins over the text Qt reports, since the text is consulted below
    // only while charCode is 0. Home thus gives 1 in both charCode and unicode, whatever its text.
    if (row->macChar != 0) {
      stroke.charCode = row->macChar;
      stroke.unicode = char16_t(row->macChar);
    }
  }
  // Letter rows hold 0 as their character, so the case is settled here. Ctrl+S arrives with the
  // control code 0x13 as text, yet the result is 's' (115), which lets shortcuts be matched by
  // letter.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    // The letter itself, whatever Ctrl or Alt made of the text.
    char16_t letter = char16_t((shift ? 'A' : 'a') + (qtKey - Qt::Key_A));
    // Without Shift, an upper-case A to Z in the text is taken as it stands. With Ctrl held as
    // well, the text is a control code, fails this test, and the lower-case letter remains.
    if (!text.empty() && text[0] >= 0x20 && text[0] != 0x7f && !shift && text[0] >= u'A' &&
        text[0] <= u'Z')
      letter = text[0];  // Caps Lock
    stroke.unicode = letter;
    stroke.charCode = int(letter);
    return stroke;
  }
  // Reached by keys that have no row or a row with character 0, such as the modifier keys. Control
  // codes below 0x20 are not accepted as typed characters. If the character has no Mac Roman code,
  // unicode is still set while charCode stays 0.
  if (stroke.charCode == 0 && !text.empty() && text[0] >= 0x20) {
    stroke.unicode = text[0];
    stroke.charCode = MacRomanOf(text[0]);
  }
  return stroke;
}

// The keypad flag is not returned, so kMacKeyKeypad5 and kMacKey5 both give Qt::Key_5. Where
// several Qt keys share a code, the first row wins: kMacKeyHelp gives Qt::Key_Insert.
int QtKeyFromMac(int virtualKey) {
  for (const KeyRow& row : kKeyTable)
    if (row.macKey == virtualKey) return row.qtKey;
  return 0;
}

// Ctrl+Shift gives cmdKey | shiftKey. Qt has no modifier bit for Caps Lock, so alphaLock is never
// set here, and Qt's keypad bit is dropped.
uint32_t MacModifiersFromQt(int qtModifiers) {
  uint32_t mac = 0;
  if (qtModifiers & Qt::ControlModifier) mac |= cmdKey;
  if (qtModifiers & Qt::ShiftModifier) mac |= shiftKey;
  if (qtModifiers & Qt::AltModifier) mac |= optionKey;
  if (qtModifiers & Qt::MetaModifier) mac |= controlKey;
  return mac;
}

// Bits other than these four, alphaLock among them, are ignored.
int QtModifiersFromMac(uint32_t macModifiers) {
  int qt = 0;
  if (macModifiers & cmdKey) qt |= Qt::ControlModifier;
  if (macModifiers & shiftKey) qt |= Qt::ShiftModifier;
  if (macModifiers & optionKey) qt |= Qt::AltModifier;
  if (macModifiers & controlKey) qt |= Qt::MetaModifier;
  return qt;
}

// Left and middle held together give 1 | 4 = 5. Further buttons, such as back and forward, are
// dropped.
uint32_t MacButtonStateFromQt(int qtButtons) {
  uint32_t state = 0;
  if (qtButtons & Qt::LeftButton) state |= 1;
  if (qtButtons & Qt::RightButton) state |= 2;
  if (qtButtons & Qt::MiddleButton) state |= 4;
  return state;
}

// Tries the named keys, then f1 to f15, then a single printable ASCII character. The three output
// pointers must be valid, and their contents count only when the result is true. Keypad digits
// have no name here, so "kp5" is rejected.
bool ParseKeyName(const std::string& name, int* qtKey, std::u16string* text, bool* keypad) {
  if (name.empty()) return false;
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& k : kKeyNames) {
    if (lower == k.name) {
      *qtKey = k.qtKey;
      *text = k.text ? std::u16string(1, k.text) : std::u16string();
      *keypad = k.keypad;
      return true;
    }
  }
  if (lower.size() >= 2 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
    int n = std::atoi(lower.c_str() + 1);
    // Rebuilding the name from the number rejects loose spellings: "f05" and "f5x" both read as 5
    // but differ from "f5". A lone "f" never gets here and is handled as a letter below.
    if (n >= 1 && n <= 15 && lower == "f" + std::to_string(n)) {
      *qtKey = Qt::Key_F1 + (n - 1);
      text->clear();
      *keypad = false;
      return true;
    }
  }
  // Uses the original name rather than the lowered copy, so "S" and "s" give the same Qt key but
  // keep their own text.
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c < 0x20 || c >= 0x7f) return false;
    *keypad = false;
    *text = std::u16string(1, char16_t(c));
    // Qt's letter keys have the upper-case codes, so 's' is raised first: Qt::Key_A + 18 is
    // Qt::Key_S.
    if (std::isalpha(c)) {
      *qtKey = Qt::Key_A + (std::toupper(c) - 'A');
      return true;
    }
    // Qt's keys for printable ASCII are the characters' own codes.
    *qtKey = int(c);
    // A character counts as known only if the table has a main-keyboard row for it, which keeps
    // this parser in step with MacKeyFromQt.
    return FindRow(*qtKey, false) != nullptr;
  }
  return false;
}

// Edits the caller's string in place. Prefixes match in lower case only, unlike the key names in
// ParseKeyName, so "Cmd+S" is left untouched.
uint32_t TakeKeyModifiers(std::string* spec) {
  static constexpr struct {
    const char* prefix;
    uint32_t modifier;
  } kPrefixes[] = {{"cmd+", cmdKey}, {"shift+", shiftKey}, {"opt+", optionKey}, {"ctrl+", controlKey}};
  uint32_t modifiers = 0;
  // Repeats until a whole pass takes nothing, which allows any order. With "shift+cmd+S", the
  // first pass tests cmd+ in vain and takes shift+, the second takes cmd+, and the third finds
  // only "S" and ends the loop.
  for (bool taken = true; taken;) {
    taken = false;
    for (const auto& p : kPrefixes) {
      size_t n = std::strlen(p.prefix);
      // The strict comparison leaves at least one character behind: "cmd++" becomes "+", the plus
      // key with Command, while a bare "cmd+" stays whole.
      if (spec->size() > n && spec->compare(0, n, p.prefix) == 0) {
        spec->erase(0, n);
        modifiers |= p.modifier;
        taken = true;
      }
    }
  }
  return modifiers;
}

}  // namespace host
