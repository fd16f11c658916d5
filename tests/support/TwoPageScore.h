// Test support: scores made with the channel fixture installed as the open score, and the
// two-page score of the score window tests: two pages of two staves (treble and bass), each page
// with clefs, notes and barlines in two systems, on a 1050 x 1485 page with a stave size of 40.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/ChannelFixture.h"

namespace testenv {

// Installs a score made with the channel fixture as the open score, on a 1050 x 1485 page with a
// stave size of 40 (unless given) and five-line staves; the score's first channel holds no stave.
inline void InstallFixtureScore(const chanfix::Score& score, int channels, int32_t staveSize = 40) {
  g_Document.clear();
  score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  g_Document.DocPageSizeX = 1050;
  g_Document.DocPageSizeY = 1485;
  g_Document.StaveSize = staveSize;
  g_Document.StaveWidth = 900;
  for (int c = 1; c < channels; c++) g_Document.StaveNumLines[c] = 5;
  setPageStats(g_Document);
  g_Document.CurrentPage = 1;
  openScan.scoreStaves = channels;
}

// Two pages of two staves: clefs, notes and barlines in two systems each.
inline void BuildTwoPageScore() {
  chanfix::Score score(3);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  score[0].endPage().endPage().endScore();
  for (int c = 1; c <= 2; c++) {
    for (int page = 0; page < 2; page++) {
      score[c].staffPosition(100, c == 1 ? 200 : 330).clef(c == 1 ? chanfix::kTreble : chanfix::kBass)
          .note(crotchet).bar(0).note(crotchet).bar(0).endSystem()
          .staffPosition(100, c == 1 ? 600 : 730).note(crotchet).bar(0).note(crotchet).bar(7).endSystem().endPage();
    }
    score[c].endScore();
  }
  InstallFixtureScore(score, 3);
}

}  // namespace testenv
