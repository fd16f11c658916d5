/*
 * Fills the hooks of namespace pagestore from one struct, so the score document can call up into
 * the page store; a member added to the struct needs its `set` line here.
 */
#include "document/PageStoreHooks.h"

void installPageStoreHooks(const PageStoreHooks& provided) {
  pagestore::setPTimeSig.set(provided.setPTimeSig);
  pagestore::MakePageFolderName.set(provided.MakePageFolderName);
  pagestore::MakePageFileName.set(provided.MakePageFileName);
  pagestore::LoseEndNumbers.set(provided.LoseEndNumbers);
  pagestore::updateScanned.set(provided.updateScanned);
  pagestore::storeStaveData.set(provided.storeStaveData);
  pagestore::storePageData.set(provided.storePageData);
  pagestore::setDpi.set(provided.setDpi);
}
