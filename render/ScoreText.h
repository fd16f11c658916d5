// Score texts: numbered text styles, runs of text, and texts with in-band mark-up (bold,
// italic, underline, colour changes and small note symbols for metronome marks).
#pragma once
#include <cstdint>

// The find-and-replace dialog's current match: the drawn-object row of the text that holds it
// (-1 while no search is under way) and its characters SelStart to SelEnd - 1 (SelEnd 0: no
// match pending).
inline int32_t g_FindAndReplace_EditRectN = -1;
inline int32_t g_FindAndReplace_SelStart = 0;
inline int32_t g_FindAndReplace_SelEnd = 0;

// Font family number, size and face of text style `style` (0-32); others leave them alone.
void GetFontStyleMacOS(int* font, int* size, unsigned char* face, int style);
// Draws one run of text; its width in pixels plus 4 (0 in a measuring pass).
int STextPrint(double x, double y, const char16_t* text, int colour, int style, bool bold, bool italic,
               bool underline, bool document, bool rightAlign, bool zoomSize);
// The width SText gives a plain text of one run, measured without drawing, in any pass.
int STextWidth(const char16_t* text, int style, bool zoomSize);
// Draws a marked-up text at (x, y), y upward; the total width. `editRect` is the text's row in
// the drawn-object table (-1 none): the row of the find-and-replace match shows it highlighted.
int SText(double x, double y, const char16_t* text, int colour, int style, bool document, bool rightAlign,
          bool zoomSize, int editRect);
