// The program's entry: the command line, then the application's whole life.
#pragma once
#include "host/core/MacTypes.h"

// The program's signature, under which a running Kantelo takes documents from a second start.
constexpr OSType kProgramSignature = FOUR_CHAR_CODE("OKT0");

int KanteloMain(int argc, char** argv);

// True in a `--script` run: no person watches, so nothing waits to be seen (the splash screen).
bool ScriptedRun();
