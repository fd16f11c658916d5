#include "host/windows/WindowWidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "host/app/HostApp.h"
#include "host/app/HostAppInternal.h"
#include "host/events/CarbonEvents.h"
#include "host/events/EventsInternal.h"
#include "host/keys/KeyCodes.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/PortImage.h"
#include "host/windows/HostWindowWidget.h"
#include "host/windows/WindowInternal.h"

namespace host {

namespace {

Point GlobalPoint(const QPointF& p) {
  Point pt;
  pt.h = int16_t(qRound(p.x()));
  pt.v = int16_t(qRound(p.y()));
  return pt;
}

EventMouseButton MacButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return kEventMouseButtonPrimary;
    case Qt::RightButton: return kEventMouseButtonSecondary;
    case Qt::MiddleButton: return kEventMouseButtonTertiary;
    case Qt::BackButton: return 4;
    case Qt::ForwardButton: return 5;
    default: return 6;
  }
}

}  // namespace

HostWindowWidget::HostWindowWidget(WindowRef window, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), window_(window) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
}

void HostWindowWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (window_ && window_->port) {
    const QImage& image = PortImage(window_->port);
    painter.drawImage(event->rect().topLeft(), image, event->rect());
    // Whatever lies beyond the port (while a resize is on its way) is white.
    QRegion outside = QRegion(event->rect()) - QRegion(image.rect());
    for (const QRect& r : outside) painter.fillRect(r, Qt::white);
  } else {
    painter.fillRect(event->rect(), Qt::white);
  }
}

OSStatus HostWindowWidget::SendMouse(EventKind kind, QMouseEvent* e, UInt32 clickCount) {
  if (!window_) return eventNotHandledErr;
  Point global = GlobalPoint(e->globalPosition());
  Point local = GlobalPoint(e->position());
  UInt32 modifiers = MacModifiersFromQt(int(e->modifiers()));
  UInt32 buttons = MacButtonStateFromQt(int(e->buttons()));
  NoteMouseLocation(global);
  NoteModifiers(modifiers);
  NoteMouseButtons(buttons);
  NoteUserEvent();
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &event);
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(Point), &global);
  SetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, sizeof(Point), &local);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(UInt32), &modifiers);
  EventMouseButton button = MacButton(e->button());
  if (kind == kEventMouseDragged) button = (buttons & 1) ? 1 : (buttons & 2) ? 2 : 3;
  if (kind != kEventMouseMoved)
    SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof(button), &button);
  SetEventParameter(event, kEventParamMouseChord, typeUInt32, sizeof(UInt32), &buttons);
  if (kind == kEventMouseDown || kind == kEventMouseUp)
    SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof(UInt32), &clickCount);
  WindowRef w = window_;
  SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(WindowRef), &w);
  OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window_));
  ReleaseEvent(event);
  return status;
}

void HostWindowWidget::mousePressEvent(QMouseEvent* e) {
  SendMouse(kEventMouseDown, e, 1);
  e->accept();
}

void HostWindowWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  SendMouse(kEventMouseDown, e, 2);
  e->accept();
}

void HostWindowWidget::mouseReleaseEvent(QMouseEvent* e) {
  SendMouse(kEventMouseUp, e, 1);
  e->accept();
}

void HostWindowWidget::mouseMoveEvent(QMouseEvent* e) {
  SendMouse(e->buttons() != Qt::NoButton ? kEventMouseDragged : kEventMouseMoved, e, 0);
  if (window_) internal::TrackPointer(window_, GlobalPoint(e->globalPosition()), false);
  e->accept();
}

void HostWindowWidget::leaveEvent(QEvent* e) {
  if (window_) internal::TrackPointer(window_, Point{}, true);
  QWidget::leaveEvent(e);
}

