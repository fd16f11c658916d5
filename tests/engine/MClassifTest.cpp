// The music-symbol classifier: candidate lists from learned patterns, thresholds and costs, whole
// time signatures, flag tails, the accidental focus and the brace test. The learned files are
// written per case from the test images' own feature vectors, with spread indices chosen so that
// each pattern lies at an exact distance from its image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/mclassif.h"
#include "Code/Vendrel/musfeat.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"
#include "support/TestEnv.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

constexpr int spacing = 16;  // pixels, of the page's one five-line stave
constexpr int stavetop = 100;
constexpr int middleline = stavetop + 2 * spacing;
constexpr int bottomline = stavetop + 4 * spacing;

// A symbol image, one byte per pixel.
struct image {
  int w;
  int h;
  std::vector<std::uint8_t> px;
  image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
  void fill(int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) px[static_cast<std::size_t>(r) * w + c] = 1;
  }
  const std::uint8_t* data() const { return px.data(); }
};

image ring(int size, int thickness) {
  image m(size, size);
  double c = (size - 1) / 2.0, outer = size / 2.0, inner = outer - thickness;
  for (int r = 0; r < size; ++r)
    for (int k = 0; k < size; ++k) {
      double d = std::hypot(r - c, k - c);
      if (d <= outer && d >= inner) m.px[static_cast<std::size_t>(r) * size + k] = 1;
    }
  return m;
}

image cross(int size, int thickness) {
  image m(size, size);
  for (int r = 0; r < size; ++r)
    for (int t = 0; t < thickness; ++t) {
      m.px[static_cast<std::size_t>(r) * size + std::min(size - 1, r + t)] = 1;
      m.px[static_cast<std::size_t>(r) * size + std::max(0, size - 1 - r - t)] = 1;
    }
  return m;
}

image bar(int w, int h) {
  image m(w, h);
  m.fill(0, 0, h, w);
  return m;
}

// Flag tails of one direction: tails running down to the right (a flag hanging from the top of
// a stem; the image flipped upside down for the other direction), each thickness rows thick,
// with slope rows per column in hundredths. Tail k is lengths[k] columns long and starts
// starts[k] rows below the first.
image flagat(const std::vector<int>& lengths, const std::vector<int>& starts, int width, int slope, bool downward,
             int thickness = 3) {
  const int last = starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end());
  const int h = last + (width * slope + 50) / 100 + thickness + 4;
  image m(width, h);
  for (std::size_t k = 0; k < lengths.size(); ++k)
    for (int c = 0; c < lengths[k]; ++c)
      for (int t = 0; t < thickness; ++t) {
        int r = 2 + starts[k] + (c * slope + 50) / 100 + t;
        if (!downward) r = h - 1 - r;
        m.px[static_cast<std::size_t>(r) * width + c] = 1;
      }
  return m;
}

// Tails gap rows apart.
image flag(const std::vector<int>& lengths, int width, int slope, int gap, bool downward) {
  std::vector<int> starts;
  for (std::size_t k = 0; k < lengths.size(); ++k) starts.push_back(static_cast<int>(k) * gap);
  return flagat(lengths, starts, width, slope, downward);
}

image tails(int n, bool downward, int slope = 102) {
  return flag(std::vector<int>(static_cast<std::size_t>(n), 18), 18, slope, 12, downward);
}

// A learned pattern: type, statistics means (the feature vector it was made from) and spread
// indices, size bounds in percent of the spacing.
struct pattern {
  int type;
  std::vector<std::uint8_t> means;
  std::vector<int> spreads;
  int bounds[4] = {0, 1000000, 0, 1000000};
};

void putword(std::string& s, std::uint32_t w) {
  for (int b = 0; b < 4; ++b) s += static_cast<char>((w >> (8 * b)) & 0xff);
}

std::uint32_t statsword(const pattern& p, int f) {
  return static_cast<std::uint32_t>(p.means[f]) | static_cast<std::uint32_t>(p.spreads[f]) << 8 |
         static_cast<std::uint32_t>(p.means[f + 1]) << 16 | static_cast<std::uint32_t>(p.spreads[f + 1]) << 24;
}

std::string fssfile(const std::vector<pattern>& patterns) {
  std::vector<int> types;
  for (const pattern& p : patterns) types.push_back(p.type);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  std::string s;
  putword(s, static_cast<std::uint32_t>(patterns.size()));
  for (const pattern& p : patterns) {
    putword(s, static_cast<std::uint32_t>(std::lower_bound(types.begin(), types.end(), p.type) - types.begin()));
    putword(s, 1);
    std::string name = "t" + std::to_string(p.type);
    name.resize(32, '\0');
    s += name;
    putword(s, static_cast<std::uint32_t>(p.type));
    for (int f = 0; f < musfeat_length; f += 2) putword(s, statsword(p, f));
    for (int b : p.bounds) putword(s, static_cast<std::uint32_t>(b));
  }
  return s;
}

