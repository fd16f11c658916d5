// Notes and chords of a stave channel: heads or fret numbers, accidentals, ledger lines, stems,
// flags, dots and marks, the chord's drawn-object row, and the beam groups that gather beamed
// stems until the beam can be drawn.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"
#include "platform/Hook.h"
#include "render/GroupDrawer.h"

// The selection colours by voice (HCol1 + voice) have their unselected counterparts shown when
// voices are shown: VCol1 + voice.
constexpr int VCol1 = 60;

// The score window's background colour: the first of the program's colours without an image
// strip (or in performance mode), else the second.
RGBColor PageBackgroundColour();

// Every note of `chord` is selected in the editor. The score editor provides it; until then a
// chord counts as wholly selected unless it is the edited chord and `selectedNote` flags some
// but not all of its notes.
bool EveryNoteFlagged(const uint8_t* chord);
inline Hook<bool(const uint8_t* chord)> allNotesSelected{HookProvider::ScoreEditor, "allNotesSelected",
                                                          [](const uint8_t* chord) { return EveryNoteFlagged(chord); }};

// One beam group: the stems gathered since the beam started and the marks that wait for the
// beam's height, in the work buffers of a pass.
constexpr int kBeamGroups = 8;
constexpr int kBeamGroupStems = 1024;
struct BeamGroup {
  double* stemX = nullptr;
  double* stemY = nullptr;  // y upward of the stem's end at its chord
  int32_t* flags = nullptr;
  int32_t* colour = nullptr;
  uint8_t* marker = nullptr;
  uint8_t* down = nullptr;
  int32_t* markX = nullptr;
  int32_t* markY = nullptr;
  int32_t* markKind = nullptr;
  int count = 0;
  int marks = 0;
  uint8_t beamStart = 0;
};

// Draws the stems of a beam group up to their beam line, the beams and stubs, and the marks
// waiting on them; empties the group (a lone hidden stem keeps its marks).
void drawlastbeams(BeamGroup& group, int beamColour);

// What a chord needs of the walk: the stave, the x cursor and what the previous chord left.
struct ChordPlace {
  int channel = 1;
  int row = 0;             // drawn stave row
  int staveTop = 60;       // y (downward) of the top line
  int gap = 6;             // g
  int tab = 9;             // t
  int lines = 5;           // n
  bool tablature = false;
  int colour = 7;          // current colour of the object
  int staveColour = 7;     // black on the current row, else the base colour
  bool selected = false;   // the whole chord is selected
  bool edited = false;     // the chord is the edited object
  double* xCursor = nullptr;
  int* objectNumber = nullptr;
  // What the previous chord left for same-time placement and for rests.
  double previousX = 0;
  double lastX = 68;  // the x of the last chord or rest, where attached texts hang
  int previousLow = 0, previousHigh = 0;
  int restLow = 0, restHigh = 0;
  // Reference y of the neighbouring stave rows for a chord drawn on the stave above or below;
  // -1 when that row may not be used.
  int rowAboveY = -1, rowBelowY = -1;
  BeamGroup* groups = nullptr;  // kBeamGroups of them
  GroupState* pending = nullptr;  // pending groups and tuplets
  // Set by the chord: its drawn row, its reference y and its duration in chord units.
  int drawnRow = -1;
  int x0 = 0, x1 = 0;
  int referenceY = 0;
  int duration = 0;
};

// Draws the chord at `offset` of channel data `data` and records its row.
void DrawChord(const uint8_t* data, int32_t offset, ChordPlace& place);
// The chord's duration in units of 8 << value (0 for an arrhythmic chord).
int ChordDuration(const uint8_t* chord);
