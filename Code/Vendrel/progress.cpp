/*
 * Stubs that ignore their arguments; initialisation simply reports success.
 */
#include "progress.h"

bool progress_init() { return true; }
void progress_showprogress(int) {}
void progress_end() {}
void progress_senderror(int) {}
