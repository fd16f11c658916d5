// What scripted runs find in the scanned-page window: the window by the name "scanned", the
// number of staves shown, and the points of staves, their handles and the preview rectangle,
// which the script runner presses and drags as a person would.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/script/ScriptAnswers.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "shell/ScannedWindow.h"

namespace scanned {

namespace {

using host::script::PointerAction;
using Words = std::vector<std::string>;

bool Open() { return reinterpret_cast<uintptr_t>(scannedWin) > 10; }

bool ReadInt(const std::string& word, int* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (!end || *end || v < -100000 || v > 100000) return false;
  *value = int(v);
  return true;
}

// The part a word names; -1 for none.
int PartNamed(const std::string& word, bool bodyByName) {
  if (word == "left") return kDragLeft;
  if (word == "right") return kDragRight;
  if (word == "curve") return kDragCurve;
  if (word == "bottom") return kDragBottom;
  if (bodyByName && word == "body") return kDragBody;
  return -1;
}

// The window shows a page; else *error says why not.
bool Showing(std::string* error) {
  if (showsAPage()) return true;
  *error = "the page-image window does not show a page";
  return false;
}

// The window's scroll bars along its right and bottom edges.
constexpr int kScrollBar = 16;

// The window point is in the part of the window that shows the page (below its bar, inside its
// scroll bars).
bool Visible(int x, int y, const std::string& what, std::string* error) {
  Rect client{};
  GetClientRect(scannedWin, &client);
  if (x >= 0 && x < client.right - kScrollBar && y >= kScannedBarStrip && y < client.bottom - kScrollBar) return true;
  *error = what + " lies outside the shown part of the page-image window (at " + std::to_string(x) + ", " +
           std::to_string(y) + ")";
  return false;
}

// Stave n (from 1) and its part: the window point, or false with *error.
bool StaveAt(const std::string& number, int part, int* x, int* y, std::string* error) {
  int n = 0;
  if (!ReadInt(number, &n)) {
    *error = "needs a stave number, not '" + number + "'";
    return false;
  }
  if (!Showing(error)) return false;
  if (n < 1 || n > staveCount()) {
    *error = "the page shown has " + std::to_string(staveCount()) + " staves, no stave " + std::to_string(n);
    return false;
  }
  stavePoint(n - 1, part, x, y);
  return Visible(*x, *y, "stave " + number, error);
}

// click-stave N [left|right|curve|bottom] [MODS] [double]
bool ClickStave(const Words& words, PointerAction* action, std::string* error) {
  if (words.empty()) {
    *error = "needs a stave number";
    return false;
  }
  size_t at = 1;
  int part = kDragBody;
  if (at < words.size() && PartNamed(words[at], false) >= 0) part = PartNamed(words[at++], false);
  if (!host::script::ParsePressEnd(words, at, action, "click-stave N [left|right|curve|bottom] [MODS] [double]", error)) return false;
  if (!StaveAt(words[0], part, &action->x, &action->y, error)) return false;
  action->window = scannedWin;
  return true;
}

// drag-stave N PART DX DY [MODS], DX and DY in page pixels
bool DragStave(const Words& words, PointerAction* action, std::string* error) {
  int part = -1, dx = 0, dy = 0;
  if (words.size() < 4 || words.size() > 5 || (part = PartNamed(words[1], true)) < 0 || !ReadInt(words[2], &dx) ||
      !ReadInt(words[3], &dy) || (words.size() == 5 && !host::script::ParseModifierWord(words[4], &action->modifiers))) {
    *error = "needs a stave number, a part (body, left, right, curve or bottom), DX and DY, and at most modifiers";
    return false;
  }
  if (!StaveAt(words[0], part, &action->x, &action->y, error)) return false;
  const double z = scannedScale();
  action->toX = action->x + int(std::lround(dx * z));
  action->toY = action->y + int(std::lround(dy * z));
  action->drag = true;
  action->window = scannedWin;
  return Visible(action->toX, action->toY, "the end of the drag", error);
}

// drag-preview LEFT TOP RIGHT BOTTOM, in preview pixels
bool DragPreview(const Words& words, PointerAction* action, std::string* error) {
  int v[4] = {};
  if (words.size() != 4 || !ReadInt(words[0], &v[0]) || !ReadInt(words[1], &v[1]) || !ReadInt(words[2], &v[2]) ||
      !ReadInt(words[3], &v[3])) {
    *error = "needs LEFT TOP RIGHT BOTTOM in preview pixels";
    return false;
  }
  if (!Showing(error)) return false;
  if (!PreviewMode) {
    *error = "the page-image window does not show a preview";
    return false;
  }
  action->x = pageToWindowX(v[0]);
  action->y = pageToWindowY(v[1]);
  action->toX = pageToWindowX(v[2]);
  action->toY = pageToWindowY(v[3]);
  action->drag = true;
  action->window = scannedWin;
  return Visible(action->x, action->y, "the preview point (" + words[0] + ", " + words[1] + ")", error) &&
         Visible(action->toX, action->toY, "the preview point (" + words[2] + ", " + words[3] + ")", error);
}

}  // namespace

void RegisterScannedScripting() {
  host::script::RegisterWindowName("scanned", []() -> WindowRef { return Open() ? scannedWin : nullptr; });
  host::script::RegisterCountCondition("staves", [] { return showsAPage() ? staveCount() : -1; });
  host::script::RegisterLocator("click-stave", ClickStave);
  host::script::RegisterLocator("drag-stave", DragStave);
  host::script::RegisterLocator("drag-preview", DragPreview);
}

}  // namespace scanned
