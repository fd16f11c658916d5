// Symbols in stave channels: clefs, key signatures, time signatures (digit runs, common and cut
// time), barlines, rests and multirests.
#pragma once

#include "assembly/ChannelWriter.h"

// Writes symbol `symbolIndex` (and, for a time-signature digit, the digits that follow it) into
// the current channel. Every symbol taken is marked written, whether an object came of it or not.
bool writeSymbol(GroupConversion& g, int symbolIndex);

// The denominator code of a denominator (1 -> 7, 2 -> 6 ... 128 -> 0), -1 for other values.
int denominatorCode(int denominator);
// The numerator and denominator a run of upper and lower digits gives: the longest, then
// leftmost, run of consecutive digits whose value is allowed. False when either has none.
bool timeSignatureFromDigits(const int* upper, int nUpper, const int* lower, int nLower,
                             int& numerator, int& denominator);
// The time signature of the last live time-signature record of stave slot `slot` that starts
// before x (common time 4/4, cut time 2/2, digits as written). False when there is none or its
// digits give no signature.
bool timeSignatureBefore(symbol* symbols, int nSymbols, int slot, int x, int& numerator,
                         int& denominator);
