/*
 * Puts page reading's functions into their hooks in one call; until then callers get the
 * placeholders, which prepare no image and report no pages with warnings.
 */
#include "document/PageReadingHooks.h"

void installPageReadingHooks(const PageReadingHooks& provided) {
  autoReadPages.set(provided.autoReadPages);
  CurrentReadPage.set(provided.CurrentReadPage);
  DodgyPagesScanRemoved.set(provided.DodgyPagesScanRemoved);
  ClearDodgyPages.set(provided.ClearDodgyPages);
  DodgyPageCount.set(provided.DodgyPageCount);
  DodgyPageAt.set(provided.DodgyPageAt);
  makewhiteborder.set(provided.makewhiteborder);
  GetImagePtr.set(provided.GetImagePtr);
  PreProcessImage.set(provided.PreProcessImage);
}
