// Test support: the records of a page being read (staves, noteheads, symbols and their marks)
// described as music on a page instead of typed field by field.
//
//   readfix::Page page;
//   int s = page.addStave(0, 100, 200, 1900);             // system 0, left 100, top 200, right 1900
//   page.clef(s, 120, kSymTrebleClef);
//   page.time(s, 180, "3", "4");                        // digits above and below
//   page.head(readfix::Head(s, 300, 16).crotchet().stemUp().accidental(kMarkSharp).tag(7));
//   page.rest(s, 400, kValueCrotchet);
//   page.barline(s, 600);
//
// Geometry follows the reading records: stave lines `gap` pixels apart (20 unless given); a
// head's `line` grows upward, the bottom line of a five-line stave is line 12 and its top line
// 20; symbol positions count half gaps down from the top line at position 4. Everything is
// written into arrays of the sizes the reading task allocates, so the code under test may append
// to them as it does on a real page (a page described with more grows its arrays; `group` hands
// out one system's objects in arrays of the reading task's sizes).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reading/ReadingArrays.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingRecords.h"
#include "reading/StaveGeometry.h"

namespace readfix {

constexpr int kGap = 20;

// One notehead described by its stave, left x and line.
struct Head {
  note n{};
  int staveIndex;
  explicit Head(int stave, int x, int line, int width = 22) : staveIndex(stave) {
    n.left = int16_t(x);
    n.right = int16_t(x + width);
    n.linePos = int16_t(line);
    n.value = kValueCrotchet;
    n.trust = 100;
  }
  Head& value(int v) { n.value = v; return *this; }
  Head& crotchet() { return value(kValueCrotchet); }
  Head& minim() { return value(kValueMinim); }
  Head& quaver() { return value(kValueQuaver); }
  Head& semibreve() { return value(kValueSemibreve); }
  Head& dots(int d) { n.dots = int16_t(d); return *this; }
  Head& voice(int v) { n.displacement = int16_t(v); return *this; }
  // A stem of `gaps` gaps at the head's right edge going up, or at its left edge going down.
  Head& stemUp(int gaps = 3) {
    n.stemDown = 0;
    n.stemRight = 1;
    n.stemUpRight = int16_t(gaps);
    stemAtEdge = true;
    return *this;
  }
  Head& stemDown(int gaps = 3) {
    n.stemDown = 1;
    n.stemRight = 0;
    n.stemDownLeft = int16_t(gaps);
    stemAtEdge = true;
    return *this;
  }
  Head& beamed(bool start) { n.beamed = 1; n.flagOrRightBeam = start ? 1 : 0; return *this; }
  Head& small() { n.small = 1; return *this; }
  Head& origin(int trust) { n.trust = int16_t(trust); return *this; }
  Head& stemGroup(int group) { n.tabGroup = int16_t(group); return *this; }
  Head& staveOffset(int offset) { n.staveOffset = uint8_t(int8_t(offset)); return *this; }
  Head& fret(int f) { n.tabExtra = uint8_t(f); return *this; }
  Head& tag(int32_t t) { std::memcpy(n.reserved, &t, sizeof t); return *this; }
  Head& mark(int type, int dx = 0) {
    if (n.nAppend < kMaxAppenditures) {
      appenditure& a = n.appenditures[n.nAppend++];
      a.type = int16_t(type);
      a.left = int16_t(n.left - 14 + dx);
      a.right = int16_t(n.left - 2 + dx);
      a.top = a.bottom = 0;  // placed with the head
      markPending = true;
    }
    return *this;
  }
  Head& accidental(int type) { return mark(type); }
  bool stemAtEdge = false;
  bool markPending = false;
};

struct Page {
  std::vector<::stave> staves;
  std::vector<note> notes = std::vector<note>(kNotesAllocated);
  std::vector<symbol> symbols = std::vector<symbol>(kSymbolsAllocated);
  std::vector<slurtie> slurs = std::vector<slurtie>(kSlurtiesAllocated);
  std::vector<hairpin> hairpins = std::vector<hairpin>(kHairpinsAllocated);
  std::vector<text16> texts16 = std::vector<text16>(kText16Allocated);
  std::vector<text256> texts256 = std::vector<text256>(kText256Allocated);
  std::vector<guitarframe> frames = std::vector<guitarframe>(kGuitarFramesAllocated);
  int nStaves = 0, nNotes = 0, nSymbols = 0, nSlurs = 0, nHairpins = 0;
  int nTexts16 = 0, nTexts256 = 0, nFrames = 0;
  // The stave of each note and symbol, in array order.
  std::vector<int> noteStave, symbolStave;

  Page() { staves.reserve(kMaxPageStaves + 1); }

  // A stave of `lines` lines; its place in the system follows the staves already in it.
  int addStave(int system, int left, int top, int right, int lines = 5, int gap = kGap,
            uint16_t kind = kStaveNormal) {
    ::stave s{};
    s.left = int16_t(left);
    s.right = int16_t(right);
    s.top = int16_t(top);
    s.bottom = int16_t(top + gap * std::max(lines - 1, 1));
    s.lines = int16_t(lines);
    s.thickness = 2;
    s.system = int16_t(system);
    int inSystem = 1;
    for (const ::stave& o : staves)
      if (o.system == system) ++inSystem;
    s.inSystem = int16_t(inSystem);
    s.centreX = int16_t((left + right) / 2);
    s.centreTop = s.top;
    s.rightTop = s.top;
    s.kind = kind;
    s.innerLeft = s.innerRight = -1;
    staves.push_back(s);
    nStaves = int(staves.size());
    return nStaves - 1;
  }

