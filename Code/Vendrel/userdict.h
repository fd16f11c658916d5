// The user dictionary: a word list read from the engine's "User/dict.txt", kept sorted without
// regard to case, and matched according to the capitalisation of the word being spelled.
//
// The file is plain text in the engine's 8-bit code: words separated by white space, each read
// as at most 31 characters (a longer run gives several words). Characters that are neither word
// nor number characters of the language data are stripped from both ends of each word, so the
// language data must be loaded first. The list is written back one word per line.
#pragma once

#include "vendrel_types.h"

struct filelocation;  // getfpath.h

// Loads "dict.txt" (a previous list is dropped first): "Xudicinit" when the blocks cannot be had
// or the file is missing, else the merge's result ("Xudicfile", "Xmemudic" or none).
errortag userdict_init();
// Whether the word is known for its type: 0 lower-case, 3 number and 4 weird need the exact word;
// 1 capitalised needs the same characters from the second on; 2 capitals any case. Another type
// breaks an engine check.
bool userdict_match(const char* word, int type);
// Adds a word (cut to 31 characters) unless it is known without regard to case; "Xmemudic" when
// the list cannot grow.
errortag userdict_addword(const char* word, bool* added);
// Removes the word's entry when found (without regard to case).
void userdict_delword(const char* word);
// Merges another word file: "Xudicfile" when it cannot be opened or read.
errortag userdict_addfile(const filelocation* file);
// Writes every word, one per line, to "dict.txt": "Xsavudict" when that fails.
errortag userdict_save();
// The index of the word, or of the nearest word; -1 for an empty list.
int userdict_nearest(const char* word);
// The word at the index, cut to size - 1 characters; empty outside the list.
void userdict_getword(char* buffer, int size, int index);
int userdict_nofwords();
// Frees the list.
void userdict_tidyup();
