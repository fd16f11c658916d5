/*
 * Replaces a file in one step by writing a scratch file beside it, syncing it and renaming it over
 * the target. Open starts a write, the caller fills the handle, and Commit or Abandon ends it; a
 * non-null m_handle marks a write in progress. WriteWhole runs that sequence for a single block of
 * bytes, while CommitWrittenScratch joins at the sync step for a scratch file written elsewhere.
 */
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kScratchSuffix[] = u"~new";

void CopyPath(char16_t* out, const char16_t* path) {
  int n = 0;
  while (path[n] != 0 && n < kProgramPathUnits) {
    out[n] = path[n];
    ++n;
  }
  out[n] = 0;
}

// fflush comes first because fsync covers only what has left the stdio buffer. The handle is
// closed whatever the outcome, so the caller must not use it again.
bool SyncAndClose(File_Handle handle) {
  bool ok = std::fflush(handle) == 0 && std::ferror(handle) == 0;
  if (ok) ok = fsync(fileno(handle)) == 0;
  if (File_Close(handle) != nullptr) ok = false;
  return ok;
}

// Syncs a file written and closed by someone else.
bool SyncFile(const char16_t* path) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  const int fd = open(posix, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Syncs the folder holding `path`, so that a rename into it lasts. A folder that cannot be
// opened for syncing (some file systems refuse) does not undo the rename, which has happened.
void SyncFolderOf(const char16_t* path) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  char* slash = std::strrchr(posix, '/');
  if (slash == nullptr) return;
  // For a file directly under the root the slash itself is kept, since cutting there would leave
  // an empty path.
  if (slash == posix) slash[1] = 0;
  else *slash = 0;
  const int fd = open(posix, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool RenameOver(const char16_t* scratch, const char16_t* target) {
  if (File_Rename(scratch, target) != 0) {
    File_Delete(scratch);
    return false;
  }
  SyncFolderOf(target);
  return true;
}

}  // namespace

void ReplacingFile::MakeScratchPath(const char16_t* path, char16_t* out) {
  // sizeof counts the terminator, hence the minus 1: four units. The path is therefore cut at 256
  // units, and the result fits in 260.
  const int suffix = int(sizeof(kScratchSuffix) / sizeof(char16_t)) - 1;
  int n = 0;
  while (path[n] != 0 && n < kProgramPathUnits - suffix) {
    out[n] = path[n];
    ++n;
  }
  for (int i = 0; i < suffix; ++i) out[n++] = kScratchSuffix[i];
  out[n] = 0;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

File_Handle ReplacingFile::Open(const char16_t* path, bool report) {
  // Reusing the object drops an unfinished earlier write before its paths are overwritten.
  Abandon();
  CopyPath(m_target, path);
  MakeScratchPath(m_target, m_scratch);
  m_handle = File_Open(m_scratch, kFileAccessWrite, false, 0);
  // The user is told about the file they know, not the scratch file.
  if (m_handle == nullptr && report) File_ReportOpenFailure(m_target, true);
  return m_handle;
}

bool ReplacingFile::Commit() {
  if (m_handle == nullptr) return false;
  File_Handle handle = m_handle;
  // Cleared before closing, so a later Abandon or the destructor cannot close the handle twice.
  m_handle = nullptr;
  if (!SyncAndClose(handle)) {
    File_Delete(m_scratch);
    return false;
  }
  return RenameOver(m_scratch, m_target);
}

void ReplacingFile::Abandon() {
  if (m_handle == nullptr) return;
  File_Close(m_handle);
  m_handle = nullptr;
  File_Delete(m_scratch);
}

bool ReplacingFile::CommitWrittenScratch(const char16_t* scratch, const char16_t* target) {
  if (!SyncFile(scratch)) {
    File_Delete(scratch);
    return false;
  }
  return RenameOver(scratch, target);
}

bool ReplacingFile::WriteWhole(const char16_t* path, const void* bytes, size_t size, bool report,
                               int failureMessage) {
  ReplacingFile file;
  if (file.Open(path, report) == nullptr) return false;
  // Size 0 skips the write and commits an empty file.
  const bool written = size == 0 || File_WriteBytes(file.Handle(), bytes, long(size)) == nullptr;
  if (written && file.Commit()) return true;
  // Matters after a failed write; after a failed Commit the handle is already null and this does
  // nothing.
  file.Abandon();
  if (failureMessage != 0) File_ReportSaveFailure(failureMessage, file.Target());
  return false;
}
