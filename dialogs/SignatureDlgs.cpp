/*
 * Runs two modeless dialogs that turn a choice of key or time signature into a call of
 * CreateKeysig or CreateTimesig. Each event procedure passes window, press and key events to its
 * dialog's handlers: the initialise event fills the items, first replacing the remembered choice
 * with the signature at the edit position if there is one. OK reads the items back, and the dialog
 * closes only if they were valid. The remembered choices outlive the dialog, while the references
 * to its arrows and root control are set at initialisation and cleared by the cancel functions,
 * which OK uses for closing too.
 */
#include "dialogs/SignatureDlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/DialogFrame.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/ObjectCreation.h"
#include "document/StaveChannel.h"
#include "host/core/Toolbox.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"

namespace {

constexpr DialogItemIndex kOK = 1, kCancel = 2;
// The key dialog's items.
constexpr DialogItemIndex kFlats = 3, kSharps = 4, kKeyArrows = 8, kKeyNumber = 9;
// The time dialog's items.
constexpr DialogItemIndex kFirstRadio = 3, kOther = 10, kTopArrows = 18, kBottomArrows = 19, kTopField = 20,
                          kBottomField = 21, kInvisible = 22;
constexpr int kSmallFont = 3;
// Room for reading a field, terminator included; DialogNumber then looks at the first four units.
constexpr int kFieldUnits = 16;
constexpr char16_t kBackspaceCharacter = 8;
// The index ties three numberings together: bottom arrow position i + 1 and beat code 7 - i.
// Denominator 4 has index 2, arrow position 3 and beat code 5.
constexpr int kDenominators[8] = {1, 2, 4, 8, 16, 32, 64, 128};

// ---- remembered for the run ----
int keyDefaultSelection = kFlats, defaultNumFlatsSharps = 1, defaultval = 0;
// Set by InitialiseKey and nulled by KeysigDlgCancel, so they are meaningful only while the key
// dialog is open.
ControlRef keysignum = nullptr, keyRoot = nullptr;

// Radio 6 is plain 4/4: row 3 of the table in TimesigRadio, numerator 4 with beat code 5.
int timeDefaultSelection = 6;
// Two digits for a numerator up to 31 and three for a denominator up to 128, each with a
// terminator.
char16_t defaultTSigTop[3] = {0}, defaultTSigBot[4] = {0};
// Until tSigsSet is true the two strings hold no signature, and the fields show message
// kMsgTimesigUnset instead.
bool tSigsSet = false, defaultInvisible = false;
int defaultvalt = 1, defaultvalb = 1;
ControlRef timesigtop = nullptr, timesigbot = nullptr, focusControl = nullptr, timeRoot = nullptr;

// The digits are ASCII, so widening each char gives the right UTF-16 unit; 24 chars hold the
// longest 64-bit number with its sign and terminator.
std::u16string Decimal(long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  return std::u16string(digits, digits + std::strlen(digits));
}

// The result is unsigned, so a typed minus becomes a huge number and the callers' upper bound
// refuses it.
unsigned long ItemNumber(DialogRef dialog, DialogItemIndex item) {
  char16_t text[kFieldUnits] = {0};
  UniGetDlgItemText(dialog, item, text, kFieldUnits);
  return DialogNumber(text);
}

// The object at the edit position, or null.
const uint8_t* EditObject() { return editrectn >= 0 ? rowObject(editrectn) : nullptr; }

// The cast through unsigned char keeps a character above 127 from turning into a huge value where
// char is signed: 0x8E gives 142. The caller sets `modifiers` beforehand, so that it has a value
// if the event carries none.
UInt32 EventCharacter(EventRef event, UInt32* modifiers) {
  char mac = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof mac, nullptr, &mac);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof *modifiers, nullptr, modifiers);
  return static_cast<unsigned char>(mac);
}

// What the number fields take: digits and Backspace (and the control characters, such as the
// arrows, and Command keys, which are not typing); other characters are swallowed.
bool NumberKey(UInt32 character, UInt32 modifiers) {
  return (character >= '0' && character <= '9') || character == kBackspaceCharacter || character < 32 ||
         (modifiers & cmdKey);
}

