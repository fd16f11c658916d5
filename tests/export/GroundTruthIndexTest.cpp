// Every committed test piece, turned into stave channels from its ground truth, is indexed as
// the piece is printed: its systems, the bars of each system, the time signature at the start of
// each system and the time each system starts at; and a walk of each staff, system by system as
// an export makes it, drops nothing and pads only the bars the piece leaves short.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Code/FileExporting/KTReaderIndexer.h"
#include "document/StaveChannel.h"
#include "export/ReaderFixture.h"
#include "support/GroundTruthChannels.h"

namespace {

using groundtruth::Rational;

Rational FromBeats(const CBeatCounter& b) { return groundtruth::MakeRational(b.GetNumerator(), b.GetDenominator()); }

std::string Show(const Rational& r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

Rational Plus(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den + b.num * a.den, a.den * b.den);
}
Rational Minus(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den - b.num * a.den, a.den * b.den);
}
Rational Times(const Rational& a, int64_t k) { return groundtruth::MakeRational(a.num * k, a.den); }

// What the printed pages and the events say of one system.
struct SystemTruth {
  int page = 0;
  int system = 0;          // on its page, from 1
  int staff = 1;           // the highest staff printed in it
  int bars = 0;            // bars that end in it, a multi-bar rest counted once
  int timeNum = 4, timeDen = 4;  // in force at its start
  Rational start;          // where the index starts it: the onset, moved on by the pickup's gap
                           // and back by the bars that multi-bar rests printed once stand for
};

struct PieceTruth {
  std::vector<SystemTruth> systems;
  Rational pickupGap;      // what the first bar lacks of a whole bar
  Rational end;            // the end of the music, on the same time line as the index
};

bool IsTimed(const std::string& kind) {
  return kind == "NoteHead" || kind == "TabNoteHead" || kind == "Rest" || kind == "MultiMeasureRest";
}

PieceTruth ReadTruth(const gtchannels::Piece& piece, const std::filesystem::path& folder) {
  std::map<int, Rational> onset;
  Rational musicEnd;
  for (const auto& n : piece.music.notes) {
    onset[n.id] = n.onset;
    if (musicEnd < Plus(n.onset, n.duration.length)) musicEnd = Plus(n.onset, n.duration.length);
  }
  std::map<int, const groundtruth::Rest*> rests;
  for (const auto& r : piece.music.rests) {
    onset[r.id] = r.onset;
    rests[r.id] = &r;
    if (musicEnd < Plus(r.onset, r.duration.length)) musicEnd = Plus(r.onset, r.duration.length);
  }
  PieceTruth truth;
  int num = 4, den = 4;
  Rational multiRestShift;  // bars of time that multi-bar rests printed once stand for beyond one
  std::set<int> seen;       // events printed in the systems before
  for (int p = 1; p <= piece.pages; ++p) {
    groundtruth::PageTruth page;
    std::string error;
    EXPECT_TRUE(groundtruth::ReadPageTruth(folder / (piece.name + "-p" + std::to_string(p) + "-300-clean.txt"), page,
                                           error))
        << error;
    for (int s = 1; s <= page.SystemCount(); ++s) {
      SystemTruth st;
      st.page = p;
      st.system = s;
      st.staff = 1 << 30;
      for (const auto& bar : page.bars) {
        if (bar.system == s && bar.kind == "BarLine") st.staff = std::min(st.staff, bar.staff);
      }
      double firstX = 1e9;
      Rational firstOnset{1 << 30, 1};
      std::map<int, int> multiRests;  // event -> times printed
      std::set<int> printedHere;
      for (const auto& sym : page.symbols) {
        if (sym.system != s || sym.event == 0 || !IsTimed(sym.kind) || !onset.count(sym.event)) continue;
        printedHere.insert(sym.event);
        // A rest of several bars printed bar by bar began in an earlier system.
        if (!seen.count(sym.event) && onset[sym.event] < firstOnset) firstOnset = onset[sym.event];
        if (sym.staff != st.staff) continue;
        firstX = std::min(firstX, sym.box.x0);
        if (sym.kind == "MultiMeasureRest") ++multiRests[sym.event];
      }
      // The time signature in force at the start: the last one printed before the system's
      // first note (courtesy signatures at a line's end included).
      std::vector<std::pair<double, std::string>> signatures;
      for (const auto& sym : page.symbols) {
        if (sym.system == s && sym.staff == st.staff && sym.kind == "TimeSignature") {
          signatures.push_back({sym.box.x0, sym.detail});
        }
      }
      std::sort(signatures.begin(), signatures.end());
      for (const auto& [x, detail] : signatures) {
        if (x < firstX) std::sscanf(detail.c_str(), "%d/%d", &num, &den);
      }
      st.timeNum = num;
      st.timeDen = den;
      const Rational bar = groundtruth::MakeRational(num, den);
      // Later signatures of the system are in force from the next system on.
      for (const auto& [x, detail] : signatures) std::sscanf(detail.c_str(), "%d/%d", &num, &den);
      // Each barline after the first note ends a bar.
      double firstBarX = 1e9;
      for (const auto& b : page.bars) {
        if (b.system != s || b.staff != st.staff || b.kind != "BarLine" || b.box.x0 < firstX) continue;
        ++st.bars;
        firstBarX = std::min(firstBarX, b.box.x0);
      }
      if (truth.systems.empty()) {
        // The bar before the first barline: a pickup when its music is shorter than a bar.
        Rational afterFirstBar{1 << 30, 1};
        for (const auto& sym : page.symbols) {
          if (sym.system == s && sym.staff == st.staff && sym.event && IsTimed(sym.kind) && sym.box.x0 > firstBarX &&
              onset.count(sym.event) && Rational{0, 1} < onset[sym.event] && onset[sym.event] < afterFirstBar) {
            afterFirstBar = onset[sym.event];
          }
        }
        if (afterFirstBar < bar) truth.pickupGap = Minus(bar, afterFirstBar);
      }
      st.start = truth.systems.empty() ? Rational{0, 1}
                                       : Minus(Plus(firstOnset, truth.pickupGap), multiRestShift);
      // A rest of n bars printed once is one bar of the channel; printed bar by bar, n bars.
      for (const auto& [id, printed] : multiRests) {
        const Rational length = rests[id]->duration.length;
        const int64_t count = (length.num * bar.den) / (length.den * bar.num);
        multiRestShift = Plus(multiRestShift, Times(bar, count - printed));
      }
      seen.insert(printedHere.begin(), printedHere.end());
      truth.systems.push_back(st);
    }
  }
  truth.end = Minus(musicEnd, multiRestShift);
  return truth;
}

