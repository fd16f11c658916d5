// Installs the dialogs into the hooks through which the lower layers show them: the progress
// dialog, the warnings, the resolution dialog and the PDF import's dialogs. Called once at
// start-up by the shell.
#pragma once

void installDialogHooks();
