// Loading of the word lists `tempotext`, `techntext` and `expresstext` (assembly/InstructionTexts.h).
#pragma once
#include <vector>

// The block of words in the file at `path`, closed by an empty word when the file lacks it;
// empty when the file is missing, empty or unreadable.
std::vector<char> ReadWordListFile(const char16_t* path);

// Reads each list from its resource file. A missing or empty file leaves its list absent, so
// that no word matches; a file without its closing empty word is closed at its end.
void LoadInstructionWordLists();
// Frees the lists; every list is absent afterwards.
void FreeInstructionWordLists();
