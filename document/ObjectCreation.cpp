#include "document/ObjectCreation.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorCommandHooks.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/NoteAttachment.h"
#include "document/ObjectPlacing.h"
#include "document/StaveChannel.h"
#include "document/TupletCommands.h"
#include "platform/Msgs.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/ScoreDocument.h"

namespace {

// Default texts of new staff texts and page texts.
constexpr int kMsgStaffTextExpression = 396;
constexpr int kMsgPageTextTitle = 1229;

std::u16string messageText(int number) {
  char16_t buffer[256];
  buffer[0] = 0;
  Msgs_Lookup(number, buffer, 256);
  return buffer;
}

// Makes the template of the object's class the edit block, holding `length` bytes of `bytes`.
void useTemplate(const uint8_t* bytes, int32_t length) {
  const int cls = objectClass(bytes[0]);
  uint8_t* t = editTemplate(cls);
  if (t != bytes) std::memmove(t, bytes, size_t(std::min(length, editTemplateCapacity(cls))));
  editBlock = t;
  editMode = cls;
}

// The text template as an object without characters: the first byte, the length field (the own
// bytes' count) and the own bytes.
void buildOwnBytesText(uint8_t first, std::initializer_list<uint8_t> own) {
  const int header = textHeaderSize(CurrentScoreVersion);
  edmiscBlock[0] = first;
  edmiscBlock[1] = uint8_t(own.size());
  if (header == 3) edmiscBlock[2] = 0;
  std::copy(own.begin(), own.end(), edmiscBlock + header);
  editBlock = edmiscBlock;
  editMode = kClassText;
}

// The text template as a text of `subtype` holding `text` after the own bytes `prefix`.
bool buildCharacterText(int subtype, const uint8_t* prefix, const std::u16string& text) {
  std::basic_string<uint8_t> built;
  if (!buildTextObject(subtype, prefix, text, CurrentScoreVersion, built)) return false;
  if (int64_t(built.size()) > editTemplateCapacity(kClassText)) return false;
  std::memcpy(edmiscBlock, built.data(), built.size());
  editBlock = edmiscBlock;
  editMode = kClassText;
  return true;
}

// The group template holding five bytes.
void buildGroup(std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), edgroupingBlock);
  editBlock = edgroupingBlock;
  editMode = kClassGroup;
}

// What the marks attach to: with an edit position or a multiple selection, the first selected
// object is loaded (the selected row kept as it was); Attach when it is a note (or a rest unless
// `noteOnly`), Refuse otherwise; Place when nothing is selected.
enum class Target { Place, Attach, Refuse };

Target loadAttachTarget(bool noteOnly) {
  if (editrectn < 0 && nedmults <= 0) return Target::Place;
  const int32_t kept = selrectn;
  selrectn = firstSelectedObject();
  const bool loaded = seteditBlock(false);
  selrectn = kept;
  if (!loaded || !editBlock || editrectn < 0) return Target::Refuse;
  const int cls = objectClass(editBlock[0]);
  if (cls == kClassNote || (!noteOnly && cls == kClassRest)) return Target::Attach;
  return Target::Refuse;
}

// The selected note or rest, copied out of the edit block before a mark is built.
struct NoteCopy {
  uint8_t bytes[5 + 32];
};
NoteCopy copyOfEditBlock() {
  NoteCopy c{};
  const int32_t n = editBlockObjectLength();
  if (n > 0) std::memcpy(c.bytes, editBlock, size_t(std::min<int32_t>(n, int32_t(sizeof c.bytes))));
  return c;
}

// Placement with the built object, the keypad's adjustment cleared.
void placeBuilt() {
  QnzAdjust = false;
  PlaceObject();
}

// Runs an attach operation with `placeobject` set, as a placing click would.
template <typename F>
void attaching(bool clearPasting, F&& attach) {
  if (clearPasting) g_PastingObject = false;
  placeobject = true;
  attach();
  placeobject = false;
}

void setPageData(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  pagedatax1 = x1;
  pagedatax2 = x2;
  pagedatay1 = y1;
  pagedatay2 = y2;
}

// The step of note-attached objects on the page image.
double attachStep() { return mm0_5topix(); }

int pageResolution() { return openScan.scannedDpi > 0 ? openScan.scannedDpi : 300; }

