// The engine's NIFF writer: the prepared manuscript model as a NIFF 6b file in the big-endian RIFF
// form ("RIFX", type "NIFF"), keeping the scanned layout. The setup section holds the chunk
// length table, the INFO list, "nnfo", one part description per part, the string table and the
// font list; the data section one list per page, system and stave, each stave its bars as
// measure-start and event time slices followed by the notation chunks of that time (rests, stems
// and notes, accidentals, dots, beams, tuplets, slurs and ties, clefs, keys, times, barlines and
// repeat signs, dynamics, hairpins, stave texts, chord symbols and lyrics).
//
// Units: absolute positions in 1/720 inch from output units through the page's stave spacing
// and the scan resolution; vertical positions from the bottom line of a normal stave, horizontal
// ones from the measure start (inside chunks, from the event time slice).
#pragma once

#include <string>

#include "mscrptio.h"

struct filelocation;  // getfpath.h

// Write the score to the file, leaving out (m) or including (g) the chords whose time is not
// known. Null, "Xmemniff" (no memory for the writer's tables, nothing written), "Xopenniff" (the
// file cannot be opened) or "Xwritniff" (a write or the closing failed, or no memory for the
// string table); the file is closed in every case once opened. The writer's tables are freed
// before returning.
errortag exptNIFFm_mscripttofile(MScriptScore* score, const filelocation* path);
errortag exptNIFFg_mscripttofile(MScriptScore* score, const filelocation* path);

// Frees the writer's tables (the slur and tie table, the hairpin table and the per-bar tables);
// with nothing allocated it does nothing. Also called by the engine's tidy-up.
void exptniff_tidyup();

// Settings of the writer.
bool prefers_getnifflyricfontserif();
bool prefers_getniffstextfontserif();
bool prefers_getniffgchordsastext();

// A stave text as the NIFF file holds it: a chord symbol (type 1, unless chord symbols are
// written as text) cut to 31 characters, its sharp sign (0x87) as "#", and a "b" (or the flat
// sign 0x88) in its second position or two positions after its first "/" as "@"; any other text
// unchanged.
std::string exptniff_convertstavetext(const MScriptStaveText* text);
