// Notehead finding on one stave: the heads of the engine's manuscript model (the engine bridge),
// then, on ordinary staves, the heads that the own search finds with the notehead classifier
// (reading/NoteClassifier.h) along the ledger lines above and below the stave and across every
// line and space inside it. The search runs twice: the first run only measures the typical head
// width (minNoteWidth), the second does the real search with it. The stave's heads then pass the
// doubt grading and the clean-up of reading/NoteCleanup.h.
//
// Columns outside the page image always count as paper, in every band the search measures.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

struct MScriptChord;

// The head width the classifier expects, written by FindNoteheads (left at the value of its
// second run).
inline int32_t minNoteWidth = 0;

// Accidentals of the engine's heads are taken as marks of the heads (a fixed reading setting).
inline uint8_t g_UseVendrelAccidentals = 1;

// The allocator the search's work areas are taken from (null: Mem_Alloc); tests replace it to
// see the search without its work memory.
using NoteheadWorkAllocator = bool (*)(void** anchor, long size);
void SetNoteheadWorkAllocator(NoteheadWorkAllocator allocate);

// Fills the note array with the heads of stave k: kinds other than 0 (ordinary) and 2 (one to
// three lines) return true at once. False when reading was stopped (the heads found so far are
// cleaned up and stay) or the work memory could not be had (message 458; the engine heads stay).
// The page's size is readScan's image size.
bool FindNoteheads(const uint8_t* image, int rowWordsMinus1, int lastRow, stave* staves,
                   int32_t& nStaves, int k, note* notes, int32_t& nNotes, int staveInGroup,
                   int first);

// Takes the engine's heads of stave `staveIndex` (number `staveInSystem` within its system) into
// the note array. False, with nothing added, when the model lacks the system or the stave.
bool Vendrel_FindNoteheads(const stave* staves, int staveInSystem, int32_t nStaves, note* notes,
                           int32_t& nNotes, int staveInGroup, int staveIndex);

// Adds to note i one mark taken from engine chord `chord` (its note `chordNote`): types 128 to
// 134 take that note's accidental, 144 to 159 the chord's expression numbered by the note's
// current mark count. False, with nothing added, for other types, a note holding 10 marks or a
// chord without that object.
bool addVendrelAppenditureToNotes(int type, note* notes, int i, const MScriptChord* chord,
                                  int chordNote);

// Turns each invisible cross-staff copy of an engine note (special 4) into a rest symbol on its
// stave and removes the note; the symbols are sorted afterwards.
void activateCrossStaffInvisibleRests(const stave* staves, int32_t nStaves, int first,
                                      note* notes, int32_t& nNotes, symbol* symbols,
                                      int32_t& nSymbols);

// Whether a stave line runs through the middle, along the top or along the bottom of the head
// window of index k on stave s.
bool lineThroughNotePos(int k, const stave& s);
bool lineAboveNotePos(int k, const stave& s);
bool lineBelowNotePos(int k, const stave& s);

// Among notes from..to-1 that are small, live (dodgy <= 5) and sure (trust > 99), the smallest
// left - SlightShift whose left + SlightShift lies right of x; raises x to it (never lowers it).
// False when there is none.
bool moveXToNextVendrelSmallhead(const note* notes, int32_t count, int from, int to, int& x);
// For a column of n + 1 stacked items (y values ys[0..n], note indices, below 0 for none) removes
// every note indexed after the first widest gap between neighbours, lowering later indices as
// records move. Nothing happens when n is 0.
void setLedgerLimit(note* notes, int32_t& count, const int* ys, int* indices, int n);
