// Voice assignment of a stretch of a stave channel, and the search state it shares with the
// rhythm correction. The search state lives in globals: one search at a time.
#pragma once
#include <cstdint>

#include "assembly/EasyMusic.h"

constexpr int kVoiceSearchLevels = 16;

// Search state.
extern int GVtsigtop;
extern int GVtsigbot;
extern EasyRow* GVbestnri;
extern int* GVbestnnri;
extern int GVbesttotnri;
extern int32_t GVbestscore;
extern int GVbestsecondscore;
extern int g_nRecursionCalls;
// One table and one set of counts per search level (16 x 256 rows), with the best table.
extern EasyRow* g_noterestid;
extern int* g_nnri;

// Allocates the search buffers (and the best table); false when memory is short, with nothing
// kept. Freed by freeVoiceSearch.
bool allocateVoiceSearch();
void freeVoiceSearch();

// The first guess of voices for one row of n cells.
void firstGuessRow(noterestid* row, int n, int maxVoices);
// Finds the next stretch of single-voice rows holding one beam group or one unbeamed event from
// fromRow; false when there is none.
bool findVoiceSegment(const EasyRow* table, const int* counts, int rows, int fromRow, int maxV,
                      int& start, int& end);
// Voices of every cell of the table; rows may be split (the table may grow).
void setVoicesMeat(EasyRow* table, int* counts, int& rows, int top, int code, int channel);
void recurseVoices(const EasyRow* table, const int* counts, int rows, int fromRow, int level);
// Voices of [from, to) of a channel's bytes, written back in place; returns the stretch's new
// end, which the caller takes as its channel length. The stretch must end the channel's data.
int32_t setVoices(uint8_t* bytes, int32_t from, int32_t to, int firstObject, int top, int code,
                  int channel);
