// The engine heap. Every block lives in a pointer slot owned by a module; allocation fills an
// empty slot and freeing nulls it. When an allocation fails, the registered failure function is
// called (the engine registers heapoutofmemory, which unwinds with "Xheapmem") and false is
// returned; without a failure function only false is returned.
#pragma once

#include <cstddef>

#include "heapblocks.h"

typedef heap_failfunction heapmem_failfunction;

void heapmem_registerfailfunction(heapmem_failfunction fail);

// Allocates size bytes (0 counts as 1) into the empty slot; a full slot breaks an engine check.
bool heapmem_alloc(void** slot, std::size_t size);
// The same, zero-filled.
bool heapmem_zalloc(void** slot, std::size_t size);
// Replaces the block in the full slot by one of elemSize * newCount bytes, keeping the first
// min(oldCount, newCount) elements and zero-filling the rest.
bool heapmem_extendarray(void** slot, std::size_t elemSize, int oldCount, int newCount);
// Frees the block and nulls the slot; an empty slot is allowed.
void heapmem_free(void** slot);

// Grows an engine array from oldCount to newCount elements of elemSize bytes: a zero-filled
// block when the slot is empty, else heapmem_extendarray. Every growing array of the engine
// grows through this (or heapmem_grow): an exhausted heap unwinds with "Xheapmem" at where,
// with or without a failure function.
void heapmem_growarray(void** slot, std::size_t elemSize, int oldCount, int newCount,
                       heapsite where = heapsite::current());

// Out-of-memory function of the engine heap: unwinds to the entry point with "Xheapmem".
[[noreturn]] void heapoutofmemory(void** slot, std::size_t size);

// Book-keeping: blocks and bytes now allocated, and an optional ceiling on the bytes in use
// (0, the default, means none); a request that would pass it fails like an exhausted heap.
int heapmem_blocksinuse();
std::size_t heapmem_bytesinuse();
void heapmem_setlimit(std::size_t maxBytes);

// Typed slots: heapmem_alloc(&p, n) for any T* p.
template <class T>
bool heapmem_alloc(T** slot, std::size_t size) {
  return heapblock_onslot(slot, [&](void** p) { return heapmem_alloc(p, size); });
}
template <class T>
bool heapmem_zalloc(T** slot, std::size_t size) {
  return heapblock_onslot(slot, [&](void** p) { return heapmem_zalloc(p, size); });
}
template <class T>
bool heapmem_extendarray(T** slot, std::size_t elemSize, int oldCount, int newCount) {
  return heapblock_onslot(slot, [&](void** p) { return heapmem_extendarray(p, elemSize, oldCount, newCount); });
}
template <class T>
void heapmem_growarray(T** slot, int oldCount, int newCount,
                       heapsite where = heapsite::current()) {
  heapblock_onslot(slot, [&](void** p) { heapmem_growarray(p, sizeof(T), oldCount, newCount, where); });
}
// Makes room for one more element in an array with room for *room, count of them in use: a
// full array grows by step elements (an empty slot gets step), and *room follows.
template <class T>
void heapmem_grow(T** slot, int count, int* room, int step,
                  heapsite where = heapsite::current()) {
  int newroom = heapblock_roomforone(*slot != nullptr, count, *room, step);
  if (*slot != nullptr && newroom == *room) return;
  heapmem_growarray(slot, *slot != nullptr ? *room : 0, newroom, where);
  *room = newroom;
}
template <class T>
void heapmem_free(T** slot) {
  heapblock_onslot(slot, [](void** p) { heapmem_free(p); });
}
