// The pointer tracking of the score window: the object or stave under the pointer, its box in the
// score and on the page image, the point of the page image the strip shows, the pointer shape and
// the tool windows that go with an editable page.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/ObjectDragSegments.h"
#include "document/SameTime.h"
#include "document/StaveChannel.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/ScoreRenderer.h"
#include "shell/Preferences.h"
#include "shell/ScannedLinks.h"
#include "shell/ScoreFrame.h"
#include "shell/ScoreInput.h"
#include "document/StavePositions.h"
#include "document/ScoreWindowHooks.h"

namespace scoreinput {
namespace {

// Height in window pixels added to the strip's height to find where the score starts, and also the
// smallest top a moved strip is given.
constexpr int kBarHeight = 26;

// The last pointer position seen (window point).
int lpx = -1, lpy = -1;

// Compares only the length of kWaitImageSpriteName, so a sprite name that merely begins with it
// also counts as the wait image.
bool showingRealImage() {
  return std::strncmp(openScan.spriteName, kWaitImageSpriteName, sizeof kWaitImageSpriteName - 1) != 0;
}

// Sum of the horizontal and vertical distances to the box centre, enough to rank overlapping
// boxes. For a box 10..20 by 30..40 and the point (18, 33) it is 3 + 2 = 5.
int boxCentreDistance(const DrawnRow& r, int px, int py) {
  return std::abs(px - (r.x0 + r.x1) / 2) + std::abs(py - (r.y0 + r.y1) / 2);
}

// All four edges count as inside, so a box of zero width or height can still be hit.
bool contains(const DrawnRow& r, int px, int py) { return px >= r.x0 && px <= r.x1 && py >= r.y0 && py <= r.y1; }

// The stave gap of a page stave, at image scale.
double pageStaveGap(int row) {
  // currStave may be -1 or -2, or lie past the page's staves; the last page stave is used then,
  // and k is -1 only when the page has none.
  const int k = currStave >= 0 && currStave < pagenstaves ? currStave : pagenstaves - 1;
  // With no stave to measure, the height of the object's own box serves as the gap.
  if (k < 0) return openScan.objectRects[row][3] - openScan.objectRects[row][2];
  const StaveData& s = pagestaves[k];
  // A stave of fewer than two lines has no gap, and one line would make the division below divide
  // by zero.
  if (s.lines < 2) return openScan.objectRects[row][3] - openScan.objectRects[row][2];
  // Five lines from 100 to 140 have four gaps, giving 40 / 4 = 10.
  return double(s.bottom - s.top) / (s.lines - 1);
}

// A box in objectRects is stored as left, right, top, bottom, unlike the x1, y1, x2, y2 order of
// the saved rectangles in trackPointer. The margin is added after zooming: at zoom 50 a box
// 200..240 widened by 2 becomes 98..122.
void setImageRectFromBox(int row, double widen) {
  const double z = outimageZoom / 100.0;
  irectx1 = int32_t(openScan.objectRects[row][0] * z - widen);
  irectx2 = int32_t(openScan.objectRects[row][1] * z + widen);
  irecty1 = int32_t(openScan.objectRects[row][2] * z - widen);
  irecty2 = int32_t(openScan.objectRects[row][3] * z + widen);
}

void setScoreRectFromRow(int row) {
  const DrawnRow& r = drawndata.rows[row];
  crectx1 = r.x0;
  crectx2 = r.x1;
  crecty1 = r.y0;
  crecty2 = r.y1;
  // The edited row keeps a second copy of its box, refreshed here only when the pointer is on that
  // row.
  if (row == editrectn) {
    editcrectx1 = crectx1;
    editcrectx2 = crectx2;
    editcrecty1 = crecty1;
    editcrecty2 = crecty2;
  }
}

// The pointer shape of a row's drag handles.
void *handlePointer(int row, int px, int py) {
  const uint8_t* o = rowObject(row);
  if (!o) return ptr_default;
  const int cls = objectClass(o[0]);
  const int sub = objectSubtype(o[0]);
  // Only the low four bits of the subtype choose the kind of group, so values that differ in the
  // higher bits share a pointer shape.
  if (cls == kClassGroup && (sub & 0x0F) == 1) {
    const int segment = setObjectDragSegment(px, py, true);
    return segment == 1 ? ptr_adjustv : ptr_adjusthv;
  }
  if (cls == kClassGroup && (sub & 0x0F) == 2) return ptr_adjustv;
  if (cls == kClassText && sub == 12) return setObjectDragSegmentHalves(px, py, true) == 1 ? ptr_adjusth : ptr_default;
  if (cls == kClassText && (sub == 18 || sub == 19)) {
    const int segment = setObjectDragSegment(px, py, true);
    if (segment == 1) return ptr_default;
    return segment == 2 ? ptr_adjusth : ptr_adjusthv;
  }
  return ptr_default;
}

// Step 9: the tool windows that go with the page.
void showToolWindows() {
  // Works from imageexists and uneditable, which trackPointer must have set for the current page
  // first. Hiding follows the state of the page alone, while showing also needs the matching View
  // preference.
  const bool boxes = openScan.nObjectRects > 0;
  auto hide = [](WindowRef w) {
    if (w && !IsPseudoWindow(w)) FW_HideWindow(w);
  };
  auto show = [](WindowRef w) {
    // A window already on screen is left alone; otherwise each pointer move would select it again
    // and bring it forward.
    if (w && !IsPseudoWindow(w) && !IsWindowVisible(w)) {
      FW_ShowWindow(w);
      SelectWindow(w);
    }
  };
  if (!imageexists) hide(detailWin);
  if (!boxes || uneditable) {
    hide(rhythmerrorWin);
    hide(paletteWin);
  }
  if (imageexists && ViewFullDetail) show(detailWin);
  if (boxes && !uneditable && ViewPalette) show(paletteWin);
  if (boxes && !uneditable && ViewRhythmErrors) show(rhythmerrorWin);
}

void redrawStrip() {
  if (outimageWin && !IsPseudoWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

}  // namespace

// Saves the old state, finds the stave and object under the pointer, then redraws only what
// differs. The stave found is held in candidate: 0 or more is a stave index, -1 is none, and -2 is
// an object hit with no stave. A forced call sets up the page and returns before the object search
// of step 13, at step 7 when the page has an image or boxes and at step 10 when it has neither.
void trackPointer(bool forced, bool loadImage, bool over, int x, int y) {
  // 1.
  if (!forced && (draggingObject || DragSel || DraggingPage || Dragging || DragTesting || g_PerformanceMode)) return;
  // 2.
  const int32_t oldSelrectn = selrectn;
  const bool oldImageexists = imageexists;
  const int32_t oldDispx = outimageDispx, oldDispy = outimageDispy;
  if (NumPages <= 0) {
    imageexists = false;
    uneditable = true;
  } else {
    uneditable = openScan.nObjectRects == 0;
    imageexists = false;
    if (CurrentPage >= 1 && CurrentPage <= kMaxPages) {
      const int32_t id = pageids[CurrentPage - 1];
      // imageexists says only that the page's id is in the scan list; whether that image is the
      // one loaded is tested separately in step 6.
      for (int i = 0; i < nScans; ++i)
        if (ScanList[i].uniqueId == id) {
          imageexists = true;
          break;
        }
    }
  }
  // 3.
  if (!over) x = y = -1;
  // Off the window both coordinates are -1, so leaving it redraws the detail window once and a
  // resting pointer does not redraw it at all.
  if (x != lpx || y != lpy) {
    if (detailWin && !IsPseudoWindow(detailWin)) Window_ForceWholeRedraw(detailWin);
    lpx = x;
    lpy = y;
  }
  // 4.
  const int32_t old[4] = {crectx1, crecty1, crectx2, crecty2};
  // Kept in the order x1, y1, x2, y2 for the comparisons in steps 15 and 17, because the steps
  // between overwrite these globals.
  const int32_t oldImage[4] = {irectx1, irecty1, irectx2, irecty2};
  const bool oldOverinst = overinst;
  // Cleared on every pass, so an object stays selected only if it is found again below.
  selrectn = -1;
  // 5.
  if (forced) {
    // A page with its image takes its data from the page store. So does a page without one
    // (a re-laid-out page) while the record holds boxes, which are then those of the page
    // written or shown before and would give each object another's x; a page shown without
    // boxes (a score opened without its page images) stays drawn by its own layout. Only a page
    // with its image is written back, into the folder that holds the image.
    const bool staleBoxes = !imageexists && openScan.nObjectRects > 0 && pageDataKept(CurrentPage);
    if (imageexists || staleBoxes) loadPageData(false, false, nullptr, nullptr);
    dispWinSizeYRef() = -1;
    setupPageBorders();
    if (imageexists) storePageData(false, false, nullptr);
    setOutputSize(true);
  }
  // Read after step 5, since loading the page data can change the number of boxes.
  const bool boxes = openScan.nObjectRects > 0;
  const int H = CScoreRenderer::OutImageHeight();
  const bool stripOn = H != kNoOutimage;
  // 6.
  bool current = true;
  int candidate = -1;
  bool objectFound = false;
  int firstHit = -1;
  const EditorView& view = editorView();
  view.setDrawingOrigin();
  // The strip and the bar lie above the score: with a strip height of 100 the score begins at y =
  // 126.
  const bool overScore = over && y >= CScoreRenderer::GetScanWinHeight() + kBarHeight;
  const int px = int(view.windowToDocumentX(x));
  // Document y runs downward from the top of the score; the window layer counts y upward.
  const int py = int(view.windowToDocumentY(-y));
  bool toStep9 = false;
  // A page with neither image nor boxes has nothing to hit, so it goes straight to the tool
  // windows with candidate still -1.
  if (!imageexists || !boxes) {
    if (WinSizeX == 0 || WinSizeY == 0) return;
    if (!imageexists && !boxes) toStep9 = true;
  }
  const bool shown = currScan >= 0 && currScan < nScans && ScanList[currScan].uniqueId == pageids[CurrentPage - 1];
  if (imageexists && !toStep9 && !shown && !PreviewMode) {
    CloseScannedPageWindow();
    // Makes step 14 redraw the strip even if the stave and display point come out the same.
    current = false;
    if (loadImage) {
      int entry = -1;
      for (int i = 0; i < nScans; ++i)
        if (ScanList[i].uniqueId == pageids[CurrentPage - 1]) entry = i;
      // After a failed load the rest of the pass treats the page as one without an image.
      if (entry < 0 || !loadScanned(entry, false, true)) imageexists = false;
    }
  }
  if (!toStep9) {
    // 7.
    if (forced) {
      redrawStrip();
      return;
    }
    // 8.
    if (boxes && overScore) {
      int best = -1, bestDistance = 0;
      // This first search takes only rows whose channel is marked in InvisibleStave; step 13
      // searches the drawn objects. The nearest centre wins, and on equal distances the earlier
      // row stays.
      for (int i = 0; i < drawndata.count; ++i) {
        const DrawnRow& r = drawndata.rows[i];
        if (r.channel < 0 || r.channel >= kChannelSlots || !InvisibleStave[r.channel] || !contains(r, px, py)) continue;
        const int d = boxCentreDistance(r, px, py);
        if (best < 0 || d < bestDistance) {
          best = i;
          bestDistance = d;
        }
      }
      // Rows and page boxes share one index, so a row past the last box has no place on the page
      // image and is dropped.
      if (best >= 0 && best < openScan.nObjectRects) firstHit = best;
      if (firstHit >= 0 && showingRealImage()) {
        selrectn = firstHit;
        selrectcursor = ptr_default;
        // The strip is aimed at the left edge of the object and the middle of its height.
        outimageDispx = openScan.objectRects[firstHit][0];
        outimageDispy = (openScan.objectRects[firstHit][2] + openScan.objectRects[firstHit][3]) / 2;
        setScoreRectFromRow(firstHit);
        setImageRectFromBox(firstHit, CScoreRenderer::WindowDToDocD(2));
        candidate = -2;
        objectFound = true;
      }
      // 8.3.
      int staveCandidate = -1, staveDistance = 0;
      int reach = 1 << 30;
      // Holds on to the current stave while the pointer is within half the strip height of it.
      // Another stave then takes over only if it is nearer and within 8 units, or 12 without a
      // strip. With staves at 100 and 180 and H = 120, a pointer at 150 stays with the first
      // though the second is nearer; at 161 the hold ends and the second wins.
      if (currStave >= 0 && currStave < ndstaves && std::abs(py - dstavey[currStave]) <= H / 2) {
        staveCandidate = currStave;
        staveDistance = std::abs(py - dstavey[currStave]);
        reach = stripOn ? 8 : 12;
      }
      for (int k = 0; k < ndstaves && k < kDrawnStaves; ++k) {
        const int d = std::abs(py - dstavey[k]);
        if (d > reach) continue;
        if (staveCandidate < 0 || d < staveDistance) {
          staveCandidate = k;
          staveDistance = d;
        }
      }
      // 8.4.
      if (staveCandidate < 0 || staveDistance > H / 2) {
        if (currStave >= 0 && currStave < ndstaves && py >= dstavey1[currStave] && py <= dstavey2[currStave]) {
          candidate = currStave;
        } else {
          candidate = -1;
          if (objectFound) {
            candidate = -2;
            editstave = -2;
          }
        }
      } else {
        candidate = staveCandidate;
      }
    } else {
      candidate = -1;  // 8.5.
    }
  }
  // 9.
  showToolWindows();
  // 10.
  if (forced) {
    // Only a page with neither image nor boxes gets here when forced, so candidate is -1 and the
    // strip is redrawn unless the last pass also ended with no stave and no image.
    if (!(current && candidate == currStave && imageexists == oldImageexists && (candidate != -2 || selrectn == oldSelrectn)))
      redrawStrip();
    return;
  }
  // 11.
  if (!inoutput && overScore) {
    if (!boxes) return;
    scoreframe::enterOutput();
  }
  // A page without boxes ends here, leaving currStave and the highlight rectangle as they were.
  if (!boxes) return;
  // 12.
  overinst = false;
  if (candidate >= 0 && candidate < kMaxInstrumentButtons) {
    const Rect& b = instbuttrect[candidate];
    // The button rectangles are in scrolled coordinates, so the scroll offsets are added to the
    // pointer. The right and bottom edges are outside.
    const int wx = x + outputHScroll, wy = y + outputVScroll;
    overinst = wx >= b.left && wx < b.right && wy >= b.top && wy < b.bottom;
  }
  if (overinst) {
    const Rect& b = instbuttrect[candidate];
    // Reverses the shift made for the hit test: the offsets come off again, and y is negated
    // because the window layer counts upward.
    crectx1 = int32_t(view.windowToDocumentX(b.left - outputHScroll));
    crectx2 = int32_t(view.windowToDocumentX(b.right - outputHScroll));
    crecty1 = int32_t(view.windowToDocumentY(-(b.top - outputVScroll)));
    crecty2 = int32_t(view.windowToDocumentY(-(b.bottom - outputVScroll)));
    // The image rectangle holds the pointer itself here, so each move over the button counts as a
    // change in step 17.
    irectx1 = x;
    irecty1 = y;
    irectx2 = irecty2 = -1;
    selrectn = -1;
    selrectcursor = ptr_default;
  } else if (overScore) {
    // 13.
    int winner = -1, winnerDistance = 0;
    bool outright = false;
    for (int i = 0; i < drawndata.count && !outright; ++i) {
      const DrawnRow& r = drawndata.rows[i];
      // Rows of channel 0 are never picked by the pointer.
      if (r.channel == 0 || !contains(r, px, py)) continue;
      const uint8_t* o = rowObject(i);
      if (!o) continue;
      if (objectClass(o[0]) == kClassNote) {
        // The note test runs with currStave set to the note's own stave. The old value must come
        // back at once, since the steps below compare candidate with it.
        const int saved = currStave;
        currStave = getdstave(i) < kDrawnStaves ? getdstave(i) : saved;
        const int displacement = staffDispForCrossStaffNotes(o, r.channel);
        const bool hit = getNoteClicked(x, -y, r.channel, displacement, o) >= 0;
        currStave = saved;
        // A direct hit on a note beats any nearer box centre and ends the search.
        if (hit) {
          winner = i;
          winnerDistance = boxCentreDistance(r, px, py);
          outright = true;
          break;
        }
      }
      if (winner < 0 && editrectn == i && editstave >= 0 && candidate == editstave && objectClass(o[0]) == kClassNote) {
        winner = i;
        winnerDistance = boxCentreDistance(r, px, py);
        continue;
      }
      const int d = boxCentreDistance(r, px, py);
      if (winner < 0 || d < winnerDistance) {
        winner = i;
        winnerDistance = d;
      }
    }
    if (winner >= 0) {
      // Each dstaven entry is the row index at which the next stave starts. With entries 40 and
      // 90, row 55 passes the first and stops at the second, giving stave 1.
      int k = 0;
      while (k < ndstaves && k < kDrawnStaves && dstaven[k] <= winner) ++k;
      candidate = k;
      if (pagenstaves > 0) {
        // The page may hold fewer staves than are drawn; the last one is used then.
        const int ps = k < pagenstaves ? k : pagenstaves - 1;
        outimageDispx = pagestaves[ps].left;
        outimageDispy = (pagestaves[ps].top + pagestaves[ps].bottom) / 2;
        const DrawnRow& r = drawndata.rows[winner];
        // An object reaching more than half the strip height from its stave would be cut off, so
        // the strip centres on the object instead. With H = 120 and the stave at 300, a box top of
        // 230 is above 240 and triggers this.
        if (stripOn && k < kDrawnStaves && winner < openScan.nObjectRects &&
            (r.y0 < dstavey[k] - H / 2 || r.y1 > dstavey[k] + H / 2))
          outimageDispy = (openScan.objectRects[winner][2] + openScan.objectRects[winner][3]) / 2;
      }
      if (winner < openScan.nObjectRects && showingRealImage()) {
        setScoreRectFromRow(winner);
        const uint8_t* o = rowObject(winner);
        const double z = outimageZoom / 100.0;
        setImageRectFromBox(winner, 0);
        // Lengthens a note's image box by stave gaps: half a gap both ways for beat codes above 6,
        // otherwise two gaps down when bit 0x20 of byte 4 is set and two gaps up when it is not.
        // With a gap of 10, a box 200..210 with code 5 and the bit clear becomes 180..210.
        if (o && objectClass(o[0]) == kClassNote) {
          const double g = pageStaveGap(winner) * z;
          if (noteBeatCode(o) > 6) {
            irecty1 = int32_t(irecty1 - g / 2);
            irecty2 = int32_t(irecty2 + g / 2);
          } else if (o[4] & 0x20) {
            irecty2 = int32_t(irecty2 + 2 * g);
          } else {
            irecty1 = int32_t(irecty1 - 2 * g);
          }
        }
        // The margin goes on after the lengthening, which is why the box was first set with a
        // margin of 0.
        const int w = int(CScoreRenderer::WindowDToDocD(2));
        irectx1 -= w;
        irecty1 -= w;
        irectx2 += w;
        irecty2 += w;
        selrectn = winner;
        selrectcursor = handlePointer(winner, px, py);
      }
    } else if (firstHit >= 0) {
      candidate = -2;
      editstave = -2;
      outimageDispx = openScan.objectRects[firstHit][0];
      outimageDispy = (openScan.objectRects[firstHit][2] + openScan.objectRects[firstHit][3]) / 2;
    } else {
      // Nothing was hit: both rectangles shrink to the pointer position, with -1 in the second
      // corner marking a point.
      crectx1 = irectx1 = px;
      crecty1 = irecty1 = py;
      crectx2 = crecty2 = irectx2 = irecty2 = -1;
      selrectn = -1;
      selrectcursor = ptr_default;
    }
  }
  // 14.
  if (imageexists && (outimageDispx != oldDispx || outimageDispy != oldDispy || !current || candidate != currStave ||
                      imageexists != oldImageexists || (candidate == -2 && selrectn != oldSelrectn)))
    redrawStrip();
  // 15. The renderer draws the highlight of the object under the pointer and the stave marker
  // from this state; the bands of the old and new highlight are redrawn.
  const bool rectChanged = old[0] != crectx1 || old[1] != crecty1 || old[2] != crectx2 || old[3] != crecty2 ||
                           oldOverinst != overinst || oldSelrectn != selrectn;
  if (rectChanged || candidate != currStave) {
    if (MoveOutImage && imageexists && candidate != -1 && candidate != currStave && outimageWin &&
        !IsPseudoWindow(outimageWin) && !IsPseudoWindow(outputWin)) {
      // Without a valid stave the strip follows the middle of the highlighted box.
      const double sy = candidate >= 0 && candidate < kDrawnStaves ? dstavey[candidate] : (crecty1 + crecty2) / 2.0;
      int top = int(sy * CScoreRenderer::GetAbsoluteZoomFactor() - CScoreRenderer::GetScanWinHeight() / 2.0 +
                    outputVScroll);
      if (top < kBarHeight) top = kBarHeight;
      Rect g;
      GetWindowRect(outputWin, &g);
      ShowWindow(outimageWin);
      // The flags move the strip without raising or activating it.
      SetWindowPos(outimageWin, 0, g.left, g.top + top + kBarHeight, g.right - g.left - 15,
                   CScoreRenderer::GetScanWinHeight() + 2, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int u = 2;
    if (candidate != currStave) {
      // If one of the two staves is not valid, the other stands in for it, so going from -1 to 3
      // redraws stave 3 once and going from 2 to 3 redraws both.
      const int a = currStave >= 0 && currStave < kDrawnStaves ? currStave : candidate;
      const int b = candidate >= 0 && candidate < kDrawnStaves ? candidate : a;
      if (a >= 0 && a < kDrawnStaves) view.redrawStaffFullWidth(a);
      if (b >= 0 && b < kDrawnStaves && b != a) view.redrawStaffFullWidth(b);
    }
    auto band = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
      // A negative second corner stands for a point, so (50, 70) gives the band 48..52 by 68..72.
      // The corners are then sorted, as they may come in either order.
      if (x2 < 0) x2 = x1;
      if (y2 < 0) y2 = y1;
      view.redrawRegion(std::min(x1, x2) - u, std::min(y1, y2) - u, std::max(x1, x2) + u, std::max(y1, y2) + u);
    };
    // The old band removes the previous highlight and the new one draws the present one.
    band(old[0], old[1], old[2], old[3]);
    band(crectx1, crecty1, crectx2, crecty2);
  }
  // 16.
  scoreframe::setOutputPtr();
  // 17.
  if (imageexists && (oldImage[0] != irectx1 || oldImage[1] != irecty1 || oldImage[2] != irectx2 ||
                      oldImage[3] != irecty2 || candidate != currStave))
    redrawStrip();
  // 18.
  currStave = candidate;
}

void updateOutImage(bool forced, bool loadImage) {
  POINT p{};
  const WindowRef under = GetGCursorPos(&p);
  // The window under the pointer must be the score window itself. Over another window the pointer
  // counts as away and its position is passed as -1, but a forced call still does its page setup.
  bool over = under == outputWin && !IsPseudoWindow(outputWin);
  int x = -1, y = -1;
  if (over) {
    Rect g;
    GetWindowRect(outputWin, &g);
    x = p.x - g.left;
    y = p.y - g.top;
  }
  trackPointer(forced, loadImage, over, x, y);
}

}  // namespace scoreinput
