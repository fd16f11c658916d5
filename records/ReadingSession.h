// The reading task's session: everything the task reads of main-thread state, taken once by
// ReadManuscript on the main thread before the task starts.
//
// The main thread writes the session only while no read runs (ReadManuscript refuses while
// ReadingThread is set) and the task only reads it, so the preferences dialog may change any
// preference while a page is read: page reading and score assembly take their decisions from the
// session, never from the live preferences. The one write of the task: when the text step cannot
// get its store it switches text reading off in the session (ReadText and settings.readText) and
// posts the same change of the preference to the main thread. The page read keeps its own scale factors here,
// apart from the main thread's own (`impixtomm0_2` of the page being laid out).
#pragma once
#include <cstdint>

#include "platform/Choices.h"
#include "records/PageStoreState.h"

// The reading preferences the shell keeps beside the ones of platform/Choices.h.
struct ReadingSettings {
  bool readText = false;              // text reading on
  bool readArticulation = false;      // articulation reading on
  bool autoPageMargins = true;        // automatic page margins for the score
  bool showAccuracyWarning = true;
  bool showHandwrittenWarning = true;
  bool showDottedStavesWarning = true;
  bool handwritingStylesAutomatic = false;
};

struct ReadingSession {
  // The page read: its page-list entry when the read began (ReadingPage follows later sorts of
  // the list on the main thread), a copy of that entry, and the score's page count then.
  int32_t page = -1;
  ScanListEntry entry{};
  int32_t numPages = 0;
  // The page's scale factors: its resolution, and image pixels to page units of 0.2 mm (127 /
  // dpi).
  int32_t dpi = 300;
  double impixtomm0_2 = 127.0 / 300.0;
  // The shell's reading preferences.
  ReadingSettings settings{};
  // The preferences of platform/Choices.h that page reading and score assembly consult.
  uint8_t AdvancedCorrection = 0;
  uint8_t BracketTuplets = 0;
  uint8_t OneVoice = 0;
  uint8_t ReadSlursTies = 0;
  int32_t Accuracy = 0;
  uint8_t ReadCrossStaffNotes = 0;
  uint8_t UseVendrelForMultiRests = 0;
  uint8_t UseVendrelKeysigs = 0;
  uint8_t UseVendrelForPercussionStaves = 0;
  uint8_t ReadText = 0;
  uint8_t ReadTextType[16] = {};
  uint8_t ReadArticulation = 0;
  uint8_t ReadSmallNotes = 0;
};

// Copies the preferences of platform/Choices.h as they stand now into `s` (main thread).
inline void TakeReadingPreferences(ReadingSession& s) {
  s.AdvancedCorrection = ::AdvancedCorrection;
  s.BracketTuplets = ::BracketTuplets;
  s.OneVoice = ::OneVoice;
  s.ReadSlursTies = ::ReadSlursTies;
  s.Accuracy = ::Accuracy;
  s.ReadCrossStaffNotes = ::g_ReadCrossStaffNotes;
  s.UseVendrelForMultiRests = ::g_UseVendrelForMultiRests;
  s.UseVendrelKeysigs = ::g_UseVendrelKeysigs;
  s.UseVendrelForPercussionStaves = ::g_UseVendrelForPercussionStaves;
  s.ReadText = ::ReadText;
  for (int i = 0; i < 16; ++i) s.ReadTextType[i] = ::ReadTextType[i];
  s.ReadArticulation = ::ReadArticulation;
  s.ReadSmallNotes = ::ReadSmallNotes;
}

// A session holding the preferences' starting values (they are constants until the shell loads
// the stored ones), for the tools and tests that run steps of a read without ReadManuscript.
inline ReadingSession StartingReadingSession() {
  ReadingSession s;
  TakeReadingPreferences(s);
  return s;
}

// The session of the current (or last) read.
inline ReadingSession readSession = StartingReadingSession();
