// Engine environment: the multitasking hooks, the internal check, error-tag reporting.
//
// A broken internal check (environ_kt_insist) and an exhausted engine heap never end the
// process or the thread the engine runs on: they throw environ_unwind, which carries an error
// tag. The engine's entry points run their steps through environ_guard, which catches it and
// hands the tag back, so the caller can tidy the engine up and report the failure.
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

// Throws environ_unwind with the given tag (used by the heaps' out-of-memory functions).
[[noreturn]] void environ_unwindwith(errortag tag);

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

// Runs one engine step and returns its error tag: the step's own result (when it returns an
// errortag), null when it returns nothing, or the tag of the environ_unwind that ended it.
// std::bad_alloc from a standard container counts as an exhausted engine heap ("Xheapmem").
template <class F>
errortag environ_guard(F&& step) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      step();
      return nullptr;
    } else {
      return step();
    }
  } catch (const environ_unwind& e) {
    return e.tag();
  } catch (const std::bad_alloc&) {
    return "Xheapmem";
  }
}
