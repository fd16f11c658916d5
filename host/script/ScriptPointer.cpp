#include "host/script/ScriptPointer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"

namespace host::script {

namespace {

// The widget a press at the window's local point (x, y) lands on, and the point in its own
// coordinates; null when the window is not shown or the point lies outside its content.
QWidget* TargetAt(WindowRef window, int x, int y, QPointF* local, std::string* error) {
  QWidget* content = window ? WindowContentWidget(window) : nullptr;
  if (!content || !content->isVisible()) {
    if (error) *error = "the window is not shown";
    return nullptr;
  }
  if (x < 0 || y < 0 || x >= content->width() || y >= content->height()) {
    if (error)
      *error = "the point (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the window's " +
               std::to_string(content->width()) + " x " + std::to_string(content->height()) + " pixels";
    return nullptr;
  }
  QWidget* target = content->childAt(x, y);
  if (!target) target = content;
  *local = QPointF(target->mapFrom(content, QPoint(x, y)));
  return target;
}

void Send(QWidget* target, QEvent::Type type, const QPointF& local, Qt::MouseButton button, Qt::MouseButtons buttons,
          uint32_t modifiers) {
  if (!target) return;
  const QPointF global = QPointF(target->mapToGlobal(local.toPoint()));
  QMouseEvent event(type, local, global, button, buttons, Qt::KeyboardModifiers(QtModifiersFromMac(modifiers)));
  QCoreApplication::sendEvent(target, &event);
}

}  // namespace

bool Click(const PointerAction& action, std::string* error) {
  QPointF local;
  QPointer<QWidget> target = TargetAt(action.window, action.x, action.y, &local, error);
  if (!target) return false;
  NoteModifiers(action.modifiers);
  Send(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, action.modifiers);
  Send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, action.modifiers);
  if (action.twice) {
    Send(target, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton, action.modifiers);
    Send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, action.modifiers);
  }
  // The keys are let go with the button.
  NoteModifiers(0);
  return true;
}

bool Move(const PointerAction& action, std::string* error) {
  static QPointer<QWidget> lastTarget;
  QPointF local;
  QPointer<QWidget> target = TargetAt(action.window, action.x, action.y, &local, error);
  if (!target) return false;
  if (lastTarget && lastTarget != target) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(lastTarget, &leave);
  }
  lastTarget = target;
  NoteModifiers(action.modifiers);
  if (target) Send(target, QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, action.modifiers);
  NoteModifiers(0);
  return true;
}

// The widget that took the press of the drag under way and the press's point in it: the window
// system's grab keeps the pointer with it, also when the drag makes its window smaller than the
// press's point.
namespace {
QPointer<QWidget> g_grabber;
QPointF g_grabPoint;
}  // namespace

bool Drag::Start(const PointerAction& action, double now, std::string* error) {
  QPointF local;
  if (!TargetAt(action.window, action.toX, action.toY, &local, error)) return false;
  QWidget* target = TargetAt(action.window, action.x, action.y, &local, error);
  if (!target) return false;
  action_ = action;
  start_ = now;
  nextMove_ = now + kDragMoveSeconds;
  active_ = true;
  NoteModifiers(action.modifiers);
  g_grabber = target;
  g_grabPoint = local;
  Send(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, action.modifiers);
  return true;
}

bool Drag::Step(double now) {
  if (!active_) return true;
  if (now < nextMove_) return false;
  nextMove_ = now + kDragMoveSeconds;
  // The moves after the press take the pointer along a straight line, reaching the end at
  // kDragSeconds; the release follows the move that reached it.
  const double f = std::min(1.0, (now - start_) / kDragSeconds);
  const int x = int(std::lround(action_.x + (action_.toX - action_.x) * f));
  const int y = int(std::lround(action_.y + (action_.toY - action_.y) * f));
  // The pointer stays with the widget that took the press, as the window system's grab keeps it.
  QPointF start = g_grabPoint;
  QWidget* grabber = g_grabber.data();
  if (grabber && !grabber->isVisible()) grabber = nullptr;
  if (!grabber) {
    // The window went away under the drag: the button is let go.
    active_ = false;
    NoteMouseButtons(0);
    NoteModifiers(0);
    return true;
  }
  const QPointF local = start + QPointF(x - action_.x, y - action_.y);
  Send(grabber, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton, action_.modifiers);
  if (f >= 1.0) {
    Send(grabber, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, action_.modifiers);
    NoteModifiers(0);
    active_ = false;
    return true;
  }
  return false;
}

}  // namespace host::script
