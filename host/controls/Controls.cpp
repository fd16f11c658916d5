#include "host/controls/Controls.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "host/app/HostApp.h"
#include "host/controls/ControlWidget.h"
#include "host/controls/HostText.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "host/windows/WindowWidget.h"

namespace {

// Controls of each window in the order they were made, and every live control.
struct WindowControlList {
  QPointer<QWidget> content;
  ControlRef root = nullptr;
  std::vector<ControlRef> controls;
  QMetaObject::Connection contentGone;
};
std::map<WindowRef, WindowControlList> g_windows;
std::set<ControlRef> g_live;
std::map<ControlRef, EventTargetRef> g_targets;

// A control lives until it is disposed of; it is usable while its window is too (a disposed
// window's controls go when its widgets do).
bool Live(ControlRef c) { return c && g_live.count(c) != 0; }
bool Valid(ControlRef c) {
  return Live(c) && IsValidWindowPtr(c->window) && c->content && c->content == host::WindowContentWidget(c->window);
}

using host::text::FromCF;
using host::text::FromQString;
using host::text::FromUtf8;
using host::text::ToCF;
using host::text::ToQString;
using host::text::ToUtf8;

bool EffectivelyVisible(ControlRef c) {
  for (ControlRef p = c; p; p = p->parent)
    if (!p->visible) return false;
  return true;
}
bool EffectivelyActive(ControlRef c) {
  for (ControlRef p = c; p; p = p->parent)
    if (!p->active || !p->enabled) return false;
  return true;
}

// A pop-up shows the items of its menu: when the program has changed the menu (one in the menu
// list, found by the pop-up's menu id), the pop-up takes its items again.
void FollowPopupMenu(ControlRef c, QComboBox* combo) {
  MenuRef menu = GetMenuHandle(c->menuID);
  if (!menu) return;
  QStringList items;
  for (int item = 1; item <= CountMenuItems(menu); ++item) {
    CFStringRef text = nullptr;
    if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(item), &text) == noErr && text) {
      items.push_back(ToQString(FromCF(text)));
      CFRelease(text);
    } else {
      items.push_back(QString());
    }
  }
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i));
  if (shown == items) return;
  combo->clear();
  combo->addItems(items);
}

// Brings the widget in line with the record (place, visibility, activity, value range).
void SyncWidget(ControlRef c) {
  QWidget* w = c->widget;
  if (!w) return;
  ++c->syncing;
  w->setGeometry(host::ToQRect(c->bounds));
  w->setEnabled(EffectivelyActive(c));
  w->setVisible(EffectivelyVisible(c));
  if (auto* bar = qobject_cast<QScrollBar*>(w)) {
    // A bar lies along its longer side; one made with an empty rectangle and placed later turns
    // when it gets its place.
    int width = c->bounds.right - c->bounds.left, height = c->bounds.bottom - c->bounds.top;
    if (width != height) bar->setOrientation(width > height ? Qt::Horizontal : Qt::Vertical);
    bar->setRange(int(c->minimum), int(std::max(c->minimum, c->maximum)));
    bar->setPageStep(int(std::max<SInt32>(1, c->viewSize)));
    bar->setValue(int(c->value));
  } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
    box->setTristate(c->value == kControlCheckBoxMixedValue);
    box->setCheckState(c->value == 0 ? Qt::Unchecked : c->value == 1 ? Qt::Checked : Qt::PartiallyChecked);
  } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    radio->setChecked(c->value != 0);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    FollowPopupMenu(c, combo);
    if (c->value >= 1 && c->value <= combo->count()) combo->setCurrentIndex(int(c->value - 1));
  } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
    if (!c->indeterminate) progress->setRange(int(c->minimum), int(std::max(c->minimum, c->maximum)));
    progress->setValue(int(std::clamp(c->value, c->minimum, std::max(c->minimum, c->maximum))));
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) button->setDown(c->hilite > 0 && c->hilite < 254);
  --c->syncing;
}

void SyncTree(ControlRef c) {
  SyncWidget(c);
  for (ControlRef child : c->children) SyncTree(child);
}

void SendControlHit(ControlRef c, ControlPartCode part) {
  if (c->hitHook) {
    auto hook = c->hitHook;  // the hook may dispose of the control
    hook(c, part);
    return;
  }
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassControl, kEventControlHit, GetCurrentEventTime(), 0, &event) != noErr) return;
  SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(ControlRef), &c);
  SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(ControlPartCode), &part);
  UInt32 modifiers = GetCurrentKeyModifiers();
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SendEventToEventTarget(event, GetControlEventTarget(c));
  ReleaseEvent(event);
}

// Calls the control's action procedure for a scroll-bar or arrow part.
void CallAction(ControlRef c, ControlPartCode part, ControlActionUPP action) {
  if (!action) return;
  action(c, part);
}

ControlPartCode PartForSliderAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kControlUpButtonPart;
    case QAbstractSlider::SliderSingleStepAdd: return kControlDownButtonPart;
    case QAbstractSlider::SliderPageStepSub: return kControlPageUpPart;
    case QAbstractSlider::SliderPageStepAdd: return kControlPageDownPart;
    case QAbstractSlider::SliderMove: return kControlIndicatorPart;
    default: return kControlNoPart;
  }
}

// The font of a font family number: the system fonts are the desktop's own; other numbers go
// through the drawing layer's font list.
QFont FontForFamily(int16_t family, const QFont& base) {
  QFont font = base;
  if (family == systemFont) return font;
  if (family == applFont) {
    font.setPointSizeF(std::max(6.0, base.pointSizeF() - 1));
    return font;
  }
  Str255 name = {0};
  GetFontName(family, name);
  if (name[0]) font.setFamily(QString::fromUtf8(reinterpret_cast<const char*>(name + 1), name[0]));
  return font;
}

