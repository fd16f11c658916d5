// Text reading helpers for the engine's data files.
#pragma once

#include <cstdio>

// Skips white space (CR, LF, space, tab, VT, FF) and stores the following run of other
// characters, at most size - 1 of them, with a terminating NUL; returns its length (0 at end of
// file). The white-space character that ended the token stays in the stream; of a longer token
// the character at the cut is dropped and the rest comes with the next call.
int ioutils_scan(std::FILE* stream, char* buffer, int size);

// The same with line separators (CR, LF, VT, FF) in place of white space: skips empty lines and
// returns the next line without its separator.
int ioutils_getline(std::FILE* stream, char* buffer, int size);

// The length of an open data file in bytes, with the stream put back at its start; -1 when it
// cannot be found.
long ioutils_filesize(std::FILE* stream);
