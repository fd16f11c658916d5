/*
 * Routes the shell's numbers to the score editor's object dialogs. Opening uses a switch over
 * command numbers, while the open test and the event hand-off share one table keyed by
 * EditorObjectDialog.
 */
#include "dialogs/EditorObjectDlgs.h"

#include "dialogs/ChordDiagramDlg.h"
#include "dialogs/ClefSymbolDlgs.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/FindReplaceDlg.h"
#include "dialogs/NoteGroupDlgs.h"
#include "dialogs/SignatureDlgs.h"
#include "dialogs/TextEditDlg.h"

// These are command numbers, not EditorObjectDialog values: 4 opens the key signature here, but is
// the multi-bar rest in the table below.
bool OpenEditorObjectDialog(int which) {
  switch (which) {
    case 0: OpenClefDlg(); return true;
    case 1: OpenSymbolDlg(); return true;
    case 2: OpenTimesigDlg(); return true;
    case 3: OpenTupletDlg(); return true;
    case 4: OpenKeysigDlg(); return true;
    case 5: OpenMultirestDlg(); return true;
    default: return false;
  }
}

namespace {

struct Entry {
  int dialog;
  DialogRef* global;
  OSStatus (*proc)(EventHandlerCallRef, EventRef, void*);
};

// The table stores the address of each dialog global, so it stays right as dialogs open and close.
// A number without an entry, such as 2, gives null.
const Entry* Find(int dialog) {
  static const Entry kEntries[] = {
      {kEditorKeysigDlg, &keysigDlg, KeysigDlgProc},
      {kEditorTupletDlg, &tupletDlg, TupletDlgProc},
      {kEditorMultirestDlg, &mrestDlg, MultirestDlgProc},
      {kEditorFingeringDlg, &fingeringDlg, FingeringDlgProc},
      {kEditorTextEditDlg, &texteditDlg, TextEditDlgProc},
      {kEditorChordDiagramDlg, &chorddiagramDlg, ChordDiagramDlgProc},
      {kEditorFindAndReplaceDlg, &findandreplaceDlg, FindAndReplaceDlgProc},
      {kEditorTimesigDlg, &timesigDlg, TimesigDlgProc},
      {kEditorClefDlg, &clefDlg, ClefDlgProc},
      {kEditorSymbolDlg, &symbolDlg, SymbolDlgProc},
  };
  for (const Entry& e : kEntries)
    if (e.dialog == dialog) return &e;
  return nullptr;
}

}  // namespace

bool EditorObjectDialogOpen(int dialog) {
  const Entry* e = Find(dialog);
  return e && *e->global != nullptr;
}

// The open test comes first, so a closed dialog's procedure is never called from here.
OSStatus EditorObjectDialogProc(int dialog, EventRef event) {
  const Entry* e = Find(dialog);
  if (!e || !*e->global) return eventNotHandledErr;
  return e->proc(nullptr, event, nullptr);
}
