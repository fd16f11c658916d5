// Finishing a page: the bar-length vote, the revival of hidden time signatures, the correction of
// every bar, slur and tie timing, and pages beyond the finishing tables.
#include <gtest/gtest.h>

#include "FinishSupport.h"
#include "assembly/PageFinish.h"
#include "assembly/SlurTiming.h"
#include "platform/Choices.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"

using namespace finishtest;
using chanfix::kEighth;
using chanfix::kHalf;
using chanfix::kQuarter;

namespace {

class PageFinishTest : public asmtest::AssemblyTest {};

// A channel of one system, one bar per entry: each bar is its crotchet count, quavers as halves.
Bytes System(const std::vector<int>& eighthsPerBar, bool placeholders = true, int sigTop = 0) {
  chanfix::Channel ch;
  if (sigTop) ch.time(sigTop, 4);
  for (size_t b = 0; b < eighthsPerBar.size(); ++b) {
    if (b > 0 && placeholders) ch.raw({0x03, 0x80});
    const int e = eighthsPerBar[b];
    for (int q = 0; q < e / 2; ++q) ch.note(N(kQuarter));
    if (e % 2) ch.note(N(kEighth));
    ch.bar();
  }
  ch.endSystem();
  return ch.bytes();
}

struct VoteCase {
  const char* name;
  std::vector<int> eighths;  // one bar per channel
  int length;
  int votes;
  int sigTop = 0;  // a signature of so many crotchets that the bars are measured under
};

TEST_F(PageFinishTest, StavesVoteOnTheBarLength) {
  const VoteCase cases[] = {
      {"768 768 1024", {6, 6, 8}, 768, 2},
      {"768 1024: the first wins", {6, 8}, 768, 1},
      {"1024 768", {8, 6}, 1024, 1},
      {"640 is no candidate", {5, 5}, 0, 0},
      {"640 and 512", {5, 4}, 512, 1},
      // The length of the signature in force votes as a candidate does.
      {"1280 under 5/4 against 512", {10, 10, 4}, 1280, 2, 5},
      {"1280 under 5/4 first", {10, 4}, 1280, 1, 5},
      {"512 twice under 5/4", {10, 4, 4}, 512, 2, 5},
      {"1280 without 5/4 is no candidate", {10, 10, 4}, 512, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asmtest::ResetReading();
    std::vector<Bytes> page{{}};
    for (int e : c.eighths) page.push_back(System({e}, false, c.sigTop));
    LoadPage(page);
    EXPECT_TRUE(FinishPage());
    EXPECT_EQ(g_finishPageReport.barLength[0][0], c.length);
    EXPECT_EQ(g_finishPageReport.barVotes[0][0], c.votes);
    EXPECT_EQ(g_finishPageReport.barLength[0][1], 0);   // the first bar no channel reaches
    EXPECT_EQ(g_finishPageReport.barLength[1][0], 0);
    EXPECT_EQ(g_finishPageReport.barLength[1][1], -1);  // never visited
  }
}

// The time signature object at a bar's start in channel c.
Bytes SignatureOfBar(int c, int bar) {
  const Bytes b = Temp(c);
  int n = 0;
  for (const Bytes& o : ObjectsOf(b)) {
    if (objectClass(o[0]) == kClassBarline) ++n;
    else if (n == bar && objectClass(o[0]) == kClassTimeSig) return o;
  }
  return {};
}

struct RevivalCase {
  const char* name;
  std::function<void(chanfix::Channel&)> bar;  // the content of each changed bar
  Bytes revived;
  int top = 4;       // the signature in force over quarters, with as many crotchets per bar
  int firstBarKind = chanfix::kPlainBar;  // the barline closing the second bar
  int revivedBar = 2;
};

// 4/4 for two bars, then three bars the staves agree are shorter: the placeholder of the first
// of them is revived with the candidate of that length whose value has most events.
TEST_F(PageFinishTest, HiddenSignaturesAreRevived) {
  auto crotchets = [](int n) { return [n](chanfix::Channel& c) { for (int i = 0; i < n; ++i) c.note(N(kQuarter)); }; };
  const RevivalCase cases[] = {
      {"3/4", crotchets(3), {0x1B, 0x45}},
      {"2/4 in symbol form", crotchets(2), {0x13, 0x65}},
      {"6/8 by its quavers", [](chanfix::Channel& c) { for (int i = 0; i < 6; ++i) c.note(N(kEighth)); }, {0x33, 0x44}},
      {"beamed groups of three: 3/4 on equal counts",
       [](chanfix::Channel& c) {
         for (int g = 0; g < 2; ++g) c.note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()).note(N(kEighth).beamNext());
       },
       {0x1B, 0x45}},
      // Four crotchets under 3/4 measure as a triplet and a crotchet; beamed pairs cannot.
      {"4/4 in symbol form after 3/4",
       [](chanfix::Channel& c) { for (int g = 0; g < 4; ++g) c.note(N(kEighth).beamFirst()).note(N(kEighth).beamNext()); },
       {0x23, 0x65}, 3},
      {"a double barline holds the revival back", crotchets(3), {0x1B, 0x45}, 4, chanfix::kDoubleBar, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asmtest::ResetReading();
    std::vector<Bytes> page{{}};
    for (int s = 0; s < 2; ++s) {
      chanfix::Channel ch;
      ch.time(c.top, 4);
      for (int b = 0; b < 5; ++b) {
        if (b > 0) ch.raw({0x03, 0x80});
        if (b < 2) crotchets(c.top)(ch);
        else c.bar(ch);
        ch.bar(b == 1 ? c.firstBarKind : chanfix::kPlainBar);
      }
      ch.endSystem();
      page.push_back(ch.bytes());
    }
    LoadPage(page, 256);
    FinishPage();
    // A plain barline after a bar whose vote differs from the next bar's loses the vote; another
    // barline keeps it and holds the repair back for a bar.
    EXPECT_EQ(g_finishPageReport.barLength[0][1], c.firstBarKind == chanfix::kPlainBar ? 0 : c.top * 256);
    for (int ch = 1; ch <= 2; ++ch) {
      for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(SignatureOfBar(ch, b), b == c.revivedBar ? c.revived : (Bytes{0x03, 0x80}))
            << "channel " << ch << " bar " << b;
    }
  }
}

// Under 5/4, a bar two staves read whole and one stave reads two crotchets short is a 5/4 bar:
// no 2/4 is revived in it, though the next bar is 2/4 on every stave.
TEST_F(PageFinishTest, OneShortStaveGivesNoSignatureOutsideTheCandidates) {
  std::vector<Bytes> page{{}, System({10, 10, 4}, true, 5), System({10, 10, 4}, true, 5), System({10, 4, 4}, true, 5)};
  LoadPage(page, 256);
  FinishPage();
  EXPECT_EQ(g_finishPageReport.barLength[0][2], 512);
  for (int ch = 1; ch <= 3; ++ch)
    for (int b = 1; b <= 2; ++b) EXPECT_EQ(SignatureOfBar(ch, b), (Bytes{0x03, 0x80})) << "channel " << ch << " bar " << b;
}

TEST_F(PageFinishTest, PhaseCAddsTheMissingTripletUnderTheRevivedSignature) {
  chanfix::Channel ch;
  ch.time(3, 4);
  for (int b = 0; b < 2; ++b) {
    if (b) ch.raw({0x03, 0x80});
    ch.note(N(kQuarter)).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)).note(N(kEighth)).bar();
  }
  ch.endSystem();
  LoadPage({{}, ch.bytes()}, 64);
  const int boxes = readScan.nObjectRects;
  FinishPage();
  EXPECT_EQ(OfClass(Temp(1), kClassGroup).size(), 2u);
  EXPECT_EQ(readScan.nObjectRects, boxes + 2);
  EXPECT_EQ(g_finishPageReport.grownBars, 2);
  ChannelCheck check = checkChannel(manuscriptAreaT[1], manuscriptPtrT[1], CurrentScoreVersion);
  EXPECT_TRUE(check.ok());
}