// ---- the key signature dialog ----

void KeyOK() {
  // The remembered choice is passed by reference and written after the number has passed its
  // check, so a refused number leaves both the memory and the dialog as they were.
  if (KeysigDlgOK(defaultNumFlatsSharps, keyDefaultSelection)) KeysigDlgCancel(keyRoot);
}
void KeyCancel() { KeysigDlgCancel(keyRoot); }

// Loads the signature at the edit position into the remembered values first, since the radios, the
// field and the arrows are all set from them. These values stay remembered even if the dialog is
// then cancelled.
void InitialiseKey() {
  keyRoot = SetEditTextControls(keysigDlg, SInt16(kKeysigItems));
  MouseDialog(keysigDlg);
  if (const uint8_t* o = EditObject(); o && objectClass(o[0]) == kClassKeySig) {
    // Bits 4-6 of the first byte hold the number and bit 3 is set for sharps: 0x38 in these bits
    // means three sharps.
    defaultNumFlatsSharps = (o[0] >> 4) & 7;
    keyDefaultSelection = (o[0] & 0x08) ? kSharps : kFlats;
  }
  CheckRadioButton(keysigDlg, kFlats, kSharps, keyDefaultSelection);
  UniSetDlgItemText(keysigDlg, kKeyNumber, Decimal(defaultNumFlatsSharps).c_str());
  // The arrows run one above the number, so no flats or sharps is position 1 and seven is position
  // 8. KeyItem subtracts the one again.
  defaultval = int(std::min<unsigned long>(ItemNumber(keysigDlg, kKeyNumber), 7));
  keysignum = GetDlgItem(keysigDlg, kKeyArrows);
  SetControl32BitValue(keysignum, defaultval + 1);
  SetControlFont(keysigDlg, kKeyNumber, kSmallFont, 0);
  ShowWindow(GetDialogWindow(keysigDlg));
  // The range reaches past the end of the text and so selects the whole of it; the next digit
  // typed replaces it.
  SelectEditText(keysigDlg, kKeyNumber, 0, 32767);
}

OSStatus KeyKey(EventRef event) {
  // The field as it stands before the key gives the arrows their value.
  const unsigned long n = ItemNumber(keysigDlg, kKeyNumber);
  // Typing 5 puts the arrows at 6; a number above 7 has no position and gives 0.
  SetControl32BitValue(keysignum, n <= 7 ? SInt32(n + 1) : 0);
  UInt32 modifiers = 0;
  const UInt32 character = EventCharacter(event, &modifiers);
  // The common handling comes first and may run KeyOK or KeyCancel, which close the dialog, so
  // nothing touches the controls after it. Otherwise eventNotHandledErr lets the key through to
  // the field, and noErr swallows it.
  if (CommonDialogEvent(keysigDlg, event, KeyOK, KeyCancel) == noErr) return noErr;
  // The number field is the dialog's only text.
  return NumberKey(character, modifiers) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}

void KeyItem(DialogItemIndex item) {
  switch (item) {
    case kOK: KeyOK(); break;
    case kCancel: KeyCancel(); break;
    case kFlats:
    case kSharps: CheckRadioButton(keysigDlg, kFlats, kSharps, item); break;
    case kKeyArrows:
      // Position 1 stands for 0, so position 4 writes "3" into the field.
      UniSetDlgItemText(keysigDlg, kKeyNumber, Decimal(GetControl32BitValue(keysignum) - 1).c_str());
      SelectEditText(keysigDlg, kKeyNumber, 0, 32767);
      break;
    default: break;
  }
}

// ---- the time signature dialog ----

void TimeOK() {
  // As in KeyOK, the remembered values are handed over by reference and the dialog closes only
  // when the signature was created.
  if (TimesigDlgOK(timeDefaultSelection, defaultTSigTop, defaultTSigBot, tSigsSet, defaultInvisible))
    TimesigDlgCancel(timeRoot);
}
void TimeCancel() { TimesigDlgCancel(timeRoot); }

