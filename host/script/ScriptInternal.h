// Internal state of scripted runs.
#pragma once
#include <cstddef>

namespace host::script {

void SetRunning(bool running);
size_t PendingAlertAnswers();
size_t PendingFileAnswers();

}  // namespace host::script