// ---- slurs and ties ----

struct SlurCase {
  const char* name;
  std::function<void(chanfix::Channel&)> build;
  Bytes group;  // the group object afterwards
};

TEST_F(PageFinishTest, SlursBecomeTiesOrAreDropped) {
  const SlurCase cases[] = {
      {"equal chords: a tie",
       [](auto& c) { c.raw({0x8E, 0, 0, 0, 0}).note(Note(kQuarter, {{2}, {4}}).inVoice(1)).note(Note(kQuarter, {{2}, {4}}).inVoice(1)); },
       {0x96, 1, 0x40, 0, 0}},
      {"different lines", [](auto& c) { c.raw({0x8E, 0, 0, 0, 0}).note(N(kQuarter, 2)).note(N(kQuarter, 5)); },
       {0xFE, 32, 0, 0, 0}},
      {"never closed", [](auto& c) { c.raw({0x8E, 0xFF, 0xFF, 0, 0}).note(N(kQuarter)).note(N(kQuarter)); },
       {0xFE, 0, 0, 0, 0}},
      {"never a tie", [](auto& c) { c.raw({0xF6, 0, 0, 0, 0}).note(N(kQuarter)).note(N(kQuarter)); },
       {0xFE, 32, 0, 0, 0}},
      {"span past the end: a tie", [](auto& c) { c.raw({0x8E, 3, 0, 0, 0}).note(N(kQuarter)).note(N(kQuarter)); },
       {0x96, 1, 0, 0, 0}},
      {"past the end after a tie: deleted",
       [](auto& c) { c.note(N(kQuarter)).tie(0).raw({0x8E, 3, 0, 0, 0}).note(N(kQuarter)); },
       {0xFE, 0, 0, 0, 0}},
      {"slur over three chords",
       [](auto& c) { c.raw({0x8E, 1, 0, 0, 0}).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)); },
       {0xFE, 32, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asmtest::ResetReading();
    readSession.AdvancedCorrection = 0;  // voices as written
    chanfix::Channel ch;
    c.build(ch);
    ch.bar().endSystem();
    LoadPage({{}, ch.bytes()});
    FinishPage();
    const auto groups = OfClass(Temp(1), kClassGroup);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back(), c.group);
  }
}

