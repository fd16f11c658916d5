/*
 * Turns clicks and keys in the zoom dialog into icon numbers for ZoomDialogClick, and keeps the
 * number field and the little arrows in step. ZoomDlgProc receives the events and passes them to
 * Initialise, Item, ArrowsClicked or Key. Initialise sets updownControl and g_root, which hold
 * until ZoomDlgCancel clears them and closes the dialog. The field may hold numbers outside the
 * arrows' range; the arrows then keep their last value.
 */
#include "dialogs/ZoomDlg.h"

#include <algorithm>
#include <string>

#include "dialogs/DialogFrame.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/ScannedZoom.h"

namespace {

constexpr int kOK = 1, kCancel = 2, kField = 8, kArrows = 10;
constexpr int kApplyIcon = 10;
// The arrows' range; the arrow keys go up to 1023 in the field.
constexpr int kMinZoom = 1, kMaxZoom = 999, kMaxKeyedZoom = 1023;
constexpr char16_t kUpArrowCharacter = 30, kDownArrowCharacter = 31, kBackspaceCharacter = 8;
constexpr int kFieldUnits = 32;
// The small dialog font, centred.
constexpr int kSmallFont = 3, kCentred = 1;

ControlRef g_root = nullptr;
ControlRef updownControl = nullptr;

// The field's number: its leading digits (0 when it holds none).
int FieldNumber() {
  char16_t text[kFieldUnits];
  UniGetDlgItemText(zoomDlg, kField, text, kFieldUnits);
  long value = 0;
  for (int i = 0; i < kFieldUnits && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stopping past a million keeps a long run of digits from overflowing: the largest value that
    // can result is 10000009, from 1000000 followed by a 9.
    if (value > 1000000) break;
  }
  return int(value);
}

void SetField(int value) {
  const std::u16string text = [value] {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  }();
  UniSetDlgItemText(zoomDlg, kField, text.c_str());
}

void SelectField() { SelectEditText(zoomDlg, kField, 0, 32767); }

// A number the arrows can hold is given to them.
void FieldToArrows() {
  const int value = FieldNumber();
  // An empty field reads as 0 and a field of 1000 is above the range; both leave the arrows as
  // they were.
  if (value >= kMinZoom && value <= kMaxZoom) SetControl32BitValue(updownControl, value);
}

// The field takes digits and Backspace; other characters are swallowed (the control characters
// of Return, Enter, Escape, Tab and the arrows go on to the dialog). Each key first gives the
// field's number to the arrows.
ControlKeyFilterResult FieldKeys(ControlRef, SInt16*, SInt16* character, EventModifiers* modifiers) {
  // The filter runs before the key reaches the field, so the arrows get the number as it stood
  // before this key.
  FieldToArrows();
  const SInt16 c = *character;
  if ((c >= u'0' && c <= u'9') || c == kBackspaceCharacter || c < 32 || (*modifiers & cmdKey))
    return kControlKeyFilterPassKey;
  return kControlKeyFilterBlockKey;
}

void Initialise() {
  g_root = SetEditTextControls(zoomDlg, SInt16(kZoomDialog));
  MouseDialog(zoomDlg);
  SetControlFont(zoomDlg, kField, kSmallFont, kCentred);
  SetField(scannedZoom);
  SelectField();
  const ControlKeyFilterUPP keys = FieldKeys;
  SetControlData(GetDlgItem(zoomDlg, kField), kControlEntireControl, kControlEditTextKeyFilterTag, sizeof keys, &keys);
  updownControl = GetDlgItem(zoomDlg, kArrows);
  // The range is set before the value, because a control confines its value to the range it has at
  // that moment.
  SetControl32BitMinimum(updownControl, kMinZoom);
  SetControl32BitMaximum(updownControl, kMaxZoom);
  // The field shows scannedZoom as it is, while the arrows get it clamped: a zoom of 0 puts them
  // at 1.
  SetControl32BitValue(updownControl, std::clamp(scannedZoom, kMinZoom, kMaxZoom));
  ShowWindow(GetDialogWindow(zoomDlg));
}

// The part of the arrows under a press (up or down), from where it lands on the control.
ControlPartCode ArrowsPart(EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  // GlobalToLocal converts to the current port, so the dialog's port must be set first.
  SetPortDialogPort(zoomDlg);
  GlobalToLocal(&where);
  Rect r{};
  GetDialogItemRect(zoomDlg, kArrows, &r);
  // The upper half counts as up: with top 20 and bottom 42 the middle is 31, so 30 is up and 31 is
  // down.
  return where.v < (r.top + r.bottom) / 2 ? kControlUpButtonPart : kControlDownButtonPart;
}

void ArrowsClicked(ControlPartCode part, int before) {
  // Stepping from the value read before the click was handled makes a click worth one step,
  // whatever the control holds by now. At 999 an up click stays at 999.
  const int value = std::clamp(before + (part == kControlUpButtonPart ? 1 : -1), kMinZoom, kMaxZoom);
  SetControl32BitValue(updownControl, value);
  SetField(value);
}

void Item(int item) {
  if (item == kOK) {
    ZoomDlgOK();
  } else if (item == kCancel) {
    ZoomDlgCancel(g_root);
  } else if (const int icon = ZoomItemIcon(item)) {
    ZoomDialogClick(icon);
    // The click may have closed the dialog, and the field and arrows must not be touched after
    // that.
    if (!zoomDlg) return;
    SelectField();
    FieldToArrows();
  }
}

OSStatus Key(EventRef event) {
  char16_t character = 0;
  UInt32 modifiers = 0;
  char mac = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof mac, nullptr, &mac);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  character = char16_t(static_cast<unsigned char>(mac));
  FieldToArrows();
  // The arrow keys are dealt with before the common dialog keys. An empty field counts as 0, so
  // either arrow key gives 1.
  if (character == kUpArrowCharacter || character == kDownArrowCharacter) {
    const int value = FieldNumber();
    SetField(character == kUpArrowCharacter ? std::min(value + 1, kMaxKeyedZoom) : std::max(value - 1, kMinZoom));
    SelectField();
    return noErr;
  }
  if (OSStatus handled = CommonDialogEvent(zoomDlg, event, ZoomDlgOK, [] { ZoomDlgCancel(g_root); });
      handled == noErr)
    return noErr;
  // The field takes digits and Backspace only.
  if ((character >= u'0' && character <= u'9') || character == kBackspaceCharacter || (modifiers & cmdKey))
    return eventNotHandledErr;
  return noErr;
}

}  // namespace

