/*
 * Carries out the Carbon Dialog Manager calls on Qt widgets. Item specs become records that hold a
 * control or picture and, for text items, a handle; items are numbered from 1. In a modal dialog,
 * control hooks, the key and mouse watcher and script actions put item numbers into the dialog's
 * hit queue, and ModalDialogFor runs a loop until it can take one out. In a modeless dialog,
 * presses go to the window's handlers as Carbon mouse events instead. Program filters and handlers
 * may dispose a dialog at almost any point, so code checks the set of live dialogs again after
 * calling them.
 */
#include "host/dialogs/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "host/app/HostApp.h"
#include "host/controls/ControlWidget.h"
#include "host/controls/Lists.h"
#include "host/controls/HostText.h"
#include "host/dialogs/DialogPrivate.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"

namespace {

// An item is hidden by moving its rectangle this far right, and counts as hidden when its left
// edge lies beyond kHiddenThreshold. Left edge 20 becomes 16404, which is over 8192. A shown item
// must therefore keep its left edge at 8192 or less.
constexpr int kHiddenOffset = 16384;
constexpr int kHiddenThreshold = 8192;

// The dialogs that exist now. A DialogRef is looked up here before it is followed, so a reference
// to a disposed dialog is recognised by its absence.
std::set<DialogRef> g_dialogs;
// GetDialogItemText and SetDialogItemText receive only a handle; this map leads from it back to
// the dialog that has the item. Entries go when the item is destroyed.
std::map<Handle, DialogRef> g_textHandles;  // text handles of static and edit items
std::u16string g_params[4];                 // ParamText ^0 .. ^3

// One frame per ModalDialog call in progress, innermost last.
struct ModalFrame {
  DialogRef dialog;
  ModalFilterUPP filter;
};
std::vector<ModalFrame> g_modal;

// Compares the pointer value only and never follows it, so a null or disposed reference may be
// passed.
bool Valid(DialogRef d) { return d && g_dialogs.count(d) != 0; }

using host::text::FromCF;
using host::text::FromPString;
using host::text::FromQString;
using host::text::FromUtf8;
using host::text::ToCF;
using host::text::ToPString;
using host::text::ToQString;

// Makes one pass and does not look again at text it has inserted, so a parameter that itself
// contains ^1 shows it literally. With ^0 set to "Notes", "Close ^0?" becomes "Close Notes?". A ^
// at the end or before another character stays as it is.
std::u16string Substitute(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'3') {
      out += g_params[text[i + 1] - u'0'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Takes item numbers from 1 and gives null for 0, for numbers past the end and for a dead dialog,
// so an unset default item simply finds nothing. The pointer goes into a vector: adding or
// removing items makes it stale.
DialogItemRecord* Item(DialogRef d, DialogItemIndex item) {
  if (!Valid(d) || item < 1 || size_t(item) > d->items.size()) return nullptr;
  return &d->items[size_t(item - 1)];
}

// Strips the disabled bit, so types 5 and 133 both count as a checkbox.
int BaseType(const DialogItemRecord& r) { return r.type & ~itemDisable; }
// Being hidden is read from the rectangle alone; there is no separate flag. Changing the rectangle
// can therefore hide or show an item.
bool Hidden(const DialogItemRecord& r) { return r.rect.left > kHiddenThreshold; }

// Gives the item number, or 0 when the control belongs to no item of this dialog.
DialogItemIndex IndexOfControl(DialogRef d, ControlRef c) {
  for (size_t i = 0; i < d->items.size(); ++i)
    if (d->items[i].control == c) return DialogItemIndex(i + 1);
  return 0;
}

// The handle holds UTF-8 without a terminator; its size is the text's length. The copy waits for
// MemError because the handle may not have grown, and empty text needs no copy.
void SetHandleText(Handle h, const std::u16string& text) {
  if (!h) return;
  QByteArray bytes = ToQString(text).toUtf8();
  SetHandleSize(h, Size(bytes.size()));
  if (MemError() == noErr && bytes.size()) std::memcpy(*h, bytes.constData(), size_t(bytes.size()));
}

// The text shown by a static text item follows the ParamText parameters.
void RefreshStaticText(DialogItemRecord& r) {
  // r.text keeps the ^0 to ^3 marks and only the control gets the filled-in text, so the same item
  // can be filled in again when the parameters change.
  if (BaseType(r) == statText && r.control) host::SetControlText16(r.control, Substitute(r.text));
}

// 0 gives the stop icon, 2 the warning icon and any other number the information icon.
QPixmap IconPixmap(int id) {
  QStyle::StandardPixmap which = id == 0 ? QStyle::SP_MessageBoxCritical
                                 : id == 2 ? QStyle::SP_MessageBoxWarning
                                           : QStyle::SP_MessageBoxInformation;
  return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

QRect ItemQRect(DialogRef, const Rect& r) { return host::ToQRect(r); }
Rect ControlRect(DialogRef, const Rect& r) { return r; }

// Passes a press at the window-local point to the dialog window's handlers as a mouse-down
// event, as a person's press on the window reaches them.
OSStatus SendPress(DialogRef d, Point local, int clicks, EventModifiers modifiers) {
  QWidget* content = host::WindowContentWidget(d->window);
  // Without a content widget there is nothing to map the point through, so nothing is sent.
  if (!content) return eventNotHandledErr;
  QPoint g = content->mapToGlobal(QPoint(local.h, local.v));
  Point global;
  global.h = int16_t(g.x());
  global.v = int16_t(g.y());
  UInt32 mods = modifiers;
  EventMouseButton button = kEventMouseButtonPrimary;
  UInt32 count = UInt32(clicks);
  UInt32 chord = 1;
  WindowRef w = d->window;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, kEventAttributeUserEvent, &event);
  // The location goes in twice, in screen and in window coordinates, since handlers may ask for
  // either.
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(Point), &global);
  SetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, sizeof(Point), &local);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(UInt32), &mods);
  SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof(button), &button);
  SetEventParameter(event, kEventParamMouseChord, typeUInt32, sizeof(UInt32), &chord);
  SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof(UInt32), &count);
  SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(WindowRef), &w);
  // The handlers run inside this call and may dispose the dialog. Afterwards only the event is
  // touched, not d.
  OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(w));
  ReleaseEvent(event);
  return status;
}

// A point inside the part of a control that a press ended on.
Point PointInPart(ControlRef c, ControlPartCode part) {
  // Starts from the middle of the control, then moves into the upper or lower half for the two
  // arrow parts. For bounds from 100 to 116 the middle is 108, the up button 104 and the down
  // button 111.
  Rect r;
  GetControlBounds(c, &r);
  Point p;
  p.h = int16_t((r.left + r.right) / 2);
  p.v = int16_t((r.top + r.bottom) / 2);
  if (part == kControlUpButtonPart) p.v = int16_t(r.top + (r.bottom - r.top) / 4);
  if (part == kControlDownButtonPart) p.v = int16_t(r.bottom - 1 - (r.bottom - r.top) / 4);
  return p;
}

