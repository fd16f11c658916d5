// Pass-throughs of steps and writers that are not connected yet (see PendingSteps.h).
#include "assembly/PendingSteps.h"

void activateCrossStaffInvisibleRests(StaveGroup&) {}
void removeNotesOverlappingMultirests(StaveGroup&) {}
void sortoutBarlines(StaveGroup&) {}
void removeNoteSymbolOverlaps(StaveGroup&) {}
void setLowHighNotes(StaveGroup&, int) {}
void convertLongRests(StaveGroup&) {}





// Built (CleanUp.h) but not yet run by the pipeline: its pairwise search is too slow on full pages.
void removeObjectOverlaps(StaveGroup&) {}

void findTextTypes(StaveGroup&) {}