std::string nhfile() {
  std::string s;
  putword(s, 1);
  putword(s, 0);
  for (std::uint32_t w : {0u, 0u, 1u, 0u, 0u}) putword(s, w);
  for (int k = 0; k < 45; ++k) putword(s, 0);
  return s;
}

class MClassifTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    app_ = testenv::MakeTempFolder("mclassif");
    fs::create_directories(app_ / "Resources" / "Vendrel" / "Learned");
    getfpath_setappfolder(app_.c_str());
    ASSERT_EQ(environ_guard([] {
                EXPECT_TRUE(environ_init(getfpath_appenginefolder()));
                return edgefeat_init();
              }),
              nullptr);
    bitmap b(600, 300);
    b.set(290, 590);
    ASSERT_EQ(setuppage(b), nullptr);
    addflatmodel(stavetop * 1024, spacing * 1024, 5, 20, 580);
    findscal_setdominant(spacing * 1024);
    // Spread index of each feature cost at a difference of 0 (the smallest index of each cost).
    for (int i = 255; i >= 0; --i) indexofcost_[edgefeat_vardist(i, 0)] = i;
  }
  void TearDown() override {
    mclassif_tidyup();
    muslref_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }

  static std::vector<std::uint8_t> features(const image& m, int spacing1024 = spacing * 1024) {
    std::vector<std::uint8_t> f(musfeat_length);
    musfeat_features(f.data(), m.data(), m.w, m.h, spacing1024);
    return f;
  }

  // A pattern of the given type whose distance to the features is exactly dist: every mean is
  // the feature itself, and the spread indices are raised (the size features, which count eight
  // times, first unless tightsize) until the costs at difference 0 add up to dist.
  pattern at(int type, const std::vector<std::uint8_t>& f, int dist, bool tightsize = false) const {
    const int low = indexofcost_.begin()->first;
    const int high = indexofcost_.rbegin()->first;
    std::vector<int> cost(musfeat_length, low);
    int rest = dist - (90 + 8 * 4) * low;
    EXPECT_GE(rest, 0) << dist;
    for (int k = 90; k < 94 && !tightsize; ++k) {
      int add = std::min(rest / 8, high - low);
      cost[k] += add;
      rest -= 8 * add;
    }
    for (int k = 0; k < 90; ++k) {
      int add = std::min(rest, high - low);
      cost[k] += add;
      rest -= add;
    }
    EXPECT_EQ(rest, 0) << "distance " << dist << " out of reach";
    pattern p{type, f, {}};
    for (int c : cost) {
      EXPECT_EQ(indexofcost_.count(c), 1u) << c;
      p.spreads.push_back(indexofcost_.at(c));
    }
    return p;
  }
  pattern at(int type, const image& m, int dist) const { return at(type, features(m), dist); }

  // Writes the learned files and loads them.
  void load(const std::vector<pattern>& patterns) {
    muslref_tidyup();
    fs::path learned = app_ / "Resources" / "Vendrel" / "Learned";
    for (const char* name : {"fssOLD", "fssSTD"}) writefile(learned / name, fssfile(patterns));
    for (const char* name : {"nhOLD", "nhSTD"}) writefile(learned / name, nhfile());
    ASSERT_EQ(environ_guard([] { return muslref_init(); }), nullptr);
    ASSERT_EQ(muslref_nofmain(), static_cast<int>(patterns.size()));
    for (std::size_t i = 0; i < patterns.size(); ++i)
      ASSERT_EQ(muslref_fsscodeofmref(static_cast<int>(i)), patterns[i].type);
  }
  static void writefile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  static clist classify(const image& m) { return classifyobject(m.data(), m.w, m.h, 0); }
  // Classifies the image placed with its top-left corner at (top, left) on the page.
  static clist onpage(const image& m, int top, int left, int* focus = nullptr) {
    int f = 0;
    clist l = mclassif_image(m.data(), left, top, left + m.w, top + m.h, &f);
    if (focus != nullptr) *focus = f;
    return l;
  }

  fs::path app_;
  std::map<int, int> indexofcost_;
};

struct cand {
  int type;
  int cost;
  bool operator==(const cand&) const = default;
};
std::ostream& operator<<(std::ostream& os, const cand& c) { return os << "(" << c.type << ", " << c.cost << ")"; }

std::vector<cand> candidates(const clist& l) {
  EXPECT_GE(l.count, 0);
  EXPECT_LE(l.count, 5);
  std::vector<cand> v;
  for (int k = 0; k < std::min(l.count, 5); ++k) v.push_back({l.candidates[k].type, l.candidates[k].cost});
  return v;
}

int cost(int dist, int evenodds = 3700) { return std::max(0, dist - 1500) * 1024 / (evenodds - 1500); }

// ---------------------------------------------------------------------------------------------
// Thresholds and costs

