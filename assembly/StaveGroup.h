// Finishing one stave group (the staves of one system) of the page being read: the steps that
// turn its recognised objects into finished musical objects, then their conversion into the
// temporary stave channels.
#pragma once

#include "records/ReadingRecords.h"

// Everything one group's steps work on; the counts are the caller's and change in place.
struct StaveGroup {
  char* image = nullptr;     // pixel rows of the page image
  char* workCopy = nullptr;  // the reading task's working copy, same layout
  int widthWordsMinus1 = 0;
  int heightMinus1 = 0;
  stave* staves = nullptr;
  int* nStaves = nullptr;
  note* notes = nullptr;
  int* nNotes = nullptr;
  symbol* symbols = nullptr;
  int* nSymbols = nullptr;
  slurtie* slurs = nullptr;
  int* nSlurs = nullptr;
  hairpin* hairpins = nullptr;
  int* nHairpins = nullptr;
  text16* texts16 = nullptr;
  int* nTexts16 = nullptr;
  text256* texts256 = nullptr;
  int* nTexts256 = nullptr;
  guitarframe* frames = nullptr;
  int* nFrames = nullptr;
  int first = 0;  // the group's first stave
};

// Runs the group's steps in order and converts it. False when a step failed or channel memory
// ran out; the note, symbol, slur and hairpin counts are then left as the steps left them.
bool FinishStaveGroup(char* image, char* workCopy, int widthWordsMinus1, int heightMinus1,
                      stave* staves, int* nStaves, note* notes, int* nNotes, symbol* symbols,
                      int* nSymbols, slurtie* slurs, int* nSlurs, hairpin* hairpins,
                      int* nHairpins, text16* texts16, int* nTexts16, text256* texts256,
                      int* nTexts256, guitarframe* frames, int* nFrames, int first);

// Installs score assembly's note and mark geometry into the hooks of the symbol clean-up passes
// of page reading (reading/SymbolCleanup.h), and its slur and tie test into the big-symbol
// search (installBigSymbolSlurTieQuery). The program calls it at start-up.
void installSymbolCleanupHooks();
// Connects score assembly's test of the engine's slurs and ties to the big-symbol template
// search (g_BigSymbolSlurTie, reading/BigSymbols.h), so that the search keeps away from them;
// the program's reads and the measures that read a page along the reading road both use it.
void installBigSymbolSlurTieQuery();
