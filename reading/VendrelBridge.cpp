#include "reading/VendrelBridge.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "platform/Choices.h"
#include "reading/ReadingArrays.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolStore.h"
#include "records/ReadingSession.h"

namespace {

// The model's page the reading works on.
constexpr int kPage = 0;

// A clef shape the model leaves unset.
constexpr unsigned char kNoClefShape = 0xFF;

// The articulation marks an engine chord can lend a symbol.
constexpr int kFirstEngineMark = 144, kLastEngineMark = 159;

// The model holds stave k of system y.
bool InModel(int system, int k) {
  return system >= 0 && k >= 0 && system < mscript_nofsystems(kPage) &&
         k < mscript_nofstavesinsystem(kPage, system);
}

// The stave finder's page-wide number of stave k of system y, or -1. The model's systems and
// staves are the stave finder's.
int EngineStave(int system, int k) {
  if (k < 0) return -1;
  for (int i = 0; i < findstav_nofstaves(); ++i)
    if (findstav_systemnum(i) == system && k-- == 0) return i;
  return -1;
}

// Stave positions of the engine's records number the lines in steps of 2 from 8 on a one-line
// stave, from 6 on a two-line stave and from 4 on all others.
int FirstLineOffset(int lines) { return lines == 1 ? 4 : lines == 2 ? 2 : 0; }

// y of line i of the engine stave at column x; lines above the top line and below the bottom
// line lie whole gaps beyond them.
int LineY(int engineStave, int lines, int gap, int i, int x) {
  if (i < 0) return findstav_lineposn(engineStave, 0, x) + i * gap;
  if (i >= lines) return findstav_lineposn(engineStave, lines - 1, x) + (i - lines + 1) * gap;
  return findstav_lineposn(engineStave, i, x);
}

// Whether another record may be stored below `limit` records.
bool Room(const int32_t* count, int limit) { return *count >= 0 && *count < limit; }

// A symbol record set up from an engine object, with its code and value, appended.
void AddEngineRecord(symbol* symbols, int32_t* count, const MusicObjectIndex& moi, int type,
                     int value, int staveInGroup, int engineStave) {
  Vendrel_SetUpBigSymbol(symbols, count, &moi, staveInGroup, engineStave);
  symbols[*count].type = int16_t(type);
  symbols[*count].value = value;
  ++*count;
}

int BarlineCode(int type) {
  switch (type) {
    case mbarline_Single: return kSymSingleBarline;
    case mbarline_Double: return kSymDoubleBarline;
    case mbarline_Leftrepeat: return kSymEndRepeat;
    case mbarline_Rightrepeat: return kSymStartRepeat;
    case mbarline_Backtobackrepeat: return kSymBackToBackRepeat;
    case mbarline_ThinThick: return kSymFinalBarline;
    default: return kSymNothing;
  }
}

int RestCode(int shape) {
  switch (shape) {
    case mshape_BreveRest: return kSymRestBreve;
    case mshape_SBreveRest: return 71;
    case mshape_MinimRest: return 70;
    case mshape_CrotchetRest: return 69;
    case mshape_QuaverRest: return 68;
    case mshape_SQuaverRest: return 67;
    default: return kSymNothing;
  }
}

// The decimal digits of n, most significant first (n = 0 gives one 0).
int Digits(int n, int* out) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", n < 0 ? -n : n);
  for (int k = 0; k < length; ++k) out[k] = text[k] - '0';
  return length;
}

}  // namespace

