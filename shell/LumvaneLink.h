// The program's side of the scanning helper Lumvane: the commands sent to it ('ACQU', 'SELE',
// 'QUIT'), starting it from the program's folder when it does not run, and which 'OKTS' answers
// are taken: only while an 'ACQU' sent is unanswered, and only from the Lumvane process that was
// started or found holding 'OKTS' when the 'ACQU' went out. Any other 'OKTS' gets a line in the
// scan log and nothing more.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/appleevents/AppleEvents.h"

constexpr int kMessageLumvaneNoMemory = 729;
constexpr int kMessageLumvaneNotStarted = 730;

// Sends `code` to Lumvane, starting it for 'ACQU' and 'SELE' when it does not run: 731 when it
// is missing or the event cannot be made (not for 'QUIT'), 729 when starting it failed for lack of
// memory, 730 for another failure. Returns 0.
int MessageLumvane(uint32_t code);
// Whether an 'OKTS' event comes as the answer to the 'ACQU' sent; true once (the answer is
// then no longer waited for).
bool TakeLumvaneAnswer(const AppleEvent* event);
// The Lumvane process the answer is waited from (0 when none is waited for).
int32_t LumvaneAnswerProcess();
// Forgets the 'ACQU' waited for (the start of each run of the program, and tests).
void ForgetLumvaneAnswer();