void ApplyFontStyle(ControlRef c) {
  QWidget* w = c->widget;
  if (!w) return;
  const ControlFontStyleRec& s = c->style;
  QFont font = QApplication::font();
  if (s.flags & kControlUseFontMask) font = FontForFamily(s.font, font);
  // QuickDraw sizes are pixels at 72 dots per inch.
  if (s.flags & kControlUseSizeMask && s.size > 0) font.setPixelSize(s.size);
  if (s.flags & kControlUseFaceMask) {
    font.setBold(s.style & 1);
    font.setItalic(s.style & 2);
    font.setUnderline(s.style & 4);
  }
  w->setFont(font);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    Qt::Alignment h = Qt::AlignLeft;
    if (s.flags & kControlUseJustMask) h = s.just == teJustCenter ? Qt::AlignHCenter : s.just == teJustRight ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(h | Qt::AlignVCenter);
  }
  if (s.flags & (kControlUseForeColorMask | kControlUseBackColorMask)) {
    QPalette pal = w->palette();
    auto q = [](const RGBColor& c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); };
    if (s.flags & kControlUseForeColorMask) {
      pal.setColor(QPalette::WindowText, q(s.foreColor));
      pal.setColor(QPalette::Text, q(s.foreColor));
    }
    if (s.flags & kControlUseBackColorMask) {
      pal.setColor(QPalette::Window, q(s.backColor));
      pal.setColor(QPalette::Base, q(s.backColor));
      w->setAutoFillBackground(true);
    }
    w->setPalette(pal);
  }
}

void DestroyControl(ControlRef c);

// Every control of a window goes when its content widget goes.
WindowControlList& ListFor(WindowRef window) {
  auto it = g_windows.find(window);
  if (it != g_windows.end()) {
    if (it->second.content && it->second.content == host::WindowContentWidget(window)) return it->second;
    KillControls(window);  // left from a disposed window whose widgets are not gone yet
  }
  WindowControlList& list = g_windows[window];
  list.content = host::WindowContentWidget(window);
  if (QWidget* content = host::WindowContentWidget(window)) {
    list.contentGone = QObject::connect(content, &QObject::destroyed, [window]() { KillControls(window); });
  }
  return list;
}

// Controls of windows disposed of just before the program ends go with the process (their
// widgets go when the event loop next runs, which it then no longer does).
void ForgetControlsAtExit() {
  for (ControlRef c : g_live) delete c;
  g_live.clear();
  g_targets.clear();
  g_windows.clear();
}

void Remember(ControlRef c) {
  static bool atExit = false;
  if (!atExit) {
    atExit = true;
    std::atexit(ForgetControlsAtExit);
  }
  g_live.insert(c);
}

OSStatus Register(ControlRef c, QWidget* widget, ControlRef* out) {
  c->widget = widget;
  Remember(c);
  WindowControlList& list = ListFor(c->window);
  list.controls.push_back(c);
  if (list.root && c != list.root) {
    c->parent = list.root;
    list.root->children.push_back(c);
  }
  if (widget) {
    widget->setProperty("kantelo.control", QVariant::fromValue<quintptr>(quintptr(c)));
    ApplyFontStyle(c);
  }
  SyncWidget(c);
  if (out) *out = c;
  return noErr;
}

QWidget* Content(WindowRef window) { return host::WindowContentWidget(window); }

OSStatus Prepare(WindowRef window, const Rect* bounds, ControlRef* out) {
  if (out) *out = nullptr;
  if (!window || !bounds || !out || !Content(window)) return paramErr;
  host::EnsureApplication();
  return noErr;
}

ControlRef NewRecord(OSType kind, WindowRef window, const Rect* bounds) {
  auto* c = new OpaqueControlRef;
  c->kind = kind;
  c->window = window;
  c->content = host::WindowContentWidget(window);
  if (bounds) c->bounds = *bounds;
  return c;
}

void WireHit(ControlRef c, QAbstractButton* button, ControlPartCode part) {
  QObject::connect(button, &QAbstractButton::clicked, button, [c, part]() {
    if (!Valid(c) || c->syncing) return;
    if (c->kind == kControlKindCheckBox || c->kind == kControlKindRadioButton) {
      if (c->autoToggle) {
        if (c->kind == kControlKindCheckBox) c->value = c->value == 0 ? 1 : 0;
        else c->value = 1;
      }
      SyncWidget(c);  // without auto-toggle the value stays as the program set it
    }
    SendControlHit(c, part);
  });
}

OSStatus CreateButtonLike(OSType kind, WindowRef window, const Rect* bounds, CFStringRef title, SInt32 value,
                          Boolean autoToggle, ControlRef* out) {
  if (OSStatus err = Prepare(window, bounds, out)) return err;
  ControlRef c = NewRecord(kind, window, bounds);
  c->title = FromCF(title);
  c->value = kind == kControlKindPushButton ? 0 : value;
  c->minimum = 0;
  c->maximum = kind == kControlKindPushButton ? 0 : kind == kControlKindCheckBox ? 2 : 1;
  c->autoToggle = autoToggle;
  QAbstractButton* button = nullptr;
  if (kind == kControlKindPushButton) button = new QPushButton(ToQString(c->title), Content(window));
  else if (kind == kControlKindCheckBox) button = new QCheckBox(ToQString(c->title), Content(window));
  else {
    auto* radio = new QRadioButton(ToQString(c->title), Content(window));
    radio->setAutoExclusive(false);  // radio groups are the program's business
    button = radio;
  }
  button->setFocusPolicy(Qt::StrongFocus);
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  WireHit(c, button, kind == kControlKindPushButton ? kControlButtonPart : kControlCheckBoxPart);
  return Register(c, button, out);
}

QLineEdit* EditOf(ControlRef c) { return qobject_cast<QLineEdit*>(c->widget.data()); }

