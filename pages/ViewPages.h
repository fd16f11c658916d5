// The page list as the view-pages pane and batch reading see it: which entries are listed, the
// order of ScanList (input pages first, in the order they came; then the pages read into scores,
// by score file and page number), the queries tying an entry to the current score, the name
// comparisons, and the bookkeeping of page numbers, score-file associations and removed pages.
// The pane keeps no list of its own; everything works on ScanList and the score's pageids.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pages/PageList.h"
#include "platform/Hook.h"

// Redraws the view-pages pane (the pane itself is drawn by the window layer).
inline Hook<void()> ViewPagesPaneRedraw{HookProvider::PageListView, "RedrawViewPagesPane", [] {}};

namespace viewpages {

// Entries removed from their scores are deleted this many days after their removal, or at once
// when the list holds kRemovedScansListLimit entries or more.
constexpr int kRemovedScanDays = 7;
constexpr int kRemovedScansListLimit = 3072;
// The folder of the music-pages folder where unsaved scores are saved automatically.
inline constexpr const char16_t* kWorkingDocuments = u"Working Documents";

// Copies the text into `to`, which holds `units` units: cut to fit, always ended by a 0 unit.
void CopyUnits(char16_t* to, const char16_t* from, size_t units);

// The entry's unique id is among the score's page ids.
bool ScanInCurrentScore(int entry);
// The entry takes part in the pane: a page number of 0 or more, or in the current score.
bool ScanListed(int entry);
// The entry is an output entry (read into a score: state 2 or more).
bool IsOutputEntry(const ScanListEntry& e);
// Index of the first output entry; nScans when there is none.
int ViewPagesFirstReadIndex();
// The listed output entry of the current score's first page, or null.
ScanListEntry* GetCurrentScanList();
// The score file of the current score as its listed pages name it; false (and empty) when none.
bool GetCurrentFilenameFromScans(char16_t* out);
// Whether path (null: the current score) is a temporary score.
bool IsTempManscrpt(const char16_t* path);
// Records path as the score file of each listed page of the current score, with its page number;
// `expand` opens the group.
void UpdateViewPagesCurrentFilename(const char16_t* path, bool expand);
// Gives each listed page of the current score its page number (removed ones stay negative).
void Viewpages_UpdatePageNumbering();
// Tidies and sorts the list; returns the new index of entry `keep` (keep itself when negative).
int SortViewPages(bool collapseOthers, int keep);

// Name comparisons. PadOutDigits' destination holds 4 units per source unit plus one.
void PadOutDigits(const char16_t* src, char16_t* dst);
int ViewPages_CompareNames(const char16_t* a, const char16_t* b);
void RemoveEndDigits(const char16_t* src, char16_t* dst);
int ViewPages_CompareDigitlessNames(const char16_t* a, const char16_t* b);

// Deletes removed entries for good once they are old enough (or the list is long).
void Viewpages_DeleteOldRemovedScans();
// The same at a given time (seconds since 1970).
void DeleteOldRemovedScansAt(int64_t nowSeconds);

}  // namespace viewpages
