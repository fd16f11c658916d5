/*
 * Fills the hooks through which the score editor and its surroundings call each other.
 * InstallEditorLinks does this in one pass: it takes function pointers from the tables of
 * editorEntryPoints and editorCommands as they stand at that moment, and puts small adapters where
 * arguments or results differ. In the other direction the editor receives an EditorView table of
 * window operations. The selection redraws work in document units on the tables of drawn rows and
 * staves, gather one region, set the drawing origin and pass the region on. Bringing a row into
 * view works in window pixels and goes through the scroll bars.
 */
#include "shell/EditorLinks.h"
#include "shell/ScoreInput.h"

#include <algorithm>

#include "Code/FileExporting/MIDITables.h"
#include "assembly/GuitarChords.h"
#include "assembly/SlurTiming.h"
#include "document/EditorCommandHooks.h"
#include "document/EditorCommands.h"
#include "document/EditorEntryPoints.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/ManuscriptFile.h"
#include "document/OutsidePrograms.h"
#include "document/PageImageSaves.h"
#include "document/ScoreEditorHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "pages/BatchReading.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/ChordDrawer.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/FileDialogs.h"
#include "shell/Keypad.h"
#include "shell/ScoreFrame.h"
#include "shell/Scrolling.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace {

// Without a window, or when its state can't be read, the renderer keeps the origin it had.
void setDrawingOrigin() {
  window_state state{};
  state.window = outputWin;
  if (!outputWin || Wimp_GetWindowState(outputWin, &state) != 0) return;
  // The image strip lies above the score, so its height comes off the vertical origin.
  CScoreRenderer::SetWindowOrigin(state.visible.x0 - state.scrollx,
                                  state.visible.y1 - state.scrolly - CScoreRenderer::GetScanWinHeight() - 26);
}

// The drawn tables count y downwards while the renderer's region takes it negated: 100 to 140 is
// passed as -100 to -140.
void redrawRegion(double x0, double y0, double x1, double y1) {
  if (outputWin) CScoreRenderer::RedrawRegion(outputWin, x0, -y0, x1, -y1);
}

void redrawWhole() {
  if (outputWin) Window_ForceWholeRedraw(outputWin);
}

void redrawPageImagePane() {
  if (outimageWin) Window_ForceWholeRedraw(outimageWin);
}

// Declared ahead because the view table below refers to it before its definition.
void drawObjectSelection(int x0, int y0, int x1, int y1);

// The table is built on the first call and shared from then on. Its entries are matched by
// position, so their order must follow the fields of EditorView.
const EditorView& windowView() {
  static const EditorView view{
      setDrawingOrigin,
      [](int stave) { CScoreRenderer::RedrawStaff(stave); },
      [](int stave) { CScoreRenderer::RedrawStaffFullWidth(stave); },
      redrawRegion,
      redrawWhole,
      [](int x) { return CScoreRenderer::WindowXToDocX(x); },
      [](int y) { return CScoreRenderer::WindowYToDocY(y); },
      [] { return CScoreRenderer::WindowDToDocD(1); },
      redrawPageImagePane,
      [](bool force, bool redraw) { updateOutImage(force, redraw); },
      [](int page) { viewpages::Viewpages_UpdateEditedFlag(page); },
      [] { redrawRhythmErrorWindow(); },
      [](int stave) { return CScoreRenderer::GetVLineGap(stave); },
      [](int key) { scoreinput::outputKey2(key); },
      drawObjectSelection,
  };
  return view;
}

