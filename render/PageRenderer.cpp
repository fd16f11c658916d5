#include "render/PageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "pages/PageList.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "platform/WindowDrag.h"
#include "pages/PageData.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/ChordDrawer.h"
#include "render/StaveSymbols.h"
#include "render/TextDrawer.h"
#include "render/DrawnData.h"
#include "render/PageImageDrawing.h"
#include "render/PrintManager.h"
#include "render/ScoreText.h"
#include "render/ScoreRenderer.h"
#include "render/RhythmChecker.h"
#include "render/StaffBrackets.h"
#include "render/PerformanceLabel.h"
#include "render/WindowBackground.h"

namespace {

constexpr uint8_t kSystemEnd = 0x80;
constexpr int kStaveStartSubtype = 16;
constexpr int kMaxPasses = 10;

// Per-stave measures of channel c.
struct StaveMeasures {
  int gap;
  double halfGap;
  int tab;
  int spacing;
  int lines;
  int height;
};

StaveMeasures MeasuresOf(int c) {
  StaveMeasures m;
  m.gap = CScoreRenderer::GetVLineGap(c);
  m.halfGap = m.gap / 2.0;
  m.tab = int(std::floor(1.5 * m.gap + 0.5));
  m.spacing = TabStave[c] ? m.tab : m.gap;
  m.lines = StaveNumLines[c];
  m.height = (m.lines - 1) * (m.lines < 4 ? 2 : 1) * m.spacing;
  return m;
}

// Advances the drawn-object count for an object that is only counted.
void CountOnly(int* objectNumber) {
  if (drawndata.count < kDrawnCountLimit) ++drawndata.count;
  ++*objectNumber;
}

int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The channel's end on the page shown.
int32_t ChannelEnd(int c) {
  if (CurrentPage >= NumPages) return manuscriptPtr[c];
  return PagePtr[CurrentPage * kChannelSlots + c];
}

// Work buffers of a pass, freed when the object goes.
struct WorkBuffers {
  std::unique_ptr<double[]> stemX, stemY;
  std::unique_ptr<int32_t[]> flags, stemColour, markX, markY, markKind;
  std::unique_ptr<uint8_t[]> marker, direction;
  bool Allocate() {
    stemX.reset(new (std::nothrow) double[65536 / sizeof(double)]);
    stemY.reset(new (std::nothrow) double[65536 / sizeof(double)]);
    flags.reset(new (std::nothrow) int32_t[32768 / 4]);
    stemColour.reset(new (std::nothrow) int32_t[32768 / 4]);
    marker.reset(new (std::nothrow) uint8_t[8192]);
    direction.reset(new (std::nothrow) uint8_t[8192]);
    markX.reset(new (std::nothrow) int32_t[32768 / 4]);
    markY.reset(new (std::nothrow) int32_t[32768 / 4]);
    markKind.reset(new (std::nothrow) int32_t[32768 / 4]);
    return stemX && stemY && flags && stemColour && marker && direction && markX && markY && markKind;
  }
  // Each buffer holds the 8 beam groups one after the other.
  void Share(BeamGroup* groups) {
    for (int k = 0; k < kBeamGroups; ++k) {
      size_t at = size_t(k) * kBeamGroupStems;
      groups[k] = BeamGroup{stemX.get() + at,  stemY.get() + at,  flags.get() + at,
                            stemColour.get() + at, marker.get() + at, direction.get() + at,
                            markX.get() + at,  markY.get() + at,  markKind.get() + at};
    }
  }
};

// Drawn stave rows recorded by the previous pass: a chord drawn on the stave below reads the
// row's middle from it.
int previousPassStaves = 0;

// The state of one walk over the page.
struct Walk {
  bool layoutPass = false;   // draws only background, staves, barlines and page texts
  bool staveDrawn = true;    // the stave of this channel turn is drawn (performance sections)
  bool skipBackground = false;
  int channelCount = 0;
  std::vector<int32_t> pos, end;
  int staveLeft = 60, staveTop = 60, staveLength = 600;
  double xCursor = 0;
  int objectNumber = 0;
  int systemNumber = 0;
  int systemFirstChannel = -1;
  bool systemStarted = false;
  int firstX = 0, firstY = 0;
  double lastBarlineX = 0;
  int buttonIndex = 0;
  bool buttonsChanged = false;
  int baseColour = kBlack;
  BeamGroup* groups = nullptr;
  // Brace requests of the pass; the last pass's are drawn with the names when the page is done.
  StaffBracketStack brackets;
  SymbolState symbols;
  GroupState pending;
  TextState texts;
  // The time signature each channel turn of the system starts from, and the one current when
  // the last channel turn ended.
  int systemNumerator = 4, systemDenominator = 5;
  int turnNumerator = 4, turnDenominator = 5;
};

int StaveColour(const Walk& w) { return ndstaves == currStave ? kBlack : w.baseColour; }

// Bar numbers are written in the italic serif text font, the one claimed as `iserif12`: the
// text fonts are claimed in style order at start-up, and it is style 20.
constexpr int kBarNumberStyle = 20;

void DrawBarNumber(int number, int x, int y, int colour) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  char16_t text[16];
  int i = 0;
  for (; digits[i]; ++i) text[i] = char16_t(digits[i]);
  text[i] = 0;
  // (x, y) is the text's baseline point, y upward, in document units at the zoomed size.
  SText(x, y, text, colour, kBarNumberStyle, true, false, true, -1);
}

