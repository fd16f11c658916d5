/*
 * Builds one text line from depth, function name and message and appends it to the log file,
 * keeping the last name given at each depth between calls.
 */
#include "lumvane/ScanLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/Paths.h"

namespace lumvane {

namespace {
char FunctionNames[kScanLogDepths][kScanLogNameBytes]{};
}  // namespace

void UpdateScanLog(int depth, const char* name, const char* format, ...) {
  // Depth indexes the name table, so 32 and above must stop here.
  if (depth < -1 || depth >= kScanLogDepths) return;
  if (depth >= 0 && name) {
    std::strncpy(FunctionNames[depth], name, kScanLogNameBytes - 1);
    // strncpy leaves a full buffer unterminated; longer names are cut to 63 characters.
    FunctionNames[depth][kScanLogNameBytes - 1] = 0;
  }
  std::string line;
  if (depth < 0) {
    line = "\n*** START OF NEW LOG SESSION ***";
  } else {
    line.assign(size_t(2 * depth), ' ');
    line += FunctionNames[depth];
    line += "() -> ";
    if (format) {
      char text[1024];
      va_list args;
      va_start(args, format);
      // A longer message is cut to 1023 characters.
      std::vsnprintf(text, sizeof text, format, args);
      va_end(args);
      line += text;
    } else {
      line += "Last operation successful";
    }
  }
  line += '\n';
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, u"ScanLog.txt");
  File_Handle log = File_Open(path, kFileAccessAppend, false, 0);
  if (!log) return;
  File_WriteBytes(log, line.data(), long(line.size()));
  File_Close(log);
}

}  // namespace lumvane
