// Operations and state of other parts of the program that the score document calls or reads
// but does not own.
//
// Each operation is a replaceable hook: a function pointer with a harmless default, set by the
// code that provides the real operation when it starts. Defaults do nothing (or answer "nothing
// there"), so the document works on its own, as in the tests.
#pragma once
#include <cstdint>
#include <string>

// ---- score memory, stave positions and page borders ----

// Marks the score as changed (false) or saved (true) and retitles the score window.
inline void (*setSaved)(bool saved) = [](bool) {};

// The instrument buttons at the left of each system, kept by the score view. Button b shows
// entry b - 4; `buttstave` is the stave channel of each entry, `buttgroup` its system number.
// Entries are in system order and, within a system, top to bottom.
constexpr int kMaxInstrumentButtons = 256;
inline int32_t menuicon = 0;
inline int32_t ninstbutts = 0;
inline int32_t buttstave[kMaxInstrumentButtons] = {};
inline int32_t buttgroup[kMaxInstrumentButtons] = {};

// Rebuilds the instrument-button entries of the current page's systems.
inline void (*SetupInstrumentButtons)() = [] {};
// Sends the score window's own handler a window-update event, so it redraws at once.
inline void (*ScoreWindowUpdateNow)() = [] {};
// Marks the whole score window for redrawing.
inline void (*ScoreWindowRedraw)() = [] {};
// The score window's current stave (-1 none).
inline int32_t currStave = -1;

// Button entry n's stave is a start stave: the stave channel it shows is one of the page's,
// holds nothing but structure marks before the current page and no earlier entry shows it.
// The default decides from the score's channels; the score view may replace it.
extern bool (*isstartstave)(int entry);
// Every stave of button entry n's bracket group is a start stave.
inline bool (*isstartgroup)(int entry) = [](int) { return false; };
// Stave n of the page is joined by a bracket to the stave before or after it.
inline bool (*IsMemberOfGroup)(int stave) = [](int) { return false; };
// The stave channel of stave n of the page shown, -1 when unknown. The default reads the
// instrument buttons (entry n shows stave n).
extern int (*staveChannelOfStave)(int stave);

// Draws the current page without output (the measuring pass), so that the page's content boxes
// and the drawn-object table describe it.
inline void (*measureCurrentPage)() = [] {};
// The drawn-object table of the page shown: the row of the object at `offset` in `channel`, or
// -1; and the stave a row names (-1 none).
inline int (*findDrawnObject)(int channel, int32_t offset) = [](int, int32_t) { return -1; };
inline int (*drawnObjectStave)(int row) = [](int) { return -1; };
// Moves the screen positions of the drawn staves up by `top` page-image pixels (the score view
// scales them by its zoom).
inline void (*moveDrawnStaves)(int32_t top) = [](int32_t) {};
// Moves the page image's display offset by (dx, dy) page-image pixels.
inline void (*movePageImageOffset)(int32_t dx, int32_t dy) = [](int32_t, int32_t) {};
// Score-window zoom state and operations (the window's size follows the page through
// `setOutputSize` of pages/PageStoreLinks.h).
inline bool (*zoomToFitOn)() = [] { return false; };
inline bool (*performanceModeOn)() = [] { return false; };
inline double (*GetFitToWindowZoomFactor)() = [] { return 1.0; };
inline void (*SetAbsoluteZoomFactor)(double factor, bool redraw) = [](double, bool) {};
