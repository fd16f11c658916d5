// Made allocation failures for scripted runs: a run can have every pointer block of one size
// refused, as if memory had run out for it, to see how the program copes.
#pragma once

namespace host {

// From now on NewPtr refuses blocks of exactly `size` bytes (memFullErr); 0 ends that. Safe from
// any thread.
void FailPointerBlocksOfSize(long size);

}  // namespace host
