// The dialog record behind a DialogRef, shared by the dialog, alert and file-dialog modules (Qt
// header; nothing outside host/ includes it).
#pragma once
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/dialogs/DialogResources.h"
#include "host/dialogs/Dialogs.h"

struct DialogItemRecord {
  DialogItemType type = 0;   // with itemDisable for disabled items
  Rect rect;                 // moved 16384 to the right while hidden
  ControlRef control = nullptr;  // the item's control (every item but icons and pictures)
  QPointer<QWidget> picture;     // icon and picture items
  Handle textHandle = nullptr;   // static and edit text items
  std::u16string text;           // static texts: as given (with ^0..^3); buttons: the title
  UserItemUPP userProc = nullptr;
  int16_t resourceID = 0;
};

struct OpaqueDialogPtr {
  WindowRef window = nullptr;
  bool ownsWindow = true;  // false for dialogs laid over a window made elsewhere
  std::vector<DialogItemRecord> items;
  DialogItemIndex defaultItem = 1;
  DialogItemIndex cancelItem = 0;
  bool defaultSet = false;
  std::deque<DialogItemIndex> hits;  // items hit and not yet reported by ModalDialog
  bool started = false;              // the filter has had its first activate and update events
  bool isAlert = false;
  int resourceID = 0;                // the 'DLOG' it was made from (0: none)
  bool modeless = false;             // presses on items go to the window's handlers as 'mous' 1
  int alertKind = -1;                // icon for icon items of alerts: 0 stop, 1 note, 2 caution
  // A program alert of a scripted run: up only while the run's next steps look at it or answer it.
  bool scriptedAlert = false;
  // Called when an item is hit before it is queued (the file dialog's custom area uses it).
  std::function<bool(DialogItemIndex)> hitFilter;
};

namespace host {

// A dialog over an existing window; disposing of it leaves the window alone.
DialogRef NewDialogOverWindow(WindowRef window);
// Appends described items as AppendDITL does, moved further by `shift`.
void AppendDialogItems(DialogRef dialog, const std::vector<DialogItemSpec>& items, DITLMethod method,
                       QPoint shift = QPoint());
// Queues a hit of `item` (1-based) when the item is enabled; false otherwise.
bool ReportDialogItemHit(DialogRef dialog, DialogItemIndex item);
// The text with ^0 .. ^3 replaced by the ParamText parameters.
std::u16string SubstituteParamText(const std::u16string& text);
// The front visible dialog window's dialog, or null.
DialogRef FrontVisibleDialog();
// ModalDialog on a given dialog (alerts run their own dialog whatever window is in front).
void ModalDialogFor(DialogRef dialog, ModalFilterUPP filter, DialogItemIndex* itemHit);
// Builds the old-style event record of a Qt key press; false for keys that have none.
bool EventRecordFromKey(const QObject* receiver, const QEvent* event, EventRecord* record);

}  // namespace host