// Hands each character typed into an edit field to the field's key filter first; a blocked
// character never reaches the field. Keys without a character (arrows, Delete) pass.
class KeyFilterGate : public QObject {
 public:
  KeyFilterGate(ControlRef control, QObject* parent) : QObject(parent), control_(control) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !Valid(control_) || !control_->keyFilter) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    SInt16 character = key->key() == Qt::Key_Backspace ? 8 : text.isEmpty() ? 0 : SInt16(text.at(0).unicode());
    if (character == 0) return false;
    SInt16 code = 0;
    EventModifiers modifiers = EventModifiers(host::MacModifiersFromQt(int(key->modifiers())));
    if (control_->keyFilter(control_, &code, &character, &modifiers) != kControlKeyFilterBlockKey) return false;
    key->accept();
    return true;
  }

 private:
  ControlRef control_;
};
QLabel* LabelOf(ControlRef c) { return qobject_cast<QLabel*>(c->widget.data()); }

void DestroyControl(ControlRef c) {
  if (!Live(c)) return;
  for (ControlRef child : std::vector<ControlRef>(c->children)) DestroyControl(child);
  if (c->parent) {
    auto& siblings = c->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
  }
  auto it = g_windows.find(c->window);
  if (it != g_windows.end()) {
    auto& list = it->second.controls;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    if (it->second.root == c) it->second.root = nullptr;
  }
  auto target = g_targets.find(c);
  if (target != g_targets.end()) {
    host::DisposeEventTarget(target->second);
    g_targets.erase(target);
  }
  g_live.erase(c);
  if (c->widget) delete c->widget.data();
  delete c;
}

ControlPartCode HitPart(ControlRef c, QPoint local) {
  QWidget* w = c->widget;
  if (!w) return kControlNoPart;
  if (auto* bar = qobject_cast<QScrollBar*>(w)) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    QStyle::SubControl sc = bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, local, bar);
    switch (sc) {
      case QStyle::SC_ScrollBarSubLine: return kControlUpButtonPart;
      case QStyle::SC_ScrollBarAddLine: return kControlDownButtonPart;
      case QStyle::SC_ScrollBarSubPage: return kControlPageUpPart;
      case QStyle::SC_ScrollBarAddPage: return kControlPageDownPart;
      case QStyle::SC_ScrollBarSlider: return kControlIndicatorPart;
      default: return kControlNoPart;
    }
  }
  switch (c->kind) {
    case kControlKindPushButton: return kControlButtonPart;
    case kControlKindCheckBox:
    case kControlKindRadioButton: return kControlCheckBoxPart;
    case kControlKindEditText:
    case kControlKindEditUnicodeText: return kControlEditTextPart;
    case kControlKindLittleArrows: return local.y() < w->height() / 2 ? kControlUpButtonPart : kControlDownButtonPart;
    case kControlKindPopupButton: return kControlMenuPart;
    case kControlKindStaticText: return kControlLabelPart;
    default: return kControlNoPart;
  }
}

// Moves a scroll bar's or little arrows' value by its own step for a part (used when the control
// has an increment or is tracked without an action procedure).
void StepValue(ControlRef c, ControlPartCode part) {
  SInt32 step = 0;
  SInt32 single = c->kind == kControlKindLittleArrows ? std::max<SInt32>(1, c->increment) : 1;
  SInt32 page = std::max<SInt32>(1, c->viewSize);
  switch (part) {
    case kControlUpButtonPart: step = -single; break;
    case kControlDownButtonPart: step = single; break;
    case kControlPageUpPart: step = -page; break;
    case kControlPageDownPart: step = page; break;
    default: return;
  }
  SetControl32BitValue(c, c->value + step);
}

}  // namespace

// ---- host extensions --------------------------------------------------------------------------

namespace host {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
Rect FromQRect(const QRect& r) {
  Rect out;
  out.left = int16_t(r.left());
  out.top = int16_t(r.top());
  out.right = int16_t(r.left() + r.width());
  out.bottom = int16_t(r.top() + r.height());
  return out;
}

QWidget* ControlWidget(ControlRef control) { return Valid(control) ? control->widget.data() : nullptr; }

void SetControlHitHook(ControlRef control, std::function<void(ControlRef, ControlPartCode)> hook) {
  if (Valid(control)) control->hitHook = std::move(hook);
}

ControlRef ControlFromWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property("kantelo.control");
    if (v.isValid()) {
      auto c = reinterpret_cast<ControlRef>(v.value<quintptr>());
      return Valid(c) ? c : nullptr;
    }
  }
  return nullptr;
}

std::vector<ControlRef> WindowControls(WindowRef window) {
  auto it = g_windows.find(window);
  if (it == g_windows.end()) return {};
  return it->second.controls;
}

std::u16string ControlText16(ControlRef c) {
  if (!Valid(c)) return std::u16string();
  if (QLineEdit* edit = EditOf(c)) return FromQString(edit->text());
  if (QLabel* label = LabelOf(c)) return FromQString(label->text());
  return c->title;
}

void SetControlText16(ControlRef c, const std::u16string& text) {
  if (!Valid(c)) return;
  ++c->syncing;
  if (QLineEdit* edit = EditOf(c)) edit->setText(ToQString(text));
  else if (QLabel* label = LabelOf(c)) label->setText(ToQString(text));
  --c->syncing;
}

bool ClickControl(ControlRef c, ControlPartCode part) {
  if (!Valid(c) || !EffectivelyVisible(c) || !EffectivelyActive(c)) return false;
  switch (c->kind) {
    case kControlKindPushButton:
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      if (auto* button = qobject_cast<QAbstractButton*>(c->widget.data())) {
        button->click();
        return true;
      }
      return false;
    case kControlKindScrollBar:
    case kControlKindLittleArrows:
      if (part == kControlNoPart) part = kControlDownButtonPart;
      if (c->kind == kControlKindLittleArrows || !c->action) StepValue(c, part);
      CallAction(c, part, c->action);
      SendControlHit(c, part);
      return true;
    default:
      SendControlHit(c, part == kControlNoPart ? HitPart(c, QPoint(0, 0)) : part);
      return true;
  }
}

}  // namespace host