// Redraws both borders, marking the one of focusControl, so it has to run after focusControl
// changes. The port is set first because drawing goes to the current one.
void DrawFieldFrames() {
  SetPortDialogPort(timesigDlg);
  for (DialogItemIndex item : {kTopField, kBottomField}) {
    ControlRef field = GetDlgItem(timesigDlg, item);
    DrawTextBorder(timesigDlg, field, field == focusControl ? 1 : 0);
  }
}

// Relies on the two arrows and the two fields having consecutive item numbers, 18 to 21.
void EnableFields(bool on) {
  for (DialogItemIndex item = kTopArrows; item <= kBottomField; ++item)
    EnableControlYesNo(GetDlgItem(timesigDlg, item), on);
}

// Order matters here: the signature at the edit position replaces the remembered one, the fields
// are filled from that, and the arrow positions are read back from the fields.
void InitialiseTime() {
  timeRoot = SetEditTextControls(timesigDlg, SInt16(kTimesigItems));
  SetKeyboardFocus(GetDialogWindow(timesigDlg), GetDlgItem(timesigDlg, kTopField), kControlFocusNextPart);
  SetControlFont(timesigDlg, kInvisible, kSmallFont, 0);
  SetControlFont(timesigDlg, kOther, kSmallFont, 0);
  if (const uint8_t* o = EditObject(); o && objectClass(o[0]) == kClassTimeSig) {
    // The numerator takes the upper five bits of the first byte, hence the limit of 31. The low
    // three bits of the second byte are the beat code: code 4 gives 1 << 3, an eighth. Bit 0x20
    // marks a symbol and 0x08 an invisible signature.
    const int n = o[0] >> 3, d = 1 << (7 - (o[1] & 7));
    const bool symbol = (o[1] & 0x20) != 0;
    const std::u16string top = Decimal(n), bottom = Decimal(d);
    // copy() writes no terminator, so the next line sets it after the digits actually copied.
    std::u16string(top.substr(0, 2)).copy(defaultTSigTop, 2);
    defaultTSigTop[std::min<size_t>(top.size(), 2)] = 0;
    std::u16string(bottom.substr(0, 3)).copy(defaultTSigBot, 3);
    defaultTSigBot[std::min<size_t>(bottom.size(), 3)] = 0;
    // A signature without a matching radio stays under "other", where the fields show its numbers:
    // 3/8 has beat code 4, which no radio pairs with 3.
    int selection = kOther;
    if (symbol) {
      if (n == 4 && d == 4) selection = 8;
      else if (n == 2 && d == 2) selection = 9;
    } else {
      // The plain radios 3-7 are compared through TimesigRadio, so its table is the one place that
      // defines them. The loop stops before 8 and 9, which are the symbols handled above.
      for (int radio = kFirstRadio; radio <= 7; ++radio) {
        int num = 0, code = 0;
        bool sym = false;
        TimesigRadio(radio, &num, &code, &sym);
        if (num == n && code == (o[1] & 7)) selection = radio;
      }
    }
    timeDefaultSelection = selection;
    tSigsSet = true;
    defaultInvisible = (o[1] & 0x08) != 0;
  }
  CheckRadioButton(timesigDlg, kFirstRadio, kOther, timeDefaultSelection);
  timesigtop = GetDlgItem(timesigDlg, kTopArrows);
  timesigbot = GetDlgItem(timesigDlg, kBottomArrows);
  if (!tSigsSet) {
    char16_t unset[256] = {0};
    UniLoadString(nullptr, kMsgTimesigUnset, unset, 256);
    UniSetDlgItemText(timesigDlg, kTopField, unset);
    UniSetDlgItemText(timesigDlg, kBottomField, unset);
    defaultvalt = defaultvalb = 1;
  } else {
    UniSetDlgItemText(timesigDlg, kTopField, defaultTSigTop);
    UniSetDlgItemText(timesigDlg, kBottomField, defaultTSigBot);
    // The top arrows hold the numerator itself, while the bottom arrows hold a place in
    // kDenominators: 8 is at index 3, so position 4. A denominator not in the table leaves them at
    // 1.
    defaultvalt = int(std::clamp<unsigned long>(ItemNumber(timesigDlg, kTopField), 1, 31));
    const unsigned long d = ItemNumber(timesigDlg, kBottomField);
    defaultvalb = 1;
    for (int i = 0; i < 8; ++i)
      if (static_cast<unsigned long>(kDenominators[i]) == d) defaultvalb = i + 1;
  }
  SetControl32BitValue(timesigtop, defaultvalt);
  SetControl32BitValue(timesigbot, defaultvalb);
  CheckButton(timesigDlg, kInvisible, defaultInvisible);
  MouseDialog(timesigDlg);
  SetControlFont(timesigDlg, kTopField, kSmallFont, 0);
  SetControlFont(timesigDlg, kBottomField, kSmallFont, 0);
  ShowWindow(GetDialogWindow(timesigDlg));
  // With a ready-made signature the fields are disabled and the top one becomes the field to go to
  // later. Under "other" the last field is kept, but only if it is a control of the dialog now
  // open, since focusControl is not cleared on closing.
  if (timeDefaultSelection != kOther) {
    EnableFields(false);
    focusControl = GetDlgItem(timesigDlg, kTopField);
  } else if (!focusControl || (focusControl != GetDlgItem(timesigDlg, kTopField) &&
                               focusControl != GetDlgItem(timesigDlg, kBottomField))) {
    focusControl = GetDlgItem(timesigDlg, kTopField);
  }
}