// The span of a group from the note at the edit position: the notes of its voice after it, up to
// the first one (single selection) or to the last selected row. `endRow` is the last note's row
// (-1 when none was found).
int32_t groupSpan(const uint8_t* note, int* endRow) {
  *endRow = -1;
  const int start = editrectn;
  if (start < 0 || start >= drawndata.count) return 0;
  const int channel = drawndata.rows[start].channel;
  const int voice = objectVoice(note);
  const int last = nedmults > 0 ? lastSelectedObject() : drawndata.count - 1;
  int32_t span = 0;
  for (int i = start + 1; i < drawndata.count && i <= last; ++i) {
    if (drawndata.rows[i].channel != channel) break;
    const uint8_t* o = rowObject(i);
    if (!o || objectClass(o[0]) != kClassNote || noteVoice(o) != voice) continue;
    span += objectDuration128(o);
    *endRow = i;
    if (nedmults <= 0) break;
  }
  return span;
}

// Writes a group's span and voice into its bytes 1 and 2.
void writeSpan(uint8_t* group, int32_t span, int voice) {
  group[1] = uint8_t(span & 0xFF);
  group[2] = uint8_t(((span >> 8) & 0x3F) + voice * 64);
}

// The default texts of the staff text kinds: subtype, message, y offset.
struct StaffTextKind {
  int kind, subtype, message, y;
};
constexpr StaffTextKind kStaffTexts[] = {
    {0, 21, kMsgStaffTextExpression, -7}, {1, 22, 397, 5}, {2, 23, 398, 5},
    {3, 1, 399, -7},                      {4, 0, 401, -7}, {256, 4, 400, 5},
};

}  // namespace

RowImageBox rowImageBox(int row) {
  RowImageBox b;
  if (row >= 0 && row < openScan.nObjectRects && row < kPageMaxObjectRects) {
    b.x0 = openScan.objectRects[row][0];
    b.x1 = openScan.objectRects[row][1];
    b.top = openScan.objectRects[row][2];
    b.bottom = openScan.objectRects[row][3];
  }
  return b;
}

namespace {

// Entries at or after the new row move one on, and the new row joins the multiple selection.
void addToMultipleSelection(int row) {
  if (nedmults <= 0) return;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i)
    if (editmultn[i] >= row) ++editmultn[i];
  if (nedmults < kMultipleSelectionEntries) editmultn[nedmults++] = int16_t(row);
}

}  // namespace

// The common steps: `object` (in the template of its class) is inserted in front of or after the
// object at the edit position and committed with an undo step. False when nothing was committed.
bool commitAttached(uint8_t* object, bool before) {
  if (editrectn < 0 || !object) return false;
  const int32_t length = objectLengthWithin(object, editTemplateCapacity(objectClass(object[0])), CurrentScoreVersion);
  if (length <= 0) return false;
  useTemplate(object, length);
  int32_t stale = 0;
  if (!rowObjectInChannel(editrectn, &stale)) return false;
  const int channel = drawndata.rows[editrectn].channel;
  const int32_t used = manuscriptPtr[channel];
  InsertBefore = before;
  OrigBytes = 0;
  updateEditor(false, false, true, true, false);
  InsertBefore = false;
  if (manuscriptPtr[channel] == used) return false;
  OrigBytes = editBlockObjectLength();
  addToMultipleSelection(editrectn);
  return true;
}

// ---- objects replaced in place or placed ----

void CreateBarline(int type) {
  if (type == 3) return;
  const int byte = barlineChoiceByte(type);
  if (byte >= 0) edbarlineBlock[0] = uint8_t(byte);
  editBlock = edbarlineBlock;
  editMode = kClassBarline;
  executeObjectEdit();
}

void CreateClef(int type) {
  uint8_t bytes[2];
  if (clefChoiceBytes(type, bytes)) std::memcpy(edclefBlock, bytes, 2);
  editBlock = edclefBlock;
  editMode = kClassClef;
  executeObjectEdit();
}

void CreateKeysig(int index) {
  // Indices beyond 7 sharps would write the hidden-key bit and a wrong count.
  const int byte = keyChoiceByte(index);
  if (byte < 0) return;
  edkeysigBlock[0] = uint8_t(byte);
  editBlock = edkeysigBlock;
  editMode = kClassKeySig;
  executeObjectEdit();
}

void CreateMajKeysig(int index) { CreateKeysig(index); }
void CreateMinKeysig(int index) { CreateKeysig(index); }

