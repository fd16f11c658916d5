// The find and replace dialog of the score editor (DLOG 190, items 191): the words to find and
// their replacement, the kinds of text to look at and to give the replaced texts, match case and
// whole words. Its buttons call the editor's find and replace; the search settings last the run.
//
// Main thread only.
#pragma once
#include <string>

#include "host/events/CarbonEvents.h"

constexpr int kFindReplaceDialog = 190;
constexpr int kFindReplaceItems = 191;
// The menus behind the two kind pop-ups, filled when the dialog opens.
constexpr int kFindKindMenu = 190;
constexpr int kReplaceKindMenu = 191;

// The kind index passed to the search for pop-up entry `entry` (1-18): any kind 0, the page
// kinds 12-17, the note kinds 2-10.
int FindKindIndex(int entry);

// The remembered settings.
struct FindReplaceDefaults {
  std::u16string find, replace;
  bool matchCase, wholeWords;
  int findStyle, replaceStyle;
};
FindReplaceDefaults FindReplaceDlgDefaults();
// Forgets them, as at the start of a run (the test suites' fresh start).
void ForgetFindReplaceDlgDefaults();

void OpenFindAndReplaceDlg();
OSStatus FindAndReplaceDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void FindandreplaceDlgCancel(ControlRef* rootControl);
