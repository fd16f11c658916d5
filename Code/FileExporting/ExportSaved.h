// The marks a saved export leaves on the score.
#pragma once
#include <cstddef>

// The marks of a score saved in an export format: the score is saved, `checked` (of `units`
// 16-bit units) remembers the path for a later plain Save, `leaf` (of 256 units) gets its leaf
// name, which retitles the score window, and every page is marked saved.
void MarkExportSaved(const char16_t* path, char16_t* checked, size_t units, char16_t* leaf);
