/*
 * Decodes a packed chord, draws it on a stave or as tablature, and records the box it covers. The
 * caller's ChordPlace carries the state from chord to chord: the cursor, the previous chord's
 * range, the pending groups and one beam group per voice. A beamed chord draws its heads and a
 * provisional stem, then leaves stem end and stem-side marks in its group; the beams follow when
 * the group is flushed, since their line depends on all the stems. Row coordinates grow downward
 * and are negated for the drawing calls, while beam groups hold upward ones.
 */
#include "render/ChordDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assembly/ChordWriter.h"
#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace {

// The tablature font is the 29th text font claimed at start-up, the bold 10-point serif the
// second.
constexpr int kTabStyle = 28;
constexpr int kBoldSerif10Style = 1;

// Indexed by the three-bit accidental code of a head. Code 0 means no accidental and has no glyph,
// so it must be tested before the lookup.
constexpr const char* kAccidentalGlyphs[8] = {nullptr, "natural", "sharp", "flat", "dsharp", "dflat", "natsharp",
                                              "natflat"};

void Glyph(const char* name, double x, double y, int colour, int alt = 0) {
  CScoreRenderer::DrawSprite(name, x, y, colour, nullptr, alt, MUSICFONT_POINTSIZE_AUTO);
}

int Scaled(int a) { return CScoreRenderer::ScaleAppoggToStaff(a); }

// The arrays hold 31 entries because the head count is a five-bit field. On tablature pos is the
// fret number and acc the string.
struct Chord {
  int n = 0;
  int value = 0, dots = 0, shift = 0, articulation = 0, marks = 0, shape = 0, voice = 0;
  bool sameTime = false, small = false, arrhythmic = false, down = false, beamed = false, beamStart = false;
  int pos[31] = {}, acc[31] = {};
};

// Reads five header bytes and one byte per head, so 5 + n bytes must be readable. A head byte of
// 0x4F gives position 15 and accidental 2.
Chord Decode(const uint8_t* o) {
  Chord c;
  c.n = std::min(o[0] >> 3, 31);
  c.sameTime = o[1] & 1;
  c.value = (o[1] >> 2) & 15;
  c.dots = o[1] >> 6;
  c.shift = (o[2] >> 3) & 3;
  c.articulation = o[2] >> 5;
  c.marks = o[3] & 0x7F;
  c.small = o[3] & 0x80;
  c.shape = o[4] & 3;
  c.arrhythmic = o[4] & 4;
  c.voice = (o[4] >> 3) & 3;
  c.down = o[4] & 0x20;
  c.beamed = o[4] & 0x40;
  c.beamStart = o[4] & 0x80;
  for (int i = 0; i < c.n; ++i) {
    c.pos[i] = o[5 + i] & 31;
    c.acc[i] = o[5 + i] >> 5;
  }
  return c;
}

// Each dot adds half of the previous addition: 256 with two dots gives 256 + 128 + 64 = 448.
int DottedLength(int base, int dots) {
  int total = base, add = base;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    total += add;
  }
  return total;
}

// The note's colour: the selection by voice, else the voice colour when voices are shown.
int NoteColour(const ChordPlace& p, const Chord& c, int i) {
  // The selection takes precedence over the voice colours. The selectedNote flags belong to the
  // edited chord alone, so p.edited has to be tested with them.
  if (p.selected || (p.edited && nedmults == 0 && selectedNote[i])) return HCol1 + c.voice;
  if (ShowChannels && !g_PerformanceMode && p.colour >= 7) return VCol1 + c.voice;
  return p.colour;
}

// Offset of the accidental of note i from the head's left: the stacking of accidentals of
// neighbouring notes, walked from the top note down.
int AccidentalOffset(const Chord& c, int i, bool displaced) {
  // Accidentals less than five positions apart alternate between two columns: at 20, 18 and 16
  // only the one at 18 is stacked. A head without an accidental resets the alternation but leaves
  // the last accidental's position standing.
  int last = -100;
  bool stacked = false;
  for (int j = c.n - 1; j >= i; --j) {
    if (last != -100 && last - c.pos[j] < 5)
      stacked = c.acc[j] && !stacked;
    else
      stacked = false;
    if (c.acc[j]) last = c.pos[j];
  }
  // The step to the outer column is as wide as the nearest accidental above this head.
  int width = accwidth(1);
  for (int k = i + 1; k < c.n; ++k)
    if (c.acc[k]) {
      width = accwidth(c.acc[k]);
      break;
    }
  int offset = stacked ? width : 0;
  // A head at most one position away can be in the accidental's way, which costs one more width,
  // added once however many such heads there are. With the stem up, just the heads above are
  // looked at.
  if (c.down || displaced) {
    for (int j = 0; j < c.n; ++j) {
      if (j == i || std::abs(c.pos[j] - c.pos[i]) > 1) continue;
      if (!c.down && j < i) continue;
      if (c.acc[j] || displaced || (c.down && j < i)) {
        offset += width;
        break;
      }
    }
  }
  return offset;
}

