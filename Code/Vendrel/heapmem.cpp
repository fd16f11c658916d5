#include "heapmem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "environ.h"

namespace {

// Room in front of every block for its size, keeping the block aligned for any type.
constexpr std::size_t headersize = alignof(std::max_align_t) > sizeof(std::size_t)
                                       ? alignof(std::max_align_t)
                                       : sizeof(std::size_t);

char* baseof(void* block) { return static_cast<char*>(block) - headersize; }
std::size_t blocksize(void* block) { return *reinterpret_cast<std::size_t*>(baseof(block)); }

// May the bytes in use grow from oldSize to newSize?
bool allowed(const heapaccount& account, std::size_t oldSize, std::size_t newSize) {
  if (newSize > std::numeric_limits<std::size_t>::max() - headersize) return false;
  if (account.limit == 0 || newSize <= oldSize) return true;
  std::size_t growth = newSize - oldSize;
  return growth <= account.limit && account.bytesinuse <= account.limit - growth;
}

// Records base as a block of size bytes and returns the block.
void* settle(heapaccount& account, void* base, std::size_t size) {
  *static_cast<std::size_t*>(base) = size;
  account.bytesinuse += size;
  return static_cast<char*>(base) + headersize;
}

heapaccount engineheap;

bool alloc(void** slot, std::size_t size, bool zero) {
  KT_INSIST(slot != nullptr && *slot == nullptr);
  return heapblock_allocslot(engineheap, slot, size, zero);
}

}  // namespace

void* heapblock_alloc(heapaccount& account, std::size_t size, bool zero) {
  if (size == 0) size = 1;
  if (!allowed(account, 0, size)) return nullptr;
  void* base = zero ? std::calloc(1, headersize + size) : std::malloc(headersize + size);
  if (base == nullptr) return nullptr;
  ++account.blocksinuse;
  return settle(account, base, size);
}

void* heapblock_resize(heapaccount& account, void* block, std::size_t size) {
  if (size == 0) size = 1;
  std::size_t oldsize = blocksize(block);
  if (!allowed(account, oldsize, size)) return nullptr;
  void* moved = std::realloc(baseof(block), headersize + size);
  if (moved == nullptr) return nullptr;
  account.bytesinuse -= oldsize;
  return settle(account, moved, size);
}

void heapblock_free(heapaccount& account, void* block) {
  --account.blocksinuse;
  account.bytesinuse -= blocksize(block);
  std::free(baseof(block));
}

bool heapblock_fail(const heapaccount& account, void** slot, std::size_t size) {
  if (account.failfunction != nullptr) account.failfunction(slot, size);
  return false;
}

bool heapblock_allocslot(heapaccount& account, void** slot, std::size_t size, bool zero) {
  void* block = heapblock_alloc(account, size, zero);
  if (block == nullptr) return heapblock_fail(account, slot, size);
  *slot = block;
  return true;
}

void heapblock_freeslot(heapaccount& account, void** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  heapblock_free(account, *slot);
  *slot = nullptr;
}

void heapmem_registerfailfunction(heapmem_failfunction fail) { engineheap.failfunction = fail; }

bool heapmem_alloc(void** slot, std::size_t size) { return alloc(slot, size, false); }

bool heapmem_zalloc(void** slot, std::size_t size) { return alloc(slot, size, true); }

bool heapmem_extendarray(void** slot, std::size_t elemSize, int oldCount, int newCount) {
  KT_INSIST(slot != nullptr && *slot != nullptr);
  KT_INSIST(oldCount >= 0 && newCount >= 0);
  std::size_t count = static_cast<std::size_t>(newCount);
  if (elemSize != 0 && count > std::numeric_limits<std::size_t>::max() / elemSize)
    return heapblock_fail(engineheap, slot, std::numeric_limits<std::size_t>::max());
  // The block is resized (in place where the C library can, so a large array does not stand
  // twice in memory while it grows); past the kept elements it is zero-filled.
  std::size_t newsize = elemSize * count;
  void* block = heapblock_resize(engineheap, *slot, newsize);
  if (block == nullptr) return heapblock_fail(engineheap, slot, newsize);
  std::size_t kept = elemSize * static_cast<std::size_t>(oldCount < newCount ? oldCount : newCount);
  std::memset(static_cast<char*>(block) + kept, 0, (newsize > kept ? newsize - kept : 0));
  *slot = block;
  return true;
}

void heapmem_free(void** slot) { heapblock_freeslot(engineheap, slot); }

void heapmem_growarray(void** slot, std::size_t elemSize, int oldCount, int newCount,
                       heapsite where) {
  KT_INSIST(slot != nullptr);
  heapblock_mustgrow("Xheapmem", where, [&] {
    if (*slot == nullptr) return heapmem_zalloc(slot, elemSize * static_cast<std::size_t>(newCount));
    return heapmem_extendarray(slot, elemSize, oldCount, newCount);
  });
}

void heapoutofmemory(void**, std::size_t) { environ_unwindwith("Xheapmem"); }

int heapmem_blocksinuse() { return engineheap.blocksinuse; }
std::size_t heapmem_bytesinuse() { return engineheap.bytesinuse; }
void heapmem_setlimit(std::size_t maxBytes) { engineheap.limit = maxBytes; }
