// Test support of the page-finishing suites: temporary channels loaded from chanfix channels,
// one box per object, and readers of what came back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AssemblyHarness.h"
#include "assembly/EasyMusic.h"
#include "support/ChannelFixture.h"

namespace finishtest {

using Bytes = std::vector<uint8_t>;
using chanfix::Note;
using chanfix::Rest;

// A note of one staff step.
inline Note N(int beat, int step = 2) { return Note(beat, {{step}}); }

// Loads the channels (index 0 unused) into the temporary set, with `spare` bytes of room, and
// gives every object (marks excepted) a box whose x is its object number.
inline void LoadPage(const std::vector<Bytes>& channels, int32_t spare = 64) {
  readScan.nObjectRects = 0;
  setPageChannelCount(int(channels.size()));
  std::vector<std::vector<int32_t>> systemsOf(channels.size());
  for (size_t c = 1; c < channels.size(); ++c) {
    const Bytes& b = channels[c];
    ASSERT_TRUE(MoreManMemT(int(c), int32_t(b.size()) + spare));
    std::memcpy(manuscriptAreaT[c], b.data(), b.size());
    manuscriptPtrT[c] = int32_t(b.size());
  }
  // Boxes in page order: system by system, channel by channel.
  std::vector<int32_t> at(channels.size(), 0);
  for (bool more = true; more;) {
    more = false;
    for (size_t c = 1; c < channels.size(); ++c) {
      const Bytes& b = channels[c];
      while (at[c] < int32_t(b.size())) {
        const int32_t len = objectLengthWithin(b.data() + at[c], int32_t(b.size()) - at[c], CurrentScoreVersion);
        if (len <= 0) {
          at[c] = int32_t(b.size());
          break;
        }
        const uint8_t b0 = b[size_t(at[c])];
        at[c] += len;
        if (b0 == kEndOfSystem) break;
        const int n = readScan.nObjectRects;
        addObjectBox(n, n + 10, 100 + 3 * n, 140 + 3 * n);
      }
      if (at[c] < int32_t(b.size())) more = true;
    }
  }
}

inline Bytes Temp(int c) { return asmtest::Channel(c); }

// The boxes of the page as a flat list.
inline std::vector<int> Boxes() {
  std::vector<int> out;
  for (int i = 0; i < readScan.nObjectRects; ++i)
    for (int k = 0; k < 4; ++k) out.push_back(readScan.objectRects[i][k]);
  return out;
}

// The objects of a byte run, each as its bytes.
inline std::vector<Bytes> ObjectsOf(const Bytes& b) {
  std::vector<Bytes> out;
  for (int32_t at = 0; at < int32_t(b.size());) {
    const int32_t len = objectLengthWithin(b.data() + at, int32_t(b.size()) - at, CurrentScoreVersion);
    if (len <= 0) break;
    out.emplace_back(b.begin() + at, b.begin() + at + len);
    at += len;
  }
  return out;
}

inline std::vector<Bytes> OfClass(const Bytes& b, int cls) {
  std::vector<Bytes> out;
  for (const Bytes& o : ObjectsOf(b))
    if (objectClass(o[0]) == cls && !isStructureMark(o[0])) out.push_back(o);
  return out;
}

// A table built from a byte run.
struct Table {
  EasyTable t;
  Table() { t.allocate(); }
  ~Table() { t.release(); }
  void build(const Bytes& b, int firstObject = -1) {
    makeEasyMusic(b.data(), 0, int32_t(b.size()), firstObject, t.cells, t.counts, t.rows);
  }
  noterestid& cell(int r, int k) { return t.cells[r][k]; }
};

}  // namespace finishtest
