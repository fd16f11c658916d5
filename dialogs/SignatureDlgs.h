// The key signature dialog (DLOG 154, items 144: flats or sharps and their number) and the time
// signature dialog (DLOG 149, items 143: seven common signatures and a free one) of the score
// editor. Both remember the last choice for the run and start from the signature at the edit
// position when there is one; OK creates the signature there and closes the dialog, an invalid
// number beeps and leaves the dialog open.
//
// Main thread only.
#pragma once
#include <string>

#include "host/events/CarbonEvents.h"

constexpr int kKeysigDialog = 154;
constexpr int kKeysigItems = 144;
constexpr int kTimesigDialog = 149;
constexpr int kTimesigItems = 143;
// The text both time-signature fields show before any signature was chosen.
constexpr int kMsgTimesigUnset = 647;

// The index CreateKeysig takes for `number` flats (sharps false) or sharps: 0 seven flats, 7 none,
// 14 seven sharps.
int KeysigIndex(bool sharps, int number);
// The numerator, beat code and symbol flag of time radio `item` 3-9 (false for another item).
bool TimesigRadio(int item, int* numerator, int* beatCode, bool* symbol);
// The beat code of a denominator 1, 2, 4 .. 128 (-1 for another number).
int TimesigBeatCode(int denominator);
// A field's text read as the dialogs read numbers: at most 4 units, as an unsigned decimal number
// (no digits read as 0; a leading minus wraps round to a large number).
unsigned long DialogNumber(const char16_t* text);

// The remembered choices (for tests and the next opening).
struct KeysigDefaults {
  int selection, number;
};
KeysigDefaults KeysigDlgDefaults();
struct TimesigDefaults {
  int selection;
  std::u16string top, bottom;
  bool set, invisible;
};
TimesigDefaults TimesigDlgDefaults();

void OpenKeysigDlg();
void OpenTimesigDlg();
OSStatus KeysigDlgProc(EventHandlerCallRef call, EventRef event, void* data);
OSStatus TimesigDlgProc(EventHandlerCallRef call, EventRef event, void* data);
bool KeysigDlgOK(int& numFlatsSharps, int& selection);
bool TimesigDlgOK(int& selection, char16_t* top, char16_t* bottom, bool& set, bool& invisible);
void KeysigDlgCancel(ControlRef rootControl);
void TimesigDlgCancel(ControlRef rootControl);
