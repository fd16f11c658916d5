#include "Code/MacOS_Specific/FloatingLib/TextConv.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/core/Utf8.h"
#include "platform/Msgs.h"
#include "platform/Time.h"

static_assert(sizeof(wchar_t) == 4, "the adaptors are written for a 32-bit wchar_t");

const int g_CodePageList[4] = {1252, 10000, 932, 10001};

const unsigned char macchars[64] = {
    // 0xC0 - 0xCF
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,
    // 0xD0 - 0xDF (Mac Roman has no eth, multiplication sign, Y acute or thorn)
    'D', 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 'x', 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 'Y', 'P', 0xA7,
    // 0xE0 - 0xEF
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    // 0xF0 - 0xFF (eth, division sign, y acute and thorn get plain stand-ins)
    '8', 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, '/', 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 'y', 'p', 0xD8,
};

CFStringEncoding GetMacEncoding(int index) {
  // The application's text encoding; on Linux the system's, UTF-8.
  if (index < 0) return kCFStringEncodingUTF8;
  if (index >= int(sizeof g_CodePageList / sizeof g_CodePageList[0])) return kCFStringEncodingInvalidId;
  switch (g_CodePageList[index]) {
    case 1252:
      return kCFStringEncodingWindowsLatin1;
    case 10000:
      return kCFStringEncodingMacRoman;
    case 932:
      return kCFStringEncodingDOSJapanese;
    case 10001:
      return kCFStringEncodingMacJapanese;
    default:
      return kCFStringEncodingInvalidId;
  }
}

// Keyboard input and file names are UTF-8 whatever script is being typed.
CFStringEncoding CurrentCodePage() { return kCFStringEncodingUTF8; }

size_t Uni_strlen(const char16_t* text) {
  if (!text) return 0;
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void AppendText(char16_t* text, const char16_t* more, size_t units) {
  size_t n = Uni_strlen(text);
  for (size_t i = 0; more[i] != 0 && n + 1 < units; ++i) text[n++] = more[i];
  text[n] = 0;
}

namespace {

// Decodes the terminated 8-bit text, terminator included, into a new array of one unit per byte
// plus one. What precedes a sequence the converter cannot map is kept, and the result is always
// terminated. Null when there is no converter.
std::unique_ptr<char16_t[]> DecodeTerminated(const char* text, CFStringEncoding encoding) {
  // Fallback mappings on; conversion stops at anything still unmappable.
  host::Converter converter = host::OpenStrictConverter(encoding, true);
  if (!converter) return nullptr;
  size_t bytes = std::strlen(text) + 1;
  std::unique_ptr<char16_t[]> result(new char16_t[bytes]);
  char16_t* target = result.get();
  const char* source = text;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, result.get() + bytes, &source, text + bytes, nullptr, true, &status);
  size_t produced = size_t(target - result.get());
  if (produced == 0 || result[produced - 1] != 0) result[produced < bytes ? produced : bytes - 1] = 0;
  return result;
}

// Encodes the terminated 16-bit text, terminator included, into a new array of three bytes per
// unit plus one, room for any unit in UTF-8. Same rules as above.
std::unique_ptr<char[]> EncodeTerminated(const char16_t* text, CFStringEncoding encoding) {
  // Fallback mappings on; conversion stops at anything still unmappable.
  host::Converter converter = host::OpenStrictConverter(encoding, true);
  if (!converter) return nullptr;
  size_t units = Uni_strlen(text) + 1;
  size_t capacity = 3 * (units - 1) + 1;
  std::unique_ptr<char[]> result(new char[capacity]);
  char* target = result.get();
  const char16_t* source = text;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter.get(), &target, result.get() + capacity, &source, text + units, nullptr, true,
                   &status);
  size_t produced = size_t(target - result.get());
  if (produced == 0 || result[produced - 1] != 0) result[produced < capacity ? produced : capacity - 1] = 0;
  return result;
}

// Encodes text into at most `capacity` bytes of UTF-8 without splitting a character; '?' for
// units that are not text (unpaired surrogates). Returns the bytes written.
size_t EncodeUtf8(const char16_t* text, char* dest, size_t capacity) {
  CFStringRef string = TCHAR2CFnew(text);
  CFIndex used = 0;
  CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<uint8_t*>(dest), CFIndex(capacity), &used);
  CFRelease(string);
  return size_t(used);
}

template <typename Unit>
std::unique_ptr<Unit[]> EmptyText() {
  std::unique_ptr<Unit[]> empty(new Unit[1]);
  empty[0] = 0;
  return empty;
}

// Each thread keeps its own last result of each converter, so one thread's call never frees text
// another thread is still reading; the results of a thread are freed when it ends.
thread_local std::unique_ptr<char16_t[]> t_ansiToUnicode;
thread_local std::unique_ptr<char[]> t_unicodeToAnsi;
thread_local std::unique_ptr<char[]> t_unicodeToLocale;
thread_local std::unique_ptr<char[]> t_unicodeToAnsiAlways;
thread_local std::unique_ptr<char16_t[]> t_ansiToUnicodeAlways;
thread_local char16_t t_tstr[256];
thread_local unsigned char t_pstr[256];
thread_local char16_t t_str[512];

}  // namespace

