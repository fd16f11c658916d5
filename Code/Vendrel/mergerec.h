// Merge records of the merger: per cluster its best neighbour and score, the list of clusters
// that name it as their best neighbour, and a binary min-heap of clusters keyed by score.
#pragma once

// One record per cluster: the merger keeps one for every initial record of a run, so it is kept
// to four integers; the lists of owners live in one shared pool of cells.
struct mergerecord {
  int neighbour;  // best neighbour, or -1
  int score;
  int heappos;    // position in the heap, or -1
  int owners;     // newest cell of the list of clusters naming this one as best neighbour, or -1
};

struct mergerecpop {
  int top;
  int neighbour;
  int score;
};

// Records for clusters 0 .. n - 1 and an empty heap.
void mergerec_init(int n);
// Sets the record of i, adds i to nbr's list when nbr >= 0 and pushes i onto the heap.
void mergerec_insert(int i, int nbr, int score);
// The same without pushing; moves i up or down when it is in the heap.
void mergerec_change(int i, int nbr, int score);
// Takes i out of the heap and clears its record; nothing when i is not in the heap.
void mergerec_delete(int i);
// The top score, or the largest int when the heap is empty.
int mergerec_score();
// Pops the top and returns it with its neighbour and score; *owners becomes a new -1-terminated
// list (engine heap, the caller frees it) of the clusters that named the top or its neighbour
// as best neighbour. An empty heap gives (-1, -1, largest int) and leaves *owners null.
mergerecpop mergerec_remove(int** owners);
// The record of cluster i (for checks, and for the merger's guess of a likely best neighbour).
const mergerecord* mergerec_get(int i);
// The clusters naming cluster i as best neighbour, oldest first, as they would be handed over
// (for checks): writes at most max of them to dst and returns their number.
int mergerec_owners(int i, int* dst, int max);
// Cells the owners' pool has room for (for checks: cells of handed-over lists are used again).
int mergerec_ownerroom();
// Number of clusters in the heap.
int mergerec_heapsize();
void mergerec_tidyup();
