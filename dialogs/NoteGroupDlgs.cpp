/*
 * Runs three modeless dialogs that create a tuplet, create a rest of several bars, and set the
 * fingers of the object in the edit block. An open function names a dialog procedure, whose
 * initialise event fills the items; presses and keys then lead to an OK or a Cancel function. The
 * tuplet and multirest OK functions read a number field and pass the result to the creation
 * commands, while the fingering one writes half-bytes straight into editBlock. Closing goes
 * through the Cancel functions, which also clear the control references kept here, so a procedure
 * must not touch its dialog after calling one. The bracket choice and the bar count outlive their
 * dialogs.
 */
#include "dialogs/NoteGroupDlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/DialogFrame.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/ObjectCreation.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/TupletCommands.h"
#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "records/ScoreDocument.h"

namespace {

constexpr DialogItemIndex kOK = 1, kCancel = 2;
constexpr DialogItemIndex kTupletField = 3, kTupletText = 4, kBracket = 6, kApplyBracket = 7, kTupletFrame = 8;
constexpr DialogItemIndex kBarsField = 4, kBarsArrows = 5;
constexpr DialogItemIndex kFirstFinger = 3;
constexpr int kSmallFont = 3, kButtonFont = 2, kCentred = 1;
constexpr int kFieldUnits = 16;
constexpr char16_t kBackspaceCharacter = 8, kUpArrowCharacter = 30, kDownArrowCharacter = 31;
constexpr int kMostFinger = 10;

// The OK functions receive the two numbers by reference and overwrite them. The initial values
// here are repeated in ForgetNoteGroupDlgChoices, so change both together.
int defaultNumber = 3;
bool BracketTuplet = true;
int defaultNumBars = 2;
// Valid only while their dialog is open: set on the initialise event and put back to null when the
// dialog is closed.
ControlRef tupletRoot = nullptr, mrestRoot = nullptr, fingeringRoot = nullptr, updownControl = nullptr;
// Entry i is the finger box of note i; an entry is null when the dialog has no such item, and the
// loops skip it.
ControlRef notefingerbox[kFingeringNotes] = {};

std::u16string Decimal(long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  return std::u16string(digits, digits + std::strlen(digits));
}

// At most `units` units of the item, as a number (no digits: 0).
long ItemNumber(DialogRef dialog, DialogItemIndex item, int units) {
  // Callers pass 4 or 5 units, well inside the 16-unit buffers, so the zero-filled `narrow` stays
  // terminated. The one extra unit asked for is the room for the terminating zero.
  char16_t text[kFieldUnits] = {0};
  UniGetDlgItemText(dialog, item, text, std::min(units + 1, kFieldUnits));
  char narrow[kFieldUnits] = {0};
  // A character outside ASCII becomes '?', which ends the number: digits before it still count,
  // those after it do not.
  for (int i = 0; i < units && text[i]; ++i) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
  return std::strtol(narrow, nullptr, 10);
}

// `modifiers` must be set by the caller beforehand, because it keeps its value when the event
// carries no such parameter.
UInt32 EventCharacter(EventRef event, UInt32* modifiers) {
  char mac = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof mac, nullptr, &mac);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof *modifiers, nullptr, modifiers);
  // The cast keeps codes from 128 up positive where char is signed; otherwise 0x8A would widen to
  // 0xFFFFFF8A.
  return static_cast<unsigned char>(mac);
}

// What the number fields take: digits and Backspace (and the control characters and Command keys,
// which are not typing); other characters are swallowed.
bool DigitOrBackspace(UInt32 character, UInt32 modifiers) {
  // True means the key may travel on to the field. The test for codes below 32 also lets Tab,
  // Return and the arrow characters through.
  return (character >= '0' && character <= '9') || character == kBackspaceCharacter || character < 32 ||
         (modifiers & cmdKey);
}

void DrawFieldFrame(DialogRef dialog, DialogItemIndex item) {
  SetPortDialogPort(dialog);
  DrawTextBorder(dialog, GetDlgItem(dialog, item), 2);
}

// The item a press lands on; false with the status to return when it is on none.
bool PressedItem(DialogRef dialog, EventRef event, DialogItemIndex* item, OSStatus* status) {
  *item = DialogItemHit(dialog, event);
  if (*item == 0) {
    *status = eventNotHandledErr;
    return false;
  }
  *status = noErr;
  // A consumed click gives false together with noErr, so the caller reports the event as handled
  // but carries out no item action.
  return *item != kDialogClickConsumed;
}

