// Spelled words of a text line: the chosen spelling of a run of letters with its costs.
#pragma once

#include <cstdint>

inline constexpr int spelledword_maxletters = 33;
inline constexpr int spelledword_maxtext = 31;

struct spelledword {
  std::int16_t bounds[spelledword_maxletters + 1];  // fragment boundaries of its letters
  int segcost;     // segmentation cost
  int recogcost;   // recognition cost
  int unused;
  int spellcost;   // spelling cost of the text
  int badsegcost;  // -1024 * ln(probability that the word is well segmented)
  int nletters;
  char text[36];   // NUL-terminated, at most 31 characters
};

#include "lettersg.h"
#include "segpaths.h"

// Beam entries of the spelling search: a string and its summed letter cost; the cost
// segpaths_endcost ends a beam.
inline constexpr int segspell_maxbeam = 100;
struct segspell_beamentry {
  char text[32];
  int cost;
};

// The spelled words of the line being read, one per word (filled by the line reader).
inline constexpr int segspell_maxwords = 100;
extern spelledword spelledwords[segspell_maxwords];

// Whether a string looks like a word (or a number) to the letter-by-letter state machine.
bool wordlookslikely(const char* text);
// Spells letters first .. end - 1 of path into word with a beam of at most beam strings, and
// works out its spelling, bad-segmentation and recognition costs.
void segspell_probbadseg(const resegpath* path, int first, int end, int beam, spelledword* word, int kind);
// Whether interpretation a of a word scores better than b (needs the line's en width).
bool firstwordinterpbest(const spelledword* a, const spelledword* b);
// Re-segments the fragments of a badly segmented word in up to three passes of k-best letter
// paths and puts the best interpretation found into word. set must hold at least 80 paths of at
// least 31 steps (else an engine check breaks). The retry stops early on a good word and when
// the candidate list table is full.
void badwords_retry(resegpathset* set, spelledword* word, segcostfunction widthcost, segcostfunction cutcost,
                    segcostfunction gapcost, int relscale, int kind);
void badwords_tidyup();

// Counters of the last retry, for checks: paths spelled, lists classified, passes run.
int badwords_pathstried();
int badwords_extrarecogs();
