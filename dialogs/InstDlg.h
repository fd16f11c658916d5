// The instruments dialog: a name for one stave from the instrument catalogue (groups, then the
// instruments of a group, in one of three languages) or typed, applied to the stave the set-up
// dialog chose (currInst), or to a new stave.
//
// Main thread only.
#pragma once
#include <string>

#include "host/controls/Lists.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "records/ScoreDocument.h"

// The 'DLOG' of the instruments dialog and its items.
constexpr int kInstDialog = 153;
constexpr DialogItemIndex kInstOK = 1, kInstCancel = 2, kInstGroupList = 5, kInstInstrumentList = 6,
                          kInstLangDefaultItem = 7, kInstLangGermanItem = 8, kInstLangItalianItem = 9,
                          kInstNameField = 11, kInstFrame = 13;
// The titles of item 1 for an existing and for a new stave; the separator of the new name.
constexpr int kInstChangeTitle = 374, kInstAddTitle = 375, kInstNameSpace = 615;

// The group shown in the instrument list.
inline int instGroup = 0;
// Who opened the instruments dialog: 0, the set-up dialog (the name is applied only then).
inline int instDlgCaller = 0;
// The name taken from the dialog.
inline char16_t newinstBuf[kStaveNameUnits] = {};

void OpenInstDlg();
OSStatus InstDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void InstDlgOK();
void InstDlgCancel(ControlRef root);

// Fills the group list with the nine groups of the current language (instLang) and the
// instrument list with group instGroup, and selects group row 0. `clear` empties them first.
void MakeInstDialog(DialogRef dialog, ListHandle groups, ListHandle instruments, bool clear);
// Fills the instrument list with the shown names of group instGroup of the current language.
void MakeInstDialog2(DialogRef dialog, ListHandle instruments);
// Applies `name` to stave currInst: renames it, or adds a new stave named `name` when currInst
// is the stave count less one.
void processInstDlgAction(const char16_t* name);

// The name a typed text gives: at most kStaveNameUnits - 1 units, every unit of code 31 or less
// taken out.
std::u16string cleanInstrumentName(const char16_t* text);
