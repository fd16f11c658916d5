// Numbered messages raised on the reading task. Alerts act only on the main thread, so a message
// reported on the task is kept here, in order, and the main thread shows them when the read ends.
#pragma once
#include <vector>

// Keeps message `number` for the main thread. Safe from any thread.
void KeepReadingMessage(int number);
// Takes every kept message, oldest first, and empties the list.
std::vector<int> TakeReadingMessages();
// On the main thread does nothing (the caller's own report has shown the message there);
// elsewhere keeps the message.
void KeepReadingMessageOffMainThread(int number);
// Shows message `number` at once on the main thread; elsewhere keeps it for the main thread.
void ReportReadingMessage(int number);
