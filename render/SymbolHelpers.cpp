// Barlines, clef geometry and octave marks, time-signature digits, accidental widths,
// articulations and bar numbers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/Neighbours.h"
#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "platform/ToolbarPictures.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/StaffBrackets.h"

namespace {

constexpr uint8_t kSystemEndByte = 0x80;
// Glyphs of these helpers are drawn in colour 8 at the automatic size.
constexpr int kGlyphColour = 8;

void Glyph(const char* name, double x, double y, const uint8_t* table) {
  CScoreRenderer::DrawSprite(name, x, y, kGlyphColour, table, 0, MUSICFONT_POINTSIZE_AUTO);
}

// The next object after the barline ends its line: the line-end marker, or a deleted time
// signature followed by it.
bool EndsLine(const uint8_t* data, int32_t offset, int32_t end) {
  int32_t next = offset + getnumbytes(data + offset, CurrentScoreVersion);
  if (next >= end) return false;
  if (data[next] == kSystemEndByte) return true;
  if (objectClass(data[next]) == 3 && objectDeleted(data + next)) {
    int32_t after = next + getnumbytes(data + next, CurrentScoreVersion);
    return after < end && data[after] == kSystemEndByte;
  }
  return false;
}

// Layout of one barline subtype: snap width, drawn-row right, last object x, cursor advance.
struct BarKind {
  double snap;
  double rowLeft, rowRight;
  double last;
  double advance;
};

BarKind KindOf(int subtype) {
  switch (subtype) {
    case 0: return {0, -2, 2, 1, 12};
    case 2: return {14, 0, 12, 10, 21};
    case 3: return {11, 0, 12, 10, 21};
    case 4: return {21, 0, 20, 18, 29};
    case 7: return {6, 0, 10, 8, 19};
    case 9: return {4.85, -2, 2, 1, 16};
    default: return {4.85, 0, 2.5, 4.5, 15};
  }
}

}  // namespace

