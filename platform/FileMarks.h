// The type and creator codes File_SetType (File.h) leaves on a file, for a program with a table
// of its own: set by code, the program's own creator, and read back.
#pragma once
#include <cstdint>

// Marks the file with these type and creator codes, kept in the extended attributes
// "user.kantelo.type" and "user.kantelo.creator" where the file system allows them (a creator of
// 0 is not written).
void File_SetTypeCodes(const char16_t* path, uint32_t type, uint32_t creator);
// The program's own creator code: the first four bytes of its 'BNDL' resource 128; 0 without it.
uint32_t File_OwnCreator();
// The creator code File_SetType left on the file, or 0 when it has none.
uint32_t File_GetMacCreator(const char16_t* path);