// A stave-start object: where the stave lies, its lines, the system line and the bar number.
void StaveStart(Walk& w, int c, const uint8_t* object, int32_t offset) {
  int field = CurrentScoreVersion < 3 ? 2 : 3;
  int x = int(Read16(object + field) * mm0_1topix());
  int y = int(Read16(object + field + 2) * mm0_1topix());
  StaveMeasures m = MeasuresOf(c);
  bool newPosition = c == w.systemFirstChannel || !w.systemStarted ||
                     (w.systemStarted && c > w.systemFirstChannel && InvisibleStave[c - 1]);
  if (newPosition) {
    w.staveLeft = x;
    w.firstX = x;
    w.firstY = y;
    // The stave table of the page is read only for the staves it holds.
    if (ndstaves < pagenstaves && ndstaves < kPageMaxStaves) {
      float scale = float(screen_delta.x) * float(outimageZoom) / 100.0f;
      w.staveLength = int(scale * float(pagestaves[ndstaves].right - pagestaves[ndstaves].left));
    }
  }
  w.xCursor = w.staveLeft + 8;
  bool row = ndstaves < kDrawnStaves;
  updatedrawndata(-50, -49, y, y + 8, row ? ndstaves : -1, c, offset);
  // Like every text-class object it takes the next scanned box (on a page that has them); its
  // own place comes from its fields.
  int scannedX = 0;
  updatexpos(&w.objectNumber, &scannedX, object, ndstaves);
  if (InvisibleStave[c]) {
    w.staveTop = y;
    return;
  }
  int colour = StaveColour(w);
  CScoreRenderer::SetColour(colour);
  if (row) buttstave[ndstaves] = c;
  CScoreRenderer::OnStartOfNewStaff();
  if (c > w.systemFirstChannel && w.systemStarted && w.staveDrawn) {
    CScoreRenderer::SetColour(w.baseColour);
    SLineA(w.staveLeft, -(y + m.height), w.firstX, -w.firstY, PRINTED_LINE_THICKNESS);
    CScoreRenderer::SetColour(colour);
  }
  int length = w.staveLength;
  if (openScan.nObjectRects == 0) length = int(CScoreRenderer::WindowDToDocD(WinSizeX) - 40 - w.staveLeft);
  if (row) {
    dstavexst[ndstaves] = w.staveLeft;
    dstavexen[ndstaves] = w.staveLeft + length;
    dstaveptr[ndstaves] = w.objectNumber;
  }
  if (!w.skipBackground && w.staveDrawn) {
    if (newPosition) {
      int bar = calcBarNumber(CurrentPage - 1, c, offset + getnumbytes(object, CurrentScoreVersion));
      if (bar >= 2) DrawBarNumber(bar, w.staveLeft, 14 - y, colour);
    }
    int step = m.spacing * (m.lines < 4 ? 2 : 1);
    for (int i = 0; i < m.lines; ++i) SLine(w.staveLeft, -(y + i * step), length, 0, PRINTED_LINE_THICKNESS);
  }
  if (row) {
    int h = CScoreRenderer::OutImageHeight() != kNoOutimage ? CScoreRenderer::OutImageHeight() / 2 : 40;
    dstavey1[ndstaves] = y + m.height / 2 - h;
    dstavey2[ndstaves] = y + m.height / 2 + h;
  }
  w.lastBarlineX = w.staveLeft;
  w.staveTop = y;
}

