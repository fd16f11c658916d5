/*
 * Encodes nested frames by keeping a stack of the file offsets of their size fields. The start
 * calls write an id and push a frame, the put calls append data, and rifxio_end goes back to patch
 * the size before popping. Output funnels through rawbytes, which does nothing once an error is
 * set, so a caller can issue a whole file's calls unchecked and test only rifxio_finish.
 * rifxio_begin must come first, because it resets the stack and the error.
 */
#include "rifxio.h"

namespace {

// The size written before the real one is known.
constexpr uint32_t placeholdersize = 0xFFFFFFFFu;

void fail(rifxio_stream* s, rifxio_error error) {
  if (s->error == rifxio_ok) s->error = error;
}

// A seek flushes what is buffered: when that fails, the write is what failed.
void seekfailed(rifxio_stream* s) { fail(s, std::ferror(s->file) ? rifxio_writefailed : rifxio_seekfailed); }

bool writable(const rifxio_stream* s) { return s->error == rifxio_ok && s->file != nullptr; }

void rawbytes(rifxio_stream* s, const void* bytes, long count) {
  if (!writable(s) || count <= 0) return;
  if (std::fwrite(bytes, 1, size_t(count), s->file) != size_t(count)) fail(s, rifxio_writefailed);
}

void raw32(rifxio_stream* s, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  rawbytes(s, b, 4);
}

// Codes shorter than four characters are filled with spaces on the right, and a null code becomes
// four spaces.
void rawfourcc(rifxio_stream* s, const char* code) {
  char b[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && code && code[i]; i++) b[i] = code[i];
  rawbytes(s, b, 4);
}

long position(rifxio_stream* s) {
  if (!writable(s)) return -1;
  const long at = std::ftell(s->file);
  if (at < 0) seekfailed(s);
  return at;
}

// Opens a frame whose size field is about to be written at the present position.
void pushframe(rifxio_stream* s, bool chunk) {
  if (!writable(s)) return;
  if (s->depth >= rifxio_maxdepth || rifxio_inchunk(s)) {
    fail(s, rifxio_badnesting);
    return;
  }
  const long at = position(s);
  if (at < 0) return;
  // The offset is taken before the placeholder goes out, so the frame's contents begin at this
  // value plus 4.
  s->sizeat[s->depth] = at;
  s->ischunk[s->depth] = chunk;
  s->depth++;
  raw32(s, placeholdersize);
}

}  // namespace

void rifxio_begin(rifxio_stream* s, std::FILE* file) {
  *s = rifxio_stream();
  s->file = file;
}

void rifxio_startform(rifxio_stream* s, const char* type) {
  if (s->depth != 0) {
    fail(s, rifxio_badnesting);
    return;
  }
  rawfourcc(s, "RIFX");
  pushframe(s, false);
  rawfourcc(s, type);
}

void rifxio_startlist(rifxio_stream* s, const char* type) {
  rawfourcc(s, "LIST");
  pushframe(s, false);
  rawfourcc(s, type);
}

void rifxio_startchunk(rifxio_stream* s, const char* id) {
  rawfourcc(s, id);
  pushframe(s, true);
}

bool rifxio_inchunk(const rifxio_stream* s) { return s->depth > 0 && s->ischunk[s->depth - 1]; }

void rifxio_end(rifxio_stream* s) {
  if (!writable(s)) return;
  if (s->depth == 0) {
    fail(s, rifxio_badnesting);
    return;
  }
  const long sizeat = s->sizeat[s->depth - 1];
  const bool chunk = s->ischunk[s->depth - 1];
  long end = position(s);
  if (end < 0) return;
  // The size field's own 4 bytes are not counted: with the field at 4 and the end at 20, the size
  // is 20 - 8 = 12.
  const long size = end - (sizeat + 4);
  if (size < 0 || size >= long(placeholdersize)) {
    fail(s, rifxio_toolarge);
    return;
  }
  // A chunk of odd length gets a zero byte its size does not count; a list holds padded
  // chunks and a four-character type, so it is always even.
  if (chunk && (size & 1)) {
    const uint8_t pad = 0;
    rawbytes(s, &pad, 1);
    // The size is already computed, so the pad stays out of it; only the position to return to
    // moves past the pad.
    end++;
  }
  if (!writable(s)) return;
  if (std::fseek(s->file, sizeat, SEEK_SET) != 0) {
    seekfailed(s);
    return;
  }
  raw32(s, uint32_t(size));
  if (!writable(s)) return;
  // Without returning to the end, the next write would overwrite the data just after the size
  // field.
  if (std::fseek(s->file, end, SEEK_SET) != 0) {
    seekfailed(s);
    return;
  }
  // The frame is popped only after its size is patched; after any earlier failure it stays on the
  // stack.
  s->depth--;
}

void rifxio_put8(rifxio_stream* s, int value) {
  const uint8_t b = uint8_t(value);
  rawbytes(s, &b, 1);
}

// Only the low 16 bits are kept, high byte first: 258 is written as 1, 2 and -2 as 255, 254.
void rifxio_put16(rifxio_stream* s, int value) {
  const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  rawbytes(s, b, 2);
}

void rifxio_put32(rifxio_stream* s, int32_t value) { raw32(s, uint32_t(value)); }

void rifxio_putbytes(rifxio_stream* s, const void* bytes, long count) { rawbytes(s, bytes, count); }

void rifxio_putrational(rifxio_stream* s, int numerator, int denominator) {
  rifxio_put16(s, numerator);
  rifxio_put16(s, denominator);
}

void rifxio_putfourcc(rifxio_stream* s, const char* code) { rawfourcc(s, code); }

// The length must fit its single byte. Three data bytes take six in the file: number, 3, the data
// and a pad, so a tag always has an even size.
void rifxio_tag(rifxio_stream* s, int number, const uint8_t* data, int length) {
  if (!writable(s)) return;
  if (!rifxio_inchunk(s) || length < 0 || length > 255) {
    fail(s, rifxio_badnesting);
    return;
  }
  const uint8_t head[2] = {uint8_t(number), uint8_t(length)};
  rawbytes(s, head, 2);
  rawbytes(s, data, length);
  if (length & 1) rifxio_put8(s, 0);
}

rifxio_error rifxio_finish(rifxio_stream* s) {
  if (s->file == nullptr) {
    fail(s, rifxio_writefailed);
  } else if (s->error == rifxio_ok) {
    // Buffered data may reach the disk only here, so a full disk can first show up at this flush.
    if (std::fflush(s->file) != 0 || std::ferror(s->file)) fail(s, rifxio_writefailed);
  }
  // Frames left open by an earlier failure do not hide it, since fail keeps the first error.
  if (s->depth != 0) fail(s, rifxio_unfinished);
  return s->error;
}