  int staveInGroup(int index) const { return staves[index].inSystem - 1; }
  double gapOf(int index) const {
    const ::stave& s = staves[index];
    return s.lines > 1 ? double(s.bottom - s.top) / (s.lines - 1) : kGap;
  }
  // y of a head line on the stave: the top line of a stave of L lines is line 2L + 10.
  int lineY(int index, int line) const {
    const ::stave& s = staves[index];
    return int(s.top + (2 * s.lines + 10 - line) * gapOf(index) / 2);
  }
  // y of a symbol position (position 4 is the top line).
  int positionY(int index, int position) const {
    return int(staves[index].top + (position - 4) * gapOf(index) / 2);
  }

  note& head(Head h) {
    if (nNotes >= int(notes.size())) notes.resize(notes.size() * 2);
    note& n = notes[nNotes++];
    n = h.n;
    const int s = h.staveIndex;
    noteStave.push_back(s);
    const double g = gapOf(s);
    const int y = lineY(s, n.linePos);
    n.top = int16_t(y - int(g / 2));
    n.bottom = int16_t(y + int(g / 2));
    n.staveInGroup = int16_t(staveInGroup(s));
    n.staveTop = staves[s].top;
    n.gap = int16_t(g);
    // Stems at the head's edge: the position counts inward from the window's outer end,
    // Tailstart x SlightShift beyond the edge.
    if (h.stemAtEdge) {
      setSlightShift(staves.data(), s);
      const int reach = Tailstart * SlightShift;
      const uint16_t info = uint16_t(std::clamp(reach, 0, 255));
      if (n.stemDown) n.stemDownLeftInfo = info; else n.stemUpRightInfo = info;
    }
    for (int m = 0; m < n.nAppend; ++m) {
      n.appenditures[m].top = int16_t(y - int(g));
      n.appenditures[m].bottom = int16_t(y + int(g));
      n.appenditures[m].staveInGroup = n.staveInGroup;
    }
    return n;
  }

  symbol& symbolAt(int s, int type, int left, int width, int top, int bottom, int value = 0) {
    if (nSymbols >= int(symbols.size())) symbols.resize(symbols.size() * 2);
    symbol& y = symbols[nSymbols++];
    symbolStave.push_back(s);
    y = symbol{};
    y.type = int16_t(type);
    y.value = value;
    y.left = int16_t(left);
    y.right = int16_t(left + width);
    y.top = int16_t(top);
    y.bottom = int16_t(bottom);
    y.staveInGroup = int16_t(staveInGroup(s));
    y.staveTop = staves[s].top;
    y.gap = int16_t(gapOf(s));
    y.baseBonus = 100;
    y.certainty = 100;
    return y;
  }
  symbol& clef(int s, int x, int type, int shift = 0) { return symbolAt(s, type, x, 30, 2, 14, shift); }
  symbol& key(int s, int x, int count, bool sharps) {
    return symbolAt(s, sharps ? kSymKeySharps : kSymKeyFlats, x, 12 * count, 3, 11, count);
  }
  // Digits of a time signature, the shorter number centred under or over the longer: the upper
  // ones at position 4, the lower ones at 8, upper digits first in the array.
  void time(int s, int x, const std::string& upper, const std::string& lower, int data = 0) {
    const int width = int(std::max(upper.size(), lower.size()));
    const int upperX = x + 8 * (width - int(upper.size()));
    const int lowerX = x + 8 * (width - int(lower.size()));
    for (size_t i = 0; i < upper.size(); ++i)
      symbolAt(s, kSymTimeDigit0 + (upper[i] - '0'), upperX + 16 * int(i), 14, 4, 8, data);
    for (size_t i = 0; i < lower.size(); ++i)
      symbolAt(s, kSymTimeDigit0 + (lower[i] - '0'), lowerX + 16 * int(i), 14, 8, 12, data);
  }
  symbol& barline(int s, int x, int type = kSymSingleBarline) { return symbolAt(s, type, x, 3, 4, 12); }
  symbol& rest(int s, int x, int value, int dots = 0, int voice = 0) {
    symbol& r = symbolAt(s, kSymRestFirst + value, x, 14, 6, 10, dots);
    r.voice = int16_t(voice);
    return r;
  }
  symbol& multirest(int s, int x, int bars, int voice = 0) {
    symbol& r = symbolAt(s, kSymMultirest, x, 80, 6, 10, bars);
    r.voice = int16_t(voice);
    return r;
  }

  // The page's staves with only the notes and symbols of one system, as page reading hands a
  // stave group to assembly.
  Page group(int system) const {
    Page g;
    g.staves = staves;
    g.nStaves = nStaves;
    for (int i = 0; i < nNotes; ++i)
      if (staves[noteStave[i]].system == system) {
        g.notes[g.nNotes++] = notes[i];
        g.noteStave.push_back(noteStave[i]);
      }
    for (int i = 0; i < nSymbols; ++i)
      if (staves[symbolStave[i]].system == system) {
        g.symbols[g.nSymbols++] = symbols[i];
        g.symbolStave.push_back(symbolStave[i]);
      }
    return g;
  }
};

}  // namespace readfix
