// The hooks still at their placeholders once the program has connected every provider it starts
// with: the list the debug build prints at start-up. It holds exactly the hooks whose providers
// are not built yet; a provider built later takes its hooks off this list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages/PageStoreProvider.h"
#include "platform/Hook.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace {

TEST(StartupHooks, OnlyHooksOfProvidersStillToComeWaitAtTheirPlaceholders) {
  HookGuard guard;
  guard.keepAll();
  // As the program starts: the window layer, the shell's hooks, the page store's, the windows'.
  StartWindowLayer();
  ConnectShellHooks();
  ProvidePageStoreHooks();
  ConnectWindowHooks();
  std::vector<std::string> waiting = HooksAtPlaceholders();
  std::sort(waiting.begin(), waiting.end());
  // Each line: "provider: hook", sorted. Their providers are still to be built: the view-pages
  // pane, the scanned-page window and scanning, the score editor and its input, the page-image
  // strip, printing, playback and the movie export, and the rebuilding of the score window's set
  // when the keypad layout changes. A hook listed twice has two registrations of one name.
  const std::vector<std::string> expected = {
      "dialogs: g_HNPSelectedStyle",
      "page list view: updateScanIcons",
      "scanned-page window: ScannedWindowView",
      "score window: ScoreWindowScanRemoved",
      "score window: UndoPointerHighlight",
      "score window: moveDrawnStaves",
      "score window: movePageImageOffset",
      "shell: RebuildScoreWindowSet",
  };
  EXPECT_EQ(waiting, expected);
}

}  // namespace