double drawBarline(const uint8_t* data, int32_t offset, int32_t end, BarlinePlace& p) {
  const uint8_t* object = data + offset;
  // 1. Structure marks draw nothing.
  if (object[0] & 0x80) return 0;
  int cursor = int(*p.xCursor);
  updateBarlinepos(&cursor, p.system, p.barCounter);
  updatexpos(p.objectNumber, &cursor, object, p.row);
  double x = cursor;
  p.subtype = objectSubtype(object[0]);
  int lines = StaveNumLines[p.channel];
  double g = p.gap;
  int staveHeight = (lines - 1) * (lines < 4 ? 2 : 1) * p.gap;
  // 2. The join to the staff above: with a bracket group, from its remembered barline.
  // A system-start barline below another stave of its system joins it as well, at its own x.
  double joinTop = p.staveTop;
  // Only a stave of the same system and instrument joins the one above: the last stave of the
  // previous system is never joined, whatever group each belongs to.
  bool joined = IsStaffJoinedToPreviousStaff(p.row);
  if (joined || (objectSubtype(object[0]) == 9 && IsStaffInSameSystemAsPreviousStaff(p.row))) {
    double topX = 0, topY = 0;
    CScoreRenderer::GetTopOfBarline(&topX, &topY);
    joinTop = topY;
    if (joined) x = topX;
  }
  double joinLength = p.staveTop - joinTop;
  // 3. The stave piece.
  // A one-line stave's piece reaches 2 gaps above and below its line; within a joined group
  // it stops at the line on the side away from the group.
  double top = p.staveTop, height;
  if (lines == 1) {
    bool joinedBelow = IsStaffJoinedToNextStaff(p.row);
    bool lastMember = joined && !joinedBelow, firstMember = joinedBelow && !joined;
    top = firstMember ? p.staveTop : p.staveTop - 2 * g;
    height = lastMember || firstMember ? 2 * g : 4 * g;
  } else {
    height = staveHeight;
  }
  // Both ends of the stave piece, and the join's top, go into the pixel rows of the stave lines
  // there, so the piece runs from the top line's row to the bottom line's at any zoom and window
  // origin. Rounding an end to the nearest pixel edge would lift it a row above its line whenever
  // the line falls in the upper half of its row, leaving a row open above the bottom line.
  double bottom = CScoreRenderer::AsIntegerPixelY(top + height);
  top = CScoreRenderer::AsIntegerPixelY(top);
  height = bottom - top + PRINTED_STAFFLINE_THICKNESS;
  joinTop = CScoreRenderer::AsIntegerPixelY(joinTop);
  BarKind kind = KindOf(p.subtype);
  // 4. With the scan's positions, a barline that ends its line snaps to the line's end.
  if (openScan.nObjectRects != 0 && p.subtype != 5 && EndsLine(data, offset, end)) {
    double lineEnd = p.staveLeft + p.staveLength;
    double target = lineEnd - kind.snap;
    bool snap = p.subtype == 0 ? int(lineEnd) - int(x) <= 15 : (x > target || target - x < 16);
    if (snap) x = target;
  }
  p.drawnX = x;
  barlinedrawn = true;
  if (p.subtype == 5) {
    // Nothing is drawn; the object keeps its place in the numbering.
    if (drawndata.count < kDrawnCountLimit) ++drawndata.count;
    return x;
  }
  // 5. Layout only: counted, not drawn.
  if (!p.drawn || p.onlyLayout) {
    if (drawndata.count < kDrawnCountLimit) ++drawndata.count;
  } else {
    CScoreRenderer::SetColour(p.colour);
    double thin = CScoreRenderer::GetNormalBarlineThickness();
    double thick = CScoreRenderer::GetThickBarlineThickness();
    double h1 = joinLength;
    auto piece = [&](double at, double t) {
      double next = CScoreRenderer::DrawBarline(at, joinTop, h1, top, height, p.colour, t);
      return next;
    };
    // Repeat dots in the two spaces around the middle, lowered on two-line staves.
    double dotsY = p.staveTop + staveHeight / 2 + 2 * g + (lines == 2 ? staveHeight / 2.0 + 0.5 : 0);
    auto dots = [&](double at) { return CScoreRenderer::DrawRepeatDots(at, dotsY, kGlyphColour, nullptr, g / 2); };
    switch (p.subtype) {
      case 0: piece(x, thin); break;
      case 2: dots(piece(piece(x, thick) - 1, thin) - 1); break;
      case 3: piece(piece(dots(x) - 1, thin) - 1, thick); break;
      case 4: dots(piece(piece(piece(dots(x) - 1, thin) - 1, thick) - 1, thin) - 1); break;
      case 7: piece(piece(x, thin) - 1, thick); break;
      case 9: {
        // The gap before a system's first barline is cleared.
        bool plain = openScan.nObjectRects == 0 || p.row == currStave || p.printing;
        CScoreRenderer::SetColour(plain ? 0 : p.background);
        CScoreRenderer::RectangleFill(*p.lastX - 0.1, -p.staveTop + 1, x - (*p.lastX - 0.1), -(staveHeight + 2));
        CScoreRenderer::SetColour(p.colour);
        if (p.channelCount > 2) piece(x, thin);
        break;
      }
      default: piece(piece(x, thin) - 0.5, thin); break;
    }
    int y0 = lines >= 4 ? p.staveTop : int(p.staveTop + staveHeight / 2 - 2 * g);
    int y1 = lines >= 4 ? p.staveTop + staveHeight : int(p.staveTop + staveHeight / 2 + 2 * g);
    updatedrawndata(int(x + kind.rowLeft), int(x + kind.rowRight), y0, y1, p.row < kDrawnStaves ? p.row : -1,
                    p.channel, offset);
  }
  *p.lastX = x + kind.last;
  *p.xCursor = x + kind.advance;
  return x;
}

namespace {

// The counting rules of bar numbers, object by object.
struct BarCounter {
  int bars = 0;
  bool anacrusis = false;  // the next barline does not count
  bool counted = false;
  bool lineHasBar = false, lineHasMusic = false;

  void StartLine() { lineHasBar = lineHasMusic = false; }

  // Takes one object other than a structure mark.
  void Take(const uint8_t* object, int length) {
    int cls = objectClass(object[0]);
    if (cls == 3 && !counted && length > 1 && (object[1] & 0x08)) {
      anacrusis = true;
    } else if (cls == 4) {
      lineHasMusic = true;
    } else if (cls == 5 && (object[0] & 0x08) && length > 1) {
      // A whole-bar rest of several bars: bits 4-7 of byte 0 and bits 0-5 of byte 1.
      int count = (object[0] >> 4) | ((object[1] & 0x3F) << 4);
      if (count > 1) bars += count - 1;
      lineHasMusic = true;
    } else if (IsRealBarline(object[0])) {
      // A start repeat that opens a line does not close a bar.
      bool opensLine = objectSubtype(object[0]) == 2 && !lineHasBar && !lineHasMusic;
      if (anacrusis) {
        anacrusis = false;
      } else if (!opensLine) {
        ++bars;
      }
      counted = true;
      lineHasBar = true;
    }
  }

