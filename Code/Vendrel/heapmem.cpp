#include "heapmem.h"

#include <sys/mman.h>
#include <unistd.h>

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

// Blocks of this many bytes or more (header included) are mapped from the system one by one:
// freeing one hands its memory back at once, and resizing one moves its pages instead of
// copying them. The C library maps only blocks above a threshold that it raises each time such
// a block is freed, so on a large page the next step's arrays would come from its own heap,
// beside the freed ones it cannot give back, and the process would hold both. A mapped block's
// pages are made when it is mapped, in one call, rather than one fault at a time as they are
// first touched (the engine's big arrays are filled soon after they are made).
constexpr std::size_t mappedblock = std::size_t{1} << 20;

std::size_t pagebytes() {
  static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

bool ismapped(std::size_t size) { return size >= mappedblock - headersize; }

// Bytes mapped for a block of size bytes (whole pages); 0 when that cannot be had.
std::size_t mappedbytes(std::size_t size) {
  std::size_t page = pagebytes();
  if (size > std::numeric_limits<std::size_t>::max() - headersize - page) return 0;
  return (headersize + size + page - 1) / page * page;
}

// The memory of a block of size bytes, header included (mapped memory comes zero-filled).
void* rawalloc(std::size_t size, bool zero) {
  if (!ismapped(size)) return zero ? std::calloc(1, headersize + size) : std::malloc(headersize + size);
  std::size_t bytes = mappedbytes(size);
  if (bytes == 0) return nullptr;
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void rawfree(void* base, std::size_t size) {
  if (ismapped(size))
    munmap(base, mappedbytes(size));
  else
    std::free(base);
}

// Resizes the memory of a block from oldsize to size bytes, keeping its contents; null (the
// memory untouched) when it cannot.
void* rawresize(void* base, std::size_t oldsize, std::size_t size) {
  if (!ismapped(oldsize) && !ismapped(size)) return std::realloc(base, headersize + size);
  if (ismapped(oldsize) && ismapped(size)) {
    std::size_t bytes = mappedbytes(size);
    if (bytes == 0) return nullptr;
    void* moved = mremap(base, mappedbytes(oldsize), bytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  }
  void* moved = rawalloc(size, false);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, base, headersize + (oldsize < size ? oldsize : size));
  rawfree(base, oldsize);
  return moved;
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
  void* base = rawalloc(size, zero);
  if (base == nullptr) return nullptr;
  ++account.blocksinuse;
  return settle(account, base, size);
}

void* heapblock_resize(heapaccount& account, void* block, std::size_t size) {
  if (size == 0) size = 1;
  std::size_t oldsize = blocksize(block);
  if (!allowed(account, oldsize, size)) return nullptr;
  void* moved = rawresize(baseof(block), oldsize, size);
  if (moved == nullptr) return nullptr;
  account.bytesinuse -= oldsize;
  return settle(account, moved, size);
}

void heapblock_free(heapaccount& account, void* block) {
  --account.blocksinuse;
  std::size_t size = blocksize(block);
  account.bytesinuse -= size;
  rawfree(baseof(block), size);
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