int ZoomItemIcon(int item) {
  switch (item) {
    case 1: return kApplyIcon;
    case 3: return 1;
    case 4: return 6;
    case 5: return 9;
    case 6: return 11;
    case 7: return 8;
    // Cancel, the field and the arrows have no icon, and 0 lets Item use the result as its test.
    default: return 0;
  }
}

void dlg::OpenZoomDlg() { OpenModelessDialog(&zoomDlg, kZoomDialog, dlg::ZoomDlgProc, DialogEvents::Standard); }

void ZoomDlgOK() {
  if (!zoomDlg) return;
  ZoomDialogClick(kApplyIcon);
}

void ZoomDlgCancel(ControlRef) {
  if (!zoomDlg) return;
  // The control references are dropped before the window goes, so nothing can reach a control of a
  // closed dialog through them.
  updownControl = nullptr;
  g_root = nullptr;
  CloseModelessDialog(&zoomDlg);
}

OSStatus dlg::ZoomDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!zoomDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowInitialise) {
      Initialise();
      return noErr;
    }
    if (kind == kEventWindowClose) {
      ZoomDlgCancel(g_root);
      return noErr;
    }
    return CommonDialogEvent(zoomDlg, event, ZoomDlgOK, [] { ZoomDlgCancel(g_root); });
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    // The part and the old value are taken before DialogItemHit handles the press; they are used
    // only if the press proves to be on the arrows.
    const ControlPartCode part = ArrowsPart(event);
    const int before = updownControl ? int(GetControl32BitValue(updownControl)) : 0;
    const DialogItemIndex item = DialogItemHit(zoomDlg, event);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    if (item == kArrows)
      ArrowsClicked(part, before);
    else
      Item(item);
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) return Key(event);
  return eventNotHandledErr;
}
