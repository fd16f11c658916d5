/*
 * Draws the clefs, key signatures, time signatures and rests found at one place in a stave. Each
 * drawing function decodes the two-byte object at data + offset, places it through the shared x
 * cursor, records its box in the drawn-object table and leaves the cursor where the next symbol
 * may start. SymbolState carries the clef, the time and each channel's last key from symbol to
 * symbol, so a pass begins with StartPass and visits the objects in score order; a key drawn
 * before its clef was read would use the wrong rows. Rests also move the voice's pending groups
 * and tuplet on.
 */
#include "render/StaveSymbols.h"

#include <algorithm>
#include <cstdio>

#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

// Rows are clef codes, columns the order in which the sharps are added, so a key of three uses the
// first three entries. Values count half line spacings upward: 1 is the bottom line of a five-line
// stave and 9 the top one.
const int8_t g_KeySigSharpPos[8][7] = {{7, 4, 8, 5, 9, 6, 10}, {9, 6, 10, 7, 4, 8, 5}, {4, 8, 5, 9, 6, 10, 7},
                                       {6, 3, 7, 4, 8, 5, 9},  {8, 5, 9, 6, 3, 7, 4},  {3, 7, 4, 8, 5, 9, 6},
                                       {5, 9, 6, 10, 7, 4, 8}, {7, 4, 8, 5, 2, 6, 3}};
const int8_t g_KeySigFlatPos[8][7] = {{3, 6, 2, 5, 8, 4, 7}, {5, 8, 4, 7, 3, 6, 2}, {7, 10, 6, 9, 5, 8, 4},
                                      {9, 5, 8, 4, 7, 3, 6}, {4, 7, 3, 6, 2, 5, 1}, {6, 9, 5, 8, 4, 7, 3},
                                      {8, 4, 7, 3, 6, 2, 5}, {3, 6, 2, 5, 1, 4, 0}};

namespace {

// The bold 14-point serif text font is the 19th claimed at start-up.
constexpr int kBoldSerif14Style = 18;
constexpr int kTimeColour = 11;

void Glyph(const char* name, double x, double y, int colour) {
  CScoreRenderer::DrawSprite(name, x, y, colour, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
}

// The key tables have rows for the clef codes 0-7; tablature signs, the percussion clef and
// codes a damaged file may hold place their keys as the treble clef does.
int KeyRow(int clef) { return clef >= 0 && clef <= 7 ? clef : 1; }

int Middle(const SymbolPlace& p) { return p.chord->staveTop + p.height / 2; }

// Lets updatexpos adjust a whole-number copy of the cursor and returns the x to draw at. The copy
// is written back only when there are scanned boxes and staves; otherwise the cursor keeps its
// value, fraction included.
int Place(SymbolPlace& p, const uint8_t* object) {
  ChordPlace& c = *p.chord;
  int x = int(*c.xCursor);
  updatexpos(c.objectNumber, &x, object, c.row);
  if (openScan.nObjectRects != 0 && pagenstaves != 0) *c.xCursor = x;
  return int(*c.xCursor);
}

// Suppresses only the drawing: callers still record the box and move the cursor, so the layout
// does not depend on it.
bool RhythmHidden(const ChordPlace& c) {
  return c.tablature && !g_PrintGuitarTabRhythm && (g_PerformanceMode || CScoreRenderer::IsPrinting());
}

// Each dot adds half of the previous addition: 16 with two dots is 16 + 8 + 4 = 28. Halves are
// whole numbers, so a base of 1 stays 1 however many dots it has.
int DottedLength(int base, int dots) {
  int total = base, add = base;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    total += add;
  }
  return total;
}

}  // namespace

void SymbolState::StartPass(int beats, int beatType) {
  clef = 1;
  barSubtype = 0;
  numerator = beats;
  denominator = beatType;
  // -1 means that no key has been seen in the channel yet; DrawKey then does not know which
  // accidentals to cancel.
  std::fill(std::begin(lastKeyCount), std::end(lastKeyCount), -1);
  std::fill(std::begin(lastKeySharps), std::end(lastKeySharps), false);
}

void ReadTime(const uint8_t* object, SymbolState& s) {
  // With the top bit set the object gives no new time, and the previous one stays in force.
  if (object[1] & 0x80) return;
  s.numerator = object[0] >> 3;
  // This is a code, not the printed number, which is 1 << (7 - code): 5 stands for 4 and 4 for 8.
  s.denominator = object[1] & 7;
}

