#include "sheapmem.h"

#include <cstdlib>
#include <limits>

#include "environ.h"

namespace {

// Every block carries a header with its size, so the heap can keep count of what is in use.
constexpr std::size_t headersize = alignof(std::max_align_t) > sizeof(std::size_t)
                                       ? alignof(std::max_align_t)
                                       : sizeof(std::size_t);

sheapmem_failfunction failfunction = nullptr;
int blocksinuse = 0;
std::size_t bytesinuse = 0;
std::size_t limit = 0;

bool fail(void** slot, std::size_t size) {
  if (failfunction != nullptr) failfunction(slot, size);
  return false;
}

// May the bytes in use grow from oldSize to newSize?
bool allowed(std::size_t oldSize, std::size_t newSize) {
  if (newSize > std::numeric_limits<std::size_t>::max() - headersize) return false;
  if (limit == 0 || newSize <= oldSize) return true;
  std::size_t growth = newSize - oldSize;
  return growth <= limit && bytesinuse <= limit - growth;
}

}  // namespace

void sheapmem_registerfailfunction(sheapmem_failfunction fail) { failfunction = fail; }

bool sheapmem_alloc(void** slot, std::size_t size, const char*) {
  KT_INSIST(slot != nullptr);
  if (size == 0) size = 1;
  void* base = allowed(0, size) ? std::malloc(headersize + size) : nullptr;
  if (base == nullptr) return fail(slot, size);
  *static_cast<std::size_t*>(base) = size;
  ++blocksinuse;
  bytesinuse += size;
  *slot = static_cast<char*>(base) + headersize;
  return true;
}

bool sheapmem_extend(void** slot, std::size_t size) {
  KT_INSIST(slot != nullptr);
  if (*slot == nullptr) return sheapmem_alloc(slot, size);
  if (size == 0) size = 1;
  char* base = static_cast<char*>(*slot) - headersize;
  std::size_t oldsize = *reinterpret_cast<std::size_t*>(base);
  void* moved = allowed(oldsize, size) ? std::realloc(base, headersize + size) : nullptr;
  if (moved == nullptr) return fail(slot, size);
  *static_cast<std::size_t*>(moved) = size;
  bytesinuse = bytesinuse - oldsize + size;
  *slot = static_cast<char*>(moved) + headersize;
  return true;
}

void sheapmem_free(void** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  char* base = static_cast<char*>(*slot) - headersize;
  --blocksinuse;
  bytesinuse -= *reinterpret_cast<std::size_t*>(base);
  std::free(base);
  *slot = nullptr;
}

void sheapoutofmemory(void**, std::size_t) { environ_unwindwith("Xsheapmem"); }

int sheapmem_blocksinuse() { return blocksinuse; }
std::size_t sheapmem_bytesinuse() { return bytesinuse; }
void sheapmem_setlimit(std::size_t maxBytes) { limit = maxBytes; }
