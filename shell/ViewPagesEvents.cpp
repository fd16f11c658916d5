// The view-pages pane's window and events: its creation, its Carbon handler, pointer tracking,
// what each click, double click and drag does, the selection rules, moving pages by dragging,
// resizing and collapsing the pane and its sections, and scrolling an entry into view.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "dialogs/Warnings.h"
#include "document/ManuscriptFile.h"
#include "document/PageListViewHooks.h"
#include "document/ScoreWindowHooks.h"
#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "pages/BatchReading.h"
#include "pages/PageList.h"
#include "pages/ViewPages.h"
#include "platform/CarbonWindow.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "render/PageRenderer.h"
#include "render/WindowRedraw.h"
#include "shell/Dispatchers.h"
#include "shell/DragZoom.h"
#include "shell/Preferences.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/ViewPagesPane.h"
#include "shell/WindowTable.h"

namespace viewpages {

namespace {

// Messages of the pane's questions and refusals.
constexpr int kMsgRemovePages = 514;
constexpr int kMsgRemoveGroup = 1304;
constexpr int kMsgRemoveEntry = 1318;
constexpr int kMsgRemoveTemporaryGroup = 1323;
constexpr int kMsgReadingRefuses = 1203;
// Mac virtual key codes of Command and Shift.
constexpr int kKeyCommand = 0x37, kKeyShift = 0x38, kKeyOption = 58;
// Button codes of the event layer.
constexpr int kButtonClick = 0x400, kButtonAdjust = 0x100, kButtonDouble = 4, kButtonDoubleAdjust = 1, kButtonMenu = 2,
              kButtonDrag = 0x40, kButtonDragAdjust = 0x10;
constexpr int kDragKind = 104;
// The pane's window resource.
constexpr int kPaneResource = 134;
// The height of the toolbar above the pane when it is shown.
constexpr int kToolbarHeight = 27;

// The next six are short names for the shared layout values: the borders, the divider's position
// and its height. DP() is measured from the top border, so on screen the divider covers the rows
// from TB() + DP() up to, but not including, TB() + DP() + DH(). LB() doubles as the width of the
// collapsed pane.
int TB() { return g_Display_TopBorder; }
int LB() { return g_Display_LeftBorder; }
int RB() { return g_Display_RightBorder; }
int BB() { return g_Display_BottomBorder; }
int DP() { return g_Display_ViewPagesDividerPos; }
int DH() { return g_Display_ViewPagesDividerHeight; }

bool Exists() { return !IsPseudoWindow(viewpagesPane); }
// The index tests below all pass through Valid, so -1 (no entry) or an index past the end gives
// false and does not read outside ScanList.
bool Valid(int i) { return i >= 0 && i < nScans; }
bool Output(int i) { return Valid(i) && IsOutputEntry(ScanList[i]); }
bool Selected(int i) { return Valid(i) && (ScanList[i].flags & kScanSelected) != 0; }
bool Collapsed(int i) { return Valid(i) && (ScanList[i].flags & kScanCollapsed) != 0; }
bool Reading() { return ReadingThread.load() != 0; }
bool PageBeingRead(int i) { return Reading() && ReadingPage.load() == i; }
// The right and bottom edges lie outside, so touching rectangles do not both claim a point and an
// empty rectangle contains none.
bool InRect(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool SamePath(int a, int b) {
  return std::u16string_view(ScanList[a].scorePath) == std::u16string_view(ScanList[b].scorePath);
}

// The last entry of the group starting at `first`.
int GroupEnd(int first) {
  // A group is an unbroken run of output entries with exactly the same score path; the run ends at
  // the first entry that differs, even if the same path occurs again further down.
  int last = first;
  while (last + 1 < nScans && Output(last + 1) && SamePath(last + 1, first)) ++last;
  return last;
}

// The pointer's last place in the pane (pane pixels), recorded by the pointer events.
int g_pointerX = 0, g_pointerY = 0;

// The last primary press, for double clicks.
struct {
  uint32_t time = 0;
  int x = 0, y = 0;
  bool any = false;
} g_press;

template <typename T>
T Param(EventRef event, EventParamName name, EventParamType type, T fallback) {
  // The call's result is not tested: value starts as the fallback and keeps it when the event
  // carries no such parameter.
  T value = fallback;
  GetEventParameter(event, name, type, nullptr, sizeof value, nullptr, &value);
  return value;
}

// Deletes entry i for good; ReadingPage stays on the page being read.
void DeleteEntry(int i) {
  // This has to be worked out before the removal, which shifts the later entries down by one. With
  // page 5 being read, deleting entry 2 makes ReadingPage 4; deleting entry 7 leaves it at 5. A
  // removal that does not return 1 changes nothing here.
  const bool before = Reading() && i < ReadingPage.load();
  if (removeScanned(i, false) == 1 && before) ReadingPage = ReadingPage.load() - 1;
}

// Removal is recorded in the sign: page 7 becomes -7, and Restore turns it back. Entries with page
// 0, entries already removed and the page being read are left alone, so marking twice neither
// undoes the mark nor renews removalTime.
void MarkRemoved(int i) {
  if (PageBeingRead(i) || ScanList[i].pageNumber <= 0) return;
  ScanList[i].pageNumber = int16_t(-ScanList[i].pageNumber);
  ScanList[i].removalTime = Time_DateInSeconds();
}

// The counterpart of MarkRemoved. Positive and zero page numbers stay as they are, so it can be
// run over a mixed selection. removalTime keeps its old value, which makes the sign the thing to
// test, not the time.
void Restore(int i) {
  if (PageBeingRead(i)) return;
  if (ScanList[i].pageNumber < 0) ScanList[i].pageNumber = int16_t(-ScanList[i].pageNumber);
}

// After every removal, restoration or group action.
void AfterListChange() {
  // The list is brought up to date first, then the extent that depends on it, and the windows are
  // redrawn last so that they paint the new state.
  updateScanned();
  SetViewPagesExtent();
  ViewpagesTestReadNextsForReading();
  RedrawViewPagesPane();
  if (ScoreWindowOpen()) RedrawScoreWindow();
  for (WindowRef w : {outimageWin, detailWin, rhythmerrorWin})
    if (!IsPseudoWindow(w)) Window_ForceWholeRedraw(w);
}

// Kind 1 moves the right border, 2 the divider, 3 a page. While g_DraggingObject is not zero,
// UpdateViewPages returns early, so the hover state found at the start stays fixed and
// Viewpagesdragupdate can rely on it.
void StartDrag(int kind, int x, int y) {
  g_DraggingObject = kind;
  g_Dragsx = x;
  g_Dragsy = y;
  Drag_SetHandlers(Viewpagesdragupdate, Viewpagesdragend);
  RedrawViewPagesPane();
}

// The usable screen below the toolbar.
Rect PaneArea() {
  Rect desk{};
  GetWindowRect(nullptr, &desk);
  if (ViewToolbar) desk.top = short(desk.top + kToolbarHeight);
  return desk;
}

// Moves the left edge of a document window to the pane's new width, keeping its right edge, when
// it overlaps the pane or was docked to its former edge.
void FollowPaneEdge(WindowRef window, int oldWidth, int newWidth) {
  if (IsPseudoWindow(window)) return;
  Rect b{};
  GetWindowBounds(window, kWindowStructureRgn, &b);
  // The window stays put only if it began beyond the old edge and also clears the new one. When
  // the pane grows from 200 to 300, a window at 200 (docked) or 250 (now overlapped) moves, and
  // one at 320 does not.
  if (b.left > oldWidth && b.left >= newWidth) return;
  Rect c{};
  GetWindowBounds(window, kWindowContentRgn, &c);
  // SetWindowPos is given the content area, so the frame's width is added to the left and taken
  // off the width. With a new pane width of 300, a frame of 5 and a right edge of 805, the content
  // starts at 305 and is 500 wide, which ends at 805 again. The width does not fall below 1.
  const int frame = c.left - b.left;
  const int right = c.right;
  SetWindowPos(window, 0, newWidth + frame, c.top, std::max(1, right - newWidth - frame), c.bottom - c.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The tracking region covers the pane's whole window.
void TrackPane() {
  if (!Exists()) return;
  Rect bounds{};
  GetWindowBounds(viewpagesPane, kWindowStructureRgn, &bounds);
  RgnHandle region = NewRgn();
  RectRgn(region, &bounds);
  // An existing tracking region is altered in place; a null reference means that this window has
  // none yet. The local region handle is disposed of in both cases.
  if (g_ViewPagesTrackingRef) {
    ChangeMouseTrackingRegion(g_ViewPagesTrackingRef, region, nullptr);
  } else {
    const MouseTrackingRegionID id{FOUR_CHAR_CODE("KTvp"), 1};
    CreateMouseTrackingRegion(viewpagesPane, region, nullptr, kMouseTrackingOptionsGlobalClip, id, nullptr,
                              GetWindowEventTarget(viewpagesPane), &g_ViewPagesTrackingRef);
  }
  DisposeRgn(region);
}

// Gives the pane a new width, moves the docked windows and redraws what depends on it.
void ResizePane(int width) {
  if (!Exists()) return;
  int oldWidth, h;
  // The old width must be read before SizeWindow, because FollowPaneEdge needs it to recognise
  // windows docked at the former edge.
  PaneClientSize(&oldWidth, &h);
  const Rect area = PaneArea();
  // The height follows the same formula as in CreateViewPagesPane, one pixel more than the usable
  // area, so a change of the toolbar's visibility is picked up here too.
  SizeWindow(viewpagesPane, short(width), short(area.bottom - area.top + 1), true);
  g_KTViewPagesPaneSizeX = width;
  FollowPaneEdge(scannedWin, oldWidth, width);
  FollowPaneEdge(outputWin, oldWidth, width);
  TrackPane();
  for (WindowRef w : {outputBar, paletteWin, outputWin, scannedWin, outimageWin})
    if (!IsPseudoWindow(w)) Window_ForceWholeRedraw(w);
  SetViewPagesExtent();
  RedrawViewPagesPane();
}

void ChooseReadingMode(bool handwritten) {
  g_ReadUsingHNP = handwritten ? 1 : 0;
  // The panel is taller when the style choice is shown, that is for handwritten reading without
  // automatic styles. The height has to be set before SetViewPagesExtent, since the rows of the
  // upper section start below the panel.
  g_KTViewPagesReadModeHeight =
      handwritten && !g_HNPAutomaticStyles ? kKTViewPagesReadModeHeightWithHNPStyle : kKTViewPagesReadModeHeight;
  if (handwritten) ShowHandwrittenWarningMessage();
  SetViewPagesExtent();
  RedrawViewPagesPane();
  saveChoices();
}

// Applies a click on a row, or on empty space when entry is negative. Without modifiers it selects
// one row or clears the selection, Command toggles one row, and Shift extends or trims the
// selected range.
void ClickSelection(int entry, int x, int y) {
  POINT p{x, y};
  // The row is looked up again from the click point; if it is not the tracked entry, the selection
  // stays untouched.
  if (GetViewPagesItemFromPoint(&p, false, nullptr) != entry) return;
  int lowest = -1, highest = -1, count = 0;
  for (int i = 0; i < nScans; ++i)
    if (Selected(i)) {
      if (lowest < 0) lowest = i;
      highest = i;
      ++count;
    }
  const bool command = Kbd_KeyDown(kKeyCommand), shift = Kbd_KeyDown(kKeyShift);
  if (!command && !shift) {
    for (int i = 0; i < nScans; ++i)
      if (i != entry) ScanList[i].flags &= ~kScanSelected;
    // With several entries selected, the clicked one is cleared too, so that the toggle at the end
    // switches it on. If 2, 4 and 5 are selected, a click on 4 leaves just 4. If 4 was the sole
    // selection, it is not cleared here and the toggle switches it off.
    if (count > 1 && Valid(entry)) ScanList[entry].flags &= ~kScanSelected;
  }
  // Shift without an earlier selection falls through to the toggle. Outside the range the
  // selection grows: with 3 to 5 selected, a click on 8 adds 6, 7 and 8. These loops run over list
  // indices and may also mark entries that are not listed, which is why the bulk actions test
  // ScanListed.
  if (shift && lowest >= 0 && Valid(entry)) {
    if (entry > highest) {
      for (int i = highest + 1; i <= entry; ++i) ScanList[i].flags |= kScanSelected;
    } else if (entry < lowest) {
      for (int i = entry; i < lowest; ++i) ScanList[i].flags |= kScanSelected;
    } else if (2 * entry < lowest + highest) {
      for (int i = lowest; i < entry; ++i) ScanList[i].flags &= ~kScanSelected;
    } else {
      for (int i = entry + 1; i <= highest; ++i) ScanList[i].flags &= ~kScanSelected;
    }
    RedrawViewPagesPane();
    return;
  }
  if (Valid(entry)) ScanList[entry].flags ^= kScanSelected;
  RedrawViewPagesPane();
}

// The clicked entry decides the new state and the whole selection receives it, so a mixed
// selection becomes uniform instead of each entry being flipped.
void ToggleReadingMark(int entry) {
  const bool mark = !(ScanList[entry].flags & kScanMarkedForReading);
  auto apply = [mark](ScanListEntry& e) {
    if (mark)
      e.flags |= kScanMarkedForReading;
    else
      e.flags &= ~(kScanMarkedForReading | kScanNewScoreOnName | kScanBeganAutoScore);
    e.flags &= ~kScanTargetPosition;
    // The target position sits in the bits from kScanTargetPositionShift upwards; the mask keeps
    // just the bits below. It is dropped on marking as well as on unmarking, so an old position
    // does not survive into a new mark.
    e.flags &= (1u << kScanTargetPositionShift) - 1;
  };
  if (Viewpages_MultipleSelection(entry)) {
    for (int i = 0; i < nScans; ++i)
      if (Selected(i) && ScanListed(i) && !Output(i)) apply(ScanList[i]);
  } else {
    apply(ScanList[entry]);
  }
  updateScanned();
  ViewpagesTestReadNextsForReading();
  RedrawViewPagesPane();
}

// Answer 1 means go ahead; any other answer leaves the list as it was.
bool Ask(int message) { return Msgs_ReportErrorR(message) == 1; }

// The clicked entry's state picks one of three actions for the whole selection: an unread entry or
// one with page 0 is deleted for good, a positive page is marked as removed, and a negative page
// is restored. Restoring asks no question.
void RemoveWithButton(int entry) {
  ScanListEntry& e = ScanList[entry];
  const bool several = Viewpages_MultipleSelection(entry);
  if (e.state == kScanNotRead || e.pageNumber == 0) {
    if (several) {
      if (!Ask(kMsgRemovePages)) return;
      // Counting down keeps the indices still to be visited valid, as each deletion shifts just
      // the entries after it. PageBeingRead is tested afresh at each step because DeleteEntry may
      // have moved ReadingPage.
      for (int i = nScans - 1; i >= 0; --i)
        if (Selected(i) && ScanListed(i) && !PageBeingRead(i)) DeleteEntry(i);
    } else {
      if (PageBeingRead(entry) || !Ask(kMsgRemoveEntry)) return;
      DeleteEntry(entry);
    }
  } else if (e.pageNumber > 0) {
    // Pages of the score that is open now are marked without a question, since they can be
    // restored with the same button.
    const bool current = ScanInCurrentScore(entry);
    if (several) {
      if (!current && !Ask(kMsgRemovePages)) return;
      for (int i = 0; i < nScans; ++i)
        if (Selected(i) && ScanListed(i)) MarkRemoved(i);
    } else {
      if (!current && !Ask(kMsgRemoveEntry)) return;
      MarkRemoved(entry);
    }
  } else {
    if (several) {
      for (int i = 0; i < nScans; ++i)
        if (Selected(i) && ScanListed(i)) Restore(i);
    } else {
      Restore(entry);
    }
  }
  AfterListChange();
}

// Acts on a whole group: page 0 means deletion for good, a group with a removed page is restored,
// and otherwise all its listed pages are marked as removed. A temporary score is also closed, if
// it is current, and its file deleted.
void RemoveGroup(int first) {
  if (!Valid(first)) return;
  const int last = GroupEnd(first);
  if (ScanList[first].pageNumber == 0) {
    if (!Ask(kMsgRemoveGroup)) return;
    for (int i = last; i >= first; --i)
      if (ScanListed(i) && !PageBeingRead(i)) DeleteEntry(i);
    AfterListChange();
    return;
  }
  // One removed page is enough to make this a restoration. Pages 1, -2, 3 become 1, 2, 3 on the
  // first click, and the next click removes them all.
  bool anyRemoved = false;
  for (int i = first; i <= last; ++i)
    if (ScanList[i].pageNumber < 0) anyRemoved = true;
  if (anyRemoved) {
    for (int i = first; i <= last; ++i)
      if (ScanListed(i)) Restore(i);
    AfterListChange();
    return;
  }
  // The path is copied because it is still needed for File_Delete after the score has been closed,
  // when the list entry may have changed.
  char16_t path[kScanScorePathUnits];
  CopyUnits(path, ScanList[first].scorePath, kScanScorePathUnits);
  const bool current = ScanInCurrentScore(first);
  const bool temporary = current ? IsTempManscrpt(nullptr) : IsTempManscrpt(path);
  // Closing the current score while the reading task reads into it would hand the read page to
  // whatever score is loaded next: refused until the read has finished.
  if (temporary && current && Reading()) {
    Msgs_Report(0, kMsgReadingRefuses);
    return;
  }
  if (temporary && !Ask(kMsgRemoveTemporaryGroup)) return;
  if (!temporary && !current && !Ask(kMsgRemoveGroup)) return;
  // The pages are marked while the indices first to last still hold; closing the score comes
  // afterwards, and the file is deleted last, once it is no longer open.
  for (int i = first; i <= last; ++i)
    if (ScanListed(i)) MarkRemoved(i);
  if (temporary) {
    if (current) ::AutoSaveAndClose(true, true);
    File_Delete(path);
  }
  AfterListChange();
}

}  // namespace

// ---- the pane's window ------------------------------------------------------------------------

void RedrawViewPagesPane() {
  if (Exists()) Window_ForceWholeRedraw(viewpagesPane);
}

void CreateViewPagesPane() {
  // A second call reuses the existing window, so the handlers, scroll bars and tracking region are
  // not created twice.
  if (Exists()) {
    ShowWindow(viewpagesPane);
    BringToFront(viewpagesPane);
    return;
  }
  viewpagesPane = nullptr;
  if (FW_GetNewCWindow(&viewpagesPane, kPaneResource, nullptr, nullptr, false, nullptr) != noErr || !viewpagesPane) {
    viewpagesPane = nullptr;
    return;
  }
  // The handler receives just the kinds listed here; a new case in Event_Dispatcher_ViewPages
  // needs its kind added to this table as well.
  static const EventTypeSpec kinds[] = {
      {kEventClassWindow, kEventWindowUpdate}, {kEventClassWindow, kEventWindowShown},
      {kEventClassMouse, kEventMouseMoved},    {kEventClassMouse, kEventMouseDragged},
      {kEventClassMouse, kEventMouseDown},     {kEventClassMouse, kEventMouseUp},
      {kEventClassMouse, kEventMouseExited},
  };
  InstallStandardEventHandler(GetWindowEventTarget(viewpagesPane));
  InstallWindowEventHandler(viewpagesPane, Event_Dispatcher_ViewPages, UInt32(std::size(kinds)), kinds, nullptr,
                            nullptr);
  ChangeWindowAttributes(viewpagesPane, kWindowNoShadowAttribute, 0);
  SetWindowActivationScope(viewpagesPane, kWindowActivationScopeIndependent);
  // Docked at the left edge, one pixel above the usable screen below the toolbar, as tall as the
  // rest of the screen.
  const Rect area = PaneArea();
  // The extra pixel makes up for the window starting one pixel higher. For an area from 27 to 900
  // the height is 874 and the top 26, so the bottom is 900, and the divider starts at (874 - 19) /
  // 2 = 427.
  const int height = area.bottom - area.top + 1;
  MoveWindow(viewpagesPane, area.left, short(area.top - 1), false);
  SizeWindow(viewpagesPane, short(g_KTViewPagesPaneSizeX), short(height), true);
  g_Display_ViewPagesDividerPos = (height - 19) / 2;
  Rect empty{};
  CreateScrollBarControl(viewpagesPane, &empty, 0, 0, 0, 0, true, nullptr, &viewpages1WinData);
  CreateScrollBarControl(viewpagesPane, &empty, 0, 0, 0, 0, true, nullptr, &viewpages2WinData);
  // A reference from an earlier window must not be reused: null makes TrackPane create a region
  // for this one.
  g_ViewPagesTrackingRef = nullptr;
  TrackPane();
  SetPalette(viewpagesPane, MainPalette, false);
  ShowWindow(viewpagesPane);
  BringToFront(viewpagesPane);
  SetViewPagesExtent();
}

// Paints the pane and turns mouse events into tracking, clicks and drags. Returning noErr ends the
// handling of an event, while eventNotHandledErr passes it on to the standard handler installed
// beside this one.
OSStatus Event_Dispatcher_ViewPages(EventHandlerCallRef, EventRef event, void*) {
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    if (kind == kEventWindowUpdate) {
      if (!Exists()) return eventNotHandledErr;
      // The mutex is held for as long as GlobalDC points to the pane's port, and the previous port
      // is put back before the release, so other users of the mutex do not draw into this pane by
      // mistake.
      WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
      BeginUpdate(viewpagesPane);
      GrafPtr port = GetWindowPort(viewpagesPane);
      SetPort(port);
      const GrafPtr previous = GlobalDC;
      GlobalDC = port;
      Rect client{};
      GetClientRect(viewpagesPane, &client);
      WindowRedrawRect(viewpagesPane, 0, 0, port, &client);
      DrawControls(viewpagesPane);
      GlobalDC = previous;
      EndUpdate(viewpagesPane);
      ReleaseMutex(&GlobalDCMutex);
      return noErr;
    }
    if (kind == kEventWindowShown) {
      RedrawViewPagesPane();
      return eventNotHandledErr;
    }
    return eventNotHandledErr;
  }
  if (cls != kEventClassMouse || !Exists()) return eventNotHandledErr;
  const Point global = Param(event, kEventParamMouseLocation, typeQDPoint, Point{});
  const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32, 0);
  WindowRef under = nullptr;
  const WindowPartCode part = FindWindow(global, &under);
  // GlobalToLocal converts by the current port, so the pane's port must be set first.
  SetPort(GetWindowPort(viewpagesPane));
  Point local = global;
  GlobalToLocal(&local);
  const int x = local.h, y = local.v;
  switch (kind) {
    case kEventMouseDown: {
      // A press with Control held is consumed here and has no effect on the pane.
      if (modifiers & controlKey) return noErr;
      if (part != inContent || under != viewpagesPane) return eventNotHandledErr;
      ControlRef control = nullptr;
      const ControlPartCode barPart = FindControl(local, viewpagesPane, &control);
      if (control && (control == viewpages1WinData || control == viewpages2WinData)) {
        // A press on an arrow or the track is one scroll step. The thumb is first followed by
        // HandleControlClick, and its final position is then applied.
        if (barPart != kControlIndicatorPart) {
          windowops::HandleScroll(viewpagesPane, control, barPart);
        } else {
          HandleControlClick(control, local, GetCurrentKeyModifiers(), ScrollUPP);
          windowops::HandleScroll(viewpagesPane, control, kControlIndicatorPart);
        }
        // Scrolling moves the rows under a resting pointer, so the hovered entry and its preview
        // no longer fit. During a page drag the index names the dragged entry and has to be kept.
        if (g_DraggingObject != 3) {
          g_KTViewPagesMouseOverIndex = -1;
          DropPreview();
        }
        RedrawViewPagesPane();
        return noErr;
      }
      // A press where the pointer was not tracked to (no move came before it) first brings the
      // pointer state up to date, with the drawing that records the rows' buttons.
      if (x != g_pointerX || y != g_pointerY) {
        g_pointerX = x;
        g_pointerY = y;
        // Two passes are needed. The first finds the row but leaves its item at 0, because the
        // button rectangles still belong to another row. The immediate redraw records the new
        // ones, and the second pass, now on an unchanged row, can tell which button was hit.
        UpdateViewPages(x, y);
        Window_ForceWholeImmediateRedraw(viewpagesPane);
        UpdateViewPages(x, y);
      }
      const auto button =
          Param<EventMouseButton>(event, kEventParamMouseButton, typeMouseButton, kEventMouseButtonPrimary);
      int code = 0;
      if (button == kEventMouseButtonPrimary) {
        const uint32_t now = Time_Monotonic();
        const bool option = Kbd_KeyDown(kKeyOption);
        // A second press counts as double within 49 clock units and 7 pixels in both directions.
        // The unsigned subtraction also holds when the clock wraps. Since g_press is renewed on
        // every primary press, three quick presses give one click and two doubles.
        if (g_press.any && now - g_press.time <= 49 && std::abs(x - g_press.x) <= 7 && std::abs(y - g_press.y) <= 7) {
          code = option ? kButtonDoubleAdjust : kButtonDouble;
        } else {
          windowops::SetupDrag(viewpagesPane, x, y, kDragKind);
          // Over the divider or the right border the drag starts at once.
          if (g_KTViewPagesMouseOverDivider || g_KTViewPagesMouseOverResizer) {
            // Setting the start time back by the full delay makes the waiting period count as
            // already over when DragStarting looks at it.
            DragStartTime = int(Time_Monotonic()) - kDragDelay;
            windowops::DragStarting(viewpagesPane, x, y);
          }
          code = option ? kButtonAdjust : kButtonClick;
        }
        g_press = {now, x, y, true};
      } else if (button == kEventMouseButtonSecondary) {
        code = kButtonMenu;
      } else if (button == kEventMouseButtonTertiary) {
        code = kButtonAdjust;
      } else {
        // Presses of further buttons have no meaning in the pane.
        return noErr;
      }
      // A press that finds the application in the background just brings it to the front; the
      // click is not carried out.
      if (!windowops::isFrontProcess2()) {
        ProcessSerialNumber psn;
        GetCurrentProcess(&psn);
        SetFrontProcess(&psn);
        return noErr;
      }
      // If the press has already started a drag of the divider or border, it must not act as a
      // click as well.
      if (g_DraggingObject != 0) return noErr;
      SelectWindow(viewpagesPane);
      BringToFront(viewpagesPane);
      event_pollblock click = event_pollblock::Click(x, y, code, viewpagesPane, 0);
      windowops::WindowClicked(click.words);
      return noErr;
    }
    case kEventMouseUp:
      // The drag is ended before the kind is cleared, because Viewpagesdragend reads
      // g_DraggingObject to decide whether a page was moved.
      windowops::EndDrag();
      g_DraggingObject = 0;
      if (part != inContent || under != viewpagesPane) GFX_SetDefaultPtr();
      if (g_ShowHNPStylesOnButtonUp) {
        // The flag is cleared before the dialog opens, so a button release handled while it is
        // open does not open it again.
        g_ShowHNPStylesOnButtonUp = false;
        OpenHNPStyleDlg();
        g_KTViewPagesMouseOverHandwrittenStyleButton = false;
        RedrawViewPagesPane();
      }
      return eventNotHandledErr;
    case kEventMouseMoved:
    case kEventMouseDragged:
      UpdateCursorPos(local);
      if (IsWindowCollapsed(viewpagesPane))
        CheckLeave();
      else
        CheckEnterLeave(viewpagesPane);
      // The position is stored before DragStarting, because Viewpagesdragupdate takes the pointer
      // from these two variables and not from the event.
      g_pointerX = x;
      g_pointerY = y;
      UpdateViewPages(x, y);
      GMousePosX = x;
      GMousePosY = y;
      GMouseWin = viewpagesPane;
      windowops::DragStarting(viewpagesPane, x, y);
      return noErr;
    case kEventMouseExited:
      // During a drag the pointer may leave the pane without losing the hover state, as the drag
      // still works on the tracked entry.
      if (g_DraggingObject == 0) {
        GFX_SetDefaultPtr();
        // The preview belongs to the pointer: it goes when the pointer leaves the pane.
        if (g_KTViewPagesMouseOverIndex >= 0 || g_KTViewPagesMouseOverFilenameItem >= 0) {
          g_KTViewPagesMouseOverIndex = -1;
          g_KTViewPagesMouseOverFilenameItem = -1;
          g_KTViewPagesMouseOverItem = 0;
          DropPreview();
          RedrawViewPagesPane();
        }
      }
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

// ---- pointer tracking -------------------------------------------------------------------------

void UpdateViewPages(int x, int y) {
  // Sets the hover state that clicks, drags and painting read, and redraws when something visible
  // changed. It works out the border and divider, the reading-mode buttons, the row or header, the
  // button within it, and last the pointer's shape.
  int w, h;
  PaneClientSize(&w, &h);
  if (w <= 0 || g_DraggingObject != 0) return;
  // The same shift by 1 and 2 pixels is applied in viewpagesClicked and Viewpagesdragupdate; all
  // three must agree or a click would land beside what is highlighted.
  x -= 1;
  y -= 2;
  // 1.
  const int oldHeader = g_KTViewPagesMouseOverFilenameItem;
  const int oldItem = g_KTViewPagesMouseOverItem;
  g_KTViewPagesMouseOverFilenameItem = -1;
  g_KTViewPagesMouseOverItem = 0;
  g_KTViewPagesMouseOverResizer = x >= w - RB();
  g_KTViewPagesMouseOverDivider = y >= TB() + DP() && y < TB() + DP() + DH();
  // 2.
  if (!g_KTViewPagesMouseOverResizer) {
    const int oldMode = g_KTViewPagesMouseOverReadMode;
    const bool oldStyle = g_KTViewPagesMouseOverHandwrittenStyleButton;
    g_KTViewPagesMouseOverReadMode = InRect(g_KTViewPagesReadModePrintedRect, x, y)       ? 2
                                     : InRect(g_KTViewPagesReadModeHandwrittenRect, x, y) ? 1
                                                                                          : 0;
    g_KTViewPagesMouseOverHandwrittenStyleButton = InRect(g_KTViewPagesReadModeHandwrittenStyleRect, x, y);
    if (oldMode != g_KTViewPagesMouseOverReadMode || oldStyle != g_KTViewPagesMouseOverHandwrittenStyleButton)
      RedrawViewPagesPane();
  }
  // 3.
  bool onHeader = false;
  POINT p{x, y};
  int entry = GetViewPagesItemFromPoint(&p, true, &onHeader);
  // A row wins over the divider when both lie under the pointer.
  if (entry >= 0) g_KTViewPagesMouseOverDivider = false;
  if (onHeader) {
    // A header is kept in its own variable and entry becomes -1, so the header index and the entry
    // index are not both set at once.
    g_KTViewPagesMouseOverFilenameItem = entry;
    entry = -1;
  }
  if (g_KTViewPagesMouseOverFilenameItem != oldHeader) RedrawViewPagesPane();
  // 4.
  if (entry != g_KTViewPagesMouseOverIndex) {
    // On a new row just the index and the preview change. The button rectangles belong to the row
    // drawn before, so the buttons are tested at the next pointer event on the same row.
    g_KTViewPagesMouseOverIndex = entry;
    g_KTViewPagesMouseOverItem = 0;
    DropPreview();
    if (entry >= 0) getScannedToPreview(&previewScan, entry);
    RedrawViewPagesPane();
  } else if (entry >= 0) {
    // 5. The part of the entry under the pointer.
    int item = InRect(g_KTViewPagesScannedRect, x, y) ? 1 : InRect(g_KTViewPagesOutputRect, x, y) ? 2 : 0;
    if (item == 0) {
      const ScanListEntry& e = ScanList[entry];
      // The reading mark is offered in the states from 0 to kScanBeingRead, while removal needs a
      // selected entry that is not being read.
      if (e.state >= 0 && e.state <= kScanBeingRead && InRect(g_KTViewPagesReadRect, x, y))
        item = 3;
      else if (Selected(entry) && !PageBeingRead(entry) && InRect(g_KTViewPagesRemoveRect, x, y))
        item = 4;
    }
    g_KTViewPagesMouseOverItem = item;
    if (item != oldItem) RedrawViewPagesPane();
  } else if (g_KTViewPagesMouseOverFilenameItem >= 0) {
    if (!Collapsed(g_KTViewPagesMouseOverFilenameItem) && InRect(g_KTViewPagesRemoveRect, x, y))
      g_KTViewPagesMouseOverItem = 4;
    if (g_KTViewPagesMouseOverItem != oldItem) RedrawViewPagesPane();
  }
  // 6.
  if (x >= 0 && y >= 0) {
    if (g_KTViewPagesMouseOverResizer)
      GFX_SetPtr(ptr_dbladjusth);
    else if (g_KTViewPagesMouseOverDivider)
      GFX_SetPtr(ptr_dbladjustv);
    else
      GFX_SetDefaultPtr();
  }
}

// ---- clicks -----------------------------------------------------------------------------------

void viewpagesClicked(int32_t* block) {
  // Acts on what UpdateViewPages last found under the pointer and does little hit testing of its
  // own, so the tracking must be current before a click arrives; the mouse-down case sees to that.
  if (g_DraggingObject != 0 || !block) return;
  const int x = block[kClickX] - 1;
  // The block holds y with its sign changed; it is turned back here before the shift of 2 pixels.
  const int y = -block[kClickY] - 2;
  const int buttons = block[kClickButtons];
  const int entry = g_KTViewPagesMouseOverIndex;
  const int header = g_KTViewPagesMouseOverFilenameItem;
  const int item = g_KTViewPagesMouseOverItem;
  const bool onReadMode = g_KTViewPagesMouseOverReadMode != 0 && !Reading();

  // Drag codes are handled first and do not fall through to the click actions. The border comes
  // before the divider and the divider before a row, and output pages cannot be dragged.
  if (buttons & (kButtonDrag | kButtonDragAdjust)) {
    if (g_KTViewPagesMouseOverResizer)
      StartDrag(1, x, y);
    else if (g_KTViewPagesMouseOverDivider)
      StartDrag(2, x, y);
    else if (Valid(entry) && !Output(entry))
      StartDrag(3, x, y);
    return;
  }
  if (buttons & (kButtonClick | kButtonAdjust)) {
    if (header >= 0) {
      // The first 12 pixels after the left border fold or unfold the group; the rest of the header
      // reacts to a single click just on its removal button.
      if (x < LB() + 12)
        ViewpagesToggleCollapseExpand();
      else if (item == 4)
        RemoveGroup(header);
    } else if (onReadMode) {
      ChooseReadingMode(g_KTViewPagesMouseOverReadMode == 1);
    } else if (g_KTViewPagesMouseOverReadMode != 0) {
      // The reading mode does not change while a page is being read.
    } else if (g_KTViewPagesMouseOverResizer || g_KTViewPagesMouseOverDivider) {
    } else if (g_KTViewPagesMouseOverHandwrittenStyleButton) {
      // The press just sets a flag; the mouse-up case opens the dialog once the button has been
      // released.
      g_ShowHNPStylesOnButtonUp = true;
    } else if (!Valid(entry) || item == 0) {
      // Without a valid entry this clears the selection on a plain click in empty space.
      ClickSelection(entry, x, y);
    } else if (item == 1) {
      displayScanned(entry);
    } else if (item == 2) {
      ViewpagesShowOutputPage(entry, true);
    } else if (item == 3) {
      ToggleReadingMark(entry);
    } else if (item == 4) {
      RemoveWithButton(entry);
    }
    return;
  }
  if (buttons & (kButtonDouble | kButtonDoubleAdjust | kButtonMenu)) {
    if (onReadMode) return;
    if (g_KTViewPagesMouseOverResizer) {
      ToggleViewPagesPane();
    } else if (header >= 0) {
      // On a folded group's name this unfolds it and opens the score without going to a page.
      // Elsewhere on the header it just toggles.
      if (x >= LB() + 12 && Collapsed(header)) {
        ViewpagesToggleCollapseExpand();
        ViewpagesShowOutputPage(header, false);
      } else {
        ViewpagesToggleCollapseExpand();
      }
    } else if (Valid(entry) && item == 0) {
      if (Output(entry))
        ViewpagesShowOutputPage(entry, true);
      else
        displayScanned(entry);
      // The first press of a double click has already toggled the entry through ClickSelection. If
      // nothing was selected, that press selects the row and this line deselects it again.
      // Validity is tested anew because opening the page may have changed the list.
      if (Valid(entry)) ScanList[entry].flags ^= kScanSelected;
      RedrawViewPagesPane();
    }
  }
}

int viewpagesKey(int) { return 0; }

// True if the entry is itself selected and at least one other listed entry is too. A button on an
// unselected row therefore acts on that row alone, whatever else is selected.
bool Viewpages_MultipleSelection(int entry) {
  if (!Selected(entry)) return false;
  for (int i = 0; i < nScans; ++i)
    if (i != entry && Selected(i) && ScanListed(i)) return true;
  return false;
}

// ---- drags ------------------------------------------------------------------------------------

void Viewpagesdragupdate() {
  int w, h;
  PaneClientSize(&w, &h);
  const int x = g_pointerX - 1, y = g_pointerY - 2;
  if (g_DraggingObject == 2) {
    // The divider stays 64 pixels away from both ends: with h = 600 it moves between 64 and 536.
    // In a pane lower than 128 both limits become h / 2, so low does not exceed high, as
    // std::clamp requires.
    const int low = std::min(64, h / 2), high = std::max(h - 64, h / 2);
    g_Display_ViewPagesDividerPos = std::clamp(y - TB() - 1, low, high);
    SetViewPagesExtent();
    RedrawViewPagesPane();
  } else if (g_DraggingObject == 1) {
    // Adding half the border keeps its middle under the pointer. A width up to kCollapseWidth
    // snaps to the collapsed width, and half the screen is the upper limit.
    int width = x + (RB() + 1) / 2;
    if (width <= kCollapseWidth) width = LB();
    Rect desk{};
    GetWindowRect(nullptr, &desk);
    width = std::min(width, (desk.right - desk.left) / 2);
    // Resizing moves and redraws several windows, so it is skipped while the width stays the same.
    if (width != w) ResizePane(width);
  } else if (g_DraggingObject == 3) {
    const int dragged = g_KTViewPagesMouseOverIndex;
    POINT p{x, y};
    const int target = GetViewPagesItemFromPoint(&p, false, nullptr);
    bool moved = false;
    // Pages trade places just among the entries that are not output pages. The list is reordered
    // during the drag itself, one update at a time, not on release.
    if (Valid(dragged) && !Output(dragged) && Valid(target) && !Output(target) && target != dragged) {
      const ScanListEntry keep = ScanList[dragged];
      // Every index between the two moves by one towards the dragged entry's old place.
      auto follow = [&](int i) {
        if (i == dragged) return target;
        if (dragged < target && i > dragged && i <= target) return i - 1;
        if (dragged > target && i >= target && i < dragged) return i + 1;
        return i;
      };
      if (dragged < target)
        std::memmove(&ScanList[dragged], &ScanList[dragged + 1], sizeof(ScanListEntry) * size_t(target - dragged));
      else
        std::memmove(&ScanList[target + 1], &ScanList[target], sizeof(ScanListEntry) * size_t(dragged - target));
      ScanList[target] = keep;
      // The stored indices must follow their entries, or the reading task and the current scan
      // would point to a different page after the move.
      if (Reading()) ReadingPage = follow(ReadingPage.load());
      if (currScan >= 0) currScan = follow(currScan);
      // The dragged page now sits at target, and the next update starts from there.
      g_KTViewPagesMouseOverIndex = target;
      moved = true;
    }
    const int firstRow = TB() + g_KTViewPagesReadModeHeight + kTitleHeight;
    // Near the upper or lower end of the section the list scrolls by one row per update, so a page
    // can be dragged to a place out of view. If both tests hold, the downward step wins.
    int step = 0;
    if (y < firstRow) step = -kRowHeight;
    if (y > DP() - kRowHeight) step = kRowHeight;
    if (step != 0 && viewpages1WinData) {
      SetControl32BitValue(viewpages1WinData, viewpages1VScroll + step);
      HandleScroll(viewpagesPane, viewpages1WinData, kPartThumb);
    }
    if (moved) RedrawViewPagesPane();
  }
}

void Viewpagesdragend() {
  // The dropped page ends unselected, and the reading order is checked again because its place in
  // the list may have changed.
  if (g_DraggingObject == 3 && Valid(g_KTViewPagesMouseOverIndex)) {
    ScanList[g_KTViewPagesMouseOverIndex].flags &= ~kScanSelected;
    updateScanned();
    RedrawViewPagesPane();
    ViewpagesTestReadNextsForReading();
  }
  if (!g_KTViewPagesMouseOverDivider && !g_KTViewPagesMouseOverResizer) GFX_SetDefaultPtr();
  // This comes last, as the test above depends on the kind of drag; from here on UpdateViewPages
  // tracks the pointer again.
  g_DraggingObject = 0;
}

// ---- the pane's width, groups and scrolling ---------------------------------------------------

void ToggleViewPagesPane() {
  int w, h;
  PaneClientSize(&w, &h);
  // A pane wider than its left border counts as open and is collapsed to that border; otherwise it
  // opens to the fixed width, not to the one it had before.
  ResizePane(w > LB() ? LB() : kOpenPaneWidth);
}

void ViewpagesToggleCollapseExpand() {
  const int first = g_KTViewPagesMouseOverFilenameItem;
  if (!Valid(first)) return;
  // The direction is read once before the loop, because the loop changes the flag of this very
  // entry.
  const bool expand = Collapsed(first);
  for (int i = 0; i < nScans; ++i) {
    // Unlike GroupEnd, this takes every output entry whose path is equal without regard to case,
    // wherever it stands in the list.
    if (!Output(i) || _Uni_stricmp(ScanList[i].scorePath, ScanList[first].scorePath) != 0) continue;
    if (expand) {
      ScanList[i].flags &= ~kScanCollapsed;
    } else {
      ScanList[i].flags |= kScanCollapsed;
      // Hidden pages lose their selection, so a later action on the selection does not touch pages
      // the user cannot see.
      ScanList[i].flags &= ~kScanSelected;
    }
  }
  SetViewPagesExtent();
  RedrawViewPagesPane();
}

void ViewpagesShowOutputPage(int entry, bool showPage) {
  if (!Valid(entry) || ScanList[entry].scorePath[0] == 0 || ScanList[entry].pageNumber == 0) return;
  // A removed page has a negative number but can still be shown: -7 opens page 7.
  const int page = std::abs(int(ScanList[entry].pageNumber));
  if (ScanInCurrentScore(entry)) {
    if (showPage)
      DisplayPageInScore(page, false, true);
    else
      openOutput(0);
  } else {
    // Closing the current score while the reading task reads into it would hand the read page
    // to the score loaded next: refused until the read has finished.
    if (Reading()) {
      Msgs_Report(0, kMsgReadingRefuses);
      return;
    }
    // The path is copied first because closing and loading scores may change the list that entry
    // points into.
    char16_t path[kScanScorePathUnits];
    CopyUnits(path, ScanList[entry].scorePath, kScanScorePathUnits);
    // A temporary current score is saved and closed beforehand; if that returns false, the current
    // score stays and nothing is loaded.
    if (IsTempManscrpt(nullptr) && !::AutoSaveAndClose(true, false)) return;
    if (LoadManscrptFile(path, false, false) && showPage) DisplayPageInScore(page, false, true);
  }
  updateOutImage(true, true);
}

void Viewpages_ScrollToScan(int entry) {
  if (!Valid(entry)) return;
  int w, h;
  PaneClientSize(&w, &h);
  if (Output(entry)) {
    // A collapsed group is unfolded first and the extent recomputed, so that the box measured
    // below belongs to the unfolded layout.
    bool found = false;
    for (int i = 0; i < nScans; ++i)
      if (Output(i) && ScanListed(i) && SamePath(i, entry)) {
        ScanList[i].flags &= ~kScanCollapsed;
        found = true;
      }
    if (found) SetViewPagesExtent();
  }
  const ItemBox r = ViewPagesItemBox(entry, false, nullptr);
  const bool out = Output(entry);
  // A reference to the section's own scroll position, so the assignment below changes the shared
  // variable directly.
  int32_t& offset = out ? viewpages2VScroll : viewpages1VScroll;
  const int top = r.top - offset, bottom = r.bottom - offset;
  const int sectionTop = out ? DP() + TB() + DH() + kTitleHeight : TB() + g_KTViewPagesReadModeHeight + kTitleHeight;
  const int sectionEnd = out ? h - BB() : DP() + TB();
  // An entry that is already wholly inside its section is left where it is, and just the redraw
  // follows.
  if (top < sectionTop || bottom >= sectionEnd) {
    // The entry comes 36 pixels below the section's first row: measured from the section's
    // top edge instead, an entry of the upper section would lie under the reading-mode panel.
    const int content = out ? viewpages2VMax : viewpages1VMax;
    const int visible = out ? h - TB() - BB() - DH() - DP() : DP();
    // With r.top = 700 and sectionTop = 60 the wanted offset is 604. If the content is 1000 high
    // and 400 of it is visible, the limit of 600 applies. Content shorter than the section gives a
    // limit of 0, so the list stays at its top.
    offset = std::clamp(r.top - sectionTop - 36, 0, std::max(0, content - visible));
    ControlRef bar = out ? viewpages2WinData : viewpages1WinData;
    if (bar) {
      // The bar is given the new offset and the scroll handler run, so the thumb and the drawn
      // rows agree.
      SetControl32BitValue(bar, offset);
      HandleScroll(viewpagesPane, bar, kPartThumb);
    }
  }
  RedrawViewPagesPane();
}

// ---- start-up ---------------------------------------------------------------------------------

void InstallViewPagesPane() {
  // Connects the pane to the rest of the program: the painter, the global hooks of the same names,
  // the event handler and the scripting entry points. Calls made through those hooks reach this
  // code once this has run.
  SetRedrawViewPagesPainter(RedrawViewPages);
  ::CreateViewPagesPane.set([] { viewpages::CreateViewPagesPane(); });
  ::RedrawViewPagesPane.set([] { viewpages::RedrawViewPagesPane(); });
  ::ViewPagesPaneRedraw.set([] { viewpages::RedrawViewPagesPane(); });
  ::ToggleViewPagesPane.set([] { viewpages::ToggleViewPagesPane(); });
  ::viewpagesClicked.set([](int32_t* record) { viewpages::viewpagesClicked(record); });
  ::SetViewPagesExtent.set([] { viewpages::SetViewPagesExtent(); });
  ::Viewpages_ScrollToScan.set([](int entry) { viewpages::Viewpages_ScrollToScan(entry); });
  InstallPageStoreWindowLinks({Event_Dispatcher_ViewPages});
  RegisterViewPagesScripting();
}

}  // namespace viewpages
