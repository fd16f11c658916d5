#include "assembly/ChordWriter.h"

#include <algorithm>
#include <cstdlib>

#include "assembly/PendingSteps.h"
#include "document/StaveChannel.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"


namespace {

// The chosen stem's length and position field.
void chosenStem(const note& n, int& length, int& info) {
  if (!n.stemDown) {
    length = n.stemRight ? n.stemUpRight : n.stemUpLeft;
    info = n.stemRight ? n.stemUpRightInfo : n.stemUpLeftInfo;
  } else {
    length = n.stemRight ? n.stemDownRight : n.stemDownLeft;
    info = n.stemRight ? n.stemDownRightInfo : n.stemDownLeftInfo;
  }
}

bool hasStem(const note& n) {
  if (n.value > kValueMinim) return false;
  int length, info;
  chosenStem(n, length, info);
  return length >= MinTailLen;
}

int8_t offsetOf(const note& n) { return int8_t(n.staveOffset); }

bool isStaffBarline(const symbol& s) { return s.type == kSymSingleBarline && s.dodgy <= 5; }

// Lowest and highest line of the unwritten heads of a's stave that overlap a and agree with it
// in value, stem direction and beam flags (a itself included).
void neighbourLines(const note* notes, int nNotes, int a, int& low, int& high) {
  const note& A = notes[a];
  low = high = A.linePos;
  for (int k = 0; k < nNotes; ++k) {
    const note& K = notes[k];
    if (k == a || K.dodgy > 5 || K.staveInGroup != A.staveInGroup) continue;
    if (!(K.left < A.right && A.left < K.right)) continue;
    if (K.value != A.value || K.stemDown != A.stemDown || K.beamed != A.beamed ||
        K.flagOrRightBeam != A.flagOrRightBeam)
      continue;
    low = std::min<int>(low, K.linePos);
    high = std::max<int>(high, K.linePos);
  }
}

// One stem span of a head: up stems above the head top, down stems below the head bottom; a
// missing stem is a point (the head top for the first head, the bottom for the second).
void stemSpan(const note& n, int which, float h, bool firstHead, float& from, float& to) {
  static constexpr bool kDown[4] = {false, false, true, true};
  int length = which == 0 ? n.stemUpLeft : which == 1 ? n.stemUpRight
             : which == 2 ? n.stemDownLeft : n.stemDownRight;
  if (length < MinTailLen) {
    from = to = firstHead ? n.top : n.bottom;
  } else if (!kDown[which]) {
    from = n.top - (2 * length + 1) * h;
    to = n.top;
  } else {
    from = n.bottom;
    to = n.bottom + (2 * length + 1) * h;
  }
}

}  // namespace

int NoteTailX(const note* notes, int i, int shift) {
  const note& n = notes[i];
  if (g_FromTonquillFormat || n.value > kValueMinim) return n.left;
  int length, info;
  chosenStem(n, length, info);
  if (length < MinTailLen) return n.left;
  const int offset = info & 0xFF;
  return n.stemRight ? n.right + shift * Tailstart - offset : n.left - shift * Tailstart + offset;
}

bool CompatibleTails(const note* notes, int i, int j, float h) {
  const note& a = notes[i];
  const note& b = notes[j];
  if (a.value > kValueMinim || b.value > kValueMinim) return true;
  if (a.stemRight == b.stemRight) return std::abs(a.left - b.left) < h && std::abs(a.right - b.right) < h;
  const note& r = a.stemRight ? a : b;
  const note& o = a.stemRight ? b : a;
  return o.left - r.left >= h || o.right - r.right >= h;
}

bool TailNoteOverlap(const note* notes, int i, int j, float h) {
  const note& a = notes[i];
  const note& b = notes[j];
  if (a.value > kValueMinim || b.value > kValueMinim || a.stemDown == b.stemDown) return true;
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q) {
      float a0, a1, b0, b1;
      stemSpan(a, p, h, true, a0, a1);
      stemSpan(b, q, h, false, b0, b1);
      if (a0 < b1 && b0 < a1) return true;
    }
  return false;
}

