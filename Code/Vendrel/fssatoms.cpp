// The atom store of fixed-size symbol recognition and its line-and-head pairs.
#include "fssatoms.h"

#include "concmpts.h"
#include "environ.h"
#include "heapmem.h"
#include "sort.h"

namespace {

// Keeps a page's atoms and atom pairs in two growing arrays on the engine heap. Atoms come in from
// the connected components or from line-and-head pixels and are read back by index as copies,
// shapes or boxes that share the atom's bits. Pairs are appended unsorted, and the first lookup
// after an addition sorts them for binary search. An atom's index is its place in the array and
// holds until the tidy-up, which releases atoms and pairs together.
constexpr int atomgrowth = 1000;
constexpr int pairgrowth = 1000;

fssatom* fssatoms = nullptr;
int noffssatoms = 0;
int noffssatomstheresroomfor = 0;

lnhpair* lnhpairinfo = nullptr;
int noflnhpairs = 0;
int noflnhpairstheresroomfor = 0;
bool lnhpairinfosorted = false;

// Growing may move the array, so hold on to the returned index, not to a reference, across an
// append. The index field passed in is overwritten with the atom's real place.
int appendatom(const fssatom& a) {
  heapmem_grow(&fssatoms, noffssatoms, &noffssatomstheresroomfor, atomgrowth);
  const int k = noffssatoms++;
  fssatoms[k] = a;
  fssatoms[k].index = k;
  return k;
}

const fssatom& atom(int i) {
  KT_INSIST(i >= 0 && i < noffssatoms);
  return fssatoms[i];
}

int comparepairs(const void* a, const void* b) {
  const auto* p = static_cast<const lnhpair*>(a);
  const auto* q = static_cast<const lnhpair*>(b);
  if (p->first != q->first) return p->first < q->first ? -1 : 1;
  if (p->second != q->second) return p->second < q->second ? -1 : 1;
  return 0;
}

// The pair (first, second), or null.
const lnhpair* findpair(int first, int second) {
  // Sorting waits for a lookup, so a run of additions costs one sort. With no pairs, hi starts at
  // -1 and the result is null.
  if (!lnhpairinfosorted) {
    qksort(lnhpairinfo, noflnhpairs, sizeof(lnhpair), comparepairs);
    lnhpairinfosorted = true;
  }
  int lo = 0;
  int hi = noflnhpairs - 1;
  const lnhpair key{first, second, 0};
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = comparepairs(&lnhpairinfo[mid], &key);
    if (c == 0) return &lnhpairinfo[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

}  // namespace

void fssatoms_addconncmpts() {
  const int n = concmpts_nofshapes();
  for (int k = 0; k < n; ++k) {
    const bsshape s = concmpts_getshape(k);
    appendatom(fssatom{s.top, s.left, s.height, s.width, s.bits, s.mergedinto, s.index, -1, 0, 0});
  }
  // The atoms now hold the components' bit pointers, so only the array may go; freeing the images
  // as well would leave those pointers dangling.
  concmpts_killarrayleavingimages();
}

int fssatoms_makefromlnhbss(int top, int left, int height, int width, std::uint32_t* bits, int word5, int word6,
                            int cost, int kind) {
  KT_INSIST(kind == 1 || kind == 2);
  return appendatom(fssatom{top, left, height, width, bits, word5, word6, cost, kind, 0});
}

void fssatoms_addlnhpair(int first, int second, int cost) {
  heapmem_grow(&lnhpairinfo, noflnhpairs, &noflnhpairstheresroomfor, pairgrowth);
  lnhpairinfo[noflnhpairs++] = lnhpair{first, second, cost};
  lnhpairinfosorted = false;
}

bool fssatoms_islnhpair(int first, int second) { return findpair(first, second) != nullptr; }

int fssatoms_getlnhpaircost(int first, int second) {
  const lnhpair* p = findpair(first, second);
  KT_INSIST(p != nullptr);
  return p->cost;
}

int fssatoms_nofatoms() { return noffssatoms; }

fssatom fssatoms_getatom(int i) { return atom(i); }

bsshape fssatoms_getshape(int i) {
  const fssatom& a = atom(i);
  return bsshape{a.top, a.left, a.height, a.width, a.bits, a.word5, a.word6};
}

geombox fssatoms_getbbox(int i) {
  const fssatom& a = atom(i);
  return geombox{a.left, a.top, a.left + a.width, a.top + a.height};
}

bool fssatoms_issinglelnh(int i) { return atom(i).kind == 1; }

void fssatoms_tidyup() {
  // The bits go first, while the array holding their pointers still exists.
  for (int k = 0; k < noffssatoms; ++k) heapmem_free(&fssatoms[k].bits);
  heapmem_free(&fssatoms);
  noffssatoms = 0;
  noffssatomstheresroomfor = 0;
  heapmem_free(&lnhpairinfo);
  noflnhpairs = 0;
  noflnhpairstheresroomfor = 0;
  lnhpairinfosorted = false;
}
