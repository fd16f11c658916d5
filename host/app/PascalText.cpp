#include "host/app/PascalText.h"

#include "host/core/CoreFoundation.h"

namespace host {

std::u16string PascalToUtf16(ConstStr255Param text) {
  if (!text || text[0] == 0) return {};
  CFStringRef cf =
      CFStringCreateWithBytes(nullptr, text + 1, text[0], kCFStringEncodingMacRoman, false);
  if (!cf) return {};
  std::u16string out(size_t(CFStringGetLength(cf)), u'\0');
  CFStringGetCharacters(cf, CFRangeMake(0, CFIndex(out.size())),
                        reinterpret_cast<UniChar*>(out.data()));
  CFRelease(cf);
  return out;
}

void Utf16ToPascal(const std::u16string& text, Str255 out) {
  if (!out) return;
  CFStringRef cf = CFStringCreateWithCharacters(
      nullptr, reinterpret_cast<const UniChar*>(text.data()), CFIndex(text.size()));
  CFIndex used = 0;
  CFStringGetBytes(cf, CFRangeMake(0, CFStringGetLength(cf)), kCFStringEncodingMacRoman, '?', false,
                   out + 1, 255, &used);
  CFRelease(cf);
  out[0] = uint8_t(used);
}

}  // namespace host