// ---- creation ---------------------------------------------------------------------------------

OSStatus CreateScrollBarControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                                SInt32 viewSize, Boolean liveTracking, ControlActionUPP liveTrackingProc,
                                ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindScrollBar, window, bounds);
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = std::clamp(value, minimum, std::max(minimum, maximum));
  c->viewSize = viewSize;
  c->liveTracking = liveTracking;
  c->action = liveTrackingProc;
  Qt::Orientation orientation = (bounds->right - bounds->left) > (bounds->bottom - bounds->top) ? Qt::Horizontal : Qt::Vertical;
  auto* bar = new QScrollBar(orientation, Content(window));
  bar->setTracking(true);
  bar->setFocusPolicy(Qt::NoFocus);
  // Arrow and page parts leave the value to the action procedure, as the Control Manager does;
  // without an action procedure the bar steps by itself. The thumb moves the value live (or
  // on release without live tracking) and reports the indicator part.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [c, bar](int action) {
    if (!Valid(c) || c->syncing) return;
    ControlPartCode part = PartForSliderAction(action);
    if (part == kControlNoPart) return;
    if (part == kControlIndicatorPart) {
      if (!c->liveTracking) return;
      c->value = std::clamp<SInt32>(bar->sliderPosition(), c->minimum, std::max(c->minimum, c->maximum));
      CallAction(c, part, c->action);
      return;
    }
    ++c->syncing;
    bar->setSliderPosition(int(c->value));
    --c->syncing;
    if (c->action) CallAction(c, part, c->action);
    else StepValue(c, part);
    if (Valid(c)) {
      ++c->syncing;
      bar->setSliderPosition(int(c->value));
      --c->syncing;
    }
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [c, bar]() {
    if (!Valid(c) || c->syncing) return;
    if (!c->liveTracking) {
      c->value = std::clamp<SInt32>(bar->sliderPosition(), c->minimum, std::max(c->minimum, c->maximum));
      CallAction(c, kControlIndicatorPart, c->action);
    }
    if (Valid(c)) SendControlHit(c, kControlIndicatorPart);
  });
  QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [c](int v) {
    if (!Valid(c) || c->syncing) return;
    c->value = v;
  });
  return Register(c, bar, outControl);
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, ControlRef* outControl) {
  return CreateButtonLike(kControlKindPushButton, window, bounds, title, 0, false, outControl);
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl) {
  return CreateButtonLike(kControlKindCheckBox, window, bounds, title, initialValue, autoToggle, outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl) {
  return CreateButtonLike(kControlKindRadioButton, window, bounds, title, initialValue, autoToggle, outControl);
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindStaticText, window, bounds);
  if (style) c->style = *style;
  auto* label = new QLabel(ToQString(FromCF(text)), Content(window));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(bounds->bottom - bounds->top > 2 * label->fontMetrics().height());
  label->setAlignment(Qt::AlignLeft | (label->wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return Register(c, label, outControl);
}

static OSStatus CreateEdit(OSType kind, WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                           const ControlFontStyleRec* style, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kind, window, bounds);
  c->unicode = kind == kControlKindEditUnicodeText;
  c->password = isPassword;
  if (style) c->style = *style;
  auto* edit = new QLineEdit(ToQString(FromCF(text)), Content(window));
  edit->setEchoMode(isPassword ? QLineEdit::Password : QLineEdit::Normal);
  edit->setFocusPolicy(Qt::StrongFocus);
  return Register(c, edit, outControl);
}

OSStatus CreateEditTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                               Boolean, const ControlFontStyleRec* style, ControlRef* outControl) {
  return CreateEdit(kControlKindEditText, window, bounds, text, isPassword, style, outControl);
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
  return CreateEdit(kControlKindEditUnicodeText, window, bounds, text, isPassword, style, outControl);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  return Register(NewRecord(kControlKindUserPane, window, bounds), nullptr, outControl);
}

OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindLittleArrows, window, bounds);
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = std::clamp(value, minimum, std::max(minimum, maximum));
  c->increment = increment;
  auto* box = new QWidget(Content(window));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (ControlPartCode part : {kControlUpButtonPart, kControlDownButtonPart}) {
    auto* arrow = new QToolButton(box);
    arrow->setArrowType(part == kControlUpButtonPart ? Qt::UpArrow : Qt::DownArrow);
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(arrow);
    QObject::connect(arrow, &QToolButton::clicked, arrow, [c, part]() {
      if (!Valid(c) || c->syncing) return;
      if (c->increment != 0) StepValue(c, part);
      CallAction(c, part, c->action);
      if (Valid(c)) SendControlHit(c, part);
    });
  }
  return Register(c, box, outControl);
}

OSStatus CreateSeparatorControl(WindowRef window, const Rect* bounds, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindSeparator, window, bounds);
  auto* line = new QFrame(Content(window));
  line->setFrameShape((bounds->right - bounds->left) >= (bounds->bottom - bounds->top) ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setAttribute(Qt::WA_TransparentForMouseEvents);
  return Register(c, line, outControl);
}

OSStatus CreateProgressBarControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                                  Boolean indeterminate, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindProgressBar, window, bounds);
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = value;
  c->indeterminate = indeterminate;
  auto* bar = new QProgressBar(Content(window));
  bar->setTextVisible(false);
  bar->setRange(int(minimum), indeterminate ? int(minimum) : int(std::max(minimum, maximum)));
  bar->setAttribute(Qt::WA_TransparentForMouseEvents);
  return Register(c, bar, outControl);
}