void Vendrel_SetUpBigSymbol(symbol* symbols, const int32_t* count, const MusicObjectIndex* object,
                            int staveInGroup, int engineStave) {
  symbol& s = symbols[*count];
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  const bool haveStave = engineStave >= 0 && engineStave < findstav_nofstaves();
  const int lines = haveStave ? findstav_noflines(engineStave) : 5;
  const int e0 = FirstLineOffset(lines);
  if (haveStave) s.gap = int16_t(fxdpttoint(findstav_spacingforstave(engineStave)));
  geombox box{0, 0, 0, 0};
  if (object != nullptr && object->type >= 0) {
    const int certainty =
        vendrelcost_to_kantelopercentagecertainty(mscript_getcostfrommoi(object->type, object->index));
    s.certainty = int16_t(certainty);
    s.dodgy = int16_t(engineDodgy(certainty));
    box = mscript_getbboxfrommoi(object->type, object->index);
    if (box.left == INT_MIN) box = {0, 0, 0, 0};  // the engine keeps no box for the object
    s.left = int16_t(box.left);
    s.right = int16_t(box.right);
    if (haveStave) {
      int top = e0;
      for (int i = -1; i <= 6; ++i)
        if (LineY(engineStave, lines, s.gap, i, box.left) <= box.top + 2) top = e0 + 4 + 2 * i;
      int bottom = e0 + 15;
      for (int i = 5; i >= -2; --i)
        if (LineY(engineStave, lines, s.gap, i, box.left) >= box.bottom - 2) bottom = e0 + 4 + 2 * i;
      s.top = int16_t(std::clamp(top, 0, 15));
      s.bottom = int16_t(std::clamp(bottom, 0, 15));
    }
  }
  s.staveInGroup = int16_t(staveInGroup);
  s.baseBonus = 100;
  if (haveStave) s.staveTop = int16_t(findstav_lineposn(engineStave, 0, s.left));
}

static int CClefCode(int pitchposn) {
  // Lines 4, 2, 0, -2, -4 give the soprano (3), mezzo-soprano (4), alto (5), tenor (6) and
  // baritone (7) clefs; any other place is read as the alto clef.
  if (pitchposn % 2 != 0 || pitchposn < -4 || pitchposn > 4) return kSymAltoClef;
  return kSymAltoClef - pitchposn / 2;
}

// An F clef stands on the fourth line, the bass clef, unless its box begins more than half a gap
// below the top line: then it stands on the middle line, the baritone clef, which reads like a C
// clef on the top line.
static int FClefCode(const MScriptClef& clef, int engineStave) {
  if (engineStave < 0 || engineStave >= findstav_nofstaves() || findstav_noflines(engineStave) != 5)
    return kSymBassClef;
  const geombox box = mscript_getbboxfrommoi(clef.moi.type, clef.moi.index);
  const int gap = fxdpttoint(findstav_spacingforstave(engineStave));
  if (box.left == INT_MIN || gap <= 0) return kSymBassClef;
  const int topLine = findstav_lineposn(engineStave, 0, (box.left + box.right) / 2);
  return 2 * (box.top - topLine) > gap ? CClefCode(-4) : kSymBassClef;
}

void Vendrel_AddClefsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                       int32_t* count, int staveInGroup, int) {
  const int engineStave = EngineStave(system, staveInSystem);
  int n = 0;
  const MScriptClef* clefs = mscript_getclefsinbar(kPage, system, staveInSystem, bar, &n);
  for (int k = 0; k < n && Room(count, kSymbolLimit); ++k) {
    const MScriptClef& c = clefs[k];
    if (c.shape == kNoClefShape) continue;
    // The clef, and its octave mark as the stave channel's shift code (1 an 8 below, 2 an 8
    // above). A C clef is named by the line it stands on (its position in half gaps below the
    // middle line): soprano on the bottom line, then mezzo-soprano, alto, tenor and baritone.
    int code = kSymNothing, shift = 0;
    if (c.shape == mclef_Treble || c.shape == mclef_TrebleUp8 || c.shape == mclef_TrebleDown8)
      code = kSymTrebleClef;
    else if (c.shape == mclef_Bass || c.shape == mclef_BassUp8 || c.shape == mclef_BassDown8)
      code = FClefCode(c, engineStave);
    else if (c.shape == mclef_Alto)
      code = CClefCode(c.pitchposn);
    if (c.shape == mclef_TrebleDown8 || c.shape == mclef_BassDown8) shift = 1;
    if (c.shape == mclef_TrebleUp8 || c.shape == mclef_BassUp8) shift = 2;
    AddEngineRecord(symbols, count, c.moi, code, shift, staveInGroup, engineStave);
  }
}

