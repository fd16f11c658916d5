// Internal glue between the host modules built on Qt (not for the program's code).
#pragma once

namespace host {

// Installs the application-wide input filter of the window layer (key equivalents, activation).
void InstallWindowInputFilter();

}  // namespace host
