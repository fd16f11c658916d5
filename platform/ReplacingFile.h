// Replacing a file whole, so that a crash, a full disc or a failed write never leaves it half
// written. Every file the program saves goes this way: the own score file and its backups, the
// page store's files and the exports.
//
// The new contents go to a scratch file beside the target (the target's name followed by "~new");
// only when every byte has been written, flushed and synced is the scratch file renamed over the
// target, and the folder is synced so that the rename itself survives a crash. Until then the
// earlier file stays as it was; a failed or abandoned write removes the scratch file.
//
// Main thread (or one thread at a time per target).
#pragma once
#include <cstddef>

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
  // The target's path (valid after Open).
  const char16_t* Target() const { return m_target; }
  // The scratch file's path (valid after Open), for writers that take a path rather than a handle.
  const char16_t* ScratchPath() const { return m_scratch; }

  // Flushes, syncs and closes the scratch file, renames it over the target and syncs the
  // folder. False (the target untouched, the scratch file removed) when anything failed along
  // the way, or when nothing was open.
  bool Commit();
  // Closes and removes the scratch file; the target stays as it was.
  void Abandon();

  // Syncs a finished scratch file (written by another writer to ScratchPath(), not through the
  // handle) and renames it over the target, syncing the folder; removes it on failure.
  static bool CommitWrittenScratch(const char16_t* scratch, const char16_t* target);
  // The scratch path of `path`: the path followed by "~new", cut to fit a program path.
  static void MakeScratchPath(const char16_t* path, char16_t* out);

  // Makes `size` bytes the whole contents of `path`. A scratch file that cannot be made shows
  // message 661 with the path when `report` is set; a write, sync or rename that fails shows
  // message `failureMessage` with the path (none when 0). False when the target is unchanged.
  static bool WriteWhole(const char16_t* path, const void* bytes, size_t size, bool report, int failureMessage);

 private:
  File_Handle m_handle = nullptr;
  char16_t m_target[kProgramPathBuffer] = {};
  char16_t m_scratch[kProgramPathBuffer] = {};
};
