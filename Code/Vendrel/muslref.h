// Learned reference patterns of music symbols and noteheads, loaded once at engine start-up from
// the engine folder's "Learned" files, with distance and size queries against them and the
// vocabulary of time-signature digits.
//
// File layouts (little-endian 32-bit words):
//   music symbols ("fssOLD" / "fssSTD"): N, then N times: class, second header word, 32 name bytes,
//     fsstype, 45 edge statistics words, 2 size statistics words, min width, max width,
//     min height, max height (percent of the stave spacing);
//   noteheads ("nhOLD" / "nhSTD"): N, then N times: head type, 5 header words (the second is the
//     category), 45 edge statistics words.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

struct fssrefpatt {
  int classcode;
  int header2;
  char name[32];  // the first 8 bytes are the short name
  std::uint16_t fsstype;
  std::uint8_t unused[2];
  std::int32_t edgestats[45];
  std::int32_t sizestats[2];
  int minwidth;
  int maxwidth;
  int minheight;
  int maxheight;
};
static_assert(sizeof(fssrefpatt) == 248, "music-symbol pattern is 248 bytes");

struct nheadrefpatt {
  std::uint8_t headtype;
  std::uint8_t unused[3];
  int header[5];  // header[1] is the category
  std::int32_t edgestats[45];
};
static_assert(sizeof(nheadrefpatt) == 204, "notehead pattern is 204 bytes");

// Loads both files (the pair chosen by the old-symbols configuration option). A missing,
// short or damaged file gives "Xrdomrdat".
errortag muslref_init();
void muslref_tidyup();

int muslref_nofmain();
int muslref_fsscodeofmref(int i);
int muslref_classofmref(int i);
// spacing in 1/1024 pixel; width and height in pixels.
bool muslref_withinsizebounds(int width, int height, int spacing, int i);
// features: a 94-byte music-symbol vector.
int muslref_mainrefdist(const std::uint8_t* features, int i);

int muslref_nofnhrefs();
// features: a 90-byte main vector.
int muslref_nheadrefdist(const std::uint8_t* features, int i);
int muslref_nhtypeofnhref(int i);
int muslref_categoryofnhref(int i);

// Text in a static 9-byte buffer, overwritten by the next call.
const char* muslref_shortnamefromfsstype(int type);

bool muslref_symbolistoptimesig(int type);
bool muslref_symbolisbottimesig(int type);
int muslref_timesigtypefromtopbot(int top, int bottom);
