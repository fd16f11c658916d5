// Placement of slurs and texts: after the bars are built, the remaining recognised objects are
// hung on staves of the manuscript model: slurs, lyrics, stave texts, dynamics (marks and
// hairpins), flow controls (coda, segno, endings) and floating symbols (pedal marks and
// ornaments). Each step decides which stave an object belongs to, or drops it, and stores it
// through the model's builders. The pipeline runs them in the order they are declared here.
//
// Distances are image pixels and percentages are of the page's dominant stave spacing. Staves
// are page-wide stave numbers; the stave above a point is the last one whose middle line (at the
// point's column) lies above it, the stave below it the next one.
#pragma once

void slurtext_interpretslurs();
// Returns the number of lyric lines read from the text-line tables.
int slurtext_interplyrics();
void slurtext_interpstavetext();
void slurtext_interpdynamics();
void slurtext_interpflowcontrol();
void slurtext_interpfloatingsymbols();
// Nothing is kept between pages; does nothing.
void slurtext_tidyup();

// The stave choices, offered for checks; -1 when there is none.
// The stave of a lyric line whose baseline midpoint is (row, col): the stave above, or with
// the lyric-position option 1 the stave below.
int lyricstave(int row, int col, int lyricsposn);
// The stave of a stave text from its bottom points, text size (1/1024 pixel), type (0 text,
// 1 chord symbol), its left and right columns, and the chord-position option.
int staveforstavetext(const int botlft[2], const int botrgt[2], int height, int type, int leftcol,
                      int rightcol, int chordsposn);
// The stave of a dynamic mark or hairpin centred at (row, col).
int stavefordynamic(int row, int col);
// Combines two neighbouring dynamic marks (left one p, right one q, dynamic codes) into one
// code; -1 when the pair does not combine.
int combineddynamic(int p, int q);
