// Block keeping shared by the engine heap and the plain heap: every block carries a header with
// its size, so each heap can count what it has in use and refuse requests past an optional
// ceiling. Each heap keeps one heapaccount.
#pragma once

#include <climits>
#include <cstddef>

#include "environ.h"

// Where an array growth was asked for. As a default argument, heapsite::current() takes the
// file and line of the caller (the compilers' builtins, which every compiler the project builds
// with has, where std::source_location needs a newer one).
struct heapsite {
  const char* file;
  int line;
  static constexpr heapsite current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return heapsite{file, line};
  }
};

typedef void (*heap_failfunction)(void** slot, std::size_t size);

struct heapaccount {
  heap_failfunction failfunction = nullptr;
  int blocksinuse = 0;
  std::size_t bytesinuse = 0;
  std::size_t limit = 0;  // 0: none
};

// A block of size bytes (0 counts as 1), zero-filled on request; null when it cannot (or may
// not) be had.
void* heapblock_alloc(heapaccount& account, std::size_t size, bool zero);
// Resizes a block in place or moves it, keeping its contents; null (the block untouched) when
// it cannot.
void* heapblock_resize(heapaccount& account, void* block, std::size_t size);
void heapblock_free(heapaccount& account, void* block);
// Calls the account's failure function, if any, and returns false.
bool heapblock_fail(const heapaccount& account, void** slot, std::size_t size);
// A new block (heapblock_alloc) into the slot; on failure the failure function's answer.
bool heapblock_allocslot(heapaccount& account, void** slot, std::size_t size, bool zero);
// Frees the block in the slot, if any, and nulls the slot.
void heapblock_freeslot(heapaccount& account, void** slot);

// Runs op on an untyped copy of a typed slot and writes the slot back (also when op unwinds).
template <class T, class Op>
decltype(auto) heapblock_onslot(T** slot, Op&& op) {
  struct writeback {
    T** slot;
    void* block;
    ~writeback() { *slot = static_cast<T*>(block); }
  } wb{slot, const_cast<void*>(static_cast<const void*>(*slot))};
  return op(&wb.block);
}

// Runs one growth of an array (grow returns whether it got its block). A growth that fails, by
// returning false or by a failure function unwinding without naming a place, unwinds with tag
// at the place of the growth, so the engine's last error says which array could not grow.
// Nothing goes on with a missing or short array, whether or not a failure function is
// registered.
template <class Grow>
void heapblock_mustgrow(errortag tag, heapsite where, Grow&& grow) {
  bool grown = false;
  try {
    grown = grow();
  } catch (const environ_unwind& e) {
    if (e.sourcefile() != nullptr) throw;
    throw environ_unwind(e.tag(), where.file, where.line);
  }
  if (!grown) throw environ_unwind(tag, where.file, where.line);
}

// The room an array of room elements, count of them in use, must grow to so that one more
// fits: room itself when it already fits, room + step when it is full, step when it has no
// block yet.
inline int heapblock_roomforone(bool hasblock, int count, int room, int step) {
  if (hasblock && count < room) return room;
  int old = hasblock ? room : 0;
  KT_INSIST(step > 0 && old <= INT_MAX - step);
  return old + step;
}
