// The Dialog Manager calls the program makes: dialogs made from 'DLOG' and 'DITL' resources,
// items addressed by number (1 to CountDITL), ModalDialog with an event filter, item texts,
// hidden items, shortening and appending item lists; and the alerts (StopAlert, CautionAlert,
// NoteAlert with ParamText, StandardAlert, CreateStandardAlert/RunStandardAlert).
//
// Resource files (text, one entry per line, read with host::ReadResourceText):
//   DLOG/<n>:  bounds TOP LEFT BOTTOM RIGHT     content rectangle; a top-left of 0 0 centres it
//              title "TEXT"
//              kind modal | movable-modal | alert | movable-alert | modeless   (default
//                                               movable-modal; modeless: a document window with
//                                               a close box, not modal, whose presses on items
//                                               reach the window's handlers as 'mous' 1)
//              items N                          the 'DITL' of the dialog
//              refcon N                         (optional)
//              invisible                        (optional: GetNewDialog leaves it hidden)
//              no-close-box                     (optional, after kind modeless: a window the
//                                               person cannot close)
//   ALRT/<n>:  an alert (Alert, StopAlert, NoteAlert, CautionAlert, the alert presenter): the
//              entries of a 'DLOG'
//   DITL/<n>:  one item per line, TYPE TOP LEFT BOTTOM RIGHT [options] ["TEXT"]
//              button | checkbox | radio        Dialog Manager controls (types 4, 5, 6)
//              static | edit                    texts (types 8, 16); "^0".."^3" take ParamText
//              icon                             TEXT-less; option: id N (0 stop, 1 note, 2 caution)
//              picture                          option: id N ('PICT' resource)
//              user                             a user item (type 0)
//              control KIND                     a control item (type 7); KIND one of scrollbar,
//                                               button, checkbox, radio, static, edit,
//                                               unicode-edit, popup, separator, group, arrows, pane,
//                                               progress
//              options: disabled, value V, min M, max X, ref R (reference constant), menu M
//              (pop-up menu id), live (scroll bar live tracking), hidden
#pragma once
#include <string>

#include "host/alerts/HostAlerts.h"
#include "host/controls/Controls.h"
#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"
#include "host/memory/MacMemory.h"

// ---- the event record of the old Event Manager, as dialog filters receive it ------------------
typedef uint16_t EventKind16;
struct EventRecord {
  EventKind16 what = 0;
  UInt32 message = 0;   // keys: character code | virtual key << 8; update/activate: the WindowRef's low bits
  UInt32 when = 0;      // ticks
  Point where;          // global
  EventModifiers modifiers = 0;
  WindowRef window = nullptr;  // update and activate events: the window (message cannot hold a pointer)
};
enum : EventKind16 {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  activateEvt = 8,
  osEvt = 15,
};
enum : UInt32 { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

// ---- item types -------------------------------------------------------------------------------
typedef int16_t DialogItemType;
enum : DialogItemType {
  userItem = 0,
  ctrlItem = 4,
  btnCtrl = 0,
  chkCtrl = 1,
  radCtrl = 2,
  resCtrl = 3,
  kButtonDialogItem = 4,
  kCheckBoxDialogItem = 5,
  kRadioButtonDialogItem = 6,
  kResourceControlDialogItem = 7,
  statText = 8,
  kStaticTextDialogItem = 8,
  editText = 16,
  kEditTextDialogItem = 16,
  iconItem = 32,
  kIconDialogItem = 32,
  picItem = 64,
  kPictureDialogItem = 64,
  kUserDialogItem = 0,
  itemDisable = 128,
  kItemDisableBit = 128,
};

// AppendDITL methods (a negative number appends relative to that item).
typedef int16_t DITLMethod;
enum : DITLMethod { overlayDITL = 0, appendDITLRight = 1, appendDITLBottom = 2 };

typedef Boolean (*ModalFilterProcPtr)(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;
inline ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr proc) { return proc; }
inline void DisposeModalFilterUPP(ModalFilterUPP) {}

typedef void (*UserItemProcPtr)(DialogRef dialog, DialogItemIndex item);
typedef UserItemProcPtr UserItemUPP;
inline UserItemUPP NewUserItemUPP(UserItemProcPtr proc) { return proc; }
inline void DisposeUserItemUPP(UserItemUPP) {}

// ---- dialogs ----------------------------------------------------------------------------------
// Reads 'DLOG' dialogID and its 'DITL'; null when either is missing or malformed. The dialog is
// shown unless the resource says "invisible"; storage and behind are accepted and ignored.
DialogRef GetNewDialog(SInt16 dialogID, void* storage, WindowRef behind);
// A dialog from explicit values: items is a 'DITL' resource handle (its text bytes), copied.
DialogRef NewColorDialog(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                         WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items);
void DisposeDialog(DialogRef dialog);
bool IsValidDialog(DialogRef dialog);

WindowRef GetDialogWindow(DialogRef dialog);
DialogRef GetDialogFromWindow(WindowRef window);  // null for a window that is no dialog
CGrafPtr GetDialogPort(DialogRef dialog);
void SetPortDialogPort(DialogRef dialog);
Boolean IsDialogEvent(const EventRecord* event);

// Default (Return, Enter) and cancel (Escape, Command-.) items; 1 and 0 when nothing was set.
OSErr SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item);
OSErr SetDialogCancelItem(DialogRef dialog, DialogItemIndex item);
DialogItemIndex GetDialogDefaultItem(DialogRef dialog);
DialogItemIndex GetDialogCancelItem(DialogRef dialog);
OSErr SetDialogTracksCursor(DialogRef dialog, Boolean tracks);

