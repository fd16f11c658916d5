// The rhythm of a manuscript score: the time signature in force in every bar (the opening one
// guessed when the score shows none), each bar's actual length (shorter for a partial bar,
// longer for a multi-bar rest), the start time, voice and time column of every chord, the time
// columns of clefs, key and time signatures, grace notes and closing barlines, and whether each
// bar's voices add up. The work within one bar is vendreltv.h's; this module runs it bar by bar
// and carries its results back into the score.
//
// A stave bar of more than 100 chords that are not grace chords gives its first 100 to the
// analysis; the others keep unknown times and no voice.
#pragma once

#include "mscrptio.h"

// Modes: 0 no triplet search, 1 look for triplets, 2 look for triplets and treat chords marked
// 2/3 as untupletted.
void timevoic_doscore(MScriptScore* score, int mode);
// Bar times for the whole score, then every bar of pages from .. to - 1.
void timevoic_dopages(MScriptScore* score, int from, int to, int mode);
// Reassigns bar times and reruns from that bar to the end of the score, the triplet search set
// by the mode and the other settings as the last timevoic_dopages left them (all off before).
void timevoic_updatefrombar(MScriptScore* score, int page, int system, int bar, int mode);
// Reassigns bar times and reruns one bar number of one system without triplet search.
void timevoic_updatebar(MScriptScore* score, int page, int system, int bar);

// The opening time signature found by the last bar-time assignment, and whether the score
// printed it.
struct timevoic_timesig {
  int top;
  int bottom;
  bool read;
};
timevoic_timesig timevoic_getinitialtsig();

// The bar's closing barline is not a plain "Single" one, or the bar starts after a barline that
// is not (always for the first bar of the score).
bool timevoic_barmaybepartial(const MScriptScore* score, int page, int system, int bar);
// Nothing to free.
void timevoic_tidyup();
