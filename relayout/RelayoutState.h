// What every step of the re-layout shares: the units, the page-size table of the Rescore dialog,
// the properties of the chosen staves, the layout state of all voices and the re-layout's
// globals.
//
// Beat units are 1/1024 of a whole note. Layout units (x positions and widths inside a system)
// are half a stave space: u layout units are u * g_staveHeight * 0.75 / 6 millimetres.
#pragma once
#include <cstdint>

#include "relayout/Clefs.h"
#include "relayout/NoteTracks.h"

constexpr int kMaxBarTypes = 2048;

// One row of the page-size table, in inches.
struct ReScorePageSize {
  float width;
  float height;
};
// The page sizes of the Rescore dialog's menu, in its order.
constexpr int kPageSizeCount = 18;
extern const ReScorePageSize g_PageSizes[kPageSizeCount];

// The chosen staves' properties; index = track number.
struct RSStaveTypes {
  int32_t numLines[kMaxNoteTracks] = {};
  bool tab[kMaxNoteTracks] = {};
  int16_t small[kMaxNoteTracks] = {};
  char16_t name[kMaxNoteTracks][128] = {};
};

// The layout state of all voices: slots [track][staveInTrack][voice] (one stave per track).
struct LayoutVariables {
  uint32_t notePos[kMaxNoteTracks][1][2] = {};
  uint32_t durationPos[kMaxNoteTracks][1][2] = {};
  uint32_t restPos[kMaxNoteTracks][1][2] = {};
  uint32_t barsIntoRest[kMaxNoteTracks][1][2] = {};
  int32_t numLines[kMaxNoteTracks] = {};
  bool tabStave[kMaxNoteTracks] = {};
  int16_t smallStave[kMaxNoteTracks] = {};
  int32_t barTypes[kMaxBarTypes] = {};
  // Per bar, the beat units that complete it when it keeps a length of its own (a pick-up and
  // the bar completing it); 0 for a bar the time signature fills.
  uint32_t barLengths[kMaxBarTypes] = {};
  char16_t staveName[kMaxNoteTracks][128] = {};
  ClefInfo clef[kMaxNoteTracks];
  int32_t keySig[kMaxNoteTracks] = {};
  int32_t timeSigNum = 0;
  int32_t timeSigDen = 0;
  double xPos[kMaxNoteTracks][1][2] = {};
  uint32_t barPos[kMaxNoteTracks][1][2] = {};
  uint8_t tupletActive[kMaxNoteTracks][1][2][5] = {};
  int32_t tupletRemaining[kMaxNoteTracks][1][2][5] = {};
  int32_t tupletFirstNote[kMaxNoteTracks][1][2][5] = {};
  int32_t tupletMark[kMaxNoteTracks][1][2][5] = {};
  int32_t tieOpen[kMaxNoteTracks][1][2] = {};
  int32_t tieStartNote[kMaxNoteTracks][1][2] = {};
  int32_t barNumber = 0;
  bool measuredHeights = false;
};

// The flat number of a voice slot.
inline int voiceSlotNumber(int track, int staveInTrack, int voice) { return (track + staveInTrack) * 2 + voice; }

inline bool g_Rescoring = false;
// The score version the decoded values' objects are written in (the old score's).
inline uint8_t g_RescoreObjectsVersion = 5;
inline double g_staveHeight = 6.0;
inline int32_t g_numStavesPerSystem = 0;
inline int32_t g_numTotalVoices = 0;
inline uint8_t g_numVoices[kMaxNoteTracks] = {};
inline int32_t g_staveNumForTrack[kMaxNoteTracks] = {};
inline int32_t g_trackForStaveNum[kMaxNoteTracks] = {};
inline double g_MarginLeft = 25;
inline double g_MarginRight = 20;
inline double g_MarginTop = 20;
inline double g_MarginBottom = 20;

// A small event family kept with the re-layout.
class CEvent {
 public:
  virtual ~CEvent() = default;
  virtual bool isNoteEvent() { return false; }
  virtual bool isNoteStart() { return false; }
};
class CEventNote : public CEvent {
 public:
  bool isNoteEvent() override { return true; }
};
class CEventNoteStart : public CEventNote {
 public:
  bool isNoteStart() override { return true; }
};

// Whether an event counts: not when its track's time filter is on and the event starts before
// the track's threshold. Track -1 is the current track; the float is not used.
bool TQNotePresent(const NotesFound* event, int32_t track, float unused);
