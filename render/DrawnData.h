// The helpers of the drawn-object table and the drawn-stave table (records/DrawnRecords.h) that
// keep drawn x positions in step with the scanned page and barlines aligned across a system.
#pragma once
#include <cstdint>

#include "records/DrawnRecords.h"

// Empties the table (count 0).
void ClearDrawnData();
// Appends a row; the count stops at 4096.
void updatedrawndata(int x0, int x1, int y0, int y1, int stave, int32_t channel, int32_t offset);
// Completes row `row` from a box given y upward, relative to the row's stored box.
void updatedrawndata2(int x0, int x1, int y0, int y1, int stave, int row);
// Overwrites row `row`'s box.
void updatedrawndata3(int x0, int x1, int y0, int y1, int stave, int row);
// The box of scanned object `index` scaled for the image strip; 0 when there is none.
int getdrawncoords(int index, int stave, int refY, int* x0, int* y0, int* x1, int* y1);
// Places the next object of the page at its scanned x.
void updatexpos(int* index, int* x, const uint8_t* object, int stave);
// Aligns barline n of the system with the same barline of the staves drawn before.
void updateBarlinepos(int* x, int system, int* n);
// Starts a pass over the page for the barline alignment: whether the pass draws barlines.
void StartBarlinePass(bool drawsBarlines);
// How many times since start-up a barline's aligned x moved right after a barline had been drawn
// at the old x: earlier in the same pass, or in an earlier pass when this one draws none.
int BarlineMoves();
// The row of the object at `offset` of `channel` among the rows recorded, or -1.
int FindDrawnObject(int channel, int32_t offset);
int DrawnObjectStave(int row);
