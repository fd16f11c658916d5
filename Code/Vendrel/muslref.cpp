/*
 * Loads two tables of learned patterns, music symbols and noteheads, and answers questions about
 * them by index: type, class, size limits and distance from a feature vector. Both tables are
 * module-wide arrays on the plain heap, filled by muslref_init and emptied by muslref_tidyup, and
 * lookups by index go through a range check first. The second half converts between symbol type
 * numbers, time-signature digits and short names; of these functions only the short-name lookup
 * consults a loaded table.
 */
#include "muslref.h"

#include <cstdio>
#include <cstring>

#include "config.h"
#include "edgefeat.h"
#include "environ.h"
#include "getfpath.h"
#include "ioutils.h"
#include "musfeat.h"
#include "sheapmem.h"

namespace {

// Owned here. Each array goes with the count below it: null and 0 while nothing is loaded.
fssrefpatt* fssrefpattsFM = nullptr;
int noffssrefpatts = 0;
nheadrefpatt* nheadrefpattsFM = nullptr;
int nofnheadrefpatts = 0;

// The most patterns a learned file may hold.
constexpr int maxpatts = 4096;
// 1 class + 1 header + 8 name + 1 type + 45 edge + 2 size + 4 limits = 62. The file's length is
// checked against this, so it must change together with readfsspatt.
constexpr long fsswords = 62;  // words per music-symbol pattern in the file
// 1 head type + 5 header + 45 edge = 51, matching what readnheadpatt reads.
constexpr long nhwords = 51;   // words per notehead pattern in the file

// The reads follow the file's word order, so they cannot be rearranged. The struct is cleared
// first, which also zeroes its unused bytes.
void readfsspatt(std::FILE* f, fssrefpatt* p) {
  std::memset(p, 0, sizeof *p);
  p->classcode = getfpath_fgetw(f);
  p->header2 = getfpath_fgetw(f);
  // The name bytes in file order: each word is read least significant byte first.
  for (int w = 0; w < 8; ++w) {
    std::uint32_t v = static_cast<std::uint32_t>(getfpath_fgetw(f));
    for (int b = 0; b < 4; ++b) p->name[4 * w + b] = static_cast<char>((v >> (8 * b)) & 255u);
  }
  // The type fills a whole word in the file, of which the low 16 bits are kept.
  p->fsstype = static_cast<std::uint16_t>(static_cast<std::uint32_t>(getfpath_fgetw(f)) & 0xFFFFu);
  getfpath_fgetwords(f, p->edgestats, 45);
  getfpath_fgetwords(f, p->sizestats, 2);
  p->minwidth = getfpath_fgetw(f);
  p->maxwidth = getfpath_fgetw(f);
  p->minheight = getfpath_fgetw(f);
  p->maxheight = getfpath_fgetw(f);
}

// Same scheme as readfsspatt; the head type keeps the low 8 bits of its word.
void readnheadpatt(std::FILE* f, nheadrefpatt* p) {
  std::memset(p, 0, sizeof *p);
  p->headtype = static_cast<std::uint8_t>(static_cast<std::uint32_t>(getfpath_fgetw(f)) & 255u);
  for (int& h : p->header) h = getfpath_fgetw(f);
  getfpath_fgetwords(f, p->edgestats, 45);
}

// Reads a learned file of patterns of recordwords words each into a new plain-heap array.
// The count must be 1..4096 and the file exactly as long as the count says; otherwise, and
// when the file cannot be opened, nothing is allocated and false is returned.
template <class P>
bool readpatterns(const filelocation* where, long recordwords, void (*readone)(std::FILE*, P*), P** array,
                  int* count) {
  std::FILE* f = getfpath_fopen(where, "rb");
  if (f == nullptr) return false;
  long size = ioutils_filesize(f);
  int n = getfpath_fgetw(f);
  // The count's range is tested before it is used in the product, which therefore stays small.
  // With 62-word records and n = 100 the file must be 4 + 100 x 248 = 24804 bytes long.
  if (n < 1 || n > maxpatts || size != 4 + static_cast<long>(n) * recordwords * 4) {
    std::fclose(f);
    return false;
  }
  // Should the plain heap's failure function unwind, the file is closed on the way out.
  struct closer {
    std::FILE* f;
    ~closer() { std::fclose(f); }
  } guard{f};
  if (!sheapmem_alloc(array, static_cast<std::size_t>(n) * sizeof(P), "learned patterns")) return false;
  for (int i = 0; i < n; ++i) readone(f, *array + i);
  *count = n;
  return true;
}

// Shared gate for the music-symbol queries: after muslref_tidyup the count is 0, so no index
// passes.
const fssrefpatt& mref(int i) {
  KT_INSIST(i >= 0 && i < noffssrefpatts);
  return fssrefpattsFM[i];
}

const nheadrefpatt& nhref(int i) {
  KT_INSIST(i >= 0 && i < nofnheadrefpatts);
  return nheadrefpattsFM[i];
}

// Eight name characters and a terminator.
char shortname[9];

}  // namespace

