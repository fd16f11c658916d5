// Pass-throughs of steps and writers that are not connected yet (see PendingSteps.h).
#include "assembly/PendingSteps.h"

void activateCrossStaffInvisibleRests(StaveGroup&) {}
void removeNotesOverlappingMultirests(StaveGroup&) {}
void sortoutBarlines(StaveGroup&) {}
void removeNoteSymbolOverlaps(StaveGroup&) {}
void setLowHighNotes(StaveGroup&, int) {}
void convertLongRests(StaveGroup&) {}



void removeDoubleNotes(StaveGroup&, bool) {}
void removeBarlineNoteOverlaps(StaveGroup&) {}
void removeBadCrotchets(StaveGroup&) {}
void removeSmallNotesOverlappingSymbols(StaveGroup&) {}
void removeObjectOverlaps(StaveGroup&) {}
void SetMultirestValues(StaveGroup&) {}
void deleteStrangeSlurs(StaveGroup&) {}
void setSymbolSameTimeFlags(StaveGroup&) {}
void addDefaultMetronomeMark(StaveGroup&) {}


void findTextTypes(StaveGroup&) {}
void calcGuitarNoteDurations(StaveGroup&) {}
void insertGuitarRests(StaveGroup&) {}

bool sthAttached(GroupConversion&, int, int, bool) { return true; }
bool sthAttachedSymbol(GroupConversion&, int) { return true; }
bool sealTuplet(GroupConversion&, int) { return true; }
void countChordInGroups(GroupConversion&, int) {}
bool writeChordFingering(GroupConversion&, const int*, int) { return true; }
bool textAttached(GroupConversion&, int) { return true; }
bool textAttachedSymbol(GroupConversion&, int) { return true; }
bool MakeInternalBaseStave(GroupConversion&) { return true; }