// A system-end mark; true when it ended the turn only.
void SystemEnd(Walk& w, int c, bool firstOfTurn, bool afterEnd) {
  if (firstOfTurn || afterEnd || InvisibleStave[c]) return;
  StaveMeasures m = MeasuresOf(c);
  int middle = w.staveTop + m.height / 2;
  int i = w.buttonIndex;
  if (i < kMaxInstrumentButtons) {
    if (!(i < ninstbutts && instbuttx[i] == w.staveLeft && instbutty[i] == middle && buttstave[i] == c)) {
      instbuttx[i] = w.staveLeft;
      instbutty[i] = middle;
      buttstave[i] = c;
      buttgroup[i] = w.systemNumber;
      ninstbutts = i + 1;
      w.buttonsChanged = true;
    }
    ++w.buttonIndex;
  }
  if (w.staveDrawn)
    CScoreRenderer::OnNewStaff(ndstaves, w.staveLeft, w.staveTop, w.staveTop + m.height, kStaffNameStyle,
                               kStaffNameSecondStyle, w.brackets);
  // The drawn-stave table holds 16 rows: later stave rows of the page are not recorded.
  if (ndstaves < kDrawnStaves) {
    dstavesystem[ndstaves] = w.systemNumber;
    dstavey[ndstaves] = middle;
    dstaven[ndstaves] = w.objectNumber;
    ++ndstaves;
  }
  w.staveTop = w.staveTop + m.height + 62;
  if (!w.systemStarted) {
    w.systemFirstChannel = c;
    w.systemStarted = true;
  }
}

// Every object of the walk is selected when it is the edited object (a chord only when all its
// notes are selected) or one of the multiple selection.
bool Selected(const uint8_t* object) {
  int index = drawndata.count;
  if (index == editrectn && (objectClass(object[0]) != 4 || allNotesSelected(object))) return true;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i)
    if (editmultn[i] == index) return true;
  return false;
}

// The beam groups still open at the end of a stave's part of a system.
void DrawBeamGroups(Walk& w, int c) {
  bool hidden = TabStave[c] && !g_PrintGuitarTabRhythm && (g_PerformanceMode || CScoreRenderer::IsPrinting());
  if (hidden) return;
  int colour = SetHiddenGuitarColour(c, kShadeGrey, StaveColour(w), nullptr, nullptr, nullptr);
  for (int k = 0; k < kBeamGroups; ++k) drawlastbeams(w.groups[k], colour);
}

// The middle-less-half-height of a neighbouring drawn stave row, when a chord may be drawn on it:
// the row lies in the table and was recorded in this pass (above) or the previous one (below).
int NeighbourRowTop(int row, int channel, int channelCount) {
  if (row < 0 || row >= kDrawnStaves || channel < 1 || channel >= channelCount) return -1;
  return dstavey[row] - MeasuresOf(channel).height / 2;
}

// Sets up what an object of the stave needs of the walk: the stave, the cursor, its colour.
void Prepare(Walk& w, int c, const uint8_t* data, int32_t offset, ChordPlace& p) {
  StaveMeasures m = MeasuresOf(c);
  p.channel = c;
  p.row = ndstaves;
  p.staveTop = w.staveTop;
  p.gap = m.gap;
  p.tab = m.tab;
  p.lines = m.lines;
  p.tablature = TabStave[c];
  p.staveColour = StaveColour(w);
  p.selected = Selected(data + offset);
  p.colour = p.selected ? HLightCol : p.staveColour;
  p.edited = drawndata.count == editrectn;
  p.xCursor = &w.xCursor;
  p.objectNumber = &w.objectNumber;
  p.groups = w.groups;
  p.pending = &w.pending;
}

void Chord(Walk& w, int c, const uint8_t* data, int32_t offset, ChordPlace& p) {
  Prepare(w, c, data, offset, p);
  int row = ndstaves;
  p.rowAboveY = row - 1 < ndstaves ? NeighbourRowTop(row - 1, c - 1, w.channelCount) : -1;
  bool lastRow = pagenstaves > 0 && row == pagenstaves - 1;
  p.rowBelowY = !lastRow && row + 1 < previousPassStaves ? NeighbourRowTop(row + 1, c + 1, w.channelCount) : -1;
  DrawChord(data, offset, p);
}

// Clefs, keys, time signatures, chords and rests; false when the object is only counted.
bool DrawStaveObject(Walk& w, int c, const uint8_t* data, int32_t offset, int cls, ChordPlace& chord) {
  if (cls == 4) {
    Chord(w, c, data, offset, chord);
    return true;
  }
  Prepare(w, c, data, offset, chord);
  StaveMeasures m = MeasuresOf(c);
  SymbolPlace place;
  place.chord = &chord;
  place.staveLeft = w.staveLeft;
  place.spacing = m.spacing;
  place.height = m.height;
  place.lastBarlineX = w.lastBarlineX;
  switch (cls) {
    case 1: DrawClef(data, offset, place, w.symbols); return true;
    case 2: DrawKey(data, offset, place, w.symbols); return true;
    case 3: return DrawTime(data, offset, place, w.symbols);
    default: return DrawRest(data, offset, place, w.symbols);
  }
}

