/*
 * Converts between pitches in semitones and written notes, meaning a stave line plus an
 * accidental, under a given key, clef, octave shift and stave transposition. Two lookup tables
 * choose the spelling of a pitch in a key and tell whether a note belongs to that key. On top of
 * them, a stave conversion walks a channel's objects and rewrites note bytes and key signatures in
 * place, carrying an old and a new table of the alteration in force on each line. Those tables
 * must follow the stream in order, because a note without an accidental takes its alteration from
 * what came before it.
 */
#include "document/NotePitch.h"

#include <algorithm>
#include <cstdlib>

#include "document/EditorView.h"
#include "document/SameTime.h"
#include "document/StaveChannel.h"
#include "records/ScoreDocument.h"

namespace {

// Rounds towards minus infinity, where plain C++ division rounds towards zero; b must be positive.
// floorDiv(-1, 12) is -1 and floorMod(-1, 12) is 11, so pitches and line indexes below zero still
// get a valid table column.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int floorMod(int a, int b) { return a - floorDiv(a, b) * b; }

// Letters C D E F G A B as 0..6; their semitones above C.
constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// A spelling: letter (0-6), alteration, and the letter's octave relative to the pitch's (B# of
// the octave below, Cb of the octave above).
struct Spelling {
  // The octave correction matters where the letter crosses the C boundary: pitch 60 as B sharp has
  // letter 6 and octave -1, which puts it one line below C instead of six above.
  int8_t letter, alteration, octave;
};

// Spellings by key group, per pitch class.
constexpr Spelling C{0, 0, 0}, Db{1, -1, 0}, Cs{0, 1, 0}, D{1, 0, 0}, Eb{2, -1, 0}, Ds{1, 1, 0}, Fb{3, -1, 0},
    E{2, 0, 0}, F{3, 0, 0}, Es{2, 1, 0}, Gb{4, -1, 0}, Fs{3, 1, 0}, G{4, 0, 0}, Ab{5, -1, 0}, Gs{4, 1, 0}, A{5, 0, 0},
    Bb{6, -1, 0}, As{5, 1, 0}, Cb{0, -1, 1}, B{6, 0, 0}, Bs{6, 1, -1}, Fss{3, 2, 0}, Css{0, 2, 0}, Gss{4, 2, 0};

// Rows are keys -7 to 7 and columns pitch classes from C. Pitch classes foreign to the key have a
// spelling too, so the lookup cannot fail; kBelongs decides whether that spelling is used when a
// note is converted.
constexpr Spelling kSpelling[15][12] = {
    {C, Db, D, Eb, Fb, F, Gb, G, Ab, A, Bb, Cb},   // -7
    {C, Db, D, Eb, Fb, F, Gb, G, Ab, A, Bb, Cb},   // -6
    {C, Db, D, Eb, Fb, F, Gb, G, Ab, A, Bb, Cb},   // -5
    {C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, Cb},    // -4
    {C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B},     // -3
    {C, Db, D, Eb, E, F, Fs, G, Ab, A, Bb, B},     // -2
    {C, Cs, D, Eb, E, F, Fs, G, Ab, A, Bb, B},     // -1
    {C, Cs, D, Eb, E, F, Fs, G, Gs, A, Bb, B},     // 0
    {C, Cs, D, Ds, E, F, Fs, G, Gs, A, Bb, B},     // 1
    {C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B},     // 2
    {C, Cs, D, Ds, E, Es, Fs, G, Gs, A, As, B},    // 3
    {Bs, Cs, D, Ds, E, Es, Fs, G, Gs, A, As, B},   // 4
    {Bs, Cs, D, Ds, E, Es, Fs, Fss, Gs, A, As, B}, // 5
    {Bs, Cs, Css, Ds, E, Es, Fs, G, Gs, A, As, B}, // 6
    {Bs, Cs, D, Ds, E, Es, Fs, G, Gs, Gss, As, B}, // 7
};

// Whether a pitch class belongs to a key: always, never, only with the line's alteration 0, only
// with it not 0.
enum Belongs : int8_t { kAll, kNone, kZero, kNotZero };
constexpr Belongs L = kAll, N = kNone, Z = kZero, X = kNotZero;
// Same rows and columns as kSpelling. With one sharp, column 5 (F) is N and column 6 (F sharp) is
// L. With six flats, column 11 is X: written as C flat it belongs, written as B natural it does
// not.
constexpr Belongs kBelongs[15][12] = {
    {N, L, N, L, X, N, L, N, L, N, L, X},  // -7
    {N, L, N, L, N, Z, L, N, L, N, L, X},  // -6
    {Z, L, N, L, N, Z, L, N, L, N, L, N},  // -5
    {Z, L, N, L, N, Z, Z, Z, L, N, L, N},  // -4
    {Z, Z, Z, L, N, Z, Z, Z, L, N, L, N},  // -3
    {Z, Z, Z, L, N, Z, Z, Z, Z, Z, L, N},  // -2
    {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, L, N},  // -1
    {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z},  // 0
    {Z, Z, Z, Z, Z, N, L, Z, Z, Z, Z, Z},  // 1
    {N, L, Z, Z, Z, N, L, Z, Z, Z, Z, Z},  // 2
    {N, L, Z, Z, Z, N, L, N, L, Z, Z, Z},  // 3
    {N, L, N, L, Z, N, L, N, L, Z, Z, Z},  // 4
    {N, L, N, L, Z, N, L, N, L, N, L, Z},  // 5
    {N, L, N, L, N, X, L, N, L, N, L, Z},  // 6
    {X, L, N, L, N, X, L, N, L, N, L, N},  // 7
};

// Keys outside -7..7 take the nearest end row, so the table index stays in range.
int keyRow(int key) { return std::clamp(key, -7, 7) + 7; }

// Lines added for a clef type (clef code + 1) and an octave shift.
int clefTypeShift(int type) { return type >= 1 && type <= 8 ? 2 * type - 4 : 0; }
// Must stay the counterpart of octaveShiftSemitones: shift 1 writes a note 7 lines higher, and a
// line read under shift 1 sounds 12 semitones lower, so writing and reading cancel out.
int octaveShiftLines(int shift) {
  switch (shift) {
    case 1: return 7;
    case 2: return -7;
    case 3: return 14;
    case 4: return -14;
    default: return 0;
  }
}
int octaveShiftSemitones(int shift) {
  switch (shift) {
    case 1: return -12;
    case 2: return 12;
    case 3: return -24;
    case 4: return 24;
    default: return 0;
  }
}

// Moves by whole octaves, so the letter is kept while the line is brought into 1..31: 0 becomes 7
// and 32 becomes 25. The result fits the five line bits of a note byte and indexes the 32-entry
// line tables.
int normaliseLine(int line) {
  while (line <= 0) line += 7;
  while (line >= 32) line -= 7;
  return line;
}

bool blackKey(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// The diatonic index (octave x 7 + letter) of the note on line 12 of each clef code 0-7.
constexpr int kLine12[8] = {4 * 7 + 4, 4 * 7 + 2, 4 * 7 + 0, 3 * 7 + 5, 3 * 7 + 3, 3 * 7 + 1, 2 * 7 + 6, 2 * 7 + 4};

// UpdateAccidentals fills entries 1 to 31 only, so entry 0 is cleared here.
void resetStates(LineStates& s, int key, int clef) {
  UpdateAccidentals(s.line, key > 0, std::abs(key), clef);
  s.line[0] = 0;
}

}  // namespace

void UpdateAccidentals(int32_t table[32], bool sharps, int count, int clef) {
  static const int kBase[8] = {2, 0, 5, 3, 1, 6, 4, 2};
  static const int kSharps[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  static const int kFlats[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
  const int b = kBase[clef & 7];
  count = std::clamp(count, 0, 7);
  for (int i = 1; i < 32; ++i) {
    const int letter = (b + i + 4) % 7;
    table[i] = 0;
    for (int k = 0; k < count; ++k)
      if ((sharps ? kSharps[k] : kFlats[k]) == letter) table[i] = sharps ? 1 : -1;
  }
}

int calcRawLine(int pitch, int key, int clefType, int octaveShift) {
  const Spelling s = kSpelling[keyRow(key)][floorMod(pitch, 12)];
  const int octave = floorDiv(pitch, 12) + s.octave - 5;
  return 10 + s.letter + 7 * octave + clefTypeShift(clefType) + octaveShiftLines(octaveShift);
}

int calcLine(int pitch, int key, int clefType, int octaveShift) {
  return normaliseLine(calcRawLine(pitch, key, clefType, octaveShift));
}

int calcAcc(int pitch, int key) { return kSpelling[keyRow(key)][floorMod(pitch, 12)].alteration; }

// The alteration is needed as well as the pitch because one pitch can be written in two ways, only
// one of which may belong to the key.
bool accBelongsToKeysig(int pitch, int alteration, int key) {
  switch (kBelongs[keyRow(key)][floorMod(pitch, 12)]) {
    case kAll: return true;
    case kNone: return false;
    case kZero: return alteration == 0;
    default: return alteration != 0;
  }
}

// Gives the new alteration of a note foreign to its key after moving it by shift semitones. A move
// by whole octaves keeps the alteration; otherwise the new pitch class and the side of the circle
// of fifths the shift leads to decide it.
int calcTransposedAcc(int pitch, int alteration, int shift) {
  const int h = floorMod(pitch + shift, 12);
  const bool black = blackKey(h);
  if (shift % 12 == 0) return alteration;
  int d = shift;
  const int rem = shift % 12;
  // The sign of d picks the side: odd shifts up to 6 and even shifts beyond 6 are reversed. Up 1
  // leads to flats (C to D flat), up 2 to sharps, up 7 to sharps and up 10 to flats.
  if ((shift & 1) && rem >= -6 && rem <= 6) d = -d;
  if (!(shift & 1) && std::abs(rem) > 6) d = -d;
  if (d == 0) return alteration;
  const bool flatSide = d < 0;
  const bool eOrB = h == 4 || h == 11;
  const bool cOrF = h == 0 || h == 5;
  // Double alterations arise only on white keys. The flat side avoids a double flat on E and B,
  // which become F flat and C flat; the sharp side avoids a double sharp on C and F, which become
  // B sharp and E sharp.
  switch (alteration) {
    case 0: return black ? (flatSide ? -1 : 1) : 0;
    case -1:
      if (black) return -1;
      return flatSide ? (eOrB ? -1 : -2) : (eOrB ? -1 : 0);
    case 1:
      if (black) return 1;
      return flatSide ? (cOrF ? 1 : 0) : (cOrF ? 1 : 2);
    case -2: return black || eOrB ? -1 : -2;
    case 2: return black || cOrF ? 1 : 2;
    default: return alteration;
  }
}

int calcTransposedLine(int pitch, int alteration, int shift, int clefType, int octaveShift) {
  int line = calcRawLine(pitch + shift, 0, clefType, octaveShift);
  const int g = calcTransposedAcc(pitch, alteration, shift);
  const int h = floorMod(pitch + shift, 12);
  if (g == 1 && (h == 0 || h == 3 || h == 5 || h == 10)) --line;
  else if (g == -1 && (h == 1 || h == 4 || h == 6 || h == 8 || h == 11)) ++line;
  else if (g == 2) --line;
  else if (g == -2) ++line;
  return normaliseLine(line);
}

int naturalPitchOfLine(int line, int clefCode, int octaveShift) {
  const int index = kLine12[clefCode & 7] + (line - 12);
  return 12 * (floorDiv(index, 7) + 1) + kLetterSemitones[floorMod(index, 7)] + octaveShiftSemitones(octaveShift);
}

// Codes 6 and 7 also stand for a single sharp and flat; the note conversion writes them after a
// double sharp or double flat on the same line. Code 1, a natural, and code 0, no accidental, both
// give 0, so callers must tell those two apart first.
int accidentalAlteration(int code) {
  switch (code) {
    case 2:
    case 6: return 1;
    case 3:
    case 7: return -1;
    case 4: return 2;
    case 5: return -2;
    default: return 0;
  }
}

// Scans from the channel's start, so the last clef and key before offset win; an object starting
// at offset is not counted. Without any, the result is key 0, clef 1 and no octave shift. Key
// objects with bit 7 set leave the key unchanged. The scan ends early at an object whose length is
// not positive, and null result pointers are skipped.
void getClefAndKeysigAt(int channel, int32_t offset, int* key, int* clefOut, int* octaveOut) {
  int k = 0, clef = 1, shift = 0;
  if (channel >= 0 && channel < kChannelEntries && manuscriptArea[channel]) {
    const uint8_t* data = manuscriptArea[channel];
    const int32_t end = std::min(offset, manuscriptPtr[channel]);
    for (int32_t pos = 0; pos < end;) {
      const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
      if (n <= 0) break;
      const uint8_t* o = data + pos;
      if (objectClass(o[0]) == kClassClef) {
        clef = clefCode(o);
        shift = clefOctaveShift(o);
      } else if (objectClass(o[0]) == kClassKeySig && !(o[0] & 0x80)) {
        k = keySignatureValue(o[0]);
      }
      pos += n;
    }
  }
  if (key) *key = k;
  if (clefOut) *clefOut = clef;
  if (octaveOut) *octaveOut = shift;
}

void convertNoteForTranspositionClefKeysig(uint8_t* data, int32_t offset, int channel, bool keepStems,
                                           int oldTransposition, int oldClef, int oldOctave, LineStates& oldState,
                                           int oldKey, int newTransposition, int newClef, int newOctave,
                                           LineStates& newState, int newKey) {
  if (channel >= 0 && channel < kChannelSlots && TabStave[channel]) return;
  if (oldClef > 7 || newClef > 7 || oldClef < 0 || newClef < 0) return;
  uint8_t* chord = data + offset;
  const int n = noteCount(chord);
  for (int i = 0; i < n; ++i) {
    uint8_t& b = chord[5 + i];
    const int line = noteLine(b);
    const int code = noteAccidental(b);
    const int natural = naturalPitchOfLine(line, oldClef, oldOctave);
    // A printed accidental, a natural included, stays in force on its line for later notes;
    // without one, the state left by earlier notes or the key applies.
    if (code != 0) oldState.line[line] = accidentalAlteration(code);
    const int old = oldState.line[line];
    const int pitch = natural + old + oldTransposition;
    int a, l;
    if (accBelongsToKeysig(pitch, old, oldKey)) {
      a = calcAcc(pitch - newTransposition, newKey);
      l = calcLine(pitch - newTransposition, newKey, newClef + 1, newOctave);
    } else {
      a = calcTransposedAcc(pitch, old, -newTransposition);
      l = calcTransposedLine(pitch, old, -newTransposition, newClef + 1, newOctave);
    }
    const int s = newState.line[l];
    int written = 0;
    // An accidental is written only where the new line state differs from the wanted alteration,
    // so one that the new key already implies disappears. A sharp on a line still holding a double
    // sharp gets code 6 instead of 2, and a flat after a double flat gets 7 instead of 3.
    switch (a) {
      case 0: written = s != 0 ? 1 : 0; break;
      case 1: written = s == 1 ? 0 : s == 2 ? 6 : 2; break;
      case 2: written = s == 2 ? 0 : 4; break;
      case -2: written = s == -2 ? 0 : 5; break;
      default: written = s == -1 ? 0 : s == -2 ? 7 : 3; break;
    }
    newState.line[l] = a;
    b = uint8_t((l & 0x1F) | (written << 5));
  }
  // Runs after the loop, when the chord already holds all its new lines.
  if (keepStems) updateNoteTailDirection(channel, offset);
}

// Rewrites the channel from offset to its end. Settings passed as kKeepSetting stay as found at
// offset. No object changes its length, so offsets into the channel remain valid.
void convertStaveForTranspositionClefKeysig(int channel, int32_t offset, bool keepStems, int transposition,
                                            int clef, int octaveShift, int key) {
  if (clef != kKeepSetting && clef > 7) return;
  if (channel < 0 || channel >= kChannelEntries || !manuscriptArea[channel]) return;
  int oldKey = 0, oldClef = 1, oldOctave = 0;
  getClefAndKeysigAt(channel, offset, &oldKey, &oldClef, &oldOctave);
  const int oldT = staveTransposition(channel);
  const int newT = transposition == kKeepSetting ? oldT : transposition;
  int newClef = clef == kKeepSetting ? oldClef : clef;
  int newOctave = octaveShift == kKeepSetting ? oldOctave : octaveShift;
  // With kTransposeKeys the new key starts equal to the old one; it changes only when the walk
  // reaches a key object.
  int newKey = key == kKeepSetting || key == kTransposeKeys ? oldKey : key;
  LineStates oldState{}, newState{};
  resetStates(oldState, oldKey, oldClef);
  resetStates(newState, newKey, newClef);
  uint8_t* data = manuscriptArea[channel];
  for (int32_t pos = std::max(offset, 0); pos < manuscriptPtr[channel];) {
    const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
    if (n <= 0) break;
    uint8_t* o = data + pos;
    switch (objectClass(o[0])) {
      // Accidentals lapse at a barline, so both tables fall back to their key signatures.
      case kClassBarline:
        resetStates(oldState, oldKey, oldClef);
        resetStates(newState, newKey, newClef);
        break;
      case kClassClef:
        // The requested clef and octave shift hold only up to the first clef object; from there
        // the stream's own clef serves both sides.
        oldClef = newClef = clefCode(o);
        oldOctave = newOctave = clefOctaveShift(o);
        resetStates(oldState, oldKey, oldClef);
        resetStates(newState, newKey, newClef);
        break;
      case kClassKeySig:
        if (key == kTransposeKeys && newT != oldT) {
          // A key object with bit 7 set is converted only while the old key is C, where it can
          // become a real key; under another key it stays as it is.
          if ((o[0] & 0x80) && oldKey != 0) break;
          const bool placeholder = (o[0] & 0x80) != 0;
          oldKey = keySignatureValue(o[0]);
          // Two steps: the inner call adds the old transposition to the written key, the outer one
          // takes away the new. From C with transpositions 0 and -2 the result is 2, and the
          // object byte becomes 2 | 0x08 | 0x20 = 0x2A: class 2, the sharp bit and a count of two.
          newKey = calcTransposedFromRawKeySig(
              calcTransposedFromRawKeySig(static_cast<signed char>(oldKey), static_cast<signed char>(-oldT), true),
              static_cast<signed char>(-newT), false);
          // A real key that becomes C stays a real key: as a key object that is not a real key
          // (bit 7) it would leave the key before it in force.
          o[0] = uint8_t(2 | (newKey > 0 ? 0x08 : 0) | (std::abs(newKey) << 4) | (newKey == 0 && placeholder ? 0x80 : 0));
          resetStates(oldState, oldKey, oldClef);
          resetStates(newState, newKey, newClef);
        } else if (!(o[0] & 0x80)) {
          // A real key in the stream ends the effect of a requested key; from here both sides use
          // the stream's key.
          oldKey = newKey = keySignatureValue(o[0]);
          resetStates(oldState, oldKey, oldClef);
          resetStates(newState, newKey, newClef);
        }
        break;
      case kClassNote:
        convertNoteForTranspositionClefKeysig(data, pos, channel, keepStems, oldT, oldClef, oldOctave, oldState, oldKey,
                                              newT, newClef, newOctave, newState, newKey);
        break;
      default: break;
    }
    pos += n;
  }
}

const int32_t g_TQMajorPerfectTable[7] = {0, 2, 4, 5, 7, 9, 11};
const int32_t g_TQAugmentedTable[7] = {1, 3, 5, 6, 8, 10, 12};
const int32_t g_TQMinorDiminishedTable[7] = {-1, 1, 3, 4, 6, 8, 10};

// interval counts scale steps from 0 for a unison, with 7 an octave. Quality 0 is augmented, 2
// minor or diminished, and other values major or perfect. Interval 8 with quality 1 gives table[1]
// + 12 = 14 semitones. Negative intervals count as 0.
int calcSemitoneShiftForTransposition(bool down, int interval, int quality) {
  const int32_t* table = quality == 0 ? g_TQAugmentedTable : quality == 2 ? g_TQMinorDiminishedTable : g_TQMajorPerfectTable;
  interval = std::max(interval, 0);
  const int semitones = table[interval % 7] + 12 * (interval / 7);
  return down ? -semitones : semitones;
}

void DoKTTranspose(bool down, bool transposeKeys, int stave, int interval, int quality) {
  const int s = calcSemitoneShiftForTransposition(down, interval, quality);
  const int t = staveTransposition(stave + 1);
  // The conversion keeps written pitch plus transposition constant, so passing t - s raises the
  // written notes by s. That value serves only as an argument and is not stored as the stave's
  // transposition. The stave's channel is its index plus 1.
  convertStaveForTranspositionClefKeysig(stave + 1, 0, true, t - s, kKeepSetting, kKeepSetting,
                                         transposeKeys ? kTransposeKeys : kKeepSetting);
  editorView().redrawWhole();
}

// Moves a key signature by semitones in steps of fifths, choosing the enharmonic form within
// range: up 2 from key 3 gives 5, but from key 4 it gives -6 instead of 6. For keys -7..7, each
// case except 0 gives -6..5.
signed char calcTransposedFromRawKeySig(signed char key, signed char shift, bool negate) {
  const int e = negate ? -int(shift) : int(shift);
  const int r = floorMod(e, 12);
  const int k = key;
  int out = k;
  switch (r) {
    case 0: out = k; break;
    case 1: out = k < -1 ? k + 7 : k - 5; break;
    case 2: out = k < 4 ? k + 2 : k - 10; break;
    case 3: out = k < -3 ? k + 9 : k - 3; break;
    case 4: out = k < 2 ? k + 4 : k - 8; break;
    case 5: out = (k >= -5 && k <= 6) ? k - 1 : k < -5 ? k + 11 : k - 13; break;
    case 6: out = k >= 0 ? k - 6 : k + 6; break;
    case 7: out = k < 5 ? k + 1 : k - 11; break;
    case 8: out = k < -2 ? k + 8 : k - 4; break;
    case 9: out = k < 3 ? k + 3 : k - 9; break;
    case 10: out = k < -4 ? k + 10 : k - 2; break;
    default: out = k <= 0 ? k + 5 : k - 7; break;
  }
  // The sign of shift as passed, before negate, settles the spelling of the extreme keys: upward
  // prefers flats, downward sharps. Key 2 with shift -1 first gives -5 and then becomes 7.
  if (shift > 0) {
    if (out == 6) out = -6;
    else if (out == 7) out = -5;
  } else if (shift < 0) {
    if (out == -6) out = 6;
    else if (out == -5) out = 7;
  }
  return static_cast<signed char>(out);
}
