#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/Msgs.h"

namespace {

const char16_t kUnsupportedFormat[] = u"Unsupported Format passed in to ";

bool IsLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

// What a conversion letter does with its argument.
enum class Conversion { Integer, Unsigned, Pointer, Floating, Count, Character, Text, Unsupported };

Conversion ConversionOf(char16_t letter) {
  switch (letter) {
    case u'd':
    case u'i':
      return Conversion::Integer;
    case u'o':
    case u'x':
    case u'X':
    case u'u':
      return Conversion::Unsigned;
    case u'p':
      return Conversion::Pointer;
    case u'e':
    case u'f':
    case u'g':
    case u'E':
    case u'F':
    case u'G':
      return Conversion::Floating;
    case u'n':
      return Conversion::Count;
    case u'c':
      return Conversion::Character;
    case u's':
      return Conversion::Text;
    default:
      return Conversion::Unsupported;
  }
}

// A specification goes to the C library as written, except one holding a '*' or a '$', which
// would make it read arguments other than the one we pass.
bool PlainNumericSpecification(const char16_t* from, const char16_t* letter) {
  for (const char16_t* p = from + 1; p < letter; ++p)
    if (*p == u'*' || *p == u'$') return false;
  return true;
}

// The destination with its room: at most size - 1 units of text, leaving room for the terminator.
struct Output {
  char16_t* dest;
  size_t size;
  size_t position;

  void Append(const char16_t* text, size_t count) {
    size_t room = size - 1 - position;
    if (count > room) count = room;
    if (count > 0) std::memcpy(dest + position, text, count * sizeof(char16_t));
    position += count;
  }
};

// The C library's wide formatter writes into a working array of size + 15 units.
constexpr size_t kWorkingSlack = 15;
constexpr size_t kLargestWorkingSize = size_t(INT_MAX) / 2;

template <typename Value>
void AppendNumber(Output& out, const char16_t* specification, size_t specificationLength, Value value) {
  size_t workingSize = (out.size < kLargestWorkingSize ? out.size : kLargestWorkingSize) + kWorkingSlack;
  std::unique_ptr<char16_t[]> working(new char16_t[workingSize]());
  {
    FourByteWcharInput wideSpecification(specification, int(specificationLength));
    FourByteWcharOutput wideResult(working.get(), int(workingSize));
    // When the text does not fit, the library fills the array without a terminator and
    // returns -1; the copy below stops at the working size either way.
    std::swprintf(wideResult.Get(), workingSize, wideSpecification.Get(), value);
  }
  size_t length = 0;
  while (length < workingSize && working[length] != 0) ++length;
  out.Append(working.get(), length);
}

}  // namespace

int fb_vswprintf(char16_t* dest, size_t size, const char16_t* format, va_list args) {
  if (!dest || size == 0) return 0;
  if (!format) {
    dest[0] = 0;
    return 0;
  }
  va_list arguments;
  va_copy(arguments, args);
  Output out{dest, size, 0};
  size_t plainStart = 0;
  size_t position = 0;
  while (position < size && format[position] != 0) {
    if (format[position] != u'%') {
      ++position;
      continue;
    }
    // A conversion runs to the first letter or to the next '%'.
    size_t close = position + 1;
    while (format[close] != 0 && format[close] != u'%' && !IsLetter(format[close])) ++close;
    if (format[close] == 0) {
      // Unfinished at the end of the format: it stays plain text.
      position = close;
      break;
    }
    if (format[close] == u'%') {
      // Closed by a second '%': no argument, both characters stay in the plain text.
      position = close + 1;
      continue;
    }
    size_t letterAt = close;
    // 'l' before 's' or 'c' (as the numbered messages write them) means the plain conversion.
    if (format[close] == u'l' && (format[close + 1] == u's' || format[close + 1] == u'c')) letterAt = close + 1;
    Conversion conversion = ConversionOf(format[letterAt]);
    bool numeric = conversion == Conversion::Integer || conversion == Conversion::Unsigned ||
                   conversion == Conversion::Pointer || conversion == Conversion::Floating;
    if (conversion == Conversion::Unsupported ||
        (numeric && !PlainNumericSpecification(format + position, format + letterAt))) {
      // Skip its argument; the conversion's own text stays in the plain text.
      if (conversion == Conversion::Floating)
        (void)va_arg(arguments, double);
      else
        (void)va_arg(arguments, int);
      Error_Report(0, kUnsupportedFormat);
      position = close + 1;
      continue;
    }

    out.Append(format + plainStart, position - plainStart);
    const char16_t* specification = format + position;
    size_t specificationLength = letterAt - position + 1;
    switch (conversion) {
      case Conversion::Integer:
        AppendNumber(out, specification, specificationLength, va_arg(arguments, int));
        break;
      case Conversion::Unsigned:
        AppendNumber(out, specification, specificationLength, va_arg(arguments, unsigned int));
        break;
      case Conversion::Pointer:
        AppendNumber(out, specification, specificationLength, va_arg(arguments, void*));
        break;
      case Conversion::Floating:
        AppendNumber(out, specification, specificationLength, va_arg(arguments, double));
        break;
      case Conversion::Count: {
        // Stores the units written so far; produces no text.
        int* count = va_arg(arguments, int*);
        if (count) *count = int(out.position);
        break;
      }
      case Conversion::Character: {
        char16_t unit = char16_t(va_arg(arguments, int) & 0xFFFF);
        out.Append(&unit, 1);
        break;
      }
      case Conversion::Text: {
        const char16_t* text = va_arg(arguments, const char16_t*);
        out.Append(text, Uni_strlen(text));
        break;
      }
      case Conversion::Unsupported:
        break;
    }
    plainStart = letterAt + 1;
    position = letterAt + 1;
  }
  out.Append(format + plainStart, position - plainStart);
  dest[out.position] = 0;
  va_end(arguments);
  return int(out.position);
}

