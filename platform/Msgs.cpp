#include "platform/Msgs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "host/core/Utf8.h"
#include "host/resources/HostResources.h"
#include "platform/Alerts.h"
#include "platform/Mem.h"
#include "platform/NTThread.h"

void* hInst = nullptr;

namespace {

constexpr int kApplicationEncoding = -1;

// Working buffers, in units with the terminator.
constexpr int kReportUnits = 512;        // Msgs_Report
constexpr int kReportErrorUnits = 256;   // Msgs_ReportErrorR
constexpr int kAllocReportUnits = 256;   // Mem_Alloc2
constexpr int kAllocHintUnits = 16;      // message 614: at most 15 units
// _Uni_vsprintf always formats into 512 units, whatever size it is given.
constexpr int kFormatterUnits = 512;

// Messages added to an allocation failure of kind 1.
constexpr int kMessageMemoryHint = 614;
constexpr int kMessageMemoryAdvice = 493;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The message's 'STR ' resource: its text bytes, or false when there is none.
bool MessageBytes(int number, std::vector<uint8_t>& text) {
  std::vector<uint8_t> resource;
  if (!host::GetResourceBytes(FOUR_CHAR_CODE("STR "), number, resource) || resource.empty()) return false;
  size_t length = std::min<size_t>(resource[0], resource.size() - 1);
  text.assign(resource.begin() + 1, resource.begin() + 1 + long(length));
  return true;
}

// Copies at most `capacity` - 1 units of `text` and a terminator; a surrogate pair is not split.
int CopyCut(char16_t* dest, int capacity, const char16_t* text, size_t length) {
  size_t n = std::min(length, size_t(capacity - 1));
  if (n > 0 && n < length && IsHighSurrogate(text[n - 1])) --n;
  if (n > 0) std::memcpy(dest, text, n * sizeof(char16_t));
  dest[n] = 0;
  return int(n);
}

// Appends `text` to the terminated text in `dest`, keeping within `capacity` units.
void AppendCut(char16_t* dest, int capacity, const char16_t* text) {
  size_t used = Uni_strlen(dest);
  if (used + 1 >= size_t(capacity)) return;
  CopyCut(dest + used, capacity - int(used), text, Uni_strlen(text));
}

// Loads message `number` (at most `units` units) and formats it with the arguments into `out`,
// which holds `units` units.
void FormatMessage(int number, char16_t* out, int units, va_list args) {
  char16_t format[kFormatterUnits];
  Msgs_Lookup(number, format, std::min(units, kFormatterUnits));
  char16_t formatted[kFormatterUnits];
  formatted[0] = 0;
  _Uni_vsprintf(formatted, kFormatterUnits, format, args);
  formatted[kFormatterUnits - 1] = 0;
  CopyCut(out, units, formatted, Uni_strlen(formatted));
}

}  // namespace

int UniLoadString(void*, int number, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::vector<uint8_t> bytes;
  if (!MessageBytes(number, bytes) || bytes.empty()) return 0;
  std::u16string text;
  if (!DecodeBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), kApplicationEncoding, text)) return 0;
  return CopyCut(buffer, size, text.data(), text.size());
}

int LoadStringA(void*, int number, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::vector<uint8_t> bytes;
  if (!MessageBytes(number, bytes)) return 0;
  // The bytes are UTF-8: a cut falls on a character boundary.
  // An empty message is an empty text (its bytes may have no storage at all).
  if (bytes.empty()) return 0;
  size_t n = host::Utf8CutLength(reinterpret_cast<const char*>(bytes.data()), bytes.size(), size_t(size - 1));
  std::memcpy(buffer, bytes.data(), n);
  buffer[n] = 0;
  return int(n);
}

bool Msgs_Lookup(int number, char16_t* buffer, int size) {
  UniLoadString(hInst, number, buffer, size);
  return true;
}

void Msgs_Report(int, int number, ...) {
  if (!InSafeThreadForGUI()) return;
  char16_t text[kReportUnits];
  va_list args;
  va_start(args, number);
  FormatMessage(number, text, kReportUnits, args);
  va_end(args);
  RunProgramAlert(host::AlertKind::Stop, kMessageAlertId, text, 1);
}

std::u16string Msgs_Format(int number, ...) {
  char16_t text[kReportUnits];
  va_list args;
  va_start(args, number);
  FormatMessage(number, text, kReportUnits, args);
  va_end(args);
  return text;
}

void Msgs_Report(int, const char16_t* text) { RunProgramAlert(host::AlertKind::Stop, kMessageAlertId, text, 1); }

int Msgs_ReportErrorR(int number, ...) {
  char16_t text[kReportErrorUnits];
  va_list args;
  va_start(args, number);
  FormatMessage(number, text, kReportErrorUnits, args);
  va_end(args);
  return Wimp_ReportErrorR(text);
}

int Wimp_ReportErrorR(const char16_t* text) {
  int button = RunProgramAlert(host::AlertKind::Caution, kCautionAlertId, text, 2);
  return button == 2 ? 2 : 1;
}

void Error_Report(int, const char16_t* text) { RunProgramAlert(host::AlertKind::Stop, kPlainErrorAlertId, text, 1); }

void reportLastError(int) {}

int Mem_Alloc2(void** pointer, long size, int messageNumber, int kind) {
  if (Mem_Alloc(pointer, size)) return 1;
  if (messageNumber != 0) {
    char16_t text[kAllocReportUnits];
    Msgs_Lookup(messageNumber, text, kAllocReportUnits);
    if (kind == 1) {
      char16_t hint[kAllocHintUnits];
      Msgs_Lookup(kMessageMemoryHint, hint, kAllocHintUnits);
      AppendCut(text, kAllocReportUnits, hint);
      char16_t advice[kAllocReportUnits];
      Msgs_Lookup(kMessageMemoryAdvice, advice, kAllocReportUnits);
      AppendCut(text, kAllocReportUnits, advice);
    }
    Error_Report(0, text);
  }
  return 0;
}
