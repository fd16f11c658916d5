// The shell's links to page reading: what the program connects at start-up is what the reading
// measures read with.
#include <gtest/gtest.h>

#include "assembly/SlurLinks.h"
#include "platform/Hook.h"
#include "reading/BigSymbols.h"
#include "shell/ReadingLinks.h"

namespace {

// The big-symbol template search of the program's reads keeps away from the engine's slurs and
// ties, as the page-reading measures' search does.
TEST(ReadingLinks, TheSymbolSearchSeesTheEnginesSlursAndTies) {
  HookGuard guard;
  guard.keepAll();
  const BigSymbolSlurTieQuery saved = g_BigSymbolSlurTie;
  g_BigSymbolSlurTie = nullptr;
  InstallReadingLinks();
  EXPECT_EQ(g_BigSymbolSlurTie, &EngineRectWithinSlurTie);
  g_BigSymbolSlurTie = saved;
}

}  // namespace