// A press on a control of a modeless dialog, tracked by its widget to its end on `part`, reaches
// the window's handlers as a mouse-down event; their TrackControl answers that part.
void DispatchModelessHit(DialogRef d, ControlRef control, ControlPartCode part) {
  // The part must be set before the press is sent, because handlers ask for it while the event is
  // being sent. It is cleared afterwards so that a later press is not answered with this part.
  host::SetTrackedPress(control, part);
  SendPress(d, PointInPart(control, part), 1, 0);
  host::SetTrackedPress(nullptr, kControlNoPart);
}

// Makes a control report to its dialog. The item number is looked up when the hit happens, and d
// is checked first because the hook holds only a bare pointer.
void HookControl(DialogRef d, ControlRef c) {
  host::SetControlHitHook(c, [d](ControlRef control, ControlPartCode part) {
    if (!Valid(d)) return;
    DialogItemIndex item = IndexOfControl(d, control);
    if (!item) return;
    // A modeless dialog has no ModalDialog loop to take hits, so its window handlers get the press
    // as an event.
    if (d->modeless)
      DispatchModelessHit(d, control, part);
    else
      host::ReportDialogItemHit(d, item);
  });
  // Typing in a field of a modal dialog counts as a hit on it. Qt sends textEdited for a person's
  // edits but not for text set by code. The widget is also the connection's context, so the
  // connection ends with it.
  if (auto* edit = qobject_cast<QLineEdit*>(host::ControlWidget(c))) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [d, c]() {
      if (!Valid(d) || d->modeless) return;
      DialogItemIndex item = IndexOfControl(d, c);
      if (item) host::ReportDialogItemHit(d, item);
    });
  }
}

// Picks the control first by the item type and, for control items, by the kind named in the
// resource. The order of the tests matters only in that the user pane at the end takes what no
// branch has claimed.
ControlRef MakeControlItem(DialogRef d, const host::DialogItemSpec& spec, const Rect& bounds) {
  WindowRef w = d->window;
  CFStringRef text = ToCF(FromUtf8(spec.text));
  ControlRef c = nullptr;
  const std::string& kind = spec.controlKind;
  int base = spec.type & ~itemDisable;
  if (base == kButtonDialogItem || kind == "button") CreatePushButtonControl(w, &bounds, text, &c);
  else if (base == kCheckBoxDialogItem || kind == "checkbox") CreateCheckBoxControl(w, &bounds, text, spec.value, false, &c);
  else if (base == kRadioButtonDialogItem || kind == "radio") CreateRadioButtonControl(w, &bounds, text, spec.value, false, &c);
  else if (base == statText) {
    // The string made from the raw text is replaced by one with the ParamText values filled in, so
    // the old one is released first. MakeItem keeps the raw text in the record.
    CFRelease(text);
    text = ToCF(Substitute(FromUtf8(spec.text)));
    CreateStaticTextControl(w, &bounds, text, nullptr, &c);
  } else if (base == editText || kind == "edit") CreateEditTextControl(w, &bounds, text, false, true, nullptr, &c);
  else if (kind == "unicode-edit") CreateEditUnicodeTextControl(w, &bounds, text, false, nullptr, &c);
  else if (kind == "static") CreateStaticTextControl(w, &bounds, text, nullptr, &c);
  else if (kind == "scrollbar")
    CreateScrollBarControl(w, &bounds, spec.value, spec.minimum, spec.maximum, 0, spec.live, nullptr, &c);
  else if (kind == "popup") {
    CreatePopupButtonControl(w, &bounds, text, spec.menuID, false, 0, 0, 0, &c);
    // A value of 0 is also what the spec has when none was given, so only a positive value
    // overrides the popup's own starting choice.
    if (c && spec.value > 0) SetControl32BitValue(c, spec.value);
  } else if (kind == "separator") CreateSeparatorControl(w, &bounds, &c);
  else if (kind == "group") CreateGroupBoxControl(w, &bounds, text, true, &c);
  else if (kind == "arrows") CreateLittleArrowsControl(w, &bounds, spec.value, spec.minimum, spec.maximum, 1, &c);
  else if (kind == "progress")
    CreateProgressBarControl(w, &bounds, spec.value, spec.minimum, spec.maximum, false, &c);
  else CreateUserPaneControl(w, &bounds, 0, &c);  // user items and panes
  // The string was created here, so it is released here whichever branch ran.
  if (text) CFRelease(text);
  if (c) {
    // Only items of type 7 carry a reference from the resource; for the others it is left unset.
    if (base == kResourceControlDialogItem) SetControlReference(c, spec.reference);
    HookControl(d, c);
  }
  return c;
}

// Builds the widget, control or label for one spec and returns its record, with the rectangle
// already moved by shift. It does not add the record to the dialog; AppendDialogItems does.
DialogItemRecord MakeItem(DialogRef d, const host::DialogItemSpec& spec, QPoint shift) {
  DialogItemRecord r;
  r.type = spec.type;
  r.rect = host::FromQRect(host::ToQRect(spec.rect).translated(shift));
  r.resourceID = spec.resourceID;
  r.text = FromUtf8(spec.text);
  Rect bounds = ControlRect(d, r.rect);
  int base = BaseType(r);
  QWidget* content = host::WindowContentWidget(d->window);
  if (base == iconItem || base == picItem) {
    auto* label = new QLabel(content);
    label->setGeometry(host::ToQRect(bounds));
    label->setAlignment(Qt::AlignCenter);
    // Lets presses fall through the label to the content widget, the only receiver whose mouse
    // presses ModalEventWatcher handles. Without this a click on an icon would not become a hit.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (base == iconItem) {
      // An alert's own kind decides its icon; with a negative alertKind the item's resource number
      // does.
      label->setPixmap(IconPixmap(d->alertKind >= 0 ? d->alertKind : spec.resourceID));
    } else {
      QPixmap picture(QString::fromStdString(
          (host::ResourcesFolder() / "rsrc" / "PICT" / (std::to_string(spec.resourceID) + ".png")).string()));
      // When the image can't be loaded the label stays empty but still holds the item's place.
      if (!picture.isNull())
        label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Qt does not show a child widget that is added to an already visible parent, as happens when
    // items are appended later.
    label->show();
    r.picture = label;
  } else {
    r.control = MakeControlItem(d, spec, bounds);
  }
  // Only plain static and edit items get a text handle. A control item of kind "static" or "edit"
  // has type 7 and is reached through its control.
  if (base == statText || base == editText) {
    r.textHandle = NewHandle(0);
    SetHandleText(r.textHandle, r.text);
    g_textHandles[r.textHandle] = d;
  }
  return r;
}

// Brings the widgets into line with the record's rectangle. It must be called after that rectangle
// has changed.
void ApplyHidden(DialogRef d, DialogItemRecord& r) {
  bool hidden = Hidden(r);
  if (r.control) {
    SetControlVisibility(r.control, !hidden, true);
    // A hidden item's rectangle is the shifted one, so the control keeps its last real bounds
    // until the item is shown.
    if (!hidden) {
      Rect bounds = ControlRect(d, r.rect);
      SetControlBounds(r.control, &bounds);
    }
  }
  if (r.picture) r.picture->setVisible(!hidden);
}

// Frees what the record owns, then clears it so that no stale pointers remain. It does not take
// the record out of the dialog's list.
void DestroyItem(DialogItemRecord& r) {
  if (r.control) DisposeControl(r.control);
  if (r.picture) delete r.picture.data();
  if (r.textHandle) {
    // Removed before the handle is disposed, since a new handle could get the same address and be
    // taken for this item's text.
    g_textHandles.erase(r.textHandle);
    DisposeHandle(r.textHandle);
  }
  r = DialogItemRecord();
}

