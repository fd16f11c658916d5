// The editor's view of the page shown: the rows of the drawn-object table with their page-image
// boxes (`openScan.objectRects`, one entry per row), the one routine that changes the size of an
// object in a stave channel and keeps everything that counts bytes in step, and the selection
// operations that address objects through those rows.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "records/DrawnRecords.h"

// ---- rows and channels ----
// The row lies in the drawn-object table and names an object that lies wholly inside the used
// length of its channel; its length goes to `length`. A row that fails is stale: no edit uses it.
bool rowObjectInChannel(int row, int32_t* length = nullptr);
// The object at `offset` of `channel` lies wholly inside the channel's used length.
bool objectInChannel(int channel, int32_t offset, int32_t* length = nullptr);
// The bytes of the object of a row (null for a stale row).
uint8_t* rowObject(int row);

// The one size change of an object in a channel: the `oldLength` bytes at `at` become
// `newLength` bytes (the room is there, MoreManMem; the new bytes are the caller's to fill). The
// bytes behind move, the used length, the page starts of the channel after `at` and the offsets
// of the drawn rows of the channel at or after the old object's end change by the difference.
void resizeChannelObject(int channel, int32_t at, int32_t oldLength, int32_t newLength);

// Opens row `row` of the drawn-object table and entry `row` of the page-image box table (later
// rows move up one; both counts stay at most 4096, the last row falling off a full table) and
// makes the stave ends of drawn stave `stave` and of every later one one greater.
void openEditRow(int row, const DrawnRow& drawn, const int16_t box[4], float value, int stave);
// Removes row `row` from both tables and makes the stave ends from the row's drawn stave on
// one smaller.
void removeEditRow(int row);
// Moves row `from` (with its page-image box) to index `to`; the rows between move one place
// towards `from`. The row numbers the editor keeps (`editrectn`, `selrectn`, the multiple
// selection and `tracked`) follow.
void moveEditRow(int from, int to, int* tracked = nullptr);
// Moves the object of row `row` within its channel so that it stands right in front of (or right
// after) the object of row `target`, with its drawn row and box; the rows of the channel in
// between move by its length. Returns the row the object now has.
int moveRowObject(int row, int target, bool after);

// ---- selection ----
// The drawn stave of a row: the first drawn stave whose end lies beyond the row; 0x10000 when
// the row lies beyond the last drawn stave.
int getdstave(int row);
int getdstave_wrap(int row);
// The first row of the object at (channel, offset), or -1.
int getrectn(int channel, int32_t offset);
// The object's row is the edited row or an entry of the multiple selection.
bool ObjectSelected(int channel, int32_t offset);
int firstSelectedObject();
int lastSelectedObject();
// Drops the removed (-1) entries of the multiple selection, keeping the order; none left ends
// the selection, one left becomes the single selection.
void removeDeletedSelections();
// The object is shown (structure marks, hidden clefs, keys, times and rests are not).
bool objectVisible(const uint8_t* object);
bool canDragHorizontally(const uint8_t* object);
bool canDragVertically(const uint8_t* object);
// The chord-note selection (`selectedNote`).
void selectAllNotesInChord();
void deselectAllNotesInChord();
void selectSingleNoteInChord(int note);
void selectNoteInChord(int note);
void toggleNoteInChord(int note, const uint8_t* chord);
bool allNotesSelected(const uint8_t* object);
int firstSelectedNoteInChord(const uint8_t* object);
// The extent of a drawn stave with the rows drawn outside every stave.
int findMinDrawnCoordForStave(int stave);
int findMaxDrawnCoordForStave(int stave);
