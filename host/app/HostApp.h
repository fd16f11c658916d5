// The desktop application object behind every window, menu and event of the host layer.
// The Qt application is made lazily, on the main thread, the first time any window, menu, timer or
// event loop needs it. Without a display it runs on Qt's offscreen platform, where windows, menus
// and drawing work the same and pictures can be saved.
#pragma once
#include <functional>

namespace host {

// Creates the application object once. With no DISPLAY, no WAYLAND_DISPLAY and QT_QPA_PLATFORM
// unset, QT_QPA_PLATFORM is set to "offscreen" first. Main thread only.
void EnsureApplication();

// True on the thread that started the program (the thread that runs the event loop).
bool IsMainThread();

// Queues `fn` to run on the main thread inside the event loop (or inside any nested modal loop).
// Thread-safe; calls run in the order they were queued. Calls queued before the application
// object exists run once it does.
void RunOnMainThread(std::function<void()> fn);

// Runs every call queued with RunOnMainThread so far (main thread only); used by loops that
// wait without the Qt event loop.
void DrainMainThreadQueue();

// True when the host runs on Qt's offscreen platform (no display).
bool IsOffscreen();

}  // namespace host
