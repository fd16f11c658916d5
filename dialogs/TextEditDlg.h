// The text dialog of the score editor (DLOG 156, items 159): the words of the text object being
// edited with its note-value signs spelled out as names, buttons that insert sign names, the
// text's kind and styles, and what playback does with the text, followed as the user types.
// OK writes the text back into the object.
//
// Also the table of text kinds the text dialog and the find and replace dialog share.
//
// Main thread only.
#pragma once
#include <string>

#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"

constexpr int kTextEditDialog = 156;
constexpr int kTextEditItems = 159;
// The menu behind the kind pop-up, filled when the dialog opens.
constexpr int kTextKindMenu = 159;
// The field holds at most this many units; a longer text is refused with message 4102.
constexpr int kTextEditUnits = 511;
constexpr int kMsgTextTooLong = 4102;

// The kind of entry `index` of the attached block (0-8) or of the free block (0-5); 0 otherwise.
int TextComboItem(bool attached, int index);
// One index space: 0-8 the attached block, 10-15 the free block; 0 otherwise.
int TextComboItem(int index);
// The position of a kind within its block; 0 for a kind the table does not list.
int TextStyleItem(int kind);

// What playback does with a text of kind `kind` (attached to a note or free), into `out` (256
// units); false when there is nothing to say.
bool getMIDIEffect(bool attached, int kind, const char16_t* text, char16_t* out);

// The text with its signs 1-7 spelled out as names and its leading style units read into the
// flags, the other control units removed (what the dialog's field shows).
std::u16string TextForEditing(const std::u16string& stored, bool* bold, bool* italic, bool* underline, bool* hide);
// The field's text made ready to store: the style prefix, then the text with every sign name
// turned back into its sign. False when the result would pass kTextEditUnits.
bool TextForStoring(const std::u16string& field, bool bold, bool italic, bool underline, bool hide,
                    std::u16string* stored);
// `text` put into `field` at the selection start..end: appended when start is the field's end,
// else replacing the selection; cut to kTextEditUnits units.
std::u16string InsertedText(const std::u16string& field, int start, int end, const std::u16string& text);

namespace dlg {
// Opened by the editor on a text it has just made or the user clicked (a hook of the same name
// calls it).
void OpenTextEditDlg();
}  // namespace dlg
OSStatus TextEditDlgProc(EventHandlerCallRef call, EventRef event, void* data);
bool TexteditDlgOK(ControlRef rootControl, ControlRef kindControl, bool& bold, bool& italic, bool& underline,
                   bool& hide);
void TexteditDlgCancel(ControlRef* rootControl);
void SetTextEditEditBox(DialogRef dialog, int kind, bool attached, bool& bold, bool& italic, bool& underline,
                        bool& hide);
bool SetTextEditBlock(DialogRef dialog, int kind, bool attached, bool& bold, bool& italic, bool& underline,
                      bool& hide);
int InsertStringToEditBox(const char16_t* text, int length, char16_t* field, int fieldLength, ControlRef control);
