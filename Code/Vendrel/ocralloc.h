// Per-line arrays of the letter OCR in the engine heap: a zeroed array of count elements (at
// least one) into an empty slot; an exhausted heap unwinds with "Xheapmem" whether or not a
// failure function is registered, so no step goes on with a missing array.
#pragma once

#include <cstddef>

#include "environ.h"
#include "heapmem.h"

template <class T>
void ocr_zallocarray(T** slot, long long count) {
  std::size_t n = static_cast<std::size_t>(count > 0 ? count : 1);
  if (!heapmem_zalloc(slot, n * sizeof(T))) environ_unwindwith("Xheapmem");
}
