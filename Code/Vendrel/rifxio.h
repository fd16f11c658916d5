// RIFX writing: the big-endian RIFF encoding of NIFF files, over a C stream.
//
// A chunk is its four-character id, a 32-bit size and its data, padded with a zero byte to an
// even length (the pad is not counted in the size). A list is "LIST" (or, for the form, "RIFX"),
// a 32-bit size, a four-character type and its chunks. Every size is written as all ones when
// its chunk or list starts and patched when it ends, so the writer never needs to know a length
// in advance. A tag inside a chunk is its number (byte), its data length (byte) and its data,
// with a zero pad after odd data. Numbers are big-endian; a rational is two 16-bit values,
// numerator first; a string reference is a 32-bit byte offset into the string table.
//
// Every write, seek and patch is checked. The first failure is kept, nothing further is written,
// and rifxio_finish reports it. The stream is neither opened nor closed here: it belongs to the
// caller, and it must be seekable. No engine state is used, so the engine's own NIFF writer and
// the program's exporters share this encoder; one rifxio_stream per file.
#pragma once
#include <cstdint>
#include <cstdio>

// Failures, in the order they can first occur; the first one met is kept.
enum rifxio_error {
  rifxio_ok = 0,
  rifxio_writefailed = 1,  // a write (or the final flush) did not go through
  rifxio_seekfailed = 2,   // a position could not be read or set
  rifxio_toolarge = 3,     // the file outgrew 32-bit sizes
  rifxio_badnesting = 4,   // a chunk or list ended that was never started, nesting too deep,
                           // a chunk inside a chunk, a tag outside a chunk or too long
  rifxio_unfinished = 5,   // chunks or lists still open when the file was finished
};

// Chunks and lists open at once, the form included.
constexpr int rifxio_maxdepth = 16;

struct rifxio_stream {
  std::FILE* file = nullptr;
  rifxio_error error = rifxio_ok;
  int depth = 0;
  // Per open chunk or list: where its size field stands, and whether it is a chunk.
  long sizeat[rifxio_maxdepth] = {};
  bool ischunk[rifxio_maxdepth] = {};
};

// Starts writing to `file` at its present position.
void rifxio_begin(rifxio_stream* s, std::FILE* file);

// The form: "RIFX", size, `type` (four characters).
void rifxio_startform(rifxio_stream* s, const char* type);
// A list: "LIST", size, `type`.
void rifxio_startlist(rifxio_stream* s, const char* type);
// A chunk: `id`, size; its data follows.
void rifxio_startchunk(rifxio_stream* s, const char* id);
// Ends the innermost open chunk (patching its size and padding it) or list (patching its size).
void rifxio_end(rifxio_stream* s);
// Whether the innermost open frame is a chunk.
bool rifxio_inchunk(const rifxio_stream* s);

// Data of the open chunk.
void rifxio_put8(rifxio_stream* s, int value);
void rifxio_put16(rifxio_stream* s, int value);
void rifxio_put32(rifxio_stream* s, int32_t value);
void rifxio_putbytes(rifxio_stream* s, const void* bytes, long count);
void rifxio_putrational(rifxio_stream* s, int numerator, int denominator);
void rifxio_putfourcc(rifxio_stream* s, const char* code);

// A tag of the open chunk: number, length, `length` bytes of data (big-endian already), pad.
void rifxio_tag(rifxio_stream* s, int number, const uint8_t* data, int length);

// Flushes the stream; the first failure of the whole file, rifxio_ok when everything was
// written and every chunk and list ended.
rifxio_error rifxio_finish(rifxio_stream* s);
