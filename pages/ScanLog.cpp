/*
 * Writes the scan trace one call at a time and reads text files one line at a time. The log is
 * opened and closed within each call, so no handle is held between steps. The only state kept is
 * the table of names by depth, which lets a later step at the same depth pass a null name.
 */
#include "pages/ScanLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Paths.h"

namespace {

// The name last given at each depth.
char FunctionNames[kScanLogDepths][kScanLogNameBytes]{};

void RememberName(int depth, const char* name) {
  std::strncpy(FunctionNames[depth], name, kScanLogNameBytes - 1);
  FunctionNames[depth][kScanLogNameBytes - 1] = 0;
}

}  // namespace

void UpdateScanLog(int depth, const char* name, const char* format, ...) {
  if (depth < -1 || depth >= kScanLogDepths) return;
  if (depth >= 0 && name) RememberName(depth, name);
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, u"ScanLog.txt");
  File_Handle log = File_Open(path, kFileAccessAppend, false, 0);
  if (!log) return;
  std::string line;
  if (depth < 0) {
    line = "\n*** START OF NEW LOG SESSION ***";
  } else {
    line.assign(size_t(2 * depth), ' ');
    line += FunctionNames[depth];
    line += "() -> ";
    if (format) {
      va_list args;
      va_start(args, format);
      // The measuring pass uses up `args`, so the pass that writes the text needs its own copy.
      va_list again;
      va_copy(again, args);
      int n = std::vsnprintf(nullptr, 0, format, args);
      va_end(args);
      if (n > 0) {
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
        line += text;
      }
      va_end(again);
    } else {
      line += "Last operation successful";
    }
  }
  line += '\n';
  File_WriteBytes(log, line.data(), long(line.size()));
  File_Close(log);
}

int readLine(File_Handle file, char* buffer, int length) {
  if (!buffer || length < 1) return 0;
  int stored = 0;
  while (stored < length - 1) {
    int byte = File_Read8(file);
    if (byte < 0) break;
    buffer[stored++] = char(byte);
    // The end byte is stored too, so "ab\r\n" comes back as "ab\r" and then "\n"; 0 means that
    // nothing could be read.
    if (byte == 10 || byte == 13 || byte == 0) break;
  }
  buffer[stored] = 0;
  return stored;
}
