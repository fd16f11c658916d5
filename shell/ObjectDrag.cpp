#include "shell/ObjectDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/ObjectDragSegments.h"
#include "document/SameTime.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/UndoRing.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "shell/Dispatchers.h"
#include "shell/Shell.h"
#include "shell/ScoreInputInternal.h"

namespace scoredrag {
namespace {

constexpr int kNoVoice = -1;
constexpr int16_t kFarEdge = 0x4000;

// The object of a drawn row, read through the row's own stave channel; null outside it.
const uint8_t* RowObject(int row) {
  const DrawnRow& r = drawndata.rows[row];
  if (r.channel < 0 || r.channel >= kChannelSlots || !manuscriptArea[r.channel]) return nullptr;
  if (r.offset < 0 || r.offset >= manuscriptPtr[r.channel]) return nullptr;
  return manuscriptArea[r.channel] + r.offset;
}

int VoiceOf(const uint8_t* o) {
  if (objectClass(o[0]) == kClassNote) return (o[4] >> 3) & 3;
  if (objectClass(o[0]) == kClassRest) return o[1] >> 6;
  return kNoVoice;
}

bool GroupOrText(const uint8_t* o) { return objectClass(o[0]) == kClassGroup || objectClass(o[0]) == kClassText; }

int16_t ImageX(int row, int side) {
  return row < openScan.nObjectRects && row < kPageMaxObjectRects ? openScan.objectRects[row][side] : 0;
}

// The neighbouring limit from the rows after (step 1) or before (step -1) `row` on its drawn stave:
// the facing edge of the first object that is not a group, a text or deleted when it shares the
// voice and both are visible, else its far edge. False when the walk finds none.
bool Neighbour(int row, int step, const uint8_t* own, int16_t* limit) {
  const int stave = drawndata.rows[row].stave, voice = VoiceOf(own);
  for (int r = row + step; r >= 0 && r < drawndata.count && r < kDrawnRows; r += step) {
    const int s = drawndata.rows[r].stave;
    if (s >= 0 && s != stave) return false;
    const uint8_t* o = RowObject(r);
    if (!o || GroupOrText(o) || objectDeleted(o)) continue;
    const int other = VoiceOf(o);
    const bool facing = (voice == other || voice == kNoVoice || other == kNoVoice) && objectVisible(own) &&
                        objectVisible(o);
    // Walking back the facing edge is the neighbour's right (x1); walking on, its left (x0).
    *limit = ImageX(r, facing == (step < 0) ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace

void calculateDragBoundary() {
  // 1. Anywhere on the page.
  g_DragBoundary = Rect{0, 0, kFarEdge, kFarEdge};
  const int row = editrectn;
  if (row < 0 || row >= drawndata.count || row >= kDrawnRows) return;
  const uint8_t* own = RowObject(row);
  if (!own || GroupOrText(own)) return;
  // 2. Between the stave's ends.
  const int stave = drawndata.rows[row].stave;
  if (stave >= 0 && stave < pagenstaves && stave < kPageMaxStaves) {
    g_DragBoundary.left = pagestaves[stave].left;
    g_DragBoundary.right = pagestaves[stave].right;
  }
  // 3. and 4. Between the neighbours.
  Neighbour(row, -1, own, &g_DragBoundary.left);
  Neighbour(row, 1, own, &g_DragBoundary.right);
  // 5. A limit for the object's left edge.
  const int x0 = ImageX(row, 0), x1 = ImageX(row, 1);
  if (x0 < x1) {
    g_DragBoundary.right = int16_t(g_DragBoundary.right - (x1 - x0));
  } else {
    const double z = outimageZoom / 100;
    const DrawnRow& r = drawndata.rows[row];
    g_DragBoundary.right = int16_t(g_DragBoundary.right - (z > 0 ? int((r.x1 - r.x0) / z) : 0));
  }
}


namespace {

using scoreinput::clampedLine;
using scoreinput::editChannel;
using scoreinput::takeBoxUnderPointer;

// The pointer must leave the drag's start by more than this many pixels on an axis before the
// object moves that way.
constexpr int kMoveThreshold = 16;
constexpr int kTopLine = 31, kBottomLine = 1;

double ImageScale() { return outimageZoom > 0 ? outimageZoom / 100 : 1.0; }

// Document units of a window distance (x, or y counted upward, as moved downward on the page).
double DocDX(double d) {
  return (editorView().windowToDocumentX(1000) - editorView().windowToDocumentX(0)) / 1000 * d;
}
double DocDownDY(int fromY, int toY) {
  return editorView().windowToDocumentY(toY) - editorView().windowToDocumentY(fromY);
}

// A pointer position at image scale, in document units (y downward).
int32_t ImageDocX(int x) { return int32_t(editorView().windowToDocumentX(int(x / ImageScale()))); }
int32_t ImageDocY(int y) { return int32_t(editorView().windowToDocumentY(int(y / ImageScale()))); }

int Limit127(double v) { return std::clamp(int(v), -127, 127); }

bool Tablature(int channel) { return channel >= 0 && channel < kChannelSlots && TabStave[channel]; }
int LineOfNote(uint8_t b, bool tab) { return tab ? b >> 5 : noteLine(b); }
uint8_t WithLine(uint8_t b, int line, bool tab) {
  return tab ? uint8_t((b & 0x1F) | (line << 5)) : uint8_t((b & ~0x1F) | line);
}
int LowestLine(int channel) { return Tablature(channel) ? 0 : kBottomLine; }
int HighestLine(int channel) { return Tablature(channel) ? StaveNumLines[channel] - 1 : kTopLine; }

bool IsChord() { return editBlock && objectClass(editBlock[0]) == kClassNote; }
bool IsText() { return editBlock && objectClass(editBlock[0]) == kClassText; }
bool IsSlurOrTie() {
  return editBlock && objectClass(editBlock[0]) == kClassGroup &&
         (groupKind(editBlock) == kGroupSlur || groupKind(editBlock) == kGroupTie);
}
int Subtype() { return objectSubtype(editBlock[0]); }
bool PageText(int t) { return (t >= 5 && t <= 8) || t == 17 || t == 20 || t == 25; }
bool Hairpin(int t) { return t == 18 || t == 19; }
bool OffsetText(int t) { return t == 0 || t == 1 || t == 4 || t == 9 || t == 10 || t == 12 || t == 14 || (t >= 21 && t <= 24); }
// The first data byte of a text: after its first byte and length field.
int TextData() { return textHeaderSize(CurrentScoreVersion); }

// Hairpin y bytes carry their sign the other way round from the other offsets: bit 7 set is
// positive.
int HairpinY(uint8_t b) { return (b & 0x80) ? int(b & 0x7F) : -int(b & 0x7F); }
uint8_t HairpinYByte(int v) {
  v = std::clamp(v, -127, 127);
  return v >= 0 ? uint8_t(0x80 | v) : uint8_t(-v);
}

void Put16(uint8_t* at, int32_t v) {
  at[0] = uint8_t(v & 0xFF);
  at[1] = uint8_t((v >> 8) & 0xFF);
}

// The line (string) under the pointer for the chord being dragged.
int LineUnder(int x, int y) {
  const int channel = editChannel();
  const int line = getNoteLine(x, y, channel + staffDispForCrossStaffNotes(editBlock, channel), 0);
  return clampedLine(line, channel);
}

bool ImageBox(int row, int16_t box[4]) {
  if (row < 0 || row >= openScan.nObjectRects || row >= kPageMaxObjectRects) return false;
  std::copy(openScan.objectRects[row], openScan.objectRects[row] + 4, box);
  return true;
}

// A subtype-12 text grabbed in its second half: the drag changes its extent.
bool g_TwelveSecondHalf = false;
// The score window's null event is claimed for a drag.
bool g_Claimed = false;

// Step 4: the selected notes moved by the change of line, none leaving the stave's range.
void MoveChordNotes() {
  const int channel = editChannel();
  const bool tab = Tablature(channel);
  const int lo = LowestLine(channel), hi = HighestLine(channel);
  int d = currNLine - DragClickLine;
  const int n = noteCount(editBlock);
  for (int i = 0; i < n; ++i) {
    if (!selectedNote[i]) continue;
    const int l = LineOfNote(editBlock[5 + i], tab);
    if (d > 0 && l + d > hi) d = hi - l;
    if (d < 0 && l + d < lo) d = lo - l;
  }
  for (int i = 0; i < n; ++i) {
    if (!selectedNote[i]) continue;
    const int l = std::clamp(LineOfNote(editBlock[5 + i], tab) + d, lo, hi);
    editBlock[5 + i] = WithLine(editBlock[5 + i], l, tab);
  }
  DragClickLine = currNLine;
  if (n > 1) sortNotes(editBlock, 5, 4 + n, tab ? 1 : 0, selectedNote);
}

// Step 5: the sideways move.
void MoveSideways(int px) {
  const int32_t X = std::clamp<int32_t>(ImageDocX(px) - g_OrigDragOffset.x, g_DragBoundary.left,
                                        std::max<int32_t>(g_DragBoundary.left, g_DragBoundary.right));
  if (IsSlurOrTie() && g_MovingObjectStart && g_MovingObjectEnd) {
    const int step = int(DocDX(int((px - Dragmx) / ImageScale())) / 4);
    editBlock[3] = uint8_t(std::clamp(int(editBlock[3]) + step, 8, 120));
    return;
  }
  if (g_MovingObjectStart) pagedatax1 = X;
  if (g_MovingObjectEnd) pagedatax2 = X + g_MovingObjectWidth;
  if (pagedatax1 > pagedatax2) std::swap(pagedatax1, pagedatax2);
  if (!IsText()) return;
  const int t = Subtype(), v = TextData();
  const double m = DocDX(int((px - g_OrigCursorPos.x) / ImageScale()));
  const double impixtomm0_5 = impixtomm0_2 / 5;
  if (PageText(t)) {
    Put16(editBlock + v, int32_t(pagedatax1 * impixtomm0_2));
  } else if (t == 9 || t == 10 || t == 14 || (t == 12 && !g_TwelveSecondHalf)) {
    editBlock[v] = signedOffsetByte(Limit127(g_OrigNoteOffset.x + m * impixtomm0_5));
    if (t == 12) editorView().redrawWhole();
  } else if (t == 12) {
    editBlock[v + 2] = uint8_t(std::clamp(int(m / 64), 1, 255));
    editorView().redrawWhole();
  } else if (Hairpin(t) && g_MovingObjectStart != g_MovingObjectEnd) {
    // The end x: a 15-bit length with its sign in bit 15, always positive here.
    const double moved = DocDX(px - g_OrigCursorPos.x) / ImageScale();
    const double length = (g_MovingObjectWidth + (g_MovingObjectEnd ? moved : -moved)) * impixtomm0_5;
    Put16(editBlock + v + 3, std::clamp(int32_t(length), 1, 32767));
  }
}

// The y offsets of a note-attached text or hairpin for the pointer at py: the offsets at the
// start moved by the pointer's movement since then (a text's offsets count upward, as does a
// hairpin's height).
void SetTextYOffsets(int py) {
  const int t = Subtype(), v = TextData();
  const double down = DocDownDY(int(g_OrigCursorPos.y / ImageScale()), int(py / ImageScale()));
  const double impixtomm0_5 = impixtomm0_2 / 5;
  if (OffsetText(t)) {
    editBlock[v + 1] = signedOffsetByte(Limit127(g_OrigNoteOffset.y - down * impixtomm0_5));
  } else if (Hairpin(t) && g_MovingObjectStart) {
    const int start = Limit127(g_OrigNoteOffset.y - down * impixtomm0_5);
    const int change = start - HairpinY(editBlock[v + 2]);
    editBlock[v + 2] = HairpinYByte(start);
    if (g_MovingObjectEnd) editBlock[v + 5] = HairpinYByte(HairpinY(editBlock[v + 5]) + change);
  }
}

// Step 6: the move up or down.
void MoveVertically(int py) {
  const int32_t Y = std::clamp<int32_t>(ImageDocY(py) - g_OrigDragOffset.y, g_DragBoundary.top,
                                        std::max<int32_t>(g_DragBoundary.top, g_DragBoundary.bottom));
  if (IsSlurOrTie()) {
    if (g_MovingObjectEnd && !g_MovingObjectStart) {
      pagedatay2 = Y + g_MovingObjectHeight;
    } else if (g_MovingObjectStart && !g_MovingObjectEnd) {
      pagedatay1 = Y;
    } else {
      // Its curvature: negative arches up, so moving up lowers it.
      const double down = DocDownDY(int(Dragmy / ImageScale()), int(py / ImageScale()));
      editBlock[4] = signedOffsetByte(Limit127(resolveNegativeFlag8(editBlock[4]) + down / 2));
    }
  } else {
    pagedatay1 = Y;
    pagedatay2 = Y + g_MovingObjectHeight;
  }
  if (!IsText()) {
    if (objectClass(editBlock[0]) == kClassGroup) editorView().redrawWhole();
    return;
  }
  if (PageText(Subtype())) {
    Put16(editBlock + TextData() + 2, int32_t(pagedatay1 * impixtomm0_2));
  } else {
    SetTextYOffsets(py);
  }
  editorView().redrawWhole();
}

// Step 8: a note-attached text or hairpin dragged past the centre of the drawn stave above or
// below its own goes to the stave whose centre lies nearest the pointer, onto the first chord
// there (a text also onto a rest). It leaves its note, the drag's start is moved by the distance
// between the staves so that the offsets are worked out from its new stave, and it is inserted
// beside the chord with the image box it has. False when it stays.
bool MoveToNearestStave(int py) {
  if (!IsText()) return false;
  const int t = Subtype();
  const bool relative = RelativeText(t);
  if (!relative && !Hairpin(t)) return false;
  const int textRow = editrectn;
  const int own = getdstave(textRow);
  const int staves = std::min<int>(ndstaves, kDrawnStaves);
  if (own < 0 || own >= staves) return false;
  const double y = editorView().windowToDocumentY(py);
  const bool pastAbove = own > 0 && y < dstavey[own - 1];
  const bool pastBelow = own + 1 < staves && y > dstavey[own + 1];
  if (!pastAbove && !pastBelow) return false;
  int target = own;
  for (int s = 0; s < staves; ++s)
    if (std::abs(dstavey[s] - y) < std::abs(dstavey[target] - y)) target = s;
  if (target == own) return false;
  int receiver = -1;
  for (int r = target == 0 ? 0 : dstaven[target - 1]; r < dstaven[target] && r < drawndata.count; ++r) {
    const uint8_t* o = RowObject(r);
    if (!o) continue;
    const int cls = objectClass(o[0]);
    if (cls == kClassNote || (relative && cls == kClassRest)) {
      receiver = r;
      break;
    }
  }
  if (receiver < 0) return false;
  // Room for it on the new stave first, so that it is never taken from its note and then lost.
  const int32_t length = getnumbytes(editBlock);
  if (!MoreManMem(drawndata.rows[receiver].channel, length)) return false;
  std::vector<uint8_t> text(editBlock, editBlock + length);
  const double between = dstavey[target] - dstavey[own];
  updateEditorDel(false, false, false);
  if (editrectn >= 0) return false;
  std::copy(text.begin(), text.end(), editBlock);
  // A stave lower on the page lies lower in the window (the pointer's y counts upward).
  const double pixel = editorView().windowPixel();
  g_OrigCursorPos.y -= int32_t(std::lround(between / (pixel > 0 ? pixel : 1.0)));
  SetTextYOffsets(py);
  editrectn = selrectn = receiver > textRow ? receiver - 1 : receiver;
  editstave = target;
  InsertBefore = Hairpin(t);
  OrigBytes = 0;
  updateEditor(false, false, false, true, false);
  // The text, in its new place, stays the object dragged.
  selrectn = editrectn;
  return true;
}

}  // namespace

void StartObjectDragAt(int x, int y) {
  if (editrectn < 0 || !editBlock) return;
  // 1. The line under the pointer for a chord.
  if (IsChord()) {
    const int channel = editChannel();
    const int line = getNoteLine(x, y, channel + staffDispForCrossStaffNotes(editBlock, channel), 0);
    if (line >= LowestLine(channel) && line <= HighestLine(channel)) DragClickLine = line;
  }
  // 2.
  Drag_SetHandlers(nullptr, Objectdragend);
  updateUndoBuffer();
  // 3.
  g_MovingObjectX = g_MovingObjectY = false;
  g_MovingObjectStart = g_MovingObjectEnd = true;
  g_TwelveSecondHalf = false;
  g_OrigCursorPos = {x, y};
  Dragmx = x;
  Dragmy = y;
  g_MovingObjectWidth = pagedatax2 - pagedatax1;
  g_MovingObjectHeight = pagedatay2 - pagedatay1;
  int16_t box[4] = {};
  ImageBox(editrectn, box);
  g_OrigDragOffset = {ImageDocX(x) - box[0], ImageDocY(y) - box[2]};
  g_OrigRedrawRect = Rect{int16_t(crecty1), int16_t(crectx1), int16_t(crecty2), int16_t(crectx2)};
  // 4.
  calculateDragBoundary();
  // 5.
  const int docX = int(editorView().windowToDocumentX(x));
  if (IsText()) {
    const int t = Subtype(), v = TextData();
    if (OffsetText(t)) {
      g_OrigNoteOffset = {resolveNegativeFlag8(editBlock[v]), resolveNegativeFlag8(editBlock[v + 1])};
      if (t == 12 && setObjectDragSegmentHalves(docX, y, false) == 1) {
        g_MovingObjectEnd = false;
        g_TwelveSecondHalf = true;
      }
    } else if (Hairpin(t)) {
      g_OrigNoteOffset = {0, HairpinY(editBlock[v + 2])};
      setObjectDragSegment(docX, y, false);
    }
  } else if (objectClass(editBlock[0]) == kClassGroup && groupKind(editBlock) == kGroupSlur) {
    setObjectDragSegment(docX, y, false);
  }
  // 6.
  if (!g_Claimed) g_Claimed = Event_Claim(0, outputWin, event_ANYI, OutputObjectDragHandler);
  currNLine = DragClickLine;
  OrigBytes = getnumbytes(editBlock);
  draggingObject = 1;
}

bool OutputObjectDragHandler(int32_t*, void*) {
  if (!draggingObject || editrectn < 0 || !editBlock) return false;
  const int px = GMousePosX, py = -GMousePosY;
  const bool chord = IsChord();
  // 1. The line under the pointer, unless two notes (a string: one) hold it already.
  if (chord) {
    const int channel = editChannel();
    const bool tab = Tablature(channel);
    const int line = LineUnder(px, py);
    int holding = 0;
    for (int i = 0; i < noteCount(editBlock); ++i) holding += LineOfNote(editBlock[5 + i], tab) == line;
    if (holding < (tab ? 1 : 2) || line == currNLine) currNLine = line;
  }
  // 2.
  if (!g_MovingObjectX && std::abs(px - g_OrigCursorPos.x) > kMoveThreshold && canDragHorizontally(editBlock))
    g_MovingObjectX = true;
  if (!g_MovingObjectY && std::abs(py - g_OrigCursorPos.y) > kMoveThreshold && canDragVertically(editBlock))
    g_MovingObjectY = true;
  // 3. Nothing to move: only the pointer recorded.
  const bool sideways = g_MovingObjectX && px != Dragmx;
  const bool upDown = g_MovingObjectY && py != Dragmy;
  const bool lineChanged = chord && currNLine != DragClickLine;
  if (chord ? !lineChanged && !sideways : !sideways && !upDown) {
    Dragmx = px;
    Dragmy = py;
    return false;
  }
  // 4.
  if (lineChanged) MoveChordNotes();
  // 5. and 6.
  if (g_MovingObjectX) MoveSideways(px);
  const bool pageText = IsText() && PageText(Subtype());
  if (g_MovingObjectY) MoveVertically(py);
  // 7. A page text: the box drawn at the last step follows the pointer, and the selection box
  // covers both, widened, so that the window redraw clears the old place.
  if (pageText) {
    Rect moved = g_OrigRedrawRect;
    if (g_MovingObjectX && ImageDocX(px) >= 0) {
      const int dx = int(DocDX(px - g_OrigCursorPos.x));
      moved.left = int16_t(moved.left + dx);
      moved.right = int16_t(moved.right + dx);
    }
    if (g_MovingObjectY && ImageDocY(py) >= 0) {
      const int dy = int(DocDownDY(g_OrigCursorPos.y, py));
      moved.top = int16_t(moved.top + dy);
      moved.bottom = int16_t(moved.bottom + dy);
    }
    constexpr int kMargin = 64;
    editcrectx1 = std::min(g_OrigRedrawRect.left, moved.left) - kMargin;
    editcrecty1 = std::min(g_OrigRedrawRect.top, moved.top) - kMargin;
    editcrectx2 = std::max(g_OrigRedrawRect.right, moved.right) + kMargin;
    editcrecty2 = std::max(g_OrigRedrawRect.bottom, moved.bottom) + kMargin;
    g_OrigRedrawRect = moved;
    g_OrigCursorPos = {px, py};
    editorView().redrawWhole();
  }
  // 8.
  if (g_MovingObjectY && MoveToNearestStave(py)) return false;
  // 9. Committed at every step.
  updateEditor(true, false, false, true, false);
  OrigBytes = getnumbytes(editBlock);
  if (!pageText) takeBoxUnderPointer();
  Dragmx = px;
  Dragmy = py;
  return false;
}

void Objectdragend() {
  // The event layer calls this on every release that started no window drag as well.
  if (!g_Claimed) return;
  Event_Release(0, outputWin, event_ANYI, OutputObjectDragHandler);
  g_Claimed = false;
  draggingObject = 0;
  currUndoStored = false;
  editorView().redrawWhole();
}

}  // namespace scoredrag
