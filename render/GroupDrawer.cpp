/*
 * Draws what hangs over several chords: slurs, ties, pedal and ornament marks, hairpins and
 * tuplets. Each is met before its end is known, so it waits in a pending slot, or in its voice's
 * tuplet, while a placeholder row keeps its place in the drawn table. The chords and rests that
 * follow start it, count what it covers, draw it and complete the row. Barlines close tuplets and
 * the system's end empties the slots; StartPass has to clear the state before a walk. The drawing
 * calls take y upward, hence the minus signs on stave positions.
 */
#include "render/GroupDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/StaveChannel.h"
#include "document/Tuplets.h"
#include "platform/Choices.h"
#include "platform/Sprite.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "document/ManuscriptFile.h"
#include "render/DrawnData.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace {

constexpr int kSlur = 1, kTie = 2, kPedal = 10, kOrnament = 12;
// The bold italic 12-point serif text font is the 24th claimed at start-up.
constexpr int kTupletStyle = 23;

bool Curve(int kind) { return kind == kSlur || kind == kTie; }
bool Spanning(int kind) { return Curve(kind) || kind == kPedal || kind == kOrnament; }

void Glyph(const char* name, double x, double y) {
  CScoreRenderer::DrawSprite(name, x, y, 7, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
}

// The reference y a chord gives a group: below its lowest head or above its highest.
int ReferenceY(const PendingGroup& s, const GroupStop& c) {
  bool above = s.shape & 0x80;
  int g = c.gap;
  if (!above) {
    int y = c.tablature ? c.lowY + c.tab : c.lowY + g - 2;
    // A slur on the stem's side is pushed past the stem, further for smaller values. With g 6 and
    // value 3 the push is 18 + 15 - 9 + 3 = 27, so lowY 100 gives 104 + 27 = 131.
    if (s.kind == kSlur && c.stemDown && c.value < 7) y += 3 * g + (c.value < 5 ? 15 - 3 * c.value + 3 : 3);
    return y;
  }
  int y = c.tablature ? c.highY : c.highY - 5;
  if (s.kind == kSlur && !c.stemDown && c.value < 7) {
    y -= 3 * g + 3;
    if (c.value < 5) y -= 15 - 3 * c.value;
  }
  return y;
}

bool ScannedBox(const PendingGroup& s, int row, int staveTop, int* x0, int* y0, int* x1, int* y1) {
  return openScan.nObjectRects != 0 && getdrawncoords(s.objectNumber, row, staveTop, x0, y0, x1, y1) != 0;
}

void Finish(PendingGroup& s, const GroupStop& c, double endX, double endY, int32_t targetOffset) {
  CScoreRenderer::SetColour(s.colour);
  // The stave top is negated because runTimeGroup works with y upward, and the gap is halved into
  // the step between neighbouring note positions.
  runTimeGroup(s.kind, s.kindByte, s.shape, s.startX, s.startY, endX, endY, s.row, c.gap / 2.0, c.tab, -c.staveTop,
               c.data, s.startOffset, targetOffset, c.row, c.lines, c.tablature);
  s.kind = -1;
}

void DrawTuplet(VoiceTuplet& t, int voice, int row, int y, int level, bool atBarline, int endX) {
  double u = screen_delta.y;
  int colour = t.colour;
  if (atBarline && !g_PerformanceMode && colour == 7) colour = 11;
  CScoreRenderer::SetColour(colour);
  int count = t.number & 127;
  char label[32];
  int units = count < 10 ? 4 : 8;
  if (count >= 100) units += 4;
  // The plain number is enough when the tuplet's own length equals what TupletDuration gives. A
  // total of 0 also ends here, which keeps the division below from dividing by 0.
  if (t.total <= 0 || TupletDuration(count, t.total) == t.own) {
    std::snprintf(label, sizeof label, "%d", count);
  } else {
    // With count 5, total 640 and own 512 this gives 4, so the label is 5:4 and takes 4 + 6 = 10
    // units.
    int second = int(int64_t(t.own) * count / t.total);
    std::snprintf(label, sizeof label, "%d:%d", count, second);
    units += 6;
    if (second >= 10) units += 4;
    if (second >= 100) units += 4;
  }
  double w = units * u;
  int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  bool box = openScan.nObjectRects != 0 && getdrawncoords(t.objectNumber, row, y, &bx0, &by0, &bx1, &by1) != 0;
  // A scanned box decides the side by its middle, compared with a level two gaps under y; without
  // one, voices 1 and 3 go below.
  bool below = box ? y + 2 * level < (by0 + by1) / 2 : (voice == 1 || voice == 3);
  double L, lineY, labelY, top, bottom, hook;
  if (below) {
    L = box ? by0 : y + 4 * level + 4 * u;
    lineY = L + 8 * u;
    labelY = L + 14 * u;
    top = L;
    bottom = L + 12 * u;
    hook = 8 * u;  // upward from the line
  } else {
    L = box ? by1 : y - 4 * u;
    lineY = L - 8 * u;
    labelY = L - 3 * u;
    top = L - 12 * u;
    bottom = L;
    hook = -8 * u;
  }
  if (t.number & 0x80) {
    // Each half stops w short of the middle to leave room for the number: from 100 to 180 with w 8
    // the halves are 32 long and leave 16 open. A short span gives 0 instead of a negative length.
    double length = std::max(0.0, (endX - t.startX) / 2.0 - w);
    SLine(t.startX, -lineY, length, 0, PRINTED_TUPLETBRACKET_THICKNESS);
    SLine(endX, -lineY, -length, 0, PRINTED_TUPLETBRACKET_THICKNESS);
    SLine(t.startX, -lineY, 0, hook, PRINTED_TUPLETBRACKET_THICKNESS);
    SLine(endX, -lineY, 0, hook, PRINTED_TUPLETBRACKET_THICKNESS);
  }
  char16_t text[32];
  int i = 0;
  for (; label[i]; ++i) text[i] = char16_t(label[i]);
  text[i] = 0;
  int middle = (t.startX + endX) / 2;
  SText(middle - w + u, -labelY, text, colour, kTupletStyle, true, false, true, -1);
  if (DrawAttachment && (colour == HCol1 || colour == HCol2)) {
    CScoreRenderer::SetColour(2);
    SDottedLine(middle, -lineY, 0, lineY - y, PRINTED_LINE_THICKNESS);
    CScoreRenderer::SetColour(colour);
  }
  // A value of -1 marks the voice's tuplet as done, so later objects and barlines skip it.
  t.remaining = -1;
  updatedrawndata3(t.startX, endX, int(top), int(bottom), row, t.row);
}

// A group's row until it is drawn: all zeros, so that drawing it completes it with its box.
void RecordPlaceholder(int row, int channel, int32_t offset) {
  int index = drawndata.count;
  updatedrawndata(0, 0, 0, 0, row, channel, offset);
  // updatedrawndata has widened the empty box to the minimum extent. Unless the far corner returns
  // to 0, updatedrawndata2 would subtract that extent from the finished box.
  if (index < kDrawnRows) drawndata.rows[index].x1 = drawndata.rows[index].y1 = 0;
}

}  // namespace

