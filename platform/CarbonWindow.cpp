/*
 * Creates windows and dialogs, ties a heap-allocated CarbonWindow to each through a window
 * property, and turns the FW_ calls into calls on that wrapper. A caller holds just the WindowRef
 * or DialogRef; GetCarbonWindow leads back from it to the wrapper, and the FW_ disposing calls
 * delete the wrapper, which takes the window with it. The shared pointer s_ToolBar names the
 * toolbar window in force: showing or selecting such a window sets it, hiding or disposing of it
 * clears it, and both changes run RepositionWindows over the other windows.
 */
#include "platform/CarbonWindow.h"

#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "host/events/CarbonEvents.h"
#include "host/resources/HostResources.h"
#include "platform/DialogHelpers.h"

// Points to a wrapper without owning it. Null means that no toolbar takes room from the desktop.
CarbonWindow* CarbonWindow::s_ToolBar = nullptr;

namespace {

// Signature and tag together name the property, so the constructor and GetCarbonWindow must use
// the same pair.
constexpr PropertyTag kMineTag = FOUR_CHAR_CODE("Mine");
constexpr int kApplicationEncoding = -1;

// The classes whose windows are kept on the screen, in the order they are repositioned.
constexpr WindowClass kRepositionedClasses[] = {kFloatingWindowClass, kModalWindowClass, kDocumentWindowClass};

// The property's creator: the program's signature, the first four bytes of 'BNDL' 128, read each
// time (0 when the resources hold none).
PropertyCreator Signature() {
  std::vector<uint8_t> bytes;
  if (!host::GetResourceBytes(FOUR_CHAR_CODE("BNDL"), 128, bytes) || bytes.size() < 4) return 0;
  // The first byte goes highest: 0x41, 0x42, 0x43, 0x44 give 0x41424344.
  return (PropertyCreator(bytes[0]) << 24) | (PropertyCreator(bytes[1]) << 16) | (PropertyCreator(bytes[2]) << 8) |
         bytes[3];
}

// The structure region takes in the title bar and frame, so positions worked out from it cover the
// whole window and not just its content.
Rect StructureBounds(WindowRef window) {
  Rect r{};
  GetWindowBounds(window, kWindowStructureRgn, &r);
  return r;
}

}  // namespace

// ---- CarbonSurface ----------------------------------------------------------------------------

CarbonSurface::CarbonSurface(WindowRef window) : m_Port(window ? GetWindowPort(window) : nullptr), m_Window(window) {}

// A dialog is also a window, so this form fills both references. Dispose relies on that and asks
// IsDialog before IsWindow.
CarbonSurface::CarbonSurface(DialogRef dialog)
    : m_Port(dialog ? GetDialogPort(dialog) : nullptr), m_Window(dialog ? GetDialogWindow(dialog) : nullptr),
      m_Dialog(dialog) {}

CarbonSurface& CarbonSurface::operator=(std::nullptr_t) {
  m_Port = nullptr;
  m_Window = nullptr;
  m_Dialog = nullptr;
  m_Reserved = 0;
  return *this;
}

// ---- CarbonWindow -----------------------------------------------------------------------------

CarbonWindow::CarbonWindow(const CarbonSurface& surface, const String* title, uint16_t attributes)
    : m_Surface(surface), m_Attributes(attributes) {
  WindowRef window = m_Surface;
  CarbonWindow* self = this;
  // The property holds the address of this object, not a copy, so the wrapper must stay where it
  // is for as long as the window lives.
  SetWindowProperty(window, Signature(), kMineTag, sizeof self, &self);
  if (title) SetTitle(*title);
  // The group has to follow GetWindowClass, because RepositionWindows finds the windows by walking
  // the groups of those classes.
  SetWindowGroup(window, GetWindowGroupOfClass(GetWindowClass(m_Attributes)));
  if (m_Attributes & kToolBar) ChangeWindowAttributes(window, kWindowNoShadowAttribute, 0);
  if (m_Attributes & kFloating) SetWindowActivationScope(window, kWindowActivationScopeIndependent);
  EnsureWindowVisibility();
  if (m_Attributes & kVisible) {
    // Show only acts on a window not yet marked visible.
    m_Attributes &= uint16_t(~kVisible);
    // Select comes first, so the window is already in front when Show makes it visible.
    Select();
    Show();
  }
}

// Dispose may have run before; it emptied the surface then, so a second run disposes of nothing.
CarbonWindow::~CarbonWindow() { Dispose(); }

