/*
 * Works both factors out afresh from the stave size at each call.
 */
#include "records/PageScale.h"

#include "platform/Sprite.h"
#include "records/ScoreDocument.h"

namespace {
double g_pageUnit = 1.0;
}  // namespace

double mm0_1topix() {
  if (StaveSize > 0) g_pageUnit = 24.0 * screen_delta.y / StaveSize;
  return g_pageUnit;
}

// Also refreshes the kept factor.
double mm0_5topix() { return 5 * mm0_1topix(); }
