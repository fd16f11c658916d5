// Range index: a bucketed spatial index of integer keys by position, answering which keys lie
// in a box. The client chooses the keys (usually array indices) and gives a function that maps
// a key to its current position; positions lie in 0 .. width - 1 x 0 .. height - 1.
#pragma once

struct grangeposn {
  int x;
  int y;
};

typedef grangeposn (*grange_keyfunction)(int key);
// A figure of a key kept with its entry (taken when the key is entered), and a test of an entry
// by its position and that figure.
typedef double (*grange_tagfunction)(int key);
typedef bool (*grange_acceptfunction)(int x, int y, double tag);

// The index block (plain heap); clients hold a pointer slot to it.
struct grange;

// Bucket-edge shift for a wanted bucket size n: 0 for 1, 1 for 2, 2 for 3 to 5, otherwise the
// number of doublings of 1 that stay below (11n + 8) / 16.
int shiftfromint(int n);

// Makes an index into the empty slot; all four sizes must be positive.
void grange_init(grange** slot, grange_keyfunction keyFunction, int bucketWidth, int bucketHeight,
                 int width, int height);
// Enters the key at its current position (which must lie inside the index).
void grange_insert(grange** slot, int key);
// Enters the keys 0 .. n - 1.
void grange_build(grange** slot, int n);
// Takes the key out (found through its current position); an absent key is ignored.
void grange_remove(grange** slot, int key);
// Writes to dst the keys positioned in x0 .. x1 - 1 x y0 .. y1 - 1 (the box clamped to the
// index) and returns their count; when max keys are stored and a further key is met in the
// buckets visited, stops and returns max + 1. max must be at least 1.
int grange_search(grange** slot, int x0, int y0, int x1, int y1, int* dst, int max);
// Gives a new, empty index a tag function: each entry keeps its key's tag from then on.
void grange_settagfunction(grange** slot, grange_tagfunction tagFunction);
// Of the keys grange_search would give (the first max in the box, in its order), writes to dst
// those whose entries accept passes, in that order, and returns their count. Needs a tag function.
// accept must turn away every tag outside taglo .. taghi: entries whose tags lie far enough
// outside are skipped unseen.
int grange_searchaccepted(grange** slot, int x0, int y0, int x1, int y1, int* dst, int max,
                          grange_acceptfunction accept, double taglo, double taghi);
// A client of grange_searchvisit: skip tells whether no key positioned in x0 .. x1 - 1 x
// y0 .. y1 - 1 can matter to it any more (once true for a box, it must stay true for every box
// inside it until the walk ends); take receives a key the walk meets, with its position.
// rows (may be null) is asked once per column of buckets, before its buckets: it narrows
// y0 .. y1 - 1 to rows outside which skip would hold for every box of columns x0 .. x1 - 1 (it may
// leave them as they are, or leave none), and the walk then passes over the buckets of the column
// lying wholly outside them without asking skip.
struct grangevisitor {
  void* context;
  bool (*skip)(void* context, int x0, int y0, int x1, int y1);
  void (*take)(void* context, int key, int x, int y);
  void (*rows)(void* context, int x0, int x1, int* y0, int* y1);
};
// Hands to visitor.take, in grange_searchaccepted's order, the keys grange_searchaccepted would
// write, less those in buckets of the box the visitor skips: the walk stops where
// grange_searchaccepted's does, or earlier once the visitor skips all of the box left to walk.
void grange_searchvisit(grange** slot, int x0, int y0, int x1, int y1, int max, grange_acceptfunction accept,
                        double taglo, double taghi, const grangevisitor& visitor);
// Frees the index and nulls the slot.
void grange_destroy(grange** slot);

// Shifts of the bucket edges (for checks and tests).
int grange_columnshift(grange* const* slot);
int grange_rowshift(grange* const* slot);