CarbonWindow* CarbonWindow::CreateWindow(int resourceId, uint16_t attributes, CarbonWindow*) {
  WindowRef window = nullptr;
  if (resourceId == 131 || resourceId == 134) {
    Rect bounds{0, 0, 100, 100};
    if (CreateNewWindow(kToolbarWindowClass, kWindowNoAttributes, &bounds, &window) != noErr) window = nullptr;
  } else {
    window = GetNewCWindow(int16_t(resourceId), nullptr, kFirstWindowOfClass);
  }
  if (!window) return nullptr;
  return new CarbonWindow(CarbonSurface(window), nullptr, attributes);
}

CarbonWindow* CarbonWindow::CreateWindow(int procId, const Rect& bounds, const String* title, bool goAway,
                                         uint16_t attributes, CarbonWindow*) {
  Rect r = bounds;
  // An empty rectangle becomes one pixel each way from its top left corner: left 10 and top 20
  // give right 11 and bottom 21.
  if (EmptyRect(&r)) {
    r.right = int16_t(r.left + 1);
    r.bottom = int16_t(r.top + 1);
  }
  static const unsigned char kNoTitle[1] = {0};
  // The window is made hidden and untitled. The constructor sets the title, and shows the window
  // when kVisible is asked for, after group and position are settled.
  WindowRef window = NewCWindow(nullptr, &r, kNoTitle, false, int16_t(procId), kFirstWindowOfClass, goAway, 0);
  if (!window) return nullptr;
  // A window whose top lies exactly at the menu bar's height counts as the toolbar, whatever
  // attributes the caller passed.
  if (r.top == GetMBarHeight()) attributes |= kToolBar;
  return new CarbonWindow(CarbonSurface(window), title, attributes);
}

CarbonWindow* CarbonWindow::CreateDialog(int resourceId, uint16_t attributes) {
  DialogRef dialog = GetNewDialog(int16_t(resourceId), nullptr, kFirstWindowOfClass);
  if (!dialog) return nullptr;
  return new CarbonWindow(CarbonSurface(dialog), nullptr, attributes);
}

WindowClass CarbonWindow::GetWindowClass(uint16_t attributes) {
  // Floating wins when both the floating and the modal bit are set.
  if (attributes & kFloating) return kFloatingWindowClass;
  if (attributes & kModal) return kModalWindowClass;
  return kDocumentWindowClass;
}

CarbonWindow* CarbonWindow::GetCarbonWindow(const CarbonSurface& surface) {
  WindowRef window = surface;
  if (!window || !IsValidWindowPtr(window)) return nullptr;
  CarbonWindow* wrapper = nullptr;
  UInt32 size = 0;
  // The size check turns away a property of the same name that does not hold exactly one pointer.
  if (GetWindowProperty(window, Signature(), kMineTag, sizeof wrapper, &size, &wrapper) != noErr ||
      size != sizeof wrapper)
    return nullptr;
  return wrapper;
}

CarbonWindow* CarbonWindow::GetFrontWindow(uint16_t attributes) {
  // Attribute 0 means the active window that does not float, which can be modal as well as a
  // document. Other values pick the front visible window of one class.
  WindowRef window = attributes == 0 ? ActiveNonFloatingWindow()
                                     : GetFrontWindowOfClass(GetWindowClass(attributes), true);
  return GetCarbonWindow(CarbonSurface(window));
}

void CarbonWindow::GetMaximumDragArea(StRegion& area) {
  CopyRgn(GetGrayRgn(), area);
  if (s_ToolBar) {
    StRegion toolbar;
    GetWindowRegion(s_ToolBar->GetWindow(), kWindowStructureRgn, toolbar);
    DiffRgn(area, toolbar, area);
  }
}

void CarbonWindow::RepositionWindows() {
  StRegion area;
  GetMaximumDragArea(area);
  Rect bounds;
  // Just the bounding box is used, so a toolbar across the full width lowers its top edge, while a
  // narrower one leaves the box as it was.
  GetRegionBounds(area, &bounds);
  for (WindowClass windowClass : kRepositionedClasses) {
    WindowGroupRef group = GetWindowGroupOfClass(windowClass);
    ItemCount count = CountWindowGroupContents(group, kWindowGroupContentsReturnWindows);
    std::vector<void*> windows(count);
    ItemCount got = 0;
    GetWindowGroupContents(group, kWindowGroupContentsReturnWindows, count, &got, windows.data());
    // The list may come back shorter than the count, so the loop runs to what was delivered.
    // Windows without a wrapper are skipped.
    for (ItemCount i = 0; i < got; ++i)
      if (CarbonWindow* wrapper = GetCarbonWindow(CarbonSurface(static_cast<WindowRef>(windows[i]))))
        wrapper->RepositionWindow(bounds);
  }
}

