// Writing an export file in place of an earlier one without ever losing it: the bytes go to a
// temporary file beside the target ("NAME~part"), which is renamed over the target only when
// every byte was written and the file closed; on any failure the temporary file is removed and
// the earlier file stays as it was. And the marks a saved export leaves on the score.
#pragma once
#include <cstddef>
#include <string>

#include "platform/File.h"

class CReplacingFile {
 public:
  explicit CReplacingFile(const char16_t* target) : m_Target(target), m_Temporary(m_Target + u"~part") {}
  // Removes the temporary file when Commit was never reached.
  ~CReplacingFile();
  CReplacingFile(const CReplacingFile&) = delete;
  CReplacingFile& operator=(const CReplacingFile&) = delete;

  // Creates the temporary file; null (with message 661 when `report`) when it cannot be.
  File_Handle Open(bool report);
  // Flushes and closes the temporary file and, when `written` and the close succeeded, renames
  // it over the target. Otherwise removes it. True when the target now holds the new file.
  bool Commit(bool written);
  const std::u16string& Target() const { return m_Target; }

 private:
  std::u16string m_Target;
  std::u16string m_Temporary;
  File_Handle m_File = nullptr;
};

// The marks of a score saved in an export format: the score is saved, `checked` (of `units`
// 16-bit units) remembers the path for a later plain Save, `leaf` (of 256 units) gets its leaf
// name, which retitles the score window, and every page is marked saved.
void MarkExportSaved(const std::u16string& path, char16_t* checked, size_t units, char16_t* leaf);
