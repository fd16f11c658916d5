// Note values from stems, beams and flags: every solid head of a stave group is sampled along
// its candidate stems in the working copy of the page image, doubtful stems and heads are
// removed, one stem is chosen per head and the value, beam flags and stem direction are set.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"
#include "records/ReadingRecords.h"
#include "reading/ReadingArrays.h"
#include "reading/StemLines.h"

constexpr int kBlockSlots = 256;      // blocks or runs kept per gradient or flag angle
constexpr int kBlockRows = 255;       // rows one long-beam block may span

// What one stem side's samples found: long-beam blocks, beam-line runs and flag runs, each as
// distances from the start row.
struct beamflagdata {
  int32_t startRow;
  int16_t lbStart[kBeamAngles][kBlockSlots];
  int16_t lbEnd[kBeamAngles][kBlockSlots];
  int32_t lbLength[kBeamAngles][kBlockSlots];
  int16_t lbCount[kBeamAngles];
  int16_t lineStart[kBeamAngles][kBlockSlots];
  int16_t lineEnd[kBeamAngles][kBlockSlots];
  int16_t lineCount[kBeamAngles];
  int16_t flagStart[kFlagAngles][kBlockSlots];
  int16_t flagEnd[kFlagAngles][kBlockSlots];
  int16_t flagCount[kFlagAngles];
  uint8_t crossStaveMark[kBeamAngles];
  uint8_t downward;
};

// One side of an analysed stem: its beams (or its flags, right sides only).
struct bfside {
  uint8_t count;
  uint8_t lineBeams;
  uint8_t longBeams;
  int16_t top[5];
  int16_t bottom[5];
  int16_t lineTop[10];
  int16_t lineBottom[10];
  int16_t flagTop;
  int16_t flagBottom;
  int16_t length[5];
  int32_t gradient;
};

// The analysis of one stem of one head: left side, right side, and the flags word.
struct notebfdata {
  bfside side[2];
  uint32_t recordFlags;
};

enum : uint32_t {
  kRightCrossStave = 1u << 0,
  kLeftBeams = 1u << 1,
  kRightBeams = 1u << 2,
  kLeftCrossStave = 1u << 4,
};

// Marks of `dodgy` (the head's doubt) set by this pass.
constexpr int kNoLongerHead = 100;
constexpr int kBogusMark = 256;
constexpr int kConfirmedByBeam = -4096;
constexpr int kStemCluster = 4660;

// Messages of this pass.
constexpr int kMsgReadingMemory = 458;
constexpr int kMsgBeamSideX = 452;
constexpr int kMsgBeamSideRows = 453;

// Settings: the engine's beams and flags are not used; its stems are (g_UseVendrelStems, with
// the stem measurement of page reading).
inline bool g_UseVendrelBeamsFlags = false;

// Whether a rectangle lies on a slur or tie of the engine's result (the engine view's arcs;
// replaceable so that a case can place a slur without drawing an arc).
using SlurTieQuery = bool (*)(int system, int x0, int y0, int x1, int y1);
bool NoSlurTie(int system, int x0, int y0, int x1, int y1);
bool EngineRectWithinSlurTie(int system, int x0, int y0, int x1, int y1);
inline SlurTieQuery Vendrel_RectWithinVendrelSlurTie = EngineRectWithinSlurTie;


// Allocation of the pass's work arrays; replaceable so that a failed allocation can be shown.
using WorkAlloc = void* (*)(size_t bytes);
inline WorkAlloc g_NoteValuesAlloc = nullptr;

// Called after every stem-side sampling call (nothing by default).
inline void (*g_AfterStemSampling)() = nullptr;

// The context every step of the pass shares.
struct NVContext {
  const uint8_t* image = nullptr;
  int rowBytes = 0;
  int width = 0;   // pixels
  int height = 0;  // rows
  stave* staves = nullptr;
  int nStaves = 0;
  note* notes = nullptr;
  int32_t* count = nullptr;
  symbol* symbols = nullptr;
  int32_t* nSymbols = nullptr;
  int first = 0;
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
  }
};

// --- Note values ---
bool FindNoteValues(StaveGroup& g);
int FindNoteValues(char* image, int widthWordsMinus1, stave* staves, int* nStaves, note* notes,
                   int* nNotes, symbol* symbols, int* nSymbols, int first, text16* texts16,
                   int nTexts16, text256* texts256, int nTexts256);

