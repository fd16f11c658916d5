/*
 * Lets the user pick staves and an interval, then moves those staves as one undo step. Initialise
 * sets the controls from the four default variables; OK passes the same variables to
 * TransposeDlgOK, which reads the controls back into them and does the work. The undo counters are
 * copied before a step is stored, so that PutBack can restore score and counters if a stave fails
 * midway. TransposeDlgCancel closes the dialog both on cancelling and after success.
 */
#include "dialogs/TransposeDlg.h"

#include <string>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/Transposer.h"
#include "dialogs/DialogFrame.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/NiffWriterError.h"
#include "document/NotePitch.h"
#include "document/UndoRing.h"
#include "host/core/CoreFoundation.h"
#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "records/ScoreDocument.h"

int defaultDirection = 6, defaultDiatonic = 7, defaultChromatic = 1;
bool defaultTransposeKeySigs = true;

namespace {

constexpr int kOK = 1, kCancel = 2, kStaffBox = 3, kChromaticBox = 4, kDiatonicBox = 5, kUp = 6, kDown = 7,
              kKeySigs = 8;
// The platform layer's small dialog font.
constexpr int kSmallFont = 3;
constexpr int kNameUnits = 256;

ControlRef rootControl = nullptr;
// diatonicbox holds the interval number and chromaticbox the quality.
ControlRef staffbox = nullptr, diatonicbox = nullptr, chromaticbox = nullptr;

std::u16string Message(int number) {
  char16_t text[kNameUnits] = {};
  UniLoadString(nullptr, number, text, kNameUnits);
  return text;
}

// This call takes the text literally, so characters in an instrument name that AppendMenu would
// read as commands stay plain text.
void AppendItem(MenuRef menu, const std::u16string& text) {
  CFStringRef cf =
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()), CFIndex(text.size()));
  AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
  CFRelease(cf);
}