int compatibleSametimeOverlap(const note* notes, int nNotes, const symbol* symbols, int nSymbols,
                              int i, int j, int shift, bool flag) {
  const note& A = notes[i];
  const note& B = notes[j];
  const int w = A.right - A.left;
  const int half = w / 2;
  const bool stemsDiffer = A.stemDown != B.stemDown;
  const bool aContinuesBeam = A.beamed && !A.flagOrRightBeam;
  const bool bContinuesBeam = B.beamed && !B.flagOrRightBeam;

  // 1. Horizontal tolerance.
  int g;
  if (stemsDiffer && A.value <= kValueMinim && B.value <= kValueMinim) {
    g = half;
  } else {
    g = (A.value > kValueQuaver || aContinuesBeam) ? half : 0;
    if ((B.value <= kValueQuaver && bContinuesBeam) ||
        (A.value <= kValueQuaver && B.value <= kValueQuaver && A.beamed && B.beamed) ||
        A.linePos == B.linePos)
      g = 0;
  }
  // In a converted layout a head of another voice stands beside this one only when both sound
  // together: the layout sets it off by about a head's width when the heads are a step apart or a
  // unison with a whole note. Its voices may share a stem direction, so the tolerance of differing
  // stems is given by the voice.
  if (g_FromTonquillFormat && A.displacement != B.displacement) g = std::max(g, half);
  // 2. Small heads.
  if (A.small || B.small) g = 0;
  // 3. Heads of neighbouring staves with stems toward each other must overlap by half a head.
  const int offA = offsetOf(A), offB = offsetOf(B);
  if (offA != offB && stemsDiffer &&
      ((offA > 0 && !A.stemDown) || (offB > 0 && !B.stemDown) || (offA < 0 && A.stemDown) ||
       (offB < 0 && B.stemDown)))
    g = -half;
  // 4. A barline between them.
  if (g > 0)
    for (int s = 0; s < nSymbols; ++s)
      if (isStaffBarline(symbols[s]) && symbols[s].staveInGroup == A.staveInGroup &&
          symbols[s].right >= A.right && symbols[s].left <= B.left) {
        g = 0;
        break;
      }
  // 5. Voices apart by their lines.
  if (stemsDiffer || A.value > kValueMinim || B.value > kValueMinim) {
    int aLow, aHigh, bLow, bHigh;
    neighbourLines(notes, nNotes, i, aLow, aHigh);
    neighbourLines(notes, nNotes, j, bLow, bHigh);
    const bool aUp = !hasStem(A) || !A.stemDown, aDown = !hasStem(A) || A.stemDown;
    const bool bUp = !hasStem(B) || !B.stemDown, bDown = !hasStem(B) || B.stemDown;
    if ((bDown && aUp && bHigh <= aLow - 2) || (bUp && aDown && bLow >= aHigh + 2)) g = 0;
  }
  // 6. Stemless heads.
  if (A.value > kValueMinim && B.value > kValueMinim && A.value == B.value) {
    if (g_ReadingUsingHNP.load(std::memory_order_relaxed))
      g = half;
    else
      g = std::max(g, w / 4);
  }
  // An upper head whose stem goes down to start a beam and a lower head right of it whose stem
  // comes up to continue one are a beam that changes stem side across a wide leap, set close:
  // the two follow each other on that beam even where their heads touch.
  if (A.stemDown && !B.stemDown && A.beamed && A.flagOrRightBeam && bContinuesBeam && B.linePos < A.linePos &&
      A.left < B.left)
    return 0;
  // 7. The heads meet within the tolerance.
  if (B.left < A.right + g && A.left - g < B.right)
    return (B.left < A.right && A.left < B.right) ? 2 : 1;
  // 8. Stems too far apart.
  if (std::abs(NoteTailX(notes, i, shift) - NoteTailX(notes, j, shift)) > 3 * shift) return 0;
  // 9. Another head starts inside B.
  if (flag && stemsDiffer)
    for (int k = 0; k < nNotes; ++k) {
      const note& K = notes[k];
      if (K.dodgy <= 5 && K.staveInGroup == B.staveInGroup && B.left < K.left && K.left < B.right)
        return 0;
    }
  // 10. Beams decide.
  if (A.beamed && B.beamed && A.flagOrRightBeam == B.flagOrRightBeam) return 2;
  if (aContinuesBeam) return 0;
  if (!B.beamed) return 2;
  return B.flagOrRightBeam ? 0 : 2;
}

int noteAccidental(const note* notes, int i) {
  const note& n = notes[i];
  const int count = std::clamp<int>(n.nAppend, 0, kMaxAppenditures);
  for (int m = 0; m < count; ++m) {
    const int type = n.appenditures[m].type;
    if (type >= 128 && type <= 134) return type - 127;
  }
  return 0;
}

