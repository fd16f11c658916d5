/*
 * Reads, writes, draws and replaces dialog items, and answers the event layer's calls that name a
 * control by window and icon number. Item look-ups go through ReadItem, which turns away dialogs
 * the shell does not know and item numbers out of range, so such calls do nothing. A static text
 * can be hidden and replaced by a control; g_replacements links the two, and the text calls follow
 * that link. A control's reference value tells how its text is passed. SetEditTextControls
 * rebuilds the item list and drops those links, so it has to run before static texts are replaced.
 */
#include "platform/DialogHelpers.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "host/core/Toolbox.h"
#include "host/resources/HostResources.h"
#include "platform/CarbonWindow.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"

// Picks the font table used by FindFontKind, and whether DrawFrame draws a separator or a group
// box.
bool usingSysX = true;

DialogRef prefsDlg = nullptr;
int currPrefsPane = 0;
// Number of items that come before the pane's own in the preferences dialog; ShownPrefsControl
// adds it to a pane item number.
int origNPrefItems = 0;
// One value for each check of each pane, at pane * kPrefsChecksPerPane + item. It holds the state
// of panes that are not on the screen as well.
int16_t prefChecked[kPrefsPanes * kPrefsChecksPerPane] = {};
char16_t prefString[kPrefsPanes * kPrefsChecksPerPane][kPrefsStringUnits] = {};
DialogRef zoomDlg = nullptr;
ControlRef currpageIcon = nullptr, numpagesIcon = nullptr;

namespace {

// The Dialog Manager hides an item by shifting its rectangle 16384 to the right, so an item at 20
// goes to 16404. A left edge beyond 8192 therefore marks a hidden item.
constexpr int kHiddenItemLeft = 8192;
constexpr int kControlItemType = 7;
constexpr int kItemTypeMask = 127;  // without the disabled bit
constexpr int kTextUnits = 256;
constexpr int kNumberUnits = 16;
constexpr SInt16 kInactiveHilite = 255;
constexpr int kPaletteWhite = 0, kPaletteErase = 1, kPaletteGrey = 4, kPaletteBlack = 7, kPaletteDialogGrey = 16;
const char kTextFieldMessage[] = "Icon_SetSelect() - cannot update text field with an integer value";

// ---- replacement controls ----
// The control that stands in for each hidden static-text item, by dialog and item. An item
// without an entry is a plain item, whatever its own text says.
std::map<std::pair<DialogRef, int>, ControlRef> g_replacements;

bool Mine(DialogRef dialog) { return dialog && ShellEvents().oneOfMyDialogs(dialog); }

bool ItemInRange(DialogRef dialog, int item) { return item >= 1 && item <= CountDITL(dialog); }

struct ItemInfo {
  DialogItemType type = 0;
  Handle handle = nullptr;
  Rect rect{};
};

// On false the info is left as the caller set it up. Loops from 1 to CountDITL on a dialog already
// checked with Mine can ignore the result.
bool ReadItem(DialogRef dialog, int item, ItemInfo* info) {
  if (!Mine(dialog) || !ItemInRange(dialog, item)) return false;
  GetDialogItem(dialog, DialogItemIndex(item), &info->type, &info->handle, &info->rect);
  return true;
}

// Drops the disabled bit: type 135 gives 7, the same as an enabled item of type 7.
int BaseType(DialogItemType type) { return type & kItemTypeMask; }
// Tests one bit, so buttons, check boxes, radio buttons and resource controls all pass, disabled
// or not.
bool IsControlType(DialogItemType type) { return (type & ctrlItem) != 0; }

// Saves and restores the port, its pen and colours, and its text settings.
class PortState {
 public:
  PortState() {
    GetPort(&port_);
    GetPenState(&pen_);
    GetForeColor(&fore_);
    GetBackColor(&back_);
    if (port_) {
      font_ = GetPortTextFont(port_);
      face_ = GetPortTextFace(port_);
      size_ = GetPortTextSize(port_);
    }
  }
  ~PortState() {
    // The port must come back first, because the calls below act on the current port. The saved
    // settings are those of the port that was current at construction.
    SetPort(port_);
    if (!port_) return;
    SetPenState(&pen_);
    RGBForeColor(&fore_);
    RGBBackColor(&back_);
    TextFont(font_);
    TextFace(face_);
    TextSize(size_);
  }
  PortState(const PortState&) = delete;
  PortState& operator=(const PortState&) = delete;

