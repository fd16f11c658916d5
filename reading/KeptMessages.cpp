/*
 * A mutex guards one vector of numbers: a thread that may use the GUI reports at once, others
 * append, and taking swaps the vector out, leaving it empty without copying under the lock.
 */
#include "reading/KeptMessages.h"

#include <mutex>

#include "platform/Msgs.h"
#include "platform/NTThread.h"

namespace {
std::mutex g_keptLock;
std::vector<int> g_kept;
}  // namespace

void KeepReadingMessage(int number) {
  std::lock_guard<std::mutex> hold(g_keptLock);
  g_kept.push_back(number);
}

std::vector<int> TakeReadingMessages() {
  std::lock_guard<std::mutex> hold(g_keptLock);
  std::vector<int> out;
  out.swap(g_kept);
  return out;
}

void KeepReadingMessageOffMainThread(int number) {
  if (!InSafeThreadForGUI()) KeepReadingMessage(number);
}

void ReportReadingMessage(int number) {
  if (InSafeThreadForGUI())
    Msgs_Report(0, number);
  else
    KeepReadingMessage(number);
}
