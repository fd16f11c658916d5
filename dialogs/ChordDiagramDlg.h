// The chord diagram dialog of the score editor (DLOG 179, items 179): the chord name (root, type,
// bass) and the diagram (base fret; per string open, muted or the fret space pressed) of a guitar
// chord object, each with its show flag. The dialog draws the diagram in item 8 and edits it by
// clicks; OK packs everything back into the object.
//
// Main thread only.
#pragma once
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"
#include "records/ReadingRecords.h"

constexpr int kChordDiagramDialog = 179;
constexpr int kChordDiagramItems = 179;
// The menus behind the root, type and bass pop-ups, filled when the dialog opens.
constexpr int kChordRootMenu = 179;
constexpr int kChordTypeMenu = 180;
constexpr int kChordBassMenu = 181;
constexpr int kMsgChordRoots = 1040;  // 17 names
constexpr int kMsgChordTypes = 1057;  // 49 names

// The diagram's geometry, recomputed by every drawing.
extern int g_CDNStrings, g_CDNFrets;
extern double g_CDStringWidth, g_CDFretHeight, g_CDXpos, g_CDYpos;

// The dialog's working copy of the diagram.
extern guitarframe guitarFrame;

// The unit of the diagram for an item `height` pixels high (13 for 96).
double ChordDiagramUnit(int height);

namespace dlg {
// Opened by the editor on a chord diagram it has just added (a hook of the same name calls it).
void OpenChordDiagramDlg();
}  // namespace dlg
OSStatus ChordDiagramDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void ChordDiagramDlgOK(ControlRef* rootControl, ControlRef keybox, ControlRef typebox, ControlRef bassbox,
                       guitarframe* frame);
void ChordDiagramDlgCancel(ControlRef* rootControl);
void drawChordDiagram(WindowRef window, const guitarframe& frame, bool enabled);
void redrawChordDiagram(WindowRef window, WindowRef unused);
bool withinChordEditor(WindowRef window, WindowRef unused, int x, int y);
void handleChordEditorClick(WindowRef window, WindowRef unused, int x, int y, guitarframe& frame);
void setEnabledChordDiagramControls(WindowRef window);
