// Error helpers of the string library: the Exception record, a replaceable assertion handler and
// the diagnostic channels. They are quiet: raising an Exception records where it happened and
// hands its text to the error channel, which shows nothing, and the caller carries on. Only a
// failed assertion stops the process. The program's own error reporting is its numbered messages.
#pragma once
#include <cstdint>

#include "Code/MacOS_Specific/FloatingLib/Str.h"

// Called on a failed assertion with the expression text, the file and the line.
typedef void (*AssertionHandler)(const char* expression, const char* file, int line);

class Exception {
 public:
  Exception(const String& message, int32_t code) : m_Message(message), m_Code(code) {}
  Exception(const Exception& other) = default;
  Exception& operator=(const Exception& other) = default;

  const String& Message() const { return m_Message; }
  int32_t Code() const { return m_Code; }

  static void File(const char* file) { m_File = file; }
  static void Line(int32_t line) { m_Line = line; }
  // Records where the exception was raised and hands its message to Error; returns normally.
  static void Throw(const Exception& exception, const char* file, int32_t line);
  static void SetAssertionHandler(AssertionHandler handler) { g_AssertionHandler = handler; }

  static const char* m_File;
  static int32_t m_Line;
  static AssertionHandler g_AssertionHandler;

 private:
  String m_Message;
  int32_t m_Code;
};

// Calls the assertion handler, when one is set, with the same three values.
void QnzAssertFailure(const char* expression, const char* file, int line);
// The initial assertion handler: ends the process at once.
[[noreturn]] void DefaultAssertionHandler(const char* expression, const char* file, int line);

// The error channel: shows nothing.
void Error(const char16_t* format, ...);
// Formats the text (at most 500 units) and shows it in a note alert with an OK button.
void User(const char16_t* format, ...);
// User with the exception's message as the format.
void ReportException(const Exception& exception);
// Writes the formatted text and a line end to standard output.
void Debug(const char16_t* format, ...);
void DirectDebug(const char16_t* text);
void DirectDebugAtInterrupt(const char16_t* text);
void Beep();

extern String g_DebugLogPath;
extern String g_ErrorLogPath;
// The log paths: the folder followed directly by "debug.log" and "error.log".
void SetLogDirectory(const char16_t* folder);

// Raises an "OSError: <code>" Exception for a non-zero toolbox result code.
void CheckOSError(int32_t error);

// True when the theme-drawing services (Appearance Manager 1.1 or later) are present.
bool AppearanceManagerExists();