void FieldClicked(DialogItemIndex item) {
  ControlRef field = GetDlgItem(timesigDlg, item);
  // A press in the field that already has the focus needs no change of focus or frames;
  // TimesigDlgProc still passes the press on to the field.
  if (field == focusControl) return;
  focusControl = field;
  SetKeyboardFocus(GetDialogWindow(timesigDlg), field, kControlFocusNextPart);
  DrawFieldFrames();
}

void TimeItem(DialogItemIndex item) {
  if (item == kOK) return TimeOK();
  if (item == kCancel) return TimeCancel();
  // Items 3-9 bring their own numbers, so the fields are closed to typing but keep their text for
  // a return to "other".
  if (item >= kFirstRadio && item < kOther) {
    CheckRadioButton(timesigDlg, kFirstRadio, kOther, item);
    EnableFields(false);
    DrawFieldFrames();
    return;
  }
  switch (item) {
    case kOther: {
      CheckRadioButton(timesigDlg, kFirstRadio, kOther, kOther);
      EnableFields(true);
      DrawFieldFrames();
      // Goes back to the field last used, or to the top one, and selects its text so that typing
      // replaces it.
      const DialogItemIndex field = focusControl == GetDlgItem(timesigDlg, kBottomField) ? kBottomField : kTopField;
      SetKeyboardFocus(GetDialogWindow(timesigDlg), GetDlgItem(timesigDlg, field), kControlFocusNextPart);
      SelectEditText(timesigDlg, field, 0, 32767);
      break;
    }
    case kTopArrows:
      UniSetDlgItemText(timesigDlg, kTopField, Decimal(GetControl32BitValue(timesigtop)).c_str());
      break;
    case kBottomArrows: {
      // The position is an exponent plus one: 4 gives 1 << 3, so "8". The clamp keeps the result
      // within 1..128 whatever the control holds.
      const SInt32 position = std::clamp<SInt32>(GetControl32BitValue(timesigbot), 1, 8);
      UniSetDlgItemText(timesigDlg, kBottomField, Decimal(1L << (position - 1)).c_str());
      break;
    }
    case kTopField:
    case kBottomField: FieldClicked(item); break;
    case kInvisible: ToggleCheck(timesigDlg, kInvisible); break;
    default: break;
  }
}

OSStatus TimeKey(EventRef event) {
  UInt32 modifiers = 0;
  const UInt32 character = EventCharacter(event, &modifiers);
  if (CommonDialogEvent(timesigDlg, event, TimeOK, TimeCancel) == noErr) return noErr;
  // The two number fields are the dialog's only texts.
  return NumberKey(character, modifiers) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}

