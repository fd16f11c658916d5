// Engine environment: the multitasking hooks, the internal check, error-tag reporting.
//
// A broken internal check (environ_kt_insist) and an exhausted engine heap never end the
// process or the thread the engine runs on: they throw environ_unwind, which carries an error
// tag and the place it was thrown from. The engine's entry points run their steps through
// environ_run, which catches it and hands the error back, so the caller can tidy the engine up
// and report the failure; the entry points also keep it as the engine's last error.
#pragma once

#include <exception>
#include <new>
#include <type_traits>

#include "vendrel_types.h"

struct filelocation;  // getfpath.h

// Tag of a broken internal check.
inline constexpr const char* environ_insisttag = "Xinsist";

// Thrown by environ_kt_insist and by the heaps' out-of-memory functions.
class environ_unwind : public std::exception {
 public:
  environ_unwind(errortag tag, const char* sourceFile, int line) noexcept
      : tag_(tag), file_(sourceFile), line_(line) {}
  errortag tag() const noexcept { return tag_; }
  const char* sourcefile() const noexcept { return file_; }  // may be null
  int line() const noexcept { return line_; }
  const char* what() const noexcept override { return tag_; }

 private:
  errortag tag_;
  const char* file_;
  int line_;
};

// Registers the engine folder (getfpath_init). A null location breaks an engine check.
// Returns false (after environ_sendtagerror) when the path layer answers with a tag.
bool environ_init(const filelocation* folder);

// Cooperative-multitasking hooks; they do nothing here.
void environ_mtask();
void environ_mtask256();

// The engine's internal check failed at sourceFile:line. Throws environ_unwind with the tag
// environ_insisttag; it never returns.
[[noreturn]] void environ_kt_insist(const char* sourceFile, int line);

// Throws environ_unwind with the given tag and place (used by the heaps' out-of-memory
// functions, without a place, and to pass an error on).
[[noreturn]] void environ_unwindwith(errortag tag, const char* sourceFile = nullptr, int line = 0);

// What ended an engine step: its error tag (null: none), and for a broken check or an array
// that could not grow, the source file and line it unwound from (null and 0 otherwise).
struct environ_error {
  errortag tag = nullptr;
  const char* sourcefile = nullptr;
  int line = 0;
};

// The error that ended the engine's last entry point (vendrel.h); a tag of null when it
// finished or was stopped by its cancellation callback, so a cancel and a failure that give the
// same result are told apart. Each entry point clears it when it starts.
environ_error environ_lasterror();
void environ_setlasterror(const environ_error& error);

// Hands the tag's code to progress_senderror.
void environ_sendtagerror(errortag tag);
// Does nothing.
void environ_tagwarn();
// Appends "error number %d\n\n" with the tag's code to logPath; nothing when it cannot be opened.
void environ_logerror(const char* logPath, const char* imagePath, errortag tag);
// Library-build variants: not used by the application. The first unwinds like a broken check.
[[noreturn]] void environ_sdk_insist();
void environ_sdk_warn();

// Every tag has the same numeric code, 0x80000000.
int tagtocode(errortag tag);

// Checks a condition that must hold; a false one unwinds to the entry point's guard.
#define KT_INSIST(cond)                                 \
  do {                                                  \
    if (!(cond)) environ_kt_insist(__FILE__, __LINE__); \
  } while (0)

// Runs one engine step and returns its error: the step's own result (when it returns an
// errortag), none when it returns nothing, or the tag and place of the environ_unwind that ended
// it. std::bad_alloc from a standard container counts as an exhausted engine heap ("Xheapmem").
template <class F>
environ_error environ_run(F&& step) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      step();
      return {};
    } else {
      return {step(), nullptr, 0};
    }
  } catch (const environ_unwind& e) {
    return {e.tag(), e.sourcefile(), e.line()};
  } catch (const std::bad_alloc&) {
    return {"Xheapmem", nullptr, 0};
  }
}

// The same, giving only the tag.
template <class F>
errortag environ_guard(F&& step) {
  return environ_run(step).tag;
}
