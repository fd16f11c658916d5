// Helpers over dialogs, controls and lists that every dialog of the program uses: items by
// number with Win32-style names, control texts in 16-bit text, the event layer's icon calls mapped
// onto the preferences dialog, the zoom dialog and the score window's button bar, theme drawing of
// frames and rings, lists, the program's font kinds, and the replacement of Dialog Manager static
// and edit texts by controls that carry 16-bit text.
//
// Every call that takes a dialog first checks that it is one of the program's dialogs
// (oneOfMyDialogs) and otherwise does nothing (null, 0 or false). Items are numbered from 1.
#pragma once
#include <cstdint>

#include "host/controls/Controls.h"
#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"

// Reference constants that tell the text controls apart.
constexpr SInt32 kEditTextControlRef = 272;     // 8-bit edit text
constexpr SInt32 kStaticTextControlRef = 288;   // static text made by MakeStaticTextControl(s)
constexpr SInt32 kUnicodeEditControlRef = 912;  // Unicode edit text

// The Mac OS X looks (set by the shell from the system's answer about its menus).
extern bool usingSysX;

// ---- preferences dialog state (shared with the preferences dialog) -----------------------------
// The working copy of the preferences: room for 8 panes of 64 items; prefChecked holds the check
// or radio state of pane item k (nonzero = on), prefString its text (empty = none).
constexpr int kPrefsPanes = 8;
constexpr int kPrefsChecksPerPane = 64;
constexpr int kPrefsStringUnits = 256;
extern DialogRef prefsDlg;
extern int currPrefsPane;
extern int origNPrefItems;
extern int16_t prefChecked[kPrefsPanes * kPrefsChecksPerPane];
extern char16_t prefString[kPrefsPanes * kPrefsChecksPerPane][kPrefsStringUnits];
// Other dialogs and controls the icon calls address.
extern DialogRef zoomDlg;
extern ControlRef currpageIcon, numpagesIcon;

// ---- items and check boxes ---------------------------------------------------------------------
ControlRef GetDlgItem(DialogRef dialog, int item);
void GetDialogItemRect(DialogRef dialog, int item, Rect* rect);
void CheckRadioButton(DialogRef dialog, int first, int last, int checked);
void CheckButton(DialogRef dialog, int item, bool checked);
void ToggleCheck(DialogRef dialog, int item);
bool IsDlgButtonChecked(DialogRef dialog, int item);
void _DisableControl(ControlRef control);
void _EnableControl(ControlRef control);
void EnableControlYesNo(ControlRef control, bool enable);
void ActivateAllItems(DialogRef dialog);
void DeactivateAllItems(DialogRef dialog);

// ---- text ------------------------------------------------------------------------------------
ResType TagName(ControlRef control);
ControlPartCode PartName(ControlRef control);
void SetControlText(ControlRef control, const char16_t* text);
void SetControlText(ControlRef control, const unsigned char* text);
// At most len - 1 units, always terminated; "" when there is no text.
void GetControlText(ControlRef control, char16_t* out, int len);
void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text);
void UniGetDlgItemText(DialogRef dialog, int item, char16_t* out, int len);
void SelectEditText(DialogRef dialog, int item, int start, int end);
// The control that replaced a hidden static-text item, or null when the item is a plain item.
ControlRef ReplacementControl(DialogRef dialog, int item);
// Forgets the replacement controls of a dialog that is going away.
void ForgetReplacementControls(DialogRef dialog);

// ---- the event layer's icon calls --------------------------------------------------------------
ControlRef IconToChild(WindowRef window, int icon);
void Icon_SetText(WindowRef window, int icon, const char16_t* text);
void Icon_SetInteger(WindowRef window, int icon, int n);
void Icon_GetText(WindowRef window, int icon, char16_t* out);
int Icon_GetInteger(WindowRef window, int icon);
double Icon_GetDouble(WindowRef window, int icon);
// Pane, kind (0 stored check box, 1 live control, 3 text field, 4 other) and pane item of a
// preference icon; -1 for all three when the icon is unknown.
int GetPrefsIcon(int icon, int* pane, int* kind);
int Icon_GetSelect(WindowRef window, int icon);
void Icon_SetSelect(WindowRef window, int icon, int value);
void Icon_Select(WindowRef window, int icon);
void Icon_Deselect(WindowRef window, int icon);
void Icon_SetShade(WindowRef window, int icon, int shaded);
void Icon_Shade(WindowRef window, int icon);
void Icon_Unshade(WindowRef window, int icon);

// ---- drawing -------------------------------------------------------------------------------
void DrawDefaultBorder(DialogRef dialog, int item);
void DrawFrame(DialogRef dialog, int item);
void DrawFrame(int left, int top, int right, int bottom);
void DrawFrame2(DialogRef dialog, int item);
void DrawFrame2(int left, int top, int right, int bottom);
void DrawSepLine(DialogRef dialog, int item);
void DrawDialogBorder(DialogRef dialog);
// focus 2: focused when the control has the keyboard focus; otherwise the flag itself.
void DrawTextBorder(DialogRef dialog, ControlRef control, int focus);
void drawTextFocusOutline(ControlRef control, bool focused);
void drawFocusOutline(ListHandle list, bool hasHeader, bool focused);
void DarkDialogColor();
void DrawOwnStaticControl(ControlRef control);

// ---- lists ---------------------------------------------------------------------------------
ListHandle CreateList(DialogRef dialog, int item, short columns, short ldefID, bool vScroll);
void DrawListBack(ListHandle list);
void DrawListBorder(ListHandle list, bool hasHeader, int focus);
void DrawListHeader(ListHandle list);
bool HandleListKey(DialogRef dialog, ListHandle list, int key, int fontKind);

// ---- fonts ---------------------------------------------------------------------------------
ControlFontStyleRec CreateFontStyle(int kind, int just);
void SetControlFont(DialogRef dialog, int item, int kind, int just);
void SetControlFont(ControlRef control, int kind, int just);
void SetFont(int kind);
void SetStaticSize(DialogRef dialog);

// ---- static and edit text controls ---------------------------------------------------------
void MakeStaticTextControl(DialogRef dialog, int item, int fontKind, int just);
void MakeStaticTextControls(DialogRef dialog);
ControlRef SetEditTextControls(DialogRef dialog, short ditlID);
void EmbedEditTextControls(DialogRef dialog, ControlRef parent);
