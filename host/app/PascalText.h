// Length-prefixed text (Str255), as the program hands titles and item texts over, to and from the
// 16-bit text the host layer keeps. The bytes are UTF-8, the program's own 8-bit encoding.
#pragma once
#include <string>

#include "host/core/MacTypes.h"

namespace host {

// The text of a length-prefixed string; empty for a null or empty one.
std::u16string PascalToUtf16(ConstStr255Param text);

// Writes `text` as a length-prefixed string of at most 255 bytes, never ending inside a character.
void Utf16ToPascal(const std::u16string& text, Str255 out);

}  // namespace host
