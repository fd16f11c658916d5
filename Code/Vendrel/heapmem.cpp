#include "heapmem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "environ.h"

namespace {

// Every block carries a header with its size, so the heap can keep count of what is in use.
constexpr std::size_t headersize = alignof(std::max_align_t) > sizeof(std::size_t)
                                       ? alignof(std::max_align_t)
                                       : sizeof(std::size_t);

heapmem_failfunction failfunction = nullptr;
int blocksinuse = 0;
std::size_t bytesinuse = 0;
std::size_t limit = 0;

// Allocates a block of size bytes (at least 1); null when it cannot (or may not) be had.
void* rawalloc(std::size_t size, bool zero) {
  if (size == 0) size = 1;
  if (size > std::numeric_limits<std::size_t>::max() - headersize) return nullptr;
  if (limit != 0 && (size > limit || bytesinuse > limit - size)) return nullptr;
  void* base = zero ? std::calloc(1, headersize + size) : std::malloc(headersize + size);
  if (base == nullptr) return nullptr;
  *static_cast<std::size_t*>(base) = size;
  ++blocksinuse;
  bytesinuse += size;
  return static_cast<char*>(base) + headersize;
}

void rawfree(void* block) {
  char* base = static_cast<char*>(block) - headersize;
  --blocksinuse;
  bytesinuse -= *reinterpret_cast<std::size_t*>(base);
  std::free(base);
}

bool fail(void** slot, std::size_t size) {
  if (failfunction != nullptr) failfunction(slot, size);
  return false;
}

bool alloc(void** slot, std::size_t size, bool zero) {
  KT_INSIST(slot != nullptr && *slot == nullptr);
  void* block = rawalloc(size, zero);
  if (block == nullptr) return fail(slot, size);
  *slot = block;
  return true;
}

}  // namespace

void heapmem_registerfailfunction(heapmem_failfunction fail) { failfunction = fail; }

bool heapmem_alloc(void** slot, std::size_t size) { return alloc(slot, size, false); }

bool heapmem_zalloc(void** slot, std::size_t size) { return alloc(slot, size, true); }

bool heapmem_extendarray(void** slot, std::size_t elemSize, int oldCount, int newCount) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  KT_INSIST(oldCount >= 0 && newCount >= 0);
  std::size_t count = static_cast<std::size_t>(newCount);
  if (elemSize != 0 && count > std::numeric_limits<std::size_t>::max() / elemSize)
    return fail(slot, std::numeric_limits<std::size_t>::max());
  std::size_t newsize = elemSize * count;
  void* block = rawalloc(newsize, false);
  if (block == nullptr) return fail(slot, newsize);
  std::size_t kept = elemSize * static_cast<std::size_t>(oldCount < newCount ? oldCount : newCount);
  std::memcpy(block, *slot, kept);
  std::memset(static_cast<char*>(block) + kept, 0, (newsize > kept ? newsize - kept : 0));
  rawfree(*slot);
  *slot = block;
  return true;
}

void heapmem_free(void** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  rawfree(*slot);
  *slot = nullptr;
}

void heapoutofmemory(void**, std::size_t) { environ_unwindwith("Xheapmem"); }

int heapmem_blocksinuse() { return blocksinuse; }
std::size_t heapmem_bytesinuse() { return bytesinuse; }
void heapmem_setlimit(std::size_t maxBytes) { limit = maxBytes; }
