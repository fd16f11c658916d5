/*
 * Gives each pointer block its own private mapping, with a header at the base, the data 64 bytes
 * in and unopened address space behind, so that it can grow without moving. Handles instead point
 * at a small heap record whose data comes from malloc. HeaderOf and MasterOf lead from the
 * caller's pointer back to this bookkeeping. Outcomes go into one error value per thread, which a
 * later call overwrites, so it must be read right after the call it belongs to.
 */
#include "host/memory/MacMemory.h"

#include "host/memory/MemoryFaults.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KT_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#define KT_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define KT_POISON(addr, size) ((void)(addr), (void)(size))
#define KT_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

thread_local OSErr t_memError = noErr;
// Pointer blocks of this size are refused (0: none).
std::atomic<long> g_failingSize{0};

constexpr uint64_t kBlockMagic = 0x4b54505452424c4bull;  // marks a live pointer block
constexpr size_t kHeaderSize = 64;                       // keeps the data 64-byte aligned
constexpr size_t kMinReserve = size_t(16) << 20;         // address space kept free for growth

// Invariant: kHeaderSize + size <= committed <= reserved, with both ends counted from the base,
// header included, and lying on page borders.
struct BlockHeader {
  uint64_t magic;
  size_t size;       // bytes the caller asked for
  size_t committed;  // bytes from the base that are readable and writable
  size_t reserved;   // bytes of address space owned by the block
};

size_t PageSize() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Reads the magic 64 bytes before p, so that address must be readable; memory that holds no block
// there gives null.
BlockHeader* HeaderOf(Ptr p) {
  auto* h = reinterpret_cast<BlockHeader*>(p - kHeaderSize);
  return h->magic == kBlockMagic ? h : nullptr;
}

// Makes the bytes between the block's size and its committed end unreachable for the sanitizer.
void GuardTail(BlockHeader* h) {
  char* data = reinterpret_cast<char*>(h) + kHeaderSize;
  // Cleared as a whole first: after growth, bytes poisoned as the old tail belong to the data.
  KT_UNPOISON(data, h->committed - kHeaderSize);
  KT_POISON(data + h->size, h->committed - kHeaderSize - h->size);
}

// total includes the header. With 4096-byte pages and 4096 committed, a total of 5000 opens the
// second page; on failure committed keeps its value.
bool Commit(BlockHeader* h, size_t total) {
  size_t want = RoundUp(total, PageSize());
  if (want <= h->committed) return true;
  char* base = reinterpret_cast<char*>(h);
  if (mprotect(base + h->committed, want - h->committed, PROT_READ | PROT_WRITE) != 0) return false;
  h->committed = want;
  return true;
}

// Handles: the master pointer is the first field, so a Handle points at it.
struct MasterBlock {
  char* data;
  size_t size;
  // Bytes allocated for data; it exceeds size after a shrink or a generous growth.
  size_t capacity;
  bool locked;
};

MasterBlock* MasterOf(Handle h) { return reinterpret_cast<MasterBlock*>(h); }

}  // namespace

OSErr MemError() { return t_memError; }

void host::FailPointerBlocksOfSize(long size) { g_failingSize.store(size); }

Ptr NewPtr(Size size) {
  if (size < 0) {
    t_memError = paramErr;
    return nullptr;
  }
  // Without the zero test, a g_failingSize of 0 would refuse empty blocks.
  if (size != 0 && size == g_failingSize.load(std::memory_order_relaxed)) {
    t_memError = memFullErr;
    return nullptr;
  }
  size_t total = kHeaderSize + size_t(size);
  // This is the ceiling for every later SetPtrSize: a 1 MiB block gets the 16 MiB minimum, while
  // an 8 MiB block gets four times its total.
  size_t reserve = RoundUp(std::max(kMinReserve, total * 4), PageSize());
  void* base = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) {
    t_memError = memFullErr;
    return nullptr;
  }
  auto* h = static_cast<BlockHeader*>(base);
  size_t first = RoundUp(total, PageSize());
  if (mprotect(base, first, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, reserve);
    t_memError = memFullErr;
    return nullptr;
  }
  h->magic = kBlockMagic;
  h->size = size_t(size);
  h->committed = first;
  h->reserved = reserve;
  GuardTail(h);
  t_memError = noErr;
  return static_cast<char*>(base) + kHeaderSize;
}

Ptr NewPtrClear(Size size) {
  // Fresh anonymous pages are already zero.
  return NewPtr(size);
}

