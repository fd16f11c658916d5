/*
 * Routes host alerts into one file-level list, answer and callback, which all recorders share and
 * each new one resets.
 */
#include "support/AlertRecorder.h"

namespace testenv {

namespace {

std::vector<RecordedAlert> g_shown;
int g_answer = 1;
std::function<void(const RecordedAlert&)> g_onAlert;

int Record(host::AlertKind kind, int alertId, const std::u16string& text, int buttons) {
  g_shown.push_back({kind, alertId, text, buttons});
  // Runs before the answer is read, so a callback that calls SetAnswer changes the reply to this
  // same alert.
  if (g_onAlert) g_onAlert(g_shown.back());
  return g_answer;
}

}  // namespace

AlertRecorder::AlertRecorder(int answer) {
  g_shown.clear();
  g_answer = answer;
  g_onAlert = nullptr;
  host::SetAlertPresenter(Record);
}

AlertRecorder::~AlertRecorder() {
  host::SetAlertPresenter(nullptr);
  g_onAlert = nullptr;
}

const std::vector<RecordedAlert>& AlertRecorder::Shown() const { return g_shown; }
// The answer and callback stay in force; references into the list become invalid.
void AlertRecorder::Clear() { g_shown.clear(); }
void AlertRecorder::SetAnswer(int answer) { g_answer = answer; }
void AlertRecorder::OnAlert(std::function<void(const RecordedAlert&)> onAlert) { g_onAlert = std::move(onAlert); }

}  // namespace testenv
