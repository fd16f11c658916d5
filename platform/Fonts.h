// Text output named after its RISC OS and Win32 models: font selection, drawing 16-bit text at a
// point of the current port (y is the baseline; these calls do not negate y), measuring it, its
// colour, font numbers from names, and text with a one-pixel outline.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"

// A measured extent: width and height in pixels.
struct SIZE {
  int32_t cx;
  int32_t cy;
};

// Sets the current port's font number, style (the low byte) and size; 0.
int Font_SetFont(int font, int style, int size);
// Draws the text with y as its baseline; 0.
int Font_TextOut(int x, int y, const char16_t* text);
// As Font_TextOut for a given system version: 7-bit text before 10.4 (version 0x103F and below)
// goes straight to QuickDraw, any other text through the text box.
int Font_TextOutForSystem(long systemVersion, int x, int y, const char16_t* text);
// Font_TextOut(x, y, text) into the current port; the port and length are not used.
int UniTextOut(GrafPtr port, int x, int y, const char16_t* text, int length);
// Sets the current port's foreground colour (the port is not used).
void SetTextColor(GrafPtr port, RGBColor colour);
// The width of the whole 16-bit text in the current port's font; height 0. The port and length
// are not used.
int UniGetTextExtentPoint32(GrafPtr port, const char16_t* text, int length, SIZE* size);
// The font family number of a length-prefixed font name.
short GetFontFromPString(ConstStr255Param name);
// Hands out the next font handle number; 0.
int Font2_ClaimFont(int* handle);
// The text in the outline colour at the eight neighbouring positions, then in the text colour at
// (x, y); the text colour stays set.
void GFX_DrawHighlightedText(int x, int y, const char16_t* text, RGBColor textColour, RGBColor outlineColour);
