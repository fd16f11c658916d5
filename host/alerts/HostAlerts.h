// The modal alerts of the program (stop, caution, note). With a display the host's window layer
// installs a presenter that shows a real dialog; without one, and until one is installed, an
// alert writes its text to standard error and takes its default button.
#pragma once
#include <string>

namespace host {

enum class AlertKind { Stop, Caution, Note };

// Shows the alert with resource number `alertId`, parameter ^0 = text, and `buttons` buttons
// (1 or 2); returns the number of the button chosen (1 is the default button).
using AlertPresenter = int (*)(AlertKind kind, int alertId, const std::u16string& text, int buttons);

void SetAlertPresenter(AlertPresenter presenter);  // null restores the text presenter
int RunAlert(AlertKind kind, int alertId, const std::u16string& text, int buttons);

// Stop alerts (the program reporting a problem) shown since the start, and the text of the last;
// a scripted run compares them with the alerts its steps answered.
int StopAlertsShown();
std::u16string LastStopAlertText();

// The text presenter: writes "Kantelo: <text>" (UTF-8) and a line end to standard error, returns 1.
int TextAlertPresenter(AlertKind kind, int alertId, const std::u16string& text, int buttons);

}  // namespace host
