#include "document/UndoRing.h"

#include <algorithm>

#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "records/ScoreDocument.h"
#include "host/core/Toolbox.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

namespace {

int32_t nextSlot(int32_t s) { return s + 1 >= kUndoSlots ? 0 : s + 1; }
int32_t previousSlot(int32_t s) { return s - 1 < 0 ? kUndoSlots - 1 : s - 1; }

int32_t storedSteps(int32_t position, int32_t first) {
  const int32_t d = position - first;
  return d < 0 ? d + kUndoSlots : d;
}

}  // namespace

void captureUndoViewDefault(UndoSlot& slot) {
  slot = UndoSlot{};
  slot.page = CurrentPage;
}

void undoFolderPath(char16_t* out) { MakeDadodOdavaFileName(out, u"Undo"); }

void undoSlotPath(int slot, char16_t* out) {
  char16_t folder[kProgramPathBuffer];
  char16_t hex[5];
  undoFolderPath(folder);
  HexIntToString(hex, slot);
  _Uni_sprintf(out, kProgramPathBuffer, u"%s:Undo%s", folder, hex);
}

void resetUndoBuffer() {
  Undo = UndoCounters{};
  currUndoStored = true;
  char16_t folder[kProgramPathBuffer];
  undoFolderPath(folder);
  File_WipeDirectory(folder);
}

bool updateUndoBuffer() {
  if (NumPages == 0) {
    resetUndoBuffer();
    return false;
  }
  // The new counters and slot record are worked out aside and take effect only once the
  // snapshot is on disc.
  UndoCounters next = Undo;
  bool nextStored = currUndoStored;
  if (next.stored == 0) {
    next.first = 0;
    next.position = 0;
    nextStored = false;
  }
  UndoSlot slot;
  captureUndoView(slot);

  char16_t folder[kProgramPathBuffer];
  undoFolderPath(folder);
  // The folder is made first: the free space of a folder that does not exist reads as none.
  if (!File_Exists(folder)) File_NewDir(folder);
  WarnWhenDiscIsLow(folder, kUndoLowDiscSpace + 1);
  char16_t path[kProgramPathBuffer];
  undoSlotPath(next.position, path);
  if (!SaveManscrptFile(path, true, kTransferNone, true, true, 0, false)) return false;

  undoSlots[next.position] = slot;
  next.position = nextSlot(next.position);
  if (next.position == next.first) next.first = nextSlot(next.first);
  next.stored = storedSteps(next.position, next.first);
  Undo = next;
  currUndoStored = nextStored;
  return true;
}

bool canUndo() { return Undo.stored != 0 && Undo.position != Undo.first; }

bool canRedo() {
  int32_t d = Undo.position - Undo.first + 1;
  if (d < 0) d += kUndoSlots;
  return Undo.stored != 0 && d < Undo.stored && Undo.first != Undo.position + 1 &&
         !(Undo.first == 0 && Undo.position == kUndoSlots - 1);
}

void undoUndoBuffer() {
  if (!canUndo()) {
    SysBeep(1);
    return;
  }
  if (!currUndoStored) {
    // The state on screen must be in the ring before it is left, or redo could not come back
    // to it; when it cannot be stored the undo does not happen.
    if (!updateUndoBuffer()) return;
    Undo.position = previousSlot(Undo.position);
    currUndoStored = true;
  }
  const int32_t before = Undo.position;
  Undo.position = previousSlot(Undo.position);
  if (!showUndoBufferPage(false)) Undo.position = before;
}

void redoUndoBuffer() {
  if (!canRedo()) {
    SysBeep(1);
    return;
  }
  const int32_t before = Undo.position;
  Undo.position = nextSlot(Undo.position);
  if (!showUndoBufferPage(true)) Undo.position = before;
}

bool showUndoBufferPage(bool afterRedo) {
  const int32_t viewSlot = afterRedo ? previousSlot(Undo.position) : Undo.position;
  char16_t path[kProgramPathBuffer];
  undoSlotPath(Undo.position, path);
  if (!LoadManscrptFile(path, true, true)) return false;

  const UndoSlot& slot = undoSlots[viewSlot];
  const int page = std::min(NumPages, slot.page);
  bool pageChanged = false;
  if (page != CurrentPage) pageChanged = DisplayPageInScore(page, false, false);
  restoreUndoView(slot, pageChanged);
  return true;
}
