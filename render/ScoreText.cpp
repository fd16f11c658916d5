/*
 * Sets the font for a numbered text style, then measures or draws text in it. SText cuts a
 * marked-up string into runs wherever a control character stands and passes each run to
 * STextPrint, whose returned pixel width, divided by the scale, moves x to the next run. The font
 * is shared state: measuring uses whichever one was set last, so SetRunFont has to come before
 * TextWidth. STextPrint puts the foreground colour back afterwards but leaves its font set.
 */
#include "render/ScoreText.h"

#include <string>

#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "render/ScoreRenderer.h"

namespace {

struct TextStyle {
  const char* family;  // null: the system font
  // A sum of the bits kBold, kItalic and kUnderline; 0 is plain.
  unsigned char face;
  int size;
};

constexpr unsigned char kBold = 1, kItalic = 2, kUnderline = 4;

// Callers pass the index as the style number, so the order is fixed: 14 is plain Times at 14, 27
// the system font at 12. Entries 23 and 24 are equal, yet dropping one would renumber those after
// it.
constexpr TextStyle kStyles[33] = {
    {"Helvetica", kBold, 10},          {"Times", 0, 10},                  {"Helvetica", 0, 12},
    {"Helvetica", 0, 14},              {"Helvetica", 0, 18},              {"Helvetica", kBold, 12},
    {"Helvetica", kBold, 14},          {"Helvetica", kBold, 18},          {"Helvetica", kItalic, 12},
    {"Helvetica", kItalic, 14},        {"Helvetica", kItalic, 18},        {"Helvetica", kBold | kItalic, 12},
    {"Helvetica", kBold | kItalic, 14}, {"Helvetica", kBold | kItalic, 18}, {"Times", 0, 14},
    {"Times", 0, 16},                  {"Times", 0, 20},                  {"Times", kBold, 14},
    {"Times", kBold, 16},              {"Times", kBold, 20},              {"Times", kItalic, 14},
    {"Times", kItalic, 16},            {"Times", kItalic, 20},            {"Times", kBold | kItalic, 14},
    {"Times", kBold | kItalic, 14},    {"Times", kBold | kItalic, 16},    {"Times", kBold | kItalic, 20},
    {nullptr, 0, 12},                  {"Helvetica", 0, 9},               {"Helvetica", 0, 11},
    {"Helvetica", 0, 16},              {"Times", 0, 10},                  {"Times", 0, 11},
};

// Builds a Pascal string, the length in byte 0 and the characters after it: "Times" gives 5 and
// five bytes. The limit of 255 keeps the last write inside p.
short FamilyNumber(const char* name) {
  Str255 p;
  size_t n = 0;
  while (name[n] && n < 255) {
    p[n + 1] = uint8_t(name[n]);
    ++n;
  }
  p[0] = uint8_t(n);
  return GetFontFromPString(p);
}

}  // namespace

void GetFontStyleMacOS(int* font, int* size, unsigned char* face, int style) {
  // The outputs stay untouched here, and SetRunFont relies on that to go on with its previous
  // style.
  if (style < 0 || style > 32) return;
  const TextStyle& s = kStyles[style];
  *font = s.family ? FamilyNumber(s.family) : 0;
  *size = s.size;
  *face = s.face;
}

namespace {

// The font of a run: the style's font, size and face with the run's faces added, the size
// zoomed when asked. A style outside the table keeps the last style's font, size and face.
double SetRunFont(int style, bool bold, bool italic, bool underline, bool zoomSize) {
  // Until a first valid style arrives, the text is set in the system font, plain, at 12.
  static int font = 0, size = 12;
  static unsigned char face = 0;
  GetFontStyleMacOS(&font, &size, &face, style);
  // The run's faces go into a copy; added to the static itself, one bold run would make later
  // texts with an unknown style bold too.
  unsigned char runFace = face;
  if (bold) runFace |= kBold;
  if (italic) runFace |= kItalic;
  if (underline) runFace |= kUnderline;
  double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  // The zoomed size is cut to a whole number: 14 at a zoom of 1.25 gives 17.
  Font_SetFont(font, runFace, zoomSize ? int(size * zoom) : size);
  return zoom;
}

int TextWidth(const char16_t* text) {
  SIZE extent{0, 0};
  int length = 0;
  while (text[length]) ++length;
  UniGetTextExtentPoint32(nullptr, text, length, &extent);
  return extent.cx;
}

}  // namespace

int STextPrint(double x, double y, const char16_t* text, int colour, int style, bool bold, bool italic,
               bool underline, bool document, bool rightAlign, bool zoomSize) {
  double zoom = SetRunFont(style, bold, italic, underline, zoomSize);
  RGBColor saved;
  GetForeColor(&saved);
  RGBColor colourRgb = AcornColour[CScoreRenderer::GetColour(colour) & 63];
  RGBForeColor(&colourRgb);
  const char16_t* shown = text ? text : u"";
  int width = TextWidth(shown);
  // The width is in pixels but x is in document units: at a precision times zoom of 2, a 60-pixel
  // run starts 30 units further left.
  if (rightAlign) x -= width / (CScoreRenderer::GetPrecision() * zoom);
  if (!BlankDraw) {
    if (document) CScoreRenderer::UniTextOut(nullptr, int(x), -int(y), shown, -1);
    else Font_TextOut(int(x), -int(y), shown);
  }
  RGBForeColor(&saved);
  return BlankDraw ? 0 : width + 4;
}

