/*
 * Classifies each proposed letter once and answers later cost questions from the stored result. An
 * insert draws the letter's fragments into the shared image, has it classified, and files the list
 * under its fragment range. Queries look the list up, turn a candidate's raw distances into a
 * relative distance with the line's multiplier, and read a cost from a table. The multiplier must
 * be set after candlist_init, which resets it to 0, and a letter must be inserted before its
 * character costs are asked for. Lists stay owned by the table until candlist_tidyup frees them
 * all.
 */
#include "candlist.h"

#include <cstring>

#include "environ.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "posnscal.h"
#include "readline.h"
#include "tclassif.h"

// Holds only the latest letter: every image call overwrites the box and size, even one that
// returns false.
letterimage letterim{};

namespace {

// Lists are never removed singly, so a probe may stop at the first null slot without missing a key
// stored further on.
candlist* hashtable[candlist_hashsize] = {};
int nofcandlists = 0;
// While this is 0, every relative distance comes out as 0.
int rawtorelmul = 0;

// Cost and probability (of 1024) over relative distance.
constexpr int tablepoints = 14;
// The three tables are read by the same index: distance 9000, for instance, has cost 710 and
// probability 512 of 1024.
constexpr int reldists[tablepoints] = {0, 3000, 4500, 6000, 7500, 9000, 10500,
                                       12000, 13500, 15000, 18000, 24000, 36000, 72000};
constexpr int costtable[tablepoints] = {10, 46, 97, 199, 390, 710, 1178, 1775, 2460, 3197, 4736, 7877, 14178, 58289};
constexpr int probtable[tablepoints] = {1014, 979, 931, 843, 700, 512, 324, 181, 93, 45, 10, 0, 0, 0};

int slotof(int key) {
  // Linear probing: keys 314 and 1338 both start at slot 314, so the later one moves on to 315 if
  // that is free. The result is the key's own slot or the free slot where it belongs.
  int s = key % candlist_hashsize;
  for (int probes = 0; probes < candlist_hashsize; ++probes) {
    if (hashtable[s] == nullptr || hashtable[s]->key == key) return s;
    s = (s + 1) % candlist_hashsize;
  }
  return -1;
}

void letterrange(const resegpath* path, int i, int* first, int* end) {
  KT_INSIST(path != nullptr && i >= 0 && i <= path->nsteps);
  // The end of letter i is read from bounds[i + 1], so i = nsteps has no letter.
  KT_INSIST(i < path->nsteps);
  *first = path->bounds[i];
  *end = path->bounds[i + 1];
}

int indexofchar(const candlist* list, int c) {
  for (int j = 0; j < list->ncands; ++j)
    if ((list->ch[j] & 0xFF) == (c & 0xFF)) return j;
  return -1;
}

}  // namespace

// Different ranges get different keys as long as end stays within 0 .. 102.
int combinedfragcode(int first, int end) { return first * 103 + end; }

int candlist_init() {
  candlist_tidyup();
  return 0;
}

void candlist_setrawtorelmap(int m) {
  makeinrange(6, &m, 25);
  rawtorelmul = m;
}

int candlist_rawtorelmul() { return rawtorelmul; }
int candlist_rawtorel(int d) { return d * rawtorelmul; }
int candlist_noflists() { return nofcandlists; }

bool readline_makeletterimageforfrags(int first, int end) {
  geombox box = readline_findbox(first, end);
  letterim.top = box.top;
  letterim.bottom = box.bottom;
  letterim.left = box.left;
  letterim.right = box.right;
  int width = box.right - box.left;
  int height = box.bottom - box.top;
  letterim.width = width;
  letterim.height = height;
  // Box and size are already stored at this point, so candlist_insert can still use them for a
  // letter too large to draw. The limits also keep width * height within the 8000 bytes of pixels.
  if (width > letterim_maxwidth || height > letterim_maxheight || width <= 0 || height <= 0) return false;
  std::memset(letterim.pixels, 0, static_cast<std::size_t>(width * height));
  for (int k = first; k < end; ++k) {
    const fragment& f = fragments[k];
    if (f.nofjoins < 0) continue;
    for (int v = f.firstvseg; v < f.endvseg; ++v) {
      const vseg& run = lineim.vsegs[v];
      // Only runs carrying the fragment's own label are drawn, even if others lie within its index
      // range.
      if (run.label != f.label) continue;
      int c = run.column - box.left;
      // Without this clipping a column outside the box would write into a neighbouring row.
      if (c < 0 || c >= width) continue;
      for (int r = run.top; r < run.bottom; ++r) {
        int y = r - box.top;
        if (y >= 0 && y < height) letterim.pixels[y * width + c] = 1;
      }
    }
  }
  return true;
}

