/*
 * Shows how far a long operation has come while that operation occupies the main thread, so
 * drawing happens inside these calls and does not wait for the event loop. OpenProgressDialog
 * makes the window on its first call and only changes the texts of an open one.
 * UpdateProgressDialog moves the bar and redraws at once. progressControl is set by the initialise
 * event and cleared on closing, so it is usable only in between.
 */
#include "dialogs/ProgressDialog.h"

#include <string>

#include "dialogs/DialogFrame.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "platform/Paths.h"
#include "records/PageStoreState.h"

ControlRef progressControl = nullptr;

namespace {

constexpr int kLineItem = 1;
constexpr int kBarItem = 2;
constexpr int kDetailItem = 3;
constexpr int kNoteItem = 4;
constexpr int kLineEndUnits = 8;
constexpr int kTextUnits = 256;
// The windows breathe at most this often (in 60ths of a second) while the bar moves.
constexpr UInt32 kBreathTicks = 2;
UInt32 g_lastBreath = 0;

// The operation runs on the main thread: the window system is let in now and then, so that the
// windows are painted and the program does not look hung; nothing of the program runs meanwhile.
void Breathe() {
  // Stamped before the call, so time spent breathing counts towards the next interval.
  g_lastBreath = TickCount();
  host::LetWindowsBreathe();
}

std::u16string Message(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, kTextUnits);
  return text;
}

void SetLine(int item, const std::u16string& text) { UniSetDlgItemText(progressDlg, item, text.c_str()); }

std::u16string LeafOf(const char16_t* path) {
  // Takes what follows the last colon of a Mac path: "Disk:Scans:p1.tif" gives "p1.tif". A name
  // without a colon is returned whole.
  std::u16string p(path);
  size_t colon = p.find_last_of(u':');
  return colon == std::u16string::npos ? p : p.substr(colon + 1);
}

}  // namespace

namespace dlg {

void OpenProgressDialog(const char16_t* text, bool showFile, bool addNote, bool) {
  if (!InSafeThreadForGUI()) return;
  char16_t end[kLineEndUnits + 1];
  UniLoadString(nullptr, kProgressLineEnd, end, kLineEndUnits + 1);
  std::u16string line = std::u16string(text ? text : u"") + end;
  // A second open without a close keeps the window and its note; addNote has no effect then.
  if (!progressDlg) {
    std::u16string note = addNote ? Message(kProgressNote) : u"";
    host::ParamText16(note, u"", u"", u"");
    OpenProgressDlg();
    if (!progressDlg) return;
    // The note line became a static-text control that shows its text as given.
    SetLine(kNoteItem, note);
    SelectWindow(GetDialogWindow(progressDlg));
  }
  SetLine(kLineItem, line);
  if (showFile)
    SetLine(kDetailItem, Message(kProgressFileMessage) + LeafOf(scannedFile) + Message(kProgressFileEndMessage));
  Breathe();
}

void UpdateProgressDialog(int percent) {
  if (!progressDlg || !InSafeThreadForGUI()) return;
  WindowRef window = GetDialogWindow(progressDlg);
  // A hidden window is neither updated nor drawn, and the windows do not breathe.
  if (!IsWindowVisible(window)) return;
  SetControl32BitValue(progressControl, percent);
  SetPortDialogPort(progressDlg);
  DrawDialog(progressDlg);
  // The unsigned difference stays right when the tick count wraps round to 0.
  if (TickCount() - g_lastBreath >= kBreathTicks) Breathe();
}

void CloseProgressDialog() {
  if (!progressDlg || !InSafeThreadForGUI()) return;
  // The control goes with the dialog, so the pointer is dropped first.
  progressControl = nullptr;
  CloseModelessDialog(&progressDlg);
  Hourglass_Off();
}

}  // namespace dlg

void OpenProgressDlg() {
  if (!OpenModelessDialog(&progressDlg, kProgressDialog, ProgressDlgProc, DialogEvents::Progress)) return;
  // The update event is sent directly, so the window is painted before the operation starts.
  SendDialogWindowEvent(progressDlg, kEventWindowUpdate);
}

OSStatus ProgressDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!progressDlg || GetEventClass(event) != kEventClassWindow) return eventNotHandledErr;
  switch (GetEventKind(event)) {
    case kEventWindowInitialise: {
      CentreDialog(progressDlg);
      SetLine(kLineItem, u"");
      SetLine(kDetailItem, Message(kProgressWaitMessage));
      MakeStaticTextControls(progressDlg);
      progressControl = GetDlgItem(progressDlg, kBarItem);
      SetControl32BitMinimum(progressControl, 0);
      // The range matches UpdateProgressDialog's percent, which is stored as the control's value
      // without conversion.
      SetControl32BitMaximum(progressControl, 100);
      SetControl32BitValue(progressControl, 0);
      ShowWindow(GetDialogWindow(progressDlg));
      return noErr;
    }
    case kEventWindowUpdate:
      SetPortDialogPort(progressDlg);
      DrawDialog(progressDlg);
      DrawDialogBorder(progressDlg);
      return noErr;
    case kEventWindowActivated:
    case kEventWindowDeactivated:
      SetPortDialogPort(progressDlg);
      return noErr;
    default:
      return eventNotHandledErr;
  }
}
