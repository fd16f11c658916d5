// The command line: `kantelo FILE...` hands the files to a Kantelo already running for this user
// (or opens them here once the event loop runs); `kantelo --script SCRIPT [FILE...]` runs the
// steps of SCRIPT inside the event loop, with the files arriving as for `kantelo FILE...`, and
// ends with the steps' result.
#include "shell/ProgramEntry.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/EditorState.h"
#include "document/OpenFiles.h"
#include "host/app/HostApp.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "reading/ReadingState.h"
#include "records/PageStoreState.h"
#include "records/ProgramVersion.h"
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
  host::script::RegisterCondition("reading", [] { return ReadingThread.load() != 0; });
  // The scanning helper Lumvane has ended (it runs for one command).
  host::script::RegisterCondition("helper-gone", [] { return !host::ae::IsSignatureRunning(FOUR_CHAR_CODE("OKTS")); });
  // An object built by a command waits for the click that places it.
  host::script::RegisterCondition("placing", [] { return placeobject; });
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
  // Waiting for pages to be read is pointless once the road has taken none: every file was
  // refused or no page had staves. The step then fails at once with the reasons.
  host::script::RegisterConditionFailure("pages-read", []() -> std::string {
    if (PagesNotTaken.empty() || g_NFilesToOpen != 0 || ReadingThread.load() != 0) return {};
    for (int i = 0; i < nScans; i++)
      if (ScanList[i].state == kScanReadIntoScore || (ScanList[i].flags & kScanMarkedForReading)) return {};
    std::string why = "no page was read into a score";
    for (const std::string& reason : PagesNotTaken) why += "\n  " + reason;
    return why;
  });
}

constexpr const char* kUsage =
    "Usage: kantelo [FILE...]\n"
    "       kantelo --script SCRIPT [FILE...]\n"
    "       kantelo --help | --version\n"
    "\n"
    "Opens page images (TIFF, BMP, PICT, PDF) and score files. When a Kantelo of this user is\n"
    "already running, the files are handed to it.\n"
    "\n"
    "  --script SCRIPT  run the steps of SCRIPT in place of a person (offscreen when there is no\n"
    "                   display) and end with their result: 0 when every step succeeded\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the program's version and exit\n"
    "\n"
    "Script steps, one per line ('#' starts a comment; docs/scripting.md describes each):\n"
    "  menu-command N, key [cmd+][shift+][opt+][ctrl+]KEY, click-item N, type-item N TEXT,\n"
    "  answer-file PATH [kind K] | cancel, answer-alert N, wait CONDITION [timeout S],\n"
    "  wait-window TITLE [timeout S], save-picture TITLE|front|screen PNG,\n"
    "  check-pixel TITLE|front X Y RRGGBB, sleep S, quit\n";

bool g_scriptedRun = false;

}  // namespace

bool ScriptedRun() { return g_scriptedRun; }

int KanteloMain(int argc, char** argv) {
  std::vector<std::string> files;
  std::string script;
  bool scripted = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("Kantelo %s\n", ProgramVersion());
      return 0;
    } else if (arg == "--script" && i == 1) {
      scripted = true;
      if (i + 1 < argc) script = argv[++i];
    } else if (arg == "--script") {
      std::fprintf(stderr, "kantelo: --script must come first, before the files\n%s", kUsage);
      return 2;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "kantelo: unknown option '%s'\n%s", arg.c_str(), kUsage);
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
  // Without a display nobody could see or end the program: only a script may run it there.
  if (!scripted && host::IsOffscreen()) {
    std::fprintf(stderr,
                 "kantelo: there is no display to show Kantelo on (DISPLAY and WAYLAND_DISPLAY are not set);\n"
                 "run it on a desktop, or give --script SCRIPT to run steps without a display\n");
    return 2;
  }
  g_scriptedRun = scripted;
  if (scripted) {
    RegisterScriptConditions();
    host::script::StartScriptInEventLoop(script);
  }
  int status = RunApplication();
  if (scripted && status == 0) status = host::script::ScriptExitStatus();
  return status;
}
