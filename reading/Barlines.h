// Barlines, multirests and long rests: the column scan that finds the barlines of one stave and
// names their kind from the widths of their strokes, and the passes that, once a whole stave
// group has been read, reconcile barlines, clefs, key and time signatures, multirests and long
// rests across the staves of the group. All of them work on the page's symbol and note arrays;
// records are added through the symbol store (reading/SymbolStore.h).
#pragma once
#include <cstdint>
#include <functional>

#include "records/ReadingRecords.h"

// Barline codes made here (the kSym... barline codes of records/ReadingRecords.h): 48 single,
// 50 start repeat, 51 end repeat, 52 two thick strokes, 54 double or one thick stroke, 55 final,
// 57 the join of a stave assembled from two halves.

// Scans stave k column by column from left to right and stores the barlines found (certainty
// 100). With `engineBarlines` set, single barlines are left to the engine and only repeat and
// double barlines that the engine also has are stored. False only when reading was cancelled.
bool FindBarlines(const uint8_t* bitmap, int rowBytes, const stave* staves, int nStaves, int k,
                  symbol* symbols, int32_t& nSymbols, int staveInGroup, bool engineBarlines);

// The code of a two-stroke barline at x with stroke widths w1 and w2 on stave k: 55 or 51 when
// the second stroke is much the wider (55 at the right end of the page's last stave), 50 when the
// first is, else 54.
int barlineType(int x, float fs, int w1, int w2, const stave* staves, int nStaves, int k);

// Deletes a lone note or crotchet rest inside a multirest, and the semibreves that straddle the
// gap between two adjacent four-bar blocks.
void removeNotesOverlappingMultirests(note* notes, int32_t& nNotes, symbol* symbols,
                                      int32_t& nSymbols);

// Reconciles the symbols of the stave group starting at stave `first`: joins of stave halves,
// missing clefs, key and time signatures agreed across the staves, agreed barlines, time-signature
// digits kept together, overlaps of notes and marks with them, and one-bar rests in empty bars.
// A failed allocation reports message 458 and leaves the arrays as they were at that point.
void sortoutBarlines(uint8_t* bitmap, int rowWordsMinus1, symbol* symbols, int32_t& nSymbols,
                     stave* staves, int first, int32_t& nStaves, note* notes, int32_t& nNotes);

// The length of a bar of the time signature in force at x on stave slot `slot`, in ticks (1024
// to a semibreve); 0 when no time signature is known there.
using BarTicksAt = std::function<int(int slot, int x)>;

// Turns breve rests and four-bar blocks (with the long rests that follow them) and whole-bar
// minim and semibreve rests into multirests, deletes multi-bar rests that do not stand alone in
// their bars, and agrees multirests across the group starting at stave `first`. A breve rest
// stands for two bars and a four-bar block for four, except where `barTicksAt` gives a bar that
// holds the rest's whole length (a breve rest in 4/2): there the rest is one bar.
void convertLongRests(stave* staves, int first, int32_t& nStaves, symbol* symbols,
                      int32_t& nSymbols, note* notes, int32_t& nNotes,
                      const BarTicksAt& barTicksAt = {});

// Whether a live note (doubt level at most 5) of stave slot `slot` lies wholly between x0 and x1.
bool noteBetween(const note* notes, int nNotes, int slot, int x0, int x1);

// Scans stave k along its middle line for multirest bars and four-bar blocks and stores them.
// Always true. No reading step runs it.
bool FindMultirests(const uint8_t* bitmap, int rowBytes, const stave* staves, int nStaves, int k,
                    symbol* symbols, int32_t& nSymbols, int staveInGroup);
