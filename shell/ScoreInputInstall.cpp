// Connects the score window's pointer tracking, presses and keys to the hooks the window, the
// dispatcher, the keypad and the menu commands call.
#include "document/KeypadEdits.h"
#include "platform/Gfx.h"
#include "render/PageRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Keypad.h"
#include "shell/ScoreDrags.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "shell/ScoreInputInternal.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace scoreinput {

void setKeypadVoice(int voice) { SetQnzPalVoice(voice); }
int keypadCommand(int grid, int index) { return QnzGridCell(grid, index).image; }
void clearKeypadButtons() { ClearQnzButts(); }

}  // namespace scoreinput

void InstallScoreInput() {
  ::updateOutImage.set(scoreinput::updateOutImage);
  ::outputClicked.set(scoreinput::outputClicked);
  ::outputKey.set([](int key) { scoreinput::outputKey(key); });
  ::DoQnzEdit.set(scoreinput::DoQnzEdit);
  ::AdjustNotesStaff.set([](int direction) { notecommands::AdjustNotesStaff(direction); });
  ::ToggleNotesVisibility.set([](int) { notecommands::ToggleNotesVisibility(); });
  // The pointer shapes of the four keypad voices.
  ::SetVoicePointer.set([](int voice) {
    static GFX_Pointer* const shapes[4] = {&ptr_adjust, &ptr_adjust2, &ptr_adjust3, &ptr_adjust4};
    if (voice >= 0 && voice <= 3) GFX_SetPtr(*shapes[voice]);
  });
  // The drags a press starts and the performance-mode page keys.
  InstallScoreDrags();
  scoreinput::RegisterScoreScripting();
}