// Clearing also drops the stored row indices, which would point at other objects once the drawn
// table is filled again.
void GroupState::StartPass() {
  for (auto& voice : slots)
    for (PendingGroup& s : voice) s = PendingGroup{};
  for (VoiceTuplet& t : tuplets) t = VoiceTuplet{};
  fingering = PendingFingering{};
}

void MeetHairpin(GroupState& state, const uint8_t* object, int length, int colour, int middle, int channel,
                 int32_t offset) {
  // The fields start one byte earlier in scores before version 3. Seven bytes are read from there,
  // so a shorter object gets no more than a placeholder row.
  int h = CurrentScoreVersion < 3 ? 2 : 3;
  PendingGroup* slot = nullptr;
  if (length >= h + 7)
    for (auto& voice : state.slots) {
      for (PendingGroup& s : voice)
        if (s.kind == -1) {
          slot = &s;
          break;
        }
      if (slot) break;
    }
  int index = drawndata.count;
  if (!slot) {
    RecordPlaceholder(-1, channel, offset);
    return;
  }
  const uint8_t* f = object + h;
  double unit = mm0_5topix();
  // A height is a sign bit and seven bits of size, measured from the middle. With unit 2, 0x85
  // gives middle - 10, higher on the page, and 0x05 gives middle + 10.
  auto level = [&](uint8_t b) { return (b & 0x80) ? middle - int((b & 0x7F) * unit) : middle + int((b & 0x7F) * unit); };
  *slot = PendingGroup{};
  // The added 256 keeps hairpin kinds apart from the 0 to 15 that MeetGroup stores in the same
  // slots.
  slot->kind = 256 + (object[0] >> 3);
  slot->colour = colour;
  // The low byte comes first and the sign is the top bit of the second: 0x2C, 0x81 is 44 + 256 =
  // 300 to the left.
  int magnitude = f[0] | ((f[1] & 0x7F) << 8);
  slot->xOffset = (f[1] & 0x80) ? -int(magnitude * unit) : int(magnitude * unit);
  slot->yStart = level(f[2]);
  slot->length = int((f[3] | (f[4] << 8)) * unit);
  slot->yEnd = level(f[5]);
  slot->halfOpen = int(f[6] * unit);
  slot->span = 16384;
  slot->row = index;
  // A placeholder at the window's origin until the hairpin is drawn.
  int ox = int(CScoreRenderer::GetWindowOriginX()), oy = int(CScoreRenderer::GetWindowOriginY());
  updatedrawndata(ox, ox, oy, oy, -1, channel, offset);
  if (index < kDrawnRows) {
    drawndata.rows[index].x1 = int16_t(ox);
    drawndata.rows[index].y1 = int16_t(oy);
  }
}