// Redraws the neighbourhood of the edit block's object, widened by what is drawn outside its box
// (stems, flags, accidentals, marks) and stretched over the staves it touches.
void drawObjectSelection(int x0, int y0, int x1, int y1) {
  // The margins are multiples of this unit; at least 1 keeps them from vanishing or turning
  // negative.
  const int u = screen_delta.y > 0 ? screen_delta.y : 1;
  // Margin for every kind of object: with a unit of 2 the box grows by 2 to the right and by 4 at
  // the top and at the bottom.
  x1 += u;
  y0 -= 2 * u;
  y1 += 2 * u;
  // Without an object the box keeps this basic margin and is still stretched over the staves.
  const uint8_t* o = editorEntryPoints().editBlockObject();
  if (o) {
    switch (objectClass(o[0])) {
      case kClassBarline: x0 -= u; break;
      case kClassClef:
        y0 -= 3 * u;
        y1 += 3 * u;
        break;
      case kClassNote: {
        // Beat codes below 7 get room for a stem, on the side it points to; y grows downwards, so
        // a stem down extends y1.
        if (noteBeatCode(o) < 7) {
          if (noteStemDown(o)) {
            y1 += 16 * u;
          } else {
            y0 -= 16 * u;
            if (noteBeatCode(o) < 5 && !noteBeamed(o)) x1 += 5 * u;
          }
        }
        if (noteMark(o)) {
          x0 -= 3 * u;
          x1 += 3 * u;
        }
        int widest = -1;
        // Finds the highest accidental code among the note's heads, whose bytes start at o[5]. A
        // head without an accidental counts as -1, so a note with none adds no margin.
        for (int i = 0; i < noteCount(o); ++i) widest = std::max(widest, noteAccidental(o[5 + i]) ? noteAccidental(o[5 + i]) : -1);
        if (widest > 0) {
          // Codes above 4 need twice the room on the left: code 3 adds 8 units and code 5 adds 16.
          x0 -= (widest > 4 ? 16 : 8) * u;
          y0 -= 6 * u;
          y1 += 6 * u;
        }
        break;
      }
      case kClassRest:
        if (restIsMultirest(o) && multirestBars(o) > 1) {
          x0 -= 4 * u;
          x1 += 4 * u;
          y0 -= 20 * u;
        }
        break;
      case kClassGroup:
        if (groupKind(o) == kGroupTuplet) {
          x0 -= 9 * u;
          x1 += 9 * u;
          y0 -= 8 * u;
          y1 += 8 * u;
        }
        break;
      case kClassText:
        x0 -= 4 * u;
        x1 += 4 * u;
        y0 -= 4 * u;
        y1 += 4 * u;
        break;
      default: break;
    }
  }
  for (int k = 0; k < ndstaves && k < kDrawnStaves; ++k) {
    // The box grows inside the loop, so one stave can bring the next into reach. A box from 100 to
    // 140 meets a stave at 150 to 190 and then ends at 222; a stave starting at 250 now counts as
    // well, since 250 - 32 is 218.
    if (dstavey2[k] + 32 < y0 || dstavey1[k] - 32 > y1) continue;
    x0 = std::min(x0, dstavexst[k]);
    // A box that ends short of the stave's right end is widened to at least 8191, so the redraw
    // runs to the far right.
    if (x1 < dstavexen[k]) x1 = std::max(8191, dstavexen[k]);
    y0 = std::min(y0, dstavey1[k] - 32);
    y1 = std::max(y1, dstavey2[k] + 32);
  }
  setDrawingOrigin();
  redrawRegion(x0, y0, x1, y1);
}

// Redraws the staves (or boxes) of the multiple selection.
void redrawMultipleSelection() {
  bool any = false, met[12] = {};
  // Opposite extremes, so that the first box or stave found replaces them in the min and max
  // below.
  int left = 1 << 30, top = 1 << 30, bottom = -(1 << 30);
  const int u = screen_delta.y > 0 ? screen_delta.y : 1;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) {
    const int row = editmultn[i];
    // Entries that name no row of the present table are passed over, which keeps the read inside
    // its count.
    if (row < 0 || row >= drawndata.count) continue;
    const DrawnRow& r = drawndata.rows[row];
    // A row with a negative stave number belongs to no stave, so its own box is used with a margin
    // of 8 units.
    if (r.stave < 0) {
      left = std::min(left, r.x0 - 8 * u);
      top = std::min(top, r.y0 - 8 * u);
      bottom = std::max(bottom, r.y1 + 8 * u);
      any = true;
      continue;
    }
    // dstaven[k] serves as the row number just past stave k: with 10 and 25, row 9 is on stave 0
    // and row 10 on stave 1.
    int k = 0;
    while (k < ndstaves && k < kDrawnStaves && dstaven[k] <= row) ++k;
    // Each stave is taken once however many of its rows are selected; the bound of 12 is the size
    // of met.
    if (k >= ndstaves || k >= 12 || met[k]) continue;
    met[k] = true;
    const int half = CScoreRenderer::OutImageHeight() / 2;
    top = std::min(top, dstavey[k] - half);
    bottom = std::max(bottom, dstavey[k] + half);
    left = std::min({left, int(r.x0), int(instbuttx[k])});
    any = true;
  }
  // With nothing found, the starting extremes must not reach the redraw.
  if (!any) return;
  setDrawingOrigin();
  redrawRegion(left, top, 8191, bottom);
}

// Scrolls the score window so that the object of a drawn row is in view: along each axis where
// the box (in window pixels) reaches out of the window, or along both when forced, the box's
// centre goes to the window's middle. The image strip above the score takes part of the
// window's height, so it counts at the box's lower edge and in the vertical range.
void ensureRowVisible(int row, bool force, Rect* screenBox) {
  // On this early return screenBox is left unwritten, so the caller has to set it beforehand.
  if (row < 0 || row >= drawndata.count || IsPseudoWindow(outputWin)) return;
  const DrawnRow& r = drawndata.rows[row];
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  const int x0 = int(r.x0 * zoom), x1 = int(r.x1 * zoom), y0 = int(r.y0 * zoom);
  int y1 = int(r.y1 * zoom);
  Rect client{};
  GetClientRect(outputWin, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  bool moved = false;
  // offset has to be a reference: HandleScroll changes the window's scroll variable, and comparing
  // it with the copy in before tells whether the view moved.
  auto centre = [&](ControlRef bar, const int32_t& offset, int lo, int hi, int size, int largest) {
    if (!bar) return;
    const int32_t before = offset;
    // A box from 900 to 940 in a window 600 wide gives 920 - 300 = 620. The upper bound is raised
    // to 0 at least, as clamp requires it not to lie below the lower one.
    SetControl32BitValue(bar, std::clamp((lo + hi) / 2 - size / 2, 0, std::max(0, largest)));
    HandleScroll(outputWin, bar, kPartThumb);
    if (offset != before) moved = true;
  };
  // Reaching out at one edge is enough, so a box wider than the window is centred on each call.
  if (force || x0 < outputHScroll || x1 >= outputHScroll + width)
    centre(outputWinData[1], outputHScroll, x0, x1, width, outputHMax);
  const int strip = CScoreRenderer::GetScanWinHeight();
  y1 += strip;
  if (force || y0 < outputVScroll || y1 >= outputVScroll + height)
    centre(outputWinData[0], outputVScroll, y0, y1, height, outputVMax + strip);
  // Redrawn at once, and just when the view moved or the caller forced it.
  if (force || moved) Window_ForceWholeImmediateRedraw(outputWin);
  // Worked out last because it needs the offsets after scrolling: with the window's left at 50 and
  // an offset of 620, x0 of 900 lands at 330.
  if (screenBox) {
    Rect window{};
    GetWindowRect(outputWin, &window);
    screenBox->left = int16_t(window.left - outputHScroll + x0);
    screenBox->right = int16_t(window.left - outputHScroll + x1);
    screenBox->top = int16_t(window.top - outputVScroll + y0);
    screenBox->bottom = int16_t(window.top - outputVScroll + y1);
  }
}

}  // namespace

