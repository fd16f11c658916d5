// The score page renderer: the walk of the shown page's stave channels that draws staves,
// system lines, bar numbers and barlines and records every object in the drawn-object table,
// into an off-screen buffer copied to the window, into a printer's port, or blind.
#pragma once
#include <cstdint>

#include "platform/Choices.h"
#include "records/DrawnRecords.h"
#include "records/PageScale.h"
#include "platform/Hook.h"
#include "host/quickdraw/QuickDraw.h"

// Instrument-button positions (document units), one per stave row of the page's systems.
inline int32_t instbuttx[256] = {};
inline int32_t instbutty[256] = {};
// Display options that never print: ShowChannels, DrawAttachment, DrawBeatCount (platform/Choices.h).
// Sets the same-time flags of the current page's notes again; true when any changed, and the
// first redraw of the page then draws it once more. The score editor provides it; until then
// nothing is known to have changed.
inline Hook<bool()> updateSameTimeFlagsInPage{HookProvider::ScoreEditor, "updateSameTimeFlagsInPage",
                                              [] { return false; }};
// The pass redoing the barline alignment (FirstRedraw and redobarlinex: records/DrawnRecords.h).
inline int redoing = 0;
// A barline was drawn in the last walk.
inline bool barlinedrawn = false;
// The drawn-stave rows' first object numbers and their systems.
inline int32_t dstaveptr[16] = {};
inline int32_t dstavesystem[16] = {};
// The window fits the page (zoom to fit).
inline bool outputZoomFit = false;

// Brings the page-image strip up to date: `force` after a page change or an edit reloads the page
// data of the page shown; `loadImage` lets another page's image be loaded in place of the one
// shown. The score window provides it.
inline Hook<void(bool force, bool loadImage)> updateOutImage{HookProvider::ScoreWindow, "updateOutImage",
                                                             [](bool, bool) {}};
// The height of the scanned-image strip at zoom 1 (kNoOutimage: no strip) after the page
// shown, its scan or the page list changed; brings the strip up to date first and applies the
// height through the zoom.
int ReCalculateOutimageHeight(bool);
// The strip height the drawn staves call for: twice the largest distance between neighbouring
// staves of a system less 32, from 60 up to 120.
int OutimageHeightFromStaves();
// Passes run by the last RedrawOutput call (for the window's own checks and tests).
inline int lastRedrawPasses = 0;

// The zoom at which the page shown fits the score window.
double FitToWindowZoomForPage();

// Draws the score window's button strip over a redraw of the rectangle whose top-left is
// (viewLeft, viewTop), into GlobalDC; the shell provides it.
inline Hook<void(int viewLeft, int viewTop, bool printing)> drawButtonStrip{HookProvider::ScoreWindow,
                                                                            "TQDrawButtonBar",
                                                                            [](int, int, bool) {}};
// Draws the page shown (CurrentPage) for the rectangle of the window given in window pixels,
// with the window origin (originX, originY); printing draws into `port` straight, with the
// geometry of the print session's page format (without a session: 1:1, no margin).
class CPrintSession;
void RedrawOutput(int originX, int originY, GrafPtr port, Rect* rect, bool printing, const CPrintSession* session);

// The barline object at `offset` of channel `channel`: draws it at the x cursor and records
// it; returns its x (0 for a structure mark).
struct BarlinePlace {
  int channel = 0;
  bool drawn = true;
  int colour = 7;
  double* xCursor = nullptr;
  double drawnX = 0;
  int staveLeft = 0;
  int staveLength = 0;
  int system = 0;
  int* barCounter = nullptr;
  int* objectNumber = nullptr;
  int row = 0;
  int staveTop = 0;
  int gap = 6;
  double* lastX = nullptr;
  bool printing = false;
  int background = 0;
  bool onlyLayout = false;
  int subtype = 0;
  int channelCount = 0;
};
double drawBarline(const uint8_t* channelData, int32_t offset, int32_t end, BarlinePlace& place);

// Drawn stave row `row` lies in the same system of the page's stave table as the row before.
bool IsStaffInSameSystemAsPreviousStaff(int row);
// The number of the bar that `offset` of stave channel `channel` lies in, counted from the
// channel's start; `page` is the page shown less 1. An empty line counts the bars of the stave
// whose music stands in for it.
int calcBarNumber(int page, int channel, int32_t offset);
// The line (system) and bar of `offset` counted from the start of page `page` (from 0) in the
// channel: each end-of-system mark starts a line, each real barline a bar. Always true.
bool getStaveAndBar(int page, int channel, int32_t offset, int* bar, int* system);
// Width of accidental type `type` in document units.
int accwidth(int type);
// The clef glyph of clef code `type` and the anchors of its octave marks (y upward).
void GetClefDefinition(const char** glyph, double* aboveX, double* aboveY, double* belowX, double* belowY, int* line,
                       int* shift, int type, double x, double y, double yBase, double gap, bool small);
// Draws the octave mark of a clef; returns the space it takes.
double drawClefShift(int kind, double aboveX, double aboveY, double belowX, double belowY, double* spaceAbove,
                     double* spaceBelow, const uint8_t* table, bool small);
// The digits of `value` as time-signature glyphs from x rightward.
void printTimeSig(double x, double y, int value, const uint8_t* table);
// Articulation marks of a note at (x, y).
void DrawArticulation(int marks, double x, double y, int colour, bool below, const uint8_t* table);
// The note or chord at `offset` sounds with the object before it or with the next note or rest.
bool IsMultiVoicedNote(const uint8_t* channelData, int32_t* end, int32_t offset);
// The colour and table of a tablature stave whose rhythm is hidden, else the given ones; the
// chosen colour is set and returned.
int SetHiddenGuitarColour(int row, int hiddenColour, int colour, const uint8_t* hiddenTable, const uint8_t* table,
                          const uint8_t** tableOut);
// The frame of the scanned-image strip at window point (x, y).
void drawoutimageBorder(int x, int y);