TEST(MClassifThresholds, EvenOddsAndRejectDistancesByType) {
  struct row {
    int type, evenodds, reject;
  };
  for (const row& r : std::vector<row>{{101, 3200, 3500}, {150, 3200, 3500}, {140, 3200, 3700}, {40, 3700, 3950},
                                       {42, 3700, 3950}, {43, 3700, 3700}, {39, 3700, 3700}, {61, 3700, 4200},
                                       {64, 3700, 4200}, {71, 3700, 4200}, {74, 3700, 4200}, {60, 3700, 3700},
                                       {65, 3700, 3700}, {70, 3700, 3700}, {75, 3700, 3700}, {80, 3700, 4200},
                                       {82, 3700, 4200}, {83, 3700, 3700}, {90, 3700, 4700}, {91, 3700, 4700},
                                       {92, 3700, 4000}, {96, 3700, 4000}, {97, 3700, 3700}, {89, 3700, 3700},
                                       {402, 3700, 4700}, {408, 3700, 4700}, {409, 3700, 4700}, {412, 3700, 4700},
                                       {416, 3700, 4700}, {401, 3700, 3700}, {410, 3700, 3700}, {413, 3700, 3700},
                                       {100, 3700, 4000}, {102, 3700, 4000}, {110, 3700, 4000}, {111, 3700, 3700},
                                       {120, 3700, 4000}, {122, 3700, 4000}, {119, 3700, 3700}, {123, 3700, 3700},
                                       {170, 3700, 3700}, {300, 3700, 3700}, {490, 3700, 3700}, {800, 3700, 3700}}) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(point5thresh(r.type), r.evenodds);
    EXPECT_EQ(absoluterejectthresh(r.type), r.reject);
  }
}

TEST(MClassifThresholds, CostIsZeroUpTo1500AndEvenOddsAtTheTypesDistance) {
  struct row {
    int dist, type, cost;
  };
  for (const row& r : std::vector<row>{{0, 90, 0},
                                       {1500, 90, 0},
                                       {1501, 90, 0},
                                       {1503, 90, 1},
                                       {2600, 90, 512},
                                       {3700, 90, 1024},
                                       {4000, 62, 1163},
                                       {3200, 101, 1024},
                                       {2350, 150, 512},
                                       {3000, 140, 903}}) {
    SCOPED_TRACE(r.dist);
    EXPECT_EQ(compcostfromclassifierdist(r.dist, r.type), r.cost);
  }
}

// ---------------------------------------------------------------------------------------------
// Flag tails

TEST_F(MClassifTest, FlagTailsAreCountedInBothDirectionsAtAnySlope) {
  for (bool downward : {true, false})
    for (int slope : {64, 102, 138})
      for (int n : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "downward " << downward << " slope " << slope << " tails " << n);
        image m = tails(n, downward, slope);
        EXPECT_EQ(countflagtails(m.data(), m.w, m.h, 0, downward), n);
      }
}

TEST_F(MClassifTest, TailsAreNotSeenAcrossTheirDirection) {
  // Tails running down to the right are not those of a flag pointing up: the projection for the
  // other direction crosses them.
  image down = tails(3, true);
  EXPECT_EQ(countflagtails(down.data(), down.w, down.h, 0, false), 0);
  image up = tails(3, false);
  EXPECT_EQ(countflagtails(up.data(), up.w, up.h, 0, true), 0);
}

TEST_F(MClassifTest, WeakAndCloseTailsDoNotCount) {
  struct row {
    std::vector<int> lengths;
    int width, gap, count;
  };
  for (const row& r : std::vector<row>{
           {{40, 40, 14}, 40, 12, 2},  // the short third tail is under half the strongest
           {{40, 40, 25}, 40, 12, 3},
           {{40, 40, 20}, 40, 12, 2},  // exactly half the strongest
           {{40, 40, 21}, 40, 12, 3},
           {{18, 18}, 18, 7, 2},       // 7 rows apart: not under 40 % of the spacing, two peaks
           {{18, 18, 8}, 18, 12, 2},   // under twice the spacing in strength
           {{18, 18, 10}, 18, 12, 2},  // a peak of 10: strength 30, under 200 % of 16
           {{18, 18, 11}, 18, 12, 3},  // a peak of 11: strength 33
           {{18, 18}, 18, 6, 1},       // 6 rows apart: under 40 % of the spacing, one peak
           {{18, 18}, 18, 24, 1},      // 24 rows apart: over 130 % of the spacing
           {{18, 18}, 18, 20, 2},      // 20 rows: within 130 % (it would not be within 110 %)
           {{18, 18, 18, 18, 18}, 18, 12, 4},
           {{}, 18, 12, 0}}) {
    SCOPED_TRACE(testing::Message() << r.lengths.size() << " tails, gap " << r.gap);
    image m = r.lengths.empty() ? image(18, 20) : flag(r.lengths, r.width, 102, r.gap, true);
    EXPECT_EQ(countflagtails(m.data(), m.w, m.h, 0, true), r.count);
  }
  // Of two equally strong tails too close together the first stays: here it lies 24 rows from
  // the third tail, too far for a second tail (the second would have been 18 rows away).
  image m = flagat({18, 18, 18}, {0, 6, 24}, 18, 102, true);
  EXPECT_EQ(countflagtails(m.data(), m.w, m.h, 0, true), 1);
  image n = flagat({18, 18, 18}, {0, 6, 22}, 18, 102, true);
  EXPECT_EQ(countflagtails(n.data(), n.w, n.h, 0, true), 1);
  image o = flagat({18, 18, 18}, {0, 6, 20}, 18, 102, true);
  EXPECT_EQ(countflagtails(o.data(), o.w, o.h, 0, true), 2);
}

