// Length-prefixed Mac Roman text (Str255), as the program hands titles and item texts over, to and
// from the 16-bit text the host layer keeps.
#pragma once
#include <string>

#include "host/core/MacTypes.h"

namespace host {

// The text of a length-prefixed Mac Roman string; empty for a null or empty one.
std::u16string PascalToUtf16(ConstStr255Param text);

// Writes `text` as a length-prefixed Mac Roman string: characters Mac Roman lacks become '?',
// and the text is cut at 255 bytes.
void Utf16ToPascal(const std::u16string& text, Str255 out);

}  // namespace host
