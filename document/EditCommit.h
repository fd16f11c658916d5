// Committing the edit block into the stave channels: replacing the object at the edit position,
// inserting next to it or deleting it, in its own stave or, for the objects of a whole system
// (barlines, time signatures, multirests and, with the Command key, key signatures), in every
// stave of the page. Each keeps the used length, the page starts, the drawn rows, the page-image
// boxes, the bar's order and same-time flags, the slur links, the stems and the pitches in step.
//
// A commit refuses a stale edit position: a row that is not in the drawn-object table, or whose
// object does not lie wholly inside its channel (or, when amending, is not `OrigBytes` long).
// Main thread only.
#pragma once
#include <cstdint>

// Message shown when a channel cannot grow for an edit.
constexpr int kMsgNoRoomForEdit = 434;
// The Command key's virtual key code.
constexpr int kCommandKey = 0x37;

void updateEditor(bool amend, bool applyVoice, bool storeUndo, bool relinkSlurs, bool thisStaveOnly);
void updateEditor_Main(bool amend, bool applyVoice, bool storeUndo, bool relinkSlurs, bool thisStaveOnly);
void updateEditorDel(bool storeUndo, bool relinkSlurs, bool reselect);

// The primitives of other staves (channel bytes, offset and channel of the object).
void EditorAmend(uint8_t* bytes, int32_t offset, int channel, int x0, int x1, int y0, int y1);
void EditorAdd(uint8_t* bytes, int32_t offset, int channel, int row, int x0, int x1, int y0, int y1, bool atSystemEnd);
void EditorDel(uint8_t* bytes, int32_t offset, int channel);

// The edits across all staves.
void updateEditorM(bool amend);
void updateEditorMDel();

// Sets the renderer's drawing origin from the score window's state.
void setEditorDrawingOrigin();
