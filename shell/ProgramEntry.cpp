// The command line: `kantelo FILE...` hands the files to a Kantelo already running for this user
// (or opens them here once the event loop runs); `kantelo --script SCRIPT [FILE...]` runs the
// steps of SCRIPT inside the event loop, with the files arriving as for `kantelo FILE...`, and
// ends with the steps' result.
#include "shell/ProgramEntry.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "host/app/HostApp.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "reading/ReadingState.h"
#include "shell/Shell.h"
#include "shell/Dispatchers.h"
#include "shell/StepHooks.h"

namespace {

// The screen of runs without a display.
constexpr int kOffscreenWidth = 1280;
constexpr int kOffscreenHeight = 1024;

bool BarHasMenu(MenuID id) {
  for (MenuRef menu : host::MenuBarMenus())
    if (GetMenuID(menu) == id) return true;
  return false;
}

void RegisterScriptConditions() {
  host::script::RegisterCondition("started", [] { return g_AppInitialised; });
  host::script::RegisterCondition("open-queue-empty", [] { return g_NFilesToOpen == 0; });
  host::script::RegisterCondition("reading-finished", [] { return ReadingThread.load() == 0; });
  // At least one file (from the command line, another process, a drop or the recent files) has
  // gone through the open queue.
  host::script::RegisterCondition("files-received", [] { return !QueuedFiles().empty(); });
  // The score window's menu bar (167) is up, or the one with no document window in front (166).
  host::script::RegisterCondition("score-menu-bar", [] { return outputMenuOn != 0 && BarHasMenu(208); });
  host::script::RegisterCondition("start-menu-bar", [] { return outputMenuOn == 0 && BarHasMenu(205) && !BarHasMenu(208); });
  // The detail, rhythm-error and palette windows exist and stand where their records put them:
  // placing them again from their records moves none of them.
  // The detail, rhythm-error and palette windows stand where their preference records put them.
  host::script::RegisterCondition("tool-windows-placed", ToolWindowsStandAtTheirRecords);
}

}  // namespace

int KanteloMain(int argc, char** argv) {
  std::vector<std::string> files;
  std::string script;
  bool scripted = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--script" && i == 1) {
      scripted = true;
      if (i + 1 < argc) script = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "Usage: kantelo [FILE...]\n       kantelo --script SCRIPT [FILE...]\n");
      return 2;
    } else {
      std::error_code ec;
      files.push_back(std::filesystem::absolute(arg, ec).lexically_normal().string());
    }
  }
  if (scripted && script.empty()) {
    std::fprintf(stderr, "kantelo: --script needs a script file\n");
    return 2;
  }
  host::SetOffscreenScreenSize(kOffscreenWidth, kOffscreenHeight);
  host::EnsureApplication();
  StartWindowLayer();
  if (host::ae::DeliverToRunningInstance(kProgramSignature, files)) {
    if (!scripted) return 0;
    std::fprintf(stderr, "kantelo: another Kantelo of this user is running; the script was not run\n");
    return 1;
  }
  if (scripted) {
    RegisterScriptConditions();
    host::script::StartScriptInEventLoop(script);
  }
  int status = RunApplication();
  if (scripted && status == 0) status = host::script::ScriptExitStatus();
  return status;
}
