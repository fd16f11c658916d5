// Atoms of fixed-size symbols: the pieces of ink the symbol recogniser builds symbols from. Every
// connected component left after the stave lines are erased is an atom, and so are the pixels of
// line-and-head objects (stems, heads, slurs, barlines) that were erased from the page while their
// reading is in doubt. Two atoms that together make one line-and-head reading (a head and its
// stem, or the two halves of a split head) are registered as a pair with the cost the pair
// competes with.
//
// Atoms and pairs live for one page; fssatoms_tidyup frees them. An atom index outside
// 0 .. count - 1 breaks an engine check.
#pragma once

#include <cstdint>

#include "bitstrea.h"
#include "geometry.h"

struct fssatom {
  int top;
  int left;
  int height;
  int width;
  std::uint32_t* bits;  // height x width bits, row-major; owned by the atom (engine heap)
  int word5;  // component: its merged-into word; line-and-head atom: the object's type
  int word6;  // component: its own index; line-and-head atom: the object's index
  int cost;   // -1 for a component, the object's comparable cost, or 50000 for a pair member
  int kind;   // 0 component, 1 pixels of one line-and-head object, 2 one atom of a pair
  int index;  // own index
};

struct lnhpair {
  int first;
  int second;
  int cost;
};

// Appends one atom per connected component (kind 0, cost -1) and frees the component array,
// leaving the bit streams to the atoms.
void fssatoms_addconncmpts();
// Appends an atom made from a line-and-head object's erased pixels (the atom takes over bits);
// returns its index.
int fssatoms_makefromlnhbss(int top, int left, int height, int width, std::uint32_t* bits, int word5, int word6,
                            int cost, int kind);
// Registers (first, second) as a pair with its cost.
void fssatoms_addlnhpair(int first, int second, int cost);
// Looks the pair up in the order given; (b, a) is not the pair (a, b). A cost lookup of a pair
// that is not registered breaks an engine check.
bool fssatoms_islnhpair(int first, int second);
int fssatoms_getlnhpaircost(int first, int second);

int fssatoms_nofatoms();
fssatom fssatoms_getatom(int i);
// Box, bits and words 5 and 6 as a bit-stream shape (the bits stay the atom's).
bsshape fssatoms_getshape(int i);
// (left, top, left + width, top + height).
geombox fssatoms_getbbox(int i);
// True for the pixels of one line-and-head object (kind 1).
bool fssatoms_issinglelnh(int i);

// Frees every atom's bits, the atoms and the pairs.
void fssatoms_tidyup();
