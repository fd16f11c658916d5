// Word shapes of a text line: every run of 1 to 31 consecutive letters of a letter path is a
// possible word with its box and costs, and the K cheapest ways to group the letters into words.
#pragma once

#include "segpaths.h"

inline constexpr int wordseg_maxspan = 31;    // letters per word
inline constexpr int wordseg_maxsteps = 100;  // words per line

// Groups the letters of letterpath into words (up to K paths into set), with the line's en
// width from the position model (which must be ready).
void wordseg_findbest(resegpathset* set, const resegpath* letterpath, int K);
// The same with the en width given.
void wordseg_findbestforenwidth(resegpathset* set, const resegpath* letterpath, int K, int enwidth);

// The word cost tables for an en width: gap widths {0, enw / 3, (enw + enw / 3) / 2, enw,
// 3 enw / 2, 2 enw} with enw = max(6, enwidth).
void setupwordgapcutcosts(int enwidth);
// Cost of ending a word before a gap of g pixels, and of keeping the gap inside a word.
int wordcutcost(int g);
int wordgapcost(int g);
// Width (and lowness) cost of a word box, scale in 1/1024 per pixel.
int wordwidthcost(int width, int height, int scale);

// The word cut and gap costs of a fragment's gapsize under the last tables set up.
int wordseg_cutcost(int fragment);
int wordseg_gapcost(int fragment);

// Frees wdshapes.
void wordseg_tidyup();