OSStatus CreateGroupBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, Boolean primary,
                               ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindGroupBox, window, bounds);
  c->title = FromCF(title);
  c->primary = primary;
  auto* box = new QGroupBox(ToQString(c->title), Content(window));
  box->setFlat(!primary);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->lower();
  return Register(c, box, outControl);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt16 menuID, Boolean,
                                  SInt16, SInt16, Style, ControlRef* outControl) {
  if (OSStatus err = Prepare(window, bounds, outControl)) return err;
  ControlRef c = NewRecord(kControlKindPopupButton, window, bounds);
  c->title = FromCF(title);
  c->menuID = menuID;
  auto* combo = new QComboBox(Content(window));
  combo->setFocusPolicy(Qt::StrongFocus);
  MenuRef menu = GetMenuHandle(menuID);
  if (!menu) menu = GetMenu(menuID);
  if (menu) {
    for (int item = 1; item <= CountMenuItems(menu); ++item) {
      CFStringRef text = nullptr;
      if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(item), &text) == noErr && text) {
        combo->addItem(ToQString(FromCF(text)));
        CFRelease(text);
      } else {
        combo->addItem(QString());
      }
    }
  }
  c->minimum = 1;
  c->maximum = std::max(1, combo->count());
  c->value = 1;
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [c](int index) {
    if (!Valid(c) || c->syncing) return;
    c->value = index + 1;
    SendControlHit(c, kControlMenuPart);
  });
  return Register(c, combo, outControl);
}

// ---- embedding --------------------------------------------------------------------------------

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl) {
  if (outControl) *outControl = nullptr;
  if (!window || !outControl || !Content(window)) return paramErr;
  WindowControlList& list = ListFor(window);
  if (list.root) {
    *outControl = list.root;
    return errRootAlreadyExists;
  }
  ControlRef root = NewRecord(0, window, nullptr);
  QSize size = Content(window)->size();
  root->bounds = host::FromQRect(QRect(QPoint(0, 0), size));
  Remember(root);
  list.controls.insert(list.controls.begin(), root);
  list.root = root;
  // Controls made before the root control are embedded in it, as the Control Manager does.
  for (ControlRef c : list.controls)
    if (c != root && !c->parent) {
      c->parent = root;
      root->children.push_back(c);
    }
  *outControl = root;
  return noErr;
}

OSStatus GetRootControl(WindowRef window, ControlRef* outControl) {
  if (outControl) *outControl = nullptr;
  auto it = g_windows.find(window);
  if (it == g_windows.end() || !it->second.root) return errNoRootControl;
  if (outControl) *outControl = it->second.root;
  return noErr;
}

OSStatus EmbedControl(ControlRef control, ControlRef container) {
  if (!Valid(control) || !Valid(container) || control == container) return paramErr;
  if (container->window != control->window) return paramErr;
  for (ControlRef p = container; p; p = p->parent)
    if (p == control) return paramErr;  // no loops
  if (control->parent) {
    auto& siblings = control->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
  }
  control->parent = container;
  container->children.push_back(control);
  SyncTree(control);
  return noErr;
}

OSStatus GetSuperControl(ControlRef control, ControlRef* outParent) {
  if (outParent) *outParent = nullptr;
  if (!Valid(control) || !outParent) return paramErr;
  *outParent = control->parent;
  return control->parent ? OSStatus(noErr) : errControlIsNotEmbedder;
}

OSStatus CountSubControls(ControlRef control, UInt16* outCount) {
  if (!Valid(control) || !outCount) return paramErr;
  *outCount = UInt16(control->children.size());
  return noErr;
}

OSStatus GetIndexedSubControl(ControlRef control, UInt16 index, ControlRef* outSub) {
  if (outSub) *outSub = nullptr;
  if (!Valid(control) || !outSub || index < 1 || index > control->children.size()) return paramErr;
  *outSub = control->children[index - 1];
  return noErr;
}

void DisposeControl(ControlRef control) { DestroyControl(control); }

void KillControls(WindowRef window) {
  auto it = g_windows.find(window);
  if (it == g_windows.end()) return;
  QObject::disconnect(it->second.contentGone);
  std::vector<ControlRef> controls = it->second.controls;
  for (auto c = controls.rbegin(); c != controls.rend(); ++c) DestroyControl(*c);
  g_windows.erase(window);
}

bool IsValidControlHandle(ControlRef control) { return Valid(control); }
WindowRef GetControlOwner(ControlRef control) { return Valid(control) ? control->window : nullptr; }

OSStatus GetControlKind(ControlRef control, ControlKind* outKind) {
  if (!Valid(control) || !outKind) return paramErr;
  outKind->signature = kControlKindSignatureApple;
  outKind->kind = control->kind ? control->kind : kControlKindUserPane;
  return noErr;
}

EventTargetRef GetControlEventTarget(ControlRef control) {
  if (!Valid(control)) return nullptr;
  auto it = g_targets.find(control);
  if (it != g_targets.end()) return it->second;
  EventTargetRef target = host::NewEventTarget(GetWindowEventTarget(control->window));
  g_targets[control] = target;
  return target;
}

// ---- values -----------------------------------------------------------------------------------