void MeetGroup(GroupState& state, const uint8_t* object, int colour, int row, int* objectNumber, double* xCursor,
               int channel, int32_t offset) {
  int kind = (object[0] >> 3) & 15;
  int voice = object[2] >> 6;
  // Kinds 0 and 3 need something in bytes 1 and 2, where span and voice are packed; slurs and ties
  // count even when both are 0, and kind 15 does not count.
  bool counts = (kind >= 4 && kind <= 14) || (kind <= 3 && (object[1] || object[2] || kind == kSlur || kind == kTie));
  if (colour > 7) colour = HCol1 + voice;
  PendingGroup* slot = nullptr;
  if (counts)
    for (PendingGroup& s : state.slots[voice])
      if (s.kind == -1) {
        slot = &s;
        break;
      }
  if (!slot) {
    // Not placed, but it keeps its place among the scanned boxes as every object does.
    RecordPlaceholder(-1, channel, offset);
    ++*objectNumber;
    return;
  }
  int number = *objectNumber;
  int x = int(*xCursor);
  updatexpos(objectNumber, &x, object, row);
  // The cursor follows the scan only when there are scanned boxes to use; otherwise it keeps its
  // fraction, which x has lost.
  if (openScan.nObjectRects != 0 && pagenstaves != 0) *xCursor = x;
  int drawnRow = drawndata.count;
  // A voice holds one tuplet, so a new one replaces any still pending. The free slot found above
  // is just a condition here and stays free.
  if (kind == 0) {
    VoiceTuplet& t = state.tuplets[voice];
    t.number = object[3];
    // The length left to fill, in the units of ChordDuration: object[4] 15 with count 3 gives 16 *
    // 3 * 8 = 384, or three chords of 128.
    t.remaining = t.total = (object[4] + 1) * (object[3] & 127) * 8;
    t.own = (object[1] | ((object[2] & 63) << 8)) * 8;
    t.startX = -100;
    t.row = drawnRow;
    t.objectNumber = number;
    t.colour = colour;
    t.overrun = false;
  } else {
    *slot = PendingGroup{};
    slot->kind = kind;
    slot->kindByte = object[3];
    slot->shape = object[4];
    slot->colour = colour;
    slot->row = drawnRow;
    slot->objectNumber = number;
    slot->span = object[1] | ((object[2] & 63) << 8);
  }
  RecordPlaceholder(row, channel, offset);
}

