// Writing the pages of the re-laid-out score: the virtual page at 300 dpi every new page is built
// as, the old first page's texts placed again, and each planned page laid out for real, turned
// into stave channels as score assembly does for a read page, and inserted into the score.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"
#include "relayout/Decode.h"
#include "relayout/PagePlanning.h"
#include "relayout/RelayoutState.h"
#include "relayout/SymbolBuilders.h"

// Sets up the page records for the virtual page; the page size only while the score is empty.
// size may be null (an A4 page).
void SetPageData(const ReScorePageSize* size, bool portrait);
// The least height in millimetres one system needs.
double calcMinSystemHeight(double staveHeight);
// Describes stave position 0 (the text channel) of a new page.
void initSystemStave();
// Forgets the temporary stave channels of the previous page (they went into the score).
void setupTempManuscriptAreas();
// Places the old first page's texts into the collector; only for page 1.
void renderAbsoluteText(KanteloObjects* objects, const AbsolutePageData* pageData, int32_t page);

// Writes system systemIndex of the page at *y (pixels) and turns its objects into the temporary
// channels of its staves; the music-finished result of the layout.
bool renderSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, KanteloObjects* objects, int32_t systemIndex, double width, int32_t* y,
                  int16_t* rowHeights, int16_t* rowTops, double coefficient);

// What writing a page came to.
enum class PageWrite {
  kWritten,  // the page is in the score
  kFailed,   // nothing of the page is in the score and the page count is as before
};
// Writes one planned page as a new page of the score. *finished is the music-finished result of
// its last system. A page that cannot be written whole (work arrays, channel room, the page table
// full at its 20 pages, the stave table) leaves the score as it was.
PageWrite renderPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                     signed char* transpose, double width, const SystemPlan* plan, int16_t* rowHeights,
                     int16_t* rowTops, const AbsolutePageData* pageData, bool* finished);