void DisposePtr(Ptr p) {
  if (!p) return;
  BlockHeader* h = HeaderOf(p);
  if (!h) {
    t_memError = memWZErr;
    return;
  }
  size_t reserved = h->reserved;
  // Poison is lifted first so that it cannot carry over to whatever is mapped here next.
  KT_UNPOISON(p, h->committed - kHeaderSize);
  h->magic = 0;
  munmap(h, reserved);
  t_memError = noErr;
}

Size GetPtrSize(Ptr p) {
  BlockHeader* h = p ? HeaderOf(p) : nullptr;
  if (!h) {
    t_memError = nilHandleErr;
    return 0;
  }
  t_memError = noErr;
  return Size(h->size);
}

void SetPtrSize(Ptr p, Size newSize) {
  BlockHeader* h = p ? HeaderOf(p) : nullptr;
  if (!h || newSize < 0) {
    t_memError = paramErr;
    return;
  }
  size_t total = kHeaderSize + size_t(newSize);
  // Both checks come before h->size changes, which keeps the block as it was on failure.
  if (total > h->reserved || !Commit(h, total)) {
    t_memError = memFullErr;
    return;
  }
  if (size_t(newSize) < h->size) {
    // Give whole pages beyond the new end back to the system; they read as zero if regrown.
    size_t keep = RoundUp(total, PageSize());
    // With 4096-byte pages, going from 10000 to 100 bytes keeps 4096 of 12288. Old bytes past the
    // new end within the kept page are not cleared.
    if (keep < h->committed) {
      char* base = reinterpret_cast<char*>(h);
      KT_UNPOISON(base + keep, h->committed - keep);
      madvise(base + keep, h->committed - keep, MADV_DONTNEED);
      mprotect(base + keep, h->committed - keep, PROT_NONE);
      h->committed = keep;
    }
  }
  h->size = size_t(newSize);
  GuardTail(h);
  t_memError = noErr;
}

Handle NewHandle(Size size) {
  if (size < 0) {
    t_memError = paramErr;
    return nullptr;
  }
  auto* m = new (std::nothrow) MasterBlock{nullptr, size_t(size), size_t(size), false};
  if (!m) {
    t_memError = memFullErr;
    return nullptr;
  }
  // malloc(0) may return null, which would look like a lack of memory.
  m->data = static_cast<char*>(std::malloc(std::max<size_t>(m->capacity, 1)));
  if (!m->data) {
    delete m;
    t_memError = memFullErr;
    return nullptr;
  }
  t_memError = noErr;
  return reinterpret_cast<Handle>(m);
}

Handle NewHandleClear(Size size) {
  Handle h = NewHandle(size);
  if (h) std::memset(*h, 0, size_t(size));
  return h;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  MasterBlock* m = MasterOf(h);
  std::free(m->data);
  delete m;
  t_memError = noErr;
}

Size GetHandleSize(Handle h) {
  if (!h) {
    t_memError = nilHandleErr;
    return 0;
  }
  t_memError = noErr;
  return Size(MasterOf(h)->size);
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h || newSize < 0) {
    t_memError = h ? paramErr : nilHandleErr;
    return;
  }
  MasterBlock* m = MasterOf(h);
  size_t want = size_t(newSize);
  if (want > m->capacity) {
    if (m->locked) {
      t_memError = memFullErr;
      return;
    }
    // Growing by at least half spares repeated small resizes a move each: capacity 100 asked for
    // 101 becomes 150.
    size_t grown = std::max(want, m->capacity + m->capacity / 2);
    char* moved = static_cast<char*>(std::realloc(m->data, grown));
    if (!moved) {
      t_memError = memFullErr;
      return;
    }
    m->data = moved;
    m->capacity = grown;
  }
  // Shrinking keeps the capacity, so growing back within it works even when locked.
  m->size = want;
  t_memError = noErr;
}

void HLock(Handle h) {
  if (h) MasterOf(h)->locked = true;
}

void HUnlock(Handle h) {
  if (h) MasterOf(h)->locked = false;
}

bool HIsLocked(Handle h) { return h && MasterOf(h)->locked; }

// The old handle is not disposed of, so a caller that must free it has to keep its own copy.
OSErr HandToHand(Handle* h) {
  if (!h || !*h) return t_memError = nilHandleErr;
  Size size = GetHandleSize(*h);
  Handle copy = NewHandle(size);
  if (!copy) return t_memError = memFullErr;
  if (size > 0) std::memcpy(*copy, **h, size_t(size));
  *h = copy;
  return t_memError = noErr;
}