static SInt16 To16(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

SInt32 GetControl32BitValue(ControlRef c) { return Valid(c) ? c->value : 0; }
void SetControl32BitValue(ControlRef c, SInt32 value) {
  if (!Valid(c)) return;
  c->value = std::clamp(value, c->minimum, std::max(c->minimum, c->maximum));
  SyncWidget(c);
}
SInt32 GetControl32BitMinimum(ControlRef c) { return Valid(c) ? c->minimum : 0; }
void SetControl32BitMinimum(ControlRef c, SInt32 value) {
  if (!Valid(c)) return;
  c->minimum = value;
  if (c->maximum < value) c->maximum = value;
  c->value = std::clamp(c->value, c->minimum, c->maximum);
  SyncWidget(c);
}
SInt32 GetControl32BitMaximum(ControlRef c) { return Valid(c) ? c->maximum : 0; }
void SetControl32BitMaximum(ControlRef c, SInt32 value) {
  if (!Valid(c)) return;
  c->maximum = value;
  if (c->minimum > value) c->minimum = value;
  c->value = std::clamp(c->value, c->minimum, c->maximum);
  SyncWidget(c);
}
SInt16 GetControlValue(ControlRef c) { return To16(GetControl32BitValue(c)); }
void SetControlValue(ControlRef c, SInt16 value) { SetControl32BitValue(c, value); }
SInt16 GetControlMinimum(ControlRef c) { return To16(GetControl32BitMinimum(c)); }
void SetControlMinimum(ControlRef c, SInt16 value) { SetControl32BitMinimum(c, value); }
SInt16 GetControlMaximum(ControlRef c) { return To16(GetControl32BitMaximum(c)); }
void SetControlMaximum(ControlRef c, SInt16 value) { SetControl32BitMaximum(c, value); }
SInt32 GetControlViewSize(ControlRef c) { return Valid(c) ? c->viewSize : 0; }
void SetControlViewSize(ControlRef c, SInt32 viewSize) {
  if (!Valid(c)) return;
  c->viewSize = viewSize;
  SyncWidget(c);
}
void SetControlAction(ControlRef c, ControlActionUPP action) {
  if (Valid(c)) c->action = action;
}
ControlActionUPP GetControlAction(ControlRef c) { return Valid(c) ? c->action : nullptr; }
SInt32 GetControlReference(ControlRef c) { return Valid(c) ? c->reference : 0; }
void SetControlReference(ControlRef c, SInt32 reference) {
  if (Valid(c)) c->reference = reference;
}

// ---- titles -----------------------------------------------------------------------------------

static void ApplyTitle(ControlRef c) {
  QWidget* w = c->widget;
  if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(ToQString(c->title));
  else if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(ToQString(c->title));
}

void SetControlTitle(ControlRef c, ConstStr255Param title) {
  if (!Valid(c)) return;
  c->title = title ? FromUtf8(title + 1, title[0]) : std::u16string();
  ApplyTitle(c);
}

void GetControlTitle(ControlRef c, Str255 title) {
  if (!title) return;
  title[0] = 0;
  if (!Valid(c)) return;
  std::string bytes = ToUtf8(c->title);
  size_t n = std::min<size_t>(bytes.size(), 255);
  while (n > 0 && n < bytes.size() && (uint8_t(bytes[n]) & 0xC0) == 0x80) --n;  // whole characters only
  title[0] = uint8_t(n);
  std::memcpy(title + 1, bytes.data(), n);
}

OSStatus SetControlTitleWithCFString(ControlRef c, CFStringRef title) {
  if (!Valid(c)) return paramErr;
  c->title = FromCF(title);
  ApplyTitle(c);
  return noErr;
}

OSStatus CopyControlTitleAsCFString(ControlRef c, CFStringRef* outTitle) {
  if (!Valid(c) || !outTitle) return paramErr;
  *outTitle = ToCF(c->title);
  return noErr;
}

// ---- highlighting and activity ----------------------------------------------------------------

void HiliteControl(ControlRef c, ControlPartCode part) {
  if (!Valid(c)) return;
  c->hilite = part;
  if (part == kControlInactivePart) c->active = false;
  else if (part == 0) c->active = true;
  SyncTree(c);
}
ControlPartCode GetControlHilite(ControlRef c) {
  if (!Valid(c)) return 0;
  return c->active ? c->hilite : ControlPartCode(kControlInactivePart);
}
OSStatus ActivateControl(ControlRef c) {
  if (!Valid(c)) return paramErr;
  c->active = true;
  if (c->hilite == kControlInactivePart) c->hilite = 0;
  SyncTree(c);
  return noErr;
}
OSStatus DeactivateControl(ControlRef c) {
  if (!Valid(c)) return paramErr;
  c->active = false;
  SyncTree(c);
  return noErr;
}
Boolean IsControlActive(ControlRef c) { return Valid(c) && EffectivelyActive(c); }
OSStatus EnableControl(ControlRef c) {
  if (!Valid(c)) return paramErr;
  c->enabled = true;
  SyncTree(c);
  return noErr;
}
OSStatus DisableControl(ControlRef c) {
  if (!Valid(c)) return paramErr;
  c->enabled = false;
  SyncTree(c);
  return noErr;
}
Boolean IsControlEnabled(ControlRef c) { return Valid(c) && c->enabled; }

// ---- visibility, place and size ---------------------------------------------------------------

void ShowControl(ControlRef c) { SetControlVisibility(c, true, true); }
void HideControl(ControlRef c) { SetControlVisibility(c, false, true); }
OSStatus SetControlVisibility(ControlRef c, Boolean visible, Boolean) {
  if (!Valid(c)) return paramErr;
  c->visible = visible;
  SyncTree(c);
  return noErr;
}
Boolean IsControlVisible(ControlRef c) { return Valid(c) && EffectivelyVisible(c); }

void MoveControl(ControlRef c, SInt16 h, SInt16 v) {
  if (!Valid(c)) return;
  int16_t w = c->bounds.right - c->bounds.left, ht = c->bounds.bottom - c->bounds.top;
  c->bounds.left = h;
  c->bounds.top = v;
  c->bounds.right = int16_t(h + w);
  c->bounds.bottom = int16_t(v + ht);
  SyncWidget(c);
}
void SizeControl(ControlRef c, SInt16 width, SInt16 height) {
  if (!Valid(c)) return;
  c->bounds.right = int16_t(c->bounds.left + width);
  c->bounds.bottom = int16_t(c->bounds.top + height);
  SyncWidget(c);
}
Rect* GetControlBounds(ControlRef c, Rect* bounds) {
  if (!bounds) return bounds;
  *bounds = Valid(c) ? c->bounds : Rect{};
  return bounds;
}
void SetControlBounds(ControlRef c, const Rect* bounds) {
  if (!Valid(c) || !bounds) return;
  c->bounds = *bounds;
  SyncWidget(c);
}

// ---- drawing ----------------------------------------------------------------------------------

void Draw1Control(ControlRef c) {
  if (Valid(c) && c->widget) c->widget->update();
}
void DrawControls(WindowRef window) {
  for (ControlRef c : host::WindowControls(window)) Draw1Control(c);
}
void UpdateControls(WindowRef window, RgnHandle) { DrawControls(window); }
void DrawControlInCurrentPort(ControlRef c) { Draw1Control(c); }

// ---- data -------------------------------------------------------------------------------------

OSErr SetControlFontStyle(ControlRef c, const ControlFontStyleRec* style) {
  if (!Valid(c) || !style) return paramErr;
  c->style = *style;
  ApplyFontStyle(c);
  return noErr;
}

OSErr SetControlData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) {
  if (!Valid(c) || size < 0 || (size > 0 && !data)) return paramErr;
  bool isEdit = EditOf(c) != nullptr;
  bool isLabel = LabelOf(c) != nullptr;
  if (tag == kControlFontStyleTag) {
    if (size < Size(sizeof(ControlFontStyleRec))) return paramErr;
    return SetControlFontStyle(c, static_cast<const ControlFontStyleRec*>(data));
  }
  if (!isEdit && !isLabel) return errDataNotSupported;
  if (tag == kControlEditTextTextTag) {
    host::SetControlText16(c, FromUtf8(data, size_t(size)));
    return noErr;
  }
  if (tag == kControlEditTextCFStringTag) {
    if (size < Size(sizeof(CFStringRef))) return paramErr;
    CFStringRef s = nullptr;
    std::memcpy(&s, data, sizeof s);
    host::SetControlText16(c, FromCF(s));
    return noErr;
  }
  if (tag == kControlEditTextKeyFilterTag && isEdit) {
    if (size < Size(sizeof(ControlKeyFilterUPP))) return paramErr;
    const bool first = c->keyFilter == nullptr;
    std::memcpy(&c->keyFilter, data, sizeof c->keyFilter);
    if (first) EditOf(c)->installEventFilter(new KeyFilterGate(c, EditOf(c)));
    return noErr;
  }
  if (tag == kControlEditTextSelectionTag && isEdit) {
    if (size < Size(sizeof(ControlEditTextSelectionRec))) return paramErr;
    ControlEditTextSelectionRec sel;
    std::memcpy(&sel, data, sizeof sel);
    QLineEdit* edit = EditOf(c);
    int length = int(edit->text().size());
    int start = std::clamp<int>(sel.selStart, 0, length);
    int end = std::clamp<int>(sel.selEnd, 0, length);
    if (end < start) end = start;
    edit->setSelection(start, end - start);
    if (start == end) edit->setCursorPosition(start);
    return noErr;
  }
  if (tag == kControlEditTextPasswordTag && isEdit) return noErr;
  return errDataNotSupported;
}

