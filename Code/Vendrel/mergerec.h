// Merge records of the merger: per cluster its best neighbour and score, the list of clusters
// that name it as their best neighbour, and a binary min-heap of clusters keyed by score.
#pragma once

struct mergerecord {
  int neighbour;  // best neighbour, or -1
  int score;
  int* owners;    // clusters naming this one as best neighbour, -1-terminated (engine heap), or null
  int heappos;    // position in the heap, or -1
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
// The record of cluster i (for checks).
const mergerecord* mergerec_get(int i);
// Number of clusters in the heap.
int mergerec_heapsize();
void mergerec_tidyup();
