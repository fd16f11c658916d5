/*
 * Defines the two page records, zeroed at compile time except for entry -1 and their user.
 */
#include "records/PageRecord.h"

namespace {

constexpr readscanattr PageRecordFor(PageRecordUser user) {
  readscanattr record{};
  record.user = user;
  return record;
}

}  // namespace

constinit readscanattr openScan = PageRecordFor(PageRecordUser::kShown);
constinit readscanattr readScan = PageRecordFor(PageRecordUser::kReading);