void HostWindowWidget::wheelEvent(QWheelEvent* e) {
  if (!window_) return;
  QPoint angle = e->angleDelta();
  Point global = GlobalPoint(e->globalPosition());
  UInt32 modifiers = MacModifiersFromQt(int(e->modifiers()));
  NoteMouseLocation(global);
  NoteModifiers(modifiers);
  NoteUserEvent();
  bool handled = false;
  // One notch (120 eighths of a degree) is one step; fine-grained wheels add up to steps.
  // A handler may dispose of the window (which detaches this widget): then nothing more is sent.
  for (int axis = 0; axis < 2 && window_; ++axis) {
    int& rest = axis == 0 ? wheelRestX_ : wheelRestY_;
    rest += axis == 0 ? angle.x() : angle.y();
    SInt32 delta = rest / 120;
    if (delta == 0) continue;
    rest -= delta * 120;
    EventMouseWheelAxis macAxis = axis == 0 ? kEventMouseWheelAxisX : kEventMouseWheelAxisY;
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeUserEvent,
                &event);
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(Point), &global);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(UInt32), &modifiers);
    SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof(macAxis),
                      &macAxis);
    SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof(delta), &delta);
    WindowRef w = window_;
    SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(WindowRef), &w);
    if (SendEventToEventTarget(event, GetWindowEventTarget(window_)) != eventNotHandledErr)
      handled = true;
    ReleaseEvent(event);
  }
  e->setAccepted(handled);
}

OSStatus SendKeyEvent(WindowRef window, EventKind kind, const MacKeyStroke& stroke,
                      UInt32 modifiers) {
  if (!window) return eventNotHandledErr;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, kind, 0, kEventAttributeUserEvent, &event);
  UInt32 code = UInt32(stroke.virtualKey < 0 ? 0xFFFF : stroke.virtualKey);
  char macChar = char(stroke.charCode);
  UniChar unicode = stroke.unicode;
  UInt32 keyboardType = 0;
  SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof(UInt32), &code);
  SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &macChar);
  if (unicode) SetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, 2, &unicode);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(UInt32), &modifiers);
  SetEventParameter(event, kEventParamKeyboardType, typeUInt32, sizeof(UInt32), &keyboardType);
  SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(WindowRef), &window);
  OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
  ReleaseEvent(event);
  return status;
}

namespace {

MacKeyStroke StrokeOf(QKeyEvent* e) {
  std::u16string text = e->text().toStdU16String();
  return MacKeyFromQt(e->key(), text, (e->modifiers() & Qt::KeypadModifier) != 0,
                      (e->modifiers() & Qt::ShiftModifier) != 0);
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_AltGr;
}

}  // namespace

void HostWindowWidget::keyPressEvent(QKeyEvent* e) {
  UInt32 modifiers = MacModifiersFromQt(int(e->modifiers()));
  NoteModifiers(modifiers);
  NoteUserEvent();
  MacKeyStroke stroke = StrokeOf(e);
  if (IsModifierKey(e->key())) {
    NoteKeyDown(stroke.virtualKey, true);
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyModifiersChanged, 0,
                kEventAttributeUserEvent, &event);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(UInt32), &modifiers);
    SendEventToEventTarget(event, GetWindowEventTarget(window_));
    ReleaseEvent(event);
    e->accept();
    return;
  }
  NoteKeyDown(stroke.virtualKey, true);
  OSStatus status =
      SendKeyEvent(window_, e->isAutoRepeat() ? kEventRawKeyRepeat : kEventRawKeyDown, stroke,
                   modifiers);
  e->setAccepted(status != eventNotHandledErr);
}

void HostWindowWidget::keyReleaseEvent(QKeyEvent* e) {
  UInt32 modifiers = MacModifiersFromQt(int(e->modifiers()));
  NoteModifiers(modifiers);
  MacKeyStroke stroke = StrokeOf(e);
  if (!e->isAutoRepeat()) NoteKeyDown(stroke.virtualKey, false);
  if (IsModifierKey(e->key())) {
    e->accept();
    return;
  }
  if (e->isAutoRepeat()) {
    e->accept();
    return;
  }
  OSStatus status = SendKeyEvent(window_, kEventRawKeyUp, stroke, modifiers);
  e->setAccepted(status != eventNotHandledErr);
}

void HostWindowWidget::moveEvent(QMoveEvent*) {
  if (window_) internal::WidgetGeometryChanged(window_, true, false);
}