TEST_F(MClassifTest, ProjectionsOfALargeImageHoldAllTheirBins) {
  // 250 columns at a slope of 1.5 and 290 rows: 665 bins, more than a fixed table of 633.
  image m = flag({250, 250}, 250, 102, 12, true);
  ASSERT_GT(250 * 3 / 2 + m.h, 633);
  EXPECT_EQ(countflagtails(m.data(), m.w, m.h, 0, true), 2);
  image up = flag({250, 250}, 250, 102, 12, false);
  EXPECT_EQ(countflagtails(up.data(), up.w, up.h, 0, false), 2);
}

TEST_F(MClassifTest, TailsInPeaksCountConsecutiveGapsWithinTheRange) {
  // Spacing 16: gaps from 6.4 to 20.8 pixels (130 % with old-style symbols).
  struct row {
    std::vector<int> positions;
    int tails;
  };
  for (const row& r : std::vector<row>{{{}, 0},
                                       {{10}, 1},
                                       {{10, 22}, 2},
                                       {{10, 16}, 1},
                                       {{10, 17}, 2},
                                       {{10, 30}, 2},
                                       {{10, 31}, 1},
                                       {{0, 12, 24}, 3},
                                       {{0, 12, 40, 52}, 2},
                                       {{0, 3, 15}, 1},
                                       {{0, 10, 20, 30, 40, 50}, 4}}) {
    SCOPED_TRACE(r.positions.size());
    EXPECT_EQ(counttailsinpeaks(r.positions.data(), static_cast<int>(r.positions.size()), 0), r.tails);
  }
}

TEST(MClassifFlagScore, RiseFallAndTwiceTheHighestBin) {
  struct row {
    std::vector<int> bins;
    int score;
  };
  for (const row& r : std::vector<row>{{{0, 0, 0}, 0},
                                       {{0, 5, 0}, 24},      // no rise from bin 0: fall 14 + 10
                                       {{0, 0, 5, 0}, 38},   // rise 14, fall 14, 10
                                       {{0, 0, 5, 5, 0}, 38},
                                       {{0, 1, 0, 0, 9, 0}, 70},  // rise 27 - 1 from bin 3, fall 27 - 1
                                       {{7}, 14}}) {
    SCOPED_TRACE(r.bins.size());
    EXPECT_EQ(bestflagpeakscore(r.bins.data(), static_cast<int>(r.bins.size())), r.score);
  }
}

// ---------------------------------------------------------------------------------------------
// Candidate lists

TEST_F(MClassifTest, CandidatesAreSortedByDistance) {
  image o = ring(20, 3);
  load({at(92, o, 3000), at(300, o, 2000), at(81, o, 2500)});
  EXPECT_EQ(candidates(classify(o)), (std::vector<cand>{{300, cost(2000)}, {81, cost(2500)}, {92, cost(3000)}}));
}

TEST_F(MClassifTest, TwoPatternsOfOneTypeGiveOneCandidateTheCloser) {
  image o = ring(20, 3);
  load({at(92, o, 2500), at(300, o, 2200), at(92, o, 2000)});
  EXPECT_EQ(candidates(classify(o)), (std::vector<cand>{{92, cost(2000)}, {300, cost(2200)}}));
}

TEST_F(MClassifTest, AListHoldsAtMostFiveCandidates) {
  image o = ring(20, 3);
  std::vector<pattern> ps;
  for (int k = 0; k < 7; ++k) ps.push_back(at(306 - k, o, 2000 + 100 * k));
  load(ps);
  EXPECT_EQ(candidates(classify(o)), (std::vector<cand>{{306, cost(2000)},
                                                        {305, cost(2100)},
                                                        {304, cost(2200)},
                                                        {303, cost(2300)},
                                                        {302, cost(2400)}}));
}

TEST_F(MClassifTest, ACandidateNeedsADistanceBelowItsTypesRejectThreshold) {
  struct row {
    int type, dist;
    bool kept;
  };
  image o = ring(20, 3);
  for (const row& r : std::vector<row>{{92, 3999, true},
                                       {92, 4000, false},
                                       {90, 4699, true},
                                       {90, 4700, false},
                                       {101, 3499, true},
                                       {101, 3500, false},
                                       {40, 3949, true},
                                       {300, 3699, true},
                                       {300, 3700, false}}) {
    SCOPED_TRACE(testing::Message() << r.type << " at " << r.dist);
    load({at(r.type, o, r.dist)});
    std::vector<cand> expect;
    if (r.kept) expect.push_back({r.type, compcostfromclassifierdist(r.dist, r.type)});
    EXPECT_EQ(candidates(classify(o)), expect);
  }
}

