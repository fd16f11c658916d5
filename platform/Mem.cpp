#include "platform/Mem.h"

#include <cstring>
#include <string>

#include "host/memory/MacMemory.h"
#include "platform/Msgs.h"

namespace {

Ptr BlockOf(void** anchor) { return anchor ? static_cast<Ptr>(*anchor) : nullptr; }

// Resizes the anchor's block in place; false (block unchanged) when it cannot be done there.
bool ResizeInPlace(void** anchor, long size) {
  Ptr block = BlockOf(anchor);
  if (!block || size < 0) return false;
  SetPtrSize(block, size);
  return MemError() == noErr && GetPtrSize(block) >= size;
}

}  // namespace

bool Mem_Alloc(void** anchor, long size) {
  Ptr block = NewPtr(size);
  if (MemError() != noErr) block = nullptr;
  *anchor = block;
  return block != nullptr;
}

long Mem_Size(void** anchor) {
  Ptr block = BlockOf(anchor);
  return block ? GetPtrSize(block) : 0;
}

bool Mem_Extend(void** anchor, long by) { return ResizeInPlace(anchor, Mem_Size(anchor) + by); }

bool Mem_MidExtend(void** anchor, long at, long by) {
  Ptr block = BlockOf(anchor);
  if (!block) return false;
  long oldSize = GetPtrSize(block);
  long newSize = oldSize + by;
  bool inside = at >= 0 && at < oldSize;
  if (inside && at + by < 0) return false;
  // A shrinking block gives up the bytes just below `at`: close the gap before cutting the end.
  if (by < 0 && inside) std::memmove(block + at + by, block + at, size_t(oldSize - at));
  if (!ResizeInPlace(anchor, newSize)) {
    if (by < 0 && inside) std::memmove(block + at, block + at + by, size_t(oldSize - at));
    return false;
  }
  // A growing block opens a gap of `by` bytes at `at` by moving the tail up.
  if (by > 0 && inside) std::memmove(block + at + by, block + at, size_t(oldSize - at));
  return true;
}

bool Mem_ReAlloc(void** anchor, long size) { return ResizeInPlace(anchor, size); }

void Mem_MoveAnchor(void** from, void** to) {
  if (!from || !*from) return;
  *to = *from;
  *from = nullptr;
}

int MemH_MoveAnchor(char*** from, char*** to) {
  if (!from || !*from) return 0;
  Handle copy = *from;
  if (HandToHand(&copy) != noErr) {
    Msgs_Report(0, 670);
    return 0;
  }
  HLock(copy);
  *to = copy;
  HUnlock(*from);
  DisposeHandle(*from);
  *from = nullptr;
  return MemError();
}

void Mem_Free(void** anchor) {
  if (!anchor || !*anchor) return;
  DisposePtr(static_cast<Ptr>(*anchor));
  *anchor = nullptr;
}

void Mem_Compact() {}

bool Mem_CheckHeap() { return true; }

namespace {

// A zero-terminated array-new copy of `text`, or null when it is empty (or null).
char16_t* CopyName(const char16_t* text) {
  const size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
  if (n == 0) return nullptr;
  char16_t* copy = new char16_t[n + 1];
  std::char_traits<char16_t>::copy(copy, text, n + 1);
  return copy;
}

}  // namespace

bool CCachedInstrumentName::HasChanged(const char16_t* name) const {
  if (!m_FullName) return true;
  const size_t n = name ? std::char_traits<char16_t>::length(name) : 0;
  return std::char_traits<char16_t>::length(m_FullName) != n ||
         std::char_traits<char16_t>::compare(m_FullName, name, n) != 0;
}

const char16_t* CCachedInstrumentName::SetNames(const char16_t* name, const char16_t* abbreviation) {
  DeleteNames();
  m_FullName = CopyName(name);
  m_Abbreviation = CopyName(abbreviation);
  return m_Abbreviation;
}

void CCachedInstrumentName::DeleteNames() {
  delete[] m_FullName;
  m_FullName = nullptr;
  delete[] m_Abbreviation;
  m_Abbreviation = nullptr;
}
