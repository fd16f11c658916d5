/*
 * Gathers the page store's own functions in one PageStoreHooks value and installs them in a single
 * call, so that the score document reaches them through hooks and not by direct calls.
 */
#include "pages/PageStoreProvider.h"

#include "document/PageStoreHooks.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "pages/StoreNewPage.h"

void ProvidePageStoreHooks() {
  PageStoreHooks provided;
  provided.setPTimeSig = ::setPTimeSig;
  provided.MakePageFolderName = ::MakePageFolderName;
  provided.MakePageFileName = ::MakePageFileName;
  provided.LoseEndNumbers = ::LoseEndNumbers;
  provided.updateScanned = ::updateScanned;
  provided.storeStaveData = ::storeStaveData;
  provided.storePageData = ::storePageData;
  provided.setDpi = ::setDpi;
  installPageStoreHooks(provided);
}