const char16_t* AnsiToUnicode(const char* text, bool windowsLatin1) {
  std::unique_ptr<char16_t[]> result;
  if (text) result = DecodeTerminated(text, windowsLatin1 ? kCFStringEncodingWindowsLatin1 : CurrentCodePage());
  if (!result) result = EmptyText<char16_t>();
  t_ansiToUnicode = std::move(result);  // frees this thread's previous result
  return t_ansiToUnicode.get();
}

const char* UnicodeToAnsi(const char16_t* text) {
  std::unique_ptr<char[]> result;
  if (text) result = EncodeTerminated(text, CurrentCodePage());
  if (!result) result = EmptyText<char>();
  t_unicodeToAnsi = std::move(result);
  return t_unicodeToAnsi.get();
}

char* UnicodeToLocale(const char16_t* text) {
  t_unicodeToLocale = text ? EncodeTerminated(text, CurrentCodePage()) : nullptr;
  return t_unicodeToLocale.get();
}

char* UnicodeToAnsiAlways(const char16_t* text) {
  t_unicodeToAnsiAlways = text ? EncodeTerminated(text, CurrentCodePage()) : nullptr;
  return t_unicodeToAnsiAlways.get();
}

char16_t* AnsiToUnicodeAlways(const char* text) {
  t_ansiToUnicodeAlways = text ? DecodeTerminated(text, CurrentCodePage()) : nullptr;
  return t_ansiToUnicodeAlways.get();
}

const char16_t* p2cstrnew(const unsigned char* pstr) {
  t_tstr[0] = 0;
  if (!pstr) return t_tstr;
  char bytes[256];
  std::memcpy(bytes, pstr + 1, pstr[0]);
  bytes[pstr[0]] = 0;
  // Decoded here rather than through AnsiToUnicode so the caller's last AnsiToUnicode result
  // stays valid.
  std::unique_ptr<char16_t[]> text = DecodeTerminated(bytes, CurrentCodePage());
  if (!text) return t_tstr;
  size_t length = Uni_strlen(text.get());
  if (length > 255) length = 255;
  std::memcpy(t_tstr, text.get(), length * sizeof(char16_t));
  t_tstr[length] = 0;
  return t_tstr;
}

const unsigned char* c2pstrnew(const char16_t* text) {
  t_pstr[0] = 0;
  if (!text) return t_pstr;
  CFStringEncoding encoding = CurrentCodePage();
  std::unique_ptr<char[]> bytes = EncodeTerminated(text, encoding);
  if (!bytes) return t_pstr;
  size_t length = std::strlen(bytes.get());
  // Never leave half a UTF-8 character at the end.
  if (length > 255) length = encoding == kCFStringEncodingUTF8 ? host::Utf8CutLength(bytes.get(), length, 255) : 255;
  std::memcpy(t_pstr + 1, bytes.get(), length);
  t_pstr[0] = static_cast<unsigned char>(length);
  return t_pstr;
}

CFStringRef TCHAR2CFnew(const char16_t* text) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text),
                                      CFIndex(Uni_strlen(text)));
}

const char16_t* CF2TCHARnew(CFStringRef string) {
  int count = string ? Min(int(CFStringGetLength(string)), 511) : 0;
  if (count > 0) CFStringGetCharacters(string, CFRangeMake(0, count), reinterpret_cast<UniChar*>(t_str));
  t_str[count] = 0;
  return t_str;
}

void ConvertPCCharsToMac(unsigned char* bytes, int count) {
  if (!bytes) return;
  for (int i = 0; i < count; ++i)
    if (bytes[i] > 0xBF) bytes[i] = macchars[bytes[i] - 0xC0];
}

int Uni_stat(const char16_t* path, struct stat* st) {
  if (!path || !st) {
    errno = EFAULT;
    return -1;
  }
  char bytes[255];
  size_t length = EncodeUtf8(path, bytes, 254);
  bytes[length] = 0;
  return stat(bytes, st);
}

bool DecodeBytes(const char* bytes, size_t count, int encodingIndex, std::u16string& out) {
  if (count > 0 && !bytes) return false;
  CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(bytes),
                                               CFIndex(count), GetMacEncoding(encodingIndex), false);
  if (!string) return false;
  std::u16string decoded(size_t(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, CFIndex(decoded.size())), reinterpret_cast<UniChar*>(decoded.data()));
  CFRelease(string);
  out = std::move(decoded);
  return true;
}

