// Basic value types of the Mac toolbox that the program's code is written against.
// They are plain C++ definitions of our own; nothing here comes from a platform header.
#pragma once
#include <cstdint>

typedef uint8_t Boolean;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef char* Ptr;
typedef char** Handle;
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef const unsigned char* ConstStr255Param;
typedef uint16_t UniChar;
typedef uint32_t TextEncoding;

enum : OSErr {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  resNotFound = -192,
  fnfErr = -43,
};

// Builds a four-character code from its text, first character in the most significant byte.
constexpr OSType FOUR_CHAR_CODE(const char (&s)[5]) {
  return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
         (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}
