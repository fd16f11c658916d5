/*
 * Draws a stave channel's text objects: page texts, texts offset from the last object's x, coda
 * and segno signs, ending brackets and guitar chords. The subtype of each object picks its layout,
 * its offset bytes are scaled to drawing units, and the bounds of the result go into the
 * drawn-object rows. Rows count y downward while the drawing calls count it upward, hence the
 * negated y values. An ending bracket spans several calls: its text object leaves bar count,
 * height and colour in the shared state, and later barlines draw from that, so the state must be
 * reset before a pass.
 */
#include "render/TextDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assembly/ChordNames.h"
#include "assembly/GuitarChords.h"
#include "document/EditorState.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/PageStoreState.h"
#include "render/DrawnData.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace {

// Text styles in the order the text fonts are claimed at start-up.
constexpr int kChannelFont = 0, kSansSerif12 = 2, kSerif12 = 14, kSerif14 = 15, kSerif18 = 16, kBoldSerif12 = 17,
              kBoldSerif14 = 18, kBoldSerif18 = 19, kItalicSerif12 = 20, kBoldItalicSerif12j = 24, kGuitarFret = 31,
              kLyricFont = 32;
constexpr int kAttachmentColour = 2;
constexpr int kTextUnits = 256;

// Offsets are sign and magnitude, not two's complement: 0x83 gives -3. 0x80 gives plain 0, so a
// caller that cares about the sign bit must test the raw byte.
int Signed(uint8_t b) { return (b & 0x80) ? -(b & 0x7F) : (b & 0x7F); }

// Text is measured in device pixels, but rows and positions are in document units, so precision
// and zoom are divided out.
double DocWidth(int pixels) {
  return pixels / (CScoreRenderer::GetPrecision() * CScoreRenderer::m_ZoomFactor);
}

// Writes a text and gives its width in pixels; the measuring pass, which writes nothing,
// measures it so that its rows are those of a repaint.
int Write(double x, double y, const char16_t* text, int colour, int style, int editRect) {
  if (BlankDraw) return STextWidth(text, style, true);
  return SText(x, y, text, colour, style, true, false, true, editRect);
}

int Middle(const TextPlace& p) { return p.chord->staveTop + p.height / 2; }

// The dotted line from a selected object to its anchor on the stave's middle. It puts the object's
// colour back, because callers go on drawing after it.
void Attachment(const ChordPlace& c, int lastX, int middle, double dx, double dy) {
  if (!DrawAttachment || !c.selected) return;
  CScoreRenderer::SetColour(kAttachmentColour);
  SDottedLine(lastX, -middle, dx, dy, PRINTED_LINE_THICKNESS);
  CScoreRenderer::SetColour(c.colour);
}

bool IsPageText(int subtype) {
  return subtype == 5 || subtype == 6 || subtype == 7 || subtype == 8 || subtype == 17 || subtype == 20 ||
         subtype == 25;
}

int PageTextStyle(int subtype) {
  switch (subtype) {
    case 5: return kSerif18;
    case 6: case 7: return kSerif12;
    case 25: return kSerif14;
    default: return kLyricFont;
  }
}

int AttachedStyle(int subtype) {
  switch (subtype) {
    case 0: return kSansSerif12;
    case 1: return kLyricFont;
    case 4: return kBoldSerif18;
    case 21: return kBoldItalicSerif12j;
    case 22: return kSerif12;
    case 23: return kBoldSerif14;
    default: return kItalicSerif12;
  }
}

