#include "mergerec.h"

#include <climits>

#include "environ.h"
#include "heapmem.h"
#include "sheapmem.h"

namespace {

mergerecord* records = nullptr;  // n records and the sentinel (index n)
int* heap = nullptr;             // positions 1 .. heapsize; position 0 holds the sentinel
int nofrecords = 0;
int heapsize = 0;

// The owners lists: singly linked cells, newest first, in one pool (plain heap, so growing it
// resizes in place where it can). A list handed over or cleared goes back to the free cells.
struct ownercell {
  int who;
  int next;  // the cell added before this one, or -1
};
ownercell* cells = nullptr;
int nofcells = 0;     // cells ever taken from the pool's end
int roomforcells = 0;
int freecells = -1;   // first free cell, or -1
constexpr int minimumcellgrowth = 4096;

int newcell(int who, int next) {
  int c = freecells;
  if (c >= 0) {
    freecells = cells[c].next;
  } else {
    if (nofcells == roomforcells) {
      // An eighth again as many: the pool holds every live list, a cell for nearly every
      // cluster of a run, and a large pool grows where it lies (its pages are moved, not
      // copied), so it grows in small steps and stays close to the cells in use.
      KT_INSIST(roomforcells <= INT_MAX - roomforcells / 8 - minimumcellgrowth);
      int room = roomforcells + roomforcells / 8 + minimumcellgrowth;
      sheapmem_growto(&cells, static_cast<std::size_t>(room) * sizeof(ownercell));
      roomforcells = room;
    }
    c = nofcells++;
  }
  cells[c] = ownercell{who, next};
  return c;
}

// Gives the cells of a list back to the pool and empties the list.
void freelist(int& list) {
  while (list >= 0) {
    int next = cells[list].next;
    cells[list].next = freecells;
    freecells = list;
    list = next;
  }
}

constexpr int sentinelscore = static_cast<int>(0x80000000u);

mergerecord& rec(int i) {
  KT_INSIST(records != nullptr && i >= 0 && i < nofrecords);
  return records[i];
}

int scoreat(int pos) { return records[heap[pos]].score; }

void place(int pos, int i) {
  heap[pos] = i;
  records[i].heappos = pos;
}

// A key moves up past parents whose score is greater than or equal to its own.
void moveup(int pos) {
  int i = heap[pos];
  int s = records[i].score;
  while (pos > 1 && scoreat(pos / 2) >= s) {
    place(pos, heap[pos / 2]);
    pos /= 2;
  }
  place(pos, i);
}

// Moving down, the smaller child is taken (the right one only when strictly smaller); the key
// stops when that child is not smaller than itself.
void movedown(int pos) {
  int i = heap[pos];
  int s = records[i].score;
  for (;;) {
    int child = pos * 2;
    if (child > heapsize) break;
    if (child + 1 <= heapsize && scoreat(child + 1) < scoreat(child)) ++child;
    if (scoreat(child) >= s) break;
    place(pos, heap[child]);
    pos = child;
  }
  place(pos, i);
}

int listlength(int list) {
  int n = 0;
  for (; list >= 0; list = cells[list].next) ++n;
  return n;
}

// Writes a list of n cells to dst oldest first (the list runs newest first).
void writelist(int list, int n, int* dst) {
  for (int k = n - 1; k >= 0; --k, list = cells[list].next) dst[k] = cells[list].who;
}

void addowner(int nbr, int i) {
  mergerecord& r = rec(nbr);
  r.owners = newcell(i, r.owners);
}

void setrecord(int i, int nbr, int score) {
  KT_INSIST(nbr >= -1 && nbr < nofrecords);
  mergerecord& r = rec(i);
  r.neighbour = nbr;
  r.score = score;
  if (nbr >= 0) addowner(nbr, i);
}

// Takes the key at pos out of the heap, filling the hole with the last key.
void takeout(int pos) {
  int i = heap[pos];
  records[i].heappos = -1;
  int last = heap[heapsize--];
  if (pos > heapsize) return;
  place(pos, last);
  moveup(pos);
  movedown(records[last].heappos);
}

}  // namespace

void mergerec_init(int n) {
  KT_INSIST(records == nullptr && heap == nullptr && n >= 0);
  if (!heapmem_alloc(&records, static_cast<std::size_t>(n + 1) * sizeof(mergerecord))) return;
  if (!heapmem_alloc(&heap, static_cast<std::size_t>(n + 1) * sizeof(int))) {
    heapmem_free(&records);
    return;
  }
  for (int i = 0; i < n; ++i) records[i] = mergerecord{-1, INT_MAX, -1, -1};
  records[n] = mergerecord{-1, sentinelscore, 0, -1};
  heap[0] = n;
  nofrecords = n;
  heapsize = 0;
}

void mergerec_insert(int i, int nbr, int score) {
  setrecord(i, nbr, score);
  KT_INSIST(records[i].heappos < 0 && heapsize < nofrecords);
  ++heapsize;
  place(heapsize, i);
  moveup(heapsize);
}

void mergerec_change(int i, int nbr, int score) {
  setrecord(i, nbr, score);
  int pos = records[i].heappos;
  if (pos > 0) {
    moveup(pos);
    movedown(records[i].heappos);
  }
}

void mergerec_delete(int i) {
  mergerecord& r = rec(i);
  if (r.heappos <= 0) return;
  takeout(r.heappos);
  freelist(r.owners);
  r.neighbour = -1;
  r.score = INT_MAX;
}

int mergerec_score() { return heapsize > 0 ? scoreat(1) : INT_MAX; }

mergerecpop mergerec_remove(int** owners) {
  KT_INSIST(owners != nullptr && *owners == nullptr);
  if (heapsize == 0) return mergerecpop{-1, -1, INT_MAX};
  int top = heap[1];
  takeout(1);
  mergerecord& t = records[top];
  mergerecpop result{top, t.neighbour, t.score};
  int nt = listlength(t.owners);
  int nn = t.neighbour >= 0 ? listlength(records[t.neighbour].owners) : 0;
  if (!heapmem_alloc(owners, static_cast<std::size_t>(nt + nn + 1) * sizeof(int))) return result;
  writelist(t.owners, nt, *owners);
  if (t.neighbour >= 0) writelist(records[t.neighbour].owners, nn, *owners + nt);
  (*owners)[nt + nn] = -1;
  // The lists have been handed over; clusters that still name either one are listed again
  // when their best neighbour is worked out anew.
  freelist(t.owners);
  if (t.neighbour >= 0) freelist(records[t.neighbour].owners);
  return result;
}

const mergerecord* mergerec_get(int i) { return &rec(i); }

int mergerec_owners(int i, int* dst, int max) {
  int list = rec(i).owners;
  int n = listlength(list);
  int skip = n > max ? n - max : 0;
  for (int k = 0; k < skip; ++k) list = cells[list].next;
  writelist(list, n - skip, dst);
  return n;
}

int mergerec_ownerroom() { return roomforcells; }

int mergerec_heapsize() { return heapsize; }

void mergerec_tidyup() {
  heapmem_free(&records);
  heapmem_free(&heap);
  sheapmem_free(&cells);
  nofcells = 0;
  roomforcells = 0;
  freecells = -1;
  nofrecords = 0;
  heapsize = 0;
}
