// Tuplet-bracket finder: a thin straight line, level or gently sloped, with a short hook bent
// towards the notes at one or both ends, among the connected components of the stave-erased
// page (run right after concmpts_findall).
#pragma once

#include <cstdint>

#include "bitstrea.h"

// At most this many brackets are held per page; later components are not tested.
inline constexpr int findtupb_maxbrackets = 200;

struct tupletbracketrec {
  int leftrow;      // row of the bracket line at the left end
  int leftcol;      // the component's left column
  int rightrow;     // row of the bracket line at the right end
  int rightcol;     // the component's left column + width (exclusive)
  std::uint8_t hooksup;    // 1: the line is the bottom of the shape, hooks point up (notes above)
  std::uint8_t lefthook;   // a hook at the left end
  std::uint8_t righthook;  // a hook at the right end
};

// Resets the count and tests components while fewer than 200 brackets are held; returns the
// number of components.
int findtupb_find();

int findtupb_noftupletbrackets();
tupletbracketrec findtupb_gettupletbracket(int i);

// Tests one component; on success appends its record (the caller checks the room) and returns
// true.
bool checkfortupletbracket(const bsshape* shape);

// Clears the records and the count.
void findtupb_tidyup();
