/*
 * Passes the functions in `provided` to the global hooks of the same names in one call, so the
 * shell has a single start-up step.
 */
#include "document/ShellHooks.h"

void installShellHooks(const ShellHooks& provided) {
  scoreHasUnsavedChanges.set(provided.scoreHasUnsavedChanges);
  FileSave.set(provided.FileSave);
  FileSaveAs.set(provided.FileSaveAs);
  DeleteScore.set(provided.DeleteScore);
  makeBackup.set(provided.makeBackup);
  setExportDefaultNames.set(provided.setExportDefaultNames);
  setSaveFormatScoreFile.set(provided.setSaveFormatScoreFile);
  copyFilenameOnlyTo.set(provided.copyFilenameOnlyTo);
}