void GroupsAtChord(GroupState& state, const GroupStop& c) {
  for (int v = 0; v < kGroupVoices; ++v)
    for (PendingGroup& s : state.slots[v]) {
      if (s.kind == -1) continue;
      if (s.kind == kOpeningHairpin || s.kind == kClosingHairpin) {
        // Drawn at the first chord after it, whatever its voice.
        double x0 = c.xCursor + s.xOffset, x1 = x0 + s.length;
        // Staves with fewer than 4 lines are spaced double, so top 60 and gap 6 give a middle of
        // 72 for 5 lines and for 3.
        int middle = c.staveTop + (c.lines - 1) * (c.tablature ? c.tab : c.gap) * (c.lines < 4 ? 2 : 1) / 2;
        if (DrawAttachment && s.colour >= HCol1 && s.colour <= HCol1 + 3) {
          CScoreRenderer::SetColour(2);
          SDottedLine(c.xCursor, -middle, x0 - c.xCursor, -s.yStart + middle, PRINTED_LINE_THICKNESS);
        }
        CScoreRenderer::SetColour(s.colour);
        int o = s.halfOpen, open;
        if (s.kind == kOpeningHairpin) {
          SLineA(x0, -s.yStart, x1, -(s.yEnd - o), PRINTED_LINE_THICKNESS);
          SLineA(x0, -s.yStart, x1, -(s.yEnd + o), PRINTED_LINE_THICKNESS);
          open = s.yEnd;
        } else {
          SLineA(x0, -(s.yStart - o), x1, -s.yEnd, PRINTED_LINE_THICKNESS);
          SLineA(x0, -(s.yStart + o), x1, -s.yEnd, PRINTED_LINE_THICKNESS);
          open = s.yStart;
        }
        updatedrawndata3(int(x0), int(x1), open - o, open + o, c.row, s.row);
        s.kind = -1;
        continue;
      }
      // This runs before the start below, so the starting chord adds nothing: a span of 32 ends at
      // the second of two 16-unit chords after it. A tie is full at the next chord of its voice,
      // whatever its length.
      if (s.started && c.voice == v) s.covered = s.kind == kTie ? s.span : s.covered + c.groupUnits;
      if (!Spanning(s.kind)) {
        if (s.span == 0) Finish(s, c, c.xCursor, 0, c.offset);
        continue;
      }
      int ref = ReferenceY(s, c);
      int bx0, by0, bx1, by1;
      bool box = ScannedBox(s, c.row, c.staveTop, &bx0, &by0, &bx1, &by1);
      if (!s.started) {
        if (box) {
          s.startX = bx0;
          s.startY = -by0;
        } else if (s.kind == kTie) {
          s.startX = c.xCursor + (c.tablature ? 6 : c.stemDown ? 10 : 11) + 4 * c.closeNotes;
          s.startY = -ref;
        } else {
          s.startX = c.xCursor + 3;
          s.startY = c.stemDown ? -ref + 1 : -ref - 2;
        }
        s.startCursor = c.xCursor;
        s.startOffset = c.offset;
        s.started = true;
      }
      // A group with span 0 passes this test at the chord that started it, so it begins and ends
      // there.
      if (s.covered < s.span) continue;
      double ex, ey;
      if (box) {
        ex = bx1;
        ey = -by1;
      } else if (s.kind == kTie) {
        ex = c.xCursor - (c.stemDown ? 1 : 0) - (c.tablature ? 2 : 0);
        ey = s.startY;
      } else if (s.kind == kSlur) {
        ex = c.xCursor + 3;
        ey = c.stemDown ? 1 - ref : -2 - ref;
      } else {
        ex = c.xCursor + 3;
        ey = s.startY;
      }
      Finish(s, c, ex, ey, c.offset);
    }
}

