// The guitar chord object: a stave-channel text object of subtype 14 (first byte 0x77, length
// field 7) holding a chord name (key, chord type, bass) and a chord diagram (base fret and six
// strings), each with its own show bit, in five data bytes D0-D4 after the two offset bytes.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"

// Offset of D0 in the object: 4 below score version 3, 5 from version 3; 0 for any other object.
int isGuitarChordBlock(const uint8_t* object);
// The readers answer 0 for another object; test isGuitarChordBlock first where it matters.
int GuitarChordBlockKey(const uint8_t* object);
int GuitarChordBlockType(const uint8_t* object);
int GuitarChordBlockBass(const uint8_t* object);
int GuitarChordBlockDisplayText(const uint8_t* object);
int GuitarChordBlockDisplaySymbol(const uint8_t* object);
// Fills the frame's base fret and six strings from the object; false (frame untouched) for
// another object.
bool GuitarChordBlockSymbol(const uint8_t* object, guitarframe* frame);
// Writes the diagram (show bit, base fret 0-15, strings 0-7) keeping the show-name bit; false
// for another object.
bool SetGuitarChordBlockSymbol(uint8_t* object, bool showDiagram, const guitarframe* frame);
// Writes the name (show bit, key 0-31, type 0-63, bass 0-31) keeping the other D0 bits.
void SetGuitarChordBlockText(uint8_t* object, bool showName, int key, int type, int bass);

// The chord-diagram step of a stave group: no diagram boxes are found on a page, so it reads
// nothing and succeeds.
bool FindGuitarFrames(StaveGroup& group);
