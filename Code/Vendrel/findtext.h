// The page's text lines: lyric lines and stave-text lines (chord symbols and short texts), each
// with its words. Text-line finding fills the two tables once per page; ambiguity resolution may
// remove words (their text is emptied, the word keeps its place), and the placement of texts reads
// what is left.
//
// A word is named by its word index: line number x 1000 + word number. Every accessor checks its
// line or word (one out of range breaks an engine check).
#pragma once

#include <cstdint>

#include "geometry.h"

struct textword {
  int box[4];     // left, top, right, bottom (image pixels)
  int cost;
  char text[32];  // at most 31 characters and a NUL; empty once the word is removed
};

struct textline {
  int botlft[2];  // (row, column) where the first word's baseline meets its left edge
  int botrgt[2];  // (row, column) where the last word's baseline meets its right edge
  int height;     // letter height in pixels
  int style;      // 0..11
  std::uint32_t type;  // stave-text lines: 0 ordinary text, 1 chord symbol; lyric lines: 2
  int nofwords;
  textword* words;  // owned by the line (engine heap)
};

extern textline* lyriclines;
extern int noflyriclines;
extern textline* stavetextlines;
extern int nofstavetextlines;
extern int nofstavetextlinestheresroomfor;

// Finds and reads the page's text into the two tables: lyric lines under (or, by option, over)
// the staves, chord-symbol lines split into one stave-text line per chord, and short stave-text
// lines anywhere on the page. Needs the staves, the skew and the components of the page as it is
// (origccs_findccs) and a started OCR (ocrtext_init); the OCR is tidied up at the end. Runs once
// per page: lines left from before break an engine check.
void findtext_find(bool readlyrics, bool readstavetext);

// Appends a line of at most 999 words to a table, taking over its word array; returns the line's
// number. Text-line finding stores its lines through these.
int findtext_addlyricline(const textline& line);
int findtext_addstavetextline(const textline& line);

// Makes room for at least n lines in a table; a stave-text table then takes no more than its room.
void findtext_reservelyriclines(int n);
void findtext_reservestavetextlines(int n);

// Frees both tables with their words, and the work data of text-line finding, and zeroes the
// counts.
void findtext_tidyup();

int findtext_noflyriclines();
int findtext_nofstavetextlines();
geompoint findtext_lyriclinebotlft(int line);  // (row, column) as (p1, p2)
geompoint findtext_lyriclinebotrgt(int line);
geompoint findtext_stavetextlinebotlft(int line);
geompoint findtext_stavetextlinebotrgt(int line);
// The letter height x 1741 (a size in 1/1024 pixel).
int findtext_lyriclinepointsize(int line);
int findtext_stavetextlinepointsize(int line);
int findtext_lyriclinestyle(int line);
int findtext_stavetextlinestyle(int line);
int findtext_stavetextlinetype(int line);
int findtext_lyriclinenwords(int line);
int findtext_stavetextlinenwords(int line);
int findtext_wordindex(int line, int word);
int findtext_linefromwordindex(int index);
const char* findtext_lyricwordtext(int index);
const char* findtext_stavetextwordtext(int index);
// (left + right) / 2 of the word's box.
int findtext_lyricwordcentre(int index);
int findtext_stavetextwordcentre(int index);
geombox findtext_lyricwordbbox(int index);
geombox findtext_stavetextwordbbox(int index);
int findtext_lyricwordcost(int index);
int findtext_stavetextwordcost(int index);
// Empties the word's text; its box and cost stay.
void findtext_removelyricword(int index);
void findtext_removestavetextword(int index);