// The stave line behind a fret number is blanked: white, or the page's background colour where
// the page shows its image strip.
void BlankFretPlace(double x, int y, int t, int width, bool white) {
  if (white)
    CScoreRenderer::SetColour(0);
  else
    CScoreRenderer::SetColour(PageBackgroundColour());
  SRectangleFill(int(x - 3), -y - t / 2 + 2, width + 2, t / 2);
}

}  // namespace

RGBColor PageBackgroundColour() {
  bool plain = CScoreRenderer::OutImageHeight() == kNoOutimage || g_PerformanceMode;
  return MyColours[plain ? 0 : 1];
}

// False only when the chord is the edited one and some, but not all, of its heads are flagged,
// such as one of three. With no flags set the chord counts as a whole.
bool EveryNoteFlagged(const uint8_t* chord) {
  // The edited row may lie ahead of the pass drawing it: the previous pass recorded it.
  if (!chord || editrectn < 0 || editrectn >= kDrawnRows) return true;
  const DrawnRow& row = drawndata.rows[editrectn];
  if (row.channel < 0 || row.channel >= int(std::size(manuscriptArea)) || !manuscriptArea[row.channel]) return true;
  // The test compares addresses, so the chord must be passed where it lies in the channel's area;
  // a copy would never match.
  if (manuscriptArea[row.channel] + row.offset != chord) return true;
  int n = std::min(chord[0] >> 3, 31), flagged = 0;
  for (int i = 0; i < n; ++i) flagged += selectedNote[i] != 0;
  return flagged == 0 || flagged == n;
}

// An arrhythmic chord takes no time. Otherwise value code 5 with one dot gives 256 + 128 = 384.
int ChordDuration(const uint8_t* chord) {
  if (chord[4] & 4) return 0;
  return DottedLength(8 << ((chord[1] >> 2) & 15), chord[1] >> 6);
}