// Grows the window so every shown item fits, keeping a margin like the one at the top left.
void FitWindow(DialogRef d) {
  // A window lent by someone else keeps the size its owner gave it.
  if (!d->ownsWindow) return;
  Rect port;
  GetWindowPortBounds(d->window, &port);
  int width = port.right - port.left, height = port.bottom - port.top;
  // Starting from the current size means the window can only grow. In a window 300 wide and 120
  // high, an item ending at 310 across and 100 down makes it 322 by 120.
  int needW = width, needH = height;
  for (const DialogItemRecord& r : d->items) {
    // A hidden item's right edge is shifted by 16384 and would stretch the window enormously.
    if (Hidden(r)) continue;
    needW = std::max(needW, r.rect.right + 12);
    needH = std::max(needH, r.rect.bottom + 12);
  }
  if (needW != width || needH != height) SizeWindow(d->window, int16_t(needW), int16_t(needH), true);
}

void FillDialogBackground(WindowRef window) {
  // Paints the window's drawing surface in the desktop's window colour, so that controls and
  // program drawing sit on the same background.
  GrafPtr port = GetWindowPort(window);
  if (!port) return;
  QImage& image = host::PortImage(port);
  image.fill(QApplication::palette().color(QPalette::Window).rgb());
  host::FlushWindow(window);
}

// Gives null for an object that is no widget or lies in a window without a dialog. Both happen,
// because the watcher sees events for the whole application.
DialogRef DialogOfWidget(const QObject* object) {
  const QWidget* w = qobject_cast<const QWidget*>(object);
  if (!w) return nullptr;
  WindowRef window = host::WindowFromWidget(w);
  return window ? GetDialogFromWindow(window) : nullptr;
}

// Passes an event record to the frame's filter and then to the standard handling; true when an
// item was hit (queued).
bool FilterEvent(const ModalFrame& frame, EventRecord& record, bool standardKeys) {
  DialogItemIndex item = 0;
  if (frame.filter && frame.filter(frame.dialog, &record, &item)) {
    // The filter's item is queued as given, without the tests for disabled and hidden items; its
    // answer is final. The dialog is checked because the filter may have disposed it.
    if (Valid(frame.dialog)) frame.dialog->hits.push_back(item);
    return true;
  }
  // Mouse presses come with standardKeys false, since the standard filter answers only to keys.
  if (!standardKeys || !Valid(frame.dialog)) return false;
  item = 0;
  if (StdFilterProc(frame.dialog, &record, &item)) {
    // Unlike the filter's own answer, a standard key goes through ReportDialogItemHit, so the
    // dialog's hitFilter can take it first.
    if (item) host::ReportDialogItemHit(frame.dialog, item);
    return true;
  }
  return false;
}

// Watches key presses and presses on the background of the dialog running ModalDialog.
class ModalEventWatcher : public QObject {
 public:
  // Installed on the whole application, so it sees events for other windows too. Returning true
  // swallows the event; false lets Qt deliver it as usual.
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (g_modal.empty()) return false;
    // Copied, because a filter may call ModalDialog itself, and adding to g_modal can move its
    // elements.
    const ModalFrame frame = g_modal.back();
    if (!Valid(frame.dialog)) return false;
    if (event->type() == QEvent::KeyPress) {
      // Keys typed in windows other than the running dialog's go their normal way.
      if (DialogOfWidget(receiver) != frame.dialog) return false;
      EventRecord record;
      if (!host::EventRecordFromKey(receiver, event, &record)) return false;
      ControlRef focusBefore = nullptr;
      GetKeyboardFocus(frame.dialog->window, &focusBefore);
      if (FilterEvent(frame, record, true)) return true;
      ControlRef focusAfter = nullptr;
      // If the filter disposed the dialog, focusAfter stays null. The key then differs from a
      // focus held before and is swallowed, not passed on to a widget that may be gone.
      if (Valid(frame.dialog)) GetKeyboardFocus(frame.dialog->window, &focusAfter);
      // A filter that moved the focus itself (Tab) has dealt with the key.
      return focusAfter != focusBefore;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      auto* w = qobject_cast<QWidget*>(receiver);
      // Presses on real controls go to their own widgets and are reported by the hooks; only
      // presses on the bare content area are handled here.
      if (!w || w != host::WindowContentWidget(frame.dialog->window)) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      EventRecord record;
      record.what = mouseDown;
      record.when = TickCount();
      QPoint global = mouse->globalPosition().toPoint();
      record.where.h = int16_t(global.x());
      record.where.v = int16_t(global.y());
      record.modifiers = EventModifiers(host::MacModifiersFromQt(int(mouse->modifiers())));
      record.window = frame.dialog->window;
      if (FilterEvent(frame, record, false)) return true;
      Point local;
      QPoint p = mouse->position().toPoint();
      local.h = int16_t(p.x());
      local.v = int16_t(p.y());
      // The index counts from 0 and is -1 for no item, hence the + 1 below for the item number. A
      // dialog disposed by the filter also gives -1.
      DialogItemIndex index = FindDialogItem(frame.dialog, local);
      if (index >= 0) {
        DialogItemRecord* r = Item(frame.dialog, DialogItemIndex(index + 1));
        // An item whose control has a widget reports its own hits, and reporting it here too would
        // count one press twice. User items, icons and pictures depend on this line.
        if (r && !(r->control && host::ControlWidget(r->control))) host::ReportDialogItemHit(frame.dialog, DialogItemIndex(index + 1));
      }
      return false;
    }
    return false;
  }
};

// One watcher serves the whole application and is never removed. The application object must exist
// before qApp can take the filter.
void EnsureWatcher() {
  static ModalEventWatcher* watcher = nullptr;
  if (watcher) return;
  host::EnsureApplication();
  watcher = new ModalEventWatcher;
  qApp->installEventFilter(watcher);
}

// The script's dialog actions are registered with the first dialog made (InstallAlertPresenter
// registers them again whenever it is called).
void EnsureScriptActions() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  host::RegisterDialogScriptActions();
}

// Bounds starting at 0, 0 ask for a centred window; other positions are used as given. On a 1920
// by 1080 screen starting at 0, 0, a dialog of 400 by 300 lands at left 760 and top 260.
void PlaceDialogWindow(WindowRef window, const Rect& bounds) {
  Rect screen;
  // If the screen's bounds can't be had, the window stays where it was created.
  if (GetAvailableWindowPositioningBounds(GetMainDevice(), &screen) != noErr) return;
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  int left = bounds.left, top = bounds.top;
  if (left == 0 && top == 0) {
    // Centred horizontally, a little above the middle, as desktop dialogs sit.
    left = screen.left + std::max(0, (screen.right - screen.left - width) / 2);
    top = screen.top + std::max(0, (screen.bottom - screen.top - height) / 3);
  }
  MoveWindow(window, int16_t(left), int16_t(top), false);
}

