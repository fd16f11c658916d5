// Text objects of the stave channels: texts attached to the last note, page texts, coda and
// segno signs, first- and second-time endings and guitar chords; fingerings and hairpins are
// handed to the chords and the pending groups.
#pragma once
#include <cstdint>

#include "render/ChordDrawer.h"

// The endings still open per channel and whether a page text's scanned box moved in the pass.
struct TextState {
  int endingBars[16] = {};
  int endingHeight[16] = {};
  int endingColour[16] = {};
  bool boxMoved = false;
  void StartPass();
};

struct TextPlace {
  ChordPlace* chord = nullptr;  // stave, cursor, object number, colours, last note's x
  int staveLeft = 60;
  int height = 24;
  double lastBarlineX = 0;
  bool drawsBackground = true;  // this pass draws the background (page texts are drawn)
};

// Up to `capacity` - 1 units of the object's text from byte `from` to the object's end, ended
// early by a 0; 8-bit text before version 3, UTF-16 (low byte first) from 3, an odd last byte
// dropped. Returns the units read.
int ReadObjectText(const uint8_t* object, int length, int from, char16_t* out, int capacity);

// Page texts: titles, headings and other texts placed on the page rather than at a note.
bool IsPageTextSubtype(int subtype);

// Draws the text object at `offset` (of `length` bytes) and records its row; false when it is
// only to be counted.
bool DrawTextObject(const uint8_t* data, int32_t offset, int length, TextPlace& place, TextState& state);
// The horizontal line of the channel's open ending at a barline, from the barline before it.
void EndingAtBarline(TextState& state, int channel, double previousBarlineX, double barlineX, int staveLeft,
                     int gap, int middle);
