// The window menu's page-image command, kept apart because the scanned window's hooks and the
// window layer both name the redraw of the scanned-page and main windows.
#include "document/ScannedWindowHooks.h"
#include "shell/StepHooks.h"

void OpenPageImageWindow() { openImage(true); }
