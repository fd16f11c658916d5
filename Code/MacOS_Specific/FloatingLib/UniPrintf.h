// printf-style formatting of 16-bit text. The formatter splits the format into plain text and
// conversions: %s copies 16-bit text and %c one 16-bit unit (both also written %ls and %lc; flags,
// width and precision are ignored), the numeric conversions d i o x X u p and e f g E F G go to
// the C library's wide formatter with their flags, width and precision. Any other conversion
// letter (including the length modifiers h, l, L, q, j, z, t) shows the alert "Unsupported Format
// passed in to ", skips one argument and stays in the output as written.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Formats into `dest`, which receives at most `size` units including the terminator. Returns the
// number of units written before the terminator.
int fb_vswprintf(char16_t* dest, size_t size, const char16_t* format, va_list args);
int fb_swprintf(char16_t* dest, size_t size, const char16_t* format, ...);
int _Uni_sprintf(char16_t* dest, size_t size, const char16_t* format, ...);

// The formatter of the numbered messages: the format (at most 511 units) has %s and %c rewritten
// to %ls and %lc, and the result (at most 511 units) is cut to `size` units with the terminator.
int _Uni_vsprintf(char16_t* dest, size_t size, const char16_t* format, va_list args);

// Inserts 'l' between every '%' and a directly following 's' or 'c', as long as the format
// stays shorter than `capacity` units.
void ConvertToLongStringArgument(char16_t* format, size_t capacity);

// Printing 16-bit text to a stream is not supported: nothing is written and the result is -1.
int fb_vfwprintf(FILE* stream, const char16_t* format, va_list args);
int fb_fwprintf(FILE* stream, const char16_t* format, ...);

// The decimal digits of `value` (a '-' first when it is negative) and a terminator; at most 12 units.
void IntToString(char16_t* dest, int value);
// Four lower-case hexadecimal digits of `value` and a terminator (5 units); ffff for any value
// that is not below 0x10000 as an unsigned number.
void HexIntToString(char16_t* dest, int value);
