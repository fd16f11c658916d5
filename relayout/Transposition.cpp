/*
 * Asks the MIDI instrument table for a name's transposition alone, starting from 0.
 */
#include "relayout/Transposition.h"

#include "Code/FileExporting/MIDITables.h"

int instrumentTransposition(const char16_t* name) {
  int transposition = 0;
  getMIDIProgram(name, &transposition, -1, nullptr, nullptr, nullptr);
  return transposition;
}
