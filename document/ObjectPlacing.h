// A newly built object either replaces the selected object in place, when the two are
// compatible, or waits for a click that places it (placement mode).
//
// Main thread only.
#pragma once
#include <cstdint>

// May `replacement` stand in place of `old`: barlines for barlines; clefs, key signatures, notes
// and rests for one another; time signatures for time signatures; a slur for a slur; texts for
// texts of the same family (note-attached, page texts, hairpins). No other text is replaced.
bool compatibleObjects(const uint8_t* old, const uint8_t* replacement);

// Commits the object the caller built in the edit block in place of the first selected object
// when they are compatible, otherwise enters placement mode with it.
void executeObjectEdit();

// Enters placement mode: the caret leaves the score window, a non-note edit ends, and the
// pointer shows that an object waits to be placed.
void PlaceObject();

// Copies the selection into the cutting block: the notes and rests of a multiple selection on
// the stave of the first one taken, with their places relative to the selection's top left; or
// the edited object alone (of a chord, the notes selected in it).
void fillCuttingBlock();
// Pastes the cutting block: one entry replaces a compatible selected object in place or is
// attached to the selected note; otherwise the entries wait to be placed by a click.
void pasteCuttingBlock();
// Empties the cutting block.
void clearCuttingBlock();