// A text object: page texts in the passes that draw the background (never in performance mode,
// where they are not counted either), endings in every drawing pass, fingerings and hairpins
// handed on, the others on drawn staves outside the layout pass.
void Text(Walk& w, int c, const uint8_t* data, int32_t offset, int length, ChordPlace& chord) {
  const uint8_t* object = data + offset;
  int subtype = objectSubtype(object[0]);
  bool page = IsPageTextSubtype(subtype);
  if (page && g_PerformanceMode) return;
  bool draw = page ? !w.skipBackground : !w.layoutPass && (w.staveDrawn || subtype == 12);
  if (!draw) {
    CountOnly(&w.objectNumber);
    return;
  }
  Prepare(w, c, data, offset, chord);
  StaveMeasures m = MeasuresOf(c);
  int h = CurrentScoreVersion < 3 ? 2 : 3;
  if (subtype == 15) {
    // A fingering waits for the next chord, with a placeholder row at the window's origin.
    if (length < h + 5) {
      CountOnly(&w.objectNumber);
      return;
    }
    int x = int(w.xCursor);
    updatexpos(&w.objectNumber, &x, object, ndstaves);
    w.pending.fingering.digits = object + h;
    w.pending.fingering.colour = chord.colour;
    w.pending.fingering.row = drawndata.count;
    int ox = int(CScoreRenderer::GetWindowOriginX()), oy = int(CScoreRenderer::GetWindowOriginY());
    int index = drawndata.count;
    updatedrawndata(ox, ox, oy, oy, -1, c, offset);
    if (index < kDrawnRows) {
      drawndata.rows[index].x1 = int16_t(ox);
      drawndata.rows[index].y1 = int16_t(oy);
    }
    return;
  }
  if (subtype == 18 || subtype == 19) {
    int x = int(w.xCursor);
    updatexpos(&w.objectNumber, &x, object, ndstaves);
    MeetHairpin(w.pending, object, length, chord.colour, w.staveTop + m.height / 2, c, offset);
    return;
  }
  TextPlace place;
  place.chord = &chord;
  place.staveLeft = w.staveLeft;
  place.height = m.height;
  place.lastBarlineX = w.lastBarlineX;
  place.drawsBackground = !w.skipBackground;
  if (!DrawTextObject(data, offset, length, place, w.texts)) CountOnly(&w.objectNumber);
}

