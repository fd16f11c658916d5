/*
 * Replaces a file through Open, writes to the returned handle and Commit, with m_File marking an
 * unfinished attempt for the destructor to clean up, and records a finished export on the score.
 */
#include "Code/FileExporting/ReplacingFile.h"

#include <algorithm>
#include <cstdio>

#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"

CReplacingFile::~CReplacingFile() {
  if (m_File) {
    File_Close(m_File);
    File_Delete(m_Temporary.c_str());
  }
}

File_Handle CReplacingFile::Open(bool report) {
  m_File = File_Open(m_Temporary.c_str(), kFileAccessWrite, report, 0);
  return m_File;
}

bool CReplacingFile::Commit(bool written) {
  if (!m_File) return false;
  if (std::fflush(m_File) != 0) written = false;
  const bool closed = File_Close(m_File) == nullptr;
  // Null keeps the destructor from closing the handle again.
  m_File = nullptr;
  if (!written || !closed || File_Rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
    File_Delete(m_Temporary.c_str());
    return false;
  }
  return true;
}

void MarkExportSaved(const std::u16string& path, char16_t* checked, size_t units, char16_t* leaf) {
  setSaved(true);
  // `units` must be at least 1, since 0 would wrap; longer paths are cut to fit the terminator.
  const size_t n = std::min(path.size(), units - 1);
  std::copy(path.begin(), path.begin() + long(n), checked);
  checked[n] = 0;
  copyFilenameOnlyTo(leaf, path.c_str());
  setOutputWindowTitle(leaf);
  setScanStatusOutputSaved();
}