void CarbonWindow::RepositionWindow(const Rect& area) {
  if (m_Attributes & kToolBar) return;
  WindowRef window = m_Surface;
  const bool document = GetWindowClass(m_Attributes) == kDocumentWindowClass;
  Rect w = StructureBounds(window);
  bool changed = false;
  // Passes repeat until one changes nothing, since one correction can call for another. With an
  // area from 40 to 500, a document window from 60 to 620 first moves up to -60 to 500, then down
  // to 40 to 600 with its bottom cut to 500; the third pass ends the loop.
  for (;;) {
    bool pass = false;
    bool movedVertically = false, movedHorizontally = false;
    if (w.top < area.top) {
      OffsetRect(&w, 0, int16_t(area.top - w.top));
      movedVertically = true;
    } else if (w.top > area.bottom) {
      OffsetRect(&w, 0, int16_t(area.bottom - w.bottom));
      movedVertically = true;
    }
    // Sideways, a window is moved here only when it lies wholly outside the area, whereas the top
    // edge may not pass the area's top at all.
    if (w.right < area.left) {
      OffsetRect(&w, int16_t(area.left - w.left), 0);
      movedHorizontally = true;
    } else if (w.left > area.right) {
      OffsetRect(&w, int16_t(area.right - w.right), 0);
      movedHorizontally = true;
    }
    pass = movedVertically || movedHorizontally;
    if (document) {
      if (w.bottom > area.bottom) {
        // A window already moved in this pass is shortened instead of moved back, or the two moves
        // would undo each other for ever.
        if (movedVertically)
          w.bottom = area.bottom;
        else
          OffsetRect(&w, 0, int16_t(area.bottom - w.bottom));
        pass = true;
      }
      if (w.right > area.right) {
        if (movedHorizontally)
          w.right = area.right;
        else
          OffsetRect(&w, int16_t(area.right - w.right), 0);
        pass = true;
      }
    }
    if (!pass) break;
    changed = true;
  }
  if (changed) SetWindowBounds(window, kWindowStructureRgn, &w);
}

void CarbonWindow::EnsureWindowVisibility() {
  WindowRef window = m_Surface;
  if (m_Attributes & kToolBar) return;
  // Document windows may be resized to fit; floating and modal ones keep their size and may stay
  // partly off the screen.
  if (GetWindowClass(m_Attributes) == kDocumentWindowClass)
    ConstrainWindowToScreen(window, kWindowStructureRgn, kWindowConstrainMayResize | kWindowConstrainMoveRegardlessOfFit,
                            nullptr, nullptr);
  else
    ConstrainWindowToScreen(window, kWindowStructureRgn, kWindowConstrainAllowPartial, nullptr, nullptr);
}

void CarbonWindow::Show() {
  // The attribute bit, not the window's own state, decides here, so a second Show does nothing.
  if (m_Attributes & kVisible) return;
  m_Attributes |= kVisible;
  ShowWindow(m_Surface);
  SetToolBar();
}

void CarbonWindow::Hide() {
  if (!(m_Attributes & kVisible)) return;
  m_Attributes &= uint16_t(~kVisible);
  HideWindow(m_Surface);
  ClearToolBar();
}

void CarbonWindow::Select() {
  WindowRef window = m_Surface;
  BringToFront(window);
  SelectWindow(window);
  SetToolBar();
}

void CarbonWindow::Dispose() {
  // Replacement controls are looked up by dialog address, so they are forgotten before that
  // address can be used again.
  if (m_Surface.IsDialog()) {
    ForgetReplacementControls(m_Surface);
    DisposeDialog(m_Surface);
  } else if (m_Surface.IsWindow()) {
    DisposeWindow(m_Surface);
  }
  m_Surface = nullptr;
  ClearToolBar();
}

void CarbonWindow::Drag(Point, const Rect*) {
  // The window manager moves the window; only the area and the modifiers are looked at.
  StRegion area;
  GetMaximumDragArea(area);
  (void)GetCurrentKeyModifiers();
}

void CarbonWindow::SetTitle(const String& title) {
  CFStringRef text = TCHAR2CFnew(title.Text());
  SetWindowTitleWithCFString(m_Surface, text);
  if (text) CFRelease(text);
}

