/*
 * Binds the score window's functions to the hooks that stand for them, one set call per table
 * entry, with no test for null here.
 */
#include "document/ScoreWindowHooks.h"

// PlayingMIDI and StopMIDI have no entry in the table, so this call leaves both as they were.
void installScoreWindowHooks(const ScoreWindowHooks& provided) {
  // An entry added to the table also needs its line here: without it the code still compiles, but
  // the function supplied is dropped and the hook keeps its default.
  setSaved.set(provided.setSaved);
  SetupInstrumentButtons.set(provided.SetupInstrumentButtons);
  ScoreWindowUpdateNow.set(provided.ScoreWindowUpdateNow);
  ScoreWindowRedraw.set(provided.ScoreWindowRedraw);
  isstartstave.set(provided.isstartstave);
  isstartgroup.set(provided.isstartgroup);
  IsMemberOfGroup.set(provided.IsMemberOfGroup);
  staveChannelOfStave.set(provided.staveChannelOfStave);
  measureCurrentPage.set(provided.measureCurrentPage);
  findDrawnObject.set(provided.findDrawnObject);
  drawnObjectStave.set(provided.drawnObjectStave);
  clearDrawnObjects.set(provided.clearDrawnObjects);
  moveDrawnStaves.set(provided.moveDrawnStaves);
  movePageImageOffset.set(provided.movePageImageOffset);
  zoomToFitOn.set(provided.zoomToFitOn);
  performanceModeOn.set(provided.performanceModeOn);
  GetFitToWindowZoomFactor.set(provided.GetFitToWindowZoomFactor);
  SetAbsoluteZoomFactor.set(provided.SetAbsoluteZoomFactor);
  setOutputSize.set(provided.setOutputSize);
  ClearInOutput.set(provided.ClearInOutput);
  fillPageNum.set(provided.fillPageNum);
  setOutputWindowTitle.set(provided.setOutputWindowTitle);
  showScoreWindowsAfterLoad.set(provided.showScoreWindowsAfterLoad);
  updatePageIcons.set(provided.updatePageIcons);
  DisplayPageInScore.set(provided.DisplayPageInScore);
  ScoreWindowScanRemoved.set(provided.ScoreWindowScanRemoved);
}
