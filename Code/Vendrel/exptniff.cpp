#include "exptniff.h"

#include "heapmem.h"

namespace {

// Per-part tables of the NIFF writer; the writer is not run by this program, so they stay empty.
int* partstaves = nullptr;
int* partchannels = nullptr;
int nofparts = 0;

}  // namespace

void exptniff_tidyup() {
  heapmem_free(&partstaves);
  heapmem_free(&partchannels);
  nofparts = 0;
}
