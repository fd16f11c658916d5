// What the score editor asks of the score window it edits in: the score renderer's drawing
// origin, conversions and redraws, and the window's follow-up after a change (the page-image
// pane, the pointer highlight, the page list's edited mark, the rhythm-error window). The
// renderer and the window install it (one hook); until then an edit changes the score and
// redraws nothing.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "platform/Hook.h"

struct EditorView {
  // Sets the renderer's window origin from the score window's scroll state.
  void (*setDrawingOrigin)();
  // Invalidates one drawn stave, one drawn stave over the window's whole width, a region in
  // document units (y downward), the whole score window.
  void (*redrawStaff)(int drawnStave);
  void (*redrawStaffFullWidth)(int drawnStave);
  void (*redrawRegion)(double x0, double y0, double x1, double y1);
  void (*redrawWhole)();
  // The document x (y) of a window x (y); the size of a window pixel in document units.
  double (*windowToDocumentX)(int x);
  double (*windowToDocumentY)(int y);
  double (*windowPixel)();
  // The page-image pane redrawn whole; `updateOutImage(force, redraw)`; the page's edited mark in
  // the page list; the rhythm-error window.
  void (*redrawPageImagePane)();
  void (*updateOutImage)(bool force, bool redraw);
  void (*markPageEdited)(int page);
  void (*redrawRhythmErrors)();
  // The line gap of a drawn stave (document units).
  int (*lineGap)(int drawnStave);
  // Issues a keyboard command of the score window (396 cursor left, 397 cursor right).
  void (*outputKey2)(int command);
  // Redraws the selection marks around an edit box (document units): the box widened by what is
  // drawn outside the edited object and stretched over the staves it touches.
  void (*drawObjectSel)(int x1, int y1, int x2, int y2);
};

// The view that draws nothing: document units are window pixels.
const EditorView& editorViewNone();
inline Hook<const EditorView&()> editorView{HookProvider::ScoreWindow, "editorView", editorViewNone};

// Scrolls the score window so that the object of drawn row `row` is in view (centred along an
// axis where it was out of view, along both when `force`); with `screenBox`, gives the object's
// box in screen coordinates. Nothing happens for a row outside the drawn-object table. The
// score window installs it; until then nothing scrolls.
inline Hook<void(int row, bool force, Rect* screenBox)> ensureObjectVisible{
    HookProvider::ScoreWindow, "ensureObjectVisible", [](int, bool, Rect*) {}};

// What the editor asks of the layers above beside the window. The instrument transposition of a
// stave channel (semitones the written pitch lies above the sounding one), from "General
// MIDI.txt": without it every instrument sounds as written. The slur timings of channel bytes
// from `from` up to `end` (bytes 1-2: time span and voice), from score assembly: without it the
// timings stay as they are.
inline Hook<int(int channel)> staveTransposition{HookProvider::Shell, "staveTransposition", [](int) { return 0; }};
inline Hook<void(uint8_t* bytes, int32_t from, int32_t end)> setSlurTimings{
    HookProvider::Shell, "setSTTiming", [](uint8_t*, int32_t, int32_t) {}};
