// Pass-throughs of steps and writers that are not connected yet (see PendingSteps.h).
#include "assembly/PendingSteps.h"

void activateCrossStaffInvisibleRests(StaveGroup&) {}
void removeNotesOverlappingMultirests(StaveGroup&) {}
void sortoutBarlines(StaveGroup&) {}
void setLowHighNotes(StaveGroup&, int) {}
void convertLongRests(StaveGroup&) {}

void findTextTypes(StaveGroup&) {}
