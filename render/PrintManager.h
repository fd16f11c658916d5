// The page geometry the page renderer asks for: the screen page, and the mapping that a
// printed page sets up and takes down again.
#pragma once
#include "host/quickdraw/QuickDraw.h"
#include "platform/Fonts.h"

class CPrintManager {
 public:
  CPrintManager() = delete;
  // logical = the rectangle's width and height; device = logical times the precision.
  static void GetPageDimensionsForScreen(GrafPtr port, SIZE& device, SIZE& logical, const Rect* r);
  // Only when printing: keeps the zoom and sets it to logical height / device height.
  static void SetPageMappingMode(GrafPtr port, SIZE& device, const SIZE& logical);
  // Only when printing: puts the kept zoom back.
  static void RestorePageMappingMode(GrafPtr port);
};
