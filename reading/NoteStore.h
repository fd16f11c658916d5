// The note store of a page being read, the classifier's result slots, and the marks attached to
// notes and symbols. The array and its count belong to the caller (the reading task's work
// arrays); the count never passes 4096.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// One result slot of the notehead classifier. Slots 0 to 4 stand for filled, open, whole, breve
// and percussion heads.
struct NoteResult {
  int32_t top;
  int32_t bottom;
  int32_t left;
  int16_t right;
  int32_t certainty;  // percent of the slot's best reading, 0 when none
};

constexpr int kNoteResultSlots = 8;

// A new note at the end of the array, cleared to zero (so every field not written is 0), with
// the count raised; null, with nothing changed, once the array holds 4096 notes.
note* newNote(note* notes, int32_t* count);
// Deletes record i, moving every later record down one place; returns the new count. Callers
// that loop over the array step their index back by one after a deletion.
int removeNote(note* notes, int32_t* count, int i);
// True when the slot's certainty is below c, or equal to c while the slot's head is narrower
// than w. A slot's contents are replaced only when this is true.
bool betterResult(int certainty, int width, const NoteResult& slot);
// Attaches a mark to a note or a symbol; an eleventh mark is refused (false).
bool addAppenditure(note& n, const appenditure& mark);
bool addAppenditure(symbol& s, const appenditure& mark);