// Makes the window, registers the dialog, fills in its items and shows it, in that order. Returns
// null when the window can't be created; by then there is nothing to clean up.
DialogRef MakeDialog(const Rect& bounds, const std::u16string& title, WindowClass windowClass, bool visible,
                     SInt32 refCon, const std::vector<host::DialogItemSpec>& items, bool closeBox = false) {
  host::EnsureApplication();
  EnsureWatcher();
  EnsureScriptActions();
  Rect content = bounds;
  // The window is created with its corner at 0, 0 and moved later. The sizes must be worked out
  // before left and top are cleared: left 80 and right 480 become 0 and 400.
  content.right = int16_t(content.right - content.left);
  content.bottom = int16_t(content.bottom - content.top);
  content.left = content.top = 0;
  WindowRef window = nullptr;
  bool modeless = windowClass == kDocumentWindowClass;
  WindowAttributes attributes = modeless && closeBox ? kWindowCloseBoxAttribute : kWindowNoAttributes;
  if (CreateNewWindow(windowClass, attributes, &content, &window) != noErr || !window) return nullptr;
  // Set while the window is still hidden, because Qt applies a change of modality only when a
  // window is next shown.
  if (!modeless)
    if (QWidget* top = host::WindowTopLevelWidget(window)) top->setWindowModality(Qt::ApplicationModal);
  CFStringRef cfTitle = ToCF(title);
  SetWindowTitleWithCFString(window, cfTitle);
  CFRelease(cfTitle);
  SetWRefCon(window, SRefCon(refCon));
  PlaceDialogWindow(window, bounds);
  FillDialogBackground(window);
  auto* d = new OpaqueDialogPtr;
  d->window = window;
  d->modeless = modeless;
  // Must come before AppendDialogItems, which does nothing for a dialog that is not in the set.
  g_dialogs.insert(d);
  host::AppendDialogItems(d, items, overlayDITL);
  // Shown last, so the window appears with its items in place and at its final size.
  if (visible) ShowWindow(window);
  return d;
}

}  // namespace

// ---- host extensions --------------------------------------------------------------------------

namespace host {

// Attaches a dialog to a window that belongs to the caller. With ownsWindow false, FitWindow won't
// resize it and DisposeDialog leaves it open.
DialogRef NewDialogOverWindow(WindowRef window) {
  EnsureWatcher();
  EnsureScriptActions();
  auto* d = new OpaqueDialogPtr;
  d->window = window;
  d->ownsWindow = false;
  g_dialogs.insert(d);
  return d;
}

// Adds items after the existing ones and numbers them onward. The method only decides where they
// go: right of or below the shown items, relative to one item, or unshifted.
void AppendDialogItems(DialogRef d, const std::vector<DialogItemSpec>& items, DITLMethod method, QPoint extra) {
  if (!Valid(d)) return;
  // Worked out once before anything is added, so the new items keep their places relative to each
  // other. If the shown items reach to 300 and the method is appendDITLRight, a new item at 10
  // lands at 310.
  QPoint shift(0, 0);
  if (method == appendDITLRight || method == appendDITLBottom) {
    int right = 0, bottom = 0;
    for (const DialogItemRecord& r : d->items) {
      if (Hidden(r)) continue;
      right = std::max<int>(right, r.rect.right);
      bottom = std::max<int>(bottom, r.rect.bottom);
    }
    if (method == appendDITLRight) shift = QPoint(right, 0);
    else shift = QPoint(0, bottom);
  } else if (method < 0) {
    // A negative method names an item to start from: -3 places the new items relative to the top
    // left of item 3. If there is no such item, they are not shifted.
    if (DialogItemRecord* anchor = Item(d, DialogItemIndex(-method))) shift = QPoint(anchor->rect.left, anchor->rect.top);
  }
  shift += extra;
  for (const DialogItemSpec& spec : items) {
    d->items.push_back(MakeItem(d, spec, shift));
    // Hiding works by item number, so the record must be in the list first; the list's size is
    // then its number.
    if (spec.hidden) HideDialogItem(d, DialogItemIndex(d->items.size()));
  }
  // The default button looks like one.
  if (DialogItemRecord* first = Item(d, d->defaultItem))
    if (auto* button = qobject_cast<QPushButton*>(ControlWidget(first->control))) button->setDefault(true);
  // Done after hiding, so items that start hidden don't enlarge the window.
  FitWindow(d);
}

// Hands out the oldest waiting hit of a dialog that no ModalDialog call is running. While one
// runs, the hits belong to its loop and this returns false.
bool TakeDialogItemHit(DialogRef d, DialogItemIndex* item) {
  if (!Valid(d) || d->hits.empty()) return false;
  for (const ModalFrame& frame : g_modal)
    if (frame.dialog == d) return false;
  *item = d->hits.front();
  d->hits.pop_front();
  return true;
}

// The common way for a hit to reach the queue; disabled and hidden items are refused.
bool ReportDialogItemHit(DialogRef d, DialogItemIndex item) {
  DialogItemRecord* r = Item(d, item);
  if (!r || (r->type & itemDisable) || Hidden(*r)) return false;
  // A hitFilter that returns true has dealt with the hit. It is not queued, but the caller still
  // learns that the press counted.
  if (d->hitFilter && d->hitFilter(item)) return true;
  d->hits.push_back(item);
  return true;
}

// Translates a Qt key press into a classic event record. Returns false for a key that has neither
// a Mac key code nor a character.
bool EventRecordFromKey(const QObject*, const QEvent* event, EventRecord* record) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<const QKeyEvent*>(event);
  std::u16string text = FromQString(key->text());
  bool keypad = key->modifiers() & Qt::KeypadModifier;
  MacKeyStroke stroke = MacKeyFromQt(key->key(), text, keypad, key->modifiers() & Qt::ShiftModifier);
  if (stroke.virtualKey < 0 && stroke.charCode == 0) return false;
  *record = EventRecord();
  record->what = key->isAutoRepeat() ? autoKey : keyDown;
  // The low byte holds the character and the next byte the key code: Return, with character 0x0D
  // and key code 0x24, gives 0x240D. A missing key code is negative and becomes 0.
  record->message = UInt32(stroke.charCode & 0xFF) | (UInt32(std::max(0, stroke.virtualKey) & 0xFF) << 8);
  record->when = TickCount();
  record->modifiers = EventModifiers(MacModifiersFromQt(int(key->modifiers())));
  Point mouse;
  GetGlobalMouse(&mouse);
  record->where = mouse;
  return true;
}

std::u16string SubstituteParamText(const std::u16string& text) { return Substitute(text); }

// Takes the first visible window, in the order AllWindows gives them, that has a dialog.
DialogRef FrontVisibleDialog() {
  for (WindowRef w : AllWindows()) {
    if (!IsWindowVisible(w)) continue;
    if (DialogRef d = GetDialogFromWindow(w)) return d;
  }
  return nullptr;
}

// Prefers the innermost running ModalDialog call whose dialog still exists, even if another
// dialog's window comes first. Script actions on "the" dialog use this.
DialogRef FrontDialog() {
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it)
    if (Valid(it->dialog)) return it->dialog;
  return FrontVisibleDialog();
}

// Stores the four values and at once updates the static texts of the open dialogs. The values stay
// for dialogs made later, until the next call.
void ParamText16(const std::u16string& p0, const std::u16string& p1, const std::u16string& p2, const std::u16string& p3) {
  g_params[0] = p0;
  g_params[1] = p1;
  g_params[2] = p2;
  g_params[3] = p3;
  for (DialogRef d : g_dialogs)
    for (DialogItemRecord& r : d->items) RefreshStaticText(r);
}

