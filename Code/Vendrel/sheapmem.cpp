/*
 * Runs the plain heap by handing each request to the shared heapblock routines with one account,
 * plainheap, which holds the failure function, the limit and the counts. Growing goes through
 * sheapmem_extend, which turns to sheapmem_alloc for an empty slot.
 */
#include "sheapmem.h"

#include "environ.h"

namespace {

heapaccount plainheap;

}  // namespace

void sheapmem_registerfailfunction(sheapmem_failfunction fail) { plainheap.failfunction = fail; }

bool sheapmem_alloc(void** slot, std::size_t size, const char*) {
  KT_INSIST(slot != nullptr);
  return heapblock_allocslot(plainheap, slot, size, false);
}

bool sheapmem_extend(void** slot, std::size_t size) {
  KT_INSIST(slot != nullptr);
  if (*slot == nullptr) return sheapmem_alloc(slot, size);
  void* moved = heapblock_resize(plainheap, *slot, size);
  // The slot takes the new address only after a successful resize, so a null result never
  // overwrites the old block's pointer.
  if (moved == nullptr) return heapblock_fail(plainheap, slot, size);
  *slot = moved;
  return true;
}

void sheapmem_free(void** slot) { heapblock_freeslot(plainheap, slot); }

void sheapmem_growto(void** slot, std::size_t size, heapsite where) {
  heapblock_mustgrow("Xsheapmem", where, [&] { return sheapmem_extend(slot, size); });
}

void sheapoutofmemory(void**, std::size_t) { environ_unwindwith("Xsheapmem"); }

int sheapmem_blocksinuse() { return plainheap.blocksinuse; }
std::size_t sheapmem_bytesinuse() { return plainheap.bytesinuse; }
void sheapmem_setlimit(std::size_t maxBytes) { plainheap.limit = maxBytes; }