void Vendrel_AddKeysigsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                         int32_t* count, int staveInGroup, int) {
  const int engineStave = EngineStave(system, staveInSystem);
  int n = 0;
  const MScriptKeySig* keys = mscript_getkeysigsinbar(kPage, system, staveInSystem, bar, &n);
  for (int k = 0; k < n && Room(count, kSymbolLimit); ++k) {
    const MScriptKeySig& key = keys[k];
    if (key.key == 0) continue;
    AddEngineRecord(symbols, count, key.moi, key.key > 0 ? kSymKeySharps : kSymKeyFlats,
                    key.key > 0 ? key.key : -key.key, staveInGroup, engineStave);
  }
}

void Vendrel_AddTimesigsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                          int32_t* count, int staveInGroup, int) {
  if (!Room(count, kSymbolLimit)) return;
  bool found = false;
  const MScriptTimeSig t = mscript_gettimesiginbar(kPage, system, staveInSystem, bar, &found);
  if (!found) return;
  const int engineStave = EngineStave(system, staveInSystem);
  const auto add = [&](int type, int top, int bottom) {
    // Past the 1024 records the spare records take the digits, never more.
    if (!Room(count, kSymbolsAllocated)) return;
    AddEngineRecord(symbols, count, t.moi, type, 0, staveInGroup, engineStave);
    symbols[*count - 1].top = int16_t(top);
    symbols[*count - 1].bottom = int16_t(bottom);
  };
  if (t.showasalpha && ((t.top == 2 && t.bottom == 2) || (t.top == 4 && t.bottom == 4))) {
    add(t.top == 2 ? kSymCutTime : kSymCommonTime, 6, 10);
    return;
  }
  int digits[16];
  int n = Digits(t.top, digits);
  for (int k = 0; k < n; ++k) add(kSymTimeDigit0 + digits[k], 4, 8);
  n = Digits(t.bottom, digits);
  for (int k = 0; k < n; ++k) add(kSymTimeDigit0 + digits[k], 8, 12);
}

void Vendrel_AddRestsInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                       int32_t* count, int staveInGroup, int) {
  const int engineStave = EngineStave(system, staveInSystem);
  int n = 0;
  const MScriptChord* chords = mscript_getchordsinbar(kPage, system, staveInSystem, bar, &n);
  for (int c = 0; c < n; ++c) {
    const MScriptChord& chord = chords[c];
    for (int j = 0; j < chord.nofnotes && j < mscrptio_maxnotesinchord; ++j) {
      const MScriptNote& note = chord.notes[j];
      if (note.shape < mshape_BreveRest || note.shape > mshape_MultiBarRest) continue;
      if (!Room(count, kSymbolLimit)) return;
      AddEngineRecord(symbols, count, note.head, RestCode(note.shape), std::min(chord.naugdots, 1),
                      staveInGroup, engineStave);
    }
  }
}

void Vendrel_AddBarlinesInBarToBigSymbols(int system, int staveInSystem, int bar, symbol* symbols,
                                          int32_t* count, int staveInGroup, int) {
  if (!Room(count, kSymbolLimit)) return;
  bool found = false;
  const MScriptBarline line = mscript_getbarlineatendofbar(kPage, system, staveInSystem, bar, &found);
  if (!found || line.invented) return;
  Vendrel_SetUpBigSymbol(symbols, count, nullptr, staveInGroup, EngineStave(system, staveInSystem));
  symbol& s = symbols[*count];
  s.certainty = 100;
  s.dodgy = -5;
  s.left = int16_t(line.leftimagecol);
  s.right = int16_t(line.rightimagecol);
  s.top = 4;
  s.bottom = 12;
  s.type = int16_t(BarlineCode(line.type));
  // The dots of an end repeat stand left of its thin line: its record reaches over them, so that
  // they are not taken for the augmentation dot of the note before the barline.
  if (line.type == mbarline_Leftrepeat || line.type == mbarline_Backtobackrepeat)
    s.left = int16_t(s.left - std::max<int>(SlightShift, s.gap));
  if (line.type == mbarline_Backtobackrepeat) s.right = int16_t(s.right + SlightShift);
  // A repeat barline found earlier on the stave that holds this one's right edge is the same
  // barline: this one takes its code when it has no repeat code itself and covers both.
  for (int k = 0; k < *count; ++k) {
    symbol& e = symbols[k];
    if (e.staveInGroup != s.staveInGroup || !isRepeatBarline(e.type)) continue;
    if (!(e.left < s.right && s.right <= e.right)) continue;
    if (!isRepeatBarline(s.type)) s.type = e.type;
    // The records are packed: their fields are read by value, never bound to a reference.
    s.left = std::min(int16_t(s.left), int16_t(e.left));
    s.right = std::max(int16_t(s.right), int16_t(e.right));
    e.dodgy = 100;
    break;
  }
  // Every step of the reading takes a repeat barline for a plain one; its repeat kind rides in
  // the record's value to the stave channel, where playback and the exports repeat the music.
  if (isRepeatBarline(s.type)) s.value = s.type;
  if (s.type != kSymSingleBarline && s.type != kSymFinalBarline) s.type = kSymSingleBarline;
  ++*count;
}

