// The score editor's state: the edit block and the templates it points at, where the edited
// object lies on the page (its row of the drawn-object table, its boxes in the score and on the
// page image), the selection (single, multiple, notes of a chord), where a new object goes, the
// keypad's choices and the cutting block. The editor sets it, the renderer draws from it (the
// edited object in its highlight colour, the selection box, the rubber band) and the score
// window reads it (the pointer over the window, over an instrument button, placing).
//
// Main thread only.
#pragma once
#include <cstdint>

// ---- the edit block ----
// The bytes of the object being edited: always one of the eight templates
// (document/StaveChannel.h), the one of the object's class.
inline uint8_t* editBlock = nullptr;
// Class (0-7) of the object last loaded into the edit block.
inline int32_t editMode = 0;
// Length of the stored object the edit block replaces; 0 when the edit block is a new object.
inline int32_t OrigBytes = 0;
// The caret lies before the first object of its stave: a new object goes in front of the
// object at `editrectn` instead of after it.
inline bool InsertBefore = false;
// Spare buffers as large as the text template, for operations that keep the edit block aside.
constexpr int32_t kEditBufferBytes = 3 + 0xFFFF;
inline uint8_t editBuf[kEditBufferBytes] = {};
inline uint8_t editBuf2[kEditBufferBytes] = {};

// ---- position and selection ----
// The object selected for editing: its drawn-object row (-1 none); the row under the pointer
// (-1 none); the multiple selection: `nedmults` drawn-object rows in `editmultn` (-1 = an entry
// an edit removed).
constexpr int kMultipleSelectionEntries = 1024;
inline int32_t editrectn = -1, nedmults = 0;
inline int32_t selrectn = -1;
inline int16_t editmultn[kMultipleSelectionEntries] = {};
// Drawn stave of the edited object (-2: outside the staves); the note line under the caret
// inside a chord (-1 after every load).
inline int32_t editstave = -1;
inline int32_t currNLine = -1;
// Chord-note selection: entry i is non-zero when note i of the selected chord is selected.
inline uint8_t selectedNote[32] = {};
// The box of the object under the pointer (document units, y downward).
inline int32_t crectx1 = 0, crecty1 = 0, crectx2 = 0, crecty2 = 0;
// The caret's window x used for the page image.
inline int32_t irectx1 = 0;
// The rest of the box of the object under the pointer at the image strip's scale (document
// units; -1 until the pointer tracking sets it).
inline int32_t irecty1 = -1, irectx2 = -1, irecty2 = -1;
// The palette index a page image is drawn in (its cream, the colour the reading band greys): the
// marks of an object in the strip and the detail window turn it into a cursor colour.
inline int32_t spritecol = 12;
// The point of the page image the strip above the score centres on (image pixels from the
// document's top-left corner); -1 when the pointer tracking has chosen none.
inline int32_t outimageDispx = -1, outimageDispy = -1;
// The frame of the object selected for editing (document units).
inline int32_t editcrectx1 = 0, editcrecty1 = 0, editcrectx2 = 0, editcrecty2 = 0;
// Highlight box of the edit position in the score (document units) and on the page image
// (screen units); the edit point on the page image (image pixels).
inline int32_t hloutputx1 = 0, hloutputx2 = 0, hloutputy1 = 0, hloutputy2 = 0;
inline int32_t hlimagex1 = 0, hlimagex2 = 0, hlimagey1 = 0, hlimagey2 = 0;
inline int32_t edimagex = 0, edimagey = 0;
// The caret's x in page-image pixels, to find the insertion point in other staves.
inline int32_t placeposx = 0;
// The page-image box the committed object receives.
inline int32_t pagedatax1 = 0, pagedatax2 = 0, pagedatay1 = 0, pagedatay2 = 0;
// The stave line (or string) of the chord note last clicked.
inline int32_t DragClickLine = 0;

// ---- placing new objects ----
// An object waits to be placed by a click; the caret's stave when placing began; the object
// placed comes from the cutting block; the object just built may replace the selection in place.
inline bool placeobject = false;
inline int32_t placestave = -1;
inline bool g_PastingObject = false;
inline bool g_QuickEdit = false;
// The pop-up menu item under the pointer; the active caret of the score window.
inline int32_t menuicon = 0;
inline int32_t currentcaret = -1;
// Changing, adding or deleting a clef or key signature re-spells the following notes so that
// they keep their pitches.
inline bool g_MaintainNotePitches = false;
// An undo step must be stored before the next change.
inline bool g_UndoStorageRequired = false;

// ---- the note-entry keypad ----
// The voice (0-3) new notes, rests and groups take; the place-object request.
inline int32_t QnzVoice = 0;
inline int QnzMode = 0;
inline bool QnzCreate = false, QnzAdjust = false;
// One flag per keypad command (by command number): the buttons that are on.
inline bool QnzButtOn[256] = {};

// ---- the cutting block (the editor's clipboard) ----
constexpr int kCuttingBlockEntries = 1024;
struct CuttingBlockPos {
  int32_t dx, dy;
};
inline uint8_t* cuttingBlock[kCuttingBlockEntries] = {};
inline CuttingBlockPos cuttingBlockRelPos[kCuttingBlockEntries] = {};
inline int16_t cuttingBlockOrigBlockN[kCuttingBlockEntries] = {};
inline int32_t nCuttingBlockEntries = 0;

// ---- the pointer and the rubber band ----
// The corners of the rubber band being dragged (document units; `DragSel` says it is dragged,
// platform/WindowDrag.h).
inline int32_t Dragmx = 0, Dragmy = 0, Dragmx2 = 0, Dragmy2 = 0;
// The pointer is inside the active score window; the pointer is over an instrument button.
inline bool inoutput = false;
inline bool overinst = false;
