#include "mergerec.h"

#include <climits>

#include "environ.h"
#include "heapmem.h"

namespace {

mergerecord* records = nullptr;  // n records and the sentinel (index n)
int* heap = nullptr;             // positions 1 .. heapsize; position 0 holds the sentinel
int nofrecords = 0;
int heapsize = 0;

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

int listlength(const int* list) {
  int n = 0;
  if (list != nullptr)
    while (list[n] != -1) ++n;
  return n;
}

// Room of the block of a list of n owners and its -1 end: the least power of two that holds
// them, so the block is resized only when the list doubles.
int listroom(int n) {
  int room = 2;
  while (room < n + 1) room *= 2;
  return room;
}

void addowner(int nbr, int i) {
  mergerecord& r = rec(nbr);
  int n = listlength(r.owners);
  if (r.owners == nullptr)
    heapmem_growarray(&r.owners, 0, listroom(1));
  else if (listroom(n + 1) > listroom(n))
    heapmem_growarray(&r.owners, listroom(n), listroom(n + 1));
  r.owners[n] = i;
  r.owners[n + 1] = -1;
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
  for (int i = 0; i < n; ++i) records[i] = mergerecord{-1, INT_MAX, nullptr, -1};
  records[n] = mergerecord{-1, sentinelscore, nullptr, 0};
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
  heapmem_free(&r.owners);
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
  for (int k = 0; k < nt; ++k) (*owners)[k] = t.owners[k];
  for (int k = 0; k < nn; ++k) (*owners)[nt + k] = records[t.neighbour].owners[k];
  (*owners)[nt + nn] = -1;
  // The lists have been handed over; clusters that still name either one are listed again
  // when their best neighbour is worked out anew.
  heapmem_free(&t.owners);
  if (t.neighbour >= 0) heapmem_free(&records[t.neighbour].owners);
  return result;
}

const mergerecord* mergerec_get(int i) { return &rec(i); }

int mergerec_heapsize() { return heapsize; }

void mergerec_tidyup() {
  if (records != nullptr)
    for (int i = 0; i < nofrecords; ++i) heapmem_free(&records[i].owners);
  heapmem_free(&records);
  heapmem_free(&heap);
  nofrecords = 0;
  heapsize = 0;
}
