// The steps every attachment of an object to the note at the edit position shares: the note's
// page-image box and the commit that inserts the object beside it.
//
// Main thread only.
#pragma once
#include <cstdint>

// The page-image box of a drawn row (zero for a row beyond the box table).
struct RowImageBox {
  int32_t x0 = 0, x1 = 0, top = 0, bottom = 0;
};
RowImageBox rowImageBox(int row);

// Inserts `object` in front of (`before`) or after the object at the edit position with the
// page-image box `pagedatax1`..`pagedatay2`, commits it with an undo step, sets `OrigBytes` to its
// length and adds its row to a multiple selection (the entries at or after it moving one on).
// False when nothing was committed (no edit position, a stale row, no room).
bool commitAttached(uint8_t* object, bool before);