 private:
  GrafPtr port_ = nullptr;
  PenState pen_{};
  RGBColor fore_{}, back_{};
  short font_ = 0;
  Style face_ = 0;
  short size_ = 0;
};

Rect Outset(Rect r, int by) {
  // InsetRect shrinks for positive values, so the sign is turned: a side from 10 to 50 set out by
  // 4 runs from 6 to 54.
  InsetRect(&r, int16_t(-by), int16_t(-by));
  return r;
}

// Takes left before top, unlike the Rect structure, whose fields begin with top.
Rect MakeRect(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
  return r;
}

ThemeDrawState StateOf(ControlRef control) {
  return GetControlHilite(control) == kInactiveHilite ? kThemeStateInactive : kThemeStateActive;
}

bool HasFocus(WindowRef window, ControlRef control) {
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  return focus && focus == control;
}

// A list has the keyboard focus while it is active and no control of its window holds it.
bool ListHasFocus(ListHandle list) {
  ControlRef focus = nullptr;
  GetKeyboardFocus(GetListWindow(list), &focus);
  return !focus && GetListActive(list);
}

// The list's view with its scroll bars (and, when asked, the header above it).
Rect ListFrame(ListHandle list, bool withHeader, int headerHeight) {
  Rect r{};
  GetListViewBounds(list, &r);
  // The view bounds leave out the scroll bars, so their width is added back; CreateList takes the
  // same width off when it makes the list.
  if (GetListVerticalScrollBar(list)) r.right = int16_t(r.right + kScrollBarWidth);
  if (GetListHorizontalScrollBar(list)) r.bottom = int16_t(r.bottom + kScrollBarWidth);
  if (withHeader) r.top = int16_t(r.top - headerHeight);
  return r;
}

// Without black the same ring is drawn in the erase colour, which wipes out a ring drawn earlier.
// Both cases must therefore use the same rectangle and pen size.
void FrameOutline(const Rect& r, bool black) {
  PortState saved;
  PenNormal();
  PenSize(2, 2);
  RGBForeColor(&AcornColour[black ? kPaletteBlack : kPaletteErase]);
  FrameRect(&r);
}

// ---- font kinds ----
struct FontKind {
  int kind;
  const char* name;
  int size;
  Style face;
};
const FontKind kSysXFonts[] = {
    {0, "Lucida Grande", 13, normal}, {1, "Lucida Grande", 13, bold}, {2, "Lucida Grande", 11, normal},
    {3, "Lucida Grande", 10, normal}, {4, "Geneva", 10, italic},      {16, "Times", 15, normal},
    {32, "Times", 15, normal},        {17, "Times", 15, bold},        {33, "Times", 15, bold},
    {34, "Times", 13, bold},          {35, "Times", 13, normal},      {36, "Times", 13, italic},
};
const FontKind kClassicFonts[] = {
    {0, "Geneva", 12, normal}, {1, "Geneva", 12, bold},  {2, "Geneva", 10, bold},   {3, "Geneva", 10, normal},
    {4, "Geneva", 10, italic}, {16, "Times", 15, normal}, {32, "Times", 15, normal}, {17, "Times", 15, bold},
    {33, "Times", 15, bold},   {34, "Times", 13, bold},   {35, "Times", 13, normal}, {36, "Times", 13, italic},
};

// Null for a kind that is not in the table; the callers fall back to a default font style then.
const FontKind* FindFontKind(int kind) {
  for (const FontKind& k : usingSysX ? kSysXFonts : kClassicFonts)
    if (k.kind == kind) return &k;
  return nullptr;
}

short FontNumber(const FontKind& kind) {
  Str255 name;
  size_t n = std::strlen(kind.name);
  // A Pascal string starts with its length: "Geneva" becomes a 6 followed by the six letters.
  name[0] = uint8_t(n);
  std::memcpy(name + 1, kind.name, n);
  return GetFontFromPString(name);
}

// ---- preference icons ----
struct PrefsIcon {
  // The kind says where the state lives: 0 in prefChecked, 1 in the live control alone, 3 in a
  // text field that the select calls report as an error. The item number counts within the pane.
  int icon, pane, kind, item;
};
const PrefsIcon kPrefsIcons[] = {
    {1, 1, 0, 2},  {2, 1, 0, 5},  {5, 2, 0, 2},  {16, 0, 0, 2}, {18, 1, 0, 4}, {19, 1, 0, 8},  {20, 0, 0, 8},
    {22, 0, 0, 5}, {23, 0, 0, 6}, {24, 0, 0, 7}, {25, 1, 0, 3}, {27, 2, 0, 4}, {28, 2, 0, 5},  {31, 3, 0, 2},
    {35, 1, 0, 7}, {36, 2, 0, 6}, {37, 3, 3, 5}, {38, 0, 0, 4}, {39, 0, 1, 11}, {40, 1, 4, 6}, {41, 1, 0, 12},
    {44, 1, 0, 9}, {45, 2, 0, 7}, {46, 2, 0, 8}, {47, 3, 0, 6}, {48, 3, 0, 7},
};

bool IsPrefsWindow(WindowRef window) { return prefsDlg && window && window == GetDialogWindow(prefsDlg); }

// The live control of a preference icon's pane item, when that pane is shown.
ControlRef ShownPrefsControl(int pane, int item) {
  if (pane != currPrefsPane) return nullptr;
  // With 6 items before the pane, for example, pane item 5 is dialog item 11.
  return GetDlgItem(prefsDlg, origNPrefItems + item);
}

void ReportTextField() {
  const char16_t* text = AnsiToUnicode(kTextFieldMessage);
  std::u16string copy(text);
  Error_Report(0, copy.c_str());
}

std::u16string ToU16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

void CopyOut(const std::u16string& text, char16_t* out, int len) {
  if (!out || len <= 0) return;
  // One unit is kept for the closing zero, so a buffer of 16 takes at most 15 units of text and
  // longer text is cut.
  size_t n = std::min(text.size(), size_t(len - 1));
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
}

// The item's Dialog Manager text (length-prefixed bytes in the application's encoding).
std::u16string DialogText(Handle handle) {
  Str255 text;
  text[0] = 0;
  if (handle) GetDialogItemText(handle, text);
  return std::u16string(p2cstrnew(text));
}

// The caller owns the new handle and must dispose of it; null means that the resource was not
// found or memory ran out.
Handle ResourceHandle(OSType type, int number) {
  std::vector<uint8_t> bytes;
  if (!host::GetResourceBytes(type, number, bytes)) return nullptr;
  Handle h = NewHandle(Size(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

long SystemVersion() {
  long v = 0;
  // A failed query gives 0, which SetStaticSize treats like a system older than 9.0.
  return Gestalt(FOUR_CHAR_CODE("sysv"), &v) == noErr ? v : 0;
}

}  // namespace

// ---- items and check boxes ------------------------------------------------------------------------

ControlRef GetDlgItem(DialogRef dialog, int item) {
  // Only control items have a control for a handle; text and user items have none.
  ItemInfo info;
  if (!ReadItem(dialog, item, &info) || !IsControlType(info.type)) return nullptr;
  return reinterpret_cast<ControlRef>(info.handle);
}

// The rectangle stays untouched when the item cannot be read, so callers should fill it
// beforehand.
void GetDialogItemRect(DialogRef dialog, int item, Rect* rect) {
  ItemInfo info;
  if (rect && ReadItem(dialog, item, &info)) *rect = info.rect;
}

// Items in the range that are not controls are passed over. A checked number outside the range
// switches the whole group off.
void CheckRadioButton(DialogRef dialog, int first, int last, int checked) {
  for (int item = first; item <= last; ++item)
    if (ControlRef control = GetDlgItem(dialog, item)) SetControlValue(control, item == checked ? 1 : 0);
}

void CheckButton(DialogRef dialog, int item, bool checked) {
  if (ControlRef control = GetDlgItem(dialog, item)) SetControlValue(control, checked ? 1 : 0);
}

void ToggleCheck(DialogRef dialog, int item) {
  // A value other than 0 counts as on, so a check box at 2 goes to 0 and not to 1.
  if (ControlRef control = GetDlgItem(dialog, item)) SetControlValue(control, GetControlValue(control) == 0 ? 1 : 0);
}

bool IsDlgButtonChecked(DialogRef dialog, int item) {
  ControlRef control = GetDlgItem(dialog, item);
  return control && GetControlValue(control) != 0;
}

void _DisableControl(ControlRef control) {
  if (control) DeactivateControl(control);
}

void _EnableControl(ControlRef control) {
  if (control) ActivateControl(control);
}

void EnableControlYesNo(ControlRef control, bool enable) {
  if (enable)
    _EnableControl(control);
  else
    _DisableControl(control);
}

namespace {
void ActivateControlItems(DialogRef dialog, bool activate) {
  if (!Mine(dialog)) return;
  for (int item = 1; item <= CountDITL(dialog); ++item) {
    ItemInfo info;
    ReadItem(dialog, item, &info);
    // Replacement controls are not dialog items, so this loop does not reach them.
    if (IsControlType(info.type)) EnableControlYesNo(GetDlgItem(dialog, item), activate);
  }
}
}  // namespace

void ActivateAllItems(DialogRef dialog) { ActivateControlItems(dialog, true); }
void DeactivateAllItems(DialogRef dialog) { ActivateControlItems(dialog, false); }

// ---- text ------------------------------------------------------------------------------------

ResType TagName(ControlRef control) {
  // The reference must be set before text is read or written, since it selects the data tag.
  // Static and edit texts share one tag; controls with any other reference, and null, give 0.
  switch (control ? GetControlReference(control) : 0) {
    case kEditTextControlRef:
    case kStaticTextControlRef: return kControlEditTextTextTag;
    case kUnicodeEditControlRef: return kControlEditTextCFStringTag;
    default: return 0;
  }
}

ControlPartCode PartName(ControlRef control) {
  // Edit controls keep their text in the edit part, the others in the control as a whole, so the
  // part has to be chosen along with the tag.
  SInt32 reference = control ? GetControlReference(control) : 0;
  return reference == kEditTextControlRef || reference == kUnicodeEditControlRef ? kControlEditTextPart
                                                                                   : kControlEntireControl;
}

void SetControlText(ControlRef control, const char16_t* text) {
  if (!control) return;
  if (TagName(control) == kControlEditTextCFStringTag) {
    CFStringRef string = TCHAR2CFnew(text ? text : u"");
    // For this tag the data is the CFString reference itself, so the size is that of a pointer and
    // not of the text. The reference made here is released after the call.
    SetControlData(control, PartName(control), kControlEditTextCFStringTag, sizeof string, &string);
    if (string) CFRelease(string);
  } else {
    const char* bytes = UnicodeToAnsi(text ? text : u"");
    // The bytes go without a closing zero, their length being given separately.
    SetControlData(control, PartName(control), TagName(control), Size(std::strlen(bytes)), bytes);
  }
  Draw1Control(control);
}

void SetControlText(ControlRef control, const unsigned char* text) {
  if (!control) return;
  static const unsigned char kEmpty[1] = {0};
  if (!text) text = kEmpty;
  // The first byte is the length and the text starts after it: 3, a, b, c passes three bytes from
  // text + 1.
  SetControlData(control, PartName(control), TagName(control), text[0], text + 1);
  Draw1Control(control);
}

namespace {
// The control's text through the given tag and part: a CFString for 'cfst', else bytes in the
// application's encoding.
std::u16string ReadText(ControlRef control, ResType tag, ControlPartCode part) {
  std::u16string text;
  if (tag == kControlEditTextCFStringTag) {
    CFStringRef string = nullptr;
    // The call hands over a string reference that has to be released here once its text has been
    // copied.
    if (GetControlData(control, part, tag, sizeof string, &string, nullptr) == noErr && string) {
      text = ToU16(CF2TCHARnew(string));
      CFRelease(string);
    }
    return text;
  }
  Size size = 0;
  // The size is asked for first so that the buffer fits the text; an empty text or a failed call
  // leaves the result empty.
  if (GetControlDataSize(control, part, tag, &size) == noErr && size > 0) {
    std::string bytes(size_t(size), '\0');
    if (GetControlData(control, part, tag, size, bytes.data(), nullptr) == noErr)
      text = ToU16(AnsiToUnicode(bytes.c_str()));
  }
  return text;
}
}  // namespace

void GetControlText(ControlRef control, char16_t* out, int len) {
  if (!out || len <= 0) return;
  // Cleared before the null test, so the caller gets a proper empty string for a missing control
  // too.
  out[0] = 0;
  if (!control) return;
  CopyOut(ReadText(control, TagName(control), PartName(control)), out, len);
}

// Null means that the item has no living replacement and its own text counts. Stale entries are
// dropped during the look-up.
ControlRef ReplacementControl(DialogRef dialog, int item) {
  auto it = g_replacements.find({dialog, item});
  if (it == g_replacements.end()) return nullptr;
  // A control that has gone (or a dialog address used again) is no replacement.
  ControlRef control = it->second;
  if (!IsValidControlHandle(control) || GetControlOwner(control) != GetDialogWindow(dialog)) {
    g_replacements.erase(it);
    return nullptr;
  }
  return control;
}

// Has to run before the dialog's address can belong to another dialog, as entries are found by
// address. It removes the links and leaves the controls alone.
void ForgetReplacementControls(DialogRef dialog) {
  std::erase_if(g_replacements, [dialog](const auto& entry) { return entry.first.first == dialog; });
}

void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text) {
  ItemInfo info;
  if (!ReadItem(dialog, item, &info) || !info.handle) return;
  // Only a hidden item is looked up, so an item shown again is written directly even if an entry
  // for it remains.
  if (info.rect.left > kHiddenItemLeft) {
    if (ControlRef control = ReplacementControl(dialog, item)) {
      SetControlText(control, text);
      return;
    }
  }
  // Items of type 7 keep their text in the control; the remaining types go through the Dialog
  // Manager as a Pascal string.
  if (BaseType(info.type) == kControlItemType) {
    SetControlText(GetDlgItem(dialog, item), text);
    return;
  }
  SetDialogItemText(info.handle, c2pstrnew(text ? text : u""));
}

void UniGetDlgItemText(DialogRef dialog, int item, char16_t* out, int len) {
  if (!out || len <= 0) return;
  out[0] = 0;
  ItemInfo info;
  if (!ReadItem(dialog, item, &info)) return;
  // A hidden static text replaced by a control reads as the control, which shows its text.
  ControlRef replacement = info.rect.left > kHiddenItemLeft ? ReplacementControl(dialog, item) : nullptr;
  if (replacement)
    GetControlText(replacement, out, len);
  else if (BaseType(info.type) == kControlItemType)
    GetControlText(GetDlgItem(dialog, item), out, len);
  else
    CopyOut(DialogText(info.handle), out, len);
}

void SelectEditText(DialogRef dialog, int item, int start, int end) {
  ItemInfo info;
  if (!ReadItem(dialog, item, &info)) return;
  if (BaseType(info.type) == editText) {
    // Start and end are narrowed to 16 bits, so values must not go above 32767.
    SelectDialogItemText(dialog, DialogItemIndex(item), int16_t(start), int16_t(end));
  } else if (BaseType(info.type) == kControlItemType) {
    ControlRef control = GetDlgItem(dialog, item);
    if (!control) return;
    // The control gets the keyboard focus before its selection is set, so that the selection
    // appears in the field being typed in.
    SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
    ControlEditTextSelectionRec selection{int16_t(start), int16_t(end)};
    SetControlData(control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof selection, &selection);
  }
}

// ---- the event layer's icon calls ------------------------------------------------------------------

ControlRef IconToChild(WindowRef window, int icon) {
  // Icon numbers 10 and 11 have a control only in outputBar. Other windows give null, which the
  // control text calls accept and ignore.
  if (IsPseudoWindow(window) || window != outputBar) return nullptr;
  if (icon == 11) return currpageIcon;
  if (icon == 10) return numpagesIcon;
  return nullptr;
}

namespace {
// Icon 5 of the zoom dialog stands for dialog item kZoomField; the two numbers are unrelated.
bool IsZoomIcon(WindowRef window, int icon) { return zoomDlg && window == GetDialogWindow(zoomDlg) && icon == 5; }
bool IsScoreBar(WindowRef window) { return window == outputBar || window == outputWin; }
constexpr int kZoomField = 8;
}  // namespace

void Icon_SetText(WindowRef window, int icon, const char16_t* text) {
  if (IsPseudoWindow(window)) return;
  if (IsZoomIcon(window, icon))
    UniSetDlgItemText(zoomDlg, kZoomField, text);
  else if (IsScoreBar(window))
    SetControlText(IconToChild(window, icon), text);
}

void Icon_SetInteger(WindowRef window, int icon, int n) {
  std::string digits = std::to_string(n);
  // The digits are plain ASCII, so each char widens to the same UTF-16 unit. An int needs at most
  // 11 characters, as in -2147483648, so the limit of 15 does not cut it.
  std::u16string text(digits.begin(), digits.end());
  if (text.size() > kNumberUnits - 1) text.resize(kNumberUnits - 1);
  Icon_SetText(window, icon, text.c_str());
}

// The buffer must hold kTextUnits units. It is left unchanged for a window that is neither the
// zoom dialog nor a score window, so callers clear it first.
void Icon_GetText(WindowRef window, int icon, char16_t* out) {
  if (!out) return;
  if (IsZoomIcon(window, icon))
    UniGetDlgItemText(zoomDlg, kZoomField, out, kTextUnits);
  else if (!IsPseudoWindow(window) && IsScoreBar(window))
    GetControlText(IconToChild(window, icon), out, kTextUnits);
}

int Icon_GetInteger(WindowRef window, int icon) {
  char16_t text[kTextUnits] = {0};
  Icon_GetText(window, icon, text);
  // Reading stops at the first character that is not part of a number: "75%" gives 75, and an
  // empty text gives 0.
  return int(std::strtol(UnicodeToAnsi(text), nullptr, 10));
}

double Icon_GetDouble(WindowRef window, int icon) {
  char16_t text[kTextUnits] = {0};
  Icon_GetText(window, icon, text);
  return std::strtod(UnicodeToAnsi(text), nullptr);
}

// An unknown icon returns -1 and sets pane and kind to -1 as well. Callers must test the kind or
// the item before they use them as an index.
int GetPrefsIcon(int icon, int* pane, int* kind) {
  for (const PrefsIcon& p : kPrefsIcons)
    if (p.icon == icon) {
      if (pane) *pane = p.pane;
      if (kind) *kind = p.kind;
      return p.item;
    }
  if (pane) *pane = -1;
  if (kind) *kind = -1;
  return -1;
}

int Icon_GetSelect(WindowRef window, int icon) {
  if (!IsPrefsWindow(window)) return 0;
  int pane = -1, kind = -1;
  int item = GetPrefsIcon(icon, &pane, &kind);
  switch (kind) {
    // Read from the array, so the answer does not depend on the pane being shown. Icon 27 is item
    // 4 of pane 2 and reads prefChecked[2 * kPrefsChecksPerPane + 4].
    case 0: return prefChecked[pane * kPrefsChecksPerPane + item];
    case 1: {
      // This kind has no stored copy, so it reads 0 while its pane is not on the screen.
      ControlRef control = ShownPrefsControl(pane, item);
      return control ? GetControlValue(control) : 0;
    }
    case 3: ReportTextField(); return 0;
    default: return 0;
  }
}

void Icon_SetSelect(WindowRef window, int icon, int value) {
  if (!IsPrefsWindow(window)) return;
  int pane = -1, kind = -1;
  int item = GetPrefsIcon(icon, &pane, &kind);
  if (kind == 0) {
    // Stored before the control is looked for, so a change to a pane that is not shown is kept as
    // well.
    prefChecked[pane * kPrefsChecksPerPane + item] = int16_t(value);
    if (ControlRef control = ShownPrefsControl(pane, item)) {
      // Items 2 and 3 of a pane show a set state as control value 2, the others as 1. The array
      // keeps the value as passed in, not this one.
      int on = item == 2 || item == 3 ? 2 : 1;
      SetControlValue(control, int16_t(value ? on : 0));
    }
  } else if (kind == 3) {
    ReportTextField();
  }
}

void Icon_Select(WindowRef window, int icon) { Icon_SetSelect(window, icon, 1); }
void Icon_Deselect(WindowRef window, int icon) { Icon_SetSelect(window, icon, 0); }

void Icon_SetShade(WindowRef window, int icon, int shaded) {
  if (IsPseudoWindow(window)) return;
  if (window == mainWin || window == outputBar || window == scannedBar) {
    // Buttons of these windows are addressed by their index in the toolbar; a negative index means
    // there is no such button and nothing changes.
    int index = ShellEvents().FindTBButton(window, icon);
    if (index >= 0) ShellEvents().SetTBStatus(window, index, shaded != 0);
    return;
  }
  if (!IsPrefsWindow(window)) return;
  int pane = -1, kind = -1;
  int item = GetPrefsIcon(icon, &pane, &kind);
  if (item < 0) return;
  // The shading is not stored: it reaches a control only while its pane is shown, and has to be
  // set again when the pane is next built.
  EnableControlYesNo(ShownPrefsControl(pane, item), shaded == 0);
}

void Icon_Shade(WindowRef window, int icon) { Icon_SetShade(window, icon, 1); }
void Icon_Unshade(WindowRef window, int icon) { Icon_SetShade(window, icon, 0); }

// ---- drawing -------------------------------------------------------------------------------

void DrawDefaultBorder(DialogRef dialog, int item) {
  ItemInfo info;
  ControlRef button = GetDlgItem(dialog, item);
  if (!button || !ReadItem(dialog, item, &info)) return;
  PortState saved;
  SetPortDialogPort(dialog);
  // A button from 100 to 160 gets a ring from 96 to 164. The pen is 3 wide and draws inwards,
  // which leaves a gap of one pixel around the button.
  Rect ring = Outset(info.rect, 4);
  PenNormal();
  PenSize(3, 3);
  if (GetControlHilite(button) == 0) {
    RGBForeColor(&AcornColour[kPaletteBlack]);
  } else {
    RGBColor fore{}, back{};
    GetForeColor(&fore);
    GetBackColor(&back);
    CGrafPtr port = GetDialogPort(dialog);
    // GetGray replaces fore with a colour between the two given ones. If it finds none, or the
    // port has no colour, a grey pattern dims the ring instead.
    if (IsPortColor(port) && GetGray(GetMainDevice(), &back, &fore)) {
      RGBForeColor(&fore);
    } else {
      Pattern gray;
      PenPat(GetQDGlobalsGray(&gray));
    }
  }
  FrameRoundRect(&ring, 16, 16);
}

void DrawFrame(int left, int top, int right, int bottom) {
  Rect r = MakeRect(left, top, right, bottom);
  if (usingSysX) {
    // Only the top edge of the frame is drawn in this case, as a separator in a strip 8 high, so
    // the bottom passed in has no effect.
    r.bottom = int16_t(r.top + 8);
    DrawThemeSeparator(&r, kThemeStateActive);
  } else {
    DrawThemePrimaryGroup(&r, kThemeStateActive);
  }
}

void DrawFrame(DialogRef dialog, int item) {
  ItemInfo info;
  if (ReadItem(dialog, item, &info)) DrawFrame(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom);
}

void DrawFrame2(int left, int top, int right, int bottom) {
  Rect r = MakeRect(left, top, right, bottom);
  DrawThemeSecondaryGroup(&r, kThemeStateActive);
}

void DrawFrame2(DialogRef dialog, int item) {
  ItemInfo info;
  if (ReadItem(dialog, item, &info)) DrawFrame2(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom);
}

void DrawSepLine(DialogRef dialog, int item) {
  ItemInfo info;
  if (ReadItem(dialog, item, &info)) DrawThemeSeparator(&info.rect, kThemeStateActive);
}

void DrawDialogBorder(DialogRef dialog) {
  if (!Mine(dialog)) return;
  Rect r{};
  GetPortBounds(GetDialogPort(dialog), &r);
  r = Outset(r, 1);
  DrawThemeModelessDialogFrame(&r, kThemeStateActive);
}

void DrawTextBorder(DialogRef dialog, ControlRef control, int focus) {
  if (!Mine(dialog) || !control) return;
  // The control's rectangle is taken from its dialog item, so the items are searched for it; a
  // control that is not an item gets no border.
  for (int item = 1; item <= CountDITL(dialog); ++item) {
    if (GetDlgItem(dialog, item) != control) continue;
    ItemInfo info;
    ReadItem(dialog, item, &info);
    Rect r = Outset(info.rect, 2);
    // A focus of 2 asks the window who holds the keyboard focus; 0 and other values state it
    // outright.
    bool focused = focus == 2 ? HasFocus(GetDialogWindow(dialog), control) : focus != 0;
    ThemeDrawState state = StateOf(control);
    if (focused) {
      DrawThemeEditTextFrame(&r, state);
      DrawThemeFocusRect(&r, true);
    } else {
      // The old focus ring is removed before the frame is drawn, as removing it afterwards could
      // damage the frame.
      DrawThemeFocusRect(&r, false);
      DrawThemeEditTextFrame(&r, state);
    }
    return;
  }
}

void drawTextFocusOutline(ControlRef control, bool focused) {
  if (!control) return;
  Rect bounds{};
  GetControlBounds(control, &bounds);
  // An inactive control never shows the black ring, even if the caller says it is focused.
  FrameOutline(Outset(bounds, 4), focused && GetControlHilite(control) != kInactiveHilite);
}

void drawFocusOutline(ListHandle list, bool hasHeader, bool focused) {
  if (!list) return;
  FrameOutline(Outset(ListFrame(list, hasHeader, 19), 4), focused && GetListActive(list));
}

void DarkDialogColor() { RGBBackColor(&AcornColour[kPaletteDialogGrey]); }

void DrawOwnStaticControl(ControlRef control) {
  if (!control) return;
  // The reference holds the font kind and alignment here, so the text is read as a static text's.
  char16_t text[kTextUnits];
  CopyOut(ReadText(control, kControlStaticTextTextTag, kControlEntireControl), text, kTextUnits);
  uint32_t reference = uint32_t(GetControlReference(control));
  // The low 16 bits are the font kind and the high 16 the alignment: 0x00010003 is centred text in
  // kind 3, 0xFFFF0000 is right-aligned text in kind 0.
  uint32_t alignment = reference >> 16;
  WindowRef window = GetControlOwner(control);
  Rect bounds{};
  GetControlBounds(control, &bounds);

  PortState saved;
  SetPort(GetWindowPort(window));
  // The font must be set before the text is measured, because right and centred positions depend
  // on its width.
  SetFont(int(reference & 0xFFFF));
  SIZE extent{0, 0};
  UniGetTextExtentPoint32(GetWindowPort(window), text, -1, &extent);
  int x = bounds.left;
  if (alignment == 0xFFFF)
    x = bounds.right - extent.cx;
  else if (alignment == 1)
    x = bounds.left + (bounds.right - bounds.left - extent.cx) / 2;
  WindowRef front = FW_findFrontNonFloatWindow();
  // The bar counts as being in front while outputWin is. The text is black only if the program is
  // in front as well, otherwise grey.
  bool inFront = front && (window == front || (window == outputBar && front == outputWin));
  RGBForeColor(&AcornColour[inFront && ShellEvents().isFrontProcess2() ? kPaletteBlack : kPaletteGrey]);
  Font_TextOut(x, bounds.bottom - 2, text);
}

// ---- lists ---------------------------------------------------------------------------------

ListHandle CreateList(DialogRef dialog, int item, short columns, short ldefID, bool vScroll) {
  ItemInfo info;
  if (!ReadItem(dialog, item, &info)) return nullptr;
  Rect view = info.rect;
  // The List Manager puts the scroll bar outside the view, so the view is narrowed to keep list
  // and bar together inside the item's rectangle.
  if (vScroll) view.right = int16_t(view.right - kScrollBarWidth);
  // The list starts with its columns but no rows; the caller adds the rows.
  ListBounds data = MakeRect(0, 0, columns, 0);
  // A cell size of 0 by 0 lets the List Manager work the size out itself.
  Point cellSize{};
  return LNew(&view, &data, cellSize, ldefID, GetDialogWindow(dialog), true, false, false, vScroll);
}

void DrawListBack(ListHandle list) {
  if (!list) return;
  PortState saved;
  SetPort(GetListPort(list));
  // The area includes the scroll bars, and the paint covers whatever is there, so cells and bars
  // have to be drawn after this call.
  Rect r = ListFrame(list, false, 0);
  PenNormal();
  RGBForeColor(&AcornColour[kPaletteWhite]);
  PaintRect(&r);
}

void DrawListBorder(ListHandle list, bool hasHeader, int focus) {
  if (!list) return;
  PortState saved;
  SetPort(GetListPort(list));
  Rect r = Outset(ListFrame(list, hasHeader, 20), 2);
  // A focus of 2 asks ListHasFocus, which requires an active list and no focused control in its
  // window; other values are taken as they are.
  bool focused = focus == 2 ? ListHasFocus(list) : focus != 0;
  ThemeDrawState state = GetListActive(list) ? kThemeStateActive : kThemeStateInactive;
  if (focused) {
    DrawThemeListBoxFrame(&r, state);
    DrawThemeFocusRect(&r, true);
  } else {
    DrawThemeFocusRect(&r, false);
    DrawThemeListBoxFrame(&r, state);
  }
}

void DrawListHeader(ListHandle list) {
  if (!list) return;
  PortState saved;
  SetPort(GetListPort(list));
  Rect view = ListFrame(list, false, 0);
  // The header sits just above the view: a view top of 60 gives a header from 39 to 59, one pixel
  // wider than the list on either side.
  Rect header = MakeRect(view.left - 1, view.top - 21, view.right + 1, view.top - 1);
  DrawThemeWindowListViewHeader(&header, kThemeStateActive);
  PenNormal();
  RGBForeColor(&AcornColour[kPaletteBlack]);
  MoveTo(header.left, int16_t(view.top - 1));
  LineTo(int16_t(header.right - 2), int16_t(view.top - 1));
}

bool HandleListKey(DialogRef dialog, ListHandle list, int key, int fontKind) {
  if (!Mine(dialog) || !list) return false;
  Cell cell{0, 0};
  // The search starts at the first cell and finds the first selected one. Without a selection
  // there is nothing to move from and the key is left to the caller.
  if (!LGetSelect(true, &cell, list)) return false;
  ListBounds data{};
  GetListDataBounds(list, &data);
  Cell next = cell;
  // Key 125 goes one row down and 126 one row up. At the last or first row the result is false, so
  // the key counts as not handled.
  if (key == 125 && cell.v < data.bottom - 1)
    ++next.v;
  else if (key == 126 && cell.v > 0)
    --next.v;
  else
    return false;
  PortState saved;
  SetPortDialogPort(dialog);
  // Changing the selection redraws cells at once, so port, font and colours have to be set before
  // it.
  SetFont(fontKind);
  RGBForeColor(&AcornColour[kPaletteBlack]);
  RGBBackColor(&AcornColour[kPaletteWhite]);
  LSetSelect(false, cell, list);
  LSetSelect(true, next, list);
  LAutoScroll(list);
  return true;
}

// ---- fonts ---------------------------------------------------------------------------------

ControlFontStyleRec CreateFontStyle(int kind, int just) {
  ControlFontStyleRec style{};
  const FontKind* k = FindFontKind(kind);
  // A kind missing from the table gives -1, which the next test treats as having no font.
  short font = k ? FontNumber(*k) : -1;
  if (font < 0) return style;  // flags 0: the control keeps its font
  style.flags = kControlUseFontMask | kControlUseFaceMask | kControlUseSizeMask | kControlUseJustMask;
  style.font = font;
  style.size = int16_t(k->size);
  style.style = k->face;
  style.just = int16_t(just);
  return style;
}

void SetControlFont(ControlRef control, int kind, int just) {
  if (!control) return;
  ControlFontStyleRec style = CreateFontStyle(kind, just);
  SetControlFontStyle(control, &style);
}

void SetControlFont(DialogRef dialog, int item, int kind, int just) {
  SetControlFont(GetDlgItem(dialog, item), kind, just);
}

void SetFont(int kind) {
  const FontKind* k = FindFontKind(kind);
  // Only kinds 0 to 4, 16 and 17 set a font here. Others, among them 32 to 36, keep the port's
  // font and take the plain face and the default size.
  const bool known = k && ((kind >= 0 && kind <= 4) || kind == 16 || kind == 17);
  if (!known) {
    TextFace(normal);
    TextSize(0);
    return;
  }
  TextFont(FontNumber(*k));
  TextFace(k->face);
  TextSize(int16_t(k->size));
}

void SetStaticSize(DialogRef dialog) {
  // The version is coded in hexadecimal digits, 0x0900 being 9.0.
  if (!Mine(dialog) || SystemVersion() < 0x0900) return;
  PortState saved;
  SetPortDialogPort(dialog);
  // The texts are measured in the port's font, so this has to come before the loop.
  SetFont(0);
  for (int item = 1; item <= CountDITL(dialog); ++item) {
    ItemInfo info;
    ReadItem(dialog, item, &info);
    if (!(info.type & statText)) continue;
    std::u16string text = DialogText(info.handle);
    SIZE extent{0, 0};
    UniGetTextExtentPoint32(GetDialogPort(dialog), text.c_str(), -1, &extent);
    // A text 80 wide starting at 20 gets a right edge of 101. The rectangle is a copy, so
    // SetDialogItem has to write it back.
    info.rect.right = int16_t(info.rect.left + extent.cx + 1);
    SetDialogItem(dialog, DialogItemIndex(item), info.type, info.handle, &info.rect);
  }
}

// ---- static and edit text controls ---------------------------------------------------------

namespace {
void ReplaceStaticText(DialogRef dialog, int item, const ControlFontStyleRec* style) {
  ItemInfo info;
  if (!ReadItem(dialog, item, &info) || !(info.type & statText)) return;
  // The text is copied from the item first; the new control starts empty and receives it below.
  Str255 text;
  text[0] = 0;
  if (info.handle) GetDialogItemText(info.handle, text);
  ControlRef control = nullptr;
  CFStringRef empty = TCHAR2CFnew(u"");
  OSStatus made = CreateStaticTextControl(GetDialogWindow(dialog), &info.rect, empty, style, &control);
  if (empty) CFRelease(empty);
  // If the control cannot be made, the item is neither hidden nor linked and goes on showing its
  // own text.
  if (made != noErr || !control) return;
  // Set before the text is written, because SetControlText finds the data tag from the reference.
  SetControlReference(control, kStaticTextControlRef);
  HideDialogItem(dialog, DialogItemIndex(item));
  SetControlText(control, text);
  // The text calls need both marks: the hidden position makes them look here, and this entry names
  // the control.
  g_replacements[{dialog, item}] = control;
}
}  // namespace

void MakeStaticTextControl(DialogRef dialog, int item, int fontKind, int just) {
  ControlFontStyleRec style = CreateFontStyle(fontKind, just);
  ReplaceStaticText(dialog, item, &style);
}

void MakeStaticTextControls(DialogRef dialog) {
  if (!Mine(dialog)) return;
  // A null style leaves the controls in their default font. Items that are not static text are
  // passed over.
  for (int item = 1; item <= CountDITL(dialog); ++item) ReplaceStaticText(dialog, item, nullptr);
}

// Rebuilds the dialog from its item list resource under a root control, so that its edit texts can
// be embedded and take the keyboard focus. Returns the root, or null when the dialog already had
// one or the root could not be made; a repeated call therefore changes nothing.
ControlRef SetEditTextControls(DialogRef dialog, short ditlID) {
  if (!Mine(dialog)) return nullptr;
  WindowRef window = GetDialogWindow(dialog);
  ControlRef root = nullptr;
  if (GetRootControl(window, &root) == noErr && root) return nullptr;

  // Bounds of the control items as the dialog has them now.
  const int count = CountDITL(dialog);
  // One entry more than there are items, so that item numbers, which start at 1, serve as the
  // index.
  std::vector<std::pair<bool, Rect>> before(size_t(count) + 1, {false, Rect{}});
  for (int item = 1; item <= count; ++item) {
    ItemInfo info;
    ReadItem(dialog, item, &info);
    before[size_t(item)] = {IsControlType(info.type), info.rect};
  }
  // Takes out all the items; from here on their former positions exist only in the saved list.
  ShortenDITL(dialog, DialogItemIndex(count));
  ForgetReplacementControls(dialog);
  root = nullptr;
  // The root is made before the items come back, so the controls created with them join its
  // hierarchy.
  if (CreateRootControl(window, &root) != noErr || !root) return nullptr;
  Handle items = ResourceHandle(FOUR_CHAR_CODE("DITL"), ditlID);
  if (items) {
    // Overlaying places the items at their own coordinates instead of beside or below what the
    // dialog holds. The dialog takes copies, so the handle can be disposed of afterwards.
    AppendDITL(dialog, items, overlayDITL);
    DisposeHandle(items);
  }
  for (int item = 1; item <= CountDITL(dialog); ++item) {
    ItemInfo info;
    ReadItem(dialog, item, &info);
    ControlRef control = GetDlgItem(dialog, item);
    SInt32 reference = control ? GetControlReference(control) : 0;
    // Only an item that was a control before and is one again gets its old bounds back. Edit
    // texts, skipped by the next test, keep the bounds from the resource.
    if (item > count || !before[size_t(item)].first || !IsControlType(info.type)) continue;
    if (reference == kEditTextControlRef || reference == kUnicodeEditControlRef) continue;
    SetDialogItem(dialog, DialogItemIndex(item), info.type, info.handle, &before[size_t(item)].second);
    // The item's rectangle and the control's bounds are stored apart, so both must be set to stay
    // in step.
    SetControlBounds(control, &before[size_t(item)].second);
  }
  EmbedEditTextControls(dialog, root);
  return root;
}

void EmbedEditTextControls(DialogRef dialog, ControlRef parent) {
  if (!Mine(dialog) || !parent) return;
  bool first = true;
  for (int item = 1; item <= CountDITL(dialog); ++item) {
    ControlRef control = GetDlgItem(dialog, item);
    if (!control) continue;
    SInt32 reference = GetControlReference(control);
    if (reference != kEditTextControlRef && reference != kUnicodeEditControlRef) continue;
    EmbedControl(control, parent);
    // The first edit text in item order gets the focus. It must be embedded first, since focus
    // works through the control hierarchy.
    if (first) SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
    first = false;
  }
}