// The bytes after the fingering object's header.
int DataStart() { return textHeaderSize(CurrentScoreVersion); }

// ---- tuplet ----

void TupletOK() {
  // The dialog is closed only after TupletDlgOK has read the field and the check box, since both
  // vanish with it.
  if (TupletDlgOK(defaultNumber)) TupletDlgCancel(tupletRoot);
}
void TupletCancel() { TupletDlgCancel(tupletRoot); }

void InitialiseTuplet() {
  tupletRoot = SetEditTextControls(tupletDlg, SInt16(kTupletItems));
  SetKeyboardFocus(GetDialogWindow(tupletDlg), GetDlgItem(tupletDlg, kTupletField), kControlFocusNextPart);
  // Every opening starts again at 3, whatever number was used last; the bracket box below does
  // keep its last state.
  defaultNumber = 3;
  EnableControlYesNo(GetDlgItem(tupletDlg, kTupletField), false);
  UniSetDlgItemText(tupletDlg, kTupletField, Decimal(defaultNumber).c_str());
  SetControlFont(tupletDlg, kTupletField, kSmallFont, 0);
  SetControlFont(tupletDlg, kBracket, kSmallFont, 0);
  MakeStaticTextControl(tupletDlg, kTupletText, kSmallFont, 0);
  CheckButton(tupletDlg, kBracket, BracketTuplet);
  SetStaticSize(tupletDlg);
  ShowWindow(GetDialogWindow(tupletDlg));
  // The range 0 to 32767 covers the whole text, so the first digit typed replaces the number
  // shown.
  SelectEditText(tupletDlg, kTupletField, 0, 32767);
  SetControlFont(tupletDlg, kApplyBracket, kButtonFont, kCentred);
  MouseDialog(tupletDlg);
}

// ---- multirest ----

void MultirestOK() {
  // A refused bar count returns false and leaves the dialog open for correction.
  if (MultirestDlgOK(defaultNumBars)) MultirestDlgCancel(mrestRoot);
}
void MultirestCancel() { MultirestDlgCancel(mrestRoot); }

void InitialiseMultirest() {
  mrestRoot = SetEditTextControls(mrestDlg, SInt16(kMultirestItems));
  MouseDialog(mrestDlg);
  // With a multirest in the row being edited, its own bar count is offered and also replaces the
  // remembered one; otherwise the last count stands. A negative editrectn means there is no row to
  // look up.
  const uint8_t* o = editrectn >= 0 ? rowObject(editrectn) : nullptr;
  if (o && objectClass(o[0]) == kClassRest && restIsMultirest(o)) defaultNumBars = multirestBars(o);
  updownControl = GetDlgItem(mrestDlg, kBarsArrows);
  // The limits are set before the value because a control holds its value within the limits in
  // force.
  SetControl32BitMinimum(updownControl, 1);
  SetControl32BitMaximum(updownControl, kMostBars);
  SetControl32BitValue(updownControl, defaultNumBars);
  UniSetDlgItemText(mrestDlg, kBarsField, Decimal(defaultNumBars).c_str());
  SelectEditText(mrestDlg, kBarsField, 0, 32767);
  SetControlFont(mrestDlg, kBarsField, kSmallFont, 0);
  ShowWindow(GetDialogWindow(mrestDlg));
}

// Tells the upper arrow from the lower by the pointer's height alone, so the result means
// something only when the press is known to be on the arrows item. With top 40 and bottom 62 the
// middle is 51: height 50 is up, 51 is down.
ControlPartCode ArrowsPart(EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  // GlobalToLocal converts for the current port, so the dialog's port has to be set first. It
  // stays set on return.
  SetPortDialogPort(mrestDlg);
  GlobalToLocal(&where);
  Rect r{};
  GetDialogItemRect(mrestDlg, kBarsArrows, &r);
  return where.v < (r.top + r.bottom) / 2 ? kControlUpButtonPart : kControlDownButtonPart;
}

// Selects the new number again so that a digit typed next replaces it instead of being added to
// it.
void SetBars(long bars) {
  UniSetDlgItemText(mrestDlg, kBarsField, Decimal(bars).c_str());
  SelectEditText(mrestDlg, kBarsField, 0, 32767);
}