// Works in upward y. Stems already reach their provisional ends, so here they are just carried on
// to the common line.
void drawlastbeams(BeamGroup& g, int beamColour) {
  int n = g.count;
  if (n == 0) return;
  double s = CScoreRenderer::GetBeamSpacing(), t = CScoreRenderer::GetBeamThickness();
  double u = screen_delta.y;
  // A mark x of -100 means already drawn, which keeps a mark from being drawn twice.
  auto drawMarksNear = [&](double x, double dy, bool all) {
    for (int m = 0; m < g.marks; ++m) {
      if (g.markX[m] == -100) continue;
      if (!all && std::abs(g.markX[m] - x) > 8 * u) continue;
      int kind = g.markKind[m];
      bool below = dy < 0 || (all && g.down[0]);
      DrawArticulation(kind, g.markX[m], g.markY[m] + dy, beamColour, below, nullptr);
      g.markX[m] = -100;
    }
  };
  // A beam left with one stem gets short strokes of 8 units instead, to the right if it was
  // starting and to the left otherwise.
  if (n == 1) {
    if (g.marker[0]) return;
    double sign = g.down[0] ? 1 : -1;
    CScoreRenderer::SetColour(g.colour[0]);
    for (int i = 0; i < g.flags[0]; ++i) {
      double y = g.stemY[0] + sign * i * s;
      double x1 = g.beamStart ? g.stemX[0] + 8 * u : g.stemX[0] - 8 * u;
      drawThickLine(g.stemX[0], y, x1, y, sign * t);
    }
    drawMarksNear(0, 0, true);
    g.count = 0;
    g.marks = 0;
    return;
  }
  bool mixed = false;
  for (int i = 1; i < n; ++i) mixed |= g.down[i] != g.down[0];
  double slope = 0, intercept = 0;
  bool clamped = getbestfitline(g.stemX, g.stemY, n, &slope, &intercept, mixed);
  if (!mixed) {
    // y is upward: stems down want the line at or below every stem end, stems up above.
    double worst = 0;
    // The largest error is kept and then taken off the intercept. For stems down ending at -30 and
    // -34 with the line at -32, the errors are -2 and 2, so the line drops to -34. As worst starts
    // at 0, a line that is already clear is not pulled closer.
    for (int i = 0; i < n; ++i) {
      double d = yequals(g.stemX[i], slope, intercept) - g.stemY[i];
      worst = g.down[0] ? std::max(worst, d) : std::min(worst, d);
    }
    intercept -= worst;
    // Six more units lengthen the shortest stem, unless the fit was clamped.
    if (!clamped) intercept += g.down[0] ? -6 * u : 6 * u;
  }
  for (int i = 0; i < n; ++i) {
    if (g.marker[i]) continue;
    double lineY = yequals(g.stemX[i], slope, intercept);
    // In a mixed group further beams are stacked downward, so a stem coming down from its head has
    // to run past the line to cross them.
    double h = mixed && g.down[i] ? g.flags[i] * s - t : 0;
    CScoreRenderer::SetColour(g.colour[i]);
    SLineA(g.stemX[i], g.stemY[i], g.stemX[i], lineY - h, PRINTED_LINE_THICKNESS);
    double dy = lineY - g.stemY[i];
    // Marks on the stem side were placed for the provisional stem end; they move by the same
    // amount as that end.
    for (int m = 0; m < g.marks; ++m) {
      if (g.markX[m] == -100 || std::abs(g.markX[m] - g.stemX[i]) > 8 * u) continue;
      DrawArticulation(g.markKind[m], g.markX[m], g.markY[m] + dy, g.colour[i], g.down[i], nullptr);
      g.markX[m] = -100;
    }
  }
  CScoreRenderer::SetColour(beamColour);
  // Neighbours beyond either end count as having no beams, so j - 2 and j + 1 can be asked for
  // without a test.
  auto b = [&](int i) { return i < 0 || i >= n ? 0 : int(g.flags[i]); };
  auto lineAt = [&](double x) { return yequals(x, slope, intercept); };
  for (int j = 1; j < n; ++j) {
    if (g.marker[j]) continue;
    // y is upward: further beams lie toward the heads, up for stems down, down for stems up.
    double sign = (g.down[j] && !mixed) ? 1 : -1;
    double ls = sign * s, lt = sign * t;
    double xa = g.stemX[j - 1], xb = g.stemX[j];
    // Both stems share the smaller number of beams, and these run the full way. What either stem
    // has beyond that becomes a stub.
    int k = std::min(b(j - 1), b(j));
    for (int l = 0; l < k; ++l) drawThickLine(xa, lineAt(xa) + l * ls, xb, lineAt(xb) + l * ls, lt);
    auto stub = [&](double x, double length, int level) {
      drawThickLine(x, lineAt(x) + level * ls, x + length, lineAt(x + length) + level * ls, lt);
    };
    if (b(j - 1) > b(j)) {
      // m is what the left stem shares with the stem before it. Flags 1, 2, 1 give m = 1, and the
      // second beam of the middle stem becomes a stub to the left. In 2, 2, 1 m is 2, more than
      // the last stem has: that beam is already joined, so no stub is drawn.
      int m = std::min(b(j - 2), b(j - 1));
      if (m <= b(j)) {
        // The first stem can only point right. This also keeps stemX[j - 2] from being read when j
        // is 1.
        bool right = j == 1 || (m + 1 < b(j - 1) && m < b(j));
        // Two thirds of the gap is the limit, so a stub cannot touch the next stem when stems are
        // close.
        double length = right ? std::min(8.0, 2.0 / 3 * (xb - xa)) : -std::min(8.0, 2.0 / 3 * (xa - g.stemX[j - 2]));
        for (int l = k; l < b(j - 1); ++l) stub(xa, length, l);
      }
    }
    // Extra beams of the right stem point back to the left. Flags 1, 2 at the end of a group give
    // after = 0 and before = 1, so the last stem gets one stub.
    int after = j < n - 1 ? std::min(b(j + 1), b(j)) : 0;
    int before = std::min(b(j), b(j - 1));
    if (after < before && !(j < n - 1 && k < b(j + 1)))
      for (int l = k; l < b(j); ++l) stub(xb, -std::min(8.0, 2.0 / 3 * (xb - xa)), l);
  }
  drawMarksNear(0, 0, false);
  g.count = 0;
  g.marks = 0;
}

