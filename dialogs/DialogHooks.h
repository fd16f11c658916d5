// Installs the dialogs into the hooks through which the lower layers show them: the progress
// dialog, the warnings, the resolution dialog, the PDF import's dialogs, the handwriting-style
// dialog and the handwriting style's parameter list. Called once at start-up by the shell.
#pragma once

void installDialogHooks();
