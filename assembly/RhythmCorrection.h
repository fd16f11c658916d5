// Rhythm correction of one bar: a search for triplets the page did not show and a voice
// assignment under which every voice fills the time signature. The search state lives in
// globals: one search at a time.
#pragma once
#include <cstdint>

#include "assembly/EasyMusic.h"
#include "reading/ReadingState.h"

// The time signature of the search is Gtsigtop / Gtsigbot of the reading state.
extern int32_t Gbarbeats;
extern EasyRow* Gbestnri;
extern int* Gbestnnri;
extern int Gbesttotnri;
extern int32_t Gbestvoice[4];
extern int Gbestscore;
extern int Gbestnsinglevoicenotes;
extern int nMNRCalls;

constexpr int kRhythmCallBudget = 4096;
// Set in a triplet's score when it starts on a note longer than a quaver or on unbeamed notes.
constexpr int kWeakTriplet = 0x1000;

// Corrects the bar in [from, to) of `bytes` (the stretch ends the data; `room` bytes beyond it may
// be used) and returns its new end. firstObject is the box index of the object at `from`.
int32_t correctRhythm(uint8_t* bytes, int32_t from, int32_t to, int32_t room, int firstObject,
                      int top, int code, int channel);
// The search without writing back, to measure a bar: the best solution's voice timing and
// busiest-voice count. Leaves the voices and beam joins of its first step in the table.
bool makenewRhythm(EasyRow* table, int* counts, int& rows, int top, int code, int32_t timing[4],
                   int& busiest, int channel, bool flag);
// One level of the search.
bool makenewRhythm(const EasyRow* table, const int* counts, int rows, int score, int unused,
                   int fromRow, int fromCell, int depth, int channel, bool flag);
bool canFitTuplet(EasyRow* table, const int* counts, int rows, int row, int cell, int& score,
                  int& count, int& unit, int32_t& total, int& endRow, bool checkExisting);
void validateTuplets(EasyRow* table, const int* counts, int rows, int minCount);
bool tupletExistsAt(const EasyRow* table, const int* counts, int rows, int row, int cell);
void addEasyTuplet(noterestid& cell, int count, int unit, int32_t total, int endRow, bool bracket);
void attachBeams(EasyRow* table, const int* counts, int rows);

// Tests kept with the search for the rhythm checks; the search does not call them.
bool oddBeam(const EasyRow* table, const int* counts, int rows, int row, int cell, int& value, int& kind);
bool solitaryNote(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind);
bool dotandaThirdA(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind);
bool dotandaThirdB(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind,
                   int& value);