void DrawClef(const uint8_t* data, int32_t offset, SymbolPlace& p, SymbolState& s) {
  const uint8_t* object = data + offset;
  ChordPlace& c = *p.chord;
  int code = (object[0] >> 3) & 15;
  // Stored for codes that draw nothing too; KeyRow maps those above 7 to the treble row.
  s.clef = code;
  int x = Place(p, object);
  int g = c.gap, n = c.lines, top = c.staveTop;
  bool small = false;
  // A bar line of subtype 9 makes the next clef full size, and that clef uses the mark up. Other
  // clefs are small once they stand more than six gaps in from the stave's left edge.
  if (s.barSubtype == 9)
    s.barSubtype = 0;
  else
    small = x > p.staveLeft + 6 * g;
  // This setting belongs to the renderer, so it is switched off again at the end, or it would
  // carry over to the symbols after the clef.
  CScoreRenderer::SetAppoggiatura(small);
  CScoreRenderer::SetColour(c.colour);
  if (code <= 7) {
    const char* glyph = nullptr;
    double ax = 0, ay = 0, bx = 0, by = 0;
    int line = 0, shift = 0;
    GetClefDefinition(&glyph, &ax, &ay, &bx, &by, &line, &shift, code, x, -top, -top - 4 * g, g, small);
    ay += shift * g;
    by += shift * g;
    line = line - shift - 1;
    Glyph(glyph, x, -(top + line * g), c.colour);
    double above = 0, below = 0;
    // The shift sign, chosen by the low three bits, reports how far it extends above and below,
    // and the recorded box grows by that much.
    drawClefShift(object[1] & 7, ax, ay, bx, by, &above, &below, nullptr, small);
    updatedrawndata(x, x + (small ? 14 : 21), int(-(ay + above)), int(below - by), c.row, c.channel, offset);
  } else if (code == 8 || code == 9) {
    Glyph(code == 8 ? "tabs" : "tab", x, -(top + p.height), c.colour);
    int width = code == 8 ? (small ? 5 : 8) : (small ? 8 : 12);
    updatedrawndata(x, x + CScoreRenderer::ScaleToStaff(width), top, top + (n - 1) * c.tab, c.row, c.channel, offset);
  } else if (code == 10) {
    // The bars are centred on line m, counted from 0 at the top: the middle one of five lines, but
    // the bottom one of three. With a gap of 8 each bar is 4 wide and 16 high, the second 7 to the
    // right.
    int m = n < 4 ? n - 1 : n / 2;
    int barTop = top + m * p.spacing - g;
    SRectangleFill(x, -(barTop + 2 * g), 4 * g / 7, 2 * g);
    SRectangleFill(x + 7 * g / 8, -(barTop + 2 * g), 4 * g / 7, 2 * g);
    updatedrawndata(x, x + CScoreRenderer::ScaleToStaff(small ? 5 : 8), top + m * p.spacing - 2 * g,
                    top + m * p.spacing + 2 * g, c.row, c.channel, offset);
  } else if (drawndata.count < kDrawnCountLimit) {
    // Codes 11-15 draw nothing; the object keeps its number in the drawn-object table, as in
    // the passes that only count it, so later objects keep theirs.
    ++drawndata.count;
  }
  CScoreRenderer::SetAppoggiatura(false);
  *c.xCursor += 28;
}

void DrawKey(const uint8_t* data, int32_t offset, SymbolPlace& p, SymbolState& s) {
  const uint8_t* object = data + offset;
  ChordPlace& c = *p.chord;
  int g = c.gap, top = c.staveTop;
  int x = Place(p, object);
  // The top bit marks a key that is not drawn: it gets a box 4 units wide and no further room.
  if (object[0] & 0x80) {
    updatedrawndata(x - 2, x + 2, top - 2 * g, top + 6 * g, c.row, c.channel, offset);
    return;
  }
  bool sharps = object[0] & 8;
  int count = (object[0] >> 4) & 7;
  // The level of position 0, half a gap below the fifth line. With top 100 and a gap of 8, B is
  // 136, and position 9 gives 36 - 136 = -100, the top line.
  int B = top + int(4.5 * g);
  int row = KeyRow(s.clef);
  // Channels outside 0 to 15 still draw their key, but nothing is remembered for them.
  bool known = c.channel >= 0 && c.channel < 16;
  double& xc = *c.xCursor;
  CScoreRenderer::SetColour(c.colour);
  if (count > 0) {
    const int8_t* positions = sharps ? g_KeySigSharpPos[row] : g_KeySigFlatPos[row];
    for (int i = 0; i < count; ++i) {
      Glyph(sharps ? "sharp" : "flat", xc, int(positions[i] * g / 2.0) - B, c.colour);
      xc += 7;
    }
    if (known) {
      s.lastKeyCount[c.channel] = count;
      s.lastKeySharps[c.channel] = sharps;
    }
  } else {
    // A key with no accidentals cancels the channel's last one, with naturals at the places where
    // those accidentals stood, read by the clef now in force.
    int last = known ? s.lastKeyCount[c.channel] : -1;
    if (last > 0) {
      const int8_t* positions = s.lastKeySharps[c.channel] ? g_KeySigSharpPos[row] : g_KeySigFlatPos[row];
      for (int i = 0; i < last; ++i) {
        Glyph("natural", xc, int(positions[i] * g / 2.0) - B, c.colour);
        xc += 7;
      }
    } else {
      // A cancelled key of unknown kind: grey naturals at the flat places, never printed.
      bool show = !CScoreRenderer::IsPrinting() && !g_PerformanceMode;
      int colour = c.selected ? c.colour : kShadeGrey;
      CScoreRenderer::SetColour(colour);
      for (int i = 0; i < 7; ++i) {
        if (show) Glyph("natural", xc, int(g_KeySigFlatPos[row][i] * g / 2.0) - B, colour);
        // The cursor moves on even when the natural is not shown, so what follows stands at the
        // same x on screen and on paper.
        xc += 7;
      }
    }
  }
  updatedrawndata(x, int(xc), top - 2 * g, top + 6 * g, c.row, c.channel, offset);
  xc += 10;
}