// One channel turn: channel c up to and including its system-end mark.
void ChannelTurn(Walk& w, int c) {
  CScoreRenderer::SetCurrentStaff(ndstaves, c);
  w.staveDrawn = PerformanceStaveDrawn(ndstaves);
  w.xCursor = openScan.nObjectRects == 0 ? w.staveLeft + 8 : 0;
  int barCounter = 0;
  bool firstOfTurn = true, afterEnd = false;
  ChordPlace chord;
  w.symbols.numerator = w.systemNumerator;
  w.symbols.denominator = w.systemDenominator;
  const uint8_t* data = manuscriptArea[c];
  while (w.pos[c] < w.end[c]) {
    int32_t offset = w.pos[c];
    const uint8_t* object = data + offset;
    int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) {  // damaged data: the rest of the channel is not walked
      w.pos[c] = w.end[c];
      return;
    }
    if (length > w.end[c] - offset) {  // an object cut short by the channel's end is only counted
      CountOnly(&w.objectNumber);
      w.pos[c] = w.end[c];
      return;
    }
    int cls = objectClass(object[0]);
    bool drawn = w.staveDrawn && !w.layoutPass;
    if (cls == 0 && drawn) {
      CScoreRenderer::SetColour(StaveColour(w));
      TupletsAtBarline(w.pending, ndstaves, c, w.xCursor, w.staveTop, MeasuresOf(c).gap);
    }
    if (object[0] == kSystemEnd) {
      if (drawn) DrawBeamGroups(w, c);
      if (drawn && !firstOfTurn && !afterEnd) {
        StaveMeasures m = MeasuresOf(c);
        GroupsAtSystemEnd(w.pending, data, ndstaves, c, w.xCursor, w.staveTop, m.gap, m.tab, m.lines);
      }
      if (firstOfTurn || afterEnd) {
        // A mark that only ends the turn: the time signature goes back to the previous turn's.
        w.symbols.numerator = w.turnNumerator;
        w.symbols.denominator = w.turnDenominator;
      }
      w.turnNumerator = w.symbols.numerator;
      w.turnDenominator = w.symbols.denominator;
      SystemEnd(w, c, firstOfTurn, afterEnd);
      w.pos[c] += length;
      return;
    }
    if (cls == 0) {
      StaveMeasures m = MeasuresOf(c);
      BarlinePlace place;
      place.channel = c;
      place.drawn = w.staveDrawn;
      place.colour = StaveColour(w);
      place.xCursor = &w.xCursor;
      place.staveLeft = w.staveLeft;
      place.staveLength = w.staveLength;
      place.system = w.systemNumber;
      place.barCounter = &barCounter;
      place.objectNumber = &w.objectNumber;
      place.row = ndstaves;
      place.staveTop = w.staveTop;
      place.gap = m.spacing;
      place.lastX = &w.lastBarlineX;
      place.printing = CScoreRenderer::IsPrinting();
      place.onlyLayout = w.skipBackground;
      place.channelCount = w.channelCount;
      double previousBarlineX = w.lastBarlineX;
      double x = drawBarline(data, offset, w.end[c], place);
      w.symbols.barSubtype = place.subtype;
      if (!w.layoutPass) EndingAtBarline(w.texts, c, previousBarlineX, w.lastBarlineX, w.staveLeft, m.gap,
                                         w.staveTop + m.height / 2);
      CScoreRenderer::RememberBarlinePosition(x, w.staveTop + m.height);
    } else if (cls == 7 && objectSubtype(object[0]) == kStaveStartSubtype) {
      StaveStart(w, c, object, offset);
      chord.lastX = w.staveLeft + 8;
    } else if (cls == 7) {
      Text(w, c, data, offset, length, chord);
    } else if (cls == 6 && w.staveDrawn && !w.layoutPass) {
      Prepare(w, c, data, offset, chord);
      MeetGroup(w.pending, object, chord.colour, ndstaves, &w.objectNumber, &w.xCursor, c, offset);
    } else if (cls >= 1 && cls <= 5 && w.staveDrawn && (!w.layoutPass || openScan.nObjectRects == 0)) {
      // Without scanned boxes the layout pass places its barlines after the notes as the
      // drawing pass will: clefs, keys, times, chords and rests are measured blind, so the
      // barlines drawn in that pass do not bunch at the stave's left.
      bool blind = BlankDraw;
      if (w.layoutPass) BlankDraw = true;
      if (!DrawStaveObject(w, c, data, offset, cls, chord)) CountOnly(&w.objectNumber);
      BlankDraw = blind;
    } else {
      // The clef and the time signature read become current, drawn or not.
      if (cls == 1) w.symbols.clef = (object[0] >> 3) & 15;
      if (cls == 3) ReadTime(object, w.symbols);
      // Clefs, keys, times, notes, rests, groups and texts have their own drawers; here they
      // are numbered and counted as a layout pass counts them.
      CountOnly(&w.objectNumber);
    }
    CScoreRenderer::SetColour(StaveColour(w));
    w.pos[c] += length;
    firstOfTurn = false;
    afterEnd = false;
  }
}

// One pass over the page; false when the page cannot be drawn.
bool WalkPage(Walk& w) {
  ndstaves = 0;
  drawndata.count = 0;
  w.objectNumber = 0;
  // The score's channel count; with the base stave alone there is nothing to draw.
  w.channelCount = openScan.scoreStaves;
  if (openScan.scoreStaves <= 1 || NumPages == 0 || CurrentPage == 0 || CurrentPage > NumPages) return false;
  w.channelCount = std::min(w.channelCount, kChannelSlots);
  if (redobarlinex) {
    if (!redoing) std::fill(std::begin(barlinex), std::end(barlinex), 0);
    corrected = false;
  }
  w.pos.assign(size_t(w.channelCount), 0);
  w.end.assign(size_t(w.channelCount), 0);
  for (int k = 0; k < w.channelCount; ++k) {
    w.pos[size_t(k)] = PagePtr[(CurrentPage - 1) * kChannelSlots + k];
    w.end[size_t(k)] = manuscriptArea[k] ? std::min(ChannelEnd(k), manuscriptPtr[k]) : 0;
  }
  w.staveLeft = 60;
  w.staveTop = 60;
  w.staveLength = 600;
  w.systemNumber = 0;
  w.systemFirstChannel = -1;
  w.systemStarted = false;
  w.buttonIndex = 0;
  w.brackets.clear();
  for (int k = 0; k < kBeamGroups; ++k) {
    w.groups[k].count = 0;
    w.groups[k].marks = 0;
  }
  // Each pass starts from clef code 1 and the page's time signature.
  int beats = Pnbeats > 0 ? Pnbeats : 4, beatType = Pbeattype >= 0 ? Pbeattype : 5;
  w.symbols.StartPass(beats, beatType);
  w.pending.StartPass();
  w.texts.StartPass();
  w.systemNumerator = w.turnNumerator = beats;
  w.systemDenominator = w.turnDenominator = beatType;
  for (;;) {
    bool any = false;
    for (int c = 1; c < w.channelCount; ++c) {
      if (w.pos[size_t(c)] >= w.end[size_t(c)]) continue;
      any = true;
      ChannelTurn(w, c);
    }
    if (!any) break;
    w.systemNumerator = w.turnNumerator;
    w.systemDenominator = w.turnDenominator;
    w.staveTop += 20;
    ++w.systemNumber;
    w.systemFirstChannel = -1;
    w.systemStarted = false;
  }
  // Channel 0: page texts and headings, drawn by the text drawer; numbered here.
  while (w.pos[0] < w.end[0]) {
    const uint8_t* object = manuscriptArea[0] + w.pos[0];
    int length = getnumbytes(object, CurrentScoreVersion);
    if (length <= 0) break;
    if (length > w.end[0] - w.pos[0]) {  // cut short by the channel's end: only counted
      CountOnly(&w.objectNumber);
      break;
    }
    // Structure marks are not objects of the page.
    if (objectClass(object[0]) == 7 && objectSubtype(object[0]) != kStaveStartSubtype) {
      ChordPlace place;
      Text(w, 0, manuscriptArea[0], w.pos[0], length, place);
    } else if (!(objectClass(object[0]) == 0 && (object[0] & 0x80))) {
      CountOnly(&w.objectNumber);
    }
    w.pos[0] += length;
  }
  previousPassStaves = std::min<int>(ndstaves, kDrawnStaves);
  return true;
}

