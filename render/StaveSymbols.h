// Clefs, key and time signatures and rests of a stave channel: drawn at the x cursor, which
// they advance, with their drawn-object rows; and the running state later objects read (the
// current clef, the current time signature, each channel's last key with accidentals).
#pragma once
#include <cstdint>

#include "render/ChordDrawer.h"

// Sharp and flat positions of the key signatures, 7 per clef code 0-7, in half gaps upward
// from one below the bottom line of a 5-line stave.
extern const int8_t g_KeySigSharpPos[8][7];
extern const int8_t g_KeySigFlatPos[8][7];

// The running state of one pass.
struct SymbolState {
  int clef = 1;               // current clef code
  int barSubtype = 0;         // subtype of the last barline passed
  int numerator = 4, denominator = 5;  // current time signature (denominator code)
  int lastKeyCount[16] = {};  // per channel: the last key with accidentals (-1 unknown)
  bool lastKeySharps[16] = {};
  void StartPass(int beats, int beatType);
};

// What these objects need of the walk beside the chord's place (stave, cursor, colours).
struct SymbolPlace {
  ChordPlace* chord = nullptr;  // stave, cursor, object number, colours, previous chord
  int staveLeft = 60;
  int spacing = 6;        // s
  int height = 24;        // H
  double lastBarlineX = 0;
  bool hidden = false;    // set for a hidden object the selection leaves unselected
};

// Each draws the object at `offset` of `data` and records its row; they return false when the
// object is only to be counted (a hidden object in print, a time signature not printed).
void DrawClef(const uint8_t* data, int32_t offset, SymbolPlace& place, SymbolState& state);
void DrawKey(const uint8_t* data, int32_t offset, SymbolPlace& place, SymbolState& state);
bool DrawTime(const uint8_t* data, int32_t offset, SymbolPlace& place, SymbolState& state);
bool DrawRest(const uint8_t* data, int32_t offset, SymbolPlace& place, SymbolState& state);
// A time signature read (drawn or only counted) becomes the current one unless deleted.
void ReadTime(const uint8_t* object, SymbolState& state);
