// The plain heap: allocation without zeroing and without checking the slot, resizing, freeing.
// When an allocation fails, the registered failure function is called (the engine registers
// sheapoutofmemory, which unwinds with "Xsheapmem") and false is returned.
#pragma once

#include <cstddef>

#include "heapblocks.h"

typedef heap_failfunction sheapmem_failfunction;

void sheapmem_registerfailfunction(sheapmem_failfunction fail);

// Allocates size bytes (0 counts as 1) into the slot; name says what the block is for.
bool sheapmem_alloc(void** slot, std::size_t size, const char* name = nullptr);
// Resizes the block in the slot (an empty slot gets a new block), keeping its contents.
bool sheapmem_extend(void** slot, std::size_t size);
// Frees the block and nulls the slot; an empty slot is allowed.
void sheapmem_free(void** slot);

// Grows the block in the slot to size bytes (sheapmem_extend). Every growing block of the plain
// heap grows through this (or sheapmem_grow): an exhausted heap unwinds with "Xsheapmem" at
// where, with or without a failure function.
void sheapmem_growto(void** slot, std::size_t size,
                     heapsite where = heapsite::current());

// Out-of-memory function of the plain heap: unwinds to the entry point with "Xsheapmem".
[[noreturn]] void sheapoutofmemory(void** slot, std::size_t size);

// Book-keeping, as for the engine heap.
int sheapmem_blocksinuse();
std::size_t sheapmem_bytesinuse();
void sheapmem_setlimit(std::size_t maxBytes);

// Typed slots, as for the engine heap.
template <class T>
bool sheapmem_alloc(T** slot, std::size_t size, const char* name = nullptr) {
  return heapblock_onslot(slot, [&](void** p) { return sheapmem_alloc(p, size, name); });
}
template <class T>
bool sheapmem_extend(T** slot, std::size_t size) {
  return heapblock_onslot(slot, [&](void** p) { return sheapmem_extend(p, size); });
}
template <class T>
void sheapmem_growto(T** slot, std::size_t size,
                     heapsite where = heapsite::current()) {
  heapblock_onslot(slot, [&](void** p) { sheapmem_growto(p, size, where); });
}
// Makes room for one more element in an array with room for *room, count of them in use, as
// heapmem_grow does for the engine heap (the new elements are not zero-filled).
template <class T>
void sheapmem_grow(T** slot, int count, int* room, int step,
                   heapsite where = heapsite::current()) {
  int newroom = heapblock_roomforone(*slot != nullptr, count, *room, step);
  if (*slot != nullptr && newroom == *room) return;
  sheapmem_growto(slot, static_cast<std::size_t>(newroom) * sizeof(T), where);
  *room = newroom;
}
template <class T>
void sheapmem_free(T** slot) {
  heapblock_onslot(slot, [](void** p) { sheapmem_free(p); });
}