// A static item gives its raw text, with ^0 to ^3 still in it, not what is on screen. Other items
// are read from their control; without one the result is empty.
std::u16string DialogItemText16(DialogRef d, DialogItemIndex item) {
  DialogItemRecord* r = Item(d, item);
  if (!r) return std::u16string();
  int base = BaseType(*r);
  if (base == statText) return r->text;
  if (r->control) {
    std::u16string text = ControlText16(r->control);
    return text;
  }
  return std::u16string();
}

int DialogResourceNumber(DialogRef d) { return Valid(d) ? d->resourceID : 0; }
bool IsModelessDialog(DialogRef d) { return Valid(d) && d->modeless; }

// Does what a person's press on the item would do. Push buttons, checkboxes and radio buttons are
// clicked through their control. Other items get a press at their centre in a modeless dialog and
// a direct hit in a modal one.
bool PressDialogItem(DialogRef d, int item) {
  DialogItemRecord* r = Item(d, DialogItemIndex(item));
  if (!r || (r->type & itemDisable) || Hidden(*r)) return false;
  if (r->control && ControlWidget(r->control)) {
    OSType kind = r->control->kind;
    if (kind == kControlKindPushButton || kind == kControlKindCheckBox || kind == kControlKindRadioButton)
      return ClickControl(r->control);
  }
  if (d->modeless) {
    Point p;
    p.h = int16_t((r->rect.left + r->rect.right) / 2);
    p.v = int16_t((r->rect.top + r->rect.bottom) / 2);
    return PressDialogAt(d, p, 1);
  }
  return ReportDialogItemHit(d, DialogItemIndex(item));
}

bool ClickDialogItem(int item) { return PressDialogItem(FrontDialog(), item); }

// Takes a point in window coordinates. In a modeless dialog even a point outside the items is
// sent, since the window's handlers may draw and track things of their own; a modal dialog needs a
// shown, enabled item there.
bool PressDialogAt(DialogRef d, Point local, int clicks) {
  if (!Valid(d)) return false;
  DialogItemIndex index = FindDialogItem(d, local);
  DialogItemRecord* r = index >= 0 ? Item(d, DialogItemIndex(index + 1)) : nullptr;
  if (d->modeless) {
    // A press on a control that its widget tracks goes the way of a person's press.
    if (r && r->control && ControlWidget(r->control) && clicks == 1) {
      OSType kind = r->control->kind;
      if (kind == kControlKindPushButton || kind == kControlKindCheckBox || kind == kControlKindRadioButton)
        return ClickControl(r->control);
    }
    // The result says that the press was sent, not that a handler took it.
    SendPress(d, local, clicks, 0);
    return true;
  }
  if (!r || (r->type & itemDisable) || Hidden(*r)) return false;
  if (r->control && ControlWidget(r->control)) {
    OSType kind = r->control->kind;
    if (kind == kControlKindPushButton || kind == kControlKindCheckBox || kind == kControlKindRadioButton)
      return ClickControl(r->control);
  }
  // Elsewhere the press goes to the filter of the running ModalDialog, and otherwise hits the item.
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it) {
    if (it->dialog != d) continue;
    EventRecord record;
    record.what = mouseDown;
    record.when = TickCount();
    QWidget* content = WindowContentWidget(d->window);
    // Without a content widget there is no way to map the point, so the local coordinates are
    // passed unchanged.
    QPoint g = content ? content->mapToGlobal(QPoint(local.h, local.v)) : QPoint(local.h, local.v);
    record.where.h = int16_t(g.x());
    record.where.v = int16_t(g.y());
    record.window = d->window;
    // Copied because the filter may start a nested ModalDialog, which changes the list that `it`
    // points into.
    const ModalFrame frame = *it;
    // The filter sees one mouse-down for each click, so two clicks reach it as two presses, unless
    // it takes the first.
    for (int i = 0; i < clicks; ++i)
      if (FilterEvent(frame, record, false)) return true;
    break;
  }
  return ReportDialogItemHit(d, DialogItemIndex(index + 1));
}

// Sets a control's value and reports it like a person's choice. Buttons and text controls are
// refused, as are values outside the control's minimum and maximum.
bool ChooseDialogValue(DialogRef d, int item, int value) {
  DialogItemRecord* r = Item(d, DialogItemIndex(item));
  if (!r || (r->type & itemDisable) || Hidden(*r) || !r->control) return false;
  OSType kind = r->control->kind;
  if (kind == kControlKindPushButton || kind == kControlKindEditText || kind == kControlKindEditUnicodeText ||
      kind == kControlKindStaticText)
    return false;
  if (value < GetControl32BitMinimum(r->control) || value > GetControl32BitMaximum(r->control)) return false;
  // Set before the hit is reported, so that whoever handles the hit already reads the new value.
  SetControl32BitValue(r->control, value);
  if (d->modeless) {
    DispatchModelessHit(d, r->control, kControlMenuPart);
    return true;
  }
  return ReportDialogItemHit(d, DialogItemIndex(item));
}

// Lists belong to the window, not to an item, so the list is found by its place: the first one
// whose view overlaps the item's rectangle. Row numbers are those of the list's data.
bool SelectDialogListRow(DialogRef d, int item, int row, bool twice) {
  DialogItemRecord* r = Item(d, DialogItemIndex(item));
  if (!r || Hidden(*r)) return false;
  for (ListHandle list : WindowLists(d->window)) {
    Rect view;
    GetListViewBounds(list, &view);
    // Rectangles that only share an edge don't overlap, so a list right beside the item is passed
    // over.
    bool inside = view.left < r->rect.right && view.right > r->rect.left && view.top < r->rect.bottom &&
                  view.bottom > r->rect.top;
    if (!inside) continue;
    ListBounds data;
    GetListDataBounds(list, &data);
    // The bottom bound is exclusive: with top 0 and bottom 5 the rows are 0 to 4.
    if (row < data.top || row >= data.bottom) return false;
    Point cell;
    GetListCellSize(list, &cell);
    ListBounds visible;
    GetListVisibleCells(list, &visible);
    if (row < visible.top || row >= visible.bottom) {
      LScroll(int16_t(row - visible.top), 0, list);
      GetListVisibleCells(list, &visible);
    }
    Point p;
    // The middle of the first cell, but never beyond the middle of the view: a cell 500 wide in a
    // view 200 wide is pressed at 100.
    p.h = int16_t(view.left + std::min<int>(cell.h, view.right - view.left) / 2);
    // Counts from the first visible row. With the view's top at 40, cells 16 high and row 3 on
    // top, row 5 is pressed at 40 + 2 * 16 + 8 = 80.
    p.v = int16_t(view.top + (row - visible.top) * cell.v + cell.v / 2);
    if (!PressDialogAt(d, p, 1)) return false;
    // A double click is a single press followed by one with click count 2. If the first press
    // closed the dialog, the second finds it gone and returns false.
    return !twice || PressDialogAt(d, p, 2);
  }
  return false;
}

