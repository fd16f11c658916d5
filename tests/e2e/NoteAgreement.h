// Notes of a saved score against a piece's events file, per stave channel and bar, for the
// whole-program runs that read pages.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "records/ScoreDocument.h"
#include "support/GroundTruthChannels.h"

namespace noteagreement {

namespace fs = std::filesystem;

inline const fs::path kPages = fs::path(KANTELO_TEST_DATA_DIR) / "pages";

inline std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// page, channel, system, bar, staff line, beat code x 4 + dots.
using NoteKey = std::tuple<int, int, int, int, int, int>;

// Position comes only from the marks passed so far: a barline raises the bar, a system end resets
// it, and a page end resets system and bar. Notes before a system's first barline are in bar 0, so
// an extra or missing barline shifts the keys of all later notes in that system.
inline void CollectNotes(const uint8_t* data, int32_t length, uint8_t version, int channel, std::multiset<NoteKey>& out) {
  int page = 0, system = 0, bar = 0;
  ChannelWalker w(data, length, version);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (o[0] == kEndOfData) break;
    if (o[0] == kEndOfSystem) {
      system++;
      bar = 0;
    } else if (o[0] == kEndOfPage) {
      page++;
      system = bar = 0;
    } else if (objectClass(o[0]) == kClassBarline) {
      bar++;
    } else if (objectClass(o[0]) == kClassNote) {
      // A chord gives one key per notehead, all sharing one duration value: beat code 3 with one
      // dot gives 3 * 4 + 1 = 13.
      for (int h = 0; h < noteCount(o); h++)
        out.insert({page, channel, system, bar, noteLine(o[5 + h]), noteBeatCode(o) * 4 + noteDots(o)});
    }
    if (!w.next()) break;
  }
}

struct Agreement {
  int read = 0, truth = 0, matched = 0;
  // With nothing read the ratio is 0 rather than a division by zero.
  double precision() const { return read ? double(matched) / read : 0; }
  double recall() const { return truth ? double(matched) / truth : 0; }
};

// Compares the notes of a saved score with the piece's events file, stave channel by channel.
inline Agreement CompareWithEvents(const fs::path& scoreFile, const std::string& piece, int piecePage) {
  Agreement a;
  const std::vector<uint8_t> bytes = FileBytes(scoreFile);
  ScoreDocument doc;
  ManscrptParse info;
  // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, doc, info)) << scoreFile;
  gtchannels::Piece truth;
  std::string error;
  EXPECT_TRUE(gtchannels::ConvertPiece(kPages / piece, truth, error)) << error;
  if (!truth.score) return a;
  std::multiset<NoteKey> read, expected;
  for (int c = 1; c < kScoreChannels; c++) {
    // Each side is walked with its own format version; channel 0 is left out of the comparison.
    if (doc.manuscriptArea[c]) CollectNotes(doc.manuscriptArea[c], doc.manuscriptPtr[c], doc.CurrentScoreVersion, c, read);
    if (c < int(truth.staves.size())) {
      const chanfix::Bytes& t = (*truth.score)[c].bytes();
      CollectNotes(t.data(), int32_t(t.size()), OutputScoreVersion, c, expected);
    }
  }
  // The score's first page is page `piecePage` (from 0) of the piece.
  std::multiset<NoteKey> onPage;
  // Taken by copy because multiset elements are const; the page becomes 0 to line up with the
  // saved score's first page.
  for (NoteKey k : expected)
    if (std::get<0>(k) == piecePage) {
      std::get<0>(k) = 0;
      onPage.insert(k);
    }
  expected.swap(onPage);
  // Notes on later pages of the score are dropped, so they don't lower precision.
  for (auto it = read.begin(); it != read.end();) it = std::get<0>(*it) != 0 ? read.erase(it) : std::next(it);
  // Both totals are taken before the matching below uses up `expected`.
  a.read = int(read.size());
  a.truth = int(expected.size());
  for (const NoteKey& k : read) {
    auto it = expected.find(k);
    if (it != expected.end()) {
      // Erasing by iterator removes one copy, so two equal notes read against one expected count
      // as one match.
      expected.erase(it);
      a.matched++;
    }
  }
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(doc, c);
  return a;
}

}  // namespace noteagreement
