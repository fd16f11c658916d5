// Voice assignment within one measure (one stave's bar) or a grand-staff pair of measures: which
// stems sound together, how they form voices that fill the bar, the start time, voice and time
// column of every stem, stem directions for stemless chords and triplets. Also the likely length
// of a measure when no time signature is known, and of a partial bar.
//
// The caller (timevoic.h) fills one stem record per chord that is not a grace chord, in bar
// order; these functions fill the start time, voice and time index of each and may change its
// duration (a whole-bar rest), tuplet id and transform (triplets) and stem direction (a chord
// without a real stem). Working state is global: one call at a time.
#pragma once

#include "vendrel_types.h"

inline constexpr int vendreltv_maxstems = 100;       // stems of one measure record
inline constexpr int vendreltv_maxheads = 6;         // heads kept per stem
inline constexpr int vendreltv_maxatomstems = 40;    // stems of one beamed group that are placed
inline constexpr int vendreltv_maxatoms = 2 * vendreltv_maxstems;  // two full measures

struct vendreltv_stem {
  unsigned char rest;
  int timeindex;  // the stem's time column, -1 until set
  int stemstep;   // staff step of the stem's free end (the centre of a rest): 4 - its note position
  int column;     // stem column, output units
  int beamid;
  int nofheads;   // 0 .. 6
  int headsteps[vendreltv_maxheads];  // 4 - note position, highest first
  niffrat duration;                   // untupletted
  int tupletid;                       // -1 when none
  niffrat tuplettransform;            // 1/1 outside tuplets
  int stemdir;                        // 0 no real stem, 1 up, -1 down
  niffrat starttime;                  // unknown until set
  int voice;                          // -1 until set
  unsigned char likelytriplet;
  int measure;  // 0 the upper measure, 1 the lower
};

struct vendreltv_measure {
  int count;
  vendreltv_stem* stems;
};

// The analysis switches.
enum vendreltv_flag : int {
  vendreltv_triplets = 1,       // look for triplets
  vendreltv_partialvoices = 2,  // voices that do not fill the bar may be made
  vendreltv_optimistic = 4,     // keep placing unclear atoms while one fits
  vendreltv_overspill = 8,      // an unclear atom may end after the bar's end
};

// Assigns times and voices within one measure of the given duration. Returns nonzero (nothing
// assigned) for a missing measure, a negative count or no stem storage; a count above 100 is
// taken as 100.
int vendreltv_dosinglemeasure(vendreltv_measure* measure, niffrat duration, int voicelimit, int flags);
// The same over a grand-staff pair; voices of the upper measure are numbered from 0, of the
// lower from 4. Always returns 0.
int vendreltv_dograndstaffmeasure(vendreltv_measure* upper, vendreltv_measure* lower, niffrat duration,
                                  int voicelimit, int flags);
// The measure's likely duration when no time signature is known; false (out untouched) for an
// invalid measure.
bool vendreltv_guessmeasureduration(vendreltv_measure* measure, niffrat* out);
// The likely length of a partial bar, at most the nominal time.
bool vendreltv_guesspartialtime(vendreltv_measure* measure, niffrat nominal, niffrat* out);
bool vendreltv_gs_guesspartialtime(vendreltv_measure* upper, vendreltv_measure* lower, niffrat nominal,
                                   niffrat* out);
// Nothing to free.
void vendreltv_tidyup();
