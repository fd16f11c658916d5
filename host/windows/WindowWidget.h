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

}  // namespace host
