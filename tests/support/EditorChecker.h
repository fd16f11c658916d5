// Test support: the consistency the score editor keeps after every operation, checked on the
// open score and the page shown. Each stave channel walks object by object to its used length;
// rebuilding the page starts from the end-of-page marks gives the starts in the page table;
// the rows of the drawn-object table name objects on object boundaries of their channels, the
// rows of one channel in offset order (rows of no channel are the renderer's own marks); the
// page-image box table has a box for every row.
// Header-only; for suites and fuzz targets that link the score document.
#pragma once
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace editorcheck {

// What is wrong, "" when nothing is.
inline std::string Problems(int channels) {
  std::ostringstream out;
  std::set<int32_t> boundaries[kChannelEntries];
  for (int c = 0; c < channels && c < kChannelEntries; ++c) {
    if (!manuscriptArea[c]) continue;
    const ChannelCheck check = checkChannel(manuscriptArea[c], manuscriptPtr[c], CurrentScoreVersion);
    if (!check.ok()) out << "channel " << c << " does not walk (fails at " << check.badOffset << ")\n";
    ChannelWalker walk(manuscriptArea[c], manuscriptPtr[c], CurrentScoreVersion);
    while (!walk.atEnd()) {
      boundaries[c].insert(walk.offset());
      if (!walk.next()) break;
    }
    // The page starts the channel's marks give, worked out on a document borrowing its bytes.
    auto rebuilt = std::make_unique<ScoreDocument>();
    rebuilt->manuscriptArea[c] = manuscriptArea[c];
    rebuilt->manuscriptPtr[c] = manuscriptPtr[c];
    rebuilt->NumPages = NumPages;
    rebuilt->CurrentScoreVersion = CurrentScoreVersion;
    std::copy(std::begin(PagePtr), std::end(PagePtr), std::begin(rebuilt->PagePtr));
    setPageStat(*rebuilt, c);
    rebuilt->manuscriptArea[c] = nullptr;
    for (int p = 1; p <= NumPages + 1 && p * kChannelSlots <= kPagePtrEntries; ++p)
      if (rebuilt->pageStart(p, c) != g_Document.pageStart(p, c))
        out << "channel " << c << " page " << p << " starts at " << g_Document.pageStart(p, c) << ", its marks say "
            << rebuilt->pageStart(p, c) << "\n";
  }
  int32_t last[kChannelEntries];
  std::fill(std::begin(last), std::end(last), -1);
  for (int i = 0; i < drawndata.count; ++i) {
    const DrawnRow& r = drawndata.rows[i];
    // Rows of no channel (marks the renderer draws of its own) name no object.
    if (r.channel < 0) continue;
    if (r.channel >= channels || r.channel >= kChannelEntries) {
      out << "row " << i << " names channel " << r.channel << "\n";
      continue;
    }
    if (!boundaries[r.channel].count(r.offset))
      out << "row " << i << " (channel " << r.channel << ", offset " << r.offset << ") is not on an object\n";
    if (r.offset <= last[r.channel])
      out << "row " << i << " (channel " << r.channel << ", offset " << r.offset << ") stands after offset "
          << last[r.channel] << "\n";
    last[r.channel] = r.offset;
  }
  if (drawndata.count != openScan.nObjectRects)
    out << drawndata.count << " drawn rows but " << openScan.nObjectRects << " page-image boxes\n";
  return out.str();
}

}  // namespace editorcheck

// Fails the test with what is wrong (in a GoogleTest suite).
#define EXPECT_EDITOR_CONSISTENT(channels) EXPECT_EQ("", editorcheck::Problems(channels))