bool DrawTime(const uint8_t* data, int32_t offset, SymbolPlace& p, SymbolState& s) {
  const uint8_t* object = data + offset;
  ChordPlace& c = *p.chord;
  // Read before the early returns, so a time signature that is not drawn still sets the time for
  // the rests after it.
  ReadTime(object, s);
  int g = c.gap, M = Middle(p);
  int half = std::max(p.height, 4 * g) / 2;
  if (object[1] & 0x80) {
    // Off the page, but it keeps its place among the scanned boxes as every object does.
    updatedrawndata(-100, -100, M - half, M + half, c.row, c.channel, offset);
    // Place, which hands this counter to updatexpos, is not called on this path, so the object is
    // counted here.
    ++*c.objectNumber;
    return true;
  }
  bool notPrinted = object[1] & 0x08;
  // Leaves before Place: neither the cursor nor the drawn-object table changes.
  if (notPrinted && CScoreRenderer::IsPrinting()) return false;
  int x = Place(p, object);
  double& xc = *c.xCursor;
  // The grey and the special time colour apply only on the editing screen and to chord colours up
  // to 7; other cases keep the chord's colour as SetHiddenGuitarColour adjusts it.
  bool plainColour = c.colour <= 7 && !CScoreRenderer::IsPrinting() && !g_PerformanceMode;
  int colour;
  if (notPrinted && plainColour)
    colour = kShadeGrey;
  else if ((object[1] & 0x40) && plainColour)
    colour = kTimeColour;
  else
    colour = SetHiddenGuitarColour(c.channel, kShadeGrey, c.colour, nullptr, nullptr, nullptr);
  CScoreRenderer::SetColour(colour);
  bool draw = !RhythmHidden(c) && !(g_PerformanceMode && notPrinted);
  int numerator = object[0] >> 3;
  int right;
  // Signatures shown as a sign have glyphs only for 2 and 4; another numerator draws nothing and
  // gets a box without width.
  if (object[1] & 0x20) {
    right = x;
    if (numerator == 2 || numerator == 4) {
      if (draw) Glyph(numerator == 2 ? "24" : "44", x, -M, colour);
      right = x + 11;
    }
  } else {
    int denominator = 1 << (7 - (object[1] & 7));
    int numDigits = numerator < 10 ? 1 : 2;
    int denDigits = denominator <= 9 ? 1 : denominator < 100 ? 2 : 3;
    // The shorter number moves right by 5 units for each digit it lacks, which centres it: in 12/8
    // the 8 moves by 5.
    int numShift = numDigits < denDigits ? CScoreRenderer::ScaleToStaff((denDigits - numDigits) * 5) : 0;
    int denShift = denDigits < numDigits ? CScoreRenderer::ScaleToStaff((numDigits - denDigits) * 5) : 0;
    if (draw) {
      printTimeSig(x + numShift, -M, numerator, nullptr);
      printTimeSig(x + denShift, -M - 2 * g, denominator, nullptr);
    }
    if (numDigits >= 2 || denDigits >= 2) xc += 10;
    if (denDigits >= 3) xc += 10;
    right = int(xc) + 9;
  }
  if (object[1] & 0x10) {
    // Room for the sign joining an additive signature to the next; the music font has no
    // glyph for it, so the place stays empty.
    xc += 13;
    right = int(xc) + 9;
    // Of the 13 units 4 remain on the cursor, so the next symbol comes 32 further on instead of
    // 28, while the box keeps the full room.
    xc -= 9;
  }
  updatedrawndata(x, right, M - half, M + half, c.row, c.channel, offset);
  xc += 28;
  return true;
}

