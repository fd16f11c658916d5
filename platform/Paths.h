// Program paths and working folders.
//
// The program names every file by a program path: UTF-16 text (at most 260 units and a
// terminator) made from the absolute POSIX path by turning every '/' into ':' and every ':' into
// '/'. So /home/anna/Doc:1.txt is :home:anna:Doc/1.txt. A folder path meant for appending a leaf
// ends with ':'.
//
// Folders on Linux: the application folder is the folder of the executable; its data files are
// in "Resources" beside it. The per-user data folder (`DadodOdavaPath`) is the maker's folder
// "Orvenda" inside $XDG_DATA_HOME (default ~/.local/share); the music-pages folder
// "DadodOdava_v5" lies inside it.
//
// Folders are deleted and copied with file-system calls (never a shell), and deletions are only
// carried out inside the music-pages folder.
//
// Main thread only.
#pragma once
#include <string>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "host/core/MacTypes.h"

constexpr int kProgramPathUnits = 260;       // longest program path, without the terminator
constexpr int kProgramPathBuffer = 261;      // units of a buffer for a program path
constexpr int kPosixPathBytes = 1050;        // bytes of a buffer for a converted POSIX path
constexpr int kSplitPathPartUnits = 256;     // units of each _wsplitpath output buffer

// Program path of the application's folder, ending with ':'.
extern char16_t CurrentFilePath[kProgramPathBuffer];
// Program path of the per-user data folder holding the music-pages folder (no trailing ':').
extern char16_t DadodOdavaPath[kProgramPathBuffer];
// Name of the music-pages subfolder of working documents: "Working Documents".
extern char16_t WorkingFolder[64];


// Sets CurrentFilePath from the executable's folder and DadodOdavaPath from $XDG_DATA_HOME
// (or ~/.local/share) + "/Orvenda". Start-up calls it once; tests call it after changing the
// environment.
void InitialiseProgramPaths();

// --- Path builders (out holds at least kProgramPathBuffer units; the result is cut to fit) ---

void MakeFullFileName(char16_t* out, const char16_t* leaf);          // CurrentFilePath + leaf
// The "Resources" folder beside the program (host::ResourcesFolder(), normally CurrentFilePath +
// "Resources:") + leaf.
void MakeResourcesFileName(char16_t* out, const char16_t* leaf);
void MakeDadodOdavaFileName(char16_t* out, const char16_t* leaf);    // DadodOdavaPath + ":DadodOdava_v5:" + leaf
void MakeBackupFileName(char16_t* out);    // the music-pages file "_BackupFile_"
void MakeTQBackupFileName(char16_t* out);  // the music-pages file "_TQBackupFile_"

// --- Conversions ---

// Program path to UTF-8 POSIX path (at most kPosixPathBytes - 1 bytes, cut at a character
// boundary). A path beginning with ':' becomes "/" + the rest with ':' and '/' swapped; any
// other path gets the prefix "/volumes/".
void Filename_SemiPosixToPosix(const char16_t* path, char* out);
// The same POSIX path as 16-bit text, uncut: how a message names a file to the user.
std::u16string Filename_SemiPosixToPosix(const char16_t* path);
// The location of the file or folder a program path names: its POSIX path (as
// Filename_SemiPosixToPosix, in kPosixPathBytes bytes) in `location`. noErr when it exists, fnfErr
// when it does not, paramErr for a null or empty path or a null `location`. Callers that hand a
// file to another program locate it first.
OSErr GetSemiPosixLocation(char* location, const char16_t* path);
// UTF-8 POSIX path to program path: at most max-1 units, ':' and '/' swapped unit by unit.
// Returns noErr, or paramErr for a null argument or a max below 1.
OSErr Filename_PosixToSemiPosix(const char* posix, char16_t* out, int max);
// Splits a program path; any output may be null. drive is always empty; dir is everything up
// to and including the last ':'; name runs from there to the last '.' of the leaf (or the end);
// ext is that '.' and what follows (or empty). Each output holds at most 255 units.
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);
// The UTF-8 form of the text in a static 512-byte buffer, replaced on the next call.
const char* UnicodeToUTF8(const char16_t* text);

// --- C library access by program path ---

FILE* Uni_fopen(const char16_t* path, const char16_t* mode);
int Uni_remove(const char16_t* path);
int Uni_mkdir(const char16_t* path);  // permissions 0755

// --- Standard folders ---

constexpr int16_t kUserDomain = -32763;
constexpr int16_t kLocalDomain = -32765;
constexpr OSType kTemporaryFolderType = FOUR_CHAR_CODE("temp");
constexpr OSType kApplicationSupportFolderType = FOUR_CHAR_CODE("asup");
constexpr OSType kDesktopFolderType = FOUR_CHAR_CODE("desk");
constexpr OSType kDocumentsFolderType = FOUR_CHAR_CODE("docs");

// Finds the standard folder (creating it when missing) and writes its program path (at most
// 260 units). On failure shows "FSFoundFolder failed (SP)" and then "FSFindFolder returned error
// number %i" and returns false.
bool GetMacintoshPath(char16_t* out, int16_t domain, OSType folderType);
bool GetUserTemporaryItemsFolder(char16_t* out);
bool GetGlobalApplicationDataFolder(char16_t* out);
bool GetUserApplicationDataFolder(char16_t* out);
bool GetUserDesktopFolder(char16_t* out);
bool GetUserDocumentsFolder(char16_t* out);

// --- Working folders ---

// Creates and seeds the music-pages folder (start-up; `wipe` empties it first). Continues
// through every failure.
void initialiseDadodOdavaFolder(bool wipe);

// Deletion: only paths inside the music-pages folder are touched; a null, empty, '*'-led or
// short (19 units or fewer) path is refused. Each returns 0 on success (or when there was
// nothing to delete) and -1 when the path was refused or something could not be deleted.
int File_WipeDirectory(const char16_t* path);  // everything inside the folder
int File_Wipe(const char16_t* path);           // the folder or file and everything below it
// Removes every folder prefix + "%04x" (0000..fffe) with its files ":Data" + "%04x" (j 0..31);
// a folder holding anything else stays. 0 when all such folders went, -1 otherwise.
int File_WipeNumberedDirs(const char16_t* prefix);
// Deletes prefix + ":Data" + "%04x" for j = 0..31. 0 when none is left, -1 otherwise.
int File_WipeNumberedFiles(const char16_t* prefix);
// Copies the contents of folder `from` into folder `to` (recursively, overwriting); true when
// everything was copied.
bool Folder_CopyContents(const char16_t* from, const char16_t* to);

// Sets the file's length (cut or padded with zeros); true on success.
bool Mac_ChangeFileSize(const char16_t* path, off_t size);
