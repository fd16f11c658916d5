// Slurs, ties and hairpins of one stave group: the engine's are imported, thin strokes are traced
// in the page image (stave lines removed), classified as curves or straight wedge lines, stored
// without duplicates and linked to the group's notes.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"
#include "records/ReadingRecords.h"

constexpr int kTraceRecords = 8;
constexpr int kTraceSamples = 500;

// The trace store: up to 8 branch records of one trace, samples 4 units apart.
inline int TSstx = 0;
inline int NRecs = -1;
inline int TSnum[kTraceRecords];
inline int TSlastgoodnum[kTraceRecords];
inline int TSendys[kTraceRecords][kTraceSamples];
inline uint8_t TSthick[kTraceRecords][kTraceSamples];
inline uint8_t TShorz[kTraceRecords][kTraceSamples];

// A snapshot of the whole trace store.
struct recbuf {
  uint8_t nrecs;
  int16_t endys[kTraceRecords][kTraceSamples];
  int16_t num[kTraceRecords];
  uint8_t thick[kTraceRecords][kTraceSamples];
  uint8_t horz[kTraceRecords][kTraceSamples];
};
static_assert(sizeof(recbuf) == 16018);

// The band being traced: the image, its size, the band's rows, the stave zone and the unit.
struct TraceBand {
  const uint8_t* image = nullptr;
  int rowBytes = 0;
  int width = 0;
  int lastRow = 0;
  int bandTop = 0, bandBottom = 0;
  int zoneTop = 0, zoneBottom = 0;
  int unit = 1;
  const stave* staves = nullptr;
  int nStaves = 0;
  int staveIndex = 0;  // page index of the stave traced
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y > lastRow) return false;
    return (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
  }
};

// The done map of the band being traced (one bit per pixel).
void AllocDoneArea(const TraceBand& b);
void FreeDoneArea();
void setDoneArea(const TraceBand& b, int x, int y);
int getDoneArea(const TraceBand& b, int x, int y);

// Starts a trace at the black pixel (x, y) going by step (±unit).
bool TSsearch(const TraceBand& b, int x, int y, int step);
// Extends record NRecs from column x with the previous column's run top .. bottom.
void TSRecSearch(const TraceBand& b, int x, int top, int bottom, int step, int thickRuns,
                 int lineRuns, int doneCount, int direction);
void SnapshotTrace(recbuf* out);

// The group's objects a stroke is judged against and stored into.
struct StrokeTargets {
  slurtie* slurs;
  int* nSlurs;
  int firstSlur;
  hairpin* hairpins;
  int* nHairpins;
  int firstHairpin;
  int gap;
  int staveInGroup;
  int firstStave;
  note* notes;
  int nNotes;
  symbol* symbols;
  int* nSymbols;
  text16* texts16;
  int nTexts16;
  text256* texts256;
  int nTexts256;
  int engineSlurs;
};

void processCoords(const TraceBand& b, recbuf* left, recbuf* right, int startX,
                   const StrokeTargets& t);
// 0 reject, 1 straight line, 2 curve; may shorten record r (moving *startX on).
int TSanalyseline(int r, int unit, int gap, int* apexX, int* bulge, int* apexY, int* startX,
                  int zoneTop, int zoneBottom);
bool badOverlaps(const TraceBand& b, int r, int spacing, int startX, const StrokeTargets& t);
int makeBezierTable(int x0, int y0, int xa, int ya, int x1, int y1, int* table);
bool curvedfit(const int* values, int n, int tolerance);
int bezierfit(const int* values, const uint8_t* skip, int n, int middle);
int getbeziercoord(int x0, int y0, int xa, int ya, int x1, int y1, int x, int steps);

// Centiseconds from `start` to `now` of the monotonic clock, across its wrap.
uint32_t CentisecondsBetween(uint32_t start, uint32_t now);

// Half of r/50, and half of r/100, each rounded up to an even number first; at least 1.
int SlurSlightShift(int dpi);
int SlurTraceUnit(int dpi);

bool FindSlursTies(char* image, int widthWordsMinus1, int lastRow, stave* staves, int* nStaves,
                   note* notes, int* nNotes, symbol* symbols, int* nSymbols, slurtie* slurs,
                   int* nSlurs, hairpin* hairpins, int* nHairpins, int first, text16* texts16,
                   int nTexts16, text256* texts256, int nTexts256);
// The group's step: slurs, ties and hairpins traced in the page image and linked. False only
// when reading was cancelled.
bool FindSlursTies(StaveGroup& g);
