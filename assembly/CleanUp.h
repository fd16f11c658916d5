// Clean-up rules run on a stave group's objects before it is converted: doubtful double readings
// of the same ink are removed and unfinished objects completed.
#pragma once
#include <atomic>
#include <cstdint>

#include "assembly/StaveGroup.h"

// The page that was current when the read began; -1 while no read has recorded it, when the
// score's current page is taken instead.
inline std::atomic<int32_t> readStartPage{-1};

// Letters that look like digits become the digits (B 8, O o 0, S s 5, Z z 2, q 9), in place.
void LettToNum(char16_t* s);
// Copies src to dst without control codes (below 32, 127 to 159) and terminates dst; src and dst
// may be one buffer.
void stripControlCodes(const char16_t* src, char16_t* dst);

// Heads read twice, once for each of two neighbouring staves: the doubtful reading goes; with
// `flag` the stems decide first.
void removeDoubleNotes(note* notes, int32_t* nNotes, stave* staves, int nStaves, int first, bool flag);
// Barlines that are the stems of notes are removed.
void removeBarlineNoteOverlaps(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                               stave* staves, int nStaves, int first);
// Objects of the group that overlap: of each set of competitors the more doubtful go. The kinds
// are 1 symbol, 2 head, 3 stem, 4 note without a box, 5 augmentation dots, 6 mark of a note
// (numbered across all notes in note order).
void removeObjectOverlaps(stave* staves, int nStaves, note* notes, int32_t* nNotes,
                          symbol* symbols, int32_t* nSymbols, int first);
int getNumofObjects(const note* notes, const int32_t* nNotes, const int32_t* nSymbols, int kind);
int getStaveNum(const note* notes, int nNotes, const symbol* symbols, int kind, int index);
bool compatibleStaves(const note* notes, int nNotes, const symbol* symbols, int kindA, int indexA,
                      int kindB, int indexB);
// The object's box; -65536 for all four when it has none.
void getObjectCoords(const note* notes, int nNotes, const symbol* symbols, const stave* staves,
                     int nStaves, int first, int kind, int index, int& x0, int& x1, int& y0, int& y1);
int getDodgyofObject(const note* notes, const int32_t* nNotes, const symbol* symbols,
                     const int32_t* nSymbols, const stave* staves, int nStaves, int first, int kind,
                     int index);
bool ObjectsOverlap(const note* notes, int nNotes, const symbol* symbols, const stave* staves,
                    int nStaves, int first, int kindA, int indexA, int kindB, int indexB);
// Rests that notes pass through are removed, unless two crossing crotchets make the rest a
// second voice's.
void removeBadCrotchets(note* notes, int32_t* nNotes, symbol* symbols, int32_t* nSymbols,
                        stave* staves, int nStaves, int first);
// Small heads inside symbols are removed.
void removeSmallNotesOverlappingSymbols(note* notes, int32_t* nNotes, symbol* symbols,
                                        int32_t* nSymbols, stave* staves, int nStaves, int first);
// Multirests whose bar count was not read take it from a number text above them, else 10.
void SetMultirestValues(stave* staves, int nStaves, int first, symbol* symbols, int32_t* nSymbols,
                        text16* texts16, int32_t* nTexts16);
// Slurs above the titles or below the copyright lines are dropped.
void deleteStrangeSlurs(slurtie* slurs, int32_t* nSlurs, text16* texts16, int32_t* nTexts16,
                        text256* texts256, int32_t* nTexts256);
// Rests that sound with heads or earlier rests get the same-time flag and move right of them.
void setSymbolSameTimeFlags(symbol* symbols, int32_t* nSymbols, note* notes, int32_t* nNotes);
// The first group of a score's first page without a tempo text gets a default metronome mark.
void addDefaultMetronomeMark(stave* staves, int first, int nStaves, note* notes, int nNotes,
                             symbol* symbols, int nSymbols, text16* texts16, int32_t* nTexts16,
                             text256* texts256, int32_t* nTexts256);
// Removes stave i, moving the later ones down.
void removeStave(stave* staves, int32_t* nStaves, int i);
