// Pass-throughs of steps and writers that are not connected yet (see PendingSteps.h).
#include "assembly/PendingSteps.h"

void activateCrossStaffInvisibleRests(StaveGroup&) {}
void removeNotesOverlappingMultirests(StaveGroup&) {}
void sortoutBarlines(StaveGroup&) {}
void removeNoteSymbolOverlaps(StaveGroup&) {}
void setLowHighNotes(StaveGroup&, int) {}
void convertLongRests(StaveGroup&) {}




bool FindNoteAppenditures(StaveGroup&) { return true; }
bool FindSlursTies(StaveGroup&) { return true; }
void APequalisechords(StaveGroup&, bool) {}

// Built (CleanUp.h) but not yet run by the pipeline: its pairwise search is too slow on full pages.
void removeObjectOverlaps(StaveGroup&) {}

void findTextTypes(StaveGroup&) {}
