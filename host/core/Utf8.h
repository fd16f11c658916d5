// UTF-8 helpers shared by the places that hand 8-bit text on: cuts that never split a character,
// and the conversion of 16-bit text for output.
#pragma once
#include <cstddef>
#include <string>

namespace host {

// The length of the longest start of `bytes` (UTF-8, `length` bytes) that is at most `limit`
// bytes long and does not end inside a character.
size_t Utf8CutLength(const char* bytes, size_t length, size_t limit);

// The 16-bit text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace host
