// Shared set-up of the dialog tests: the program's resources, the shell's answer that every
// dialog is the program's, and presses on the front dialog made from inside its modal loop.
#pragma once
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "host/app/HostApp.h"
#include "host/dialogs/Dialogs.h"
#include "host/resources/HostResources.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "platform/Gfx.h"
#include "platform/WindowLinks.h"

namespace dialogtest {

inline void UseProgramResources() {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  static bool drawingReady = false;
  if (!drawingReady) GFX_Setup();
  drawingReady = true;
  ShellEventLinks links{};
  links.oneOfMyDialogs = [](DialogRef dialog) { return dialog != nullptr; };
  links.isFrontProcess2 = [] { return true; };
  InstallShellEventLinks(links);
}

inline void UseTestResources() {
  UseProgramResources();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "hostui" / "ui");
}

// What the front dialog was when the presses began.
struct Pressed {
  int dialog = 0;
  bool done = false;
};

// Once the event loop runs (inside the dialog's modal loop), notes the front dialog's number and
// presses `items` on it in order; item 0 types Return, item -1 Escape.
// Calls `act` once `ready` holds (looked at every 5 ms while the modal loop runs), or after 2 s:
// a click reaches the dialog's procedure through its loop, so a check right after it may come early.
inline void ActWhen(std::function<bool()> ready, std::function<void()> act) {
  auto* poll = new QTimer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  QObject::connect(poll, &QTimer::timeout, [poll, until, ready, act] {
    if (!ready() && std::chrono::steady_clock::now() < until) return;
    poll->stop();
    poll->deleteLater();
    act();
  });
  poll->start(5);
}

inline void PressLater(std::vector<int> items, Pressed* seen, std::function<void(DialogRef)> before = nullptr) {
  QTimer::singleShot(0, [items, seen, before] {
    DialogRef front = host::FrontDialog();
    seen->dialog = host::DialogResourceNumber(front);
    if (before) before(front);
    for (int item : items) {
      if (item > 0) {
        host::PressDialogItem(front, item);
        continue;
      }
      QWidget* target = host::WindowContentWidget(GetDialogWindow(front));
      int key = item == 0 ? Qt::Key_Return : Qt::Key_Escape;
      QString text = item == 0 ? QString("\r") : QString(QChar(27));
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(target, &press);
    }
    seen->done = true;
  });
}

}  // namespace dialogtest
