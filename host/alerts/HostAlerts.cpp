/*
 * Passes each alert to the installed presenter, or to the standard error one when none is set, and
 * records the stop alerts on the way. The presenter pointer is atomic; the count and the last text
 * are plain variables.
 */
#include "host/alerts/HostAlerts.h"

#include <atomic>
#include <cstdio>

#include "host/core/Utf8.h"

namespace host {

namespace {

std::atomic<AlertPresenter> g_presenter{nullptr};
// Alerts run on the main thread only.
int g_stopAlerts = 0;
std::u16string g_lastStopText;

}  // namespace

int TextAlertPresenter(AlertKind, int, const std::u16string& text, int) {
  std::string line = "Kantelo: " + Utf16ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

int StopAlertsShown() { return g_stopAlerts; }
std::u16string LastStopAlertText() { return g_lastStopText; }

void SetAlertPresenter(AlertPresenter presenter) { g_presenter.store(presenter); }

int RunAlert(AlertKind kind, int alertId, const std::u16string& text, int buttons) {
  if (kind == AlertKind::Stop) {
    // Recorded before the presenter runs, so the count already includes an alert whose dialog is
    // still open.
    ++g_stopAlerts;
    g_lastStopText = text;
  }
  AlertPresenter presenter = g_presenter.load();
  return (presenter ? presenter : TextAlertPresenter)(kind, alertId, text, buttons);
}

}  // namespace host
