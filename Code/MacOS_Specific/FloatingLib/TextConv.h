// Conversions between the program's 16-bit UTF-16 text and 8-bit text in the Mac and Windows
// encodings, length-prefixed toolbox strings and Core Foundation strings, and the adaptors that
// hand 16-bit text to the C library's 32-bit wide-character functions.
//
// Encoding indexes: 0 Windows Latin 1, 1 Mac Roman, 2 Windows Japanese, 3 Mac Japanese, negative
// the application's text encoding (UTF-8 here, as is the keyboard script's).
//
// Converted text belongs to the converter: each result stays valid until the same thread calls
// the same function again (each thread has its own result), except TCHAR2CFnew, whose string the
// caller releases.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "host/core/CoreFoundation.h"

// The Windows code pages behind encoding indexes 0 to 3.
extern const int g_CodePageList[4];

// The Mac Roman byte of each Windows Latin 1 byte from 0xC0 to 0xFF.
extern const unsigned char macchars[64];

CFStringEncoding GetMacEncoding(int index);
CFStringEncoding CurrentCodePage();

// 16-bit copy of 8-bit text in the keyboard script's encoding (Windows Latin 1 when
// `windowsLatin1`); never null: empty for a null text or when no converter exists. Conversion
// stops at the first byte sequence the encoding cannot map; the result is always terminated.
const char16_t* AnsiToUnicode(const char* text, bool windowsLatin1 = false);
// 8-bit copy in the keyboard script's encoding; never null, as above.
const char* UnicodeToAnsi(const char16_t* text);

// As above, but null for a null text or when no converter exists.
char* UnicodeToLocale(const char16_t* text);
char* UnicodeToAnsiAlways(const char16_t* text);
char16_t* AnsiToUnicodeAlways(const char* text);

// Length-prefixed 8-bit string -> 16-bit text (at most 255 units) and back (at most 255 bytes).
const char16_t* p2cstrnew(const unsigned char* pstr);
const unsigned char* c2pstrnew(const char16_t* text);

// A new Core Foundation string that the caller releases.
CFStringRef TCHAR2CFnew(const char16_t* text);
// The first 511 units of the string, terminated.
const char16_t* CF2TCHARnew(CFStringRef string);

// Maps in place every byte above 0xBF from Windows Latin 1 to Mac Roman.
void ConvertPCCharsToMac(unsigned char* bytes, int count);

// stat() of the path in the application's encoding (at most 254 bytes).
int Uni_stat(const char16_t* path, struct stat* st);

// Units before the terminator; 0 for null.
size_t Uni_strlen(const char16_t* text);

// Whether the unit is one of the digits 0 to 9.
inline bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Appends `more` to the terminated text of a buffer of `units` units (terminator included),
// as much of it as fits; the text stays terminated.
void AppendText(char16_t* text, const char16_t* more, size_t units);

// Decodes `count` bytes from the encoding into `out`; false, leaving `out` untouched, when the
// bytes are not valid text in it or no converter exists.
bool DecodeBytes(const char* bytes, size_t count, int encodingIndex, std::u16string& out);

// Encodes `length` units into at most `capacity` bytes of `dest` (null: only counts the bytes the
// whole text needs). Units U+F000 to U+F0FF are symbol-font characters and become their low
// byte; the runs between them are converted to the encoding with '?' for what it lacks. No
// character is split at the capacity and no terminator is written. Returns the bytes written
// (or needed).
size_t SymbolAwareToBytes(const char16_t* text, size_t length, int encodingIndex, char* dest, size_t capacity);

// A temporary 32-bit copy of 16-bit text for a C-library wide-character call, freed on
// destruction. `count` units are copied (followed by a terminator), or, when 0 or less, the whole
// text with its terminator. A null text gives a null array.
class FourByteWcharInput {
 public:
  explicit FourByteWcharInput(const char16_t* text, int count = 0);
  ~FourByteWcharInput();
  FourByteWcharInput(const FourByteWcharInput&) = delete;
  FourByteWcharInput& operator=(const FourByteWcharInput&) = delete;

  const wchar_t* Get() const { return m_wide; }
  operator const wchar_t*() const { return m_wide; }

 private:
  wchar_t* m_wide;
};

// A 32-bit working array of at least `capacity` units (2048 when 0 or less) for a C-library call
// to write into; on destruction its text is copied back into `buffer`: at most `capacity` units,
// up to and including the first terminator. A null buffer gets nothing.
class FourByteWcharBuffer {
 public:
  ~FourByteWcharBuffer();
  FourByteWcharBuffer(const FourByteWcharBuffer&) = delete;
  FourByteWcharBuffer& operator=(const FourByteWcharBuffer&) = delete;

  wchar_t* Get() const { return m_wide; }
  operator wchar_t*() const { return m_wide; }
  int Capacity() const { return m_capacity; }

 protected:
  // `copyBackAlert` is shown when the host's byte order is unknown at the copy back.
  FourByteWcharBuffer(char16_t* buffer, int capacity, const char16_t* copyBackAlert);

  wchar_t* m_wide = nullptr;
  char16_t* m_buffer;
  int m_capacity;

 private:
  const char16_t* m_copyBackAlert;
};

// The array starts empty.
class FourByteWcharOutput : public FourByteWcharBuffer {
 public:
  FourByteWcharOutput(char16_t* buffer, int capacity);
};

// The array starts as a copy of the buffer's text (at most `capacity` units when given, else the
// text with its terminator).
class FourByteWcharInputOutput : public FourByteWcharBuffer {
 public:
  FourByteWcharInputOutput(char16_t* buffer, int capacity);
};
