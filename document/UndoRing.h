// Undo and redo over whole-score snapshots.
//
// After an edit the score is stored in the next slot of a ring of 102 slots: the score goes to a
// snapshot file "Undo%04x" in the music-pages "Undo" folder (a score file with the "Backup" tag),
// and the view and selection go to the slot's record in memory. The ring keeps at most 101
// steps. Undo and redo load a slot's snapshot into the open score and restore the slot's view.
//
// A snapshot that cannot be written leaves the ring exactly as it was, and a snapshot that cannot
// be loaded leaves both the open score and the ring position as they were.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "document/ScoreEditorHooks.h"

constexpr int kUndoSlots = 102;
constexpr int kUndoSelectionEntries = 1024;
constexpr int kUndoChordNotes = 31;
// Free disc space (bytes) at or below which storing a step warns with message 451.
constexpr int32_t kUndoLowDiscSpace = 0x3FFFFF;
constexpr int kMsgLowDiscSpace = 451;

// The ring's counters: steps stored from the first slot to the end of the stored run (0 =
// empty), the slot of the oldest step kept, and the current slot.
struct UndoCounters {
  int32_t stored = 0;
  int32_t first = 0;
  int32_t position = 0;
};
inline UndoCounters Undo;
// The state on screen is already stored in the ring; editing commands clear it after a change
// they have not stored.
inline bool currUndoStored = true;

// The view and selection kept with each slot.
struct UndoSlot {
  int32_t editedObject = -1;                           // editrectn
  int16_t multipleSelection[kUndoSelectionEntries] = {};  // editmultn
  int16_t multipleCount = 0;                           // nedmults
  uint8_t chordNotes[kUndoChordNotes] = {};            // selectedNote
  int32_t hScroll = 0;                                 // outputHScroll
  int32_t vScroll = 0;                                 // outputVScroll
  int32_t page = 0;                                    // CurrentPage
};
inline UndoSlot undoSlots[kUndoSlots];

// The editor fills each slot's record from its state and restores its state from one through
// the hooks `captureUndoView` and `restoreUndoView` (document/ScoreEditorHooks.h).

// Path of the "Undo" folder and of slot s's snapshot file.
void undoFolderPath(char16_t* out);
void undoSlotPath(int slot, char16_t* out);

// Empties the ring and deletes every file in the "Undo" folder.
void resetUndoBuffer();
// Stores the score and the view as the next step; true when a step was stored.
bool updateUndoBuffer();
bool canUndo();
bool canRedo();
// The menu and keyboard commands: a beep when there is nothing to undo or redo.
void undoUndoBuffer();
void redoUndoBuffer();
// Loads the current slot's snapshot and restores the view of the slot (the slot before it after
// a redo). False when the snapshot could not be loaded.
bool showUndoBufferPage(bool afterRedo);
