// Creating objects from the menus, the dialogs and the keypad. Each builds the object in the
// template of its class and either hands it to executeObjectEdit (replacing a compatible selection
// in place, or placing it by a click) or attaches it, as a mark belonging to a note, to the
// selected note or rest.
//
// Main thread only.
#pragma once
#include <cstdint>

// ---- objects replaced in place or placed ----
// Barline by type 0-6 (type 3 does nothing; another type commits the barline template as it is).
void CreateBarline(int type);
// Clef by type 0-16 (another type commits the clef template as it is).
void CreateClef(int type);
// Key signature by index 0-14: 7 flats .. none (7) .. 7 sharps; any other index does nothing.
void CreateKeysig(int index);
void CreateMajKeysig(int index);
void CreateMinKeysig(int index);
// Time signature: numerator 0-31, beat code 0-7; `symbol` draws it as a symbol, `invisible`
// hides it. Values outside those ranges do nothing.
void CreateTimesig(int numerator, int beatCode, bool symbol, bool invisible);
// Multirest of 1-1023 bars in the keypad's voice; other counts do nothing.
void CreateRest(int bars);
// Page text of kind 5-9 (title, subtitle, composer, lyricist, copyright) with its default text,
// always placed by a click; other kinds do nothing.
void CreateSystemText(int kind);

// ---- marks attached to the selected note or rest (placed by a click with nothing selected) ----
// Symbol codes 208, 209 (pedal), 211-215 (ornaments), 224 ("To Coda"), 225 ("D.S. al coda").
void CreateSymbol(int code);
void CreateFingering();
void CreateChordSymbol();
void CreateChordDiagram();
// Staff text kinds 0-4 and 256.
void CreateStaffText(int kind);
// Lines 0-4: crescendo and diminuendo hairpins, slur below and above, ending bracket; a note only.
void CreateLine(int type);

// ---- attaching an object to the note at the edit position (also used by paste) ----
// Each inserts `object` next to the note, gives it a page-image box from the note's, commits it
// with an undo step and adds it to a multiple selection; nothing happens without an edit position.
void AddFingeringToNote(uint8_t* text);
void AddChordDiagramToNote(uint8_t* text);
// Only subtypes 0, 1, 21 (below the note) and 4, 22, 23 (above it) are attached.
void AddStaffTextToNote(uint8_t* text);
void AddLineToNote(uint8_t* object);
// `note` is the selected note or rest (its bytes): a group takes its voice and spans the notes
// of that voice after it.
void AddSymbolToNote(uint8_t* object, const uint8_t* note);
// Nothing happens when `note` is not a note or no later note of its voice is found.
void AddSlurToNote(uint8_t* slur, const uint8_t* note);
// A page text placed by a click at (x, y) in score units, with nothing selected.
void AddSystemTextToPage(uint8_t* text, int x, int y);

// The clef dialog's entry for the clef at the edit position: 0 unless the object there is a clef
// listed in the dialog.
void CreateClefDefaultSelection(int* selection);

