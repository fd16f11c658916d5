// Locations of the engine's data files. The engine folder is "Resources/Vendrel" below the
// application folder; the application hands its folder in with getfpath_setappfolder.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vendrel_types.h"

// A file location: a full path. An all-zero location (empty path) names nothing and no open
// call accepts it.
struct filelocation {
  char path[4096];
};

// Remembers the application folder (a full path; a trailing '/' is optional).
void getfpath_setappfolder(const char* appFolder);
// The location of "Resources/Vendrel" below the application folder; null when no folder was set.
const filelocation* getfpath_appenginefolder();

// Copies the engine folder's location. Never fails.
errortag getfpath_init(const filelocation* location);

// Locations below the engine folder. Each fills a static record of its own and returns it; the
// next call of the same function overwrites it.
const filelocation* getfpath_fsslearned(bool old);
const filelocation* getfpath_nhlearned(bool old);
const filelocation* getfpath_textlearned();
const filelocation* getfpath_langdata(const char* language);
const filelocation* getfpath_sylngram(const char* language);
const filelocation* getfpath_userdict();
const filelocation* getfpath_vendrelmessages();
const filelocation* getfpath_tempvendrelconfig();
const filelocation* getfpath_tempvendreloutput();
const filelocation* getfpath_tempvendrelimage();
const filelocation* getfpath_vdisttab();
const filelocation* getfpath_magangs();

// The location of name inside folder into *out; a null name or an empty folder gives an
// all-zero location.
void pathfromdirfile(filelocation* out, const filelocation* folder, const char* name);

// Opens the file at the location (following symbolic links) in the given C mode; null when the
// location is empty or the file cannot be opened.
std::FILE* getfpath_fopen(const filelocation* location, const char* mode);
// The next four bytes as a little-endian 32-bit int; end of file is not detected here.
int getfpath_fgetw(std::FILE* stream);
// The next n words read the same way into words.
void getfpath_fgetwords(std::FILE* stream, std::int32_t* words, int n);
// Frees a location made on the heap (the engine heap).
void getfpath_freefilepath(filelocation** location);
// Deletes the file at the location; 0 on success.
int getfpath_remove(const filelocation* location);
// Renames the file at from to to, replacing a file there; 0 on success.
int getfpath_rename(const filelocation* from, const filelocation* to);