// x and y count from the item's top left corner, and a point outside the item is refused: an item
// 100 wide accepts x from 0 to 99.
bool ClickDialogItemAt(DialogRef d, int item, int x, int y, bool twice) {
  DialogItemRecord* r = Item(d, DialogItemIndex(item));
  if (!r || Hidden(*r)) return false;
  Point p;
  p.h = int16_t(r->rect.left + x);
  p.v = int16_t(r->rect.top + y);
  if (p.h < r->rect.left || p.h >= r->rect.right || p.v < r->rect.top || p.v >= r->rect.bottom) return false;
  if (!PressDialogAt(d, p, 1)) return false;
  return !twice || PressDialogAt(d, p, 2);
}

// Replaces the whole text of an edit field in the front dialog; items without a line edit are
// refused.
bool TypeDialogItem(int item, const std::u16string& text) {
  DialogRef d = FrontDialog();
  DialogItemRecord* r = Item(d, DialogItemIndex(item));
  if (!r || Hidden(*r) || !r->control || !qobject_cast<QLineEdit*>(ControlWidget(r->control))) return false;
  SetControlText16(r->control, text);
  // The handle is updated as well, so a program that reads it directly sees the same text as the
  // control.
  if (r->textHandle) SetHandleText(r->textHandle, text);
  // Needed because Qt's textEdited stays silent for text set by code. The result is ignored: the
  // text has been entered even if the hit is refused.
  ReportDialogItemHit(d, DialogItemIndex(item));
  return true;
}

// Each action looks up the front dialog when it runs, not when it is registered, so one
// registration serves dialogs opened later.
void RegisterDialogScriptActions() {
  script::SetDialogActions([](int item) { return ClickDialogItem(item); },
                           [](int item, const std::u16string& text) { return TypeDialogItem(item, text); });
  script::MoreDialogActions more;
  more.frontDialog = [] { return DialogResourceNumber(FrontDialog()); };
  more.chooseItem = [](int item, int value) { return ChooseDialogValue(FrontDialog(), item, value); };
  more.clickAt = [](int item, int x, int y, bool twice) { return ClickDialogItemAt(FrontDialog(), item, x, y, twice); };
  more.selectRow = [](int item, int row, bool twice) { return SelectDialogListRow(FrontDialog(), item, row, twice); };
  script::SetMoreDialogActions(more);
}

}  // namespace host

// ---- dialogs ----------------------------------------------------------------------------------

DialogRef GetNewDialog(SInt16 dialogID, void*, WindowRef) {
  host::DialogSpec spec;
  std::vector<host::DialogItemSpec> items;
  // Both resources are read before a window is made, so a missing or malformed one leaves nothing
  // behind. The storage and behind-window arguments are not used.
  if (!host::ReadDialogSpec(dialogID, &spec) || !host::ReadDialogItems(spec.ditl, &items)) return nullptr;
  DialogRef d =
      MakeDialog(spec.bounds, FromUtf8(spec.title), spec.windowClass, spec.visible, spec.refCon, items, spec.closeBox);
  // Remembered so that ModalDialogFor can find a script's answer for this number.
  if (d) d->resourceID = dialogID;
  return d;
}

DialogRef host::GetNewAlert(SInt16 alertID) {
  host::DialogSpec spec;
  std::vector<host::DialogItemSpec> items;
  if (!host::ReadAlertSpec(alertID, &spec) || !host::ReadDialogItems(spec.ditl, &items)) return nullptr;
  return MakeDialog(spec.bounds, FromUtf8(spec.title), spec.windowClass, spec.visible, spec.refCon, items);
}

// The item list handle must hold the text form of a 'DITL' resource. Without a handle, or with an
// empty one, the dialog has no items; text that doesn't parse gives null and no window.
DialogRef NewColorDialog(void*, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID, WindowRef,
                         Boolean, SInt32 refCon, Handle itemList) {
  if (!bounds) return nullptr;
  std::vector<host::DialogItemSpec> items;
  if (itemList && GetHandleSize(itemList) > 0) {
    // The text ends where the handle ends, so the length is passed explicitly.
    std::string text(*itemList, size_t(GetHandleSize(itemList)));
    if (!host::ParseDialogItemsText(text, &items, nullptr)) return nullptr;
  }
  WindowClass cls = host::WindowClassForProcID(procID);
  // Other window kinds become movable modal, so this call does not make modeless dialogs.
  if (cls != kModalWindowClass && cls != kMovableModalWindowClass) cls = kMovableModalWindowClass;
  return MakeDialog(*bounds, FromPString(title), cls, visible, refCon, items);
}

void DisposeDialog(DialogRef d) {
  if (!Valid(d)) return;
  for (DialogItemRecord& r : d->items) DestroyItem(r);
  // From here on Valid refuses d, so hooks that fire while the window closes do nothing, and a
  // ModalDialog loop still running on it ends.
  g_dialogs.erase(d);
  // Both values are copied out because d is deleted before the window is closed.
  WindowRef window = d->window;
  bool owns = d->ownsWindow;
  delete d;
  if (owns && window) {
    KillControls(window);
    DisposeWindow(window);
  }
}

bool IsValidDialog(DialogRef d) { return Valid(d); }
WindowRef GetDialogWindow(DialogRef d) { return Valid(d) ? d->window : nullptr; }
DialogRef GetDialogFromWindow(WindowRef window) {
  if (!window) return nullptr;
  for (DialogRef d : g_dialogs)
    if (d->window == window) return d;
  return nullptr;
}
CGrafPtr GetDialogPort(DialogRef d) { return Valid(d) ? GetWindowPort(d->window) : nullptr; }
void SetPortDialogPort(DialogRef d) {
  if (Valid(d)) SetPort(GetWindowPort(d->window));
}
Boolean IsDialogEvent(const EventRecord* event) {
  if (!event) return false;
  // Events that carry no window are judged by the front window.
  WindowRef w = event->window ? event->window : FrontWindow();
  return GetDialogFromWindow(w) != nullptr;
}

OSErr SetDialogDefaultItem(DialogRef d, DialogItemIndex item) {
  if (!Valid(d)) return paramErr;
  // Takes the default look off the old button first, so that two buttons don't show it.
  if (DialogItemRecord* old = Item(d, d->defaultItem))
    if (auto* button = qobject_cast<QPushButton*>(host::ControlWidget(old->control))) button->setDefault(false);
  // Stored even if no such item exists yet; AppendDialogItems marks the button once it has been
  // added.
  d->defaultItem = item;
  d->defaultSet = true;
  if (DialogItemRecord* r = Item(d, item))
    if (auto* button = qobject_cast<QPushButton*>(host::ControlWidget(r->control))) button->setDefault(true);
  return noErr;
}
// The cancel item answers Escape and command-period, and is the result when the modal loop ends
// without a hit.
OSErr SetDialogCancelItem(DialogRef d, DialogItemIndex item) {
  if (!Valid(d)) return paramErr;
  d->cancelItem = item;
  return noErr;
}
DialogItemIndex GetDialogDefaultItem(DialogRef d) { return Valid(d) ? d->defaultItem : 0; }
DialogItemIndex GetDialogCancelItem(DialogRef d) { return Valid(d) ? d->cancelItem : 0; }
OSErr SetDialogTracksCursor(DialogRef d, Boolean) { return Valid(d) ? OSErr(noErr) : OSErr(paramErr); }

