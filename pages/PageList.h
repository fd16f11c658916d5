// The page list: every page that entered the program (scanned, opened from an image file,
// rendered from a PDF document), kept between sessions in the index file "!Index" of the
// music-pages folder. The list itself is in records/PageStoreState.h.
//
// Main thread only: the list and the index file are written only there.
#pragma once
#include <cstdint>

#include "records/PageStoreState.h"

// Loads the list from "!Index" (start-up); writes an empty index first when there is none.
void setupScanned();
// Writes the whole list to "!Index" (through a scratch file renamed over the old index), marks
// its file type and updates the page toolbar's selection icons.
void updateScanned();
// A new id, different from every id of the score's pages and of the list.
int32_t createUniqueGlobalScanId();
// With automatic reading after scanning on, unmarks every entry and rewrites the index; always
// forgets the pages with stave warnings.
void clearReadnextFlags();
// Removes entry `index` with its files; with `ask`, only after message 514 is answered with
// its first button. Returns 1 when the entry was removed. The caller rewrites "!Index".
int removeScanned(int index, bool ask);
// The name without trailing blanks and digits, path characters replaced by '_'.
char16_t* LoseEndNumbers(const char16_t* name);
// The name without its extension, trailing numbers and a trailing page word.
char16_t* LoseEndPageAndNumbers(const char16_t* name);

// The music-pages path of "!Index".
void MakeIndexFileName(char16_t* out);
