#include "host/core/Toolbox.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> g_beeps{0};
}  // namespace

OSErr Gestalt(OSType selector, long* response) {
  // The window layer draws themed dialog parts and text boxes itself, offering what the
  // theme-drawing services of version 1.1 offered.
  if (selector == FOUR_CHAR_CODE("appr")) {
    *response = 1;
    return noErr;
  }
  if (selector == FOUR_CHAR_CODE("apvr")) {
    *response = 0x0110;
    return noErr;
  }
  // The system version the program sees: 10.4, so text is drawn and measured through the
  // text box and the later toolbox calls are taken everywhere.
  // The menu layout: bit 1 says the application menu carries the preferences and quit items.
  if (selector == FOUR_CHAR_CODE("menu")) {
    *response = 2;
    return noErr;
  }
  if (selector == FOUR_CHAR_CODE("sysv")) {
    *response = 0x1040;
    return noErr;
  }
  return gestaltUndefSelectorErr;
}

void SysBeep(short) {
  g_beeps.fetch_add(1);
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

int SysBeepCount() { return g_beeps.load(); }
