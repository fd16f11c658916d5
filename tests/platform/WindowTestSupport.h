// Shared pieces of the window, menu and dialog suites: a screen large enough for the window
// layouts, the hooks of the shell recorded instead of acted on, the named windows put back to
// their closed values after each test, and the pictures saved beside the tests.
#pragma once
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "platform/WindowLinks.h"

namespace windowtest {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// The offscreen screen is sized before the application object exists.
inline const bool kScreenSized = host::SetOffscreenScreenSize(kScreenWidth, kScreenHeight);

// What the shell's handlers and activation were asked to do.
struct Seen {
  std::string handler;  // "output", "scanned", "toolbar", "viewpages", "activate"
  EventKind kind = 0;
  WindowRef window = nullptr;
  bool active = false;
};
inline std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

inline WindowRef DirectWindow(EventRef event) {
  WindowRef window = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window, nullptr, &window);
  return window;
}

template <const char* Name>
OSStatus Record(EventHandlerCallRef, EventRef event, void*) {
  Log().push_back({Name, GetEventKind(event), DirectWindow(event), false});
  return noErr;
}
inline constexpr char kOutput[] = "output";
inline constexpr char kScanned[] = "scanned";
inline constexpr char kToolbar[] = "toolbar";
inline constexpr char kViewPages[] = "viewpages";

// Every dialog counts as the program's unless a test says otherwise.
inline bool& AllDialogsMine() {
  static bool mine = true;
  return mine;
}

inline void InstallRecordingLinks() {
  ShellEventLinks links{};
  links.Event_Dispatcher_Output = Record<kOutput>;
  links.Event_Dispatcher_Scanned = Record<kScanned>;
  links.Event_Dispatcher_Toolbar = Record<kToolbar>;
  links.DoActivate = [](WindowRef window, bool active) {
    Log().push_back({"activate", 0, window, active});
    return true;
  };
  links.oneOfMyDialogs = [](DialogRef dialog) { return dialog != nullptr && AllDialogsMine(); };
  links.isFrontProcess2 = [] { return true; };
  InstallShellEventLinks(links);
  InstallPageStoreWindowLinks({Record<kViewPages>});
}

// Back to the state of a program that has not opened any window yet.
inline void ResetWindowLayer() {
  for (WindowRef w : host::AllWindows()) {
    if (CarbonWindow::GetCarbonWindow(CarbonSurface(w)))
      FW_DisposeWindow(w);
    else if (DialogRef d = GetDialogFromWindow(w))
      DisposeDialog(d);
    else
      DisposeWindow(w);
  }
  outputWin = reinterpret_cast<WindowRef>(1);
  scannedWin = reinterpret_cast<WindowRef>(2);
  outimageWin = viewpagesPane = mainWin = outputBar = scannedBar = nullptr;
  detailWin = paletteWin = rhythmerrorWin = nullptr;
  ViewToolbar = 0;
  scannedRect = outputRect = Rect{};
  scannedHScroll = scannedVScroll = outputHScroll = outputVScroll = 0;
  scannedHMax = scannedVMax = outputHMax = outputVMax = 0;
  for (ControlRef* bars : {scannedWinData, outputWinData}) bars[0] = bars[1] = nullptr;
  prefsDlg = zoomDlg = nullptr;
  currpageIcon = numpagesIcon = nullptr;
  InstallShellWindowLinks({});
  InstallShellEventLinks({});
  InstallPageStoreWindowLinks({});
  InstallRendererWindowLinks({});
  AllDialogsMine() = true;
  Log().clear();
}

// The program's resources, and its colour tables once per process.
inline void UseProgramResources() {
  (void)kScreenSized;
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  static bool drawingReady = false;
  if (!drawingReady) GFX_Setup();
  drawingReady = true;
  InstallWindowLayer();
}

inline void UseDialogResources() {
  UseProgramResources();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "platform" / "ui");
  InstallWindowLayer();
}

// A shown document window with the given content rectangle (global), made without the wrappers.
inline WindowRef PlainWindow(int left, int top, int width, int height) {
  Rect bounds;
  SetRect(&bounds, int16_t(left), int16_t(top), int16_t(left + width), int16_t(top + height));
  WindowRef window = nullptr;
  EXPECT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window));
  if (window) ShowWindow(window);
  return window;
}

inline Rect Bounds(WindowRef window, WindowRegionCode code = kWindowContentRgn) {
  Rect r{};
  GetWindowBounds(window, code, &r);
  return r;
}

// The update region's bounds in the window's local coordinates (empty when nothing is pending).
inline Rect UpdateBounds(WindowRef window) {
  RgnHandle rgn = NewRgn();
  GetWindowRegion(window, kWindowUpdateRgn, rgn);
  Rect r{};
  GetRegionBounds(rgn, &r);
  DisposeRgn(rgn);
  if (EmptyRect(&r)) return Rect{};
  Rect content = Bounds(window);
  OffsetRect(&r, int16_t(-content.left), int16_t(-content.top));
  return r;
}

inline void ClearUpdates(WindowRef window) {
  Rect all{};
  GetWindowPortBounds(window, &all);
  ValidWindowRect(window, &all);
}

// Where the tests leave their pictures: beside the test program in the build folder.
inline std::filesystem::path PictureFolder() {
  std::filesystem::path folder = std::filesystem::current_path() / "window-pictures";
  std::filesystem::create_directories(folder);
  return folder;
}

// A rectangle as "(left, top)-(right, bottom)", for comparing and printing.
inline std::string Str(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}
inline std::string Str(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
  return Str(r);
}

// The shape of the cursor shown over the program's windows.
inline Qt::CursorShape Shape() {
  QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

inline Rect MakeRect(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
  return r;
}

}  // namespace windowtest