void HostWindowWidget::resizeEvent(QResizeEvent*) {
  if (window_) internal::WidgetGeometryChanged(window_, false, true);
}

void HostWindowWidget::closeEvent(QCloseEvent* e) {
  // The window's handlers decide; the Qt window itself is closed only by DisposeWindow or
  // HideWindow.
  e->ignore();
  if (window_) internal::WidgetCloseRequested(window_);
}

void HostWindowWidget::changeEvent(QEvent* e) {
  if (window_ && e->type() == QEvent::WindowStateChange) {
    bool minimized = (windowState() & Qt::WindowMinimized) != 0;
    if (minimized != window_->collapsed) internal::WidgetCollapsedChanged(window_, minimized);
  }
  if (window_ && e->type() == QEvent::ActivationChange && isActiveWindow())
    internal::WidgetActivated(window_);
  QWidget::changeEvent(e);
}

namespace {

std::vector<std::string> LocalPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

}  // namespace

void HostWindowWidget::dragEnterEvent(QDragEnterEvent* e) {
  if (internal::HasDropHook() && !LocalPaths(e->mimeData()).empty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void HostWindowWidget::dragMoveEvent(QDragMoveEvent* e) {
  if (internal::HasDropHook() && !LocalPaths(e->mimeData()).empty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void HostWindowWidget::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths = LocalPaths(e->mimeData());
  if (!window_ || paths.empty()) {
    e->ignore();
    return;
  }
  Point global = GlobalPoint(mapToGlobal(e->position()));
  if (internal::WidgetDropped(window_, paths, global))
    e->acceptProposedAction();
  else
    e->ignore();
}

QWidget* WindowContentWidget(WindowRef window) {
  return internal::IsWindow(window) ? window->widget : nullptr;
}

QWidget* WindowTopLevelWidget(WindowRef window) {
  return internal::IsWindow(window) ? window->widget : nullptr;
}

WindowRef WindowFromWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<const HostWindowWidget*>(w)) return host->window();
  }
  return nullptr;
}

namespace {

// True for widgets that take typed text themselves, where plain keys are not menu keys.
bool TakesText(QObject* receiver) {
  return qobject_cast<QLineEdit*>(receiver) || qobject_cast<QTextEdit*>(receiver) ||
         qobject_cast<QPlainTextEdit*>(receiver) || qobject_cast<QAbstractSpinBox*>(receiver);
}

// Matches key equivalents before a key reaches the window or control that has the focus (as
// the toolbox does), and follows the application's activation.
class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* widget = qobject_cast<QWidget*>(receiver);
      if (!widget) return false;
      bool ours = WindowFromWidget(widget) != nullptr || internal::IsMenuBarWidget(widget);
      if (!ours) return false;
      auto* e = static_cast<QKeyEvent*>(event);
      if (IsModifierKey(e->key())) return false;
      UInt32 modifiers = MacModifiersFromQt(int(e->modifiers()));
      if (internal::ModalWindowInFront()) return false;
      if (!(modifiers & cmdKey) && TakesText(receiver)) return false;
      MacKeyStroke stroke = StrokeOf(e);
      if (MatchMenuKey(stroke.virtualKey, stroke.unicode, modifiers)) {
        e->accept();
        return true;
      }
      return false;
    }
    return false;
  }
};

}  // namespace

namespace {

// How long news of the application's activation waits while the windows breathe.
constexpr int kHeldActivationDelayMs = 10;

// Tells the program whether it is the active application; while the windows breathe the news
// waits until the step is over, and the state then current is told.
void SendApplicationState() {
  if (Breathing()) {
    QTimer::singleShot(kHeldActivationDelayMs, [] { SendApplicationState(); });
    return;
  }
  const Qt::ApplicationState s = QGuiApplication::applicationState();
  if (s == Qt::ApplicationActive) internal::SendApplicationActivation(true);
  if (s == Qt::ApplicationInactive) internal::SendApplicationActivation(false);
}

}  // namespace

void InstallWindowInputFilter() {
  static InputFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new InputFilter;
  qApp->installEventFilter(filter);
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState) {
    if (IsOffscreen()) return;
    SendApplicationState();
  });
}

}  // namespace host
