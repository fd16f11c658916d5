/*
 * Defines the shared state of the line being read, empty at start, and computes boxes over its
 * fragments.
 */
#include "readline.h"

#include "environ.h"
#include "fragments.h"

lineimage lineim = {0, 0, 0, nullptr};
int* lineimhproj = nullptr;

geombox readline_findbox(int first, int end) {
  // Seeding the box from the first fragment needs a non-empty span.
  KT_INSIST(first >= 0 && first < end && end <= noffragments);
  geombox box{fragments[first].left, fragments[first].top, fragments[first].right, fragments[first].bottom};
  for (int k = first + 1; k < end; ++k) {
    const fragment& f = fragments[k];
    if (f.top < box.top) box.top = f.top;
    if (f.bottom > box.bottom) box.bottom = f.bottom;
    if (f.left < box.left) box.left = f.left;
    if (f.right > box.right) box.right = f.right;
  }
  return box;
}
