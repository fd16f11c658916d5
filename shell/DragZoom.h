// Telling when a press in a window becomes a drag and driving the drag's callbacks; changing the
// zoom of the score window or the scanned-page window while keeping the view centred.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/Hook.h"
#include "platform/WindowDrag.h"
#include "platform/ScannedZoom.h"

// The armed press (DragTesting and Dragging live in platform/WindowDrag.h).
inline WindowRef DraggedWindow = nullptr;
inline int DragStartX = 0, DragStartY = 0;
inline int DragStartTime = 0;
inline int DragButton = 0;
// A press becomes a drag once the pointer is this many pixels away or this many centiseconds
// have passed.
constexpr int kDragDistance = 3;
constexpr int kDragDelay = 20;
// Button codes of the click record a starting drag sends.
constexpr int kClickDragStart = 64, kClickDragStartOption = 16;

inline int draggingstave = -1;

// The scanned-page window's follow-the-window flag (its zoom, scannedZoom, is in
// platform/ScannedZoom.h).
inline bool scannedZoomFit = true;
constexpr int kScannedZoomMin = 10, kScannedZoomMax = 897;
constexpr double kScoreZoomMin = 0.1, kScoreZoomMax = 8.0;
// The factor of one zoom step in.
constexpr double g_DefaultZoomAdjustment = 4.0 / 3.0;

void SetupDrag(WindowRef window, short x, short y, unsigned button);
void CancelDrag();
bool DragStarting(WindowRef window, int x, int y);
void TryDragging(WindowRef window);
void EndDrag();

void ChangeZoomFactor(WindowRef window, double factor);
void GetCentreOfWindow(WindowRef window, double* x, double* y);
void SetCentreOfWindow(WindowRef window, double x, double y);
void GetCentreOfWindowMain(double* x, double* y, const Rect& client);
void SetCentreOfWindowMain(WindowRef window, double x, double y);
WindowRef GetZoomTargetWin(WindowRef window);
void GetScanWindowView();
int GetMenuItemIndex(int command);

// The word of a click record that names a window (the event layer keeps windows in 32-bit words).
inline int32_t WindowWord(WindowRef window) { return int32_t(reinterpret_cast<intptr_t>(window)); }

// The score editor ends an object drag on a mouse-up that started no drag.
inline Hook<void()> Objectdragend{HookProvider::ScoreEditor, "Objectdragend", [] {}};
