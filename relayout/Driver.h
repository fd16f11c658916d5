// The re-layout as a whole: the chosen staves of the open score become note tracks, the old score
// is removed and the tracks are laid out again on new pages of the chosen size, with smaller
// staves when the music does not fit. It rescores a whole score or extracts parts of it.
#pragma once
#include <cstdint>

#include "relayout/Decode.h"
#include "relayout/RelayoutState.h"

// Messages of the re-layout.
constexpr int kMsgRescoreFailed = 1319;
constexpr int kMsgRescoreFixedHeights = 1321;
constexpr int kMsgRescoreTooManyRows = 1328;
constexpr int kMsgRescoreUpperVoices = 1329;
constexpr int kMsgRescoreSaveFirst = 3476;
constexpr int kMsgRescoreProgress = 3668;

// The most rows a re-layout takes.
constexpr int kMaxRescoreRows = 5;

// The whole re-layout of `count` dialog rows onto pages of `size` (a row of g_PageSizes; null for
// A4). False when no row is chosen, or a choice is refused (more than five rows, or voices 3 and 4
// holding notes: a numbered message, nothing changed); true otherwise.
bool extractParts(RescoreStaves* rows, uint32_t count, const ReScorePageSize* size, bool portrait);
// Removes the old score and builds the new pages from the note tracks. barLengths (optional)
// holds the decoder's lengths of the bars kept shorter than their time signature.
void makeKantelo(bool keepScoreState, const ReScorePageSize* size, bool portrait, RSStaveTypes* types,
                 int32_t* barTypes, AbsolutePageData* pageData, const uint32_t* barLengths = nullptr);
// Counts the system's staves and each track's voices (at most two) from the decoded tracks in
// use, as the layout reads them (g_numStavesPerSystem, g_numTotalVoices, g_numVoices and the
// stave-track maps).
void countStavesAndVoices();
// Moves each voice of track t to its first value of the track's first stave (lv->notePos),
// counting the entries passed over in startPos.
void findFirstValues(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], uint32_t t);
// Sets track t's opening clef, key and time signature from the objects that stand before each of
// its voices' first values (4/4 and a treble clef when none does).
void setOpeningSignatures(LayoutVariables* lv, uint32_t t);
// Plans and writes one page; true when the music is finished. *failed is set when the page could
// not be written (the attempt fails).
bool createPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                signed char* transpose, uint32_t pageIndex, const AbsolutePageData* pageData, bool* failed);

// What the last re-layout came to, for tests and the developer tools.
struct RescoreOutcome {
  int attempts = 0;          // layout attempts run
  bool written = false;      // the new score is in place
  bool restored = false;     // every attempt failed and the old score is back in place
  double staveHeight = 0;    // of the attempt that succeeded
  double seconds = 0;        // the whole re-layout
  double planningSeconds = 0;  // of it, planning the pages
  uint64_t trialLayouts = 0; // trial layouts of the planning
};
inline RescoreOutcome g_LastRescore;
