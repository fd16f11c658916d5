// Every window and dialog of the program is made through the FW_ front end, which wraps it in a
// CarbonWindow: the wrapper knows what kind of window it is (floating, modal, document, toolbar),
// is attached to the window as a property so any WindowRef leads back to it, puts the window into
// the window group of its class, keeps it on the screen and keeps track of the one toolbar window
// under the menu bar, pushing other windows out from under it.
#pragma once
#include <cstdint>

#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "host/dialogs/Dialogs.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"

// A window or dialog with its port: 16 bytes on the original platform (port, window, dialog and a
// word that is always 0).
class CarbonSurface {
 public:
  CarbonSurface() = default;
  explicit CarbonSurface(WindowRef window);
  explicit CarbonSurface(DialogRef dialog);
  CarbonSurface& operator=(std::nullptr_t);

  bool IsWindow() const { return m_Window != nullptr; }
  bool IsDialog() const { return m_Dialog != nullptr; }
  operator WindowRef() const { return m_Window; }
  operator DialogRef() const { return m_Dialog; }
  CGrafPtr Port() const { return m_Port; }

 private:
  CGrafPtr m_Port = nullptr;
  WindowRef m_Window = nullptr;
  DialogRef m_Dialog = nullptr;
  uint32_t m_Reserved = 0;
};

// Owns one QuickDraw region for the lifetime of the object.
class StRegion {
 public:
  StRegion() : m_Region(NewRgn()) {}
  ~StRegion() {
    if (m_Region) DisposeRgn(m_Region);
    m_Region = nullptr;
  }
  StRegion(const StRegion&) = delete;
  StRegion& operator=(const StRegion&) = delete;
  operator RgnHandle() const { return m_Region; }

 private:
  RgnHandle m_Region;
};

class CarbonWindow {
 public:
  // Attribute bits.
  static constexpr uint16_t kFloating = 1;  // window class 5
  static constexpr uint16_t kModal = 2;     // class 3
  static constexpr uint16_t kVisible = 4;
  static constexpr uint16_t kToolBar = 8;   // sits at the menu bar's height, never moved

  CarbonWindow(const CarbonSurface& surface, const String* title, uint16_t attributes);
  ~CarbonWindow();
  CarbonWindow(const CarbonWindow&) = delete;
  CarbonWindow& operator=(const CarbonWindow&) = delete;

  // Resources 131 and 134 become windows of the toolbar class; other ids come from their 'WIND'
  // resource. Null when no window was made.
  static CarbonWindow* CreateWindow(int resourceId, uint16_t attributes, CarbonWindow* behind = nullptr);
  static CarbonWindow* CreateWindow(int procId, const Rect& bounds, const String* title, bool goAway,
                                    uint16_t attributes, CarbonWindow* behind);
  static CarbonWindow* CreateDialog(int resourceId, uint16_t attributes);

  // The window class for a set of attribute bits: 5 floating, 3 modal, else 6 (document).
  static WindowClass GetWindowClass(uint16_t attributes);
  // The wrapper attached to the window, or null (null window, or a window not made here).
  static CarbonWindow* GetCarbonWindow(const CarbonSurface& surface);
  // The wrapper of the front window of the class for `attributes`; for 0, of the active
  // non-floating window.
  static CarbonWindow* GetFrontWindow(uint16_t attributes);
  // The desktop less the shown toolbar window.
  static void GetMaximumDragArea(StRegion& area);
  // Moves every floating, modal and document window made here into the maximum drag area.
  static void RepositionWindows();
  static void HandleSuspendEvent();
  static void HandleResumeEvent();
  static CarbonWindow* ToolBar() { return s_ToolBar; }

  void EnsureWindowVisibility();
  void RepositionWindow(const Rect& area);
  void Show();
  void Hide();
  void Select();
  void Dispose();
  void Drag(Point where, const Rect* bounds);
  void SetTitle(const String& title);

  WindowRef GetWindow() const { return m_Surface; }
  DialogRef GetDialog() const { return m_Surface; }
  uint16_t GetAttributes() const { return m_Attributes; }

 private:
  void SetToolBar();
  void ClearToolBar();

  CarbonSurface m_Surface;
  uint16_t m_Attributes;
  static CarbonWindow* s_ToolBar;
};

// ---- the C front end --------------------------------------------------------------------------
// The creating calls set the out-pointer to 0 first and return 0, or -50 (paramErr) on failure
// or for a null out-pointer.
OSStatus FW_GetNewCWindow(WindowRef* window, int resourceId, void* storage, void* filter, bool floating,
                          WindowRef behind);
OSStatus FW_GetNewDialog(DialogRef* dialog, int resourceId, void* storage, void* filter, bool modal);
OSStatus FW_NewCWindow(WindowRef* window, const Rect* bounds, ConstStr255Param title, bool visible, int procId,
                       WindowRef ignored1, bool goAway, long ignored2, void* ignored3, bool floating,
                       WindowRef behindWindow);
void FW_DisposeWindow(WindowRef window);
void FW_DisposeDialog(DialogRef dialog);
void FW_SelectWindow(WindowRef window);
void FW_HideWindow(WindowRef window);
void FW_ShowWindow(WindowRef window);
WindowRef FW_findFrontNonFloatWindow();
void FW_doSuspendEvent();
void FW_doResumeEvent();
void FW_DragWindow(WindowRef window, Point where, const Rect* bounds);
void* FW_PaneOwner(void* pane);
void FW_validateWindowList();
void FW_deactivateFloatsAndFirstDocWin();
void FW_activateFloatsAndFirstDocWin();