// The item a press in a modeless dialog lands on, or the status to return for it.
bool PressedItem(DialogRef dialog, EventRef event, DialogItemIndex* item, OSStatus* status) {
  *item = DialogItemHit(dialog, event);
  // A press on no item is left unhandled for others to take; one that DialogItemHit has already
  // dealt with is reported as handled, and no item action follows.
  if (*item == 0) {
    *status = eventNotHandledErr;
    return false;
  }
  if (*item == kDialogClickConsumed) {
    *status = noErr;
    return false;
  }
  return true;
}

}  // namespace

// Expects a number from 0 to 7. Three sharps give 10 and two flats 5; no accidentals give 7
// whichever radio is checked.
int KeysigIndex(bool sharps, int number) { return sharps ? number + 7 : 7 - number; }

// The row is item - 3. Rows 5 and 6 repeat 4/4 and 2/2 with the symbol flag set, so the flag alone
// tells item 8 from 6 and item 9 from 3.
bool TimesigRadio(int item, int* numerator, int* beatCode, bool* symbol) {
  static const struct {
    int numerator, code;
    bool symbol;
  } kRadios[7] = {{2, 6, false}, {2, 5, false}, {3, 5, false}, {4, 5, false},
                  {6, 4, false}, {4, 5, true},  {2, 6, true}};
  // For another item the outputs are left untouched.
  if (item < kFirstRadio || item >= kOther) return false;
  *numerator = kRadios[item - kFirstRadio].numerator;
  *beatCode = kRadios[item - kFirstRadio].code;
  *symbol = kRadios[item - kFirstRadio].symbol;
  return true;
}

// The inverse of 1 << (7 - code) in InitialiseTime: 8 is found at index 3 and gives 4, and 1 << 3
// is 8 again.
int TimesigBeatCode(int denominator) {
  for (int i = 0; i < 8; ++i)
    if (kDenominators[i] == denominator) return 7 - i;
  return -1;
}

unsigned long DialogNumber(const char16_t* text) {
  char narrow[5] = {0};
  // A unit outside ASCII becomes '?', which ends the number there instead of being cut down to
  // some digit. "12345" reads as 1234.
  for (int i = 0; i < 4 && text[i]; ++i) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
  return std::strtoul(narrow, nullptr, 10);
}

KeysigDefaults KeysigDlgDefaults() { return {keyDefaultSelection, defaultNumFlatsSharps}; }

TimesigDefaults TimesigDlgDefaults() {
  return {timeDefaultSelection, defaultTSigTop, defaultTSigBot, tSigsSet, defaultInvisible};
}

// The items are not filled here but when the initialise event reaches the dialog's procedure.
void OpenKeysigDlg() { OpenModelessDialog(&keysigDlg, kKeysigDialog, KeysigDlgProc, DialogEvents::Keys); }
void OpenTimesigDlg() { OpenModelessDialog(&timesigDlg, kTimesigDialog, TimesigDlgProc, DialogEvents::Keys); }

bool KeysigDlgOK(int& numFlatsSharps, int& selection) {
  if (!keysigDlg) return false;
  const unsigned long n = ItemNumber(keysigDlg, kKeyNumber);
  // The check comes before anything is written, so a refusal leaves the caller's values as they
  // were.
  if (n > 7) {
    SysBeep(30);
    return false;
  }
  numFlatsSharps = int(n);
  const bool sharps = !IsDlgButtonChecked(keysigDlg, kFlats);
  selection = sharps ? kSharps : kFlats;
  CreateKeysig(KeysigIndex(sharps, int(n)));
  return true;
}

