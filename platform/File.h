// Binary and text file access: the File_ family over C library streams.
//
// A File_Handle is a plain FILE* opened from a program path (see platform/Paths.h). On top of the
// stream the family offers fixed-width integers and reals in either byte order (plain names are
// little-endian, names ending in R big-endian), 8-bit and UTF-16 strings in the program's line
// and terminator conventions, an optional in-memory buffer per handle (at most 8 buffer slots),
// and error reporting through one process-wide error block whose text is a numbered message:
// 660 delete failed, 661 open failed, 662 close failed, 663 seek failed, 664 buffered data not
// written, 665 file to load does not open, 666 its size unknown, 667 it read short, 668 copy
// failed.
//
// Fixed-width readers return the value; when a file ends early the missing bytes read as zero
// (nothing is ever read past the end). Writers return 0 and report nothing.
//
// Main thread (or one thread at a time): the slot table and the error block are unguarded.
#pragma once
#include <cstdint>
#include <cstdio>

typedef FILE* File_Handle;

// How File_Open opens a stream.
typedef unsigned char file_access;
constexpr file_access kFileAccessRead = 0x40;    // "rb"
constexpr file_access kFileAccessWrite = 0x80;   // "wb"
constexpr file_access kFileAccessAppend = 0xC0;  // "ab+"

// The error block of the File_ functions: number (always 0) and message text.
constexpr int kFileErrorTextUnits = 252;
struct fl_error {
  int32_t errnum;
  char16_t errmess[kFileErrorTextUnits];
};

// The process-wide error block the File_ functions return on failure.
extern fl_error g_FileError;

// One buffer slot: the in-memory buffer of one open handle.
struct file_buffer {
  unsigned char* data;  // owned by the slot
  uint32_t size;        // capacity at creation; for a read slot, the valid bytes after a refill
  uint32_t position;    // next byte to read, or bytes waiting to be written
  File_Handle stream;
  file_access access;
  uint32_t capacity;    // bytes the data array holds (a refill may bring fewer)
};
constexpr int kFileBufferSlots = 8;
extern file_buffer g_FileDataBuffer[kFileBufferSlots];
extern int g_NFileBuffers;  // slots in use, kept packed at the front

// Numeric file types given to saved files (File_SetType).
constexpr int kFileTypeScore = 315;
constexpr int kFileTypeBMP = 1692;
constexpr int kFileTypePICT = 1693;
constexpr int kFileTypeTIFF = 1695;
constexpr int kFileTypeMusicXML = 1696;
constexpr int kFileTypeNIFF = 2822;
constexpr int kFileTypeMIDI = 4052;
constexpr int kFileTypeMovie = 4053;

// --- Opening, closing, positioning ---

// Opens the program path with the access byte's mode; null on failure (or for any other access
// byte). A failed open with `report` set shows message 661 (4076 when opened for writing)
// followed by the path. A non-zero
// `bufferSize` attaches a buffer slot of that many bytes.
File_Handle File_Open(const char16_t* path, file_access access, bool report, int bufferSize);
// Shows message 661 followed by the file's POSIX path: the file named could not be opened; with
// `forWriting`, message 4076: it could not be saved.
void File_ReportOpenFailure(const char16_t* path, bool forWriting = false);
// Shows message `number` with the path on a line of its own after it: the file named could not
// be saved (664 when its bytes could not be written, or the message of the writer).
void File_ReportSaveFailure(int number, const char16_t* path);
// Writes out a waiting write slot, frees the slot and closes the stream: 662 when the close
// fails, 664 when the waiting bytes could not be written.
fl_error* File_Close(File_Handle handle);
// Absolute seek from the start of the stream (663 on failure). Does not touch a slot.
fl_error* File_Seek(File_Handle handle, long offset);
long File_ReturnPos(File_Handle handle);
// The file's size in bytes (the position is kept); -1 when it cannot be found.
long File_ReadExtent(File_Handle handle);
// False while the handle's slot holds unread bytes; else the stream's end-of-file flag.
bool File_EOF(File_Handle handle);

// --- Whole files and file-system operations ---

// Reads the whole file into `dest` (the caller guarantees room); stores the length in *length
// when given. 665 no open, 666 size unknown, 667 short read.
fl_error* File_LoadTo(const char16_t* path, void* dest, long* length);
// Copies the file `from` to `to` (668 on any failure).
fl_error* File_Copy(const char16_t* from, const char16_t* to);
// Copies `count` bytes (all of src when negative) from src's position to dest in pieces of
// `chunk` bytes; 1 when done, 0 on failure.
int File_Append(File_Handle dest, File_Handle src, long count, long chunk);
bool File_Exists(const char16_t* path);
fl_error* File_Delete(const char16_t* path);  // 660 on failure
// Creates a folder with permissions 0755; the error block (without text) on failure.
fl_error* File_NewDir(const char16_t* path);
// Renames (moves) a file or folder: 0 on success, else the errno value of the failure.
int File_Rename(const char16_t* from, const char16_t* to);
// Marks the file with the type and creator codes of the numeric file type, kept in the
// extended attributes "user.kantelo.type" and "user.kantelo.creator" where the file system
// allows them (otherwise nothing happens). Nothing depends on these marks.
void File_SetType(const char16_t* path, int fileType);
// The type code File_SetType left on the file, or 0 when it has none.
uint32_t File_GetMacType(const char16_t* path);
// Numeric type of a RISC OS-style name from its extension after the last '/': "BMP" 1692,
// "OPM" 315, "DAT" 4093, else 0.
int File_GetType(const char16_t* name);

