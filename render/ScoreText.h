// Score texts: numbered text styles, runs of text, and texts with in-band mark-up (bold,
// italic, underline, colour changes and small note symbols for metronome marks).
#pragma once
#include <cstdint>

// Font family number, size and face of text style `style` (0-32); others leave them alone.
void GetFontStyleMacOS(int* font, int* size, unsigned char* face, int style);
// Draws one run of text; its width in pixels plus 4 (0 in a measuring pass).
int STextPrint(double x, double y, const char16_t* text, int colour, int style, bool bold, bool italic,
               bool underline, bool document, bool rightAlign, bool zoomSize);
// Draws a marked-up text at (x, y), y upward; the total width.
int SText(double x, double y, const char16_t* text, int colour, int style, bool document, bool rightAlign,
          bool zoomSize, int editRect);