bool readline_makeletterimage(const resegpath* path, int i) {
  int first = 0, end = 0;
  letterrange(path, i, &first, &end);
  return readline_makeletterimageforfrags(first, end);
}

int candlist_insert(const resegpath* path, int i) {
  int first = 0, end = 0;
  letterrange(path, i, &first, &end);
  int key = combinedfragcode(first, end);
  int s = slotof(key);
  // Tested before the room check, so a known letter still gives 0 when the table is full.
  if (s >= 0 && hashtable[s] != nullptr) return 0;
  if (nofcandlists >= candlist_maxlists || s < 0) return -1;
  candlist* list = nullptr;
  if (!heapmem_zalloc(&list, sizeof(candlist))) environ_unwindwith("Xheapmem");
  bool image = readline_makeletterimageforfrags(first, end);
  if (image)
    tclassif_shape(list, letterim.pixels, letterim.width, letterim.height);
  else
    tclassif_shape(list, nullptr, letterim.width, letterim.height);
  list->top = letterim.top;
  list->bottom = letterim.bottom;
  list->left = letterim.left;
  list->right = letterim.right;
  list->key = key;
  hashtable[s] = list;
  ++nofcandlists;
  // Runs after the box is filled in; when the model isn't set up, the position distances stay as
  // the classifier left them.
  if (posnscal_setupforline()) posnscal_addpdists(list);
  return 1;
}

candlist* candlist_fragsearch(int first, int end) {
  int s = slotof(combinedfragcode(first, end));
  return s >= 0 ? hashtable[s] : nullptr;
}

candlist* candlist_candlist(const resegpath* path, int i) {
  int first = 0, end = 0;
  letterrange(path, i, &first, &end);
  return candlist_fragsearch(first, end);
}

candlist* candlist_search(const resegpath* path, int i) { return candlist_candlist(path, i); }

int candlist_getrel(const candlist* list, int i) {
  KT_INSIST(list != nullptr && i >= 0 && i < list->ncands);
  // The cap applies before the multiplier: 900 + 200 - 300 = 800 gives 8000 at multiplier 10, and
  // 5000 would be cut to 3072, giving 30720. A large learned minimum can make the result negative,
  // which is why the cost functions clamp it to 0.
  return imin(3072, list->dist[i] + list->pdist[i] - list->mindist[i]) * rawtorelmul;
}

int candlist_relcostfromresegp(const resegpath* path, int i, int c) {
  const candlist* list = candlist_candlist(path, i);
  KT_INSIST(list != nullptr);
  if (list->ncands == 0) return 3072 * rawtorelmul;
  int j = indexofchar(list, c);
  // For a list with candidates, c must be one of them; anything else breaks the check.
  KT_INSIST(j >= 0);
  return candlist_getrel(list, j);
}

int candlist_costletter(const resegpath* path, int i, int c) {
  const candlist* list = candlist_candlist(path, i);
  KT_INSIST(list != nullptr);
  // Looks up a distance beyond the table's last point, 72000, which candlist_costseg uses for its
  // own empty lists.
  if (list->ncands == 0) return candlist_costfromdist(96000);
  int j = indexofchar(list, c);
  KT_INSIST(j >= 0);
  return candlist_costfromdist(imax(0, candlist_getrel(list, j)));
}

int candlist_costseg(int first, int end) {
  const candlist* list = candlist_fragsearch(first, end);
  // Tells a range never classified apart from one classified without any candidate.
  if (list == nullptr) return -1;
  if (list->ncands == 0) return candlist_costfromdist(72000);
  return candlist_costfromdist(imax(0, candlist_getrel(list, 0)));
}

int candlist_costfromdist(int d) {
  KT_INSIST(d >= 0);
  return piecewiselinear(reldists, costtable, tablepoints, d);
}

int candlist_probfromdist(int d) {
  KT_INSIST(d >= 0);
  return piecewiselinear(reldists, probtable, tablepoints, d);
}

void candlist_tidyup() {
  for (candlist*& slot : hashtable)
    if (slot != nullptr) heapmem_free(&slot);
  nofcandlists = 0;
  // The next line must set its multiplier again before asking for distances.
  rawtorelmul = 0;
}