void GroupsAtRest(GroupState& state, const GroupStop& c) {
  for (PendingGroup& s : state.slots[c.voice]) {
    if (s.kind == -1) continue;
    // Slurs and ties are counted too, though they neither start nor end at a rest; a slur's sum is
    // taken up again at a later chord.
    s.covered += c.groupUnits;
    if (s.kind != kPedal && s.kind != kOrnament) continue;
    int bx0, by0, bx1, by1;
    bool box = ScannedBox(s, c.row, c.staveTop, &bx0, &by0, &bx1, &by1);
    if (!s.started) {
      if (box) {
        s.startX = bx0;
        s.startY = -by0;
      } else {
        // A rest has no heads to measure from: marks below go 3 gaps under the bottom line,
        // marks above 2 gaps over the top line.
        int spacing = c.tablature ? c.tab : c.gap;
        int bottomLine = c.staveTop + (c.lines - 1) * spacing * (c.lines < 4 ? 2 : 1);
        s.startX = c.xCursor + 3;
        s.startY = (s.shape & 0x80) ? -(c.staveTop - 2 * c.gap) : -(bottomLine + 3 * c.gap);
      }
      s.startCursor = c.xCursor;
      s.startOffset = c.offset;
      s.started = true;
    }
    if (s.covered < s.span) continue;
    Finish(s, c, box ? bx1 : c.xCursor + 3, box ? -by1 : s.startY, c.offset);
  }
}

void GroupsAtBarRest(GroupState& state, int voice, int numerator, int denominatorCode) {
  // Numerator 3 with code 4 adds 3 << 4 = 48 units. Nothing is drawn here, so a group filled by
  // the bar waits for a later chord, or for a rest if it is a pedal or ornament.
  for (PendingGroup& s : state.slots[voice & 3])
    if (s.kind != -1) s.covered += numerator << denominatorCode;
}

void TupletAtObject(GroupState& state, const GroupStop& c, int length, int x0, int x1, int referenceY) {
  VoiceTuplet& t = state.tuplets[c.voice];
  if (t.remaining < 0) return;
  if (t.remaining > 0) {
    if (t.startX == -100) t.startX = x0 - (c.rest ? 0 : 1);
    // Three objects of 128 take 384 through 256 and 128 to 0, and the tuplet is drawn at the
    // third. An object that is too long is cut to 0, since a negative value would read as no
    // tuplet pending.
    t.remaining -= length;
    if (t.remaining < 0) {
      t.remaining = 0;
      t.overrun = true;
    }
  }
  if (t.remaining == 0) DrawTuplet(t, c.voice, c.row, referenceY, c.gap, false, x1);
}

void TupletsAtBarline(GroupState& state, int row, int, double xCursor, int referenceY, int gap) {
  for (VoiceTuplet& t : state.tuplets)
    if (t.remaining >= 1 && t.startX == -100) t.startX = int(xCursor) - 2;
  // Tuplets do not cross a barline: whatever is pending is drawn up to it and closed, full or not.
  for (int v = 0; v < kGroupVoices; ++v)
    if (state.tuplets[v].remaining >= 0) DrawTuplet(state.tuplets[v], v, row, referenceY, gap, true, int(xCursor));
}

void GroupsAtSystemEnd(GroupState& state, const uint8_t* data, int row, int channel, double xCursor, int staveTop,
                       int gap, int tab, int lines) {
  GroupStop c;
  c.data = data;
  c.row = row;
  c.channel = channel;
  c.staveTop = staveTop;
  c.gap = gap;
  c.tab = tab;
  c.lines = lines;
  c.offset = -1;
  for (auto& voice : state.slots)
    for (PendingGroup& s : voice) {
      if (s.kind == -1) continue;
      if (s.started && Spanning(s.kind)) {
        c.xCursor = xCursor;
        // The target -1 tells the tie case that there is no chord to compare with, so each note of
        // the starting chord gets its curve.
        Finish(s, c, xCursor - 16, s.startY, -1);
      }
      // Groups that never met a chord, hairpins among them, are dropped here undrawn.
      s.kind = -1;
    }
}

