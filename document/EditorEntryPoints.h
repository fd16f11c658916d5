// The score editor's operations that the score window, the keypad and the renderer reach through
// their hooks, gathered for the code that connects them at start-up (whose own hooks carry the
// same names).
#pragma once
#include <cstdint>

struct UndoSlot;

struct EditorEntryPoints {
  // Loads the edit block (document/EditBlock.h); `keepTemplates` as there.
  bool (*seteditBlock)(bool keepTemplates);
  // Makes entry `entry` of the multiple selection the edit block; false when there is none.
  bool (*loadSelectionEntry)(int entry);
  // The edit block's object (null when nothing is edited).
  const uint8_t* (*editBlockObject)();
  // The first and last selected note of the edited chord (all notes when all are selected).
  void (*selectedHeadRange)(int* first, int* last);
  bool (*editBlockOnTablature)();
  // A tie of `voice` stands between the edited chord and the chord before it.
  bool (*editBlockTiedBack)(int voice);
  // Ends editing with nothing selected.
  void (*resetEditBlock)();
  bool (*allNotesSelected)(const uint8_t* object);
  bool (*scoreSelectionExists)();
  bool (*updateSameTimeFlagsInPage)();
  // The undo slot's view: the edited row, the multiple selection, the chord notes, both scrolls
  // and the page; restoring reloads the edit block and redraws.
  void (*captureUndoView)(UndoSlot& slot);
  void (*restoreUndoView)(const UndoSlot& slot, bool pageChanged);
};
const EditorEntryPoints& editorEntryPoints();