namespace {

// The articulation code (byte 2) and bits (byte 3) that a head's marks give.
void readArticulation(const note& n, int& code, int& bits) {
  const int count = std::clamp<int>(n.nAppend, 0, kMaxAppenditures);
  for (int m = 0; m < count; ++m) {
    switch (n.appenditures[m].type) {
      case 144: case 145: code = 1; break;
      case 146: code = 2; break;
      case 147: code = 3; break;
      case 148: code = 4; break;
      case 149: code = 5; break;
      case 150: case 151: code = 6; break;
      case 152: bits |= 1 << 0; break;
      case 153: case 154: bits |= 1 << 1; break;
      case 155: bits |= 1 << 2; break;
      case 156: bits |= 1 << 3; break;
      case 157: bits |= 1 << 4; break;
      case 158: bits |= 1 << 5; break;
      case 159: bits |= 1 << 6; break;
      default: break;
    }
  }
}

struct Box {
  int x0, x1, y0, y1;
};

// Marks 128-159 (accidentals, dots, articulations) widen the right edge and both vertical edges.
void widenByMarks(const note& n, Box& box) {
  if (g_FromTonquillFormat) return;
  const int count = std::clamp<int>(n.nAppend, 0, kMaxAppenditures);
  for (int m = 0; m < count; ++m) {
    const appenditure& a = n.appenditures[m];
    if (a.type < 128 || a.type > 159) continue;
    box.x1 = std::max<int>(box.x1, a.right);
    box.y0 = std::min<int>(box.y0, a.top);
    box.y1 = std::max<int>(box.y1, a.bottom);
  }
}

uint8_t noteByte(const note* notes, int i, bool tab) {
  const note& n = notes[i];
  if (tab) return uint8_t((n.tabExtra & 0x1F) | ((n.linePos & 7) << 5));
  // A head read further from the stave than the byte's lines 0-31 reach keeps its step an octave
  // or more nearer, not a line cut to five bits.
  int line = n.linePos;
  while (line < 0) line += 7;
  while (line > 31) line -= 7;
  return uint8_t(line | (noteAccidental(notes, i) << 5));
}

// Whether a note byte may be added: on tablature one head per string; elsewhere one head per
// line, two on lines 11 to 21.
bool noteByteAllowed(const uint8_t* chord, int count, uint8_t b, bool tab) {
  int same = 0;
  for (int k = 0; k < count; ++k) {
    const uint8_t o = chord[5 + k];
    if (tab ? (o >> 5) == (b >> 5) : (o & 0x1F) == (b & 0x1F)) ++same;
  }
  if (same == 0) return true;
  if (tab) return false;
  const int line = b & 0x1F;
  return same == 1 && line >= 11 && line <= 21;
}

// The unwritten head of the channel with the smallest head left x, or -1.
int leftmostUnwrittenHead(const GroupConversion& g) {
  int best = -1;
  for (int k = 0; k < g.nNotes; ++k) {
    const note& K = g.notes[k];
    if (K.dodgy > 5 || K.staveInGroup != g.position) continue;
    if (best < 0 || K.left < g.notes[best].left) best = k;
  }
  return best;
}

// Writes one chord from head n; `sameTime` is the answer of the test that split it from the
// chord before (0 when it follows no chord). Returns the answer for the next chord, or -1 when
// channel memory ran out.
int writeOneChord(GroupConversion& g, int n, int sameTime) {
  note* notes = g.notes;
  const note& N = notes[n];
  const stave& st = g.staves[g.staveIndex];
  const bool tab = st.kind == kStaveTablature;
  const float h = float(calcStaveGapDbl(g.staves, g.staveCount, g.staveIndex, &readScan) / 2);
  const bool hnp = g_ReadingUsingHNP.load(std::memory_order_relaxed);

  if (!writeFirstNoteOrRestPlaceholders(g)) return -1;

  Box box{N.left, N.right, N.top, N.bottom};
  int32_t tag = noteTag(N);
  widenByMarks(N, box);
  countChordInGroups(g, n);

  uint8_t chord[5 + kMaxChordNoteBytes] = {};
  chord[0] = uint8_t(kClassNote);
  chord[1] = uint8_t((sameTime != 0 ? 1 : 0) | (N.trust >= 100 ? 2 : 0) | ((N.value & 0x0F) << 2) |
                     ((N.dots & 3) << 6));
  chord[2] = uint8_t((sameTime == 1 ? 0x04 : 0) | (offsetOf(N) < 0 ? 0x08 : 0) |
                     (offsetOf(N) > 0 ? 0x10 : 0));
  chord[3] = uint8_t(N.small ? 0x80 : 0);
  chord[4] = uint8_t((N.special & 3) | ((N.smallOut & 1) << 2) | ((N.displacement & 3) << 3) |
                     (N.beamed ? 0x40 : 0) | (N.flagOrRightBeam ? 0x80 : 0));
  int count = 0;
  chord[5 + count++] = noteByte(notes, n, tab);
  notes[n].dodgy = 10;
  int up = N.stemDown ? 0 : 1;
  int down = N.stemDown ? 1 : 0;
  int code = 0, bits = 0;
  readArticulation(N, code, bits);
  if (!sthAttached(g, n, 0, true) || !sthAttached(g, n, 1, true)) return -1;

  int heads[kChordHeadList];
  int nHeads = 0;
  heads[nHeads++] = n;
  int answer = 0;

  // Gather the heads of the chord.
  for (;;) {
    int k = -1;
    int bestKey = 16384;
    for (int c = 0; c < g.nNotes; ++c) {
      const note& K = notes[c];
      if (K.dodgy > 5 || K.staveTop == kHeadSetAside || K.staveInGroup != N.staveInGroup) continue;
      if (N.tabGroup != 0 && K.tabGroup != 0 && K.tabGroup != N.tabGroup &&
          K.stemDown == N.stemDown && !(K.value == kValueSemibreve && N.value == kValueSemibreve))
        continue;
      int key = (NoteTailX(notes, c, SlightShift) + (K.left + K.right) / 2) / 2;
      if (offsetOf(K) != offsetOf(N)) key += 2 * SlightShift;
      if (key < bestKey) {
        bestKey = key;
        k = c;
      }
    }
    if (k < 0) break;
    const note& K = notes[k];
    const bool sharesGroup = N.tabGroup != 0 && K.tabGroup == N.tabGroup;
    if (!sharesGroup &&
        compatibleSametimeOverlap(notes, g.nNotes, g.symbols, g.nSymbols, n, k, SlightShift, false) == 0)
      break;

    bool mayJoin = (K.value == N.value || (K.value < kValueMinim && N.value < kValueMinim)) &&
                   offsetOf(K) == offsetOf(N) && K.small == N.small;
    if (g_FromTonquillFormat) mayJoin = mayJoin && K.stemDown == N.stemDown && K.displacement == N.displacement;
    bool joins = false;
    if (mayJoin) {
      const int limit = hnp ? (N.right - N.left) / 2 : 2 * SlightShift;
      joins = (sharesGroup && K.stemDown == N.stemDown) || tab ||
              (K.value > kValueMinim && N.value > kValueMinim && K.value == N.value &&
               K.left - N.right <= limit) ||
              (std::abs(NoteTailX(notes, k, SlightShift) - NoteTailX(notes, n, SlightShift)) <=
                   2 * SlightShift &&
               TailNoteOverlap(notes, n, k, h) && CompatibleTails(notes, n, k, h)) ||
              (K.stemDown == N.stemDown && K.left < (N.left + N.right) / 2);
    }
    const uint8_t b = noteByte(notes, k, tab);
    const bool addsByte = noteByteAllowed(chord, count, b, tab);
    // A chord holds at most 31 note bytes (its count has 5 bits); further heads are written as
    // a chord of their own at the same time.
    const bool full = joins && addsByte && count >= kMaxChordNoteBytes;
    if (!joins || full) {
      int a = compatibleSametimeOverlap(notes, g.nNotes, g.symbols, g.nSymbols, n, k, SlightShift, true);
      if (full && a == 0) a = 2;
      if (a == 0) break;
      answer = a;
      notes[k].staveTop = kHeadSetAside;
      continue;
    }

    box.x0 = std::min<int>(box.x0, K.left);
    box.x1 = std::max<int>(box.x1, K.right);
    box.y0 = std::min<int>(box.y0, K.top);
    box.y1 = std::max<int>(box.y1, K.bottom);
    widenByMarks(K, box);
    tag = noteTag(K);
    if (K.value < N.value) chord[1] = uint8_t((chord[1] & ~0x3C) | ((K.value & 0x0F) << 2));
    if (addsByte) chord[5 + count++] = b;
    notes[k].dodgy = 10;
    if (K.stemDown) ++down; else ++up;
    if (K.trust >= 100) chord[1] |= 2;
    readArticulation(K, code, bits);
    if (!sthAttached(g, k, 0, false) || !sthAttached(g, k, 1, false)) return -1;
    if (nHeads < kChordHeadList) heads[nHeads++] = k;
  }

  chord[0] = uint8_t(kClassNote | (count << 3));
  if (up <= down) chord[4] |= 0x20;
  chord[2] = uint8_t(chord[2] | ((code & 7) << 5));
  chord[3] = uint8_t(chord[3] | (bits & 0x7F));
  sortNotes(chord, 5, 4 + count, tab ? 1 : 0);

  if (!writeChordFingering(g, heads, nHeads)) return -1;
  if (!writeObject(g, chord, 5 + count)) return -1;
  addObjectBox(box.x0, box.x1, box.y0, box.y1, tag);
  for (int i = 0; i < nHeads; ++i)
    if (!textAttached(g, heads[i])) return -1;
  return answer;
}

}  // namespace

bool writeChord(GroupConversion& g, int noteIndex) {
  int n = noteIndex;
  int sameTime = 0;
  for (;;) {
    const int answer = writeOneChord(g, n, sameTime);
    if (answer < 0) return false;
    if (answer == 0) return true;
    // Heads set aside sound with this chord: the leftmost of them starts the next chord.
    for (int k = 0; k < g.nNotes; ++k)
      if (g.notes[k].staveTop == kHeadSetAside) g.notes[k].staveTop = 0;
    n = leftmostUnwrittenHead(g);
    if (n < 0) return true;
    sameTime = answer;
  }
}