// Resizes the scanned box of a page text to its drawn width at the strip's scale; true when
// the text's stored x had to follow the box's left edge.
bool MatchBox(uint8_t* object, int header, int index, int width) {
  // The zoom is a divisor below.
  if (outimageZoom <= 0) return false;
  int16_t* box = openScan.objectRects[index];
  // The zoom is a percentage: a drawn width of 200 at zoom 50 makes a box 400 wide. Differences
  // under 4 are ignored, so rounding does not keep rewriting the object.
  int r = int(width * 100 / outimageZoom);
  int drawn = box[1] - box[0];
  if (std::abs(drawn - r) < 4) return false;
  double room = openScan.pageWidth / impixtomm0_2 - box[1];
  // The margins decide which edge stays. A box with much more room on its right than on its left
  // counts as left-aligned: with 100 free on the left and 700 on the right, only the right edge
  // moves and the stored x remains valid.
  if (room > 1.5 * box[0]) {
    box[1] = int16_t(box[0] + r);
    return false;
  }
  if (box[0] > 1.5 * room) {
    box[0] = int16_t(box[1] - r);
  } else {
    // A roughly centred box grows on both sides, and the right edge takes the odd unit: from 100
    // to 105 wide, the left moves by 2 and the right by 3.
    int half = (r - drawn) / 2;
    box[0] = int16_t(box[0] - half);
    box[1] = int16_t(box[1] + (r - drawn - half));
  }
  // Saved scores carry the rewritten x, in a 16-bit field.
  int x = std::clamp(int(std::max<int16_t>(box[0], 0) * impixtomm0_2), 0, 65535);
  object[header] = uint8_t(x & 0xFF);
  object[header + 1] = uint8_t(x >> 8);
  return true;
}