bool Vendrel_FindBigSymbols(const stave* staves, int staveInSystem, symbol* symbols, int32_t* count,
                            int staveInGroup, int staveIndex) {
  const stave& st = staves[staveIndex];
  const int system = st.system;
  if (!InModel(system, staveInSystem)) return false;
  const bool symbolsToo = st.kind == kStaveNormal || (st.kind == kStaveFewLines && readSession.UseVendrelForPercussionStaves);
  for (int bar = 0; bar < mscript_nofbarsinstave(kPage, system, staveInSystem); ++bar) {
    if (symbolsToo) {
      Vendrel_AddClefsInBarToBigSymbols(system, staveInSystem, bar, symbols, count, staveInGroup, staveIndex);
      if (readSession.UseVendrelKeysigs)
        Vendrel_AddKeysigsInBarToBigSymbols(system, staveInSystem, bar, symbols, count, staveInGroup, staveIndex);
      Vendrel_AddTimesigsInBarToBigSymbols(system, staveInSystem, bar, symbols, count, staveInGroup, staveIndex);
      Vendrel_AddRestsInBarToBigSymbols(system, staveInSystem, bar, symbols, count, staveInGroup, staveIndex);
    }
    Vendrel_AddBarlinesInBarToBigSymbols(system, staveInSystem, bar, symbols, count, staveInGroup, staveIndex);
  }
  return true;
}

bool addVendrelAppenditureToSymbol(int type, symbol* symbols, int index, const MScriptChord* chord) {
  if (type < kFirstEngineMark || type > kLastEngineMark) return false;
  symbol& s = symbols[index];
  if (s.nAppend < 0 || s.nAppend >= kMaxAppenditures) return false;
  // The chord's articulation whose number is the symbol's mark count.
  if (chord == nullptr || s.nAppend >= chord->nofexpressions || s.nAppend >= mscrptio_maxexpressions)
    return false;
  const MusicObjectIndex& moi = chord->expressions[s.nAppend];
  if (moi.type < 0) return false;
  const geombox box = mscript_getbboxfrommoi(moi.type, moi.index);
  appenditure& a = s.appenditures[s.nAppend];
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  if (box.left != INT_MIN) {
    a.left = int16_t(box.left);
    a.right = int16_t(box.right);
    a.top = int16_t(box.top);
    a.bottom = int16_t(box.bottom);
  }
  a.dodgy = int16_t(engineDodgy(vendrelcost_to_kantelopercentagecertainty(mscript_getcostfrommoi(moi.type, moi.index))));
  a.type = int16_t(type);
  a.staveInGroup = s.staveInGroup;
  a.source = 100;
  a.link = 0;
  ++s.nAppend;
  return true;
}

bool Vendrel_RectWithinVendrelBarline(const stave* staves, int nStaves, int i, int x0, int x1) {
  if (staves == nullptr || i < 0 || i >= nStaves) return false;
  const int system = staves[i].system;
  const int k = getStaveInSystemFromAbsoluteStave(staves, nStaves, unsigned(i));
  if (!InModel(system, k)) return false;
  for (int bar = 0; bar < mscript_nofbarsinstave(kPage, system, k); ++bar) {
    bool found = false;
    const MScriptBarline line = mscript_getbarlineatendofbar(kPage, system, k, bar, &found);
    if (found && !line.invented && x0 < line.rightimagecol && line.leftimagecol <= x1) return true;
  }
  return false;
}
