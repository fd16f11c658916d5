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

namespace finishtest {

// How the bars of the temporary channels fill their time signatures: bars holding notes or
// rests, those whose every voice lasts the bar, tuplet groups, and the printed signatures.
struct FillFigures {
  int bars = 0;
  int filled = 0;
  int tuplets = 0;
  std::vector<Bytes> printedSignatures;
};

inline FillFigures MeasureFill(int channels) {
  FillFigures f;
  Table t;
  for (int c = 1; c < channels; ++c) {
    const uint8_t* bytes = manuscriptAreaT[c];
    const int32_t len = manuscriptPtrT[c];
    if (!bytes) continue;
    int top = -1, code = -1;
    int32_t barStart = 0;
    for (int32_t at = 0; at < len;) {
      const int32_t l = objectLengthWithin(bytes + at, len - at, CurrentScoreVersion);
      if (l <= 0) break;
      const uint8_t* o = bytes + at;
      if (objectClass(o[0]) == kClassTimeSig && !(o[1] & 0x80)) {
        top = o[0] >> 3;
        code = o[1] & 7;
        if (!(o[1] & 0x08)) f.printedSignatures.emplace_back(o, o + 2);
      }
      if (o[0] == 0x86) ++f.tuplets;
      if (objectClass(o[0]) == kClassBarline && o[0] < 0x88) {
        makeEasyMusic(bytes, barStart, at, -1, t.t.cells, t.t.counts, t.t.rows);
        int32_t timing[4];
        int busiest = 0;
        barTiming(t.t.cells, t.t.counts, t.t.rows, timing, busiest);
        if (timing[0] || timing[1] || timing[2] || timing[3]) {
          ++f.bars;
          if (top > 0 && code >= 0) {
            const int32_t length = (int32_t(top) << code) << 3;
            equaliseMissingRests(timing, length);
            if (equalVoiceTiming(timing, length) != -1) ++f.filled;
          }
        }
        barStart = at + l;
      }
      at += l;
    }
  }
  return f;
}

}  // namespace finishtest
