// Qt side of a host window, for the other host modules (controls, dialogs, drag and drop).
#pragma once
#include <QWidget>

#include "host/core/HostTypes.h"

namespace host {

// The widget that shows the window's content (its port) and holds its controls; its local
// coordinates are the window's QuickDraw local coordinates. Null for a null window.
QWidget* WindowContentWidget(WindowRef window);
// The top-level Qt window of a host window.
QWidget* WindowTopLevelWidget(WindowRef window);
// The host window a widget belongs to (the widget itself or one of its ancestors), or null.
WindowRef WindowFromWidget(const QWidget* widget);

// The application's modal state for a window: while a modal loop runs a window (a modal dialog,
// an alert, a file dialog), the menus are closed to the person's keys and to scripts. A
// movable-modal window outside such a state (the program drives it from its own event loop)
// leaves the menu bar working; a plain modal or alert window in front always closes it. Calls nest.
OSStatus BeginAppModalStateForWindow(WindowRef window);
// windowNoAppModalStateErr when no state has begun.
OSStatus EndAppModalStateForWindow(WindowRef window);
constexpr OSStatus windowNoAppModalStateErr = -5618;

}  // namespace host
