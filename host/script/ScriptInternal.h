// Internal state of scripted runs.
#pragma once
#include <cstddef>

namespace host::script {

void SetRunning(bool running);
size_t PendingAlertAnswers();
size_t PendingFileAnswers();
// Drops the pop-up menu answers no pop-up took (host/menus keeps them; ClearAnswers calls this).
void ClearPopUpAnswers();

}  // namespace host::script