OSErr GetControlData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) {
  if (actualSize) *actualSize = 0;
  if (!Valid(c) || bufferSize < 0) return paramErr;
  bool isEdit = EditOf(c) != nullptr;
  bool isLabel = LabelOf(c) != nullptr;
  if (tag == kControlFontStyleTag) {
    if (actualSize) *actualSize = sizeof(ControlFontStyleRec);
    if (buffer && bufferSize >= Size(sizeof(ControlFontStyleRec))) std::memcpy(buffer, &c->style, sizeof c->style);
    return noErr;
  }
  if (!isEdit && !isLabel) return errDataNotSupported;
  if (tag == kControlEditTextTextTag) {
    std::string bytes = ToUtf8(host::ControlText16(c));
    if (actualSize) *actualSize = Size(bytes.size());
    if (buffer) std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), size_t(bufferSize)));
    return noErr;
  }
  if (tag == kControlEditTextCFStringTag) {
    if (actualSize) *actualSize = sizeof(CFStringRef);
    if (!buffer || bufferSize < Size(sizeof(CFStringRef))) return paramErr;
    CFStringRef s = ToCF(host::ControlText16(c));
    std::memcpy(buffer, &s, sizeof s);
    return noErr;
  }
  if (tag == kControlEditTextSelectionTag && isEdit) {
    if (actualSize) *actualSize = sizeof(ControlEditTextSelectionRec);
    if (!buffer || bufferSize < Size(sizeof(ControlEditTextSelectionRec))) return paramErr;
    QLineEdit* edit = EditOf(c);
    ControlEditTextSelectionRec sel;
    if (edit->hasSelectedText()) {
      sel.selStart = int16_t(edit->selectionStart());
      sel.selEnd = int16_t(edit->selectionEnd());
    } else {
      sel.selStart = sel.selEnd = int16_t(edit->cursorPosition());
    }
    std::memcpy(buffer, &sel, sizeof sel);
    return noErr;
  }
  return errDataNotSupported;
}

OSErr GetControlDataSize(ControlRef c, ControlPartCode part, ResType tag, Size* size) {
  if (!size) return paramErr;
  if (tag == kControlEditTextTextTag) return GetControlData(c, part, tag, 0, nullptr, size);
  if (!Valid(c)) return paramErr;
  if (tag == kControlEditTextCFStringTag) *size = sizeof(CFStringRef);
  else if (tag == kControlEditTextSelectionTag) *size = sizeof(ControlEditTextSelectionRec);
  else if (tag == kControlFontStyleTag) *size = sizeof(ControlFontStyleRec);
  else return errDataNotSupported;
  return noErr;
}

