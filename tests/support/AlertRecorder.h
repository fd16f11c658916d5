// Test support: records the alerts the program shows instead of writing them to standard error.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/alerts/HostAlerts.h"

namespace testenv {

struct RecordedAlert {
  host::AlertKind kind;
  int alertId;
  std::u16string text;
  int buttons;
};

// While it lives, every alert is recorded and answered with `answer`; `onAlert`, when set, runs
// for each alert as it is shown.
class AlertRecorder {
 public:
  explicit AlertRecorder(int answer = 1);
  ~AlertRecorder();
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  const std::vector<RecordedAlert>& Shown() const;
  void Clear();
  void SetAnswer(int answer);
  void OnAlert(std::function<void(const RecordedAlert&)> onAlert);
};

}  // namespace testenv
