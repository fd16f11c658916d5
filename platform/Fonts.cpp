#include "platform/Fonts.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "host/core/Toolbox.h"
#include "platform/Gfx.h"

namespace {

std::atomic<int> currfonth{0};

// The system version, read once.
long SystemVersion() {
  static const long version = [] {
    long v = 0;
    return Gestalt(FOUR_CHAR_CODE("sysv"), &v) == noErr ? v : 0;
  }();
  return version;
}

// Longest text handed to the text box with its leading space.
constexpr size_t kSpacedTextUnits = 2048;

const TXNTextBoxOptionsData kMeasure{kTXNSetFlushnessMask | kTXNSetJustificationMask | kTXNDontDrawTextMask |
                                         kTXNDontWrapTextMask,
                                     0, 0, 0, nullptr};
const TXNTextBoxOptionsData kDraw{kTXNSetFlushnessMask | kTXNSetJustificationMask | kTXNDontWrapTextMask, 0, 0, 0,
                                  nullptr};

Rect Measure(const char16_t* text, size_t length) {
  Rect box;
  SetRect(&box, 0, 0, 16384, 16384);
  TXNDrawUnicodeTextBox(reinterpret_cast<const UniChar*>(text), length, &box, nullptr, &kMeasure);
  return box;
}

}  // namespace

int Font_SetFont(int font, int style, int size) {
  TextFont(short(font));
  TextFace(short(style & 0xFF));
  TextSize(short(size));
  return 0;
}

int Font_TextOutForSystem(long systemVersion, int x, int y, const char16_t* text) {
  if (!text) return 0;
  size_t length = Uni_strlen(text);
  // 1. Plain 7-bit text on older systems: QuickDraw draws it at the pen.
  if (systemVersion <= 0x103F && std::all_of(text, text + length, [](char16_t u) { return u <= 127; })) {
    Str255 p;
    size_t n = std::min<size_t>(length, 255);
    p[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) p[i + 1] = uint8_t(text[i]);
    MoveTo(short(x), short(y));
    DrawString(p);
    return 0;
  }
  // 2. The text's own bounds.
  Rect box1 = Measure(text, length);
  // 3. The text after a space, whose measured box starts where the space does.
  std::u16string spaced = u" ";
  spaced.append(text, std::min(length, kSpacedTextUnits - 1));
  Rect box2 = Measure(spaced.c_str(), spaced.size());
  // 4. The spaced text's right edge goes one pixel past x + the text's width, so the text after
  // the space starts at about x; its top lies 13/16 of its height above y.
  int dx = x + (box1.right - box1.left) + box2.left - box2.right + 1;
  int dy = y - (box2.bottom - box2.top) * 13 / 16;
  OffsetRect(&box2, short(dx), short(dy));
  // 5. Draw it without wrapping.
  TXNDrawUnicodeTextBox(reinterpret_cast<const UniChar*>(spaced.c_str()), spaced.size(), &box2, nullptr, &kDraw);
  return 0;
}

int Font_TextOut(int x, int y, const char16_t* text) { return Font_TextOutForSystem(SystemVersion(), x, y, text); }

int UniTextOut(GrafPtr, int x, int y, const char16_t* text, int) { return Font_TextOut(x, y, text); }

void SetTextColor(GrafPtr, RGBColor colour) { RGBForeColor(&colour); }

int UniGetTextExtentPoint32(GrafPtr, const char16_t* text, int, SIZE* size) {
  // The 16-bit text itself is measured: a length-prefixed copy would stop at 255 bytes.
  int width = text ? host::UnicodeTextWidth(reinterpret_cast<const UniChar*>(text), long(Uni_strlen(text))) : 0;
  if (size) {
    size->cx = width;
    size->cy = 0;
  }
  return width;
}

short GetFontFromPString(ConstStr255Param name) {
  if (SystemVersion() < 0x900) {
    short family = 0;
    GetFNum(name, &family);
    return family;
  }
  return FMGetFontFamilyFromName(name);
}

int Font2_ClaimFont(int* handle) {
  int n = currfonth++;
  if (handle) *handle = n;
  return 0;
}

void GFX_DrawHighlightedText(int x, int y, const char16_t* text, RGBColor textColour, RGBColor outlineColour) {
  static const int kAround[8][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}};
  SetTextColor(GlobalDC, outlineColour);
  for (const auto& d : kAround) UniTextOut(GlobalDC, x + d[0], y + d[1], text, -1);
  SetTextColor(GlobalDC, textColour);
  UniTextOut(GlobalDC, x, y, text, -1);
}
