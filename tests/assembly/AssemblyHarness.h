// Test support of the assembly suite: a clean page being read (empty temporary channels, empty
// box table, first page of the score) and the conversion of a readfix::Page system by system,
// with the checks every converted page must pass.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assembly/ChannelWriter.h"
#include "assembly/InstrumentPositions.h"
#include "assembly/StaveGroup.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "reading/ReadingState.h"
#include "reading/SymbolStore.h"
#include "support/ReadingFixture.h"

namespace asmtest {

using Bytes = std::vector<uint8_t>;

// An empty score, an empty page being read at 300 dpi as page 1, and the default options.
inline void ResetReading() {
  g_Document.clear();
  for (int c = 0; c < kChannelEntries; ++c) {
    DisposeManHandleT(c);
    manuscriptPtrT[c] = 0;
  }
  readScan.nObjectRects = 0;
  readScan.scoreStaves = 0;
  std::fill(std::begin(g_StaveChannel), std::end(g_StaveChannel), int16_t(0));
  readScan.scannedDpi = 300;
  readScan.imageArea = nullptr;
  for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  for (auto& t : smallstavethreshold) t = 0;
  readSession = StartingReadingSession();
  readPage = 1;
  readsome = false;
  g_FromTonquillFormat = false;
  g_ReadingUsingHNP = false;
  readSession.AdvancedCorrection = 1;
  CurrentScoreVersion = OutputScoreVersion;
  // Progress is counted without posting events to a main queue the tests do not run.
  g_OpeningFiles = true;
}

inline Bytes Channel(int c) {
  if (!manuscriptAreaT[c]) return {};
  return Bytes(manuscriptAreaT[c], manuscriptAreaT[c] + manuscriptPtrT[c]);
}

// The objects of a channel other than the system-end marks, each as its bytes.
inline std::vector<Bytes> Objects(int c) {
  std::vector<Bytes> out;
  Bytes bytes = Channel(c);
  ChannelWalker walk(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
  while (!walk.atEnd()) {
    const int32_t n = walk.objectLength();
    if (n <= 0) break;
    if (walk.object()[0] != kEndOfSystem) out.emplace_back(walk.object(), walk.object() + n);
    if (!walk.next()) break;
  }
  return out;
}

// Objects of one class in a channel.
inline std::vector<Bytes> ObjectsOfClass(int c, int cls) {
  std::vector<Bytes> out;
  for (const Bytes& o : Objects(c))
    if (objectClass(o[0]) == cls) out.push_back(o);
  return out;
}

// Every channel 1 to 12 walks to its end with valid marks, and the box table has one entry per
// object (marks excluded) while it has room.
inline void ExpectChannelsSound(int systems) {
  int objects = 0;
  for (int c = kFirstStaveChannel; c <= kLastStaveChannel; ++c) {
    Bytes bytes = Channel(c);
    ChannelCheck check = checkChannel(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
    EXPECT_TRUE(check.ok()) << "channel " << c << " fails at " << check.badOffset;
    EXPECT_EQ(check.systems, systems) << "channel " << c;
    objects += check.objects - check.systems;
  }
  EXPECT_EQ(readScan.nObjectRects, std::min(objects, kPageMaxObjectRects));
}

// Symbols in the order page reading leaves them: by stave, then by left x.
inline void SortSymbols(readfix::Page& page) {
  int32_t n = page.nSymbols;
  sortSymbols2(page.symbols.data(), &n);
}

// What a caller of ConvertPage may do between its steps: `positioned` runs once after the page's
// positions are settled, `converted` after each system's pipeline with that system's records.
struct ConvertHooks {
  std::function<void(readfix::Page&)> positioned;
  std::function<void(readfix::Page&)> converted;
};

// Settles the page's positions and converts each system through the stave-group pipeline, each
// with only its own notes and symbols. Texts stay with the page.
inline bool ConvertPage(readfix::Page& page, const ConvertHooks& hooks = {}) {
  processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                     page.staves.data(), &page.nStaves);
  if (hooks.positioned) hooks.positioned(page);
  for (int first = 0; first < page.nStaves;) {
    readfix::Page g = page.group(page.staves[first].system);
    g.staves = page.staves;
    SortSymbols(g);
    if (!FinishStaveGroup(nullptr, nullptr, 0, 0, g.staves.data(), &g.nStaves, g.notes.data(),
                          &g.nNotes, g.symbols.data(), &g.nSymbols, page.slurs.data(),
                          &page.nSlurs, page.hairpins.data(), &page.nHairpins, page.texts16.data(),
                          &page.nTexts16, page.texts256.data(), &page.nTexts256, page.frames.data(),
                          &page.nFrames, first))
      return false;
    if (hooks.converted) hooks.converted(g);
    int next = first;
    while (next < page.nStaves && page.staves[next].system == page.staves[first].system) ++next;
    first = next;
  }
  return true;
}

// Converts one system without the pipeline (its arrays are left as the writer marks them).
inline bool ConvertSystem(readfix::Page& page, int first = 0) {
  SortSymbols(page);
  if (first == 0)
    processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                       page.staves.data(), &page.nStaves);
  return MakeInternalFormat(page.symbols.data(), page.nSymbols, page.notes.data(), page.nNotes,
                            page.slurs.data(), page.hairpins.data(), page.texts16.data(),
                            &page.nTexts16, page.texts256.data(), &page.nTexts256, page.frames.data(),
                            &page.nFrames, page.staves.data(), first, page.nStaves);
}

class AssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetReading(); }
  void TearDown() override { ResetReading(); }
};

}  // namespace asmtest