// The editor's marks over the finished page, in the window: the stave cursor, the box of the
// object under the pointer and the rubber band of a drag selection.
void DrawOverlays() {
  using R = CScoreRenderer;
  if (selrectn < 0 && currStave >= 0 && currStave < kDrawnStaves && !placeobject && !overinst &&
      R::OutImageHeight() != kNoOutimage) {
    int x = int(R::DocXToWindowX(crectx1));
    changeBlockColour(x - 1, int(R::DocYToWindowY(2 - dstavey1[currStave])), x + 1,
                      int(R::DocYToWindowY(-2 - dstavey2[currStave])), 0, cursor_colour2, GlobalDC);
  }
  if (selrectn >= 0 && selrectn != editrectn) {
    double d = R::WindowDToDocD(1);
    double x0 = crectx1, x1 = crectx2, y0 = -crecty1 - 1, y1 = -crecty2 - 1;
    bool system = currStave == -2;
    int from = system ? 1 : 0;
    R::ChangeBlockColour(x0, y0 + d, x1, y1 - d, from, cursor_colour, GlobalDC);
    R::ChangeBlockColour(x0 + d, y0, x1 - d, y1, from, cursor_colour, GlobalDC);
    if (system) R::ChangeBlockColour(x0 + d, y0, x1 - d, y1, 0, cursor_colour, GlobalDC);
  }
  if (DragSel) {
    setEORCol(1, 9);
    int left = int(R::DocXToWindowX(std::min(Dragmx, Dragmx2))), right = int(R::DocXToWindowX(std::max(Dragmx, Dragmx2)));
    int top = int(R::DocYToWindowY(-std::min(Dragmy, Dragmy2))), bottom = int(R::DocYToWindowY(-std::max(Dragmy, Dragmy2)));
    GFX_Rectangle(left, top, right - left, bottom - top, 0);
    PenMode(patCopy);
  }
}

}  // namespace

