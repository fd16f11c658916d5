/*
 * Turns engine failures into an exception that unwinds to environ_run, or into a numeric code for
 * progress_senderror, and keeps one process-wide copy of the last error.
 */
#include "environ.h"

#include <cstdio>

#include "getfpath.h"
#include "progress.h"

bool environ_init(const filelocation* folder) {
  KT_INSIST(folder != nullptr);
  errortag tag = getfpath_init(folder);
  if (tag != nullptr) {
    environ_sendtagerror(tag);
    return false;
  }
  return true;
}

void environ_mtask() {}
void environ_mtask256() {}

void environ_kt_insist(const char* sourceFile, int line) {
  // The engine's state stays as it is; the entry point's guard catches this and the engine's
  // tidy-up frees whatever the interrupted step had allocated.
  throw environ_unwind(environ_insisttag, sourceFile, line);
}

void environ_unwindwith(errortag tag, const char* sourceFile, int line) {
  throw environ_unwind(tag, sourceFile, line);
}

namespace {

// The member defaults give it a null tag before any entry point has run, which reads as no error.
environ_error lasterror;

}  // namespace

environ_error environ_lasterror() { return lasterror; }

void environ_setlasterror(const environ_error& error) { lasterror = error; }

void environ_sendtagerror(errortag tag) { progress_senderror(tagtocode(tag)); }

void environ_tagwarn() {}

// Logging is best effort: a null path is skipped quietly, and append mode keeps earlier entries.
void environ_logerror(const char* logPath, const char*, errortag tag) {
  if (logPath == nullptr) return;
  std::FILE* f = std::fopen(logPath, "a");
  if (f == nullptr) return;
  std::fprintf(f, "error number %d\n\n", tagtocode(tag));
  std::fclose(f);
}

void environ_sdk_insist() {
  progress_senderror(tagtocode(environ_insisttag));
  throw environ_unwind(environ_insisttag, nullptr, 0);
}

void environ_sdk_warn() {}

// With a 32-bit int this is the lowest value, so the log line prints -2147483648.
int tagtocode(errortag) { return static_cast<int>(0x80000000u); }
