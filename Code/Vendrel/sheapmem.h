// The plain heap: allocation without zeroing and without checking the slot, resizing, freeing.
// When an allocation fails, the registered failure function is called (the engine registers
// sheapoutofmemory, which unwinds with "Xsheapmem") and false is returned.
#pragma once

#include <cstddef>

typedef void (*sheapmem_failfunction)(void** slot, std::size_t size);

void sheapmem_registerfailfunction(sheapmem_failfunction fail);

// Allocates size bytes (0 counts as 1) into the slot; name says what the block is for.
bool sheapmem_alloc(void** slot, std::size_t size, const char* name = nullptr);
// Resizes the block in the slot (an empty slot gets a new block), keeping its contents.
bool sheapmem_extend(void** slot, std::size_t size);
// Frees the block and nulls the slot; an empty slot is allowed.
void sheapmem_free(void** slot);

// Out-of-memory function of the plain heap: unwinds to the entry point with "Xsheapmem".
[[noreturn]] void sheapoutofmemory(void** slot, std::size_t size);

// Book-keeping, as for the engine heap.
int sheapmem_blocksinuse();
std::size_t sheapmem_bytesinuse();
void sheapmem_setlimit(std::size_t maxBytes);

template <class T>
bool sheapmem_alloc(T** slot, std::size_t size, const char* name = nullptr) {
  void* p = const_cast<void*>(static_cast<const void*>(*slot));
  bool ok = sheapmem_alloc(&p, size, name);
  *slot = static_cast<T*>(p);
  return ok;
}
template <class T>
bool sheapmem_extend(T** slot, std::size_t size) {
  void* p = const_cast<void*>(static_cast<const void*>(*slot));
  bool ok = sheapmem_extend(&p, size);
  *slot = static_cast<T*>(p);
  return ok;
}
template <class T>
void sheapmem_free(T** slot) {
  void* p = const_cast<void*>(static_cast<const void*>(*slot));
  sheapmem_free(&p);
  *slot = static_cast<T*>(p);
}
