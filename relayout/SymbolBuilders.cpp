/*
 * Turns barlines, clefs and signatures into symbol records and moves the caller's positions past
 * them. Each builder computes its extent first, checks for room and appends records only when
 * output is set, then advances, so a measuring pass and a writing pass go through the same
 * arithmetic. Records are appended at the shared symbol count, and a builder without enough room
 * returns false before it writes anything.
 */
#include "relayout/SymbolBuilders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "records/PageRecord.h"
#include "relayout/RelayoutState.h"

namespace {

// A zero-filled symbol with the fields every builder writes.
symbol& newSymbol(KanteloObjects& objects, int stave, int type, int32_t value, double x, double xEnd, int top,
                  int bottom) {
  // There is no bounds check here: callers must have tested symbolsFull for all the symbols they
  // are about to add.
  symbol& s = objects.symbols[objects.counts[kCountSymbols]++];
  std::memset(&s, 0, sizeof s);
  s.type = int16_t(type);
  s.value = value;
  s.staveInGroup = int16_t(stave);
  s.left = kanteloPageX(x);
  s.right = kanteloPageX(xEnd);
  s.top = int16_t(top);
  s.bottom = int16_t(bottom);
  return s;
}

// With room 1, a count of 1023 still passes and 1024 is full.
bool symbolsFull(const KanteloObjects& objects, int32_t room) {
  return objects.counts[kCountSymbols] > kMaxKanteloSymbols - room;
}

int digits(int value) { return int(std::to_string(value).size()); }

}  // namespace

// The stave's left edge is the fixed point of the scaling. With left 100, 300 dpi and stave height
// 6, x = 25.4 becomes 100 + (300 - 100) * 0.75 = 250.
int16_t kanteloPageX(double x) {
  const float left = float(pagestaves[0].left);
  const float dpi = float(openScan.scannedDpi);
  const float scale = float(g_staveHeight) * 0.75f / 6.0f;
  return int16_t(left + (float(x) * dpi / 25.4f - left) * scale);
}

double barlineWidth(int type) {
  switch (type) {
    case '1': case '6': case '7': case '8': return N_BARLINEWIDTHDOUBLE;
    case '2': case '3': return N_BARLINEWIDTHREPEAT;
    case '4': return N_BARLINEWIDTHREPEATDOUBLE;
    default: return N_BARLINEWIDTH;
  }
}

double keySigWidth(int key) { return (key < 0 ? -key : key) * (key < 0 ? N_KEYSIGFLATWIDTH : N_KEYSIGSHARPWIDTH); }

double timeSigWidth(int numerator, int denominator, bool inlineSig) {
  return N_TIMESIGDIGITWIDTH * std::max(digits(numerator), digits(denominator)) + N_TIMESIGPADDING -
         (inlineSig ? 1.0 : 0.0);
}

// From x = 10 a double barline '1' runs from 11 to 14 and leaves x at 15.
bool addKanteloBarline(KanteloObjects& objects, int stave, double& x, double& xEnd, int type, bool output) {
  x += N_BARLINEPREPADDING;
  xEnd = x + barlineWidth(type);
  if (output) {
    if (symbolsFull(objects, 1)) return false;
    newSymbol(objects, stave, type, 0, x, xEnd, 4, 12);
  }
  x = xEnd + N_BARLINEPADDING;
  return true;
}

bool addKanteloClef(KanteloObjects& objects, int stave, double& x, double& xEnd, Clef clef, bool fullSize,
                    bool output) {
  if (fullSize) {
    xEnd = x + N_CLEFWIDTH;
  } else {
    // A small clef is set back into the space before x, but keeps 1.5 units from the last object.
    // With x = 20 and xEnd = 12 it runs from 17 to 20, and x becomes 21.5.
    x = std::max(x - N_SMALLCLEFWIDTH, xEnd + N_SMALLCLEFPREPADDING);
    xEnd = x + N_SMALLCLEFWIDTH;
  }
  if (output) {
    if (symbolsFull(objects, 1)) return false;
    newSymbol(objects, stave, clef.type, clef.octave, x, xEnd, 4, 12);
  }
  x = xEnd + (fullSize ? N_CLEFPADDING : N_SMALLCLEFPADDING);
  return true;
}

bool addKanteloKeySig(KanteloObjects& objects, int stave, double& x, double& xEnd, int key, bool output,
                      bool change) {
  xEnd = x + keySigWidth(key);
  if (output) {
    if (symbolsFull(objects, 1)) return false;
    const int32_t value = key == 0 ? (change ? 0 : 8) : (key < 0 ? -key : key);
    newSymbol(objects, stave, key > 0 ? 17 : 16, value, x, xEnd, 4, 12);
  }
  if (key != 0) x = xEnd;
  return true;
}

bool addKanteloTimeSig(KanteloObjects& objects, int stave, double& x, double& xEnd, int numerator, int denominator,
                       int symbolStyle, bool inlineSig, bool wide, bool output) {
  const std::string upper = std::to_string(numerator);
  const std::string lower = std::to_string(denominator);
  double start;
  if (inlineSig) {
    // An inline signature is set back from x and moves neither x nor xEnd.
    start = x - (wide ? 3.0 : 1.0);
  } else {
    start = x;
    xEnd = x + N_TIMESIGDIGITWIDTH * double(std::max(upper.size(), lower.size()));
  }
  if (output) {
    // Only 2/2 and 4/4 have a single symbol; other signatures are written in figures whatever the
    // style says.
    const bool single = symbolStyle != 0 && ((numerator == 2 && denominator == 2) || (numerator == 4 && denominator == 4));
    // Room for every symbol the signature writes, however many digits its figures have.
    const int32_t needed = single ? 1 : int32_t(upper.size() + lower.size());
    if (symbolsFull(objects, needed)) return false;
    const int32_t value = inlineSig ? 0x1000 : 0;
    const int16_t left = kanteloPageX(start);
    if (single) {
      symbol& s = newSymbol(objects, stave, numerator == 2 ? 43 : 42, value, start, start, 4, 8);
      s.left = left;
      s.right = int16_t(left + kanteloPageX(1.0));
    } else {
      auto figure = [&](const std::string& text, int top, int bottom) {
        for (size_t i = 0; i < text.size(); ++i) {
          // Digits become types 32 to 41, so '3' gives 35. Successive digits lie one pixel apart,
          // which keeps their order.
          symbol& s = newSymbol(objects, stave, text[i] - 16, value, start, start, top, bottom);
          s.left = int16_t(left + int(i));
          s.right = int16_t(s.left + 1);
        }
      };
      figure(upper, 4, 8);
      figure(lower, 8, 12);
    }
  }
  if (!inlineSig) x = xEnd + N_TIMESIGPADDING;
  return true;
}
