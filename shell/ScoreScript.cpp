// What scripted runs find in the score window and its keypad: the windows by the names "score"
// and "palette", the points of drawn objects (at their centre, moved along the stave or onto one
// of its lines) and of keypad buttons, which the script runner presses and drags as a person
// would, and the counts a run waits for: the objects selected and the refusals (alert sounds)
// since the program started.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/SameTime.h"
#include "host/core/Toolbox.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "records/ScoreDocument.h"
#include "render/ScoreRenderer.h"
#include "shell/Dispatchers.h"
#include "shell/Keypad.h"
#include "shell/OwnToolbars.h"
#include "shell/ScoreInput.h"

namespace scoreinput {

namespace {

using host::script::PointerAction;
using Words = std::vector<std::string>;

// The score window's button bar above the strip and the score, and its scroll bars.
constexpr int kBarHeight = 26;
constexpr int kScrollBar = 15;

bool Shown(WindowRef w) { return !IsPseudoWindow(w) && IsWindowVisible(w); }

bool ReadInt(const std::string& word, int* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (!end || *end || v < -100000 || v > 100000) return false;
  *value = int(v);
  return true;
}

// The window point a press must have to arrive at document point (docX, docY): the score
// window's own conversions of a press (linear in each axis) turned round.
void WindowPointOf(double docX, double docY, int* x, int* y) {
  const EditorView& view = editorView();
  view.setDrawingOrigin();
  const double x0 = view.windowToDocumentX(0), x1 = view.windowToDocumentX(1000);
  // A press's y reaches the conversion negated, as the window layer counts y upward.
  const double y0 = view.windowToDocumentY(0), y1 = view.windowToDocumentY(-1000);
  *x = int(std::lround((docX - x0) * 1000 / (x1 - x0)));
  *y = int(std::lround((docY - y0) * 1000 / (y1 - y0)));
}

// The row of the n-th (from 1) drawn object of stave channel `channel` on the page shown, or -1.
int RowOfObject(int channel, int n) {
  int seen = 0;
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == channel && ++seen == n) return i;
  return -1;
}

int ObjectsOfChannel(int channel) {
  int seen = 0;
  for (int i = 0; i < drawndata.count; ++i) seen += drawndata.rows[i].channel == channel;
  return seen;
}

// The point in the score part of the window (below the bar and the strip, inside the scroll
// bars); else *error says where it lies.
bool InScore(int x, int y, const std::string& what, std::string* error) {
  Rect client{};
  GetClientRect(outputWin, &client);
  const int top = CScoreRenderer::GetScanWinHeight() + kBarHeight;
  if (x >= 0 && x < client.right - client.left - kScrollBar && y >= top &&
      y < client.bottom - client.top - kScrollBar)
    return true;
  *error = what + " lies outside the shown part of the score (at " + std::to_string(x) + ", " + std::to_string(y) +
           ")";
  return false;
}

// The object's words "CHANNEL N" and the further words [dx D] [line L]: its point, in the window
// and in document units; `at` is left at the first word not read.
bool ObjectPoint(const Words& words, size_t* at, int* x, int* y, double* docX, double* docY, std::string* error) {
  int channel = 0, n = 0;
  if (words.size() < 2 || !ReadInt(words[0], &channel) || !ReadInt(words[1], &n)) {
    *error = "needs a stave channel and an object number (from 1)";
    return false;
  }
  if (!Shown(outputWin) || NumPages <= 0) {
    *error = "the score window is not shown";
    return false;
  }
  const int row = RowOfObject(channel, n);
  if (row < 0) {
    *error = "stave channel " + words[0] + " has " + std::to_string(ObjectsOfChannel(channel)) +
             " drawn objects on the page shown, no object " + words[1];
    return false;
  }
  const DrawnRow& r = drawndata.rows[row];
  *docX = (r.x0 + r.x1) / 2.0;
  *docY = (r.y0 + r.y1) / 2.0;
  *at = 2;
  for (bool dx = false, line = false; *at < words.size();) {
    int value = 0;
    if (words[*at] == "dx" && !dx && *at + 1 < words.size() && ReadInt(words[*at + 1], &value)) {
      *docX += value;
      dx = true;
    } else if (words[*at] == "line" && !line && *at + 1 < words.size() && ReadInt(words[*at + 1], &value)) {
      if (r.stave < 0 || r.stave >= ndstaves) {
        *error = "object " + words[1] + " of stave channel " + words[0] + " is drawn outside the staves";
        return false;
      }
      const bool tab = channel >= 0 && channel < kChannelSlots && TabStave[channel];
      const int lowest = tab ? 0 : 1, highest = tab ? StaveNumLines[channel] - 1 : 31;
      if (value < lowest || value > highest) {
        *error = "line " + words[*at + 1] + " is not a line of its stave (" + std::to_string(lowest) + " to " +
                 std::to_string(highest) + ")";
        return false;
      }
      *docY = noteLineY(value, channel, r.stave);
      line = true;
    } else {
      break;
    }
    *at += 2;
  }
  WindowPointOf(*docX, *docY, x, y);
  return InScore(*x, *y, "object " + words[1] + " of stave channel " + words[0], error);
}

// The pointer rests at the point before the press, as a person's does: the pointer's place is
// noted as a move over the window notes it (the detail window centres on it), and the tracking
// takes the object or stave under it.
void RestAt(int x, int y) {
  GMousePosX = x;
  GMousePosY = y;
  GMouseWin = outputWin;
  trackPointer(false, true, true, x, y);
}

// click-object CHANNEL N [dx D] [line L] [MODS] [double]
bool ClickObject(const Words& words, PointerAction* action, std::string* error) {
  size_t at = 0;
  double docX = 0, docY = 0;
  if (!ObjectPoint(words, &at, &action->x, &action->y, &docX, &docY, error)) return false;
  if (!host::script::ParsePressEnd(words, at, action, "click-object CHANNEL N [dx D] [line L] [MODS] [double]", error)) return false;
  action->window = outputWin;
  RestAt(action->x, action->y);
  return true;
}

// drag-object CHANNEL N DX DY [MODS], DX and DY in document units from the object's centre
bool DragObject(const Words& words, PointerAction* action, std::string* error) {
  int dx = 0, dy = 0;
  if (words.size() < 4 || words.size() > 5 || !ReadInt(words[2], &dx) || !ReadInt(words[3], &dy) ||
      (words.size() == 5 && !host::script::ParseModifierWord(words[4], &action->modifiers))) {
    *error = "needs a stave channel, an object number, DX and DY, and at most modifiers";
    return false;
  }
  size_t at = 0;
  double docX = 0, docY = 0;
  const Words object(words.begin(), words.begin() + 2);
  if (!ObjectPoint(object, &at, &action->x, &action->y, &docX, &docY, error)) return false;
  WindowPointOf(docX + dx, docY + dy, &action->toX, &action->toY);
  if (!InScore(action->toX, action->toY, "the end of the drag", error)) return false;
  action->drag = true;
  action->window = outputWin;
  RestAt(action->x, action->y);
  return true;
}

// The rectangle's corners stand this many document units outside the boxes it takes in, so that
// the pointer's rounding to whole pixels leaves every box inside.
constexpr int kRectangleMargin = 3;

// drag-rectangle CHANNEL FIRST LAST [MODS]: a drag in the score window from above and left of the
// drawn boxes of objects FIRST to LAST of the stave channel to below and right of them.
bool DragRectangle(const Words& words, PointerAction* action, std::string* error) {
  int channel = 0, first = 0, last = 0;
  if (words.size() < 3 || words.size() > 4 || !ReadInt(words[0], &channel) || !ReadInt(words[1], &first) ||
      !ReadInt(words[2], &last) || first > last ||
      (words.size() == 4 && !host::script::ParseModifierWord(words[3], &action->modifiers))) {
    *error = "needs a stave channel, a first and a last object number (first not after last), and at most modifiers";
    return false;
  }
  if (!Shown(outputWin) || NumPages <= 0) {
    *error = "the score window is not shown";
    return false;
  }
  double left = 0, top = 0, right = 0, bottom = 0;
  for (int n = first; n <= last; ++n) {
    const int row = RowOfObject(channel, n);
    if (row < 0) {
      *error = "stave channel " + words[0] + " has " + std::to_string(ObjectsOfChannel(channel)) +
               " drawn objects on the page shown, no object " + std::to_string(n);
      return false;
    }
    const DrawnRow& r = drawndata.rows[row];
    left = n == first ? r.x0 : std::min<double>(left, r.x0);
    top = n == first ? r.y0 : std::min<double>(top, r.y0);
    right = n == first ? r.x1 : std::max<double>(right, r.x1);
    bottom = n == first ? r.y1 : std::max<double>(bottom, r.y1);
  }
  WindowPointOf(left - kRectangleMargin, top - kRectangleMargin, &action->x, &action->y);
  WindowPointOf(right + kRectangleMargin, bottom + kRectangleMargin, &action->toX, &action->toY);
  if (!InScore(action->x, action->y, "the rectangle's start", error) ||
      !InScore(action->toX, action->toY, "the rectangle's end", error))
    return false;
  action->drag = true;
  action->window = outputWin;
  RestAt(action->x, action->y);
  return true;
}

// click-keypad GRID POSITION: button POSITION of the keypad while it shows page GRID.
bool ClickKeypad(const Words& words, PointerAction* action, std::string* error) {
  int grid = 0, position = 0;
  if (words.size() != 2 || !ReadInt(words[0], &grid) || !ReadInt(words[1], &position)) {
    *error = "needs a keypad page and a button number";
    return false;
  }
  if (!Shown(paletteWin)) {
    *error = "the keypad is not shown";
    return false;
  }
  // Before any page was chosen the keypad shows page 0.
  const int shown = g_CurrQnzGrid < 0 ? 0 : g_CurrQnzGrid;
  if (grid != shown) {
    *error = "the keypad shows page " + std::to_string(shown) + ", not page " + words[0] +
             " (its tab is button " + words[0] + ")";
    return false;
  }
  OWNTB* buttons = nullptr;
  const int count = GetButtons(paletteWin, &buttons);
  if (position < 0 || position >= count) {
    *error = "the keypad's page has " + std::to_string(count) + " buttons, no button " + words[1];
    return false;
  }
  const OWNTB& b = buttons[position];
  action->x = b.x + b.width / 2;
  action->y = b.y + b.height / 2;
  action->window = paletteWin;
  return true;
}

// The objects selected: the entries of the multiple selection an edit has not removed, else the
// one object selected for editing (none while a new object waits to be placed).
int SelectedObjects() {
  if (nedmults > 0) {
    int count = 0;
    for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) count += editmultn[i] >= 0;
    return count;
  }
  return editrectn >= 0 && !placeobject ? 1 : 0;
}

}  // namespace

void RegisterScoreScripting() {
  host::script::RegisterWindowName("score", []() -> WindowRef { return Shown(outputWin) ? outputWin : nullptr; });
  host::script::RegisterWindowName("palette", []() -> WindowRef { return Shown(paletteWin) ? paletteWin : nullptr; });
  host::script::RegisterLocator("click-object", ClickObject);
  host::script::RegisterLocator("drag-object", DragObject);
  host::script::RegisterLocator("drag-rectangle", DragRectangle);
  host::script::RegisterLocator("click-keypad", ClickKeypad);
  host::script::RegisterCountCondition("selection", SelectedObjects);
  host::script::RegisterCountCondition("beeps", SysBeepCount);
}

}  // namespace scoreinput
