// Writing a file of the page store or the score file so that a crash or a full disc never leaves
// it half written.
//
// The new contents go to a scratch file beside the target (the target's name followed by "~new");
// only when every byte has been written, flushed and synced is the scratch file renamed over the
// target. Until then the old file stays as it was; a failed or abandoned write removes the
// scratch file.
#pragma once
#include "platform/File.h"
#include "platform/Paths.h"

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // abandons a write that was not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens the scratch file for `path`. With `report` a failure shows message 661 with the
  // target's path. Null when it cannot be opened.
  File_Handle Open(const char16_t* path, bool report);
  File_Handle Handle() const { return m_handle; }
  // The scratch file's path (valid after Open), for writers that take a path rather than a handle.
  const char16_t* ScratchPath() const { return m_scratch; }

  // Flushes, syncs and closes the scratch file and renames it over the target. False (the target
  // untouched, the scratch file removed) when anything failed along the way.
  bool Commit();
  // Closes and removes the scratch file; the target stays as it was.
  void Abandon();

  // Renames a finished scratch file (written by another writer to ScratchPath(), not through the
  // handle) over the target; removes it on failure.
  static bool CommitWrittenScratch(const char16_t* scratch, const char16_t* target);
  // The scratch path of `path`: the path followed by "~new", cut to fit a program path.
  static void MakeScratchPath(const char16_t* path, char16_t* out);

 private:
  File_Handle m_handle = nullptr;
  char16_t m_target[kProgramPathBuffer] = {};
  char16_t m_scratch[kProgramPathBuffer] = {};
};
