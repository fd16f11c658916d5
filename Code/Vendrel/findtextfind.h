// Text-line finding on a page: the row histogram of text-like ink that shows where long lines
// (lyrics, chord symbols) have their baselines, the reading of each candidate row for the stave it
// belongs to, and the conversion of a line the letter OCR read into a line of the text tables.
// The driver, findtext_find, is declared with the tables in findtext.h.
//
// Rows of the histogram are deskewed page rows; distances are percentages of the page's dominant
// stave spacing (findskew.h).
#pragma once

#include <cstdint>
#include <vector>

#include "findtext.h"
#include "geometry.h"

struct readword;

// The work data of one page, kept from findtext_find to the tidy-up.
struct findtextwork {
  std::vector<int> verticaltexthisto;   // ink of text-like components per deskewed row
  std::vector<int> verttexthistomaxima; // the histogram's baseline maxima
  std::vector<int> verttextabotscores;  // baseline evidence of the short lines read as lyrics
  std::vector<int> longlinerposncands;  // rows of the long-line candidates, ascending
  std::vector<int> posstextshapelist;   // components chosen for one candidate
};
extern findtextwork findtextdata;
// Frees the work data of text-line finding and of the short lines.
void findtext_freework();

// Histogram steps. Adds the black pixels of every component that could be text or an extender
// (height at most 4 spacings, width at most 5, height at most 12 x width) to the row of its
// deskewed position.
void findtext_addcomponentink(std::vector<int>& histo);
// Smooths with a Gaussian of scale spacing / 12 (zero borders) and replaces every value but the
// last by itself minus the next one: rows where the ink ends stand out.
void findtext_baselineprofile(std::vector<int>& histo);
// The maxima: a value not smaller than every value within 125% before it and larger than every
// value within 125% after it; the others are 0.
std::vector<int> findtext_profilemaxima(const std::vector<int>& profile);
// Zeroes each maximum whose baseline evidence, summed over the rows within 75% of it, is at most
// 665.
void findtext_dropunsupportedmaxima(std::vector<int>& maxima, const std::vector<int>& abotscores);
// Rows 1 to length - 2 whose maximum exceeds 25% + 8.
std::vector<int> findtext_longlinecandidates(const std::vector<int>& maxima);

// The components (indices into the page's components) chosen for candidate row cand between
// its neighbours prev and next (-1 when missing) within columns [left, right).
std::vector<int> findtext_candidatecomponents(int prev, int cand, int next, int left, int right);

// A line the OCR read: where its image lies on the deskewed page, its letter height and words.
struct findtext_readview {
  int rowoffset, coloffset;
  int aBht;
  int nofwords;
  const readword* words;
};

// The text line of a read line with at least one word: bottom points and word boxes reskewed
// onto the page, the style, the words' table text and cost. The words are on the engine heap
// and belong to the line (the table takes them over; otherwise findtext_freeline).
textline readlinetotextline(const findtext_readview& r, std::uint32_t type);
void findtext_freeline(textline* line);

// Tests on a read line and its conversion. It collides with a stave when, with the stave above
// the midpoint of its bottom points, a word's letter top lies above that stave's bottom line or
// a word's baseline below the next stave's top line (the first stave's when none is above).
bool findtext_linecollideswithstave(const findtext_readview& r, const textline& line);
// Lyric-like text, a lyric-like position, no collision; a line below the last stave is refused
// while the lyric table is empty (unless lyrics are looked for above their stave).
bool findtext_lookslikelyricline(const findtext_readview& r, const textline& line);
// More than 2 chord symbols and no collision.
bool findtext_lookslikechordline(const findtext_readview& r, const textline& line);
// Stave text (findtextread.h) and no collision.
bool findtext_lookslikestavetext(const findtext_readview& r, const textline& line);

// Splits a chord line into stave-text lines of type 1, one per word, while the stave-text table
// has room; each gets the bottom points of the chord line's baseline at its word's columns.
void findtext_splitchordline(const textline& line);

// Gives every lyric line the mean of their heights weighted by their numbers of words.
void findtext_evenlyricheights();

// Finds and reads the long lines (lyric lines and chord-symbol lines) of the page.
void findreadlonglines(bool readlyrics, bool readstavetext);
