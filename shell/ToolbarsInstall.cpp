// Connects the toolbars, the keypad, the score window's button strip and the file dialogs.
#include "shell/ButtonBar.h"
#include "shell/FileDialogs.h"
#include "shell/Keypad.h"
#include "shell/OwnToolbars.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"

const char16_t* MovieExportPath() { return qtmPath; }

void InstallToolbarsAndDialogs() {
  InstallOwnToolbars();
  InstallKeypad();
  InstallButtonBar();
  InstallFileDialogs();
}
