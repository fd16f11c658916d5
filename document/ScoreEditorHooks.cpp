/*
 * Passes the score editor's function table to its hooks entry by entry, null ones included,
 * without testing them here.
 */
#include "document/ScoreEditorHooks.h"

void installScoreEditorHooks(const ScoreEditorHooks& provided) {
  captureUndoView.set(provided.captureUndoView);
  restoreUndoView.set(provided.restoreUndoView);
  reportBadTiming.set(provided.reportBadTiming);
  redrawRhythmErrorWindow.set(provided.redrawRhythmErrorWindow);
  ResetBadBars.set(provided.ResetBadBars);
  holdBadBars.set(provided.holdBadBars);
}