void InstallEditorLinks() {
  const EditorEntryPoints& e = editorEntryPoints();
  editorView.set(windowView);
  seteditBlock.set(e.loadSelectionEntry);
  editBlockObject.set(e.editBlockObject);
  selectedHeadRange.set(e.selectedHeadRange);
  editBlockOnTablature.set(e.editBlockOnTablature);
  editBlockTiedBack.set(e.editBlockTiedBack);
  resetEditBlock.set(e.resetEditBlock);
  allNotesSelected.set(e.allNotesSelected);
  updateSameTimeFlagsInPage.set(e.updateSameTimeFlagsInPage);
  scoreSelectionExists.set(e.scoreSelectionExists);
  // The count is read at each call, so the editor sees the buffer's present size.
  cuttingBufferEntries.set([] { return int(nCuttingBlockEntries); });
  drawObjectSel.set(drawObjectSelection);
  redrawMultStaves.set(redrawMultipleSelection);
  ensureObjectVisible.set(ensureRowVisible);
  // The borders are applied to the open page first, so that the redraw already shows them.
  ApplyDocumentBordersToShownPage.set([] {
    applyDocumentBorders(openScan);
    redrawWhole();
  });
  captureUndoView.set(e.captureUndoView);
  restoreUndoView.set(e.restoreUndoView);
  staveTransposition.set([](int channel) {
    // A channel outside the slots has no entry in StaveInstrument and counts as untransposed.
    if (channel < 0 || channel >= kChannelSlots) return 0;
    int transposition = 0;
    // Called for the transposition it writes through the pointer; the result is ignored.
    getMIDIProgram(StaveInstrument[channel], &transposition, channel, nullptr, nullptr, nullptr);
    return transposition;
  });
  setSlurTimings.set([](uint8_t* bytes, int32_t from, int32_t end) { setSTTiming(bytes, from, end); });
  // Creating objects and placing them.
  const EditorCommands& c = editorCommands();
  CreateBarline.set(c.CreateBarline);
  CreateMajKeysig.set(c.CreateMajKeysig);
  CreateMinKeysig.set(c.CreateMinKeysig);
  CreateRest.set(c.CreateRest);
  CreateStaffText.set(c.CreateStaffText);
  CreateSystemText.set(c.CreateSystemText);
  CreateLine.set(c.CreateLine);
  CreateNoteMark.set([](int mark) {
    // The table is fetched again because this function captures nothing and outlives the local
    // reference c. Marks other than 0, 1 and 2 create nothing.
    const EditorCommands& commands = editorCommands();
    if (mark == 0) commands.CreateChordSymbol();
    else if (mark == 1) commands.CreateFingering();
    else if (mark == 2) commands.CreateChordDiagram();
  });
  PlaceObject.set(c.PlaceObject);
  setPlacingPointer.set(scoreframe::setOutputPtr);
  packGuitarChordDiagram.set([](uint8_t* object, bool show, int baseFret, const int strings[6]) {
    guitarframe frame{};
    frame.baseFret = uint8_t(baseFret);
    // Each string's number is narrowed to a byte, so -1 is stored as 255.
    for (int i = 0; i < 6; ++i) frame.strings[i] = uint8_t(strings[i]);
    SetGuitarChordBlockSymbol(object, show, &frame);
  });
  // Transfers to the outside notation programs (0 Quenzel, 1 Brisko) and the page-image saves.
  SendToOutsideProgram.set([](int which) { transfer::sendToOutsideProgram(which == 1 ? kTransferBrisko : kTransferQuenzel); });
  SaveForQuenzelOption.set([] { return transfer::SaveForQuenzelOption(nullptr, 0); });
  SaveTIFFFile.set([](const char16_t* path) { return pagesave::SaveTIFFFile(path, TIFFileChecked); });
}
