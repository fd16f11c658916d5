/*
 * Edits the text block at the edit position in a modeless dialog: its kind, wording and style,
 * with a line telling how it will play. Initialise splits the stored text into style flags and
 * plain text, in which note-value signs are written out as names; OK joins them again, stores the
 * block, redraws the score and closes, or stays open if storing fails. The effect line is worked
 * out afresh by ShowEffect at opening, after a press on the kind menu, after a sign button and
 * when a key is released. The control references and style flags are shared by these handlers at
 * file level.
 */
#include "dialogs/TextEditDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/FileExporting/MIDITables.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "dialogs/DialogFrame.h"
#include "document/EditorState.h"
#include "document/PlayableText.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/TextEditing.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"

namespace {

constexpr DialogItemIndex kOK = 1, kCancel = 2, kKind = 3, kField = 4, kLabel = 5, kEffect = 6, kQuaver = 9,
                          kCrotchet = 10, kDottedCrotchet = 11, kMinim = 12, kBold = 13, kItalic = 14,
                          kUnderline = 15, kHidden = 16;
constexpr int kSmallFont = 3, kCentred = 1;
// The size of the message buffer and of the output getMIDIEffect writes to, terminator included.
constexpr int kTextUnits = 256;
// Units of the stored text: note-value signs, colour and style switches, hidden.
constexpr char16_t kFirstSign = 1, kLastSign = 7, kSecondColour = 8, kBoldOn = 13, kItalicOn = 15,
                    kUnderlineOn = 17, kHiddenUnit = 126;
// Enough to read a field longer than it may be, so that the excess can be seen and refused.
constexpr int kFieldReadUnits = 4096;

// The kind of each entry of the kind menu (entry 10 is empty).
constexpr int kAttachedKinds[9] = {21, 22, 23, 1, 4, 0, 9, 10, 12};
// These follow the empty entry, so index 0 is menu entry 11: kind 7, at index 3, is entry 14.
constexpr int kFreeKinds[6] = {5, 25, 6, 7, 8, 17};
// The first of nine and of six consecutive messages, in the order of the two tables above;
// reordering a table without its messages would mislabel the menu.
constexpr int kAttachedMessages = 396, kFreeMessages = 1229;

int texttype = 0;
// Overwritten from the stored text at opening, when there is one, and from the check boxes on OK.
// A press on a check box does not change them by itself.
bool relative = false, bold = false, italic = false, underline = false, hide = false;
ControlRef stylebox = nullptr, editbox = nullptr, textRoot = nullptr;

std::u16string Message(int number) {
  char16_t text[kTextUnits] = {0};
  UniLoadString(nullptr, number, text, kTextUnits);
  return text;
}

std::u16string Decimal(long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  return std::u16string(digits, digits + std::strlen(digits));
}

// Changes ASCII letters only and never the length, so a position or length in the lowered text
// holds for the original as well. TextForStoring depends on this.
std::u16string Lower(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// Ignores the case of ASCII letters and finds the word anywhere, inside longer words too.
bool Contains(const std::u16string& text, const char16_t* word) {
  return Lower(text).find(Lower(word)) != std::u16string::npos;
}

// `out` must have room for kTextUnits units; a longer text is cut to 255 and terminated.
void Write(char16_t* out, const std::u16string& text) {
  const size_t n = std::min<size_t>(text.size(), kTextUnits - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// The whole text of the field, read from its control (the dialog helpers' reading stops at 511
// units, which would hide a longer text and cut it on OK).
std::u16string FieldText(DialogRef dialog) {
  ControlRef field = GetDlgItem(dialog, kField);
  CFStringRef string = nullptr;
  // The control hands over a reference that the caller owns, hence the CFRelease below.
  if (field && GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof string, &string,
                              nullptr) == noErr && string) {
    std::u16string text(size_t(std::max<CFIndex>(CFStringGetLength(string), 0)), u'\0');
    CFStringGetCharacters(string, CFRangeMake(0, CFIndex(text.size())), reinterpret_cast<UniChar*>(text.data()));
    CFRelease(string);
    return text;
  }
  // Without a string from the control, the helper fills a large zeroed buffer, which is then cut
  // at its first zero.
  std::u16string text(kFieldReadUnits, u'\0');
  UniGetDlgItemText(dialog, kField, text.data(), kFieldReadUnits);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The attached flag and kind the kind menu's value stands for.
void ChosenKind(ControlRef kindControl, bool* attached, int* kind) {
  // Entries 1-9 are attached and the rest are not: 12 gives free index 1, kind 25. The unsigned
  // comparison also rules out 0 and negative values. The empty entry 10 gives free index -1 and so
  // kind 0; a missing control counts as entry 1.
  const int v = kindControl ? int(GetControl32BitValue(kindControl)) : 1;
  *attached = unsigned(v - 1) < 9u;
  *kind = TextComboItem(*attached, *attached ? v - 1 : v - 11);
}

void ShowEffect() {
  if (!texteditDlg) return;
  bool attached = false;
  int kind = 0;
  ChosenKind(stylebox, &attached, &kind);
  std::u16string text = FieldText(texteditDlg);
  // The effect is judged from the first 159 units; the field itself is not shortened.
  if (text.size() > 159) text.resize(159);
  char16_t effect[kTextUnits] = {0};
  if (getMIDIEffect(attached, kind, text.c_str(), effect)) UniSetDlgItemText(texteditDlg, kEffect, effect);
}

// The menu is made once and found again by its number at the next opening, so its old entries are
// removed before it is filled; otherwise they would be listed twice.
void FillKindMenu() {
  MenuRef menu = GetMenuHandle(kTextKindMenu);
  if (!menu) {
    menu = NewMenu(kTextKindMenu, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  auto append = [menu](const std::u16string& text) {
    CFStringRef cf =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()), CFIndex(text.size()));
    AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
    CFRelease(cf);
  };
  for (int i = 0; i < 9; ++i) append(Message(kAttachedMessages + i));
  // The blank entry keeps the free kinds starting at entry 11, which ChosenKind and Initialise
  // count on.
  append(u" ");
  for (int i = 0; i < 6; ++i) append(Message(kFreeMessages + i));
}

// The flags go by reference, so TexteditDlgOK leaves the check boxes' state in them.
void OK() { TexteditDlgOK(textRoot, stylebox, bold, italic, underline, hide); }
void Cancel() { TexteditDlgCancel(&textRoot); }

void Initialise() {
  textRoot = SetEditTextControls(texteditDlg, SInt16(kTextEditItems));
  MouseDialog(texteditDlg);
  SetControlFont(texteditDlg, kKind, kSmallFont, 0);
  stylebox = GetDlgItem(texteditDlg, kKind);
  // Without a block the type is 0, which is an attached kind in the table.
  texttype = editBlock ? objectSubtype(editBlock[0]) : 0;
  relative = RelativeText(texttype);
  FillKindMenu();
  SetControl32BitMinimum(stylebox, 1);
  // Nine attached entries, the empty one and six free ones.
  SetControl32BitMaximum(stylebox, 16);
  // Has to come before the check boxes are set, since it reads the flags out of the stored text.
  SetTextEditEditBox(texteditDlg, texttype, relative, bold, italic, underline, hide);
  CheckButton(texteditDlg, kBold, bold);
  CheckButton(texteditDlg, kItalic, italic);
  CheckButton(texteditDlg, kUnderline, underline);
  CheckButton(texteditDlg, kHidden, hide);
  // TextStyleItem gives a place within a group and the offset picks the group: attached kind 4 has
  // index 4 and entry 5, free kind 8 has index 4 too but entry 15.
  const int value = TextStyleItem(texttype) + (relative ? 1 : 11);
  SetControl32BitValue(stylebox, value);
  SelectEditText(texteditDlg, kField, 0, 32767);
  SetControlFont(texteditDlg, kField, kSmallFont, kCentred);
  for (DialogItemIndex item : {kEffect, kBold, kItalic, kUnderline, kHidden})
    SetControlFont(texteditDlg, item, kSmallFont, 0);
  MakeStaticTextControl(texteditDlg, kLabel, kSmallFont, 0);
  ShowWindow(GetDialogWindow(texteditDlg));
  SetControl32BitValue(stylebox, value);
  // InsertSign reads the selection from this control.
  editbox = GetDlgItem(texteditDlg, kField);
  ShowEffect();
  // The same flag, negated, is handed to updateTextEditBlock on OK.
  if (placeobject) HideDialogItem(texteditDlg, kCancel);
}

// Inserts the sign's name and not its unit, so the field stays readable; TextForStoring turns the
// name into the unit on OK. A dotted crotchet is two names in a row, for signs 4 and 7.
void InsertSign(DialogItemIndex item) {
  std::u16string name;
  switch (item) {
    case kQuaver: name = Message(kMsgNoteSignBase + 3); break;
    case kCrotchet: name = Message(kMsgNoteSignBase + 4); break;
    case kDottedCrotchet: name = Message(kMsgNoteSignBase + 4) + Message(kMsgNoteSignBase + 7); break;
    default: name = Message(kMsgNoteSignBase + 5); break;
  }
  std::u16string field = FieldText(texteditDlg);
  if (field.size() > size_t(kTextEditUnits)) field.resize(size_t(kTextEditUnits));
  std::u16string buffer = field;
  // The insertion may lengthen the text up to kTextEditUnits and adds a terminator, so the buffer
  // gets its full size before its address is handed over.
  buffer.resize(size_t(kTextEditUnits) + 1, u'\0');
  // If the selection cannot be read, the field keeps its text.
  if (InsertStringToEditBox(name.c_str(), int(name.size()), buffer.data(), int(field.size()), editbox) == 0)
    UniSetDlgItemText(texteditDlg, kField, buffer.c_str());
  ShowEffect();
}

}  // namespace

// An index outside the group gives 0, the same number as the attached kind at index 5, so the
// result does not tell the two apart.
int TextComboItem(bool attached, int index) {
  if (attached) return index >= 0 && index < 9 ? kAttachedKinds[index] : 0;
  return index >= 0 && index < 6 ? kFreeKinds[index] : 0;
}

// Counts from 0 through the whole menu, one below the control's value. Index 12 becomes free index
// 2, kind 6; index 9 is the empty entry and gives 0.
int TextComboItem(int index) {
  if (index >= 0 && index <= 8) return TextComboItem(true, index);
  if (index >= 10 && index <= 15) return TextComboItem(false, index - 10);
  return 0;
}

// No kind stands in both tables, so the kind alone settles the place, but the result does not say
// which table it came from. An unknown kind gives the first place.
int TextStyleItem(int kind) {
  for (int i = 0; i < 9; ++i)
    if (kAttachedKinds[i] == kind) return i;
  for (int i = 0; i < 6; ++i)
    if (kFreeKinds[i] == kind) return i;
  return 0;
}

// `out` must hold kTextUnits units; a null text is read as empty. Unattached kinds get a fixed
// message whatever the text says.
bool getMIDIEffect(bool attached, int kind, const char16_t* text, char16_t* out) {
  const std::u16string t = text ? text : u"";
  auto joined = [](int before, long number, int after) { return Message(before) + Decimal(number) + Message(after); };
  std::u16string result;
  if (!attached) {
    if (kind == 5) result = Message(599);
    else if (kind == 6 || kind == 7 || kind == 17 || kind == 25) result = Message(598);
    else if (kind == 8) result = Message(591);
    else result = Message(588);
    Write(out, result);
    return true;
  }
  switch (kind) {
    case 0:
    case 4:
    case 22: result = Message(589); break;
    case 1: result = Message(590); break;
    case 9: result = Message(Contains(t, u"To") ? 1218 : 1220); break;
    // The order of the tests decides: "coda" wins over "fine", and a text that is just "Fine" is
    // told apart before one that merely contains it, such as "D.C. al Fine".
    case 10:
      if (t.empty()) result = Message(1221);
      else if (Contains(t, u"coda")) result = Message(1222);
      else if (Lower(t) == u"fine") result = Message(1251);
      else if (Contains(t, u"fine")) result = Message(1223);
      else result = Message(1224);
      break;
    case 12: {
      int numbers[8] = {0};
      // Takes at most eight numbers and lists them with message 624 between neighbours, none
      // before the first.
      const int count = integersInString(t.c_str(), numbers, 8);
      result = Message(1219);
      for (int i = 0; i < count; ++i) {
        if (i > 0) result += Message(624);
        result += Decimal(numbers[i]);
      }
      break;
    }
    case 21: {
      int code = 0, value = 0;
      // A text that was not understood goes on with code 0, so that nothing left in `code` by the
      // failed call picks the message.
      if (!interpretMusicText(t.c_str(), &code, &value)) code = 0;
      // A change of velocity shows its size without the sign, which chooses the message instead:
      // -20 gives 20 between messages 594 and 596. Program -1 has a message of its own and must be
      // tested before the general program case.
      if (code == kPlayVelocity) result = joined(595, value, 596);
      else if (code == kPlayVelocityChange) result = joined(value >= 0 ? 593 : 594, std::labs(value), 596);
      else if (code == kPlayAccent) result = Message(584);
      else if (code == kPlayNoteLength) result = joined(592, value, 596);
      else if (code == kPlayProgram && value == -1) result = Message(600);
      else if (code == kPlayProgram) result = Message(585) + getMIDIString(value + 1);
      else result = Message(589);
      break;
    }
    case 23: {
      static const int kUnitMessages[6] = {1306, 587, 1305, 1309, 1307, 1308};
      int number = 0, code = 0, value = 0;
      TempoUnit unit = kTempoCrotchet;
      // A written tempo with a note unit is tried first, and the unit is checked before it indexes
      // the messages. Otherwise the words are interpreted, and the last test uses the code and
      // value left by that same call, so the order of these branches matters.
      if (retrieveTempo(t.c_str(), &number, &unit) && unit >= 0 && unit < 6) {
        result = joined(586, number, kUnitMessages[unit]);
      } else if (interpretMusicText(t.c_str(), &code, &value) && code == kPlayTempo) {
        result = joined(586, value, 587);
      } else if (code == kPlayTempoChange) {
        result = joined(597, value, 596);
      } else {
        result = Message(588);
      }
      break;
    }
    default: result = Message(588); break;
  }
  Write(out, result);
  return true;
}

std::u16string TextForEditing(const std::u16string& stored, bool* b, bool* i, bool* u, bool* h) {
  // Each sign becomes its name; the text grows by what the names take.
  std::u16string text;
  // Sign units are replaced first, so the control units dropped at the end no longer include them.
  for (char16_t c : stored) {
    if (c >= kFirstSign && c <= kLastSign) text += Message(kMsgNoteSignBase + c);
    else text += c;
  }
  *b = *i = *u = *h = false;
  // Style switches count only at the head of the text; the first other unit ends the search. Units
  // 126, 13, 'D', 'o', 'l' set hidden and bold and leave "Dol".
  for (char16_t c : text) {
    if (c == kSecondColour) continue;
    if (c == kBoldOn) *b = true;
    else if (c == kItalicOn) *i = true;
    else if (c == kUnderlineOn) *u = true;
    else if (c == kHiddenUnit) *h = true;
    else break;
  }
  std::u16string kept;
  // Switches further inside the text are dropped as well, so storing it again keeps only those at
  // the head.
  for (char16_t c : text)
    if (!IsControlCode(c) && c != kHiddenUnit) kept += c;
  return kept;
}

// Puts the chosen switches at the head, where TextForEditing looks for them, and turns sign names
// into units.
bool TextForStoring(const std::u16string& field, bool b, bool i, bool u, bool h, std::u16string* stored) {
  std::u16string text;
  if (h) text += kHiddenUnit;
  if (b) text += kBoldOn;
  if (i) text += kItalicOn;
  if (u) text += kUnderlineOn;
  // Measured with the switches counted and the sign names still written out, so a text can be
  // refused that would fit once its names had shrunk. With bold and italic on, the field may hold
  // two units fewer. A refusal leaves `stored` untouched.
  if (text.size() + field.size() > size_t(kTextEditUnits)) return false;
  text += field;
  std::u16string names[7];
  for (int sign = 1; sign <= 7; ++sign) names[sign - 1] = Lower(Message(kMsgNoteSignBase + sign));
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == u'<') {
      bool matched = false;
      for (int sign = 1; sign <= 7 && !matched; ++sign) {
        const std::u16string& name = names[sign - 1];
        // An empty name must be skipped: it would match at any '<' without moving `at` forward,
        // and the loop would never end.
        if (name.empty() || Lower(text.substr(at, name.size())) != name) continue;
        out += char16_t(sign);
        at += name.size();
        matched = true;
      }
      // A '<' that starts no sign name falls through and is copied as typed.
      if (matched) continue;
    }
    out += text[at++];
  }
  *stored = out;
  return true;
}

// Replaces the units from `start` up to `end`: "abcd" with 1, 3 and "X" gives "aXd". A start at or
// past the end appends. What exceeds kTextEditUnits is cut from the tail of the result, not from
// the inserted text.
std::u16string InsertedText(const std::u16string& field, int start, int end, const std::u16string& text) {
  std::u16string out;
  if (start >= int(field.size())) {
    out = field + text;
  } else {
    // `start` is raised to 0 before it serves as the lower bound for `end`, so the bounds are in
    // order even for an empty field; an `end` before `start` becomes a plain insertion.
    start = std::max(start, 0);
    end = std::clamp(end, start, int(field.size()));
    out = field.substr(0, size_t(start)) + text + field.substr(size_t(end));
  }
  if (out.size() > size_t(kTextEditUnits)) out.resize(size_t(kTextEditUnits));
  return out;
}

void SetTextEditEditBox(DialogRef dialog, int, bool, bool& b, bool& i, bool& u, bool& h) {
  std::u16string stored;
  // Without a block or its text, the field and the flags stay as they are.
  if (!editBlock || !getTextEditBlockText(editBlock, stored)) return;
  const std::u16string text = TextForEditing(stored, &b, &i, &u, &h);
  UniSetDlgItemText(dialog, kField, text.c_str());
}

bool SetTextEditBlock(DialogRef dialog, int kind, bool, bool& b, bool& i, bool& u, bool& h) {
  std::u16string stored;
  if (!TextForStoring(FieldText(dialog), b, i, u, h, &stored)) {
    Msgs_Report(0, kMsgTextTooLong);
    return false;
  }
  // The score is redrawn only after the block was changed; a failure here shows no message of its
  // own, and the dialog stays open.
  if (!updateTextEditBlock(stored, kind, !placeobject)) return false;
  ScoreWindowRedraw();
  return true;
}

// Changes the caller's buffer and not the control; InsertSign then writes the buffer to the
// dialog. Returns -1, with the buffer unchanged, when the selection cannot be read. The result is
// built in a string of its own before it overwrites the input.
int InsertStringToEditBox(const char16_t* text, int length, char16_t* field, int fieldLength, ControlRef control) {
  ControlEditTextSelectionRec selection;
  if (!control || GetControlData(control, kControlEntireControl, kControlEditTextSelectionTag, sizeof selection,
                                 &selection, nullptr) != noErr)
    return -1;
  const std::u16string result =
      InsertedText(std::u16string(field, size_t(std::max(fieldLength, 0))), selection.selStart, selection.selEnd,
                   std::u16string(text, size_t(std::max(length, 0))));
  // The caller's field holds kTextEditUnits units and a terminator.
  std::copy(result.begin(), result.end(), field);
  field[result.size()] = 0;
  return 0;
}

void dlg::OpenTextEditDlg() {
  OpenModelessDialog(&texteditDlg, kTextEditDialog, TextEditDlgProc, DialogEvents::Keys);
}

bool TexteditDlgOK(ControlRef rootControl, ControlRef kindControl, bool& b, bool& i, bool& u, bool& h) {
  if (!texteditDlg) return false;
  bool attached = false;
  int kind = 0;
  ChosenKind(kindControl, &attached, &kind);
  // The flags are written before storing is tried, so they follow the check boxes even if the text
  // is refused.
  b = IsDlgButtonChecked(texteditDlg, kBold);
  i = IsDlgButtonChecked(texteditDlg, kItalic);
  u = IsDlgButtonChecked(texteditDlg, kUnderline);
  h = IsDlgButtonChecked(texteditDlg, kHidden);
  if (!SetTextEditBlock(texteditDlg, kind, attached, b, i, u, h)) return false;
  // The root came by value, so a local copy gives TexteditDlgCancel something to null; it clears
  // textRoot itself.
  ControlRef root = rootControl;
  TexteditDlgCancel(&root);
  return true;
}

// Accepts a null pointer or a null control. Callers pass textRoot or a copy of it, and either way
// textRoot ends up null.
void TexteditDlgCancel(ControlRef* rootControl) {
  if (rootControl && *rootControl) {
    DisposeControl(*rootControl);
    *rootControl = nullptr;
  }
  textRoot = nullptr;
  stylebox = editbox = nullptr;
  CloseModelessDialog(&texteditDlg);
}

OSStatus TextEditDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!texteditDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      Initialise();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      Cancel();
      return noErr;
    }
    return CommonDialogEvent(texteditDlg, event, OK, Cancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const DialogItemIndex item = DialogItemHit(texteditDlg, event);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    switch (item) {
      case kOK: OK(); break;
      case kCancel: Cancel(); break;
      // The kind decides how the text is read, so the effect line is worked out again for the
      // entry now chosen.
      case kKind: ShowEffect(); break;
      case kBold:
      case kItalic:
      case kUnderline:
      case kHidden: ToggleCheck(texteditDlg, item); break;
      case kQuaver:
      case kCrotchet:
      case kDottedCrotchet:
      case kMinim: InsertSign(item); break;
      // The press is left unhandled so that it goes on to the field itself.
      case kField: return eventNotHandledErr;
      default: break;
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(texteditDlg, event, OK, Cancel);
  // The effect waits for the key's release because at key-down the field does not yet hold the new
  // character. The event is still passed on.
  if (cls == kEventClassKeyboard && kind == kEventRawKeyUp) {
    ShowEffect();
    return eventNotHandledErr;
  }
  return eventNotHandledErr;
}