// Runs the front dialog (the innermost dialog shown) until an enabled item is hit or the filter
// claims an event, and returns the item. Key presses, the first update and activate of the
// dialog's window and presses outside controls go to the filter first; without a filter, or when
// it returns false, Return and Enter hit the default item and Escape or Command-. the cancel item.
// When the application quits meanwhile, the cancel item (else the default item) is reported.
void ModalDialog(ModalFilterUPP filter, DialogItemIndex* itemHit);

// The standard filter: Return/Enter -> default item, Escape/Command-. -> cancel item.
Boolean StdFilterProc(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);

// ---- items ------------------------------------------------------------------------------------
DialogItemIndex CountDITL(DialogRef dialog);
void ShortenDITL(DialogRef dialog, DialogItemIndex numberItems);     // removes the last items
void AppendDITL(DialogRef dialog, Handle itemList, DITLMethod method);  // a 'DITL' resource handle
// Item type, handle and rectangle. Controls (types 4-7) give their ControlRef as the handle; text
// items a text handle for Get/SetDialogItemText; user items their drawing procedure.
void GetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType* itemType, Handle* itemHandle, Rect* box);
void SetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType itemType, Handle itemHandle, const Rect* box);
OSErr GetDialogItemAsControl(DialogRef dialog, DialogItemIndex item, ControlRef* outControl);
// Hiding moves the item's rectangle 16384 pixels to the right (left > 8192 tells a hidden item)
// and hides its widget; showing moves it back.
void HideDialogItem(DialogRef dialog, DialogItemIndex item);
void ShowDialogItem(DialogRef dialog, DialogItemIndex item);
// 0-based index of the item under the local point, or -1.
DialogItemIndex FindDialogItem(DialogRef dialog, Point where);

// Texts of text items (and of text controls, by their handle), as length-prefixed UTF-8.
void GetDialogItemText(Handle item, Str255 text);
void SetDialogItemText(Handle item, ConstStr255Param text);
void SelectDialogItemText(DialogRef dialog, DialogItemIndex item, SInt16 start, SInt16 end);
OSStatus CopyDialogItemTextAsCFString(DialogRef dialog, DialogItemIndex item, CFStringRef* outText);
OSStatus SetDialogItemTextWithCFString(DialogRef dialog, DialogItemIndex item, CFStringRef text);

// ^0 .. ^3 in static texts of dialogs and alerts (null leaves a parameter empty).
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3);

void DrawDialog(DialogRef dialog);
void UpdateDialog(DialogRef dialog, RgnHandle region);

// ---- alerts -----------------------------------------------------------------------------------
// The alert with resource number alertID ('ALRT' of that number and its 'DITL'), with the kind's icon;
// returns the button hit. Scripted runs answer with the queued alert answer.
DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP filter);