bool DrawRest(const uint8_t* data, int32_t offset, SymbolPlace& p, SymbolState& s) {
  const uint8_t* object = data + offset;
  ChordPlace& c = *p.chord;
  bool multi = object[0] & 8;
  bool hidden = object[1] & 0x20;
  // A hidden rest leaves nothing behind on paper or in a performance: no box, no cursor step and
  // no step of the pending groups.
  if (hidden && (CScoreRenderer::IsPrinting() || g_PerformanceMode)) return false;
  int voice = object[1] >> 6;
  int g = c.gap, n = c.lines, sp = p.spacing, top = c.staveTop, M = Middle(p);
  double& xc = *c.xCursor;
  // 1: colour.
  int colour = c.colour;
  if (hidden)
    colour = c.selected ? c.colour : kShadeGrey;
  else if (ShowChannels && !g_PerformanceMode && colour == 7)
    colour = VCol1 + voice;
  if (colour > 7 && colour < VCol1) colour = HCol1 + voice;
  CScoreRenderer::SetColour(colour);
  bool lowVoice = voice == 1 || voice == 3;
  int value = (object[0] >> 4) & 7;
  // In a rest of several bars this bit is part of the bar count, hence the test of multi first.
  bool sameTime = !multi && (object[0] & 0x80);
  // 2: the vertical offset.
  int o = lowVoice ? 2 * g : 0;
  if (sameTime) {
    // A rest sounding together with the previous object goes back to that object's x.
    xc = c.previousX;
    // Voices 1 and 3 move down and the others up, away from what is already there. With both
    // limits at 14 and a gap of 8, a low rest gets (22 - 14) / 2 * 8 = 32 and a high one (10 - 14)
    // / 2 * 8 = -16, less this extra lift for the values listed.
    int fix = value <= 1 ? 2 * g : (value == 2 || value == 3 || value == 5) ? g : 0;
    if (lowVoice)
      o = c.tablature ? 0 : (22 - c.restLow) / 2 * g;
    else
      o = (c.tablature ? 0 : (10 - c.restHigh) / 2 * g) - fix;
  }
  // 3: the scanned place.
  double before = xc;
  int x = Place(p, object);
  c.lastX = x;
  int x0 = x, x1 = x, y0 = top, y1 = top;
  if (multi) {
    // Ten bits, the upper six from byte 1: bytes 0xC8 and 0x00 give 12 bars.
    int count = ((object[1] & 63) << 4) | (object[0] >> 4);
    if (count >= 2) {
      int y = n >= 4 ? top + (n / 2) * sp - sp : top + (n - 1) * sp - std::max(1, n / 2) * sp;
      // The bar reaches as far right of x as it does left, back to the old cursor or the last bar
      // line, whichever is nearer: x 150 with a cursor of 120 and a line at 110 gives 30. It is at
      // least 8.
      int w = std::max(8, x - int(std::max(before, p.lastBarlineX)));
      SRectangleFill(x - w, -(y + 2 * sp), 1, 2 * sp);
      SRectangleFill(x + w, -(y + 2 * sp), 1, 2 * sp);
      int thick = 2 * g / 3;
      SRectangleFill(x - w, -(y + sp) - thick / 2, 2 * w, thick);
      char digits[16];
      int len = std::snprintf(digits, sizeof digits, "%d", count);
      char16_t text[16];
      // The copy includes the terminator, which SText needs to find the end.
      for (int k = 0; k <= len; ++k) text[k] = char16_t(digits[k]);
      int raise = n < 3 ? sp / 3 + (n - 3) * sp : 0;
      SText(x - 5 * len, sp - y + 3 + raise, text, colour, kBoldSerif14Style, true, false, true, -1);
      x0 = x - w;
      x1 = x + w + 1;
      y0 = y;
      y1 = y + 2 * sp;
      xc = x + w + g;
    } else if (count == 1) {
      int y = n >= 4 ? top + (n / 2) * sp - sp : top;
      Glyph("sbrest", x, -y, colour);
      x1 = x + 9;
      y0 = y;
      y1 = y + 2 * sp;
      xc += 8 + g;
    } else {
      xc += 1 + g;
    }
    updatedrawndata(x0, x1, y0, y1, c.row, c.channel, offset);
    if (c.pending) GroupsAtBarRest(*c.pending, voice, s.numerator, s.denominator);
    c.restLow = c.restHigh = 14;
    xc += 3 * g;
    c.previousX = x;
    return true;
  }
  // 7: the rest's glyph by value.
  struct RestKind {
    const char* glyph;
    int width, e;
    double y0, y1;  // in line spacings from M + o
    bool advance;
  };
  // Indexed by value, shortest first. The last two have no heights here, because they hang on a
  // stave line and get their boxes in branches of their own.
  static const RestKind kinds[8] = {{"shdsqrest", 15, -4, -2, 3, true}, {"hdsqrest", 14, -5, -2, 2.5, true},
                                    {"dsqrest", 12, -7, -2, 2, true},   {"sqrest", 10, -8, -1, 2, true},
                                    {"qrest", 8, 0, -1, 1, false},      {"crest", 7, 0, -1.5, 1.5, false},
                                    {"mrest", 9, 2, 0, 0, false},       {"sbrest", 9, 4, 0, 0, false}};
  const RestKind& k = kinds[value];
  bool drawGlyph = !RhythmHidden(c);
  int base = M + o;
  if (value == 6) {
    int m = n < 4 ? n - 1 : n / 2;
    int line = top + (n == 2 ? 2 * sp : m * sp) + o;
    if (drawGlyph) Glyph(k.glyph, x, -line, colour);
    y0 = n == 2 ? line : line - sp;
    y1 = n == 2 ? line + 2 * sp : line + sp;
  } else if (value == 7) {
    int line = (n >= 4 ? top + (n / 2) * sp - sp : top) + o;
    if (drawGlyph) Glyph(k.glyph, x, -line, colour);
    y0 = line;
    y1 = line + 2 * sp;
  } else {
    if (drawGlyph) Glyph(k.glyph, x, -base, colour);
    y0 = base + int(k.y0 * sp);
    y1 = base + int(k.y1 * sp);
  }
  x1 = x + CScoreRenderer::ScaleToStaff(k.width);
  // Kept before the dots widen x1, so that the fermata is centred on the rest alone.
  int rowRight = x1;
  if (k.advance) xc += 2 * g;
  // 8: dots.
  int dots = object[1] & 3;
  double cDots = k.advance ? x + 2 * g : x;
  for (int d = 0; d < dots; ++d) {
    // Dots are g / 2 + 1 apart: with a gap of 8 a crotchet rest has its dots at x + 13 and x + 18.
    int dx = int(cDots + CScoreRenderer::ScaleToStaff(k.e) + int(1.5 * g) + int((g / 2 + 1) * d) + 1);
    if (drawGlyph) Glyph("dot", dx, -base + g / 2, colour);
    if (x1 < dx - 1) x1 = dx + 3;
  }
  updatedrawndata(x0, x1, y0, y1, c.row, c.channel, offset);
  // Has to follow updatedrawndata, since it points at the row just added.
  c.drawnRow = drawndata.count - 1;
  c.x0 = x0;
  c.x1 = x1;
  // A crotchet rest, value 5, lasts 8 << 5 = 256, and 384 with one dot; groupUnits below counts
  // the same lengths in units eight times as large.
  c.duration = DottedLength(8 << value, dots);
  // 10: the voice's pending groups and tuplet move on.
  if (c.pending) {
    GroupStop stop;
    stop.data = data;
    stop.offset = offset;
    stop.channel = c.channel;
    stop.row = c.row;
    stop.xCursor = x;
    stop.staveTop = top;
    stop.gap = g;
    stop.tab = c.tab;
    stop.lines = n;
    stop.tablature = c.tablature;
    stop.rest = true;
    stop.voice = voice;
    stop.value = value;
    stop.dots = dots;
    stop.groupUnits = DottedLength(1 << value, dots);
    GroupsAtRest(*c.pending, stop);
    TupletAtObject(*c.pending, stop, c.duration, x0, x1, top);
    CScoreRenderer::SetColour(colour);
  }
  // 9: a fermata on a rest whose confirmed bit is clear.
  if (((object[1] >> 2) & 7) == 1) Glyph("fermatau", (x0 + rowRight) / 2 - 2, 3 - std::min(y0, top), colour);
  // 11: what the next same-time rest reads.
  if (!sameTime) {
    c.restLow = c.restHigh = 14;
  } else {
    c.restLow = std::min(c.restLow, 14 - 2 * o / g);
    c.restHigh = std::max(c.restHigh, 16 - 2 * o / g);
  }
  c.previousX = x;
  xc += 3 * g;
  CScoreRenderer::SetColour(c.colour);
  return true;
}