  static bool IsRealBarline(uint8_t b) { return objectClass(b) == 0 && !(b & 0x80); }
};

// The line of another stave that stands in for an empty line: its objects up to its end mark.
void CountBorrowedLine(BarCounter& counter, int channel, int32_t from) {
  const uint8_t* data = manuscriptArea[channel];
  if (!data) return;
  counter.StartLine();
  for (int32_t pos = from; pos < manuscriptPtr[channel];) {
    const uint8_t* object = data + pos;
    if (object[0] == kSystemEndByte) break;
    int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (!(objectClass(object[0]) == 0 && (object[0] & 0x80))) counter.Take(object, length);
    pos += length;
  }
}

}  // namespace

bool getStaveAndBar(int page, int channel, int32_t offset, int* bar, int* system) {
  *bar = 0;
  *system = 0;
  const uint8_t* data = channel >= 0 && channel < kChannelSlots ? manuscriptArea[channel] : nullptr;
  if (!data || page < 0 || page > kMaxPages) return true;
  int32_t end = std::min(offset, manuscriptPtr[channel]);
  for (int32_t pos = PagePtr[page * kChannelSlots + channel]; pos >= 0 && pos < end;) {
    const uint8_t* object = data + pos;
    int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (object[0] == kSystemEndByte) {
      ++*system;
      *bar = 0;
    } else if (BarCounter::IsRealBarline(object[0])) {
      ++*bar;
    }
    pos += length;
  }
  return true;
}

bool IsStaffInSameSystemAsPreviousStaff(int row) {
  return row >= 1 && row < pagenstaves && row < kPageMaxStaves && pagestaves[row].system == pagestaves[row - 1].system;
}

int calcBarNumber(int page, int channel, int32_t offset) {
  const uint8_t* data = channel >= 0 && channel < kChannelSlots ? manuscriptArea[channel] : nullptr;
  if (!data) return 1;
  // Where the offset lies, counted from its page's start: the walk stops as soon as it enters
  // that line and bar of the page. Its own line and bar counters restart where the page starts,
  // so the stop falls at the same place on every page.
  int targetBar = 0, targetLine = 0;
  getStaveAndBar(page, channel, offset, &targetBar, &targetLine);
  int32_t pageStart = page >= 0 && page <= kMaxPages ? PagePtr[page * kChannelSlots + channel] : 0;
  BarCounter counter;
  bool onPage = false;
  int line = 0, barInLine = 0;
  for (int32_t pos = 0; pos < manuscriptPtr[channel];) {
    if (pos > offset) break;
    if (!onPage && pos >= pageStart) {
      onPage = true;
      line = barInLine = 0;
    }
    if (onPage && line == targetLine && barInLine == targetBar) break;
    const uint8_t* object = data + pos;
    int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (object[0] == kSystemEndByte) {
      // An empty line takes its bars from the stave whose music stands in for it.
      int other = 0;
      int32_t otherOffset = 0;
      if (!counter.lineHasBar && getEmptyStaveReplacement(channel, pos, other, otherOffset, nullptr))
        CountBorrowedLine(counter, other, otherOffset);
      counter.StartLine();
      ++line;
      barInLine = 0;
    } else if (!(objectClass(object[0]) == 0 && (object[0] & 0x80))) {
      counter.Take(object, length);
      if (BarCounter::IsRealBarline(object[0])) ++barInLine;
    }
    pos += length;
  }
  // The number of the bar the offset lies in.
  return counter.bars + 1;
}

int accwidth(int type) {
  int w = 0;
  switch (type) {
    case 1: case 3: w = 7; break;
    case 2: w = 8; break;
    case 4: w = 10; break;
    case 5: w = 13; break;
    case 6: case 7: w = 14; break;
    default: w = 0;
  }
  return w * screen_delta.y;
}

void GetClefDefinition(const char** glyph, double* aboveX, double* aboveY, double* belowX, double* belowY, int* line,
                       int* shift, int type, double x, double y, double yBase, double g, bool small) {
  static const struct {
    const char* glyph;
    int line, shift;
  } kClefs[8] = {{"tclef", 4, -1}, {"tclef", 4, 0}, {"aclef", 3, -2}, {"aclef", 3, -1},
                 {"aclef", 3, 0},  {"aclef", 3, 1}, {"bclef", 2, -1}, {"bclef", 2, 0}};
  int t = type >= 0 && type <= 7 ? type : 1;
  *glyph = kClefs[t].glyph;
  *line = kClefs[t].line;
  *shift = kClefs[t].shift;
  double m = small ? 0.666 : 1.0;
  if (*glyph == kClefs[0].glyph) {
    *aboveX = x + 1.4 * g * m;
    *aboveY = small ? y + 0.08 * g : y + 1.6 * g;
    *belowX = x + g * m;
    *belowY = yBase - (small ? 0.7 : 1.55) * g;
  } else if (*glyph == kClefs[2].glyph) {
    *aboveX = x + 1.5 * g * m;
    *aboveY = small ? y - 0.8 * g : y + g;
    *belowX = *aboveX;
    *belowY = small ? yBase + 0.8 * g : yBase;
  } else {
    *aboveX = x + 0.6 * g * m;
    *aboveY = small ? y - 0.4 * g : y;
    *belowX = x + 0.15 * g * m;
    *belowY = yBase + (small ? 1.4 : 0.8) * g;
  }
}