void CreateTimesig(int numerator, int beatCode, bool symbol, bool invisible) {
  // A numerator above 31 would wrap into the class bits, a beat code above 7 into the flags.
  if (numerator < 0 || numerator > 31 || beatCode < 0 || beatCode > 7) return;
  timeSigBytes(numerator, beatCode, invisible, symbol, edtimesigBlock);
  editBlock = edtimesigBlock;
  editMode = kClassTimeSig;
  executeObjectEdit();
}

void CreateRest(int bars) {
  // More than 1023 bars would spill into the voice bits.
  if (bars < 1 || bars > 1023) return;
  multirestBytes(bars, QnzVoice & 3, edrestBlock);
  editBlock = edrestBlock;
  editMode = kClassRest;
  executeObjectEdit();
}

void CreateSystemText(int kind) {
  static const int kSubtypes[5] = {5, 25, 6, 7, 8};
  if (kind < 5 || kind > 9) return;
  const int subtype = kSubtypes[kind - 5];
  // The position bytes stay as the template holds them.
  uint8_t position[4];
  std::memcpy(position, edmiscBlock + textHeaderSize(CurrentScoreVersion), 4);
  if (!buildCharacterText(subtype, position, messageText(kMsgPageTextTitle + (kind - 5)))) return;
  placeBuilt();
}

// ---- marks attached to a note ----

void CreateSymbol(int code) {
  const bool pedal = code == 208 || code == 209;
  const bool ornament = code >= 211 && code <= 215;
  const bool coda = code == 224, segno = code == 225;
  if (!pedal && !ornament && !coda && !segno) return;
  const Target target = loadAttachTarget(false);
  if (target == Target::Refuse) return;
  const NoteCopy note = copyOfEditBlock();
  if (pedal) buildGroup({0xD6, 0, 0, uint8_t(code - 208), 0});
  if (ornament) buildGroup({0xE6, 0, 0, uint8_t(code - 211), 0});
  if (coda || segno) {
    const uint8_t offsets[2] = {0, 7};
    if (!buildCharacterText(coda ? kTextCoda : kTextSegno, offsets, coda ? u"To Coda" : u"D.S. al coda")) return;
  }
  if (target == Target::Place) return placeBuilt();
  uint8_t* object = editBlock;
  attaching(true, [&] { AddSymbolToNote(object, note.bytes); });
}

void CreateFingering() {
  const Target target = loadAttachTarget(false);
  if (target == Target::Refuse) return;
  buildOwnBytesText(0x7F, {1, 0, 0, 0, 0});
  if (target == Target::Place) return placeBuilt();
  attaching(true, [] { AddFingeringToNote(edmiscBlock); });
}

void CreateChordSymbol() {
  const Target target = loadAttachTarget(false);
  if (target == Target::Refuse) return;
  buildOwnBytesText(0x77, {0, 7, 2, 0, 0, 0, 0});
  if (target == Target::Place) return placeBuilt();
  attaching(true, [] { AddChordDiagramToNote(edmiscBlock); });
}

void CreateChordDiagram() {
  const Target target = loadAttachTarget(false);
  if (target == Target::Refuse) return;
  buildOwnBytesText(0x77, {0, 7, 1, 0, 0, 0, 0});
  const int strings[6] = {7, 3, 2, 0, 1, 0};
  packGuitarChordDiagram(edmiscBlock, true, 0, strings);
  if (target == Target::Place) return placeBuilt();
  attaching(false, [] { AddChordDiagramToNote(edmiscBlock); });
}

void CreateStaffText(int kind) {
  const StaffTextKind* k = nullptr;
  for (const StaffTextKind& s : kStaffTexts)
    if (s.kind == kind) k = &s;
  if (!k) return;
  const Target target = loadAttachTarget(false);
  if (target == Target::Refuse) return;
  const uint8_t offsets[2] = {0, signedOffsetByte(k->y)};
  if (!buildCharacterText(k->subtype, offsets, messageText(k->message))) return;
  if (target == Target::Place) return placeBuilt();
  attaching(true, [] { AddStaffTextToNote(edmiscBlock); });
}