typedef int16_t AlertType;
enum : AlertType { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
enum : DialogItemIndex {
  kAlertStdAlertOKButton = 1,
  kAlertStdAlertCancelButton = 2,
  kAlertStdAlertOtherButton = 3,
  kAlertStdAlertHelpButton = 4,
};
enum : int16_t { kWindowDefaultPosition = 0, kWindowAlertPositionParentWindowScreen = 0x700A };
#define kAlertDefaultOKText ((const unsigned char*)-1)
#define kAlertDefaultCancelText ((const unsigned char*)-1)
#define kAlertDefaultOtherText ((const unsigned char*)-1)

struct AlertStdAlertParamRec {
  Boolean movable = true;
  Boolean helpButton = false;
  ModalFilterUPP filterProc = nullptr;
  const unsigned char* defaultText = kAlertDefaultOKText;  // null: no button
  const unsigned char* cancelText = nullptr;
  const unsigned char* otherText = nullptr;
  int16_t defaultButton = kAlertStdAlertOKButton;
  int16_t cancelButton = 0;
  uint16_t position = kWindowDefaultPosition;
};
struct AlertStdCFStringAlertParamRec {
  UInt32 version = 0;
  Boolean movable = true;
  Boolean helpButton = false;
  CFStringRef defaultText = reinterpret_cast<CFStringRef>(-1);  // -1: "OK"; null: no button
  CFStringRef cancelText = nullptr;                               // -1: "Cancel"
  CFStringRef otherText = nullptr;                                // -1: "Don't Save"
  int16_t defaultButton = kAlertStdAlertOKButton;
  int16_t cancelButton = 0;
  uint16_t position = kWindowDefaultPosition;
  UInt32 flags = 0;
};
enum : UInt32 { kStdCFStringAlertVersionOne = 1 };
OSErr GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version);

// error and explanation are length-prefixed UTF-8.
OSErr StandardAlert(AlertType type, ConstStr255Param error, ConstStr255Param explanation,
                    const AlertStdAlertParamRec* param, SInt16* outItemHit);
OSStatus CreateStandardAlert(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert);
// Runs an alert made by CreateStandardAlert and disposes of it.
OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filter, DialogItemIndex* outItemHit);

namespace host {

// Installs the dialog-based presenter for the program's alerts (host::RunAlert) and registers the
// script's dialog actions. The text presenter stays in place until this is called.
void InstallAlertPresenter();
// The presenter itself: a scripted answer when one is queued, else alert `alertId` ('DLOG' and
// 'DITL'), or a standard alert when there is no such resource, with `text` as ^0.
int DialogAlertPresenter(AlertKind kind, int alertId, const std::u16string& text, int buttons);

// Registers the script's click-item and type-item actions on the front dialog (done by
// InstallAlertPresenter each time and by the first dialog made).
void RegisterDialogScriptActions();

// The dialog a script or ModalDialog acts on: the innermost dialog running ModalDialog, else the
// front visible dialog; null when there is none.
DialogRef FrontDialog();
// The 'DLOG' number a dialog was made from (0 for other dialogs and alerts).
int DialogResourceNumber(DialogRef dialog);
// Whether the dialog was made from a modeless 'DLOG'.
bool IsModelessDialog(DialogRef dialog);
// An alert from 'ALRT' alertID and its item list; null when either is missing or malformed.
DialogRef GetNewAlert(SInt16 alertID);

// Takes the oldest item hit of a dialog that no ModalDialog runs (a press on an item of a shown
// movable-modal dialog waits there); false when none waits. Lets a program's own loop drive a
// dialog that must not hold up that loop.
bool TakeDialogItemHit(DialogRef dialog, DialogItemIndex* item);

// ParamText with 16-bit parameters.
void ParamText16(const std::u16string& p0, const std::u16string& p1, const std::u16string& p2,
                 const std::u16string& p3);

// 16-bit text of an item (text items, text controls, button titles); empty when none.
std::u16string DialogItemText16(DialogRef dialog, DialogItemIndex item);

// Acts as a person on the front dialog: clicks item `item` (an enabled item) or types `text` into
// edit item `item` (its text is replaced and the item reported as hit). False when there is no
// such dialog or item, or the item is disabled or hidden.
bool ClickDialogItem(int item);
bool TypeDialogItem(int item, const std::u16string& text);

// The same on a given dialog: a click on item `item`; a press at a window-local point (clicks 2:
// the second press of a double click), which in a modeless dialog reaches the window's handlers
// as 'mous' 1 and in a modal one its ModalDialog; a value chosen in a pop-up menu or
// little-arrows item; a press on row `row` of the list lying in item `item`; a press at (x, y)
// from the top-left corner of item `item`.
bool PressDialogItem(DialogRef dialog, int item);
bool PressDialogAt(DialogRef dialog, Point local, int clicks);
bool ChooseDialogValue(DialogRef dialog, int item, int value);
bool SelectDialogListRow(DialogRef dialog, int item, int row, bool twice);
bool ClickDialogItemAt(DialogRef dialog, int item, int x, int y, bool twice);

}  // namespace host
