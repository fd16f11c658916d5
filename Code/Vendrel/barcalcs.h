// Bars from barlines: the step of a page read that turns the recognised objects that survived
// ambiguity resolution into the bars of the manuscript model. Per system it gathers the barline
// sets of every stave, agrees the system's bars (and each bar's barline type) across its staves,
// invents a closing barline where the system runs on past its last one, and fills each stave's
// bars with their chords (barchords.h), tuplets (tuplets.h), clefs, key and time signatures.
//
// Distances are image pixels; n spacings are n hundred percent of the page's dominant stave
// spacing (findscal_percent). Runs after mscript_makeemptyscore and mscript_addpage.
#pragma once

#include <cstdint>

#include "mscript.h"

// Most staves one system may hold.
inline constexpr int barcalcs_maxstaves = 65;
// Most lines one barline set holds; a fifth close line is dropped.
inline constexpr int barcalcs_maxlinesinset = 4;

// One barline set: up to four close barlines on one stave. Each line: the image column where it
// crosses the stave's middle line, its width (1/1024 pixel) and whether it is thick (the barline
// finder does not take it for a possible thin bar).
struct barlineset {
  int noflines;
  struct {
    int column;
    int width;
    std::uint8_t thick;
  } lines[barcalcs_maxlinesinset];
};

// Working state of the system being processed (freed at the end of each system).
// Per stave of the system: its barline sets.
extern int nofbarsinstave[barcalcs_maxstaves];
extern barlineset* barsinstave[barcalcs_maxstaves];
// The system's agreed bars: the reference stave's set with its columns measured from the stave's
// left end, the barline prepared for the model, and per stave the barline's left and right image
// columns (barcalcs_maxstaves pairs per bar).
extern barlineset* systembarsets;
extern MScriptBarline* systemmscriptbarlines;
extern int* origbarlineposnsforsystem;
extern int systembars;

// Builds every bar of the page into the manuscript model.
void barcalcs_interp();
// Frees whatever working arrays are left (after a cancelled read) and clears the counters of the
// bar, chord and tuplet building.
void barcalcs_tidyup();

// ---- Steps, offered for checks ----
// The barline sets of page-wide stave s from the system's barlines (left to right).
void findbarsinstave(int s, const int* barlines, int nofbarlines, int place);
// The reference stave of the system (its place in the system): the one with most sets nearest
// the middle stave, the upper one on a tie.
int barcalcs_referencestave(int nofstaves);
// Agrees the system's bars from the reference stave's sets.
void barsfrombarlines(int system, int reference);
// The barline type of a set on page-wide stave s, from repeat dots beside it and its lines.
int typeofbarline(int s, const barlineset& set);
// The mean stave length of the system, and whether the system needs a closing barline invented.
int barcalcs_systemlength(int system);
bool systemneedsfinalbarinventing(int system);
// Builds the bars of one stave of the system.
void analysebarsinstave(int system, int place, bool invent);
// Fills the stave's last bar between columns x0 and x1 of page-wide stave s.
void lookinbar(int x0, int x1, int system, int place);
// Adds the clefs, key and time signatures of the bar between x0 and x1 whose centres lie in the
// band of rows (top, bottom), from the bar's chords.
void addkeytimeclefs(int x0, int x1, int top, int bottom, int system, int place);