void RedrawOutput(int originX, int originY, GrafPtr port, Rect* rect, bool printing, const CPrintSession* session) {
  if (CScoreRenderer::IsPrinting() && !printing) return;
  CScoreRenderer::SetWindowOrigin(originX, originY);
  CScoreRenderer::SetRedrawRegion(*rect);
  GrafPtr savedDC = GlobalDC;
  CScoreRenderer::SetIsPrinting(printing);
  // A printed page's geometry comes from the printer's page format: the drawing area at the
  // printing precision, its size on paper and the origin that places it there. A page that
  // cannot be printed (no stave size, no size, no drawing area) draws nothing. Without a session
  // the page is drawn with the printing rules 1:1 into the port, with no margin.
  SIZE page{0, 0}, paper{0, 0}, margin{0, 0};
  if (printing && session && !CPrintManager::GetPageDimensionsForPrinter(port, page, paper, margin, *session)) {
    CScoreRenderer::SetIsPrinting(false);
    return;
  }
  // Staves of a page without scanned boxes run to the window's right edge less 40 units; on a
  // printed page that edge is the page's own, its width on paper, not the screen window's.
  struct KeepWindowWidth {
    int32_t width = WinSizeX;
    ~KeepWindowWidth() { WinSizeX = width; }
  } keepWindowWidth;
  if (printing && session) WinSizeX = paper.cx;
  uint8_t savedOptions[4] = {ShowChannels, DrawAttachment, DrawBeatCount, ShadeUnhighlightedObjects};
  if (printing) ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = false;
  auto restoreOptions = [&] {
    if (!printing) return;
    CPrintManager::RestorePageMappingMode(port);
    ShowChannels = savedOptions[0];
    DrawAttachment = savedOptions[1];
    DrawBeatCount = savedOptions[2];
    ShadeUnhighlightedObjects = savedOptions[3];
  };
  bool blind = BlankDraw;
  if (!printing) CPrintManager::GetPageDimensionsForScreen(nullptr, page, paper, rect);
  if (!blind) {
    CPrintManager::SetPageMappingMode(printing ? port : nullptr, page, paper);
    if (printing) {
      // The page is shifted by its margin at the printer's zoom.
      double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
      CScoreRenderer::SetWindowOrigin(int(margin.cx * zoom + originX + 1), int(originY + 1 - margin.cy * zoom));
      CScoreRenderer::SetRedrawRegion(*rect);
    }
  }
  GWorldPtr world = nullptr;
  CGrafPtr previousPort = nullptr;
  GDHandle previousDevice = nullptr;
  if (!printing && !blind) {
    Rect bounds;
    SetRect(&bounds, 0, 0, short(rect->right - rect->left + 1), short(rect->bottom - rect->top + 1));
    GetGWorld(&previousPort, &previousDevice);
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) {
      restoreOptions();
      return;
    }
    if (!LockPixels(GetGWorldPixMap(world))) {
      DisposeGWorld(world);
      restoreOptions();
      return;
    }
    // The buffer's pixel (0, 0) is the rectangle's corner, the redraw region's origin.
    SetGWorld(world, nullptr);
  }
  if (!blind) GlobalDC = printing ? port : reinterpret_cast<GrafPtr>(world);
  WorkBuffers buffers;
  auto dropWorld = [&] {
    if (world) {
      SetGWorld(previousPort, previousDevice);
      UnlockPixels(GetGWorldPixMap(world));
      DisposeGWorld(world);
      world = nullptr;
    }
  };
  if (!buffers.Allocate()) {
    GlobalDC = savedDC;
    restoreOptions();
    dropWorld();
    BlankDraw = false;
    return;
  }
  // Objects that keep their number without a row of their own (a barline of subtype 5, a clef
  // code that draws nothing) must not show another page's row to the editor's hit tests.
  for (DrawnRow& row : drawndata.rows) row = DrawnRow{0, 0, 0, 0, -1, -1, -1};
  Walk walk;
  BeamGroup groups[kBeamGroups];
  buffers.Share(groups);
  walk.groups = groups;
  walk.baseColour = ShadeUnhighlightedObjects && !g_PerformanceMode ? kShadeGrey : kBlack;
  bool layoutFirst = !printing && !blind && !g_PerformanceMode;
  bool hadPage = true;
  int passes = 0;
  walk.layoutPass = layoutFirst;
  walk.skipBackground = false;
  bool justCleared = false;
  int startButtons = ninstbutts;
  for (;;) {
    if (!walk.skipBackground && !printing && !blind) DrawWindowBackground();
    const int movesBefore = BarlineMoves();
    StartBarlinePass(!walk.skipBackground);
    hadPage = WalkPage(walk);
    ++passes;
    if (!hadPage) break;
    // On a page without scanned boxes the alignment moves a system's barlines right as the
    // later staves of the system reach them. Barlines are drawn only in the pass that draws the
    // background, so when any moved the page is laid out and drawn again while there are passes
    // left for both: otherwise a barline would stand where it was first drawn, with the music
    // after it moved on, out of line with the same barline of the system's other staves.
    const bool barlinesMoved = layoutFirst && openScan.nObjectRects == 0 && BarlineMoves() != movesBefore &&
                               passes + 2 <= kMaxPasses;
    justCleared = false;
    if (redobarlinex) {
      if (corrected) {
        redoing = 1;
      } else {
        redobarlinex = false;
        redoing = 0;
        justCleared = true;
      }
    }
    // The first redraw sets the page's same-time flags again: when any changed, the pass is
    // repeated as it was. Otherwise a layout pass is followed by the drawing pass.
    bool repeat = false;
    if (barlinesMoved) {
      repeat = true;
      walk.layoutPass = true;
      walk.skipBackground = false;
    } else if ((FirstRedraw && updateSameTimeFlagsInPage()) || walk.texts.boxMoved) {
      repeat = true;
    } else if (walk.layoutPass && !printing) {
      repeat = true;
      walk.layoutPass = false;
      walk.skipBackground = true;
    }
    if (printing || passes >= kMaxPasses) break;
    if (!(repeat || ((redobarlinex || justCleared) && openScan.nObjectRects == 0))) break;
  }
  lastRedrawPasses = passes;
  if (hadPage) {
    if (walk.buttonsChanged || walk.buttonIndex != startButtons) {
      ninstbutts = walk.buttonIndex;
      SetupInstrumentButtons();
    }
    FirstRedraw = false;
  }
  if (blind) {
    BlankDraw = false;
    GlobalDC = savedDC;
    return;
  }
  if (hadPage) DrawPerformanceLabel();
  if (hadPage && DrawBeatCount && !printing && !g_PerformanceMode)
    rhythm::reportBadTiming(true, nullptr, nullptr, nullptr, -1, nullptr);
  if (hadPage) ShowStaffNames(kStaffNameStyle, kStaffNameSecondStyle, walk.brackets);
  drawButtonStrip(rect->left, rect->top, printing);
  restoreOptions();
  GlobalDC = savedDC;
  if (world) {
    SetGWorld(previousPort, previousDevice);
    RGBColor white = AcornColour[0], black = AcornColour[7];
    RGBBackColor(&white);
    RGBForeColor(&black);
    Rect source;
    SetRect(&source, 0, 0, short(rect->right - rect->left + 1), short(rect->bottom - rect->top + 1));
    Rect target = *rect;
    if (hadPage) {
      target.right = short(target.right + 1);
    } else {
      target.left = short(target.left - 1);
      target.right = short(target.left + (source.right - source.left));
    }
    target.top = short(target.top - 1);
    target.bottom = short(target.top + (source.bottom - source.top));
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), GetPortBitMapForCopyBits(previousPort), &source,
             &target, srcCopy, nullptr);
    UnlockPixels(GetGWorldPixMap(world));
    DisposeGWorld(world);
  }
  if (hadPage && !printing && !g_PerformanceMode) DrawOverlays();
  if (hadPage) DrawNoPositionsHint(originX, originY);
  if (!hadPage && ninstbutts != 0) {
    ninstbutts = 0;
    SetupInstrumentButtons();
  }
}

