// Keeping a bar's notes and rests in step with the page image after an edit: notes in front of
// rests of the same time position, the same-time flags from the page-image boxes, groups and
// note-attached texts standing next to their notes, and stem directions of beam groups; with the
// small helpers about note lines, cross-stave notes and voices.
//
// The bar of the edit is the rows of the drawn-object table after the last barline-class object
// before the edit position (`editrectn`) in the same channel, up to the next barline-class object,
// the first row of another channel or the end of the table. Main thread only.
#pragma once
#include <cstdint>

#include "document/EditorView.h"  // setSlurTimings

// Moves notes in front of rests of the same time position in the bar of the edit; true when any
// moved. `trackedRow` (may be null) is renumbered with the moves.
bool updateNoteRestOrderingInBar(int* trackedRow);
// Sets the same-time flags of the bar of the edit from the page-image boxes.
void updateSameTimeFlagsInBar();
// The same for every bar of the page: document/SameTimePage.h.

// The note-line grid of a drawn stave: the y of line 0, and the line (string) under a window y.
int noteBaseY(int stave);
int getNoteLine(int x, int windowY, int stave, int staveOffset);
// The document y (downward) of line `line` (a string on tablature) of stave channel `stave` drawn
// as drawn stave `drawnStave`: the centre of the band getNoteLine takes for that line.
int noteLineY(int line, int stave, int drawnStave);
// The note of a chord under a click at window y (negated window pixels) on stave channel
// `channel` + `displacement`: the first note on the line under the click, else the last whose band
// holds it; -1 for none. The strict form takes only a note on the line under the click.
int getNoteClicked(int x, int windowY, int channel, int displacement, const uint8_t* chord);
int getNoteClickedStrict(int x, int windowY, int channel, int displacement, const uint8_t* chord);
// -1 for a note moved to the stave above, +1 below, 0 otherwise (where that stave exists).
int staffDispForCrossStaffNotes(const uint8_t* note, int channel);
int oppositeVoice(int voice);
void swapints(int32_t* a, int32_t* b);
void swapsints(int16_t* a, int16_t* b);

// Re-attaches the slurs, pedal marks, ornaments and note-attached texts of a drawn stave to the
// nearest notes on the page image.
void recalcSlursTiesText(int channel, int stave);
// The stem direction of the beam group of the note at `offset`, from the average of its lines.
void updateNoteTailDirection(int channel, int32_t offset);
void updateNoteTailDirectionsInStave(int channel, int32_t offset);