void runTimeGroup(int type, int kindByte, int shape, double x0, double y0, double x1, double y1, int row, double gap,
                  double lineGap, double refY, const uint8_t* channel, int32_t offset, int32_t targetOffset,
                  int stave, int lines, bool tablature) {
  int low = 0, high = 0;
  switch (type) {
    case kSlur:
      drawBezier(kindByte, shape, int(x0), int(x1), int(y0), int(y1), &low, &high);
      updatedrawndata2(int(x0), int(x1), high, low, stave, row);
      return;
    case kTie: {
      if (!channel || offset < 0 || objectClass(channel[offset]) != 4) return;
      const uint8_t* start = channel + offset;
      int n = std::min(start[0] >> 3, 31);
      const uint8_t* target = targetOffset >= 0 && objectClass(channel[targetOffset]) == 4 ? channel + targetOffset
                                                                                             : nullptr;
      // A note byte holds the string in its top 3 bits and the position in the low 5. Tablature
      // pairs notes by string, a stave by position.
      auto key = [&](uint8_t b) { return tablature ? b >> 5 : b & 31; };
      bool shared = false;
      if (n > 1 && target)
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < std::min(target[0] >> 3, 31); ++j) shared |= key(start[5 + i]) == key(target[5 + j]);
      bool first = true;
      for (int k = 0; k < n; ++k) {
        // With at least one pair, notes without a partner are skipped; with none, all are tied.
        // `shared` can be true only when target is set, so the loop may read target.
        if (shared) {
          bool found = false;
          for (int j = 0; j < std::min(target[0] >> 3, 31); ++j) found |= key(start[5 + k]) == key(target[5 + j]);
          if (!found) continue;
        }
        int p = start[5 + k] & 31, string = start[5 + k] >> 5;
        // Here gap is half a line gap, so one step of p moves the curve by one gap: with 5 lines
        // and gap 3, p 20 adds 0 and p 16 lowers it by 12.
        double h = tablature ? refY - (lines - string - 1) * lineGap - 4
                             : refY + CScoreRenderer::ScaleToStaff(2) - std::trunc((lines - p + 15) * gap) - 2 * gap;
        int s = shape;
        bool raise;
        if (n == 1) {
          raise = s & 0x80;
        } else {
          // In a chord the first half of the notes curve below and the rest above: of 3 notes,
          // index 0 goes below, 1 and 2 above.
          raise = k >= n / 2;
          s = raise ? (s | 0x80) : (s & 0x7F);
        }
        if (raise) h += CScoreRenderer::ScaleToStaff(3) + 2 * gap;
        int lo, hi;
        drawBezier(kindByte, s, int(x0), int(x1), int(h), int(h), &lo, &hi);
        // The chord's curves share one row, so its box grows over all of them.
        low = first ? lo : std::min(low, lo);
        high = first ? hi : std::max(high, hi);
        first = false;
      }
      if (!first) updatedrawndata2(int(x0), int(x1), high, low, stave, row);
      return;
    }
    case kPedal:
      if (kindByte == 0 || kindByte == 1) Glyph(kindByte == 0 ? "pedalengage" : "pedalrelease", x0, y1);
      break;
    case kOrnament: {
      static const char* const kOrnaments[5] = {"trill", "mordentu", "mordentl", "turn", "turni"};
      if (kindByte <= 2) Glyph(kOrnaments[kindByte], x0, y1);
      if (kindByte == 3 || kindByte == 4) Glyph(kOrnaments[kindByte], x0, y0);
      break;
    }
    default:
      return;
  }
  // Pedals and ornaments both end here, with y0 + 10 as the top edge because y is upward. A
  // kindByte without a glyph still completes its row.
  updatedrawndata2(int(x0), int(x1), int(y0 + 10), int(y1), stave, row);
}
