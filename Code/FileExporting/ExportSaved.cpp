/*
 * Records a finished export as saved; a path longer than the buffer is cut to leave room for its
 * terminating zero.
 */
#include "Code/FileExporting/ExportSaved.h"

#include <algorithm>

#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"

void MarkExportSaved(const char16_t* path, char16_t* checked, size_t units, char16_t* leaf) {
  setSaved(true);
  size_t n = 0;
  while (n + 1 < units && path[n] != 0) ++n;
  std::copy(path, path + n, checked);
  checked[n] = 0;
  copyFilenameOnlyTo(leaf, path);
  setOutputWindowTitle(leaf);
  setScanStatusOutputSaved();
}