void CreateLine(int type) {
  if (type < 0 || type > 4) return;
  const Target target = loadAttachTarget(true);
  if (target == Target::Refuse) return;
  const NoteCopy note = copyOfEditBlock();
  const bool slur = type == 2 || type == 3;
  if (type == 0 || type == 1) buildOwnBytesText(type == 0 ? 0x97 : 0x9F, {0, 0, 0x14, 0x28, 0, 0x14, 0x0A});
  if (slur) buildGroup({0x8E, 0, 0, 0x40, uint8_t(type == 2 ? 0x88 : 0x08)});
  if (type == 4) {
    const uint8_t own[3] = {0, 30, 1};
    if (!buildCharacterText(kTextExtraByte, own, u"1.")) return;
  }
  if (target == Target::Place) return placeBuilt();
  uint8_t* object = editBlock;
  attaching(false, [&] {
    if (slur) AddSlurToNote(object, note.bytes);
    else AddLineToNote(object);
  });
}

// ---- attaching ----

void AddFingeringToNote(uint8_t* text) {
  if (editrectn < 0) return;
  const RowImageBox b = rowImageBox(editrectn);
  const double step = attachStep();
  setPageData(b.x0, int32_t(b.x1 + 5 * step), b.top - 40, b.top - 40);
  if (commitAttached(text, true) && !g_PastingObject) OpenFingeringDlg();
}

void AddChordDiagramToNote(uint8_t* text) {
  if (editrectn < 0) return;
  const RowImageBox b = rowImageBox(editrectn);
  const double step = attachStep();
  setPageData(b.x0, int32_t(b.x1 + 10 * step), b.top, b.top);
  if (commitAttached(text, false) && !g_PastingObject) OpenChordDiagramDlg();
}

void AddStaffTextToNote(uint8_t* text) {
  if (editrectn < 0 || !text || objectClass(text[0]) != kClassText) return;
  const int subtype = objectSubtype(text[0]);
  bool atBottom = false;
  switch (subtype) {
    case 0: case 1: case 21: atBottom = true; break;
    case 4: case 22: case 23: atBottom = false; break;
    default: return;
  }
  const RowImageBox b = rowImageBox(editrectn);
  const double step = attachStep();
  const int32_t y = atBottom ? b.bottom : b.top;
  setPageData(b.x0, int32_t(b.x1 + 10 * step), y, y);
  if (commitAttached(text, false) && !g_PastingObject) OpenTextEditDlg();
}

void AddLineToNote(uint8_t* object) {
  if (editrectn < 0 || !object) return;
  const bool text = objectClass(object[0]) == kClassText;
  const int subtype = text ? objectSubtype(object[0]) : -1;
  if (text) {
    const int header = textHeaderSize(CurrentScoreVersion);
    const int32_t own = textLengthField(object, CurrentScoreVersion);
    if (subtype == kTextExtraByte) {
      if (own >= 2) {
        object[header] = 0;
        object[header + 1] = 5;
      }
    } else if (own >= 7) {
      const uint8_t line[7] = {0, 0, 5, 30, 0, 5, 1};
      std::memcpy(object + header, line, sizeof line);
    }
  }
  const RowImageBox b = rowImageBox(editrectn);
  const double step = attachStep();
  setPageData(b.x0, int32_t(b.x1 + 30 * step), b.bottom, b.bottom + 8);
  nedmults = 0;
  if (commitAttached(object, subtype != kTextSegno) && subtype == kTextExtraByte && !g_PastingObject)
    OpenTextEditDlg();
}

void AddSymbolToNote(uint8_t* object, const uint8_t* note) {
  if (editrectn < 0 || !object || !note) return;
  const RowImageBox b = rowImageBox(editrectn);
  if (objectClass(object[0]) == kClassGroup) {
    const int resolution = pageResolution();
    int endRow = -1;
    const int32_t span = groupSpan(note, &endRow);
    uint8_t saved[5];
    useTemplate(object, 5);
    std::memcpy(saved, edgroupingBlock, 5);
    writeSpan(edgroupingBlock, span, objectVoice(note));
    setPageData(b.x0, b.x1 + resolution / 15, b.top - resolution / 15, b.top - resolution / 15);
    const bool committed = commitAttached(edgroupingBlock, true);
    std::memcpy(edgroupingBlock, saved, 5);
    // The note, one row on, stays selected, and is the edit block again: an edit of the selection
    // then amends the note, not the group.
    if (committed) {
      const int32_t kept = selrectn;
      selrectn = editrectn + 1;
      seteditBlock(true);
      selrectn = kept;
    }
    return;
  }
  setPageData(b.x0, b.x1, b.top, b.bottom);
  if (commitAttached(object, false) && !g_PastingObject) OpenTextEditDlg();
}