TEST_F(MClassifTest, PatternsOutsideTheirSizeBoundsAndBracesAreNotTried) {
  image o = ring(20, 3);  // 20 pixels at a spacing of 16: 125 %
  pattern narrow = at(92, o, 2000);
  narrow.bounds[1] = 124;
  pattern exact = at(93, o, 2100);
  exact.bounds[0] = exact.bounds[1] = exact.bounds[2] = exact.bounds[3] = 125;
  pattern low = at(94, o, 2200);
  low.bounds[2] = 126;
  load({narrow, exact, low, at(800, o, 1500)});
  EXPECT_EQ(candidates(classify(o)), (std::vector<cand>{{93, cost(2100)}}));
}

TEST_F(MClassifTest, AnImageNoPatternMatchesGivesAnEmptyListAndTheCentreRow) {
  image o = ring(20, 3);
  load({at(92, o, 1500), at(90, o, 1600), at(41, o, 1700)});
  image x = cross(18, 3);
  int focus = -1;
  EXPECT_EQ(onpage(x, 200, 300, &focus).count, 0);
  EXPECT_EQ(focus, 200 + 18 / 2);
}

// ---------------------------------------------------------------------------------------------
// Flags

TEST_F(MClassifTest, AFlagWithItsOwnTailsGains300AndWithoutTailsLoses300) {
  image two = tails(2, true);
  image none = bar(8, 1);  // a thin stroke piles up no tail peak
  ASSERT_EQ(countflagtails(none.data(), none.w, none.h, 0, true), 0);
  struct row {
    const image* m;
    int type, dist;
    std::vector<cand> expect;
  };
  for (const row& r : std::vector<row>{
           {&two, 62, 4300, {{62, cost(4000)}}},   // 4000: accepted under 4200
           {&two, 62, 4499, {{62, cost(4199)}}},   // collected because 4499 - 300 is within 4200
           {&two, 62, 4501, {}},                   // never collected
           {&two, 62, 1600, {{62, cost(1300)}}},   // 1300: even odds or better, cost 0
           {&none, 62, 4300, {}},                  // 4600: rejected
           {&none, 62, 3800, {{62, cost(4100)}}},
           {&two, 61, 3000, {{62, cost(3000)}}},   // two tails seen: the flag of two tails
           {&two, 63, 4000, {{62, cost(4000)}}},
           {&two, 63, 4300, {}}}) {
    SCOPED_TRACE(testing::Message() << r.type << " at " << r.dist);
    load({at(r.type, *r.m, r.dist)});
    EXPECT_EQ(candidates(classify(*r.m)), r.expect);
  }
}

TEST_F(MClassifTest, FlagsOfBothDirectionsAreCountedEachInItsOwn) {
  image up = tails(3, false);
  // 73 gains 300 for its own three tails; 64 loses 300 for none and stays 64.
  load({at(73, up, 3000), at(64, up, 2900), at(300, up, 3100)});
  EXPECT_EQ(candidates(classify(up)), (std::vector<cand>{{73, cost(2700)}, {300, cost(3100)}, {64, cost(3200)}}));
}

TEST_F(MClassifTest, TwoFlagPatternsThatBecomeOneTypeGiveOneCandidate) {
  image three = tails(3, true);
  load({at(61, three, 3500), at(62, three, 3400), at(63, three, 3600)});
  // 61 and 62 keep their distances and become 63; 63 gains 300.
  EXPECT_EQ(candidates(classify(three)), (std::vector<cand>{{63, cost(3300)}}));
}

// ---------------------------------------------------------------------------------------------
// Time signatures

// A time signature box on the page's stave: an upper digit (a ring) over a lower digit (a
// cross), the box from the top line to just past the bottom line.
struct timesig {
  image m;
  int left, top;
};
timesig drawtimesig(int width = 20, int top = stavetop, int bottom = bottomline + 1) {
  image m(width, bottom - top);
  image o = ring(std::min(width, 2 * spacing - 4), 3);
  image x = cross(std::min(width, 2 * spacing - 4), 3);
  const int uo = stavetop - top + 2, lo = middleline - top + 2;
  for (int r = 0; r < o.h; ++r)
    for (int c = 0; c < o.w; ++c) {
      if (o.px[r * o.w + c] && r + uo >= 0 && r + uo < m.h) m.px[(r + uo) * m.w + c] = 1;
      if (x.px[r * x.w + c] && r + lo >= 0 && r + lo < m.h) m.px[(r + lo) * m.w + c] = 1;
    }
  return {m, 300, top};
}

