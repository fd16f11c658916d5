/*
 * Puts the page-list view's functions into their hooks in one call, so that callers of a hook
 * reach the view without depending on it; `displayScanned` and `deleteTempData` are declared
 * beside these hooks but are not in the struct, so this call leaves them as they are.
 */
#include "document/PageListViewHooks.h"

void installPageListViewHooks(const PageListViewHooks& provided) {
  IsTempManscrpt.set(provided.IsTempManscrpt);
  UpdateViewPagesCurrentFilename.set(provided.UpdateViewPagesCurrentFilename);
  setScanStatusOutputSaved.set(provided.setScanStatusOutputSaved);
  GetCurrentFilenameFromScans.set(provided.GetCurrentFilenameFromScans);
  tidyPageListAfterLoad.set(provided.tidyPageListAfterLoad);
  updateSelPageIcons.set(provided.updateSelPageIcons);
  Viewpages_DeleteOldRemovedScans.set(provided.Viewpages_DeleteOldRemovedScans);
  SetViewPagesExtent.set(provided.SetViewPagesExtent);
  SortViewPages.set(provided.SortViewPages);
  Viewpages_ScrollToScan.set(provided.Viewpages_ScrollToScan);
  RefreshPageListDialog.set(provided.RefreshPageListDialog);
  Viewpages_ShowMessagesForPage.set(provided.Viewpages_ShowMessagesForPage);
  AutoSaveAndClose.set(provided.AutoSaveAndClose);
}
