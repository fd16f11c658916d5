/*
 * Packs and unpacks the name and diagram of a guitar chord in the five data bytes of a channel
 * object. Each reader and writer first asks isGuitarChordBlock where those bytes start; 0 means
 * another object, which readers answer with 0 or false and writers leave unchanged. The two
 * writers share D0, so each keeps the other's show bit and they may be called in either order.
 */
#include "assembly/GuitarChords.h"

#include "records/ScoreDocument.h"

namespace {
constexpr uint8_t kGuitarChordFirstByte = 0x77;
constexpr uint8_t kGuitarChordLength = 7;
}  // namespace

int isGuitarChordBlock(const uint8_t* object) {
  if (!object || object[0] != kGuitarChordFirstByte || object[1] != kGuitarChordLength) return 0;
  // Below version 3 the third byte is not examined; from version 3 it must be zero, so
  // CurrentScoreVersion decides whether the same bytes are accepted.
  if (CurrentScoreVersion < 3) return 4;
  return object[2] == 0 ? 5 : 0;
}

int GuitarChordBlockKey(const uint8_t* object) {
  const int d = isGuitarChordBlock(object);
  return d ? object[d + 3] & 0x1F : 0;
}

int GuitarChordBlockType(const uint8_t* object) {
  const int d = isGuitarChordBlock(object);
  return d ? (object[d + 3] >> 5) + 8 * (object[d + 4] & 7) : 0;
}

int GuitarChordBlockBass(const uint8_t* object) {
  const int d = isGuitarChordBlock(object);
  return d ? object[d + 4] >> 3 : 0;
}

int GuitarChordBlockDisplayText(const uint8_t* object) {
  const int d = isGuitarChordBlock(object);
  return d ? (object[d] >> 1) & 1 : 0;
}

int GuitarChordBlockDisplaySymbol(const uint8_t* object) {
  const int d = isGuitarChordBlock(object);
  return d ? object[d] & 1 : 0;
}

bool GuitarChordBlockSymbol(const uint8_t* object, guitarframe* frame) {
  const int d = isGuitarChordBlock(object);
  if (!d || !frame) return false;
  const uint8_t* D = object + d;
  frame->baseFret = (D[0] >> 2) & 0x0F;
  frame->strings[0] = uint8_t((D[0] >> 6) | ((D[1] & 1) << 2));
  frame->strings[1] = (D[1] >> 1) & 7;
  frame->strings[2] = (D[1] >> 4) & 7;
  // String 3 straddles two bytes, its low bit on top of D1 and its upper two bits at the bottom of
  // D2: 6 is stored as 0 and 3.
  frame->strings[3] = uint8_t((D[1] >> 7) | ((D[2] & 3) << 1));
  frame->strings[4] = (D[2] >> 2) & 7;
  frame->strings[5] = (D[2] >> 5) & 7;
  return true;
}

bool SetGuitarChordBlockSymbol(uint8_t* object, bool showDiagram, const guitarframe* frame) {
  const int d = isGuitarChordBlock(object);
  if (!d || !frame) return false;
  uint8_t* D = object + d;
  int s[6];
  for (int i = 0; i < 6; ++i) s[i] = frame->strings[i] & 7;
  D[0] = uint8_t((showDiagram ? 1 : 0) | (D[0] & 2) | ((frame->baseFret & 0x0F) << 2) | ((s[0] & 3) << 6));
  D[1] = uint8_t((s[0] >> 2) | (s[1] << 1) | (s[2] << 4) | ((s[3] & 1) << 7));
  D[2] = uint8_t((s[3] >> 1) | (s[4] << 2) | (s[5] << 5));
  return true;
}

void SetGuitarChordBlockText(uint8_t* object, bool showName, int key, int type, int bass) {
  const int d = isGuitarChordBlock(object);
  if (!d) return;
  uint8_t* D = object + d;
  // Each value is kept to its field so that none spills into its neighbours.
  key &= 0x1F;
  type &= 0x3F;
  bass &= 0x1F;
  D[0] = uint8_t((D[0] & ~2) | (showName ? 2 : 0));
  // The type is split around the byte boundary: key 3, type 13, bass 2 give D3 = 3 + 32 * 5 = 163
  // and D4 = 1 + 8 * 2 = 17.
  D[3] = uint8_t(key + 32 * (type % 8));
  D[4] = uint8_t((type / 8) % 8 + 8 * bass);
}

bool FindGuitarFrames(StaveGroup&) { return true; }
