// What scripted runs find in the view-pages pane: the pane by the name "pages", the number of
// entries it shows, and the points of an entry's parts (its row, read and remove buttons, preview
// thumbnails and group header), which the script runner presses, or moves the pointer to, as a
// person would.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/script/ScriptAnswers.h"
#include "pages/ViewPages.h"
#include "platform/WindowLayer.h"
#include "records/PageStoreState.h"
#include "shell/Scrolling.h"
#include "shell/ViewPagesPane.h"

namespace viewpages {

namespace {

using host::script::PointerAction;
using Words = std::vector<std::string>;

bool Open() { return !IsPseudoWindow(viewpagesPane); }

// The parts of an entry a script names.
enum class Part { kBody, kRead, kRemove, kImage, kScore, kHeader };

bool PartNamed(const std::string& word, Part* part) {
  static const struct {
    const char* word;
    Part part;
  } kParts[] = {{"body", Part::kBody},   {"read", Part::kRead},   {"remove", Part::kRemove},
                {"image", Part::kImage}, {"score", Part::kScore}, {"header", Part::kHeader}};
  for (const auto& p : kParts)
    if (word == p.word) {
      *part = p.part;
      return true;
    }
  return false;
}

// The list index of the pane's entry n (from 1, in drawing order: the listed entries in list
// order, input pages first), or -1.
int EntryNumber(int n) {
  int seen = 0;
  for (int i = 0; i < nScans; ++i)
    if (ScanListed(i) && ++seen == n) return i;
  return -1;
}

int ListedCount() {
  int count = 0;
  for (int i = 0; i < nScans; ++i)
    if (ScanListed(i)) ++count;
  return count;
}

bool Centre(const Rect& r, int* x, int* y) {
  if (EmptyRect(&r)) return false;
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
  return true;
}

// The pointer state and the drawing as they are with the pointer at pane point (x, y).
void HoverAt(int x, int y) {
  UpdateViewPages(x + 1, y + 2);
  Window_ForceWholeImmediateRedraw(viewpagesPane);
  UpdateViewPages(x + 1, y + 2);
  Window_ForceWholeImmediateRedraw(viewpagesPane);
}

// The pane point of an entry's part; false with *error.
bool EntryPoint(const std::string& number, Part part, int* x, int* y, std::string* error) {
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || !end || *end) {
    *error = "needs an entry number, not '" + number + "'";
    return false;
  }
  if (!Open()) {
    *error = "the page list is not shown";
    return false;
  }
  const int entry = EntryNumber(int(n));
  if (entry < 0) {
    *error = "the page list shows " + std::to_string(ListedCount()) + " entries, no entry " + number;
    return false;
  }
  const bool out = IsOutputEntry(ScanList[entry]);
  const int scroll = out ? viewpages2VScroll : viewpages1VScroll;
  const ItemBox row = ViewPagesItemBox(entry, false, nullptr);
  const int top = row.top - scroll;
  if (part == Part::kHeader) {
    // The header's box with its plus or minus sign, which collapses and expands the group.
    *x = row.left + 6;
    *y = top - kHeaderHeight / 2;
    return true;
  }
  if (row.bottom == row.top) {
    *error = "entry " + number + " is in a collapsed group";
    return false;
  }
  // The row's body, left of its buttons.
  *x = row.left + 20;
  *y = top + kRowHeight / 2;
  if (part == Part::kBody) return true;
  HoverAt(*x, *y);
  bool found = false;
  switch (part) {
    case Part::kRead:
      found = Centre(g_KTViewPagesReadRect, x, y);
      break;
    case Part::kRemove:
      found = Centre(g_KTViewPagesRemoveRect, x, y);
      break;
    case Part::kImage:
      found = Centre(g_KTViewPagesScannedRect, x, y);
      break;
    case Part::kScore:
      found = Centre(g_KTViewPagesOutputRect, x, y);
      break;
    default:
      break;
  }
  if (!found) *error = "entry " + number + " shows no such part now";
  return found;
}

// click-entry N [body|read|remove|image|score|header] [MODS] [double]
bool ClickEntry(const Words& words, PointerAction* action, std::string* error) {
  if (words.empty()) {
    *error = "needs an entry number";
    return false;
  }
  size_t at = 1;
  Part part = Part::kBody;
  if (at < words.size() && PartNamed(words[at], &part)) ++at;
  if (!host::script::ParsePressEnd(words, at, action, "click-entry N [body|read|remove|image|score|header] [MODS] [double]", error)) return false;
  if (!EntryPoint(words[0], part, &action->x, &action->y, error)) return false;
  action->window = viewpagesPane;
  return true;
}

// move-entry N [body|read|remove|image|score|header]
bool MoveEntry(const Words& words, PointerAction* action, std::string* error) {
  Part part = Part::kBody;
  if (words.empty() || words.size() > 2 || (words.size() == 2 && !PartNamed(words[1], &part))) {
    *error = "needs an entry number and at most a part (move-entry N [body|read|remove|image|score|header])";
    return false;
  }
  if (!EntryPoint(words[0], part, &action->x, &action->y, error)) return false;
  action->move = true;
  action->window = viewpagesPane;
  return true;
}

}  // namespace

void RegisterViewPagesScripting() {
  host::script::RegisterWindowName("pages", []() -> WindowRef { return Open() ? viewpagesPane : nullptr; });
  host::script::RegisterCountCondition("pane-entries", [] { return Open() ? ListedCount() : -1; });
  host::script::RegisterLocator("click-entry", ClickEntry);
  host::script::RegisterLocator("move-entry", MoveEntry);
}

}  // namespace viewpages