class MClassifTimeSigTest : public MClassifTest {
 protected:
  // The features of a band of the box as the classifier cuts it.
  std::vector<std::uint8_t> band(const timesig& t, int which) {
    std::vector<std::uint8_t> out(t.m.px.size());
    int w = 0, h = 0;
    EXPECT_TRUE(mclassif_timesigband(t.m.data(), t.left, t.top, t.left + t.m.w, t.top + t.m.h, 0, which, out.data(),
                                     &w, &h));
    image b(w, h);
    std::copy_n(out.begin(), static_cast<std::size_t>(w) * h, b.px.begin());
    return features(b);
  }
  // Patterns: the upper band as `upper`, the lower band as `lower`, the whole box as 490.
  void learn(const timesig& t, int upper, int lower) {
    load({at(upper, band(t, 0), 2600), at(lower, band(t, 1), 3150), at(490, t.m, 3300)});
  }
};

TEST_F(MClassifTimeSigTest, AnUpperAndALowerDigitMakeOneTimeSignature) {
  timesig t = drawtimesig();
  learn(t, 403, 408);
  int focus = 0;
  // Costs 512 and 768: a third of their sum.
  EXPECT_EQ(candidates(onpage(t.m, t.top, t.left, &focus)), (std::vector<cand>{{1033, (512 + 768) / 3}}));
  EXPECT_EQ(focus, t.top + t.m.h / 2);
}

TEST_F(MClassifTimeSigTest, TheDigitsMustBeAnUpperAndALowerOne) {
  struct row {
    int upper, lower, expect;
  };
  for (const row& r : std::vector<row>{{412, 416, 1124},
                                       {402, 404, 1022},
                                       {408, 404, 490},    // 8 is a lower digit only
                                       {416, 402, 490},
                                       {403, 403, 490},    // 3 is an upper digit only
                                       {300, 404, 490}}) {
    SCOPED_TRACE(testing::Message() << r.upper << "/" << r.lower);
    timesig t = drawtimesig();
    learn(t, r.upper, r.lower);
    std::vector<cand> got = candidates(onpage(t.m, t.top, t.left));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().type, r.expect);
    if (r.expect == 490) {
      EXPECT_EQ(got.front().cost, cost(3300));
    }
  }
}

TEST_F(MClassifTimeSigTest, OnlyABoxSpanningTheStaveIsTriedAsATimeSignature) {
  // 25 % of the spacing is 4 pixels; 80 % is 12.8.
  struct row {
    int width, top, bottom;
    bool tried;
  };
  for (const row& r : std::vector<row>{{20, stavetop, bottomline + 1, true},
                                       {20, stavetop - 4, bottomline + 4, true},
                                       {20, stavetop + 4, bottomline - 4, true},
                                       {20, stavetop - 5, bottomline + 1, false},
                                       {20, stavetop + 5, bottomline + 1, false},
                                       {20, stavetop, bottomline + 5, false},
                                       {20, stavetop, bottomline - 5, false},
                                       {13, stavetop, bottomline + 1, true},
                                       {12, stavetop, bottomline + 1, false}}) {
    SCOPED_TRACE(testing::Message() << r.width << " wide, rows " << r.top << " to " << r.bottom);
    timesig t = drawtimesig(r.width, r.top, r.bottom);
    EXPECT_EQ(bboxcouldbetimesig(t.left, t.top, t.left + t.m.w, t.top + t.m.h, 0), r.tried);
    learn(t, 404, 404);
    std::vector<cand> got = candidates(onpage(t.m, t.top, t.left));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().type, r.tried ? 1042 : 490);
  }
}

TEST_F(MClassifTimeSigTest, AStaveOfOtherThanFiveLinesHasNoTimeSignatures) {
  // A box from the top line to the fourth line, the last of a four-line stave.
  timesig t = drawtimesig(20, stavetop, stavetop + 3 * spacing + 1);
  learn(t, 404, 404);
  stavelinemodels[0].noflines = 4;
  EXPECT_FALSE(bboxcouldbetimesig(t.left, t.top, t.left + t.m.w, t.top + t.m.h, 0));
  std::vector<cand> got = candidates(onpage(t.m, t.top, t.left));
  stavelinemodels[0].noflines = 5;
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().type, 490);
}

TEST_F(MClassifTimeSigTest, BandsAreCutAtTheMiddleLineAndTrimmedOfEmptyColumns) {
  image m(30, bottomline + 1 - (stavetop - 3));
  const int top = stavetop - 3;
  m.fill(5, 7, 9, 12);     // upper band ink in columns 7..11
  m.fill(40, 3, 44, 25);   // lower band ink in columns 3..24
  std::vector<std::uint8_t> out(m.px.size(), 9);
  int w = 0, h = 0;
  ASSERT_TRUE(mclassif_timesigband(m.data(), 300, top, 330, top + m.h, 0, 0, out.data(), &w, &h));
  // The box starts 3 rows above the top line: the upper band starts there and is the distance
  // from the top line to the middle line less those 3 rows high.
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 2 * spacing - 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) EXPECT_EQ(out[r * w + c], m.px[(r + 3) * m.w + c + 7]) << r << "," << c;
  ASSERT_TRUE(mclassif_timesigband(m.data(), 300, top, 330, top + m.h, 0, 1, out.data(), &w, &h));
  EXPECT_EQ(w, 22);
  EXPECT_EQ(h, bottomline - middleline);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) EXPECT_EQ(out[r * w + c], m.px[(r + middleline - top) * m.w + c + 3]) << r << "," << c;
  EXPECT_BREAKS_CHECK(mclassif_timesigband(m.data(), 300, top, 330, top + m.h, 0, 2, out.data(), &w, &h));
  // Ink in the last column keeps it.
  m.fill(5, 29, 6, 30);
  ASSERT_TRUE(mclassif_timesigband(m.data(), 300, top, 330, top + m.h, 0, 0, out.data(), &w, &h));
  EXPECT_EQ(w, 23);
}

