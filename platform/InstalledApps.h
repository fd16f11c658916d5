// Installed applications found by their four-character signature. On Linux an application
// announces itself with a freedesktop desktop entry: a ".desktop" file in the "applications"
// folder of $XDG_DATA_HOME (default ~/.local/share) or of a folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), holding X-Kantelo-Signature=SIGN and X-Kantelo-Version=N.N. Its
// Exec key names the program that is started (directly, never through a shell). The user's own
// folder comes first, then the system folders in order; within a folder the entries by name.
#pragma once
#include <string>
#include <vector>

#include "host/core/MacTypes.h"

struct InstalledApplication {
  std::string desktopFile;              // the entry that claims the signature
  std::string program;                  // the Exec program
  std::vector<std::string> arguments;   // its arguments, field codes (%f, %U ...) left out
  double version = 0.0;                 // X-Kantelo-Version; 0 when missing or not a number
};

// The application claiming `creator` ('QNZL'); fnfErr when none does, noErr otherwise.
OSErr GetFSSpecFromAppCreator(OSType creator, InstalledApplication* application);