// --- Raw bytes ---

// Returns the number of bytes NOT read (0 = all read).
long File_ReadBytes(File_Handle handle, void* dest, long n);
// The error block on a short write (no text for an unbuffered stream).
fl_error* File_WriteBytes(File_Handle handle, const void* src, long n);
// Reads and drops n bytes; returns the number not skipped.
long SkipBytes(File_Handle handle, long n);

// --- Fixed-width values ---

int File_Read8(File_Handle handle);  // -1 at the end of an unbuffered stream
int File_Write8(File_Handle handle, int value);
int File_Read16(File_Handle handle);   // 0..65535
int File_Read16R(File_Handle handle);
int File_Write16(File_Handle handle, int value);
int File_Write16R(File_Handle handle, int value);
int File_Read24(File_Handle handle);   // 0..0xFFFFFF
int File_Read24R(File_Handle handle);
int File_Write24(File_Handle handle, int value);
int File_Write24R(File_Handle handle, int value);
int32_t File_Read32(File_Handle handle);
int32_t File_Read32R(File_Handle handle);
int File_Write32(File_Handle handle, int32_t value);
int File_Write32R(File_Handle handle, int32_t value);
// The 64-bit routines use the stream only, never a slot.
int64_t File_Read64(File_Handle handle);
int64_t File_Read64R(File_Handle handle);
int File_Write64(File_Handle handle, int64_t value);
int File_Write64R(File_Handle handle, int64_t value);
float File_ReadFloat(File_Handle handle);
float File_ReadFloatR(File_Handle handle);
int File_WriteFloat(File_Handle handle, float value);
int File_WriteFloatR(File_Handle handle, float value);
double File_ReadDouble(File_Handle handle);
double File_ReadDoubleR(File_Handle handle);
int File_WriteDouble(File_Handle handle, double value);
int File_WriteDoubleR(File_Handle handle, double value);
char16_t File_ReadTChar(File_Handle handle);  // one UTF-16 unit, little-endian
int File_WriteTChar(File_Handle handle, char16_t value);

// Stream-only helpers (no slot): 4 bytes (w) or 2 bytes (d), little-endian or big-endian (r).
// Missing bytes at the end of the stream read as zero.
int _fgetw(FILE* stream);
int _fgetwr(FILE* stream);
int _fgetd(FILE* stream);
int _fgetdr(FILE* stream);
int _fputw(int value, FILE* stream);
int _fputwr(int value, FILE* stream);
int _fputd(int value, FILE* stream);
int _fputdr(int value, FILE* stream);

// --- Strings ---

// The bytes of the text, then CR LF.
int File_WriteAnsiStr(File_Handle handle, const char* text);
// Each unit little-endian, then the units 13 and 10.
int File_WriteUnicodeStr(File_Handle handle, const char16_t* text);
// Each unit little-endian, then a zero unit.
int File_WriteZeroUnicodeStr(File_Handle handle, const char16_t* text);
// An 8-bit string up to and including its zero byte, or to the end of the file (no limit: the
// caller gives room). dest always ends with a zero.
void File_ReadZeroStr(File_Handle handle, char* dest);
// One line of at most max-1 bytes ending at CR (the LF after it is dropped) or a zero byte.
// Returns 0 at a line end, -1 at the end of the file.
int File_ReadAnsiStr(File_Handle handle, char* dest, int max);
// UTF-16 LE units up to a zero unit, the end of the file or max-1 units; always terminated.
void File_ReadZeroUnicodeStr(File_Handle handle, char16_t* dest, int max);
// One UTF-16 LE line up to CR (the LF after it is dropped), a zero unit, the end of the file or
// max-1 units; always terminated.
void File_ReadUnicodeStr(File_Handle handle, char16_t* dest, int max);

// --- Buffer slots ---

// 1 when a slot was attached (a read slot is filled at once), 0 when none could be had.
int File_CreateBuffer(int size, File_Handle handle, file_access access);
// The slot index of the handle, or -1.
int File_BufferHandleIndex(File_Handle handle);
fl_error* File_FillBuffer(File_Handle handle);
fl_error* File_WriteBuffer(File_Handle handle);  // 664 on a short write
void File_FreeBuffer(File_Handle handle);
// Null when the slot did the transfer; a non-null signal (no failure, no text) when the handle
// has no slot and the caller must use the stream.
fl_error* File_ReadViaBuffer(File_Handle handle, void* dest, long n, bool reverse);
fl_error* File_WriteViaBuffer(File_Handle handle, const void* src, long n, bool reverse);
fl_error* File_ReadAnsiStringViaBuffer(File_Handle handle, char* dest, long max, int terminator);
fl_error* File_ReadUnicodeStringViaBuffer(File_Handle handle, char16_t* dest, long max, int terminator);
