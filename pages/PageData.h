// The page data file: one per stored page, beside its image in the page folder (":Data" followed
// by the folder number). It holds the page's staves with their line tables and, once the page
// has been read into a score, the box of each score object on the image, a value per box, the
// score page's id, the page size in units of 0.2 mm and a page offset.
//
// Each page has the file in its permanent folder ("Dir...") and, while it belongs to a score
// that was never saved, in its temporary folder ("TDir..."); readers prefer the temporary one.
// Files are replaced whole: a new file is written beside the old one and renamed over it.
//
// Layout (current version 6; all integers 32-bit little-endian, line samples 16-bit big-endian):
// n + version x 256; per stave left, right, top, bottom, slope, system, lines, thickness,
// centreX, centreTop, rightTop, kind, gap (double), line table present, [doubtful flag,
// lines x 1024 samples], innerRight, innerLeft; then the box count m, m boxes of four integers,
// the score-page id, m values (x 1000), page width and height, page offset x and y. Versions
// 0 to 5 are read as well.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "records/PageRecord.h"
#include "records/PageStoreState.h"

constexpr int kPageDataVersion = 6;
constexpr int kPageDataFileType = 0xFFD;

// Writes the staves of rs (null: openScan and page-list entry currScan; otherwise rs and the
// entry being read) into the entry's temporary or permanent data file.
void storeStaveData(bool temp, readscanattr* rs);
// Reads the staves of page-list entry *entry (null: currScan) into rs (null: openScan). A
// missing, unreadable or damaged file leaves rs without staves.
void loadStaveData(readscanattr* rs, int* entry);
// Writes the whole data file of a score page (null rs: openScan with pagestaves and the page
// shown; otherwise rs with its own staves and the page being read). Nothing is written when the
// record has no object boxes or the score page has no stored page.
void storePageData(bool newId, bool temp, readscanattr* rs);
// Reads the whole data file of page-list entry *entry (byEntry) or of the score page shown.
// Without recordOnly the staves also go to pagestaves.
void loadPageData(bool byEntry, bool recordOnly, readscanattr* rs, int* entry);
// Whether score page `page` (1-based) has a data file in the page store, temporary or permanent:
// a read page, or a page that the re-layout wrote without a page image.
bool pageDataKept(int page);
// Sets Pnbeats and Pbeattype from the score before the page shown.
void setPTimeSig();