bool TimesigDlgOK(int& selection, char16_t* top, char16_t* bottom, bool& set, bool& invisible) {
  if (!timesigDlg) return false;
  // "Other" is the answer when no radio reports itself checked, so the typed numbers then decide.
  int checked = kOther;
  for (int item = kFirstRadio; item <= kOther; ++item)
    if (IsDlgButtonChecked(timesigDlg, item)) checked = item;
  int numerator = 0, beatCode = 0;
  bool symbol = false;
  // A ready-made signature leaves `top`, `bottom` and `set` alone, so numbers typed earlier stay
  // remembered.
  if (checked != kOther) {
    TimesigRadio(checked, &numerator, &beatCode, &symbol);
  } else {
    const unsigned long n = ItemNumber(timesigDlg, kTopField);
    if (n < 1 || n > 31) {
      SysBeep(30);
      return false;
    }
    const unsigned long d = ItemNumber(timesigDlg, kBottomField);
    // The bound is tested on the unsigned number, before narrowing to int, so a wrapped minus
    // never reaches the table.
    const int code = d <= 128 ? TimesigBeatCode(int(d)) : -1;
    if (code < 0) {
      SysBeep(30);
      return false;
    }
    // Both numbers are valid by now, so the remembered texts may be replaced. The buffer starts
    // zeroed, so a one-digit numerator brings its own terminator within the two units copied.
    char16_t text[kFieldUnits] = {0};
    UniGetDlgItemText(timesigDlg, kTopField, text, kFieldUnits);
    std::copy(text, text + 2, top);
    top[2] = 0;
    UniGetDlgItemText(timesigDlg, kBottomField, text, kFieldUnits);
    std::copy(text, text + 3, bottom);
    bottom[3] = 0;
    set = true;
    numerator = int(n);
    beatCode = code;
  }
  selection = checked;
  invisible = IsDlgButtonChecked(timesigDlg, kInvisible);
  CreateTimesig(numerator, beatCode, symbol, invisible);
  return true;
}

// Also closes the dialog after a successful OK. The root control is disposed of before the dialog
// goes, and a null root is allowed.
void KeysigDlgCancel(ControlRef rootControl) {
  if (rootControl) DisposeControl(rootControl);
  keyRoot = nullptr;
  keysignum = nullptr;
  CloseModelessDialog(&keysigDlg);
}

void TimesigDlgCancel(ControlRef rootControl) {
  if (rootControl) DisposeControl(rootControl);
  timeRoot = nullptr;
  timesigtop = timesigbot = nullptr;
  CloseModelessDialog(&timesigDlg);
}

OSStatus KeysigDlgProc(EventHandlerCallRef, EventRef event, void*) {
  // With no dialog open there are no items to work on, so the event is passed on.
  if (!keysigDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      InitialiseKey();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      KeyCancel();
      return noErr;
    }
    return CommonDialogEvent(keysigDlg, event, KeyOK, KeyCancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    DialogItemIndex item = 0;
    OSStatus status = noErr;
    if (PressedItem(keysigDlg, event, &item, &status)) KeyItem(item);
    return status;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) return KeyKey(event);
  return eventNotHandledErr;
}

OSStatus TimesigDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!timesigDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: InitialiseTime(); return noErr;
      case kEventWindowClose: TimeCancel(); return noErr;
      case kEventWindowActivated:
      case kEventWindowDeactivated: {
        // The common handling runs first, so that whatever it does to the controls, the fields end
        // up disabled unless "other" is checked, with their frames drawn last. Its status is still
        // the one returned.
        const OSStatus status = CommonDialogEvent(timesigDlg, event, TimeOK, TimeCancel);
        if (!IsDlgButtonChecked(timesigDlg, kOther)) EnableFields(false);
        DrawFieldFrames();
        return status;
      }
      default: return CommonDialogEvent(timesigDlg, event, TimeOK, TimeCancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    DialogItemIndex item = 0;
    OSStatus status = noErr;
    if (!PressedItem(timesigDlg, event, &item, &status)) return status;
    // This may close the dialog through OK or Cancel, so timesigDlg is tested again before the
    // press is passed on.
    TimeItem(item);
    // A press on a field goes on to the field itself.
    return (item == kTopField || item == kBottomField) && timesigDlg ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) return TimeKey(event);
  return eventNotHandledErr;
}
