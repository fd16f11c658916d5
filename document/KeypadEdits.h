// The note-entry keypad's edits of the selected notes, rests and groups (durations, dots, rests,
// accidentals, marks, articulations, grace and cue notes, noteheads, beams, stems, ties and
// voices), the splitting and joining of chords when some of their notes change voice, and the
// two menu commands that move chords to the neighbouring stave and hide or show rests.
//
// Main thread only.
#pragma once
#include <cstdint>

// Set by an edit that removes or inserts rows while a multiple selection is walked; the walk
// adds it to its index and clears it.
inline int32_t MultSelAdjustment = 0;

// Keypad command numbers (the first byte of a keypad cell).
namespace qnz {
// Durations 0 to 8 (for rests 54 is the one-bar multirest).
constexpr int kDurations[9] = {56, 57, 74, 2, 1, 0, 3, 4, 54};
constexpr int kRest = 128, kMultirest = 134, kGrace = 87, kCue = 73, kTie = 29;
}  // namespace qnz

// Applies the keypad flags (`QnzButtOn`) to the edit block: `amend` when the object exists in its
// channel (false for a new object being placed), `voiceChange` when the voice buttons were pressed
// or a new object takes the keypad voice, `command` the pressed command (-1 every flag, -2 a voice
// button), `multiple` when the object is one entry of a multiple selection.
void applyEditing(bool amend, bool voiceChange, int command, bool multiple);
// Before a voice change of some notes of a chord: the unselected notes become a chord of their own
// after it, and the edit block keeps the selected ones.
void handleNoteVoiceChange_NoteSplitting();
// After a voice change: chords sounding together with equal small-note bit, voice, duration and
// cross-stave field become one chord (while the two have at most 31 notes together).
void handleNoteVoiceChange_NoteJoining();

// The menu commands (their hooks in the shell carry the same names).
namespace notecommands {

// Toggles the hidden bit of the ordinary rest of a row; false for other objects.
bool ToggleNoteVisibility(int row);
void ToggleNotesVisibility();
// Moves the chord of a row to the stave above (-1) or below (+1); false when nothing changed.
bool AdjustNoteStaff(int row, int direction);
void AdjustNotesStaff(int direction);

}  // namespace notecommands
