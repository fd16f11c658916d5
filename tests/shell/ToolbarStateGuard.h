// Test support: puts back the keypad's and the button strip's global state (layout choice and
// style, page shown, symbol flags, strip buttons) when it goes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/ToolbarPictures.h"
#include "shell/ButtonBar.h"
#include "shell/Keypad.h"
#include "shell/Preferences.h"

class ToolbarStateGuard {
 public:
  ToolbarStateGuard() = default;
  ToolbarStateGuard(const ToolbarStateGuard&) = delete;
  ToolbarStateGuard& operator=(const ToolbarStateGuard&) = delete;
  ~ToolbarStateGuard() {
    g_ExtendedPalette = extended_;
    UseBriskoKeyPad = guitarStyle_;
    g_CurrQnzGrid = grid_;
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
    outputSubTBn = 0;
  }

 private:
  uint8_t extended_ = g_ExtendedPalette, guitarStyle_ = UseBriskoKeyPad;
  int grid_ = g_CurrQnzGrid;
};
