#include "document/InstrumentAbbreviations.h"

#include <string>

#include "records/ScoreDocument.h"
#include "document/StavePositions.h"

static_assert(kInstrAbbrCacheEntries <= kChannelSlots, "every cache entry has a stave slot");

CCachedInstrumentName g_InstrAbbrCache[kInstrAbbrCacheEntries];

namespace {

// A staff's instrument name: its slot up to the first zero, or the whole slot when the name
// fills it without one.
std::u16string StaveName(int stave) {
  const char16_t* name = StaveInstrument[stave];
  size_t n = 0;
  while (n < size_t(kStaveNameUnits) && name[n]) ++n;
  return std::u16string(name, n);
}

}  // namespace

const char16_t* GetInstrumentAbbreviation(int stave) {
  NIFF_ASSERT(stave >= 0 && stave < kInstrAbbrCacheEntries, NiffDataError(), "stave out of range");
  CCachedInstrumentName& entry = g_InstrAbbrCache[stave];
  const std::u16string name = StaveName(stave);
  if (entry.HasChanged(name.c_str())) entry.SetNames(name.c_str(), instAbbr(name.c_str()));
  const char16_t* abbreviation = entry.GetCachedAbbreviation();
  return abbreviation ? abbreviation : u"";
}
