/*
 * Keeps immutable strings as UTF-16 units and converts them to and from bytes through ICU. Each
 * conversion opens its own converter, set to report an error instead of substituting, so callers
 * can tell exactly what failed. Objects start with one reference, owned by the creator, and are
 * deleted when the last one is released.
 */
#include "host/core/CoreFoundation.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstring>
#include <memory>
#include <string>

struct CFStringObject : CFObject {
  std::u16string units;
};

namespace host {

const char* ConverterNameForEncoding(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingMacRoman:
      return "macintosh";
    case kCFStringEncodingWindowsLatin1:
      return "windows-1252";
    case kCFStringEncodingDOSJapanese:
      return "windows-932";
    case kCFStringEncodingMacJapanese:
      // Neither ICU nor the C library has the Mac variant; its base, Shift_JIS, is closest.
      return "Shift_JIS";
    case kCFStringEncodingUTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

Converter OpenStrictConverter(CFStringEncoding encoding, bool fallbacks) {
  const char* name = ConverterNameForEncoding(encoding);
  if (!name) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status) || !converter) return nullptr;
  // ICU's default callbacks replace bad input silently; the stop callbacks turn it into a failure
  // status, which the conversions below rely on.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One test covers both calls, since ICU functions do nothing when handed a status that already
  // failed.
  if (U_FAILURE(status)) return nullptr;
  if (fallbacks) ucnv_setFallback(converter.get(), true);
  return converter;
}

}  // namespace host

namespace {

CFStringObject* NewString(std::u16string units) {
  CFStringObject* string = new CFStringObject;
  string->units = std::move(units);
  return string;
}

}  // namespace

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* characters, CFIndex count) {
  std::u16string units;
  if (characters && count > 0) {
    units.resize(size_t(count));
    std::memcpy(units.data(), characters, size_t(count) * sizeof(char16_t));
  }
  return NewString(std::move(units));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex count, CFStringEncoding encoding,
                                    Boolean) {
  // A null pointer is accepted with count 0, but the encoding must still be known, even for an
  // empty string.
  if (count < 0 || (count > 0 && !bytes)) return nullptr;
  host::Converter converter = host::OpenStrictConverter(encoding);
  if (!converter) return nullptr;
  std::u16string units;
  if (count > 0) {
    // The encodings we know make at most one unit per byte; twice that leaves room for any
    // mapping to a sequence.
    units.resize(2 * size_t(count) + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t produced = ucnv_toUChars(converter.get(), units.data(), int32_t(units.size()),
                                     reinterpret_cast<const char*>(bytes), int32_t(count), &status);
    // Invalid bytes and a sequence cut off at the end both land here, so no partial string is
    // returned.
    if (U_FAILURE(status)) return nullptr;
    units.resize(size_t(produced));
  }
  return NewString(std::move(units));
}

CFIndex CFStringGetLength(CFStringRef string) { return string ? CFIndex(string->units.size()) : 0; }

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
  if (!string || !buffer || range.location < 0 || range.length <= 0) return;
  CFIndex length = CFIndex(string->units.size());
  if (range.location >= length) return;
  // Clamps by subtraction because location + length could overflow. With 10 units, location 7 and
  // length 5, it copies 3.
  CFIndex count = range.length < length - range.location ? range.length : length - range.location;
  std::memcpy(buffer, string->units.data() + range.location, size_t(count) * sizeof(char16_t));
}

CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte, Boolean,
                         uint8_t* buffer, CFIndex maxBytes, CFIndex* usedBytes) {
  // Set first so that every early return reports zero bytes.
  if (usedBytes) *usedBytes = 0;
  if (!string || range.location < 0 || range.length <= 0) return 0;
  CFIndex length = CFIndex(string->units.size());
  if (range.location >= length) return 0;
  CFIndex end = range.length < length - range.location ? range.location + range.length : length;
  host::Converter converter = host::OpenStrictConverter(encoding);
  if (!converter) return 0;
  // With a loss byte the caller accepts approximation, so ICU's fallback mappings are tried before
  // the loss byte is used.
  if (lossByte != 0) ucnv_setFallback(converter.get(), true);

  const char16_t* units = string->units.data();
  CFIndex used = 0;
  CFIndex position = range.location;
  // One character at a time, so a character that cannot be converted, or whose bytes do not
  // fit, is found exactly. All the encodings we know are stateless.
  while (position < end) {
    CFIndex width = 1;
    // A surrogate pair is converted as a whole. If the range ends between its halves, the lead
    // stands alone and fails to convert.
    if (U16_IS_LEAD(units[position]) && position + 1 < end && U16_IS_TRAIL(units[position + 1])) width = 2;
    char bytes[16];
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = ucnv_fromUChars(converter.get(), bytes, int32_t(sizeof bytes), units + position,
                                    int32_t(width), &status);
    if (U_FAILURE(status)) {
      if (lossByte == 0) break;
      bytes[0] = char(lossByte);
      // One loss byte stands for the whole character, even when it took two units.
      count = 1;
    }
    if (buffer) {
      // Stopping before the copy leaves position at the first unconverted character, so a caller
      // can resume there. In UTF-8 with maxBytes 5, characters of 1, 2 and 3 bytes give 3 bytes
      // used and 2 units returned.
      if (count > maxBytes - used) break;
      std::memcpy(buffer + used, bytes, size_t(count));
    }
    used += count;
    position += width;
  }
  if (usedBytes) *usedBytes = used;
  return position - range.location;
}

CFTypeRef CFRetain(CFTypeRef object) {
  if (object) static_cast<const CFObject*>(object)->references.fetch_add(1);
  return object;
}

void CFRelease(CFTypeRef object) {
  if (!object) return;
  // The pointer arrives as void, so this cast needs CFObject to be at the very start of each
  // counted type.
  const CFObject* counted = static_cast<const CFObject*>(object);
  // fetch_sub returns the count before the decrement, so 1 means this was the last holder; the
  // virtual destructor then runs the derived type's cleanup.
  if (counted->references.fetch_sub(1) == 1) delete counted;
}
