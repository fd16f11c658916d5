// The program's version, as `kantelo --version` prints it ("0.9.0"); the build writes its value.
#pragma once

const char* ProgramVersion();
