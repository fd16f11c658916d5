// The frame around the score renderer in the score window: the title, the window's size and
// extent, the page fields of the button bar, the shading of the page-dependent commands, page
// changes (with a deferred refresh while the page buttons are clicked quickly), the pointer over
// the window and the clearing of temporary page data.
//
// The score document and the page store reach these through their hooks
// (document/ScoreWindowHooks.h, shell/StepHooks.h), which InstallScoreFrame connects. Main thread
// only.
#pragma once
#include <cstdint>

#include "Code/FileExporting/AudioExport.h"
#include "document/EditorState.h"
#include "platform/Hook.h"
#include "platform/Paths.h"

// The last paths of the Ogg Vorbis and AIFF exports (qtmPath, aiffPath) live with the audio
// export (Code/FileExporting/AudioExport.h), the MIDI writer's with it (midiPath,
// Code/FileExporting/MIDIFile.h).

// The pointer left the score window for another window (or an object is being placed on a
// stave); whether it is inside it, and whether an object is being placed, are editor state
// (document/EditorState.h).
inline bool outputMOpened = false;
// The stave an object is placed on, whether it is pasted as a block and the keypad voice it goes
// into are editor state (document/EditorState.h).
// A menu is open; the pointer shape of the object under the pointer (null none).
inline bool menuopen = false;
inline void* selrectcursor = nullptr;

// Quick page changes: the deferred refresh is pending, the tick of the last page click, the
// auto-repeat speed preference and the delays derived from it.
inline bool PageHOn = false;
inline uint32_t PageTime = 0;
inline int32_t AutoRepeatSpeed = 0, ARdelay = 32, ARrate = 15;

// What the frame calls in the page-image pane, the page list and the editor.
// Undoes the pointer highlight of the page-image pane in the score window (`redrawBand`: also
// redraw the stave's band without its highlight).
inline Hook<void(bool redrawBand)> UndoPointerHighlight{HookProvider::ScoreWindow, "UndoPointerHighlight",
                                                        [](bool) {}};
// The pointer shapes of the four keypad voices.
inline Hook<void(int voice)> SetVoicePointer{HookProvider::ScoreEditor, "SetVoicePointer", [](int) {}};

namespace scoreframe {

void setOutputWindowTitle(const char16_t* path);
void setSaved(bool saved);
void openOutput();
void setOutputSize(bool show);
void fillPageNum();
void fillPageNum2();
void updatePageIcons();
bool DisplayPageInScore(int page, bool backupFlag, bool openWindow);
// The deferred page refresh, claimed on the null event for any window and icon (event_ANY,
// event_ANYI) while `PageHOn`; it releases that claim once it has refreshed.
bool PageHandler(int32_t* pollblock, void* data);
void setOutputPtr();
void enterOutput();
void leaveOutput();
bool OutputHandler(int32_t* pollblock, void* data);
void deleteTempData();

// The title text setOutputWindowTitle gives for `path` (for the window and the tests).
std::u16string OutputWindowTitle(const char16_t* path);

}  // namespace scoreframe

// Connects the score document's and the page store's hooks to the frame and the score window's
// handlers. Called once at start-up, after the renderer started.
void InstallScoreFrame();
