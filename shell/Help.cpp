// The help menu, and handing documents and web addresses to the desktop's opener.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "host/core/Utf8.h"
#include "host/menus/Menus.h"
#include "platform/File.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"

extern char** environ;

namespace {

// Starts the program (found on PATH when the name has no '/') with the arguments, never through
// a shell. Returns the process id, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The opener's status: true when it ran and ended with 0.
bool RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = Spawn(program, args);
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Utf8(const char16_t* text) { return host::Utf16ToUtf8(std::u16string(text)); }

std::string PosixOf(const char16_t* path) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return posix;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = Spawn(program, args);
  if (pid < 0) return false;
  // The opener is not waited for here; its end is collected in the background.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void SetHelpMenu() {
  MenuRef help = nullptr;
  MenuItemIndex first = 0;
  if (HMGetHelpMenu(&help, &first) != noErr || !help) return;
  static const int kMessages[] = {421, 727, 1324, 1325, 1326, 1327};
  for (int i = 0; i < 6; i++) {
    char16_t text[257];
    Msgs_Lookup(kMessages[i], text, 257);
    UniAppendMenu(help, text, unsigned(kHelpCommandFirst + i));
  }
  UniAppendMenu(help, u"", 0);
  char16_t text[257];
  Msgs_Lookup(427, text, 257);
  UniAppendMenu(help, text, unsigned(kHelpCommandWeb));
}

bool OpenDocument(const char16_t* path) {
  // A document that cannot be located is not handed over.
  char posix[kPosixPathBytes];
  if (GetSemiPosixLocation(posix, path) != noErr || posix[0] != '/') return false;
  StartProgram("xdg-open", {posix});
  return true;
}

void OpenWebPage(const char16_t* url) {
  std::string address = Utf8(url);
  if (RunToEnd("xdg-open", {address})) return;
  if (WebBrowserFile[0] == 0) return;
  std::string browser = PosixOf(WebBrowserFile);
  if (browser.empty() || access(browser.c_str(), X_OK) != 0 || !StartProgram(browser, {address}))
    Msgs_Report(0, 578);
}

void OpenHTML(const char16_t* path) {
  char located[kPosixPathBytes];
  if (GetSemiPosixLocation(located, path) != noErr || located[0] != '/') return;
  const std::string posix = located;
  StartProgram("xdg-open", {"file://" + posix});
}