// ---- keyboard focus ---------------------------------------------------------------------------

static bool Focusable(ControlRef c) {
  return c->widget && c->widget->focusPolicy() != Qt::NoFocus && EffectivelyVisible(c) && EffectivelyActive(c);
}

OSErr SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part) {
  if (!window) return paramErr;
  if (part == kControlFocusNextPart) return AdvanceKeyboardFocus(window);
  if (part == kControlFocusPrevPart) return ReverseKeyboardFocus(window);
  if (part == kControlFocusNoPart || !control) return ClearKeyboardFocus(window);
  if (!Valid(control) || control->window != window) return paramErr;
  if (!Focusable(control)) return errCouldntSetFocus;
  control->widget->setFocus(Qt::OtherFocusReason);
  return noErr;
}

OSErr GetKeyboardFocus(WindowRef window, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = nullptr;
  QWidget* content = Content(window);
  if (!content) return paramErr;
  ControlRef c = host::ControlFromWidget(content->window()->focusWidget());
  if (c && c->window == window) *outControl = c;
  return noErr;
}

static OSErr MoveFocus(WindowRef window, bool backwards) {
  std::vector<ControlRef> order;
  for (ControlRef c : host::WindowControls(window))
    if (Focusable(c)) order.push_back(c);
  if (order.empty()) return errCouldntSetFocus;
  ControlRef current = nullptr;
  GetKeyboardFocus(window, &current);
  auto it = std::find(order.begin(), order.end(), current);
  size_t next;
  if (it == order.end()) next = backwards ? order.size() - 1 : 0;
  else {
    size_t index = size_t(it - order.begin());
    next = backwards ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
  }
  order[next]->widget->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(order[next]->widget.data())) edit->selectAll();
  return noErr;
}

OSErr AdvanceKeyboardFocus(WindowRef window) { return MoveFocus(window, false); }
OSErr ReverseKeyboardFocus(WindowRef window) { return MoveFocus(window, true); }

OSErr ClearKeyboardFocus(WindowRef window) {
  QWidget* content = Content(window);
  if (!content) return paramErr;
  if (QWidget* focus = content->window()->focusWidget()) {
    if (host::ControlFromWidget(focus)) focus->clearFocus();
  }
  return noErr;
}

// ---- hit testing and tracking -----------------------------------------------------------------

ControlPartCode TestControl(ControlRef c, Point where) {
  if (!Valid(c) || !EffectivelyVisible(c)) return kControlNoPart;
  QRect r = host::ToQRect(c->bounds);
  if (!r.contains(where.h, where.v)) return kControlNoPart;
  if (!EffectivelyActive(c)) return kControlNoPart;
  return HitPart(c, QPoint(where.h - r.left(), where.v - r.top()));
}

ControlRef FindControlUnderMouse(Point where, WindowRef window, ControlPartCode* outPart) {
  if (outPart) *outPart = kControlNoPart;
  std::vector<ControlRef> controls = host::WindowControls(window);
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    ControlRef c = *it;
    if (!c->kind || !EffectivelyVisible(c)) continue;
    if (c->kind == kControlKindGroupBox || c->kind == kControlKindSeparator) continue;
    if (!host::ToQRect(c->bounds).contains(where.h, where.v)) continue;
    if (outPart) *outPart = TestControl(c, where);
    return c;
  }
  return nullptr;
}

ControlPartCode FindControl(Point where, WindowRef window, ControlRef* outControl) {
  ControlPartCode part = kControlNoPart;
  ControlRef c = FindControlUnderMouse(where, window, &part);
  if (c && c->kind == kControlKindUserPane) c = nullptr;
  if (outControl) *outControl = c;
  return c ? part : ControlPartCode(kControlNoPart);
}

ControlPartCode HandleControlClick(ControlRef c, Point where, EventModifiers, ControlActionUPP action) {
  ControlPartCode part = TestControl(c, where);
  if (part == kControlNoPart) return part;
  if (action == reinterpret_cast<ControlActionUPP>(-1)) action = c->action;
  switch (c->kind) {
    case kControlKindScrollBar:
    case kControlKindLittleArrows:
      if (part == kControlIndicatorPart) return part;  // the thumb stays where it is
      HiliteControl(c, part);
      do {
        if (c->kind == kControlKindLittleArrows && c->increment != 0) StepValue(c, part);
        else if (!action) StepValue(c, part);
        CallAction(c, part, action);
        if (!Valid(c)) return part;
        if (StillDown()) host::RunModalLoop([start = TickCount()]() { return TickCount() - start >= 4 || !StillDown(); });
      } while (Valid(c) && StillDown());
      if (Valid(c)) HiliteControl(c, 0);
      return part;
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      if (c->autoToggle) SetControl32BitValue(c, c->kind == kControlKindRadioButton ? 1 : (c->value == 0 ? 1 : 0));
      return part;
    case kControlKindEditText:
    case kControlKindEditUnicodeText:
      SetKeyboardFocus(c->window, c, kControlEditTextPart);
      return part;
    default:
      return part;
  }
}

namespace {
// A press the control's widget has already tracked to its end, while its mouse-down event is
// passed to the window's handlers.
ControlRef g_trackedControl = nullptr;
ControlPartCode g_trackedPart = kControlNoPart;
}  // namespace

namespace host {
void SetTrackedPress(ControlRef control, ControlPartCode part) {
  g_trackedControl = control;
  g_trackedPart = part;
}
}  // namespace host

ControlPartCode TrackControl(ControlRef c, Point where, ControlActionUPP action) {
  if (c && c == g_trackedControl) return g_trackedPart;
  return HandleControlClick(c, where, 0, action);
}
