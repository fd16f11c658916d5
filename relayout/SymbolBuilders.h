// The re-layout writes no stave channels itself: it places each object of a new system in layout
// units and expresses it as the records page reading produces (on a virtual page), which score
// assembly then turns into stave channels as for a read page. This is the collector of those
// records, the conversion from layout positions to page pixels, and the builders of barlines,
// clefs, key and time signatures. With `output` clear a builder only measures: it advances the
// caller's positions x (the next free position) and xEnd (the right end of the object placed).
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"
#include "relayout/Clefs.h"

// Room in each array of the collector.
constexpr int32_t kMaxKanteloSymbols = 1024;
constexpr int32_t kMaxKanteloNotes = 4096;
constexpr int32_t kMaxKanteloSlurs = 512;
constexpr int32_t kMaxKanteloHairpins = 768;
constexpr int32_t kMaxKanteloText16 = 1280;
constexpr int32_t kMaxKanteloText256 = 256;
constexpr int32_t kMaxKanteloFrames = 128;

// Entries of KanteloObjects::counts.
enum KanteloCount : int {
  kCountSymbols = 0,
  kCountNotes,
  kCountSlurs,
  kCountHairpins,
  kCountText16,
  kCountText256,
  kCountFrames,
  kKanteloCountEntries
};

// The records of one system; the caller owns the arrays.
struct KanteloObjects {
  symbol* symbols = nullptr;
  note* notes = nullptr;
  slurtie* slurs = nullptr;
  hairpin* hairpins = nullptr;
  text16* texts16 = nullptr;
  text256* texts256 = nullptr;
  guitarframe* frames = nullptr;
  int32_t* counts = nullptr;
  stave* staves = nullptr;
};

// Layout widths and paddings, in layout units.
constexpr double N_BARLINEWIDTH = 1.0;
constexpr double N_BARLINEWIDTHDOUBLE = 3.0;
constexpr double N_BARLINEWIDTHREPEAT = 4.0;
constexpr double N_BARLINEWIDTHREPEATDOUBLE = 6.0;
constexpr double N_ENDBARLINEWIDTH = 3.0;
constexpr double N_BARLINEPADDING = 1.0;
constexpr double N_BARLINEPREPADDING = 1.0;
constexpr double N_CLEFWIDTH = 6.0;
constexpr double N_CLEFPADDING = 2.0;
constexpr double N_SMALLCLEFWIDTH = 3.0;
constexpr double N_SMALLCLEFPADDING = 1.5;
constexpr double N_SMALLCLEFPREPADDING = 1.5;
constexpr double N_KEYSIGFLATWIDTH = 2.8;
constexpr double N_KEYSIGSHARPWIDTH = 2.8;
constexpr double N_TIMESIGDIGITWIDTH = 3.0;
constexpr double N_TIMESIGPADDING = 3.0;
constexpr double N_NOTEWIDTH = 3.25;
constexpr double N_SHORTRESTWIDTH = 0.25;
constexpr double N_NOTEDOTWIDTH = 1.75;
constexpr double N_OVERLAPPADDING = 2.0;

// A layout position as a page x: L + (x * dpi / 25.4 - L) * (g_staveHeight * 0.75 / 6), L being
// the left x of the page's first stave and dpi the page's resolution.
int16_t kanteloPageX(double x);

double barlineWidth(int type);
double keySigWidth(int key);
double timeSigWidth(int numerator, int denominator, bool inlineSig);

bool addKanteloBarline(KanteloObjects& objects, int stave, double& x, double& xEnd, int type, bool output);
bool addKanteloClef(KanteloObjects& objects, int stave, double& x, double& xEnd, Clef clef, bool fullSize,
                    bool output);
// A key of no accidentals at a system's opening is the hidden placeholder (value 8); a change to
// one within the music (change set) is the visible key of naturals cancelling the old key (value
// 0), which the stave channel keeps as a key of its own.
bool addKanteloKeySig(KanteloObjects& objects, int stave, double& x, double& xEnd, int key, bool output,
                      bool change = false);
bool addKanteloTimeSig(KanteloObjects& objects, int stave, double& x, double& xEnd, int numerator, int denominator,
                       int symbolStyle, bool inlineSig, bool wide, bool output);
