// The Qt widget of a host window (internal to the host layer): a top-level widget that shows the
// window's port and turns Qt input into the window's Carbon events.
#pragma once
#include <QImage>
#include <QWidget>

#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"

class QMouseEvent;

namespace host {

class HostWindowWidget : public QWidget {
 public:
  HostWindowWidget(WindowRef window, Qt::WindowFlags flags);
  WindowRef window() const { return window_; }
  void Detach() { window_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  OSStatus SendMouse(EventKind kind, QMouseEvent* e, UInt32 clickCount);
  WindowRef window_;
  int wheelRestX_ = 0;
  int wheelRestY_ = 0;
};

// Sends a raw key event of the window's kind to its target.
OSStatus SendKeyEvent(WindowRef window, EventKind kind, const MacKeyStroke& stroke,
                      UInt32 modifiers);

namespace internal {
// True for the widget of the menu bar (or one of its menus).
bool IsMenuBarWidget(const QWidget* widget);
// Height and visibility of the menu bar at the top of the screen.
int MenuBarHeight();
// The menu bar strip as drawn (null when it is hidden).
QImage MenuBarPicture();
bool MenuBarShown();
}  // namespace internal

}  // namespace host