// --- Stems and their x ---
// Stem kinds: 1 up-left, 2 up-right, 3 down-left, 4 down-right. The note record is packed, so
// its stem fields are read and written by value.
int StemLength(const note& n, int kind);
void SetStemLength(note& n, int kind, int length);
int StemInfo(const note& n, int kind);
void SetStemInfo(note& n, int kind, int info);
int StemX(const note& n, int kind);      // with the tolerance of the stave set last
int StemSecond(const note& n, int kind); // the second length measure M
int NoteStave(const NVContext& c, const note& n);
// The stave of a head with its half gap and whole-pixel gap; the tolerances are set for that
// stave. False when the head's stave is not in the group.
struct HeadScale {
  int stave = -1;
  double h = 0;
  int gi = 0;
};
bool ScaleOf(const NVContext& c, const note& n, HeadScale* out);

// --- Sampling ---
void FNVsearchup(const NVContext& c, int n, int staveIndex, beamflagdata* bf, int side, int reach,
                 int stemX);
void FNVsearchdown(const NVContext& c, int n, int staveIndex, beamflagdata* bf, int side,
                   int reach, int stemX);
int roundedInt(double x);
int calcnbeams(double d, float h, bool small);
int FNVlinevalueLB(const NVContext& c, int y, int X, int d, int G);
int FNVlinevalue(const NVContext& c, int y, int X, int d, int points, const double* linex,
                 const double* liney);
int FNVlinevalueF(const NVContext& c, int y, int X, int d, int points, const double* linex,
                  const double* liney);
void FNVdeletetoothin(beamflagdata* bf, int w);
void FNVdeletetoothin2(beamflagdata* bf, int w);
void FNVdeletetoothick(beamflagdata* bf, int T, int M);

// --- Beam checks ---
void FNVdeleteshortlongbeams(const NVContext& c, beamflagdata* bf, int d, float h, int X, int n);
void FNVdeletebeamsoverslurs(beamflagdata* bf, int d, int X, int system);
// Deletes every long-beam block, beam-line run and flag run of the side (0 left, 1 right) whose
// rectangle lies on a text. The note-value pass does not consult texts and does not call it.
void FNVdeletetextoverlapblocks(beamflagdata* bf, int X, int side, const text16* shortTexts,
                                int nShort, const text256* longTexts, int nLong);
void FNVdeletenoteflags(const NVContext& c, beamflagdata* bf, const double (*xtab)[kFlagLinePoints],
                        const double (*ytab)[kFlagLinePoints], float h, int X);
void FNVdeleteshortbeams(const NVContext& c, notebfdata* const recs[4]);
notebfdata* chooseNotetails(notebfdata* const recs[4], int k);
bool overlappingNoteBeam(const note* notes, int count, int x0, int y0, int x1, int y1, int v,
                         bool beamedOnly);
bool FNVshorterbeam(notebfdata* const recs[4], int i, int j);
// Gives a head's stem the beams of a neighbour that cross it and that its own samples missed.
void FNVaddbeams(const NVContext& c, notebfdata* const recs[4]);

// --- Stem clean-up ---
void FNVdeletebadstagtails(const NVContext& c);
void FNVdelbadstavetails(const NVContext& c);
void FNVconvertSBreves(const NVContext& c);
void FNVdeldodgys(const NVContext& c);
void FNVdelbarliners(const NVContext& c);
void FNVshortentails(const NVContext& c);
void FNVdeldoubles(const NVContext& c);
void FNVdeldodgys2(const NVContext& c);
void FNVdeldoubles2(const NVContext& c);
void FNVdeletesymboltails(const NVContext& c);
void FNVaddchordtails(const NVContext& c);
void FNVremovenonstags(const NVContext& c);
void FNVdelstaveoverlaps(const NVContext& c);

// --- Analysis ---
void FNVanalysedata(const beamflagdata* bf, int side, notebfdata* rec, float h, note* n);

// --- Objects under beams ---
void FNVdeletebogusnotes(const NVContext& c, notebfdata* const recs[4], int kind, bool deleting);
bool FNVbeamovernote(const NVContext& c, notebfdata* const recs[4], int* side, int* thickness,
                     int m, int n);
void removeNoteandTail(note* notes, int32_t* count, notebfdata* const recs[4], int i);

// --- Value transfer and chord agreement ---
void FNVtransferdata(const NVContext& c, notebfdata* const recs[4]);
void FNVequalisechords(const NVContext& c);
void FNVdeleteflagminims(const NVContext& c, bool secondPass);
void FNVequalisetaildirections(const NVContext& c);
void FNVremovenoteclusters(const NVContext& c);