TEST_F(MClassifTimeSigTest, AnInkFreeBandIsNoTimeSignature) {
  for (int which : {0, 1}) {
    SCOPED_TRACE(which);
    timesig t = drawtimesig();
    const int first = which == 0 ? 0 : middleline - t.top;
    const int last = which == 0 ? middleline - t.top : t.m.h;
    std::vector<std::uint8_t> other = band(t, 1 - which);
    for (int r = first; r < last; ++r)
      for (int c = 0; c < t.m.w; ++c) t.m.px[r * t.m.w + c] = 0;
    std::vector<std::uint8_t> out(t.m.px.size());
    int w = 0, h = 0;
    EXPECT_FALSE(mclassif_timesigband(t.m.data(), t.left, t.top, t.left + t.m.w, t.top + t.m.h, 0, which, out.data(),
                                      &w, &h));
    // Even with patterns of every digit at hand the box is classified whole.
    std::vector<pattern> ps = {at(490, t.m, 3300)};
    for (int d : {402, 404, 408}) ps.push_back(at(d, other, 2000));
    load(ps);
    EXPECT_EQ(candidates(onpage(t.m, t.top, t.left)), (std::vector<cand>{{490, cost(3300)}}));
  }
}

TEST_F(MClassifTimeSigTest, AnUnwoundReadingLeavesItsImageToTheTidyUp) {
  // A band 500 columns wide is too wide for the feature code, whose check unwinds in the middle
  // of the reading; the tidy-up frees the band image (the fixture checks the heap).
  image m(500, bottomline + 1 - stavetop);
  m.fill(2, 0, 10, 1);
  m.fill(2, 499, 10, 500);
  load({at(490, ring(20, 3), 2000)});
  EXPECT_BREAKS_CHECK(mclassif_image(m.data(), 50, stavetop, 550, bottomline + 1, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Accidental focus

TEST_F(MClassifTest, TheFocusOfASharpIsItsVerticalCentroid) {
  image m(10, 30);
  m.fill(20, 0, 30, 10);  // rows 20..29: centroid 24.5
  clist l{};
  l.count = 1;
  l.candidates[0] = {90, 0};
  EXPECT_EQ(findaccidhotspot(l, m.data(), 300, 200, 310, 230), 224);
  for (int type : {92, 93, 95}) {
    l.candidates[0].type = type;
    EXPECT_EQ(findaccidhotspot(l, m.data(), 300, 200, 310, 230), 224) << type;
  }
  load({at(90, m, 3000)});
  int focus = 0;
  ASSERT_EQ(candidates(onpage(m, 200, 300, &focus)), (std::vector<cand>{{90, cost(3000)}}));
  EXPECT_EQ(focus, 224);
}

TEST_F(MClassifTest, TheFocusOfAFlatIsTheWeightOfItsBowl) {
  // 12 x 40, spacing 16: rows 16..39 are looked at, each from column (40 - row) / 3 on, each
  // count limited to (12 + 3) / 6 = 2. A stem in column 0 counts only in rows 38 and 39.
  image m(12, 40);
  m.fill(0, 0, 40, 1);
  m.fill(28, 1, 38, 11);
  clist l{};
  l.count = 1;
  l.candidates[0] = {91, 0};
  // (2 x (28 + ... + 37) + 38 + 39) / 22 = 727 / 22
  EXPECT_EQ(findaccidhotspot(l, m.data(), 300, 200, 312, 240), 200 + 33);
  l.candidates[0].type = 94;
  EXPECT_EQ(findaccidhotspot(l, m.data(), 300, 200, 312, 240), 200 + 33);
  // Nothing in the lower rows: the bottom less 70 % of the spacing (11 pixels).
  image top(12, 40);
  top.fill(0, 0, 10, 12);
  l.candidates[0].type = 91;
  EXPECT_EQ(findaccidhotspot(l, top.data(), 300, 200, 312, 240), 240 - 11);
  // Rows 16 and 17 are the first looked at (150 % of the spacing above the bottom).
  image high(12, 40);
  high.fill(16, 8, 18, 12);
  EXPECT_EQ(findaccidhotspot(l, high.data(), 300, 200, 312, 240), 200 + (2 * 16 + 2 * 17) / 4);
  // The left edge moves by a third of the rows above the bottom: in row 20 it is column 6, in
  // row 30 column 3.
  image edge(12, 40);
  edge.fill(20, 5, 21, 7);
  edge.fill(30, 9, 31, 11);
  EXPECT_EQ(findaccidhotspot(l, edge.data(), 300, 200, 312, 240), 200 + (20 * 1 + 30 * 2) / 3);
}

TEST_F(MClassifTest, TheFirstSharpOrFlatOfTheListDecidesTheFocus) {
  image m(12, 40);
  m.fill(0, 0, 40, 1);
  m.fill(28, 1, 38, 11);
  // Centroid: (sum of rows 0..39 + 10 x (28 + ... + 37)) / (40 + 100) = (780 + 3250) / 140.
  const int centroid = 200 + 4030 / 140;
  const int bowl = 200 + 33;
  const int centre = 220;
  struct row {
    std::vector<int> types;
    int focus;
  };
  for (const row& r : std::vector<row>{{{}, centre},
                                       {{300, 490}, centre},
                                       {{96}, centre},
                                       {{96, 91}, bowl},
                                       {{300, 92, 91}, centroid},
                                       {{91, 92}, bowl},
                                       {{41, 95, 94}, centroid}}) {
    SCOPED_TRACE(r.types.size());
    clist l{};
    for (int t : r.types) l.candidates[l.count++] = {t, 100};
    EXPECT_EQ(findaccidhotspot(l, m.data(), 300, 200, 312, 240), r.focus);
  }
}

// ---------------------------------------------------------------------------------------------
// Braces

// A brace-like curve: a thick stroke bending left and back over the height.
image drawbrace(int width, int height) {
  image m(width, height);
  for (int r = 0; r < height; ++r) {
    double t = static_cast<double>(r) / std::max(1, height - 1);
    int c = std::max(0, static_cast<int>((width - 4) * (1 - std::abs(2 * t - 1))));
    for (int k = c; k < std::min(width, c + 4); ++k) m.px[static_cast<std::size_t>(r) * width + k] = 1;
  }
  return m;
}

// Every fourth row, as the brace test samples it.
image sampled(const image& m) {
  image s(m.w, m.h / 4);
  for (int r = 0; r < s.h; ++r)
    std::copy_n(m.px.begin() + static_cast<std::ptrdiff_t>(4 * r) * m.w, m.w,
                s.px.begin() + static_cast<std::ptrdiff_t>(r) * m.w);
  return s;
}

TEST_F(MClassifTest, ABraceIsABracePatternWithin3700) {
  image b = drawbrace(20, 200);
  struct row {
    int type, dist;
    bool brace;
  };
  for (const row& r : std::vector<row>{{800, 3000, true}, {800, 3700, true}, {800, 3701, false}, {300, 1500, false}}) {
    SCOPED_TRACE(testing::Message() << r.type << " at " << r.dist);
    load({at(r.type, sampled(b), r.dist)});
    EXPECT_EQ(mclassif_isstavebrace(b.data(), b.w, b.h), r.brace);
  }
  // A brace pattern is never a candidate of the symbol classifier.
  load({at(800, sampled(b), 1500)});
  EXPECT_EQ(classify(sampled(b)).count, 0);
}

TEST_F(MClassifTest, ABraceUsesThePagesSpacingAndItsSizeBounds) {
  image b = drawbrace(20, 200);
  // 20 x 50 sampled at the page's spacing of 16: 125 % by 312.5 %.
  pattern p = at(800, features(sampled(b), spacing * 1024), 3000, true);
  p.bounds[0] = 125;
  p.bounds[1] = 125;
  p.bounds[2] = 312;
  p.bounds[3] = 313;
  load({p});
  EXPECT_TRUE(mclassif_isstavebrace(b.data(), b.w, b.h));
  p.bounds[1] = 124;
  load({p});
  EXPECT_FALSE(mclassif_isstavebrace(b.data(), b.w, b.h));
  // The same image at another dominant spacing has other size features.
  p.bounds[1] = 100000;
  load({p});
  findscal_setdominant(24 * 1024);
  EXPECT_FALSE(mclassif_isstavebrace(b.data(), b.w, b.h));
}

TEST_F(MClassifTest, BracesOutsideTheSizeLimitsAreNever) {
  struct row {
    int width, height;
    bool brace;
  };
  for (const row& r : std::vector<row>{{250, 400, true},
                                       {251, 400, false},
                                       {20, 1003, true},   // 250 sampled rows
                                       {20, 1004, false},  // 251
                                       {2, 8, true},
                                       {1, 8, false},
                                       {20, 7, false}}) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    image b = drawbrace(r.width, r.height);
    pattern p = at(800, sampled(b), 3000);
    load({p});
    EXPECT_EQ(mclassif_isstavebrace(b.data(), b.w, b.h), r.brace);
  }
  EXPECT_FALSE(mclassif_isstavebrace(nullptr, 0, 0));
}

}  // namespace
