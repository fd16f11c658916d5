// Text conversions shared by the controls, dialogs, alerts and file dialogs: 16-bit program text
// to and from Qt strings, UTF-8, length-prefixed strings and CFStrings (Qt header; nothing outside
// host/ includes it).
#pragma once
#include <QString>

#include <cstring>
#include <string>

#include "host/core/CoreFoundation.h"
#include "host/core/MacTypes.h"
#include "host/app/PascalText.h"
#include "host/core/Utf8.h"

namespace host::text {

inline QString ToQString(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

inline std::u16string FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

inline std::u16string FromUtf8(const void* data, size_t size) {
  return FromQString(QString::fromUtf8(static_cast<const char*>(data), qsizetype(size)));
}
inline std::u16string FromUtf8(const std::string& s) { return FromUtf8(s.data(), s.size()); }

inline std::string ToUtf8(const std::u16string& s) { return host::Utf16ToUtf8(s); }

// A length-prefixed string holds UTF-8 here; a null one is empty.
inline std::u16string FromPString(ConstStr255Param p) { return host::PascalToUtf16(p); }

// At most 255 bytes of UTF-8, never ending inside a character.
inline void ToPString(const std::u16string& s, Str255 out) { host::Utf16ToPascal(s, out); }

inline CFStringRef ToCF(const std::u16string& s) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(s.data()),
                                      CFIndex(s.size()));
}

inline std::u16string FromCF(CFStringRef s) {
  if (!s) return std::u16string();
  CFIndex n = CFStringGetLength(s);
  std::u16string out(size_t(n), u'\0');
  if (n > 0) CFStringGetCharacters(s, CFRangeMake(0, n), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

}  // namespace host::text