// Maps Return and Enter to the default item, and Escape and command-period to the cancel item. It
// only names the item; the caller must report the hit.
Boolean StdFilterProc(DialogRef d, EventRecord* event, DialogItemIndex* itemHit) {
  if (!Valid(d) || !event || !itemHit) return false;
  if (event->what != keyDown && event->what != autoKey) return false;
  int ch = int(event->message & charCodeMask);
  bool command = event->modifiers & cmdKey;
  DialogItemIndex item = 0;
  if (ch == host::kMacCharReturn || ch == host::kMacCharEnter) item = d->defaultItem;
  else if (ch == host::kMacCharEscape || (command && ch == '.')) item = d->cancelItem;
  // For other keys item is still 0, which finds no record, so the key is left alone.
  DialogItemRecord* r = Item(d, item);
  if (!r || (r->type & itemDisable) || Hidden(*r)) return false;
  // A dimmed button can't be pressed by its key either.
  if (r->control && !IsControlActive(r->control)) return false;
  *itemHit = item;
  return true;
}

void ModalDialog(ModalFilterUPP filter, DialogItemIndex* itemHit) {
  // The visible dialog in front comes before one already running, so a dialog opened by a filter
  // gets its own loop. FrontDialog is the fallback and can also find a running dialog whose window
  // is hidden.
  DialogRef d = host::FrontVisibleDialog();
  if (!d) d = host::FrontDialog();
  host::ModalDialogFor(d, filter, itemHit);
}

// Waits for one hit and returns its item number. Programs call it again and again for the same
// dialog; hits left in the queue wait for the next call. A dialog that is invalid, or disposed
// during the wait, gives 0.
void host::ModalDialogFor(DialogRef d, ModalFilterUPP filter, DialogItemIndex* itemHit) {
  DialogItemIndex result = 0;
  if (!Valid(d)) {
    if (itemHit) *itemHit = 0;
    return;
  }
  EnsureWatcher();
  if (!IsWindowVisible(d->window)) ShowWindow(d->window);
  // Must come before any event is passed on: the watcher works on the last frame, and
  // TakeDialogItemHit leaves this dialog's hits alone while the frame is there.
  g_modal.push_back(ModalFrame{d, filter});
  // Only the first call for a dialog sends the opening events; later calls continue where the last
  // one stopped.
  if (!d->started) {
    d->started = true;
    // The filter first sees the dialog's window become active and need drawing.
    for (EventKind16 what : {activateEvt, updateEvt}) {
      // The filter may dispose the dialog or answer at the first event, and then the second must
      // not be sent.
      if (!Valid(d) || !d->hits.empty()) break;
      EventRecord record;
      record.what = what;
      record.when = TickCount();
      record.message = UInt32(reinterpret_cast<uintptr_t>(d->window));
      record.window = d->window;
      record.modifiers = what == activateEvt ? EventModifiers(activeFlag) : 0;
      FilterEvent(g_modal.back(), record, false);
    }
  }
  // The menus stay closed while the loop waits for the dialog's answer.
  WindowRef window = d->window;
  const bool modalState = host::BeginAppModalStateForWindow(window) == noErr;
  // The condition that ends the loop. A dead dialog and a waiting hit are tested before the script
  // is asked, so a script's answer is not used up when the loop is about to end anyway.
  host::RunModalLoop([d]() {
    if (!Valid(d)) return true;
    if (!d->hits.empty()) return true;
    int button = 0;
    if (d->isAlert && host::script::TakeAlertAnswer(&button)) {
      d->hits.push_back(DialogItemIndex(button));
      return true;
    }
    // The run has moved on to steps that do not meet the alert: it takes its default button.
    if (d->scriptedAlert && !host::script::NextStepsMeetAlert()) {
      d->hits.push_back(d->defaultItem);
      return true;
    }
    // A script's answer for the dialog's number acts as a press on that item.
    if (d->resourceID && host::script::TakeDialogAnswer(d->resourceID, &button)) {
      host::PressDialogItem(d, button);
      // The press may have closed the dialog, which also ends the wait. If it produced no hit, for
      // instance on a disabled item, the loop goes on.
      return Valid(d) ? !d->hits.empty() : true;
    }
    return false;
  });
  // Ended only if it was begun, to keep the two calls in pairs.
  if (modalState) host::EndAppModalStateForWindow(window);
  // Calls nest strictly, so the last frame is the one pushed above.
  g_modal.pop_back();
  if (Valid(d) && !d->hits.empty()) {
    result = d->hits.front();
    d->hits.pop_front();
  } else if (Valid(d)) {
    // The loop ended without a hit: the application is quitting, and the dialog is cancelled.
    result = d->cancelItem ? d->cancelItem : d->defaultItem;
  }
  if (itemHit) *itemHit = result;
}

// ---- items ------------------------------------------------------------------------------------

DialogItemIndex CountDITL(DialogRef d) { return Valid(d) ? DialogItemIndex(d->items.size()) : 0; }

// Removes items from the end, so the remaining ones keep their numbers. Asking for more than there
// are removes them all: 9 from a list of 5 takes 5. The window keeps its size.
void ShortenDITL(DialogRef d, DialogItemIndex numberItems) {
  if (!Valid(d) || numberItems <= 0) return;
  size_t n = std::min(d->items.size(), size_t(numberItems));
  for (size_t i = 0; i < n; ++i) {
    DestroyItem(d->items.back());
    d->items.pop_back();
  }
  // Waiting hits on removed items would otherwise be returned for numbers that no longer exist.
  std::erase_if(d->hits, [d](DialogItemIndex item) { return size_t(item) > d->items.size(); });
}

// Takes the same text form as NewColorDialog. Text that doesn't parse adds nothing, not even the
// items before the bad line.
void AppendDITL(DialogRef d, Handle itemList, DITLMethod method) {
  if (!Valid(d) || !itemList) return;
  std::vector<host::DialogItemSpec> items;
  std::string text(*itemList, size_t(GetHandleSize(itemList)));
  if (!host::ParseDialogItemsText(text, &items, nullptr)) return;
  host::AppendDialogItems(d, items, method);
}

// Any of the three results may be null if it isn't wanted. A missing item gives type 0, a null
// handle and an empty rectangle. The type includes the disabled bit.
void GetDialogItem(DialogRef d, DialogItemIndex item, DialogItemType* itemType, Handle* itemHandle, Rect* box) {
  DialogItemRecord* r = Item(d, item);
  if (itemType) *itemType = r ? r->type : DialogItemType(0);
  if (itemHandle) {
    *itemHandle = nullptr;
    if (r) {
      int base = BaseType(*r);
      // What the handle is depends on the type: text for static and edit items, the drawing
      // procedure for user items, the control itself for the rest. Icons and pictures give null.
      if (base == statText || base == editText) *itemHandle = r->textHandle;
      else if (base == userItem) *itemHandle = reinterpret_cast<Handle>(r->userProc);
      else if (r->control) *itemHandle = reinterpret_cast<Handle>(r->control);
    }
  }
  // A hidden item gives its shifted rectangle, so callers can recognise it by its large left edge.
  if (box) *box = r ? r->rect : Rect{};
}