void DrawGuitarChord(const uint8_t* object, int length, int h, TextPlace& p, int lastX, int32_t offset) {
  ChordPlace& c = *p.chord;
  // The last byte read below is d[4], at h + 6. A shorter object still gets a row of one unit, so
  // it keeps its place in the numbering.
  if (length < h + 7) {
    updatedrawndata(lastX, lastX + 1, Middle(p), Middle(p) + 1, c.row, c.channel, offset);
    return;
  }
  const uint8_t* d = object + h + 2;
  int M = Middle(p);
  // f is the distance between the diagram's horizontal lines, k that between its vertical ones, w
  // the line thickness; f and k follow the stave gap.
  double g = c.gap, f = g / 1.4, k = g / 1.2, w = CScoreRenderer::IsPrinting() ? 0.7 : 1.0;
  double dy = Signed(object[h + 1]) * mm0_5topix();
  int x0 = int(lastX + Signed(object[h]) * mm0_5topix()), x1 = x0 + 1;
  int top = int(M - dy), bottom = top + 1;
  double N = int(dy) - M;
  double centre = x0;
  bool diagram = d[0] & 1;
  if (diagram) {
    guitarframe frame{};
    GuitarChordBlockSymbol(object, &frame);
    // G is the y of the diagram's top line; the grid hangs 5 f below it, which puts its bottom
    // line at the object's own offset.
    double G = CScoreRenderer::AsIntegerPixelX(-M + 5 * f + int(dy));
    for (int i = 0; i <= 5; ++i) CScoreRenderer::RectangleFill(x0, G - i * f, 5 * k, w);
    for (int j = 0; j <= 5; ++j) CScoreRenderer::RectangleFill(x0 + j * k, G + 1 - (5 * f + 1), w, 5 * f + 1);
    for (int j = 0; j < 6; ++j) {
      int v = frame.strings[j];
      double sx = x0 + j * k + w / 2;
      // 0 draws a ring above the top line, 7 or more a cross there, and other values a disc in the
      // middle of a space: 2 lies 1.5 f below the top line.
      if (v == 0) {
        if (!BlankDraw) CScoreRenderer::Circle(sx, G + w + 3 * f / 4, 2 * k / 5, w);
      } else if (v >= 7) {
        SLine(sx - 2 * k / 5, G + f / 2, 4 * k / 5, 4 * k / 5, w);
        SLine(sx + 2 * k / 5, G + f / 2, -4 * k / 5, 4 * k / 5, w);
      } else {
        SCircleFill(sx, G - ((v - 1) * f + f / 2) + w / 2, 2 * k / 5);
      }
    }
    x1 = int(x0 + 5 * k + 1);
    if (frame.baseFret != 0) {
      char digits[16];
      int len = std::snprintf(digits, sizeof digits, "%dfr", frame.baseFret);
      char16_t text[16];
      // Running to len inclusive copies the terminating zero as well.
      for (int i = 0; i <= len; ++i) text[i] = char16_t(digits[i]);
      int width = Write(x1 + 1, G - 7, text, c.colour, kGuitarFret, -1);
      x1 += int(DocWidth(width)) + 1;
    }
    // Back to downward row coordinates, with one extra f on top for the rings and crosses. The
    // name then moves above the grid and is centred on it.
    top = int(-G - f - 1);
    bottom = int(top + f + 2 + 5 * f);
    N = G + 2.5 * f;
    centre = x0 + 2.5 * k;
  }
  if (d[0] & 2) {
    // The type straddles two bytes: its low 3 bits are the top of d[3], its high 3 bits the bottom
    // of d[4]. Bytes 0x45 and 0x0A give key 5, type 18 and bass 1.
    int key = d[3] & 31, type = ((d[4] & 7) << 3) | (d[3] >> 5), bass = d[4] >> 3;
    const char16_t* name = constructGuitarChordSymbol(key, type, bass);
    if (name && name[0]) {
      int width = 0;
      if (diagram) {
        // Centring needs the width before the name is written, and the extent call takes no style,
        // so a space is written in the name's style first.
        const char16_t space[2] = {u' ', 0};
        Write(x0, N, space, c.colour, kBoldSerif12, -1);
        int n = 0;
        while (name[n] && n < 255) ++n;
        SIZE size{0, 0};
        UniGetTextExtentPoint32(GlobalDC, name, n, &size);
        width = int(DocWidth(size.cx));
        int from = int(centre - width / 2);
        Write(from, N, name, c.colour, kBoldSerif12, -1);
        // The name may be wider than the diagram, so the row is widened to cover both.
        x0 = std::min(x0, from);
        x1 = std::max(x1, from + width);
      } else {
        width = int(DocWidth(Write(x0, N, name, c.colour, kBoldSerif12, -1)));
        x1 = std::max(x1, x0 + width);
      }
      top -= 10 + (diagram ? int(2 * f) : 0);
    }
  }
  Attachment(c, lastX, M, Signed(object[h]) * mm0_5topix(), dy);
  updatedrawndata(x0, x1, top, bottom, c.row, c.channel, offset);
}

}  // namespace

bool IsPageTextSubtype(int subtype) { return IsPageText(subtype); }

// Clearing the bar counts is enough to drop brackets left open by the last pass: height and colour
// are read only while a count is above zero.
void TextState::StartPass() {
  std::fill(std::begin(endingBars), std::end(endingBars), 0);
  boxMoved = false;
}

// Characters are single bytes before version 3 and 16-bit, low byte first, from then on. Reading
// stops at a zero, at the object's end or at capacity - 1, and the result is always terminated, so
// capacity must be at least 1. Returns the number of characters.
int ReadObjectText(const uint8_t* object, int length, int from, char16_t* out, int capacity) {
  int n = 0;
  if (CurrentScoreVersion < 3) {
    for (int i = from; i < length && n < capacity - 1 && object[i]; ++i) out[n++] = char16_t(object[i]);
  } else {
    for (int i = from; i + 1 < length && n < capacity - 1; i += 2) {
      char16_t u = char16_t(object[i] | (object[i + 1] << 8));
      if (!u) break;
      out[n++] = u;
    }
  }
  out[n] = 0;
  return n;
}