OSStatus MultirestKey(EventRef event) {
  const long before = ItemNumber(mrestDlg, kBarsField, 4);
  if (before >= 1 && before <= kMostBars) SetControl32BitValue(updownControl, SInt32(before));
  UInt32 modifiers = 0;
  const UInt32 character = EventCharacter(event, &modifiers);
  if (character == kUpArrowCharacter || character == kDownArrowCharacter) {
    // Stepping stays within 1 to kMostBars. An empty field reads as 0, so either arrow key turns
    // it into 1.
    const long v = ItemNumber(mrestDlg, kBarsField, 5);
    if (character == kUpArrowCharacter) SetBars(v >= kMostBars ? kMostBars : v + 1);
    else SetBars(v < 2 ? 1 : v - 1);
    return noErr;
  }
  // The common handler goes first and may close the dialog through OK or Cancel; when it reports
  // noErr, nothing more is done with the dialog.
  if (CommonDialogEvent(mrestDlg, event, MultirestOK, MultirestCancel) == noErr) return noErr;
  // The bar count is the dialog's only text.
  return DigitOrBackspace(character, modifiers) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
}

// ---- fingering ----

void FingeringOK() { FingeringDlgOK(fingeringRoot, notefingerbox, kFingeringNotes); }
void FingeringCancel() { FingeringDlgCancel(fingeringRoot); }

// Finds the menu or creates it once, then rebuilds its items, so opening the dialog again does not
// double them. Item numbers matter: without the blank item, item 3 is finger 3; with it, item 1 is
// no finger and item 4 is finger 3.
MenuRef FilledMenu(MenuID id, bool withNone) {
  MenuRef menu = GetMenuHandle(id);
  if (!menu) {
    menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  auto append = [menu](const std::u16string& text) {
    CFStringRef cf = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                  CFIndex(text.size()));
    AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
    // The string came from a Create function, so this code owns it and must release it.
    CFRelease(cf);
  };
  if (withNone) append(u" ");
  for (int finger = 1; finger <= kMostFinger; ++finger) append(Decimal(finger));
  return menu;
}

void InitialiseFingering() {
  fingeringRoot = SetEditTextControls(fingeringDlg, SInt16(kFingeringItems));
  MouseDialog(fingeringDlg);
  FilledMenu(kFingerMenu, false);
  FilledMenu(kFingerOrNoneMenu, true);
  for (int i = 0; i < kFingeringNotes; ++i) {
    // The finger boxes must have consecutive item numbers in the dialog resource, starting at
    // kFirstFinger.
    notefingerbox[i] = GetDlgItem(fingeringDlg, kFirstFinger + i);
    if (!notefingerbox[i]) continue;
    SetControl32BitMinimum(notefingerbox[i], 1);
    // Note 0 has no blank choice, so its values run from 1 to 10; the other notes have one more
    // item and run to 11.
    SetControl32BitMaximum(notefingerbox[i], i == 0 ? kMostFinger : kMostFinger + 1);
    const int finger = editBlock ? getFingerForNote(editBlock, i) : 0;
    // The blank first item shifts the values of notes from 1 on: finger 3 is value 3 for note 0
    // but value 4 for note 2, and no finger on note 2 is value 1. FingeringDlgOK takes the same 1
    // off again.
    SetControl32BitValue(notefingerbox[i], finger + (i >= 1 ? 1 : 0));
  }
  ShowWindow(GetDialogWindow(fingeringDlg));
}

}  // namespace

// ---- fingers ----

int getFingerForNote(const uint8_t* object, int note) {
  // Two notes share a byte, the even one in the low half and the odd one in the high half: from
  // 0x52, note 0 has finger 2 and note 1 finger 5. There is no upper check on `note`, so the
  // caller must keep it within the object's data.
  if (!object || note < 0) return 0;
  const uint8_t byte = object[DataStart() + note / 2];
  return note % 2 == 0 ? byte & 0x0F : byte >> 4;
}

void setFingerForNote(uint8_t* object, int note, int finger) {
  if (!object || note < 0) return;
  uint8_t& byte = object[DataStart() + note / 2];
  const uint8_t value = uint8_t(finger & 0x0F);
  // The neighbour's half is kept: setting note 1 to finger 4 in 0x52 gives 0x42. A finger is cut
  // to four bits, which is enough for the 10 the menus offer.
  byte = note % 2 == 0 ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
}