void AddSlurToNote(uint8_t* slur, const uint8_t* note) {
  if (editrectn < 0 || !slur || !note || objectClass(note[0]) != kClassNote) return;
  int endRow = -1;
  const int32_t span = groupSpan(note, &endRow);
  if (endRow < 0) return;
  const int resolution = pageResolution();
  const RowImageBox first = rowImageBox(editrectn), end = rowImageBox(endRow);
  uint8_t saved[5];
  useTemplate(slur, 5);
  std::memcpy(saved, edgroupingBlock, 5);
  writeSpan(edgroupingBlock, span, objectVoice(note));
  const bool above = (edgroupingBlock[4] & 0x80) != 0;
  const int32_t lift = resolution / 50;
  setPageData((first.x0 + first.x1) / 2, (end.x0 + end.x1) / 2, above ? first.top - lift : first.bottom + lift,
              above ? end.top - lift : end.bottom + lift);
  nedmults = 0;
  commitAttached(edgroupingBlock, true);
  std::memcpy(edgroupingBlock, saved, 5);
}

void AddSystemTextToPage(uint8_t* text, int x, int y) {
  if (editrectn >= 0 || !text || objectClass(text[0]) != kClassText) return;
  if (currStave >= 0) editorView().redrawStaff(currStave);
  const int header = textHeaderSize(CurrentScoreVersion);
  const double unit = mm0_1topix();
  auto position = [&](int value) { return int32_t(std::clamp(value / unit, 0.0, 65535.0)); };
  const int32_t px = position(x), py = position(y);
  text[header] = uint8_t(px & 0xFF);
  text[header + 1] = uint8_t(px >> 8);
  text[header + 2] = uint8_t(py & 0xFF);
  text[header + 3] = uint8_t(py >> 8);
  if (drawndata.count >= kDrawnCountLimit || !manuscriptArea[0]) return;
  // The new row names the closing marks of the page shown in channel 0; the text goes in front.
  int32_t offset = CurrentPage >= NumPages ? manuscriptPtr[0] - 2 : g_Document.pageStart(CurrentPage + 1, 0) - 1;
  offset = std::max<int32_t>(offset, 0);
  const int row = drawndata.count;
  DrawnRow drawn{};
  drawn.channel = 0;
  drawn.offset = offset;
  drawn.stave = -1;
  drawn.x0 = drawn.x1 = int16_t(x);
  drawn.y0 = drawn.y1 = int16_t(y);
  const double zoom = pageImageZoomPercent() / 100.0;
  const int16_t box[4] = {int16_t(x / zoom), int16_t(x / zoom), int16_t(y / zoom), int16_t(y / zoom)};
  openEditRow(row, drawn, box, 0.0f, -1);
  const double step = attachStep();
  crectx1 = editcrectx1 = x;
  crectx2 = editcrectx2 = int32_t(x + 100 * step);
  crecty1 = editcrecty1 = y;
  crecty2 = editcrecty2 = y + 32;
  currStave = editstave = -2;
  editrectn = row;
  setPageData(box[0], box[1], box[2], box[3]);
  const bool pasting = g_PastingObject;
  if (!commitAttached(text, true)) {
    removeEditRow(row);
    editrectn = -1;
    return;
  }
  if (!pasting) OpenTextEditDlg();
}

void CreateClefDefaultSelection(int* selection) {
  if (!selection) return;
  *selection = 0;
  const uint8_t* o = editrectn >= 0 ? rowObject(editrectn) : nullptr;
  if (!o || objectClass(o[0]) != kClassClef) return;
  const int octave = clefOctaveShift(o);
  switch (clefCode(o)) {
    case 0: *selection = 7; break;
    case 1:
      if (octave == 0) *selection = 0;
      else if (octave == 1) *selection = 6;
      else if (octave == 2) *selection = 5;
      else if (octave == 4) *selection = 4;
      break;
    case 2: *selection = 8; break;
    case 3: *selection = 9; break;
    case 4: *selection = 1; break;
    case 5: *selection = 2; break;
    case 6: *selection = 13; break;
    case 7:
      if (octave == 0) *selection = 3;
      else if (octave == 1) *selection = 12;
      else if (octave == 2) *selection = 11;
      break;
    case 8: *selection = 15; break;
    case 9: *selection = 14; break;
    case 10: *selection = 16; break;
    default: break;
  }
}
