/*
 * Finds a command's keypad cell and replays a press on it in the shared flags QnzButtOn, which
 * Press first refills from the object, so earlier presses do not add up.
 */
#include "shell/KeypadCells.h"

#include <algorithm>

#include "document/EditorState.h"
#include "shell/Keypad.h"

namespace keypadcells {

namespace {
int Cells(int grid) { return grid == 5 ? QnzGridSizeExtended : QnzGridSize; }
}  // namespace

bool Find(int command, int* grid, int* position) {
  for (int g = 0; g <= 5; ++g)
    for (int i = 1; i < Cells(g); ++i)
      if (QnzGridCell(g, i).image == command) {
        *grid = g;
        *position = i + 10;
        return true;
      }
  return false;
}

bool Press(int command, const uint8_t* object, int firstHead, int lastHead, bool tablature, int* grid, int* position) {
  if (!Find(command, grid, position)) return false;
  std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
  QnzObjectFlags(object, firstHead, lastHead, tablature, false, QnzButtOn);
  // Read before the clearing below, which may touch this flag too.
  const bool on = !QnzButtOn[command];
  const int k = QnzGridCell(*grid, *position - 10).kind;
  for (int i = 1; i < Cells(*grid); ++i) {
    const QnzCell& other = QnzGridCell(*grid, i);
    // Kind 8 clears every other cell, kinds 1 to 7 their own kind and kind 8, kind 0 only kind 8,
    // higher kinds none.
    if (other.image != command && (k == 8 || (k <= 7 && ((k != 0 && other.kind == k) || other.kind == 8))))
      QnzButtOn[other.image] = false;
  }
  ClearFamily(k, command);
  QnzButtOn[command] = on;
  return true;
}

}  // namespace keypadcells