// Splits "7:4" into n = 7 and m = 4; a plain "3" gives n = 3 and m = 0. Text without leading
// digits gives 0, and only the first 7 units are looked at.
void TupletNumbers(const char16_t* text, int* n, int* m) {
  char narrow[8] = {0};
  for (int i = 0; i < 7 && text[i]; ++i) narrow[i] = text[i] < 128 ? char(text[i]) : '?';
  *m = 0;
  if (char* colon = std::strchr(narrow, ':')) {
    *colon = 0;
    *m = int(std::strtol(colon + 1, nullptr, 10));
  }
  *n = int(std::strtol(narrow, nullptr, 10));
}

int MultirestDefaultBars() { return defaultNumBars; }
bool TupletBracketChoice() { return BracketTuplet; }

void ForgetNoteGroupDlgChoices() {
  defaultNumber = 3;
  BracketTuplet = true;
  defaultNumBars = 2;
}

// The two dialogs with a typed number are opened with DialogEvents::Keys, the fingering dialog
// with the standard set.
void OpenTupletDlg() { OpenModelessDialog(&tupletDlg, kTupletDialog, TupletDlgProc, DialogEvents::Keys); }
void OpenMultirestDlg() { OpenModelessDialog(&mrestDlg, kMultirestDialog, MultirestDlgProc, DialogEvents::Keys); }
void dlg::OpenFingeringDlg() {
  OpenModelessDialog(&fingeringDlg, kFingeringDialog, FingeringDlgProc, DialogEvents::Standard);
}

bool TupletDlgOK(int& number) {
  if (!tupletDlg) return false;
  char16_t text[kFieldUnits] = {0};
  // Room for 8 units is 7 characters and the zero, the same length that TupletNumbers reads.
  UniGetDlgItemText(tupletDlg, kTupletField, text, 8);
  int n = 0, m = 0;
  TupletNumbers(text, &n, &m);
  number = n;
  BracketTuplet = IsDlgButtonChecked(tupletDlg, kBracket);
  CreateTuplet(n, m, BracketTuplet);
  return true;
}

// Accepts 1 to kMostBars. On any other number, an empty field included, it beeps and leaves `bars`
// and the score alone. It does not close the dialog; its caller does that when the result is true.
bool MultirestDlgOK(int& bars) {
  if (!mrestDlg) return false;
  const long n = ItemNumber(mrestDlg, kBarsField, 5);
  if (n <= 0 || n >= kMostBars + 1) {
    SysBeep(30);
    return false;
  }
  bars = int(n);
  CreateRest(int(n));
  return true;
}

// Unlike the other two OK functions, this one closes the dialog itself. Without an edit block it
// changes no finger and only redraws and closes.
void FingeringDlgOK(ControlRef rootControl, ControlRef* controls, int count) {
  if (!fingeringDlg) return;
  if (editBlock)
    for (int i = 0; i < count && i < kFingeringNotes; ++i)
      if (controls[i]) setFingerForNote(editBlock, i, int(GetControl32BitValue(controls[i])) - (i >= 1 ? 1 : 0));
  if (editBlock) {
    updateEditor(true, false, !placeobject, true, false);
    // The size is taken from the block as it stands after updateEditor, so these two calls must
    // keep their order.
    OrigBytes = getnumbytes(editBlock);
  }
  ScoreWindowRedraw();
  FingeringDlgCancel(rootControl);
}

// Serves as the common way out, after OK as well as on Cancel and on the window's close event.
// Clearing the reference keeps a later call from disposing of the same control twice.
void TupletDlgCancel(ControlRef rootControl) {
  if (rootControl) DisposeControl(rootControl);
  tupletRoot = nullptr;
  CloseModelessDialog(&tupletDlg);
}

void MultirestDlgCancel(ControlRef rootControl) {
  if (rootControl) DisposeControl(rootControl);
  mrestRoot = nullptr;
  // The arrows control goes away with the dialog; the mouse code tests this reference for null.
  updownControl = nullptr;
  CloseModelessDialog(&mrestDlg);
}

void FingeringDlgCancel(ControlRef rootControl) {
  if (rootControl) DisposeControl(rootControl);
  fingeringRoot = nullptr;
  // The boxes belonged to the dialog being closed, so no entry may survive it.
  std::fill(std::begin(notefingerbox), std::end(notefingerbox), nullptr);
  CloseModelessDialog(&fingeringDlg);
}