int OutimageHeightFromStaves() {
  int n = std::min<int>(ndstaves, kDrawnStaves);
  if (n < 2) return 120;
  int height = 60;
  bool shared = false;
  for (int j = 0; j < n; ++j) {
    if (j > 0 && dstavesystem[j] == dstavesystem[j - 1]) {
      height = std::max(height, 2 * (dstavey[j] - dstavey[j - 1]) - 32);
      shared = true;
    }
    if (j + 1 < n && dstavesystem[j] == dstavesystem[j + 1]) {
      height = std::max(height, 2 * (dstavey[j + 1] - dstavey[j]) - 32);
      shared = true;
    }
  }
  if (!shared)
    for (int j = 1; j < n; ++j) height = std::max(height, 2 * (dstavey[j] - dstavey[j - 1]) - 32);
  return std::min(height, 120);
}

double FitToWindowZoomForPage() {
  return CScoreRenderer::GetFitToWindowZoomFactor(openScan.pageWidth * mm0_1topix(), openScan.pageHeight * mm0_1topix());
}

int ReCalculateOutimageHeight(bool) {
  if (NumPages < 1) {
    ScoreWindowRedraw();
    return kNoOutimage;
  }
  updateOutImage(true, true);
  bool stored = false;
  if (CurrentPage >= 1 && CurrentPage <= NumPages)
    for (int i = 0; i < nScans && !stored; ++i) stored = ScanList[i].uniqueId == pageids[CurrentPage - 1];
  // The measuring pass fills the drawn-stave table.
  BlankDraw = true;
  Rect area;
  SetRect(&area, 0, 0, short(WinSizeX), short(WinSizeY));
  RedrawOutput(1, 1 - CScoreRenderer::GetScanWinHeight() - 26, nullptr, &area, false, nullptr);
  int height = !stored || g_PerformanceMode ? kNoOutimage : OutimageHeightFromStaves();
  CScoreRenderer::SetOutImageHeight(height);
  if (outputZoomFit && !g_PerformanceMode) {
    double fit = FitToWindowZoomForPage();
    CScoreRenderer::SetAbsoluteZoomFactor(std::clamp(fit, 0.1, 8.0), true);
  } else {
    CScoreRenderer::SetAbsoluteZoomFactor(CScoreRenderer::GetAbsoluteZoomFactor(), true);
  }
  return height;
}
