/*
 * Formats diagnostics and sends them on by channel: debug text to standard output, user text to a
 * note alert, and exception text to Error, which drops it. An exception here is a record and not a
 * C++ throw, so CheckOSError and Exception::Throw return and the caller must deal with the failure
 * itself. The place of the latest one stays in two static members.
 */
#include "Code/Unicode/Utils/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "host/core/Toolbox.h"
#include "platform/Alerts.h"
#include "platform/NTThread.h"

namespace {

constexpr int kApplicationEncoding = -1;

// Working sizes: the user alert's formatted text, and a debug line.
constexpr size_t kUserTextUnits = 500;
constexpr size_t kDebugTextUnits = 2048;

constexpr OSType kAppearanceSelector = FOUR_CHAR_CODE("appr");
constexpr OSType kAppearanceVersionSelector = FOUR_CHAR_CODE("apvr");

// Formats into `text` (`units` units, always terminated).
void FormatInto(char16_t* text, size_t units, const char16_t* format, va_list args) {
  // Cleared first so that a formatting failure that writes nothing leaves an empty string; the
  // last unit is then forced to zero in case the text was cut off unterminated.
  text[0] = 0;
  fb_vswprintf(text, units, format, args);
  text[units - 1] = 0;
}

void WriteToStandardOutput(const char16_t* text, bool lineEnd) {
  int length = 0;
  char* local = String(text).ConvertToLocal(&length);
  if (local) std::fwrite(local, 1, size_t(length), stdout);
  if (lineEnd) std::fputc('\n', stdout);
  std::fflush(stdout);
  delete[] local;
}

}  // namespace

// Holds the caller's pointer without copying the text, so a name given to Throw must stay alive
// afterwards, as a string literal does.
const char* Exception::m_File = "";
int32_t Exception::m_Line = 0;
AssertionHandler Exception::g_AssertionHandler = DefaultAssertionHandler;

String g_DebugLogPath;
String g_ErrorLogPath;

void Exception::Throw(const Exception& exception, const char* file, int32_t line) {
  File(file);
  Line(line);
  Error(exception.Message().Text());
}

void QnzAssertFailure(const char* expression, const char* file, int line) {
  if (Exception::g_AssertionHandler) Exception::g_AssertionHandler(expression, file, line);
}

void DefaultAssertionHandler(const char*, const char*, int) { std::abort(); }

void Error(const char16_t*, ...) {}

void User(const char16_t* format, ...) {
  char16_t text[kUserTextUnits];
  va_list args;
  va_start(args, format);
  FormatInto(text, kUserTextUnits, format, args);
  va_end(args);
  Str255 message;
  String(text).ToMultibyte(message);
  // A plain note alert: none of the window and drag bookkeeping of the program's own alerts.
  // Like every alert it is shown only on the main thread.
  if (!InSafeThreadForGUI()) return;
  host::RunAlert(host::AlertKind::Note, kNoteAlertId, std::u16string(String(message, kApplicationEncoding).Text()), 1);
}

void ReportException(const Exception& exception) { User(exception.Message().Text()); }

void Debug(const char16_t* format, ...) {
  char16_t text[kDebugTextUnits];
  va_list args;
  va_start(args, format);
  FormatInto(text, kDebugTextUnits, format, args);
  va_end(args);
  WriteToStandardOutput(text, true);
}

void DirectDebug(const char16_t* text) {
  if (text) WriteToStandardOutput(text, false);
}

void DirectDebugAtInterrupt(const char16_t*) {}

void Beep() { SysBeep(1); }

void SetLogDirectory(const char16_t* folder) {
  String base(folder);
  // No separator is added: "/tmp/" gives "/tmp/debug.log", "/tmp" gives "/tmpdebug.log".
  g_DebugLogPath = base + u"debug.log";
  g_ErrorLogPath = base + u"error.log";
}

void CheckOSError(int32_t error) {
  if (error == 0) return;
  Exception exception(String(u"OSError: ") + String::From(int(error)), 0);
  // The recorded place is this helper's fixed one, not the caller's.
  Exception::Throw(exception, "Code/Unicode/Utils/Error", 298);
}

bool AppearanceManagerExists() {
  long response = 0;
  Gestalt(kAppearanceSelector, &response);
  long version = 0;
  // The second query decides: it must succeed and report more than 0x0100.
  return Gestalt(kAppearanceVersionSelector, &version) == noErr && version > 0x0100;
}
