/*
 * Keeps the score window in step with the score: its title, size, page fields, shaded commands and
 * pointer. A page change sets CurrentPage, then runs fillPageNum, which drops the old page's
 * selection and drawn rows, fills the bar's fields from CurrentPage and NumPages and ends in
 * updatePageIcons for the shading. DisplayPageInScore does this at once, while PageHandler does it
 * after a pause in page clicks. The enter, move and leave handlers share inoutput, currStave and
 * outputMOpened to decide what the page-image strip shows. InstallScoreFrame must run before the
 * hooks reach any of this.
 */
#include "shell/ScoreFrame.h"

#include <cstring>
#include <string>

#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "host/controls/Controls.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Dispatchers.h"
#include "shell/ScannedWindow.h"
#include "shell/Preferences.h"
#include "shell/ScannedLinks.h"
#include "shell/ScannedWindow.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

namespace {

constexpr int kBarHeight = 26;
// The sprite name of a page shown without its image.
constexpr char kNoScanSprite[] = "NoScan";
// A claim on the null event: the score window's deferred page refresh.
constexpr event_type kNullEvent = 0;

// Handles of 10 or less count as no window, so null and small marker values are both refused.
bool IsOpen(WindowRef window) { return reinterpret_cast<uintptr_t>(window) > 10; }

// Message n cut to `units` (without the terminator).
std::u16string Message(int n, int units) {
  // The buffer starts zeroed, so a lookup that writes nothing yields an empty string. The limit
  // passed on includes the terminator: 8 units ask for 9, and requests of 299 or more are held to
  // 300.
  char16_t text[300] = {};
  Msgs_Lookup(n, text, units + 1 < 300 ? units + 1 : 300);
  return text;
}

std::u16string Number(long n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

void SetField(ControlRef field, const std::u16string& text) {
  if (field) SetControlText(field, text.c_str());
}

// Shades button `icon` of a button bar or the palette.
void Shade(WindowRef window, int icon, bool shaded) {
  // A missing bar, a pseudo window or a button the bar does not have is passed over silently, so
  // callers can shade by number without checking first.
  if (!window || IsPseudoWindow(window)) return;
  int index = ShellEvents().FindTBButton(window, icon);
  if (index >= 0) ShellEvents().SetTBStatus(window, index, shaded);
}

// Places the page-image strip over the top of the score window, under its bar, and redraws it.
void PlaceStrip() {
  if (!outimageWin || !IsOpen(outputWin)) return;
  Rect g;
  GetWindowRect(outputWin, &g);
  // The strip is 15 pixels narrower than the window and starts kBarHeight below its top.
  // leaveOutput compares against this position, so the two must change together.
  SetWindowPos(outimageWin, 0, g.left, g.top + kBarHeight, g.right - g.left - 15, CScoreRenderer::GetScanWinHeight() + 2,
               SWP_NOZORDER | SWP_NOACTIVATE);
  Window_ForceWholeRedraw(outimageWin);
}

// Shows and selects the score window with its bar and strip, when it is not the active window.
void BringScoreWindowsForward() {
  // Does nothing when the window is already active, which avoids reordering the windows on each
  // call. The bar and the strip are selected after the score window so that they end up in front
  // of it.
  if (!IsOpen(outputWin) || IsWindowActive(outputWin)) return;
  ShowWindow(outputWin);
  SelectWindow(outputWin);
  for (WindowRef w : {outputBar, outimageWin})
    if (w && !IsPseudoWindow(w)) {
      ShowWindow(w);
      SelectWindow(w);
    }
}

// The page fields of the bar: page shown and page count, or the no-page texts.
void ShowPageFields() {
  // CurrentPage 0 stands for no page; real pages count from 1.
  if (CurrentPage != 0) {
    SetField(currpageIcon, Number(CurrentPage));
    SetField(numpagesIcon, Number(NumPages));
  } else {
    SetField(currpageIcon, Message(625, 8));
    SetField(numpagesIcon, Message(626, 8));
  }
}

// The pointer over one of the score window's bar buttons (window point).
bool OverBarButton() {
  POINT p;
  GetCursorPos(&p);
  Rect g;
  GetWindowRect(outputWin, &g);
  // The horizontal scroll is added to the window x, because the button test is given x in scrolled
  // coordinates, as outputClicked also does.
  return UpdateTQWVToolbarStatus(p.x + outputHScroll - g.left, p.y - g.top);
}

bool QuenzelInstalled() { return g_QuenzelVersionInstalled > 0; }
bool BriskoInstalled() { return g_BriskoVersionInstalled > 0; }

}  // namespace

namespace scoreframe {

std::u16string OutputWindowTitle(const char16_t* path) {
  // A null path gives an empty leaf, and a path without a colon is used whole. For
  // "Disk:Scores:Waltz" the leaf is "Waltz".
  std::u16string whole = path ? path : u"";
  size_t colon = whole.find_last_of(u':');
  std::u16string leaf = colon == std::u16string::npos ? whole : whole.substr(colon + 1);
  // Message 614 is the suggestion heading of the error reports, with line ends; the title
  // separates its parts with a plain dash instead.
  const std::u16string separator = u" - ";
  std::u16string title = Message(522, 256) + separator + leaf + separator + Message(525, 256) + Message(615, 8);
  // The zoom is shown as a whole percentage with any fraction cut off: a factor of 1.5 gives 150.
  title += Number(long(CScoreRenderer::GetZoomFactor() * 100));
  title += Message(620, 8);
  if (!outputSaved) title += Message(627, 8);
  return title;
}

void setOutputWindowTitle(const char16_t* path) {
  if (!IsOpen(outputWin)) return;
  Window_SetTitle(outputWin, OutputWindowTitle(path).c_str());
}

void setSaved(bool saved) {
  // The flag is stored before the title is built, since OutputWindowTitle reads it to decide
  // whether to append message 627. SaveFilter then picks the path whose leaf is shown.
  outputSaved = saved;
  if (SaveFilter == 3)
    setOutputWindowTitle(qtmPath);
  else if (SaveFilter == 2)
    setOutputWindowTitle(midiPath);
  else
    setOutputWindowTitle(manscrptPath);
}

void openOutput() {
  if (!IsOpen(outputWin)) return;
  BringScoreWindowsForward();
  // Passing the flag its own value changes nothing in it but rebuilds the title.
  setSaved(outputSaved);
  for (ControlRef bar : {outputWinData[0], outputWinData[1]}) {
    if (!bar) continue;
    SetControl32BitValue(bar, 0);
    // Setting the control's value does not move the view, so the scroll handler is run as if the
    // thumb had been dragged to 0.
    windowops::HandleScroll(outputWin, bar, kControlIndicatorPart);
  }
}

void setOutputSize(bool show) {
  if (!IsOpen(outputWin)) return;
  // A score without a stave size keeps the factors it had: they cannot be worked out from 0.
  const double unit = mm0_1topix();
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  WinSizeX = int32_t(openScan.pageWidth * unit * z);
  WinSizeY = int32_t(openScan.pageHeight * unit * z);
  // A displayed height of -1 means not yet set and takes this page's height. Page changes store -1
  // so that the next sizing adopts the new page. Otherwise the larger of the two heights is used
  // below.
  if (dispWinSizeYRef() == -1) dispWinSizeYRef() = WinSizeY;
  int32_t m = WinSizeX, l = WinSizeY > dispWinSizeYRef() ? WinSizeY : dispWinSizeYRef();
  if (g_PerformanceMode) {
    Rect client;
    GetClientRect(outputWin, &client);
    WinSizeX += client.right - client.left;
    WinSizeY += client.bottom - client.top;
    l += client.bottom - client.top;
  } else {
    m += 102;
  }
  m += 2;
  if (g_PerformanceMode) {
    SetRect(&outputRect, 0, 0, short(m), short(l + 1));
  } else {
    // The extent's y axis runs upwards with 0 at the top, so the height goes in as a negative
    // bottom. A page 800 by 1000 with the displayed height unset gives m = 800 + 102 + 2 = 904 and
    // the extent 0, -1001, 904, 0.
    Window_SetExtent(outputWin, 0, -(l + 1), m, 0);
    PlaceStrip();
  }
  if (!show) return;
  if (g_PerformanceMode)
    ShowWindow(outputWin);
  else
    BringScoreWindowsForward();
}

void fillPageNum() {
  clearDrawnObjects();
  ShowPageFields();
  placeobject = false;
  GFX_SetDefaultPtr();
  if (nedmults && IsOpen(outputWin)) {
    // The staves are redrawn while nedmults still holds the count; it is cleared only afterwards.
    redrawMultStaves();
    nedmults = 0;
  }
  if (editrectn != -1 && IsOpen(outputWin)) {
    editrectn = -1;
    // The box coordinates outlive the row number, so the old selection's area can still be redrawn
    // after editrectn is reset.
    drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  }
  currStave = -1;
  ndstaves = 0;
  menuicon = 0;
  ninstbutts = 0;
  oninstbutts = 0;
  updatePageIcons();
}

void fillPageNum2() {
  // Unlike fillPageNum this leaves the selection alone. It empties the object tables and puts the
  // no-image sprite name in place before the image is updated.
  openScan.nObjectRects = 0;
  drawndata.count = 0;
  imageexists = false;
  std::strcpy(openScan.spriteName, kNoScanSprite);
  updateOutImage(true, false);
  ShowPageFields();
}

void updatePageIcons() {
  const bool none = NumPages <= 0;
  for (int icon : {21, 24, 26, 27, 28, 29, 39, 30}) Shade(outputBar, icon, none);
  // The buttons that send the score to the outside notation programs follow the pages only
  // while those programs are installed.
  if (QuenzelInstalled()) Shade(outputBar, 22, none);
  if (BriskoInstalled()) Shade(outputBar, 23, none);
  // The step buttons also follow the position: on page 1 of 3 button 19 is shaded and 20 is not,
  // and on page 3 it is the other way round.
  Shade(outputBar, 19, none || CurrentPage <= 1);
  Shade(outputBar, 20, none || CurrentPage >= NumPages);
  // Runs after the first loop and so has the last word: these three stay shaded even when there
  // are pages.
  for (int icon : {29, 39, 24}) Shade(outputBar, icon, true);
  for (int icon = 2; icon <= 8; icon++) Shade(paletteWin, icon, none);
  if (outputMenuOn) {
    for (unsigned command : {23805u, 23806u, 20711u}) EnableMenuItem(command, !none);
    // Item 0 addresses the menu as a whole, so its title is enabled or disabled along with its
    // items.
    if (MenuRef menu = GetMenuHandle(209)) {
      if (none)
        DisableMenuItem(menu, 0);
      else
        EnableMenuItem(menu, 0);
    }
    EnableMenuItem(24301u, !none && QuenzelInstalled());
    EnableMenuItem(24302u, !none && BriskoInstalled());
    DrawMenuBar();
  }
  if (none)
    for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
      if (w && !IsPseudoWindow(w)) FW_HideWindow(w);
}

bool DisplayPageInScore(int page, bool backupFlag, bool openWindow) {
  if (NumPages <= 0) return false;
  if (openWindow) openOutput();
  // Requests outside the score are clamped: page 9 of 5 becomes page 5. If that page is already
  // shown the result is false and nothing is reloaded, though the window may have been opened
  // above.
  if (page < 1) page = 1;
  if (page > NumPages) page = NumPages;
  if (page == CurrentPage) return false;
  SetField(currpageIcon, Number(page));
  // The backup is made while CurrentPage still names the page being left.
  if (NotEverSaved) makeBackup(true, backupFlag);
  CloseScannedPageWindow();
  // Must come before fillPageNum, whose page field and step buttons are worked out from
  // CurrentPage.
  CurrentPage = page;
  fillPageNum();
  redobarlinex = true;
  FirstRedraw = true;
  setPTimeSig();
  dispWinSizeYRef() = -1;
  ReCalculateOutimageHeight(true);
  Viewpages_ShowMessagesForPage(CurrentPage);
  return true;
}

bool PageHandler(int32_t*, void*) {
  ARdelay = 32;
  // A higher speed setting means a shorter wait: 0 gives 15 ticks, 20 gives 10, and 40 or more
  // gives 5.
  ARrate = AutoRepeatSpeed / 4 > 10 ? 5 : 15 - AutoRepeatSpeed / 4;
  // Until more than ARrate ticks have passed since the last page click the claim stays in place
  // and nothing is refreshed. The unsigned subtraction stays right when the tick counter wraps.
  if (TickCount() - PageTime <= uint32_t(ARrate)) return true;
  CloseScannedPageWindow();
  fillPageNum();
  setPTimeSig();
  ReCalculateOutimageHeight(true);
  dispWinSizeYRef() = -1;
  currStave = -1;
  PageHOn = false;
  // Without this release the handler would refresh the page again on later null events.
  Event_Release(kNullEvent, event_ANY, event_ANYI, PageHandler);
  Viewpages_ShowMessagesForPage(CurrentPage);
  return true;
}

void setOutputPtr() {
  if (!IsOpen(outputWin)) return;
  POINT p;
  if (GetGCursorPos(&p) != outputWin) return;
  const bool boxes = openScan.nObjectRects > 0;
  if (placeobject && boxes) {
    // A pasted block of several entries shows the pointer of voice 0 whatever the keypad voice.
    // With a keypad voice outside 0 to 3 the pointer is left as it is.
    if (g_PastingObject && nCuttingBlockEntries > 1)
      SetVoicePointer(0);
    else if (QnzVoice >= 0 && QnzVoice <= 3)
      SetVoicePointer(QnzVoice);
    return;
  }
  if (selrectn >= 0 || !boxes || overinst || menuopen || uneditable) {
    // The object's own pointer shape applies only when an object is under the pointer and nothing
    // blocks editing. Every other case in this branch falls back to the default pointer.
    const bool only = selrectn >= 0 && boxes && !overinst && !menuopen && !uneditable;
    if (only && selrectcursor)
      GFX_SetPtr(static_cast<GFX_Pointer>(selrectcursor));
    else
      GFX_SetDefaultPtr();
    return;
  }
  if (CScoreRenderer::GetScanWinHeight() == 0)
    GFX_SetDefaultPtr();
  else
    GFX_SetPtr(ptr_cross);
}

void enterOutput() {
  if (Dragging || !IsOpen(outputWin) || !IsWindowActive(outputWin)) return;
  inoutput = true;
  setOutputPtr();
  updateOutImage(false, true);
}

bool OutputHandler(int32_t*, void*) {
  if (Dragging || DragTesting || openScan.nObjectRects <= 0 || !IsOpen(outputWin)) return false;
  if (OverBarButton()) {
    GFX_SetDefaultPtr();
    return true;
  }
  if (IsWindowActive(outputWin)) updateOutImage(false, true);
  return false;
}

void leaveOutput() {
  if (Dragging || !IsOpen(outputWin)) return;
  // Over a bar button the pointer still counts as inside the window, so inoutput, the stave and
  // the highlight are kept.
  if (OverBarButton()) {
    GFX_SetDefaultPtr();
    return;
  }
  GFX_SetDefaultPtr();
  inoutput = false;
  POINT p;
  WindowRef under = GetGCursorPos(&p);
  // Moving onto the strip does not count as leaving for another window. outputMOpened then spares
  // currStave below, and so does placing an object on a stave.
  if (under && under != outimageWin) outputMOpened = true;
  if (placestave >= 0) outputMOpened = true;
  Rect g;
  GetWindowRect(outputWin, &g);
  if (p.y < g.top && outimageWin) {
    ShowWindow(outimageWin);
    PlaceStrip();
  }
  const bool stave = currStave >= 0;
  if (!outputMOpened && imageexists && MoveOutImage && stave && under == outimageWin && outimageWin) {
    Rect strip;
    GetWindowRect(outimageWin, &strip);
    // Only a strip moved down from its normal place is hidden. With the window's top at 100,
    // PlaceStrip puts it at 126, which is not beyond 127, so it stays.
    if (strip.top > g.top + 27 && p.y > g.top) HideWindow(outimageWin);
  }
  if (openScan.nObjectRects > 0) UndoPointerHighlight(!outputMOpened);
  if (imageexists) {
    Window_ForceWholeRedraw(detailWin);
    if (!outputMOpened) {
      if (stave) Window_ForceWholeRedraw(outimageWin);
      currStave = -1;
    }
  }
  // The mark holds for one leave only.
  outputMOpened = false;
}

void deleteTempData() {
  char16_t path[kProgramPathBuffer];
  // One buffer serves every path, so each name is built just before its use. TDir comes up twice:
  // its numbered directories go first and the directory itself last.
  MakeDadodOdavaFileName(path, u"TDir");
  File_WipeNumberedDirs(path);
  MakeDadodOdavaFileName(path, u"ScanData");
  if (File_Exists(path)) File_Delete(path);
  MakeDadodOdavaFileName(path, u"Transfers");
  File_WipeDirectory(path);
  MakeDadodOdavaFileName(path, u"TDir");
  File_Wipe(path);
}

}  // namespace scoreframe

void InstallScoreFrame() {
  ::setSaved.set(scoreframe::setSaved);
  ::setOutputSize.set(scoreframe::setOutputSize);
  ::fillPageNum.set(scoreframe::fillPageNum);
  ::setOutputWindowTitle.set(scoreframe::setOutputWindowTitle);
  ::updatePageIcons.set(scoreframe::updatePageIcons);
  ::DisplayPageInScore.set(scoreframe::DisplayPageInScore);
  ::ScoreWindowRedraw.set([] { Window_ForceWholeRedraw(outputWin); });
  ::ScoreWindowUpdateNow.set([] {
    if (IsOpen(outputWin)) SendWindowEvent(Event_Dispatcher_Output, kEventWindowUpdate);
  });
  ::ClearInOutput.set([] { inoutput = false; });
  ::showScoreWindowsAfterLoad.set([] {
    // After a load the window may not exist yet. It is created, then sized without being shown,
    // and openOutput brings it up at its final size.
    if (!IsOpen(outputWin)) ShellWindows().CreateOutput();
    scoreframe::setOutputSize(false);
    scoreframe::openOutput();
  });
  ::openOutput.set([](int) { scoreframe::openOutput(); });
  ::deleteTempData.set(scoreframe::deleteTempData);
  InstallScannedWindowLinks();
  scanned::InstallScannedWindow();
}