double drawClefShift(int kind, double aboveX, double aboveY, double belowX, double belowY, double* spaceAbove,
                     double* spaceBelow, const uint8_t* table, bool small) {
  *spaceAbove = 0;
  *spaceBelow = 0;
  double s1 = CScoreRenderer::ScaleToStaff(small ? 6.0 : 9.0);
  double s2 = CScoreRenderer::ScaleToStaff(small ? 6.66 : 10.0);
  switch (kind) {
    case 1: Glyph("clefs8", belowX, belowY - s2, table); return *spaceBelow = s2;
    case 2: Glyph("clefs8", aboveX, aboveY, table); return *spaceAbove = s1;
    case 3: Glyph("clefs15", belowX, belowY - s2, table); return *spaceBelow = s1;
    case 4: Glyph("clefs15", aboveX - CScoreRenderer::ScaleToStaff(1.0), aboveY, table); return *spaceAbove = s2;
    default: return 0;
  }
}

void printTimeSig(double x, double y, int value, const uint8_t* table) {
  if (BlankDraw) return;
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", value);
  for (int i = 0; i < n; ++i) {
    char name[4] = {'t', 's', digits[i], 0};
    Glyph(name, x + i * CScoreRenderer::ScaleToStaff(10), y, table);
  }
}

void DrawArticulation(int marks, double x, double y, int, bool below, const uint8_t* table) {
  if (BlankDraw) return;
  if (marks < 256) {
    if (marks & 4) Glyph("tenuto", x, y, table);
    if (marks & 1) Glyph("accent", x, y, table);
    if (marks & 2) Glyph(below ? "marcatod" : "marcatou", x, y, table);
    if (marks & 32) Glyph("harmonic", x, y, table);
    if (marks & 64) Glyph("plus", x, y, table);
    if (marks & 8) Glyph("upbow", x, y, table);
    if (marks & 16) Glyph("downbow", x, y, table);
    return;
  }
  switch (marks / 256) {
    case 5: Glyph("dot", x, y, table); break;
    case 6: Glyph("staccatissd", x, y, table); break;
    case 1: Glyph(below ? "fermatad" : "fermatau", x, y, table); break;
    default: break;
  }
}

bool IsMultiVoicedNote(const uint8_t* data, int32_t* end, int32_t offset) {
  const uint8_t* object = data + offset;
  if (getnumbytes(object, CurrentScoreVersion) > 1 && (object[1] & 1)) return true;
  for (int32_t pos = offset + getnumbytes(object, CurrentScoreVersion); pos < *end;) {
    const uint8_t* next = data + pos;
    int length = getnumbytes(next, CurrentScoreVersion);
    if (length <= 0) return false;
    int cls = objectClass(next[0]);
    if (cls == 4) return length > 1 && (next[1] & 1);
    if (cls == 5) return (next[0] & 0x80) && !(next[0] & 0x08);
    pos += length;
  }
  return false;
}

int SetHiddenGuitarColour(int row, int hiddenColour, int colour, const uint8_t* hiddenTable, const uint8_t* table,
                          const uint8_t** tableOut) {
  bool hidden = row >= 0 && row < int(std::size(TabStave)) && TabStave[row] && !g_PrintGuitarTabRhythm;
  int chosen = hidden ? hiddenColour : colour;
  if (tableOut) *tableOut = hidden ? hiddenTable : table;
  CScoreRenderer::SetColour(chosen);
  return chosen;
}

void drawoutimageBorder(int x, int y) {
  int h = CScoreRenderer::GetScanWinHeight();
  int W = WinSizeX, d = screen_delta.y;
  Wimp_SetColour(UseBriskoKeyPad ? 28 : 27);
  GFX_RectangleFill(x + W, y, 8191, -8191, 0);
  auto vertical = [&](int colour, int at, int from) {
    Wimp_SetColour(colour);
    GFX_Move(at, from);
    GFX_Draw(at, y - h - 2, 0);
  };
  vertical(7, x - 1, y + 1);
  vertical(7, x, y + 1);
  vertical(4, x + d, y + 1);
  vertical(3, x + W - 1, y - 1);
  vertical(1, x + W, y - 1);
  vertical(2, x + W + d, y - 2);
  vertical(2, x + W + 2 * d, y - 2);
  vertical(4, x + W + 3 * d, y - 3);
  vertical(4, x + W + 4 * d, y - 3);
}
