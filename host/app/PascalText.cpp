/*
 * Converts between length-prefixed UTF-8 strings and UTF-16, with byte 0 as the length and the
 * text from byte 1.
 */
#include "host/app/PascalText.h"

#include <cstring>

#include "host/core/CoreFoundation.h"
#include "host/core/Utf8.h"

namespace host {

std::u16string PascalToUtf16(ConstStr255Param text) {
  if (!text || text[0] == 0) return {};
  CFStringRef cf = CFStringCreateWithBytes(nullptr, text + 1, text[0], kCFStringEncodingUTF8, false);
  // Bytes that are not valid UTF-8 give no string, and the caller gets an empty text.
  if (!cf) return {};
  std::u16string out(size_t(CFStringGetLength(cf)), u'\0');
  CFStringGetCharacters(cf, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
  CFRelease(cf);
  return out;
}

void Utf16ToPascal(const std::u16string& text, Str255 out) {
  if (!out) return;
  std::string bytes = Utf16ToUtf8(text);
  // The length byte can count no further than 255, so longer text is cut.
  size_t n = Utf8CutLength(bytes.data(), bytes.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, bytes.data(), n);
}

}  // namespace host
