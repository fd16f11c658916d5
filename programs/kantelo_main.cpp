// Kantelo's program entry.
#include "shell/ProgramEntry.h"

int main(int argc, char** argv) { return KanteloMain(argc, argv); }