// Returns true once the object has a drawn row, false when the caller only has to count it.
bool DrawTextObject(const uint8_t* data, int32_t offset, int length, TextPlace& p, TextState& s) {
  const uint8_t* object = data + offset;
  ChordPlace& c = *p.chord;
  int subtype = object[0] >> 3;
  int h = CurrentScoreVersion < 3 ? 2 : 3;
  // Subtypes that draw nothing, and an object shorter than its own fields, are only counted.
  int fields = IsPageText(subtype) ? 4 : subtype == 12 ? 3 : 2;
  bool drawnKind = IsPageText(subtype) || subtype <= 1 || subtype == 4 || (subtype >= 21 && subtype <= 24) ||
                   subtype == 9 || subtype == 10 || subtype == 12 || subtype == 14;
  if (!drawnKind || length < h + fields) return false;
  int x = int(*c.xCursor);
  updatexpos(c.objectNumber, &x, object, c.row);
  int lastX = int(c.lastX);
  int M = Middle(p);
  char16_t text[kTextUnits];
  CScoreRenderer::SetColour(c.colour);
  if (IsPageText(subtype)) {
    int px = std::max(0, int((object[h] | (object[h + 1] << 8)) * mm0_1topix()));
    int py = std::max(0, int((object[h + 2] | (object[h + 3] << 8)) * mm0_1topix())) + 13;
    // Colour 7 marks the selected text, except while it is being edited.
    int colour = drawndata.count == selrectn && drawndata.count != editrectn ? 7 : c.colour;
    ReadObjectText(object, length, h + 4, text, kTextUnits);
    // Taken before updatedrawndata records the row, so that it names this text's own row.
    int index = drawndata.count;
    int width = int(DocWidth(Write(px, -py, text, colour, PageTextStyle(subtype), index)));
    // py is the baseline, 13 below the stored y: a scaled y of 100 gives 113 and a row from 100 to
    // 116. The stave is -1 because the position is counted from the page, not from a stave.
    updatedrawndata(px - 2, px + width - 4, py - 13, py + 3, -1, c.channel, offset);
    int number = *c.objectNumber - 1;
    // Boxes are adjusted only in a real screen pass with a scan open, since this writes into the
    // score data itself. boxMoved gathers the result over the whole pass.
    if (openScan.nObjectRects != 0 && width > 0 && !BlankDraw && !CScoreRenderer::IsPrinting() && number >= 0 &&
        number < openScan.nObjectRects)
      s.boxMoved |= MatchBox(const_cast<uint8_t*>(object), h, number, width);
    return true;
  }
  switch (subtype) {
    case 0: case 1: case 4: case 21: case 22: case 23: case 24: {
      double dx = Signed(object[h]) * mm0_5topix(), dy = Signed(object[h + 1]) * mm0_5topix();
      int tx = lastX + int(dx);
      int ty = int(dy) - M;
      // Tests the raw byte, so a stored minus zero (0x80) is lowered by one too.
      if (subtype == 1 && (object[h + 1] & 0x80)) ty -= 1;
      ReadObjectText(object, length, h + 2, text, kTextUnits);
      int width = int(DocWidth(Write(tx, ty, text, c.colour, AttachedStyle(subtype), drawndata.count)));
      if (subtype == 4) {
        int u = screen_delta.x;
        SRectangle(tx - 6 * u, ty + 20, width + 8 * u, -26);
      }
      int y0 = M - int(dy) - 13;
      Attachment(c, lastX, M, int(dx), int(dy));
      updatedrawndata(tx - 2, tx + width - 4, y0, y0 + 16, c.row, c.channel, offset);
      return true;
    }
    case 9: case 10: {
      double dx = Signed(object[h]) * mm0_5topix(), dy = Signed(object[h + 1]) * mm0_5topix();
      int x0 = int(lastX + dx), top = int(M - dy), bottom = top + 18, x1;
      int n = ReadObjectText(object, length, h + 2, text, kTextUnits);
      if (subtype == 9) {
        CScoreRenderer::DrawSprite("coda", x0, -bottom, c.colour, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
        x1 = x0 + 25;
        bool to = false;
        // A text containing "To" goes to the left of the sign, any other to its right.
        for (int i = 0; i + 1 < n; ++i) to |= text[i] == u'T' && text[i + 1] == u'o';
        if (to) {
          // Measured in the 11-point Times the sign's text is set beside.
          static const unsigned char kTimes[] = "\x05Times";
          Font_SetFont(GetFontFromPString(kTimes), 0, 11);
          SIZE size{0, 0};
          UniGetTextExtentPoint32(GlobalDC, text, n, &size);
          // Moving x0 left by the text's width makes the row cover text and sign together.
          x0 -= int(DocWidth(size.cx));
          Write(x0 - 2, -bottom, text, c.colour, kLyricFont, drawndata.count);
        } else if (n > 0) {
          x1 += int(DocWidth(Write(x1 + 2, -bottom, text, c.colour, kLyricFont, drawndata.count)));
        }
      } else if (n == 0) {
        CScoreRenderer::DrawSprite("segno", x0, -bottom, c.colour, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
        x1 = x0 + 20;
      } else {
        // Here the text replaces the sign, so the row is reset around its baseline: with M 100 and
        // dy 10 it runs from 77 to 93.
        x1 = x0 + int(DocWidth(Write(x0 + 2, -top, text, c.colour, kLyricFont, drawndata.count)));
        top = int(M - dy - 13);
        bottom = int(M - dy + 3);
      }
      Attachment(c, lastX, M, int(dx), M - bottom);
      updatedrawndata(x0, x1, top, bottom, c.row, c.channel, offset);
      return true;
    }
    case 12: {
      double dy = Signed(object[h + 1]) * mm0_5topix();
      // The bracket starts at the last barline, or 4 gaps in when that is the stave's left edge.
      // EndingAtBarline repeats this rule, so the two must change together or the line will miss
      // its hook.
      int x0 = int(p.lastBarlineX == p.staveLeft ? p.lastBarlineX + 4 * c.gap : p.lastBarlineX);
      int y = int(M - dy);
      SLine(x0, -y, 0, -10, PRINTED_LINE_THICKNESS);
      ReadObjectText(object, length, h + 3, text, kTextUnits);
      int width = int(DocWidth(Write(x0 + 2, int(dy) - M - 10, text, c.colour, kChannelFont, drawndata.count)));
      updatedrawndata(x0, std::max(x0 + 40, x0 + 2 + width), y, y + 10, c.row, c.channel, offset);
      if (c.channel >= 0 && c.channel < 16) {
        // The height is kept as its raw byte and decoded again at each barline.
        s.endingBars[c.channel] = object[h + 2];
        s.endingHeight[c.channel] = object[h + 1];
        s.endingColour[c.channel] = c.colour;
      }
      return true;
    }
    case 14:
      DrawGuitarChord(object, length, h, p, lastX, offset);
      return true;
    default:
      return false;
  }
}

// Draws the bracket's top line over the bar that ends at this barline and uses up one bar of the
// count: a count of 2 covers two barlines, then nothing is drawn. middle must be the value the
// text object was drawn with, or the line will not meet the hook.
void EndingAtBarline(TextState& s, int channel, double previousBarlineX, double barlineX, int staveLeft, int gap,
                     int middle) {
  if (channel < 0 || channel >= 16 || s.endingBars[channel] <= 0) return;
  // With the stave's left at 60 and a gap of 6, the first bar's line starts at 84.
  double from = previousBarlineX == staveLeft ? previousBarlineX + 4 * gap : previousBarlineX;
  int y = middle - int(Signed(uint8_t(s.endingHeight[channel])) * mm0_5topix());
  CScoreRenderer::SetColour(s.endingColour[channel]);
  SLine(from, -y, barlineX - from, 0, PRINTED_LINE_THICKNESS);
  --s.endingBars[channel];
}
