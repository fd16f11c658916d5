/*
 * Works out, in place over a channel's object bytes, which slurs are ties. setSTTiming has to run
 * first: it replaces the note count in byte 1 of a slur by a length and a voice. setSlurs then
 * reads those two bytes back, and invalidateSlurs deletes what is left. The walks go from object
 * to object and give up at a length of 0 or less, so `from` must stand on the first byte of an
 * object.
 */
#include "assembly/SlurTiming.h"

#include <algorithm>
#include <cstdlib>

#include "assembly/EasyMusic.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"

namespace {

int32_t lengthAt(const uint8_t* bytes, int32_t at, int32_t end) {
  return objectLengthWithin(bytes + at, end - at, CurrentScoreVersion);
}

bool isNoteObject(const uint8_t* o) { return objectClass(o[0]) == kClassNote; }
bool isRestObject(const uint8_t* o) { return objectClass(o[0]) == kClassRest; }

// A tie already met with no note since makes this one a duplicate, so it is deleted. Otherwise
// byte 2 keeps its top two bits, the voice, and loses the length.
void makeTie(uint8_t* slur, bool tieMet) {
  if (tieMet) {
    slur[0] = kDeletedGroupByte;
    return;
  }
  slur[0] = kTieGroupByte;
  slur[1] = 1;
  slur[2] &= 0xC0;
}

}  // namespace

void setSTTiming(uint8_t* bytes, int32_t from, int32_t& end) {
  const int32_t stop = end;
  int32_t at = from;
  int32_t slurAt = -1;
  int n = 0, voice = 0, notes = 0;
  bool first = false;
  int32_t total = 0;
  while (true) {
    if (at >= stop) {
      if (slurAt < 0) break;
      // The span runs past the end.
      bytes[slurAt + 1] = 0;
      bytes[slurAt + 2] = 0;
      at = slurAt + 5;
      slurAt = -1;
      continue;
    }
    const int32_t len = lengthAt(bytes, at, stop);
    if (len <= 0) {
      if (slurAt < 0) break;
      at = stop;
      continue;
    }
    uint8_t* o = bytes + at;
    if (slurAt < 0) {
      if (objectClass(o[0]) == kClassGroup && (o[0] == kSlurMayTie || o[0] == kSlurNeverTie) && len >= 5) {
        if (o[1] == 0xFF && o[2] == 0xFF) {
          o[0] = kDeletedGroupByte;
          o[1] = o[2] = 0;
        } else {
          slurAt = at;
          n = o[1];
          voice = 0;
          notes = 0;
          total = 0;
          first = true;
        }
      }
      at += len;
      continue;
    }
    // The first note sets the voice. Later notes of any voice count towards n + 1, but just those
    // of that voice add length. With n = 0 and two notes of one voice the total is the second
    // note's length, which is what setSlurs compares.
    if (isNoteObject(o)) {
      if (first) {
        voice = noteVoice(o);
        first = false;
      } else {
        ++notes;
        if (noteVoice(o) == voice) total += CalcshdsqUnits(noteBeatCode(o), noteDots(o));
      }
      if (notes >= n + 1 && total > 0) {
        // Length 300 in voice 1 is stored as 44 and 65; setSlurs reads back 44 + 1 * 256 and 65 >>
        // 6.
        bytes[slurAt + 1] = uint8_t(total & 0xFF);
        bytes[slurAt + 2] = uint8_t(voice * 64 + ((total >> 8) & 0x3F));
        // Going back to just behind the slur's five bytes lets slurs that start inside this span
        // be timed too.
        at = slurAt + 5;
        slurAt = -1;
        continue;
      }
    } else if (isRestObject(o) && restVoice(o) == voice) {
      total += restIsMultirest(o) ? multirestBars(o) * 128 : CalcshdsqUnits(restBeatCode(o), restDots(o));
    }
    at += len;
  }
}

void setSlurs(uint8_t* bytes, int32_t from, int32_t to, int channel) {
  const bool tab = channel >= 0 && channel < kChannelSlots && TabStave[channel];
  bool tieMet = false;
  int32_t at = from;
  int32_t slurAt = -1;
  int32_t total = 0;
  int voice = 0;
  const uint8_t* firstEvent = nullptr;
  while (true) {
    if (at >= to) {
      if (slurAt < 0) break;
      at = slurAt + 5;
      slurAt = -1;
      continue;
    }
    const int32_t len = lengthAt(bytes, at, to);
    if (len <= 0) {
      if (slurAt < 0) break;
      at = to;
      continue;
    }
    uint8_t* o = bytes + at;
    if (slurAt < 0) {
      if (o[0] == kTieGroupByte) {
        tieMet = true;
      } else if (isNoteObject(o)) {
        tieMet = false;
      } else if (o[0] == kSlurMayTie && len >= 5) {
        total = o[1] + (o[2] & 0x3F) * 256;
        voice = o[2] >> 6;
        // Zero comes from a span that ran past the end: there is no second chord to compare, so it
        // becomes a tie at once.
        if (total == 0) {
          makeTie(o, tieMet);
          tieMet = true;
        } else {
          slurAt = at;
          firstEvent = nullptr;
        }
      }
      at += len;
      continue;
    }
    const bool note = isNoteObject(o), rest = isRestObject(o);
    if ((note && noteVoice(o) == voice) || (rest && restVoice(o) == voice)) {
      if (!firstEvent) {
        firstEvent = o;
      } else {
        if (note && CalcshdsqUnits(noteBeatCode(o), noteDots(o)) == total && isNoteObject(firstEvent)) {
          const int nA = noteCount(firstEvent), nB = noteCount(o);
          // Chords of 3 and 2 notes may differ by 1 and pass; 2 * 3 / 3 = 2 notes of the first
          // must then be found in the second.
          if (std::abs(nA - nB) <= std::min(nA, nB) / 2) {
            int matched = 0;
            for (int i = 0; i < nA; ++i) {
              const uint8_t a = firstEvent[5 + i];
              for (int j = 0; j < nB; ++j) {
                const uint8_t b = o[5 + j];
                if (tab ? (a >> 5) == (b >> 5) : (a & 0x1F) == (b & 0x1F)) {
                  ++matched;
                  break;
                }
              }
            }
            if (matched >= std::max(1, 2 * nA / 3)) {
              makeTie(bytes + slurAt, tieMet);
              tieMet = true;
            }
          }
        }
        at = slurAt + 5;
        slurAt = -1;
        continue;
      }
    }
    at += len;
  }
  // The never-tie slurs take the common byte after the search for ties, so that they stay out of
  // it and invalidateSlurs still finds them.
  for (int32_t p = from; p < to;) {
    const int32_t len = lengthAt(bytes, p, to);
    if (len <= 0) break;
    if (bytes[p] == kSlurNeverTie) bytes[p] = kSlurMayTie;
    p += len;
  }
}

void invalidateSlurs(uint8_t* bytes, int32_t from, int32_t to) {
  for (int32_t p = from; p < to;) {
    const int32_t len = lengthAt(bytes, p, to);
    if (len <= 0) break;
    if (bytes[p] == kSlurMayTie) bytes[p] = kDeletedGroupByte;
    p += len;
  }
}