errortag muslref_init() {
  // Start-up tidies the engine first; anything still loaded is replaced.
  muslref_tidyup();
  bool old = config_recogoldesymbols();
  if (!readpatterns(getfpath_fsslearned(old), fsswords, readfsspatt, &fssrefpattsFM, &noffssrefpatts))
    return "Xrdomrdat";
  if (!readpatterns(getfpath_nhlearned(old), nhwords, readnheadpatt, &nheadrefpattsFM, &nofnheadrefpatts))
    return "Xrdomrdat";
  return nullptr;
}

void muslref_tidyup() {
  sheapmem_free(&fssrefpattsFM);
  noffssrefpatts = 0;
  sheapmem_free(&nheadrefpattsFM);
  nofnheadrefpatts = 0;
}

int muslref_nofmain() { return noffssrefpatts; }

int muslref_fsscodeofmref(int i) { return mref(i).fsstype; }

int muslref_classofmref(int i) { return mref(i).classcode; }

// Compares without dividing. Spacing in 1/1024 pixel times a percentage matches pixels times 1024
// x 100 = 102400. At a spacing of 20 pixels (20480) a minimum of 50 gives 1024000, exactly a width
// of 10, which passes because the limits are inclusive. The 64-bit products matter: width x 102400
// leaves the int range at 20972 pixels.
bool muslref_withinsizebounds(int width, int height, int spacing, int i) {
  const fssrefpatt& p = mref(i);
  long long sp = spacing;
  long long w = static_cast<long long>(width) * 102400;
  long long h = static_cast<long long>(height) * 102400;
  return sp * p.minwidth <= w && w <= sp * p.maxwidth && sp * p.minheight <= h && h <= sp * p.maxheight;
}

// Adds the distance over the 90 edge features to eight times the distance over the 4 size
// features, so a difference in size weighs more heavily.
int muslref_mainrefdist(const std::uint8_t* features, int i) {
  const fssrefpatt& p = mref(i);
  KT_INSIST(features != nullptr);
  return edgefeat_refdist(features, p.edgestats, edgefeat_mainlength) +
         8 * edgefeat_refdist(features + edgefeat_mainlength, p.sizestats, musfeat_length - edgefeat_mainlength);
}

int muslref_nofnhrefs() { return nofnheadrefpatts; }

int muslref_nheadrefdist(const std::uint8_t* features, int i) {
  const nheadrefpatt& p = nhref(i);
  KT_INSIST(features != nullptr);
  return edgefeat_refdist(features, p.edgestats, edgefeat_mainlength);
}

int muslref_nhtypeofnhref(int i) { return nhref(i).headtype; }

int muslref_categoryofnhref(int i) { return nhref(i).header[1]; }

// A loaded pattern's own name comes first, the first match winning. Otherwise the name is built
// from the number: 1042 gives "4/4", 502 gives "ksig2#" and 513 gives "ksig3b".
const char* muslref_shortnamefromfsstype(int type) {
  std::memset(shortname, 0, sizeof shortname);
  for (int i = 0; i < noffssrefpatts; ++i)
    if (fssrefpattsFM[i].fsstype == type) {
      // Copies 8 bytes into the cleared 9-byte buffer, so a name that uses all eight is still
      // terminated.
      std::memcpy(shortname, fssrefpattsFM[i].name, 8);
      return shortname;
    }
  if (type >= 1001 && type <= 1999)
    std::snprintf(shortname, sizeof shortname, "%d/%d", (type - 1000) / 10, 1 << ((type - 1000) % 10));
  else if (type >= 500 && type <= 507)
    std::snprintf(shortname, sizeof shortname, "ksig%d#", type - 500);
  else if (type >= 510 && type <= 517)
    std::snprintf(shortname, sizeof shortname, "ksig%db", type - 510);
  else
    std::snprintf(shortname, sizeof shortname, "??");
  return shortname;
}

// Codes are 400 plus the number shown, so the tops accepted are 2 to 7, 9 and 12.
bool muslref_symbolistoptimesig(int type) {
  switch (type) {
    case 402:
    case 403:
    case 404:
    case 405:
    case 406:
    case 407:
    case 409:
    case 412:
      return true;
    default:
      return false;
  }
}

bool muslref_symbolisbottimesig(int type) {
  return type == 402 || type == 404 || type == 408 || type == 416;
}

// Packs both digits into one type: 1000 + 10 x top + the power of two of the bottom. 406 over 408
// gives 1000 + 60 + 3 = 1063, which muslref_shortnamefromfsstype turns back into "6/8". The
// default case can only be 416, as the check above admits no other bottom.
int muslref_timesigtypefromtopbot(int top, int bottom) {
  KT_INSIST(muslref_symbolistoptimesig(top));
  KT_INSIST(muslref_symbolisbottimesig(bottom));
  int code = 0;
  switch (bottom) {
    case 402:
      code = 1;
      break;
    case 404:
      code = 2;
      break;
    case 408:
      code = 3;
      break;
    default:
      code = 4;
      break;
  }
  return 1000 + 10 * (top - 400) + code;
}
