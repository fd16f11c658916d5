// A small stand-in for the Core Foundation string calls the program makes: immutable,
// reference-counted strings of UTF-16 units, made from units or from bytes in one of the 8-bit
// encodings the program names, and read back as units or bytes. Conversions go through ICU.
#pragma once
#include <unicode/ucnv.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/core/MacTypes.h"

typedef uint32_t CFStringEncoding;
typedef long CFIndex;
typedef const void* CFTypeRef;

// Every object handed out is one of these; CFRetain and CFRelease count its holders and the
// last CFRelease destroys it.
struct CFObject {
  mutable std::atomic<long> references{1};
  virtual ~CFObject() = default;
};

struct CFStringObject;
typedef const CFStringObject* CFStringRef;

// Allocators are accepted for the calls' sake and ignored: objects always come from the heap.
struct CFAllocatorObject;
typedef const CFAllocatorObject* CFAllocatorRef;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingMacJapanese = 1,
  kCFStringEncodingDOSJapanese = 0x0420,
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingInvalidId = 0xFFFFFFFFu,
};

// A new string holding `count` units (a null `characters` with count 0 gives the empty string).
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef allocator, const UniChar* characters, CFIndex count);

// A new string decoded from `count` bytes in `encoding`; null when the encoding is unknown or
// the bytes are not valid text in it. `external` is accepted and ignored.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean external);

CFIndex CFStringGetLength(CFStringRef string);

// Copies the units of `range` (which must lie inside the string) into `buffer`.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);

// Encodes the units of `range` into `buffer` (at most `maxBytes` bytes; a null buffer only
// counts). A character the encoding lacks becomes `lossByte`, or ends the conversion when
// lossByte is 0; a character whose bytes do not fit ends it too, so no character is ever split.
// Returns the number of units converted and stores the bytes produced in *usedBytes.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         Boolean external, uint8_t* buffer, CFIndex maxBytes, CFIndex* usedBytes);

// Both accept null and then do nothing.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);

namespace host {

// The ICU converter name for an encoding, or null when the encoding is not one we know.
const char* ConverterNameForEncoding(CFStringEncoding encoding);

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter for the encoding that stops at anything it cannot convert (with the encoding's
// fallback mappings allowed when `fallbacks`), or null when there is none.
Converter OpenStrictConverter(CFStringEncoding encoding, bool fallbacks = false);

}  // namespace host
