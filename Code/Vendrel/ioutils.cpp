/*
 * Cuts a character stream into tokens or lines: one reader does the work, and its separator test
 * decides which of the two comes out.
 */
#include "ioutils.h"

#include "environ.h"

namespace {

bool iswhite(int c) {
  return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isseparator(int c) { return c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int readtoken(std::FILE* stream, char* buffer, int size, bool (*separator)(int)) {
  KT_INSIST(stream != nullptr && buffer != nullptr && size >= 1);
  // Kept as an int so that EOF stays distinct from every byte.
  int c = std::getc(stream);
  while (c != EOF && separator(c)) c = std::getc(stream);
  int len = 0;
  while (c != EOF) {
    if (separator(c)) {
      std::ungetc(c, stream);
      break;
    }
    // Testing before storing leaves room for the NUL; with size 1 nothing is ever stored and the
    // length is 0.
    if (len >= size - 1) break;  // the token is cut here; this character is dropped
    buffer[len++] = static_cast<char>(c);
    c = std::getc(stream);
  }
  buffer[len] = 0;
  return len;
}

}  // namespace

int ioutils_scan(std::FILE* stream, char* buffer, int size) {
  return readtoken(stream, buffer, size, iswhite);
}

int ioutils_getline(std::FILE* stream, char* buffer, int size) {
  return readtoken(stream, buffer, size, isseparator);
}

long ioutils_filesize(std::FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_SET) != 0) return -1;
  return size;
}