void SetDialogItem(DialogRef d, DialogItemIndex item, DialogItemType itemType, Handle itemHandle, const Rect* box) {
  DialogItemRecord* r = Item(d, item);
  if (!r) return;
  // Only the enabled state, a user item's procedure and the rectangle change; the kind stays.
  r->type = DialogItemType((r->type & ~itemDisable) | (itemType & itemDisable));
  if (BaseType(*r) == userItem) r->userProc = reinterpret_cast<UserItemUPP>(itemHandle);
  if (box) {
    // A left edge beyond kHiddenThreshold hides the item and a smaller one shows it, so
    // ApplyHidden must follow.
    r->rect = *box;
    ApplyHidden(d, *r);
    // ApplyHidden moves controls only, so a picture's label is placed here.
    if (r->picture) r->picture->setGeometry(ItemQRect(d, r->rect));
  }
}

// Clears the result first, so it is null on failure. An item without a control gives an error of
// its own, apart from the one for a wrong item number.
OSErr GetDialogItemAsControl(DialogRef d, DialogItemIndex item, ControlRef* outControl) {
  if (outControl) *outControl = nullptr;
  DialogItemRecord* r = Item(d, item);
  if (!r || !outControl) return paramErr;
  if (!r->control) return errControlIsNotEmbedder;
  *outControl = r->control;
  return noErr;
}

void HideDialogItem(DialogRef d, DialogItemIndex item) {
  DialogItemRecord* r = Item(d, item);
  // An item already hidden must not be shifted again, or one ShowDialogItem would not bring it
  // back.
  if (!r || Hidden(*r)) return;
  // Left 20 and right 120 become 16404 and 16504. The limit keeps the sum within 16 bits.
  r->rect.left = int16_t(std::min(32767, r->rect.left + kHiddenOffset));
  r->rect.right = int16_t(std::min(32767, r->rect.right + kHiddenOffset));
  ApplyHidden(d, *r);
}

void ShowDialogItem(DialogRef d, DialogItemIndex item) {
  DialogItemRecord* r = Item(d, item);
  // Only a hidden item carries the offset, so subtracting it from a shown one would throw it off
  // the window to the left.
  if (!r || !Hidden(*r)) return;
  r->rect.left = int16_t(r->rect.left - kHiddenOffset);
  r->rect.right = int16_t(r->rect.right - kHiddenOffset);
  ApplyHidden(d, *r);
}

// Counts from 0 and gives -1 for none, unlike the item numbers used elsewhere, so callers add 1.
// Where items overlap the first one wins. Disabled items are found too; callers test for that.
DialogItemIndex FindDialogItem(DialogRef d, Point where) {
  if (!Valid(d)) return -1;
  for (size_t i = 0; i < d->items.size(); ++i) {
    const Rect& r = d->items[i].rect;
    if (where.h >= r.left && where.h < r.right && where.v >= r.top && where.v < r.bottom) return DialogItemIndex(i);
  }
  return -1;
}

void GetDialogItemText(Handle item, Str255 text) {
  if (!text) return;
  // An empty Pascal string is the answer in each case where no text is found below.
  text[0] = 0;
  if (!item) return;
  auto it = g_textHandles.find(item);
  if (it != g_textHandles.end()) {
    DialogRef d = it->second;
    for (DialogItemRecord& r : d->items) {
      if (r.textHandle != item) continue;
      // The text of an edit item is read from its control, where a person may have changed it, and
      // copied into the handle so that the two agree again. A static item gives its raw text.
      std::u16string value = BaseType(r) == statText ? r.text : host::ControlText16(r.control);
      SetHandleText(item, value);
      ToPString(value, text);
      return;
    }
    return;
  }
  // GetDialogItem hands out controls as handles for other items, so a handle that is not in the
  // map may be a control. It is checked before it is used.
  auto control = reinterpret_cast<ControlRef>(item);
  if (IsValidControlHandle(control)) ToPString(host::ControlText16(control), text);
}

void SetDialogItemText(Handle item, ConstStr255Param text) {
  if (!item) return;
  std::u16string value = FromPString(text);
  auto it = g_textHandles.find(item);
  if (it != g_textHandles.end()) {
    for (DialogItemRecord& r : it->second->items) {
      if (r.textHandle != item) continue;
      // The record, the handle and the control each hold the text and must change together. A
      // static item's control gets the version with the parameters filled in.
      r.text = value;
      SetHandleText(item, value);
      if (BaseType(r) == statText) RefreshStaticText(r);
      else host::SetControlText16(r.control, value);
      return;
    }
    return;
  }
  auto control = reinterpret_cast<ControlRef>(item);
  if (IsValidControlHandle(control)) host::SetControlText16(control, value);
}

void SelectDialogItemText(DialogRef d, DialogItemIndex item, SInt16 start, SInt16 end) {
  DialogItemRecord* r = Item(d, item);
  // Works only for plain edit items; control items of type 7 are left alone even if they are
  // fields.
  if (!r || !r->control || BaseType(*r) != editText) return;
  SetKeyboardFocus(d->window, r->control, kControlEditTextPart);
  ControlEditTextSelectionRec sel;
  sel.selStart = start;
  sel.selEnd = end;
  SetControlData(r->control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
}

// The caller owns the string returned and must release it. An item that has no text gives an empty
// string, not an error; a wrong item number gives null and paramErr.
OSStatus CopyDialogItemTextAsCFString(DialogRef d, DialogItemIndex item, CFStringRef* outText) {
  if (!outText) return paramErr;
  *outText = nullptr;
  if (!Item(d, item)) return paramErr;
  *outText = ToCF(host::DialogItemText16(d, item));
  return noErr;
}

OSStatus SetDialogItemTextWithCFString(DialogRef d, DialogItemIndex item, CFStringRef text) {
  DialogItemRecord* r = Item(d, item);
  if (!r) return paramErr;
  std::u16string value = FromCF(text);
  if (BaseType(*r) == statText) {
    r->text = value;
    SetHandleText(r->textHandle, value);
    RefreshStaticText(*r);
  } else if (r->control) {
    if (r->textHandle) SetHandleText(r->textHandle, value);
    // Labels and line edits show the text as their content; other controls, such as buttons, carry
    // it as their title.
    if (qobject_cast<QLabel*>(host::ControlWidget(r->control)) || qobject_cast<QLineEdit*>(host::ControlWidget(r->control))) host::SetControlText16(r->control, value);
    else SetControlTitleWithCFString(r->control, text);
  }
  return noErr;
}

void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
  host::ParamText16(FromPString(p0), FromPString(p1), FromPString(p2), FromPString(p3));
}

// Redraws the controls and then lets user items draw themselves, item by item, so later items draw
// over earlier ones.
void DrawDialog(DialogRef d) {
  if (!Valid(d)) return;
  for (DialogItemRecord& r : d->items) {
    if (r.control) Draw1Control(r.control);
    if (BaseType(r) == userItem && r.userProc && !Hidden(r)) {
      GrafPtr saved = nullptr;
      // The procedure draws into the current port, so the dialog's port is set for the call and
      // the caller's put back afterwards.
      GetPort(&saved);
      SetPort(GetWindowPort(d->window));
      // The item number comes from the record's place in the list: the first record gives 0 + 1.
      // The procedure must not add or remove items, since that would invalidate r and this loop.
      r.userProc(d, DialogItemIndex(&r - d->items.data() + 1));
      SetPort(saved);
    }
  }
}

// The region is ignored and the whole dialog is drawn.
void UpdateDialog(DialogRef d, RgnHandle) { DrawDialog(d); }