size_t SymbolAwareToBytes(const char16_t* text, size_t length, int encodingIndex, char* dest, size_t capacity) {
  if (!text) return 0;
  auto isSymbol = [](char16_t unit) { return unit >= 0xF000 && unit <= 0xF0FF; };
  CFStringEncoding encoding = GetMacEncoding(encodingIndex);
  size_t written = 0;
  size_t position = 0;
  while (position < length) {
    if (isSymbol(text[position])) {
      if (!dest)
        ++written;
      else if (written < capacity)
        dest[written++] = char(text[position] & 0xFF);
      ++position;
      continue;
    }
    size_t runEnd = position;
    while (runEnd < length && !isSymbol(text[runEnd])) ++runEnd;
    CFStringRef run = CFStringCreateWithCharacters(
        kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text + position), CFIndex(runEnd - position));
    CFIndex used = 0;
    CFStringGetBytes(run, CFRangeMake(0, CFIndex(runEnd - position)), encoding, '?', false,
                     dest ? reinterpret_cast<uint8_t*>(dest + written) : nullptr,
                     dest ? CFIndex(capacity - written) : 0, &used);
    CFRelease(run);
    written += size_t(used);
    position = runEnd;
  }
  return written;
}

// ---- Wide-character adaptors ----

namespace {

enum class Layout { LowBytesFirst, HighBytesFirst };

// Where a 16-bit unit sits inside a 32-bit element, from the host's byte order: the first byte of
// the value 0x02000001 is 1 on a little-endian host and 2 on a big-endian one.
Layout ElementLayout(const char16_t* unknownOrderText) {
  const uint32_t probe = 0x02000001;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  if (first == 1) return Layout::LowBytesFirst;
  if (first != 2) Error_Report(0, unknownOrderText);
  return Layout::HighBytesFirst;
}

void PutUnit(wchar_t* element, char16_t unit, Layout layout) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  std::memcpy(bytes + (layout == Layout::LowBytesFirst ? 0 : 2), &unit, 2);
  std::memcpy(element, bytes, 4);
}

char16_t GetUnit(const wchar_t* element, Layout layout) {
  unsigned char bytes[4];
  std::memcpy(bytes, element, 4);
  char16_t unit;
  std::memcpy(&unit, bytes + (layout == Layout::LowBytesFirst ? 0 : 2), 2);
  return unit;
}

constexpr int kDefaultCapacity = 2048;

// Copies units back from the 32-bit array: at most `capacity`, stopping after the first zero.
void CopyBack(const wchar_t* wide, char16_t* buffer, int capacity, Layout layout) {
  for (int i = 0; i < capacity; ++i) {
    buffer[i] = GetUnit(wide + i, layout);
    if (buffer[i] == 0) break;
  }
}

// Copies `count` units into a new zeroed array of `elements` elements.
wchar_t* CopyIn(const char16_t* text, size_t count, size_t elements, Layout layout) {
  wchar_t* wide = new wchar_t[elements]();
  for (size_t i = 0; i < count; ++i) PutUnit(wide + i, text[i], layout);
  return wide;
}

}  // namespace

FourByteWcharInput::FourByteWcharInput(const char16_t* text, int count) : m_wide(nullptr) {
  if (!text) return;
  Layout layout = ElementLayout(u"FourByteWcharInput: Unknown byte order - using big endian");
  size_t units = count > 0 ? size_t(count) : Uni_strlen(text);
  // The extra element terminates a copy of a counted stretch as well.
  m_wide = CopyIn(text, units, units + 1, layout);
}

FourByteWcharInput::~FourByteWcharInput() { delete[] m_wide; }

FourByteWcharBuffer::FourByteWcharBuffer(char16_t* buffer, int capacity, const char16_t* copyBackAlert)
    : m_buffer(buffer), m_capacity(capacity > 0 ? capacity : kDefaultCapacity), m_copyBackAlert(copyBackAlert) {}

FourByteWcharBuffer::~FourByteWcharBuffer() {
  if (m_buffer) CopyBack(m_wide, m_buffer, m_capacity, ElementLayout(m_copyBackAlert));
  delete[] m_wide;
}

FourByteWcharOutput::FourByteWcharOutput(char16_t* buffer, int capacity)
    : FourByteWcharBuffer(buffer, capacity, u"FourByteWcharOutput: Unknown byte order - using big endian") {
  // One element beyond the capacity stays zero, so the array is terminated even when a call
  // fills it to the capacity.
  m_wide = new wchar_t[size_t(m_capacity) + 1]();
}

FourByteWcharInputOutput::FourByteWcharInputOutput(char16_t* buffer, int capacity)
    : FourByteWcharBuffer(buffer, capacity,
                          u"FourByteWcharInputOutput(2): Unknown byte order - using big endian") {
  size_t units = 0;
  if (buffer) {
    if (capacity > 0) {
      // The buffer's text up to its terminator, at most the capacity; the rest stays zero.
      while (units < size_t(capacity) && buffer[units] != 0) ++units;
    } else {
      units = Uni_strlen(buffer);
    }
  }
  size_t elements = (units + 1 > size_t(m_capacity) ? units + 1 : size_t(m_capacity)) + 1;
  Layout layout = ElementLayout(u"FourByteWcharInputOutput(1): Unknown byte order - using big endian");
  m_wide = CopyIn(buffer, units, elements, layout);
}