void CarbonWindow::SetToolBar() {
  if (!(m_Attributes & kToolBar)) return;
  s_ToolBar = this;
  RepositionWindows();
}

void CarbonWindow::ClearToolBar() {
  // Only the toolbar in force may clear the pointer; closing another window must not give its room
  // away. The pointer goes to null before the repositioning, which would otherwise still cut the
  // old toolbar out of the area.
  if (s_ToolBar != this) return;
  s_ToolBar = nullptr;
  RepositionWindows();
}

void CarbonWindow::HandleSuspendEvent() { HideFloatingWindows(); }
void CarbonWindow::HandleResumeEvent() { ShowFloatingWindows(); }

// ---- the C front end --------------------------------------------------------------------------

OSStatus FW_GetNewCWindow(WindowRef* window, int resourceId, void*, void*, bool floating, WindowRef) {
  if (!window) return paramErr;
  *window = nullptr;
  // Nobody keeps the wrapper's address here: it is reached again through the window's property and
  // freed by FW_DisposeWindow.
  CarbonWindow* wrapper = CarbonWindow::CreateWindow(resourceId, floating ? CarbonWindow::kFloating : 0);
  if (!wrapper) return paramErr;
  *window = wrapper->GetWindow();
  return noErr;
}

OSStatus FW_GetNewDialog(DialogRef* dialog, int resourceId, void*, void*, bool modal) {
  if (!dialog) return paramErr;
  *dialog = nullptr;
  CarbonWindow* wrapper = CarbonWindow::CreateDialog(resourceId, modal ? CarbonWindow::kModal : 0);
  if (!wrapper) return paramErr;
  *dialog = wrapper->GetDialog();
  return noErr;
}

OSStatus FW_NewCWindow(WindowRef* window, const Rect* bounds, ConstStr255Param title, bool visible, int procId,
                       WindowRef, bool goAway, long, void*, bool floating, WindowRef behindWindow) {
  if (!window) return paramErr;
  *window = nullptr;
  if (!bounds) return paramErr;
  uint16_t attributes = uint16_t((visible ? CarbonWindow::kVisible : 0) | (floating ? CarbonWindow::kFloating : 0));
  static const unsigned char kNoTitle[1] = {0};
  String text(title ? title : kNoTitle, kApplicationEncoding);
  CarbonWindow* wrapper = CarbonWindow::CreateWindow(procId, *bounds, &text, goAway, attributes,
                                                     CarbonWindow::GetCarbonWindow(CarbonSurface(behindWindow)));
  if (!wrapper) return paramErr;
  *window = wrapper->GetWindow();
  return noErr;
}

// A window without a wrapper gives null, and deleting null does nothing, so such a window stays
// open.
void FW_DisposeWindow(WindowRef window) { delete CarbonWindow::GetCarbonWindow(CarbonSurface(window)); }

void FW_DisposeDialog(DialogRef dialog) {
  if (!dialog) return;
  delete CarbonWindow::GetCarbonWindow(CarbonSurface(dialog));
}

void FW_SelectWindow(WindowRef window) {
  if (CarbonWindow* wrapper = CarbonWindow::GetCarbonWindow(CarbonSurface(window))) wrapper->Select();
}

void FW_HideWindow(WindowRef window) {
  if (CarbonWindow* wrapper = CarbonWindow::GetCarbonWindow(CarbonSurface(window))) wrapper->Hide();
}

void FW_ShowWindow(WindowRef window) {
  if (CarbonWindow* wrapper = CarbonWindow::GetCarbonWindow(CarbonSurface(window))) wrapper->Show();
}

WindowRef FW_findFrontNonFloatWindow() {
  CarbonWindow* wrapper = CarbonWindow::GetFrontWindow(0);
  return wrapper ? wrapper->GetWindow() : nullptr;
}

void FW_doSuspendEvent() { CarbonWindow::HandleSuspendEvent(); }
void FW_doResumeEvent() { CarbonWindow::HandleResumeEvent(); }

void FW_DragWindow(WindowRef window, Point where, const Rect* bounds) {
  if (CarbonWindow* wrapper = CarbonWindow::GetCarbonWindow(CarbonSurface(window))) wrapper->Drag(where, bounds);
}

void* FW_PaneOwner(void* pane) { return pane; }
void FW_validateWindowList() {}
void FW_deactivateFloatsAndFirstDocWin() {}
void FW_activateFloatsAndFirstDocWin() {}