// The order of the steps matters: groups are settled before the heads, heads give the extents for
// stem and marks, and the box is recorded once all of them are known.
void DrawChord(const uint8_t* data, int32_t offset, ChordPlace& p) {
  const uint8_t* object = data + offset;
  Chord c = Decode(object);
  const int g = p.gap, n = p.lines, t = p.tab;
  double& xc = *p.xCursor;
  // This switches the scaling helpers to small size, so both ways out of the method switch it off
  // again for the objects that follow.
  CScoreRenderer::SetAppoggiatura(c.small);
  p.duration = ChordDuration(object);
  // Reference y: this stave, or the neighbouring row the chord is drawn on.
  int Y = p.staveTop;
  // A negative row position means there is no such row, and the chord stays on its own stave.
  if (c.shift == 1 && p.rowAboveY >= 0) Y = p.rowAboveY;
  if (c.shift == 2 && p.rowBelowY >= 0) Y = p.rowBelowY;
  p.referenceY = Y;
  // 1-3: accidental room and same-time placement.
  bool anyAccidental = false;
  for (int i = 0; i < c.n; ++i) anyAccidental |= c.acc[i] != 0;
  // Room is added once, however many accidentals there are. On tablature the same field holds
  // strings, so it must not count.
  if (anyAccidental && !p.tablature) xc += 8;
  int low = c.n ? c.pos[0] : 0, high = low;
  for (int i = 0; i < c.n; ++i) {
    low = std::min(low, c.pos[i]);
    high = std::max(high, c.pos[i]);
  }
  bool moveAfter = false;
  // A same-time chord goes back to the previous chord's x. If the ranges overlap or lie one
  // position apart, it steps aside: after 14 to 18, a chord from 19 up collides but one from 20 up
  // does not.
  if (c.sameTime) {
    xc = p.previousX;
    if (p.previousHigh + 1 >= low && high >= p.previousLow - 1) {
      if (c.down) {
        xc = p.previousX + 8;
      } else {
        xc = p.previousX - 6;
        moveAfter = true;
      }
    }
  }
  // 4: the scanned position.
  int scannedX = int(xc);
  updatexpos(p.objectNumber, &scannedX, object, p.row);
  // The scanned x counts only when the page has object boxes and staves; otherwise the running
  // cursor stays in force.
  xc = openScan.nObjectRects != 0 && pagenstaves != 0 ? scannedX : xc;
  p.lastX = xc;
  CScoreRenderer::SetColour(p.colour);
  // 6: pending groups move on and end here as the chord's heads say.
  bool stemDown = c.down && c.value < 7;
  GroupStop stop;
  stop.data = data;
  stop.offset = offset;
  stop.channel = p.channel;
  stop.row = p.row;
  stop.xCursor = xc;
  stop.staveTop = Y;
  stop.gap = g;
  stop.tab = t;
  stop.lines = n;
  stop.tablature = p.tablature;
  stop.voice = c.voice;
  stop.value = c.value;
  stop.dots = c.dots;
  stop.stemDown = stemDown;
  // Uses 1 << value where ChordDuration uses 8 << value, so a quarter has 32 units here.
  stop.groupUnits = DottedLength(1 << c.value, c.dots);
  if (c.n > 0) {
    if (p.tablature) {
      int lowString = 7, highString = -1;
      for (int i = 0; i < c.n; ++i) {
        lowString = std::min(lowString, c.acc[i]);
        highString = std::max(highString, c.acc[i]);
      }
      // String 0 is the lowest line: with six strings it lies at Y + 5t, and string 5 at Y.
      stop.lowY = Y + (n - lowString - 1) * t;
      stop.highY = Y + (n - highString - 1) * t;
    } else {
      stop.lowY = Y + int((n + 15 - low) * g / 2.0);
      stop.highY = Y + int((n + 15 - high) * g / 2.0);
    }
    // Counts heads, not pairs: a single second adds 2.
    for (int i = 0; i < c.n; ++i) {
      bool close = false;
      for (int j = 0; j < c.n; ++j) close |= j != i && std::abs(c.pos[j] - c.pos[i]) <= 1;
      stop.closeNotes += close;
    }
  } else {
    stop.lowY = stop.highY = Y + 2 * g;
  }
  if (p.pending) {
    GroupsAtChord(*p.pending, stop);
    CScoreRenderer::SetColour(p.colour);
  }
  // 7: an empty chord.
  if (c.n == 0) {
    updatedrawndata(int(xc), int(xc) + 8, Y + g, Y + 3 * g, p.row, p.channel, offset);
    p.drawnRow = drawndata.count - 1;
    p.x0 = int(xc);
    p.x1 = int(xc) + 8;
    xc += 8;
    CScoreRenderer::SetAppoggiatura(false);
    return;
  }
  int w = Scaled(8);
  double cx = xc + 5 + (p.tablature ? 6 : 0);
  // 8: a chord that does not continue a beam draws the group pending in its voice first.
  BeamGroup& group = p.groups[c.voice + (c.arrhythmic ? 4 : 0)];
  bool continuation = c.beamed && !(c.value < 5 && c.beamStart);
  // Tablature rhythm is hidden only in print or performance mode with the option off.
  bool rhythmShown = !p.tablature || g_PrintGuitarTabRhythm || !(CScoreRenderer::IsPrinting() || g_PerformanceMode);
  if (group.count > 0 && c.value < 7 && !continuation && rhythmShown) {
    drawlastbeams(group, p.staveColour);
    CScoreRenderer::SetColour(p.colour);
  }
  // A new beam must start from an empty group. This matters when the rhythm is hidden, because the
  // flush above was then skipped and old stems may remain.
  if (c.beamed && c.value < 5 && (c.beamStart || group.count == 0)) {
    group.count = 0;
    group.marks = 0;
  }
  // 9: seconds and displaced heads.
  bool second = false, secondBelow = false, secondAbove = false;
  bool displaced[31] = {};
  if (!p.tablature) {
    // This relies on heads being stored from the lowest up; the displacement and the ledger lines
    // do too.
    for (int i = 1; i < c.n; ++i)
      if (c.pos[i] - c.pos[i - 1] <= 1) {
        second = true;
        if (n == 5) {
          if (c.pos[i - 1] <= 15 - n || c.pos[i] <= 15 - n) secondBelow = true;
          if (c.pos[i - 1] >= n + 17 || c.pos[i] >= n + 17) secondAbove = true;
        }
      }
    // With the stem down, displaced heads go to its left, so the whole chord moves right by one
    // head to keep that room.
    if (second && stemDown) {
      xc += w;
      cx += w;
    }
    // Within a run of seconds every other head changes sides, counted from the top for stems down
    // and from the bottom for stems up. For 14 and 15 that moves 14 with the stem down and 15 with
    // it up.
    for (int i = 0; i < c.n; ++i) {
      if (stemDown) {
        int top = i;
        while (top + 1 < c.n && c.pos[top + 1] - c.pos[top] <= 1) ++top;
        displaced[i] = (top - i) % 2 == 1;
      } else {
        displaced[i] = i > 0 && !displaced[i - 1] && c.pos[i] - c.pos[i - 1] <= 1;
      }
    }
  }
  double headLeft = cx - w / 2;
  double stemX = stemDown || p.tablature ? cx - w / 2 : cx + w / 2;
  double displacement = stemDown ? -w : w;
  auto headY = [&](int i) {
    if (p.tablature) return Y + (n - c.acc[i] - 1) * t;
    // Two positions make one line gap: with five lines position 20 lies at Y, the top line, and 12
    // at Y + 4g, the bottom one.
    return Y + int((n + 15 - c.pos[i]) * g / 2.0);
  };
  int top = headY(c.n - 1), bottom = headY(0) + g;
  // All heads are scanned because string order on tablature need not follow the order of the
  // heads.
  for (int i = 0; i < c.n; ++i) {
    top = std::min(top, headY(i));
    bottom = std::max(bottom, headY(i) + g);
  }
  int minHeadX = 1 << 30, maxRight = -(1 << 30);
  // The first ledger positions outside the stave, 22 and 10 for five lines. They move on as lines
  // are drawn, so heads do not repeat one another's lines: after a head at 25 drew 22 and 24, one
  // at 26 draws just 26.
  int nextAbove = n + 17, nextBelow = 15 - n;
  double fretWidth = 0;
  int lastColour = p.colour;
  // 10: each note.
  for (int i = 0; i < c.n; ++i) {
    int colour = NoteColour(p, c, i);
    lastColour = colour;
    CScoreRenderer::SetColour(colour);
    int y = headY(i);
    double hx = stemX + (displaced[i] ? displacement : 0);
    if (!p.tablature) {
      if (c.acc[i]) {
        double ax = headLeft - Scaled(9) - Scaled(AccidentalOffset(c, i, displaced[i]));
        Glyph(kAccidentalGlyphs[c.acc[i]], ax, -y, colour);
      }
      if (n >= 5) {
        CScoreRenderer::SetColour(p.staveColour);
        double lx = headLeft - Scaled(2), length = Scaled(4) + w + CScoreRenderer::GetOneDeviceUnit();
        for (int q = nextAbove; q <= c.pos[i]; q += 2) {
          double x0 = lx, len = length;
          // The conditional picks the variable to change. With the stem up the line grows right by
          // a head's width; with the stem down its start moves left by as much.
          if (secondAbove) (stemDown ? x0 : len) -= stemDown ? w : -w;
          SLine(x0, -(Y + int((n + 15 - q) * g / 2.0)), len, 0, PRINTED_LINE_THICKNESS);
          nextAbove = (c.pos[i] & ~1) + 2;
        }
        for (int q = nextBelow; q >= c.pos[i]; q -= 2) {
          double x0 = lx, len = length;
          if (secondBelow) (stemDown ? x0 : len) -= stemDown ? w : -w;
          SLine(x0, -(Y + int((n + 15 - q) * g / 2.0)), len, 0, PRINTED_LINE_THICKNESS);
          nextBelow = (c.pos[i] & ~1) - 2;
        }
        CScoreRenderer::SetColour(colour);
      }
      int right = 8;
      if (c.shape == 0) {
        if (c.value >= 7) {
          // Here hx is the right edge of the head, so these glyphs go one head width back. Their
          // wider shapes also reach further right in the box.
          Glyph(c.value == 7 ? "sbhead" : "bhead", hx - w - 0.3, -y, colour);
          right = c.value == 7 ? 10 : 11;
        } else {
          Glyph(c.value == 6 ? "mhead" : "chead", hx, -y, colour, stemDown ? 0 : 1);
        }
      } else if (c.shape == 1) {
        Glyph("xhead", hx, -y, colour, stemDown ? 0 : 1);
      }
      minHeadX = std::min(minHeadX, int(hx) - 2);
      maxRight = std::max(maxRight, int(hx) + right);
    } else {
      // Tablature: the fret number on its string, the stave line blanked behind it.
      double x = stemX;
      int width = 7;
      bool white = openScan.nObjectRects == 0 || p.row == currStave || CScoreRenderer::IsPrinting();
      if (c.shape != 1) {
        char ascii[16];
        int len = std::snprintf(ascii, sizeof ascii, "%d", c.pos[i]);
        char16_t digits[16];
        for (int k = 0; k <= len; ++k) digits[k] = char16_t(ascii[k]);
        const char16_t space[2] = {u' ', 0};
        // StringWidth is given no font and depends on the current one, so the blank in the
        // tablature style has to come before the measuring.
        SText(stemX - 2, 5 - y - t, space, colour, kTabStyle, true, false, true, -1);
        // The digits are rebuilt with a leading length byte for StringWidth. Frets go up to 31, so
        // two digits are the most.
        unsigned char pascal[16] = {uint8_t(len)};
        for (int k = 0; k < len; ++k) pascal[1 + k] = uint8_t(ascii[k]);
        int pixels = StringWidth(pascal);
        width = int(pixels / (CScoreRenderer::GetPrecision() * CScoreRenderer::m_ZoomFactor));
        // Centres the number on the stem: a width of 7 moves it left by 1, a width of 13 by 4.
        x = stemX - ((width + 1) / 2 - 3);
        // The blanking must come before the digits, or it would wipe them out.
        BlankFretPlace(x, y, t, width, white);
        CScoreRenderer::SetColour(colour);
        if (c.shape == 0) SText(x - 2, 5 - y - t, digits, colour, kTabStyle, true, false, true, -1);
      } else {
        BlankFretPlace(x, y, t, width, white);
        CScoreRenderer::SetColour(colour);
        Glyph("xhead", x + 4, -y, colour, 1);
      }
      fretWidth = width;
      minHeadX = std::min(minHeadX, int(x) - 2);
      maxRight = std::max(maxRight, int(x) + width);
    }
    // Dots.
    if (c.dots && rhythmShown) {
      double base;
      if (!second)
        base = stemDown ? hx + 2 : hx - (w / 2 + (p.tablature ? -2 : 2));
      else
        base = xc + w / 2 - 1 + (stemDown ? 0 : w);
      // Wider heads and fret numbers push the dots further right.
      int extra = c.value == 7 ? Scaled(2) : c.value == 8 ? Scaled(4) : 0;
      if (p.tablature) extra += int(fretWidth) - 7;
      // Rounding the position down to even puts the dot in a space: heads at 18, on a line, and
      // 19, in the space above, both get it at Y + g/2.
      int dy = p.tablature ? y - 4 : Y + int((((n & ~1) - 2 * (c.pos[i] / 2) + 15) * g) / 2.0);
      for (int k = 0; k < c.dots; ++k) {
        double dx = int(base + 1 + extra + CScoreRenderer::ScaleAppogg(int(1.5 * g)) + k * (g / 2 + 1));
        Glyph("dot", dx, -dy, colour);
      }
    }
  }
  // 11: the stem.
  int highY = headY(c.n - 1), lowY = headY(0);
  if (p.tablature) {
    highY = top;
    lowY = bottom - g;
  }
  double stemEnd = 0;
  if (c.value < 7) {
    int length;
    // From three flags on, a stem needs room for them. With g = 8 and no scaling, value 2 gives 20
    // + 15 = 35 unbeamed, against 28 for the longer values.
    if (c.value >= 3) {
      length = c.beamed ? int(2.5 * g) : int(3.5 * g);
    } else {
      int flags = 5 - c.value;
      length = c.beamed ? int(1.5 * g) + CScoreRenderer::ScaleToStaff(flags * 4)
                        : int(2.5 * g) + CScoreRenderer::ScaleToStaff(flags * 5);
    }
    length = CScoreRenderer::ScaleAppogg(length + (stemDown ? 1 : 0));
    int unit = p.tablature ? t : g;
    // Full-size stems are stretched towards the middle of the stave. With g = 8, a lowest head at
    // 24 has depth -16; length 29 would end at 13, short of 17, so it becomes 33. Beamed stems may
    // end one gap sooner.
    if (!c.small) {
      if (stemDown) {
        int depth = p.tablature ? lowY - Y : (20 - low) * unit / 2;
        int least = (c.beamed ? g : 2 * g) + 1;
        if (depth + length < least) length = least - depth;
      } else {
        int depth = p.tablature ? highY - Y : (20 - high) * unit / 2;
        int most = c.beamed ? 3 * g : 2 * g;
        if (depth - length > most) length = depth - most;
      }
    }
    double from, to;
    if (stemDown) {
      from = p.tablature ? lowY + CScoreRenderer::ScaleToStaff(5) : highY + 1;
      to = lowY + length + 1 - CScoreRenderer::ScaleToStaff(2);
      if (p.tablature) to = lowY + CScoreRenderer::ScaleToStaff(5) + length;
      bottom = std::max(bottom, int(to));
    } else {
      from = p.tablature ? highY - 5 : lowY - 1;
      to = highY - length;
      top = std::min(top, int(to));
    }
    // The end is kept even when the stem itself is not drawn, because the beam group and the box
    // use it.
    stemEnd = to;
    if (rhythmShown) {
      CScoreRenderer::SetColour(lastColour);
      SLineA(stemX, -from, stemX, -to, PRINTED_LINE_THICKNESS);
    }
    // 12: flags, or the stem joins its beam group.
    if (c.value < 5) {
      if (c.beamed) {
        // Stems beyond the group's capacity are left out of the beam.
        if (group.count < kBeamGroupStems) {
          int k = group.count++;
          group.stemX[k] = stemX;
          // Negated, as the group holds upward y.
          group.stemY[k] = -stemEnd;
          group.flags[k] = 5 - c.value;
          group.colour[k] = p.tablature && !g_PrintGuitarTabRhythm ? kShadeGrey : lastColour;
          group.marker[k] = 0;
          group.down[k] = stemDown;
          group.beamStart = c.beamStart;
        }
      } else if (rhythmShown) {
        char name[8];
        // An eighth, value 4, with its stem up gives "flagu1"; five flags is the most, which fits
        // the buffer.
        std::snprintf(name, sizeof name, "flag%c%d", stemDown ? 'd' : 'u', 5 - c.value);
        Glyph(name, stemX, stemDown ? -stemEnd : -stemEnd - Scaled(19), lastColour);
      }
    }
  }
  // 13: marks above and below.
  int markTop = highY, markBottom = lowY + g;
  if (c.value < 5 && !stemDown && (c.voice == 0 || c.voice == 2)) markTop += 5 * c.value - 20 - (c.beamed ? g : 0);
  if (c.value < 5 && stemDown && (c.voice == 1 || c.voice == 3)) markBottom += 20 - 5 * c.value - (c.beamed ? g : 0);
  int32_t channelEnd = manuscriptPtr[p.channel];
  bool multi = IsMultiVoicedNote(data, &channelEnd, offset);
  bool lowVoice = c.voice == 1 || c.voice == 3;
  // Small marks go to the head side when the voice stands alone. Where voices share the place,
  // upper voices keep theirs above and lower voices below.
  bool smallBelow = lowVoice || (!stemDown && !(c.voice == 2 || (c.voice == 0 && multi)));
  bool bigBelow = lowVoice;
  bool upperOnly = c.marks & (0x20 | 0x40 | 0x08 | 0x10);
  int gg = p.tablature ? t : g;
  int bottomLine = Y + (n - 1) * (p.tablature ? t : g);
  double headCentre = cx - (p.tablature ? 3 : 0);
  // The kind is the mark's own bit, or the articulation code times 256 (5 gives 1280), so the two
  // ranges cannot clash.
  auto place = [&](int kind, bool below, const char* glyph, int yUp, int step) {
    double x = (kind == 1280 || kind == 1536) ? headCentre : headCentre - 3;
    // On the stem side of a beamed chord the final stem end is not known yet. The mark waits in
    // the group, and drawlastbeams shifts it along with the stem.
    bool stemSide = c.beamed && c.value < 5 && below == stemDown;
    if (stemSide) {
      if (group.marks < kBeamGroupStems) {
        int k = group.marks++;
        group.markX[k] = int(x);
        group.markY[k] = yUp - (kind == 1280 ? 1 : 0) + (kind == 4 && below ? 1 : 0);
        group.markKind[k] = kind;
      }
    } else {
      Glyph(glyph, x, yUp, lastColour);
    }
    if (below)
      markBottom += step;
    else
      markTop -= step;
  };
  bool anyMark = c.marks || c.articulation;
  if (c.articulation == 5 || (c.marks & 4)) {
    // Staccato and tenuto sit in the nearest space inside the stave.
    bool below = smallBelow;
    if (below) {
      int L = Y + n * gg;
      // Snaps to the middle of a space. With Y = 0, five lines and a gap of 8, an edge of 24
      // becomes 40 - 8 - 4 = 28, between the lines at 24 and 32.
      if (markBottom < L) markBottom = L - ((L - markBottom - gg / 2) / gg) * gg - gg / 2;
    } else if (markTop > Y) {
      markTop = ((markTop + gg / 2 - Y) / gg) * gg + Y - gg / 2 - (p.tablature ? 1 : 0);
    }
  }
  if (c.articulation == 6) {
    if (!(smallBelow && !upperOnly)) markTop = std::min(markTop, Y + 2);
    if ((!stemDown || (c.voice == 1 && multi) || c.voice == 3) && lowVoice && markBottom < bottomLine + 6)
      markBottom = bottomLine + 3;
  }
  if (c.articulation == 5)
    place(1280, smallBelow, "dot", smallBelow ? -markBottom : 6 - markTop, 5);
  if (c.articulation == 6)
    place(1536, smallBelow, smallBelow ? "staccatissd" : "staccatissu", smallBelow ? -6 - markBottom : 5 - markTop, 10);
  if (anyMark) {
    // These steps only move an edge outward; one already beyond the stave stays where it is.
    if (!(smallBelow && !upperOnly && c.articulation != 1)) markTop = std::min(markTop, Y + 2);
    if (lowVoice) markBottom = std::max(markBottom, bottomLine + 3);
  }
  // The order of the calls is the stacking order, with the fermata outermost. An accent above an
  // edge of -10 is drawn at upward y 15 and leaves the edge at -18.
  if (c.marks & 4) place(4, smallBelow, "tenuto", smallBelow ? -markBottom - 1 : 6 - markTop, 4);
  if (c.marks & 1) place(1, smallBelow, "accent", smallBelow ? -4 - markBottom : 5 - markTop, 8);
  if (c.marks & 2) place(2, bigBelow, bigBelow ? "marcatod" : "marcatou", bigBelow ? -4 - markBottom : 5 - markTop, 8);
  if (c.marks & 0x20) place(0x20, false, "harmonic", 5 - markTop, 8);
  if (c.marks & 0x40) place(0x40, false, "plus", 5 - markTop, 8);
  if (c.marks & 0x08) place(0x08, false, "upbow", 5 - markTop, 16);
  if (c.marks & 0x10) place(0x10, false, "downbow", 5 - markTop, 12);
  if (c.articulation == 1)
    place(256, bigBelow, bigBelow ? "fermatad" : "fermatau", bigBelow ? -8 - markBottom : 5 - markTop, bigBelow ? 11 : 10);
  top = std::min(top, markTop);
  bottom = std::max(bottom, markBottom);
  // 14: the drawn row.
  int L = minHeadX, R = maxRight;
  int x0, x1;
  // With the stem up the extents were measured from the stem at the head's right side, so the box
  // is moved back by half a head and a margin.
  if (stemDown || p.tablature) {
    x0 = L + 1;
    x1 = R + 1;
  } else {
    x0 = L - (w / 2 + 2);
    x1 = R - (w / 2 + 2);
  }
  x1 += int((g / 2 + 2) * c.dots);
  // Heads are centred on their y but were measured as y to y + g, hence the half gap: a head at 16
  // with g = 8 covers 12 to 20.
  updatedrawndata(x0, x1, top - g / 2, bottom - g / 2, p.row, p.channel, offset);
  p.drawnRow = drawndata.count - 1;
  p.x0 = x0;
  p.x1 = x1;
  // 16: a fingering waiting for this chord: its digits one under another above or below it.
  if (p.pending && p.pending->fingering.digits) {
    PendingFingering& f = p.pending->fingering;
    int r = f.row;
    int y0 = Y;
    // Only a box of this page's objects gives the start; a row beyond them names none.
    if (openScan.nObjectRects != 0 && pagenstaves != 0 && r >= 1 && r <= 4095 && r < openScan.nObjectRects)
      y0 = int(screen_delta.y * outimageZoom / 100 * openScan.objectRects[r][2]) + 2;
    int digits[10];
    // Ten digits are packed two to a byte, low half first: 0x21 gives 1, then 2.
    for (int i = 0; i < 10; ++i) digits[i] = (f.digits[i / 2] >> ((i & 1) * 4)) & 15;
    // Text is always laid out from y0 downward. Below the chord the digits are taken in reverse,
    // so the first one ends up lowest. Zeros take no room.
    bool downward = y0 < Y;
    int e = y0;
    CScoreRenderer::SetColour(f.colour);
    for (int k = 0; k < 10; ++k) {
      int d = digits[downward ? k : 9 - k];
      if (d == 0) continue;
      char16_t text[4] = {char16_t(u'0' + d % 10), 0, 0, 0};
      // A half byte can hold up to 15, so 12 is written as "1" and "2".
      if (d >= 10) {
        text[0] = u'1';
        text[1] = char16_t(u'0' + d - 10);
      }
      SText(x0 + 2, -8 - e, text, f.colour, kBoldSerif10Style, true, false, true, -1);
      e += 10;
    }
    updatedrawndata3(x0, x1, y0, std::max(e, y0 + 1), p.row, f.row);
    // Clearing the pointer ends the wait; otherwise the next chord would draw the fingering again.
    f.digits = nullptr;
    CScoreRenderer::SetColour(p.colour);
  }
  // 17: the voice's tuplet counts the chord down.
  if (p.pending) TupletAtObject(*p.pending, stop, p.duration, x0, x1, Y);
  // 15: the cursor moves on; what the next chord and a same-time rest read.
  p.previousX = xc;
  p.previousLow = low;
  p.previousHigh = high;
  p.restLow = low - (stemDown ? g : 0);
  p.restHigh = high + (!stemDown && c.value < 7 ? g : 0);
  // A chord that stepped 6 to the left gives back 12, leaving the cursor 6 further right than
  // without the step. With g = 8, one dot adds 5 to the basic 24.
  xc += int((g / 2 + 1) * c.dots) + 3 * g + (moveAfter ? 12 : 0);
  CScoreRenderer::SetAppoggiatura(false);
  CScoreRenderer::SetColour(p.colour);
}
