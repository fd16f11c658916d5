/*
 * Cuts UTF-8 at character boundaries and converts UTF-16 through ICU.
 */
#include "host/core/Utf8.h"

#include <unicode/ustring.h>

namespace host {

size_t Utf8CutLength(const char* bytes, size_t length, size_t limit) {
  if (length <= limit) return length;
  // The first byte dropped decides: "aé" (3 bytes) with limit 2 gives 1.
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  // Three bytes per unit suffice: a surrogate pair takes four for two units.
  std::string out(text.size() * 3, '\0');
  int32_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &produced, text.data(), int32_t(text.size()), 0xFFFD,
                     nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(produced) : 0);
  return out;
}

}  // namespace host