// A walk of one staff of one system, as an export sets it up from the index entry.
class SystemWalk : public CKTReader {
 public:
  int timedBlocks = 0;
  int timedEvents = 0;
  std::vector<std::pair<int, Rational>> pads;  // bar of the walk, duration

  void Walk(const CStaffInfo& entry, int stave) {
    PreOutputNewStaff(entry.GetBarList());
    SetTimeSig(entry.GetTimeSig());
    SetPos(entry.GetStartPos());
    SetFirstBlock(entry.GetScorePtr(), stave);
    ReadScore(0);
  }
  void PreReadNewBlock() override {
    const int type = KTDocInterface::ReadBlockType(GetCurrentBlock());
    if (type == 4 || type == 5) ++timedBlocks;
    CKTReader::PreReadNewBlock();
  }
  void OnReadChord(const CNiffDescriptionChord& chord) override {
    ++timedEvents;
    CKTReader::OnReadChord(chord);
  }
  void OnReadRest(const CNiffDescriptionRest& rest) override {
    if (KTDocInterface::ReadBlockType(GetCurrentBlock()) == 0) {
      pads.push_back({GetTiming().GetCurrentBar(), FromBeats(rest.GetDuration())});
    } else {
      ++timedEvents;
    }
    CKTReader::OnReadRest(rest);
  }
};

class GroundTruthIndexTest : public readertest::ReaderTest,
                             public ::testing::WithParamInterface<std::filesystem::path> {};

TEST_P(GroundTruthIndexTest, IndexAndWalkAgreeWithThePrintedPiece) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece, error)) << error;
  gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  const int staves = piece.score->channelCount() - 1;
  openScan.scoreStaves = piece.score->channelCount();
  const PieceTruth truth = ReadTruth(piece, GetParam());

  CKTReaderIndexer indexer;
  ASSERT_NO_THROW(indexer.IndexWholeScore());
  ASSERT_EQ(indexer.GetSystemCount(), int(truth.systems.size()));
  EXPECT_EQ(indexer.GetPageCount(), piece.pages);
  int bars = 0;
  for (size_t k = 0; k < truth.systems.size(); ++k) {
    const SystemTruth& st = truth.systems[k];
    SCOPED_TRACE("page " + std::to_string(st.page) + " system " + std::to_string(st.system));
    const CStaffInfo* entry = indexer.FindEntry(int(k), st.staff, st.page - 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetBarCount(), st.bars);
    EXPECT_EQ(
        std::to_string(entry->GetTimeSig().GetNumerator()) + "/" + std::to_string(entry->GetTimeSig().GetDenominator()),
        std::to_string(st.timeNum) + "/" + std::to_string(st.timeDen));
    EXPECT_EQ(Show(FromBeats(entry->GetStartPos())), Show(st.start));
    bars += st.bars;
  }
  EXPECT_EQ(indexer.CountBarsInScore(), bars);

  // Each staff, system by system: every chord and rest is kept; padding only in the first bar
  // when it is a pickup and in the last bar when the music ends short of it, and then exactly
  // what they lack.
  const int last = indexer.GetSystemCount() - 1;
  const CStaffInfo* lastEntry = indexer.FindEntry(last, truth.systems.back().staff, -1);
  const Rational total = Plus(FromBeats(lastEntry->GetStartPos()), FromBeats(lastEntry->GetLength()));
  const Rational shortfall = Minus(total, truth.end);
  for (int stave = 1; stave <= staves; ++stave) {
    Rational padded;
    for (int k = 0; k <= last; ++k) {
      SCOPED_TRACE("staff " + std::to_string(stave) + " system " + std::to_string(k));
      const CStaffInfo* entry = indexer.FindEntry(k, stave, -1);
      ASSERT_NE(entry, nullptr);
      if (!entry->GetLength()) continue;  // a staff not printed in this system
      SystemWalk walk;
      ASSERT_NO_THROW(walk.Walk(*entry, stave));
      EXPECT_EQ(walk.timedBlocks - walk.timedEvents, 0);
      for (const auto& [bar, duration] : walk.pads) {
        EXPECT_TRUE((k == 0 && bar == 1) || (k == last && bar == entry->GetBarCount()))
            << "pad " << Show(duration) << " in bar " << bar;
        padded = Plus(padded, duration);
      }
    }
    EXPECT_EQ(Show(padded), Show(shortfall)) << "staff " << stave;
  }
  EXPECT_FALSE(shortfall < truth.pickupGap);
}

INSTANTIATE_TEST_SUITE_P(Pieces, GroundTruthIndexTest, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.filename().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
