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