// A converted score's slurs are its own: timed and kept, where a read page's are dropped. Ties are
// made alike.
TEST_F(PageFinishTest, AConvertedScoreKeepsItsSlurs) {
  struct Case {
    const char* name;
    std::function<void(chanfix::Channel&)> build;
    Bytes read, converted;
  };
  const Case cases[] = {
      {"slur over three chords",
       [](auto& c) { c.raw({0xF6, 1, 0, 7, 9}).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)); },
       {0xFE, 32, 0, 7, 9}, {0x8E, 32, 0, 7, 9}},
      {"slur candidate over different lines",
       [](auto& c) { c.raw({0x8E, 0, 0, 0, 0}).note(N(kQuarter, 2)).note(N(kQuarter, 5)); },
       {0xFE, 32, 0, 0, 0}, {0x8E, 32, 0, 0, 0}},
      {"equal chords: a tie",
       [](auto& c) { c.raw({0x8E, 0, 0, 0, 0}).note(N(kQuarter, 2)).note(N(kQuarter, 2)); },
       {0x96, 1, 0, 0, 0}, {0x96, 1, 0, 0, 0}},
      {"never closed", [](auto& c) { c.raw({0xF6, 0xFF, 0xFF, 0, 0}).note(N(kQuarter)).note(N(kQuarter)); },
       {0xFE, 0, 0, 0, 0}, {0xFE, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (const bool converted : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (converted ? " converted" : " read"));
      asmtest::ResetReading();
      readSession.AdvancedCorrection = 0;
      chanfix::Channel ch;
      c.build(ch);
      ch.bar().endSystem();
      LoadPage({{}, ch.bytes()});
      g_FromTonquillFormat = converted;
      FinishPage();
      g_FromTonquillFormat = false;
      const auto groups = OfClass(Temp(1), kClassGroup);
      ASSERT_FALSE(groups.empty());
      EXPECT_EQ(groups.back(), converted ? c.converted : c.read);
    }
  }
}

// ---- pages beyond the tables ----

Bytes ManySystems(int systems, int barsEach, int grow = 0) {
  chanfix::Channel ch;
  for (int s = 0; s < systems; ++s) {
    if (s == 0) ch.time(3, 4);
    for (int b = 0; b < barsEach; ++b) {
      ch.raw({0x03, 0x80});
      if (b < grow) ch.note(N(kQuarter)).note(N(kQuarter)).note(N(kEighth)).note(N(kEighth)).note(N(kEighth));
      else ch.note(N(kQuarter)).note(N(kHalf));
      ch.raw({0x8E, 0xFF, 0xFF, 0, 0});
      ch.bar();
    }
    ch.endSystem();
  }
  return ch.bytes();
}

TEST_F(PageFinishTest, PagesBeyondTheTablesFinishSafely) {
  struct Case {
    const char* name;
    int systems, bars, grow;
  };
  for (const Case& c : {Case{"15 systems", 15, 3, 0}, Case{"70 bars", 2, 70, 0}, Case{"growing bars", 15, 4, 4}}) {
    SCOPED_TRACE(c.name);
    asmtest::ResetReading();
    const Bytes bytes = ManySystems(c.systems, c.bars, c.grow);
    LoadPage({{}, bytes, bytes}, 0);
    EXPECT_TRUE(FinishPage());
    for (int ch = 1; ch <= 2; ++ch) {
      ChannelCheck check = checkChannel(manuscriptAreaT[ch], manuscriptPtrT[ch], CurrentScoreVersion);
      EXPECT_TRUE(check.ok()) << ch;
      EXPECT_EQ(check.systems, c.systems);
      // Every slur was timed and dropped, later systems' included.
      for (const Bytes& g : OfClass(Temp(ch), kClassGroup)) {
        if (g[0] != 0x86) {
          EXPECT_EQ(g, (Bytes{0xFE, 0, 0, 0, 0}));
        }
      }
    }
    // The indexed systems stop at 14.
    EXPECT_EQ(g_finishPageReport.systemFirstObject[1][13] >= 0, c.systems >= 14);
    if (c.grow) {
      // Triplets were added in the indexed systems only.
      EXPECT_EQ(int(OfClass(Temp(1), kClassGroup).size()), c.systems * c.bars + 14 * c.grow);
    }
  }
}

TEST_F(PageFinishTest, WithoutAdvancedCorrectionOnlySlursAreTimed) {
  readSession.AdvancedCorrection = 0;
  const Bytes bytes = ManySystems(1, 2, 2);
  LoadPage({{}, bytes});
  FinishPage();
  const Bytes out = Temp(1);
  EXPECT_EQ(out.size(), bytes.size());
  for (const Bytes& g : OfClass(out, kClassGroup)) EXPECT_EQ(g[0], 0xFE);
}

}  // namespace
