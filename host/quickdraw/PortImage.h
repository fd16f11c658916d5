// Host extensions over the drawing ports for the window layer: a window's port is a QImage back
// store of exact 32-bit RGB colours that the window widget shows on screen.
#pragma once
#include <QImage>
#include <QRect>

#include <functional>

#include "host/core/HostTypes.h"

namespace host {

GrafPtr NewWindowPort(int width, int height);   // white, 32-bit RGB
void ResizePort(GrafPtr, int width, int height); // keeps the top-left content
void DisposePort(GrafPtr);
QImage& PortImage(GrafPtr);
void SetPortWindow(GrafPtr, WindowRef);
WindowRef PortWindow(GrafPtr);
// Called with the changed rectangle whenever something is drawn into the port (the window
// widget uses it to repaint on screen).
void SetPortChangedCallback(GrafPtr, std::function<void(const QRect&)>);

}  // namespace host