// Entry 1 all staves; entry k + 1 stave channel k by its instrument name or its number.
void FillStaveMenu(int channels) {
  MenuRef menu = GetMenuHandle(kTransposeStaveMenu);
  if (!menu) {
    menu = NewMenu(kTransposeStaveMenu, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  AppendItem(menu, Message(kMsgAllStaves));
  // Channel 0 gets no entry. With 4 channels the menu holds "all staves" and channels 1 to 3, so
  // its length equals `channels`, which Initialise sets as the pop-up's maximum.
  for (int k = 1; k < channels; ++k) {
    if (StaveInstrument[k][0] != 0) {
      AppendItem(menu, std::u16string(StaveInstrument[k], std::char_traits<char16_t>::length(StaveInstrument[k])));
    } else {
      // Decimal digits are plain ASCII, so copying them char by char into UTF-16 units is exact.
      const std::string number = std::to_string(k);
      AppendItem(menu, Message(kMsgStave) + u" " + std::u16string(number.begin(), number.end()));
    }
  }
}

// Sets both radio buttons each time, so one is on and the other off; TransposeDlgOK relies on this
// when it asks about kDown alone.
void CheckDirection(int item) {
  CheckButton(transposeDlg, kUp, item == kUp);
  CheckButton(transposeDlg, kDown, item == kDown);
}

void Initialise() {
  rootControl = SetEditTextControls(transposeDlg, SInt16(kTransposeDialog));
  staffbox = GetDlgItem(transposeDlg, kStaffBox);
  diatonicbox = GetDlgItem(transposeDlg, kDiatonicBox);
  chromaticbox = GetDlgItem(transposeDlg, kChromaticBox);
  for (int item : {kUp, kDown, kKeySigs, kStaffBox, kDiatonicBox, kChromaticBox})
    SetControlFont(transposeDlg, item, kSmallFont, 0);

  const int n = KTStaveChannelsInUse();
  FillStaveMenu(n);
  // Setting the maximum makes the pop-up take the menu's entries again.
  SetControl32BitMaximum(staffbox, n);
  const bool selected = editstave >= 0 && editrectn >= 0;
  // Channel k sits at entry k + 1. Without a selection the pop-up starts at entry 2, the first
  // stave, not at "all staves".
  SetControl32BitValue(staffbox, selected ? buttstave[editstave] + 1 : 2);

  // The variables count from 0 and the pop-ups from 1: the octave, 7, is entry 8. TransposeDlgOK
  // takes the 1 off again.
  SetControl32BitValue(diatonicbox, defaultDiatonic + 1);
  SetControl32BitValue(chromaticbox, defaultChromatic + 1);
  CheckDirection(defaultDirection);
  CheckButton(transposeDlg, kKeySigs, defaultTransposeKeySigs);
  ShowWindow(GetDialogWindow(transposeDlg));
  CentreDialog(transposeDlg);
}

void OK() {
  if (TransposeDlgOK(defaultDirection, defaultDiatonic, defaultChromatic, defaultTransposeKeySigs, false))
    TransposeDlgCancel(rootControl);
}

void Cancel() { TransposeDlgCancel(rootControl); }

// Puts the score back from the undo step stored before the transposition began, and the ring as
// it was before that step.
void PutBack(const UndoCounters& ring, bool stored) {
  // Steps back one slot round the ring; adding kUndoSlots first keeps position 0 from going
  // negative, so it becomes kUndoSlots - 1.
  Undo.position = (Undo.position + kUndoSlots - 1) % kUndoSlots;
  showUndoBufferPage(false);
  // Comes after the page is shown, so the saved counters replace the position altered above.
  Undo = ring;
  currUndoStored = stored;
  editorView().redrawWhole();
}

}  // namespace

void OpenTransposeDlg() {
  OpenModelessDialog(&transposeDlg, kTransposeDialog, TransposeDlgProc, DialogEvents::Standard);
}

// The references are written before the staves are checked, so a choice that is then refused or
// fails is still remembered for the next opening. With no dialog open they are left untouched.
bool TransposeDlgOK(int& direction, int& number, int& quality, bool& keySigs, bool checkOnly) {
  if (!transposeDlg) return false;
  const int v = int(GetControl32BitValue(GetDlgItem(transposeDlg, kStaffBox)));
  const bool down = IsDlgButtonChecked(transposeDlg, kDown);
  direction = down ? kDown : kUp;
  number = int(GetControl32BitValue(GetDlgItem(transposeDlg, kDiatonicBox))) - 1;
  quality = int(GetControl32BitValue(GetDlgItem(transposeDlg, kChromaticBox))) - 1;
  keySigs = IsDlgButtonChecked(transposeDlg, kKeySigs);
  if (checkOnly) return true;

  // Stave s is stave channel s + 1. The whole range is checked before anything changes: the
  // score's staves may have changed while the dialog was open.
  const int n = KTStaveChannelsInUse();
  // With n = 4, entry 1 gives staves 0 to 2, and entry 3 gives stave 1 alone, which is channel 2.
  const int first = v == 1 ? 0 : v - 2;
  const int last = v == 1 ? n - 2 : v - 2;
  // With n = 4, entry 5 would be stave 3 on channel 4, past the last channel, and is refused; an
  // entry of 0 gives a negative stave and is refused too.
  if (first < 0 || (v != 1 && last + 1 >= n)) {
    SysBeep(1);
    return false;
  }

  // One undo step for the whole transposition; without it the score could not be put back.
  const UndoCounters ring = Undo;
  // Both copies have to be taken before updateUndoBuffer, as PutBack returns to the state before
  // that step.
  const bool stored = currUndoStored;
  if (!updateUndoBuffer()) {
    SysBeep(1);
    return false;
  }
  // The interval is the same for all chosen staves, so it is worked out once, ahead of the loop.
  const CInterval interval =
      TranspositionInterval(down, number, calcSemitoneShiftForTransposition(false, number, quality));
  try {
    for (int s = first; s <= last; ++s) {
      const int channel = s + 1;
      if (TabStave[channel]) continue;
      DoKTTranspose(down, keySigs, s, number, quality);
      // A stave without manuscript data has already had the editor's transposition; only the
      // second pass is skipped.
      if (!manuscriptArea[channel] || manuscriptPtr[channel] <= 0) continue;
      // Notes and key signatures are as the editor left them; chord symbols and diagrams follow.
      CTransposer transposer(interval);
      transposer.SetFirstBlock(manuscriptArea[channel], channel);
      transposer.TransposePart(true);
    }
  } catch (const CNiffWriterError&) {
    // Staves earlier in the loop may already have moved, so the whole score goes back, not just
    // the stave that failed.
    PutBack(ring, stored);
    Msgs_Report(0, kMsgTransposeDamaged);
    return false;
  }
  // Reached only on success; after a failure PutBack restores the saved value instead.
  currUndoStored = false;
  editorView().redrawWhole();
  return true;
}

void TransposeDlgCancel(ControlRef) {
  // A second call finds no dialog and does nothing.
  if (!transposeDlg) return;
  rootControl = nullptr;
  staffbox = diatonicbox = chromaticbox = nullptr;
  CloseModelessDialog(&transposeDlg);
}

OSStatus TransposeDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!transposeDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose: Cancel(); return noErr;
      default: return CommonDialogEvent(transposeDlg, event, OK, Cancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const DialogItemIndex item = DialogItemHit(transposeDlg, event);
    if (item == 0) return eventNotHandledErr;
    switch (item) {
      case kOK: OK(); break;
      case kCancel: Cancel(); break;
      case kUp:
      case kDown: CheckDirection(item); break;
      case kKeySigs: CheckButton(transposeDlg, kKeySigs, !IsDlgButtonChecked(transposeDlg, kKeySigs)); break;
      default: break;
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(transposeDlg, event, OK, Cancel);
  return eventNotHandledErr;
}