// Does not look at BlankDraw, so layout code gets a real width where SText and STextPrint return
// 0. Mark-up characters are not interpreted.
int STextWidth(const char16_t* text, int style, bool zoomSize) {
  SetRunFont(style, false, false, false, zoomSize);
  return TextWidth(text ? text : u"") + 4;
}

int SText(double x, double y, const char16_t* text, int colour, int style, bool document, bool rightAlign,
          bool zoomSize, int editRect) {
  if (BlankDraw) return 0;
  if (!text) return STextPrint(x, y, text, colour, style, false, false, false, document, rightAlign, zoomSize);
  // The inline symbols' translation tables, the identity, made once.
  static uint8_t identity[2][64];
  static bool tablesMade = false;
  if (!tablesMade) {
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 64; ++i) identity[t][i] = uint8_t(i);
    tablesMade = true;
  }
  // The find-and-replace dialog's current match is shown on a highlight band in black.
  int selStart = -1, selLast = -1;
  // Both "no row" and "no search" are -1, so without the test for a negative row any unlisted text
  // would count as the match.
  if (!CScoreRenderer::IsPrinting() && !g_PerformanceMode && editRect >= 0 &&
      editRect == g_FindAndReplace_EditRectN) {
    selStart = g_FindAndReplace_SelStart;
    // The end is exclusive: a match from 3 to 7 has its last character at 6. An end of 0 gives -1,
    // an index the loop does not reach, so no band is drawn.
    selLast = g_FindAndReplace_SelEnd - 1;
    colour = kBlack;
  }
  double scale = CScoreRenderer::GetPrecision() * CScoreRenderer::GetAbsoluteZoomFactor();
  bool bold = false, italic = false, underline = false;
  int total = 0;
  std::u16string run;
  // Draws the collected characters with the attributes in force now. An empty run returns early,
  // or two adjacent control characters would add STextPrint's 4 extra pixels for nothing.
  auto flush = [&] {
    if (run.empty()) return;
    int w = STextPrint(x, y, run.c_str(), colour, style, bold, italic, underline, document, rightAlign, zoomSize);
    x += w / scale;
    total += w;
    run.clear();
  };
  auto symbol = [&](const char* name, double dx, double dy) {
    CScoreRenderer::DrawSprite(name, x + dx, y + dy, colour, identity[0], 0, MUSICFONT_POINTSIZE_AUTO);
  };
  double selLeft = 0;
  bool inSelection = false;
  for (int i = 0; text[i]; ++i) {
    char16_t c = text[i];
    // Flushing first puts x exactly at the match's first character, where the band begins.
    if (i == selStart) {
      flush();
      selLeft = x;
      inSelection = true;
    }
    bool control = c < 32 || (c >= 127 && c <= 159) || c == 126;
    if (!control) {
      run.push_back(c);
      if (i == selLast && inSelection) {
        // The band under the match, from 2 units left of it to 2 right; the run goes over it.
        SetRunFont(style, bold, italic, underline, zoomSize);
        // The run is not drawn yet, so x still stands at its start and the run's measured width
        // leads to the match's right edge.
        double selRight = x + TextWidth(run.c_str()) / scale;
        RGBColor saved;
        GetForeColor(&saved);
        RGBForeColor(&AcornColour[15]);
        SRectangleFill(int(selLeft - 2), int(y - 2), int(selRight - selLeft + 4), 16);
        RGBForeColor(&saved);
        inSelection = false;
      }
      continue;
    }
    // What was collected belongs to the old attributes, so it is drawn before the character
    // changes them.
    flush();
    switch (c) {
      case 13: bold = true; break;
      case 14: bold = false; break;
      case 15: italic = true; break;
      case 16: italic = false; break;
      case 17: underline = true; break;
      case 18: underline = false; break;
      case 8:
        if (!CScoreRenderer::IsPrinting()) colour = 11;
        break;
      case 126:
        // On paper the text ends at this character and the total covers only what came before it;
        // on screen the remainder follows in grey.
        if (CScoreRenderer::IsPrinting()) return total;
        colour = kShadeGrey;
        break;
      case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        RGBColor saved;
        GetForeColor(&saved);
        RGBColor rgb = AcornColour[colour & 63];
        RGBForeColor(&rgb);
        CurrColour = rgb;
        double advance = 0;
        if (c <= 5) {
          symbol(c == 5 ? "mhead" : "chead", 1, 1);
          SLineA(x + 9, y + 2, x + 9, y + 20, PRINTED_LINE_THICKNESS);
          static const char* const kFlags[4] = {"flagu3", "flagu2", "flagu1", nullptr};
          static const double kFlagY[4] = {12, 6, 3, 0};
          // Codes 1 to 3 add a flag to the head and stem; 4 and 5 have the stem alone, so the null
          // entry is not used.
          if (c <= 3) symbol(kFlags[c - 1], 9, kFlagY[c - 1]);
          advance = c <= 3 ? 17 : 10;
        } else if (c == 6) {
          symbol("sbhead", 1, 1);
          advance = 11;
        } else {
          symbol("dot", 3, 1);
          advance = 4;
        }
        RGBForeColor(&saved);
        x += advance;
        total += int(9 * scale);
        break;
      }
      default: break;
    }
  }
  // The last run has no control character behind it to draw it.
  flush();
  return total;
}