int fb_swprintf(char16_t* dest, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = fb_vswprintf(dest, size, format, args);
  va_end(args);
  return result;
}

int _Uni_sprintf(char16_t* dest, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = fb_vswprintf(dest, size, format, args);
  va_end(args);
  return result;
}

int _Uni_vsprintf(char16_t* dest, size_t size, const char16_t* format, va_list args) {
  constexpr size_t kWorkingUnits = 512;
  if (!dest || size == 0) return 0;
  char16_t workingFormat[kWorkingUnits];
  size_t length = format ? Uni_strlen(format) : 0;
  if (length > kWorkingUnits - 1) length = kWorkingUnits - 1;
  if (length > 0) std::memcpy(workingFormat, format, length * sizeof(char16_t));
  workingFormat[length] = 0;
  ConvertToLongStringArgument(workingFormat, kWorkingUnits);

  // Formatted at the messages' full length first, then cut to the caller's buffer.
  char16_t result[kWorkingUnits];
  va_list arguments;
  va_copy(arguments, args);
  size_t produced = size_t(fb_vswprintf(result, kWorkingUnits, workingFormat, arguments));
  va_end(arguments);
  if (produced > size - 1) produced = size - 1;
  std::memcpy(dest, result, produced * sizeof(char16_t));
  dest[produced] = 0;
  return int(produced);
}

void ConvertToLongStringArgument(char16_t* format, size_t capacity) {
  if (!format || capacity == 0) return;
  size_t length = Uni_strlen(format);
  if (length >= capacity - 1) return;
  for (size_t i = 0; format[i] != 0 && length < capacity - 1; ++i) {
    if (format[i] == u'%' && (format[i + 1] == u's' || format[i + 1] == u'c')) {
      // Move the rest, terminator included, one unit right and put the 'l' in the gap.
      std::memmove(format + i + 2, format + i + 1, (length - i) * sizeof(char16_t));
      format[i + 1] = u'l';
      ++length;
      i += 2;  // on to the letter; the loop steps past it
    }
  }
}

int fb_vfwprintf(FILE*, const char16_t*, va_list) { return -1; }

int fb_fwprintf(FILE*, const char16_t*, ...) { return -1; }

void IntToString(char16_t* dest, int value) {
  if (!dest) return;
  unsigned int magnitude = unsigned(value);
  if (value < 0) {
    *dest++ = u'-';
    magnitude = 0u - magnitude;
  }
  char16_t digits[10];
  int count = 0;
  do {
    digits[count++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *dest++ = digits[--count];
  *dest = 0;
}

void HexIntToString(char16_t* dest, int value) {
  if (!dest) return;
  static const char16_t kDigits[] = u"0123456789abcdef";
  unsigned int number = unsigned(value);
  if (number >= 0x10000) number = 0xFFFF;
  for (int i = 3; i >= 0; --i) {
    dest[i] = kDigits[number & 0xF];
    number >>= 4;
  }
  dest[4] = 0;
}
