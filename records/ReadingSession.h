// The reading task's session: everything the task reads of main-thread state, copied once by
// ReadManuscript on the main thread before the task starts.
//
// The main thread writes the session only while no read runs (ReadManuscript refuses while
// ReadingThread is set); the task only reads it. Page reading and score assembly take their
// decisions from here, never from the live preferences the preferences dialog may change while a
// page is read, and the page read keeps its own scale factors beside the main thread's own.
#pragma once
#include <cstdint>

struct ReadingSession {
  // The page read: its page-list entry and its resolution.
  int32_t page = -1;
  int32_t dpi = 300;
  // Image pixels of the page read to page units of 0.2 mm: 127 / dpi.
  double impixtomm0_2 = 127.0 / 300.0;
};

// The session of the current (or last) read.
inline ReadingSession readSession{};