// Returns noErr for events dealt with here and eventNotHandledErr for those left to others. After
// OK or Cancel the dialog is gone, which is why each branch returns without using it again.
OSStatus TupletDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!tupletDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: InitialiseTuplet(); return noErr;
      case kEventWindowClose: TupletCancel(); return noErr;
      case kEventWindowUpdate: {
        // The common handler runs first and the field border and separator line are drawn
        // afterwards, on top of its result; its status is the one returned.
        const OSStatus status = CommonDialogEvent(tupletDlg, event, TupletOK, TupletCancel);
        DrawTextBorder(tupletDlg, GetDlgItem(tupletDlg, kTupletField), 1);
        DrawSepLine(tupletDlg, kTupletFrame);
        return status;
      }
      case kEventWindowActivated:
      case kEventWindowDeactivated: {
        const OSStatus status = CommonDialogEvent(tupletDlg, event, TupletOK, TupletCancel);
        DrawFieldFrame(tupletDlg, kTupletField);
        return status;
      }
      default: return CommonDialogEvent(tupletDlg, event, TupletOK, TupletCancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    DialogItemIndex item = 0;
    OSStatus status = noErr;
    if (!PressedItem(tupletDlg, event, &item, &status)) return status;
    if (item == kOK) TupletOK();
    else if (item == kCancel) TupletCancel();
    else if (item == kBracket) ToggleCheck(tupletDlg, kBracket);
    else if (item == kApplyBracket) {
      // Applies the bracket setting while the dialog stays open. The choice is stored in both
      // variables before applyTupletFormat runs, and a later Cancel does not take it back.
      const bool bracket = IsDlgButtonChecked(tupletDlg, kBracket);
      BracketTuplet = bracket;
      BracketTuplets = bracket ? 1 : 0;
      applyTupletFormat(bracket);
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    UInt32 modifiers = 0;
    const UInt32 character = EventCharacter(event, &modifiers);
    if (CommonDialogEvent(tupletDlg, event, TupletOK, TupletCancel) == noErr) return noErr;
    // The number is the dialog's only text.
    return DigitOrBackspace(character, modifiers) ? OSStatus(eventNotHandledErr) : OSStatus(noErr);
  }
  return eventNotHandledErr;
}

OSStatus MultirestDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!mrestDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: InitialiseMultirest(); return noErr;
      case kEventWindowClose: MultirestCancel(); return noErr;
      case kEventWindowUpdate:
      case kEventWindowActivated:
      case kEventWindowDeactivated: {
        const OSStatus status = CommonDialogEvent(mrestDlg, event, MultirestOK, MultirestCancel);
        DrawFieldFrame(mrestDlg, kBarsField);
        return status;
      }
      default: return CommonDialogEvent(mrestDlg, event, MultirestOK, MultirestCancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    // The arrow half and the control's value are both read before the hit test, so the step is
    // counted from the value held before the press.
    const ControlPartCode part = ArrowsPart(event);
    const SInt32 before = updownControl ? GetControl32BitValue(updownControl) : 1;
    DialogItemIndex item = 0;
    OSStatus status = noErr;
    if (!PressedItem(mrestDlg, event, &item, &status)) return status;
    if (item == kOK) {
      MultirestOK();
    } else if (item == kCancel) {
      MultirestCancel();
    } else if (item == kBarsArrows) {
      // One press moves the count by one and stops at the ends: from 8 the upper arrow gives 9,
      // and from 1 the lower arrow stays at 1.
      const SInt32 value = std::clamp<SInt32>(before + (part == kControlUpButtonPart ? 1 : -1), 1, kMostBars);
      SetControl32BitValue(updownControl, value);
      SetBars(value);
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return MultirestKey(event);
  return eventNotHandledErr;
}

OSStatus FingeringDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!fingeringDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      InitialiseFingering();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      FingeringCancel();
      return noErr;
    }
    // No number field needs a frame in this dialog, so the remaining window events go straight to
    // the common handler.
    return CommonDialogEvent(fingeringDlg, event, FingeringOK, FingeringCancel);
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    DialogItemIndex item = 0;
    OSStatus status = noErr;
    if (!PressedItem(fingeringDlg, event, &item, &status)) return status;
    if (item == kOK) FingeringOK();
    else if (item == kCancel) FingeringCancel();
    // A press on a finger box also ends here: its value stays in the control until FingeringDlgOK
    // reads it.
    return noErr;
  }
  // Keys need no digit filter here, because the fingers are read from control values and not from
  // typed text.
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(fingeringDlg, event, FingeringOK, FingeringCancel);
  return eventNotHandledErr;
}
