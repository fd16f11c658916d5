// The letter classifier and its candidate lists: the cost and probability tables, the cascade
// over learned references, the per-line cache of classified fragment ranges and its capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Code/Vendrel/candlist.h"
#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/posnscal.h"
#include "Code/Vendrel/readline.h"
#include "Code/Vendrel/tclassif.h"
#include "Code/Vendrel/textlref.h"
#include "engine/TextDataTest.h"
#include "engine/TextFileTest.h"

namespace {

using enginetest::textfile;

// A ring w x h, two pixels thick.
std::vector<std::uint8_t> ringimage(int w, int h) {
  // Pixels are one byte each, 1 for black, stored row by row, so pixel (x, y) is at y * w + x; a
  // 12 x 16 ring takes 192 bytes.
  std::vector<std::uint8_t> im(static_cast<std::size_t>(w * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) im[static_cast<std::size_t>(y * w + x)] = 1;
  return im;
}

// Statistics words whose means are the given features, with one spread index for all.
std::vector<std::int32_t> statswords(const std::uint8_t* f, int n, int spread) {
  // Each word packs two features: mean in bits 0 to 7, its spread in 8 to 15, the next mean in 16
  // to 23 and its spread in 24 to 31. So n has to be even, and 96 features make the 48 words that
  // edgefeat_minrefdist is given below.
  std::vector<std::int32_t> w;
  for (int k = 0; k < n / 2; ++k)
    w.push_back(static_cast<std::int32_t>(f[2 * k] | (spread << 8) | (f[2 * k + 1] << 16) |
                                          (static_cast<unsigned>(spread) << 24)));
  // The last spread is shifted as unsigned because a value of 128 or more would reach the sign bit
  // of an int.
  return w;
}

// Fixture for the tests that need the feature tables and an empty candidate cache. Tests that need
// learned references write their own file with writematching, so without that call a classified
// shape ends up with no candidates.
class OcrClassifTest : public enginetest::TextDataTest {
 protected:
  void SetUp() override {
    TextDataTest::SetUp();
    ASSERT_EQ(edgefeat_init(), nullptr);
    candlist_init();
    // The expected relative distances below, such as 150 * 9, rest on this multiplier, so a test
    // that changes it has to set it back to 9 before relying on them.
    candlist_setrawtorelmap(9);
  }
  // The engine's tables are released before the base fixture is torn down, the reverse of the
  // order in SetUp.
  void TearDown() override {
    candlist_tidyup();
    posnscal_tidyup();
    fragments_clear();
    TextDataTest::TearDown();
  }
  // A file whose main references all carry the features of image (one per character of chars,
  // with the style bits given), under one fast and one very fast reference that accept anything.
  void writematching(const std::vector<std::uint8_t>& image, int w, int h, const std::vector<char>& chars,
                     const std::vector<int>& styles) {
    // The same image yields three feature sets of 96, 40 and 12 values, for the main, fast and
    // very fast references. Each array must have exactly the size its statistics are built with
    // further down.
    std::uint8_t mainf[96], fastf[40], vfastf[12];
    textfeat_features(mainf, fastf, vfastf, image.data(), w, h);
    textfile t;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      t.classes.push_back(textfile::plainclass(static_cast<std::uint8_t>(chars[i])));
      std::vector<std::int32_t> words = statswords(mainf, 96, 20);
      // The stored minimum distance is worked out from the same words as the reference, so
      // classifying the very image the reference was made from gives dist equal to mindist.
      int mind = edgefeat_minrefdist(words.data(), 48);
      t.mains.push_back({static_cast<int>(i), static_cast<std::uint8_t>(chars[i]), mind, styles[i], {}, 1, 0, words});
    }
    // One fast reference covers all the mains, from 0 to chars.size(), and the very fast one
    // covers that single fast reference. The limit of 100000 lets the shape through both stages,
    // so the outcome depends on the mains alone.
    t.fasts = {{0, static_cast<int>(chars.size()), 100000, 0, 1, statswords(fastf, 40, 20)}};
    t.vfasts = {{0, 1, 100000, 0, 1, statswords(vfastf, 12, 20)}};
    enginetest::writebytes(in("Learned/Text"), t.build());
    // The references are read back through the real loader; environ_guard returns null when
    // nothing was raised. ASSERT_ macros return without a value on failure, which is why this
    // helper is void.
    ASSERT_EQ(environ_guard([] { return textlref_setup(); }), nullptr);
  }
};

TEST_F(OcrClassifTest, CostAndProbabilityTablesInterpolateBetweenTheirPoints) {
  struct Case {
    int d, cost, prob;
  };
  // Between points the value is interpolated and truncated.
  const Case cases[] = {{0, 10, 1014},     {3000, 46, 979},     {1500, 28, 996},   {9000, 710, 512},
                        {13500, 2460, 93}, {24000, 7877, 0},    {72000, 58289, 0}, {96000, 58289, 0},
                        {16500, 3966, 27}};
  // For instance 1500 is half-way between 0 and 3000: the cost is (10 + 46) / 2 = 28 and the
  // probability (1014 + 979) / 2 = 996.5, cut to 996. From 72000 on the cost stays at 58289.
  for (const Case& c : cases) {
    EXPECT_EQ(candlist_costfromdist(c.d), c.cost) << c.d;
    EXPECT_EQ(candlist_probfromdist(c.d), c.prob) << c.d;
  }
  EXPECT_BREAKS_CHECK(candlist_costfromdist(-1));
  EXPECT_BREAKS_CHECK(candlist_probfromdist(-1));
}

TEST_F(OcrClassifTest, TheMultiplierIsClampedAndTheRelativeDistanceCapped) {
  // Pairs of multiplier asked for and multiplier used: 3 is raised to 6, 40 is lowered to 25, and
  // values between the two limits pass unchanged.
  const int cases[][2] = {{3, 6}, {9, 9}, {25, 25}, {40, 25}};
  for (const auto& c : cases) {
    candlist_setrawtorelmap(c[0]);
    EXPECT_EQ(candlist_rawtorelmul(), c[1]);
    EXPECT_EQ(candlist_rawtorel(100), 100 * c[1]);
  }
  candlist_setrawtorelmap(9);
  candlist l{};
  l.ncands = 2;
  l.dist[0] = 900, l.pdist[0] = 50, l.mindist[0] = 800;
  l.dist[1] = 9000, l.pdist[1] = 0, l.mindist[1] = 100;
  // The relative distance is (dist - mindist + pdist) times the multiplier: 900 - 800 + 50 = 150.
  // The second candidate's 9000 - 100 = 8900 is capped at 3072 first.
  EXPECT_EQ(candlist_getrel(&l, 0), 150 * 9);
  EXPECT_EQ(candlist_getrel(&l, 1), 3072 * 9);
  EXPECT_BREAKS_CHECK(candlist_getrel(&l, 2));
}

TEST_F(OcrClassifTest, TwoReferencesOfOneCharacterGiveOneCandidateWithTheUnionOfTheirStyles) {
  std::vector<std::uint8_t> im = ringimage(12, 16);
  // All three references hold identical features, so they tie on distance. The two for 'o' have to
  // merge, and their style bits combine as 0x1 | 0x4 = 0x5.
  writematching(im, 12, 16, {'o', 'o', 'q'}, {0x1, 0x4, 0x2});
  candlist l{};
  tclassif_shape(&l, im.data(), 12, 16);
  ASSERT_EQ(l.ncands, 2);
  EXPECT_EQ(l.ch[0], 'o');
  EXPECT_EQ(l.style[0], 0x5);
  EXPECT_EQ(l.ch[1], 'q');
  EXPECT_EQ(l.style[1], 0x2);
  EXPECT_EQ(l.dist[0], l.mindist[0]);  // the reference's own features: an exact match
  EXPECT_EQ(l.pdist[0], 0);
  EXPECT_GT(l.bold, 0);
}

TEST_F(OcrClassifTest, QuotesAreFourHundredFartherThanTheirPlainDistance) {
  std::vector<std::uint8_t> im = ringimage(6, 10);
  // With the same features behind all three characters, the extra 400 is the only thing that can
  // separate them. The two quotes tie with each other, so their order is left unchecked.
  writematching(im, 6, 10, {'o', '\'', '"'}, {1, 1, 1});
  candlist l{};
  tclassif_shape(&l, im.data(), 6, 10);
  ASSERT_EQ(l.ncands, 3);
  EXPECT_EQ(l.ch[0], 'o');
  EXPECT_EQ(l.dist[1], l.dist[0] + 400);
  EXPECT_EQ(l.dist[2], l.dist[0] + 400);
}

TEST_F(OcrClassifTest, ShapesUpTo100By80AreClassifiedAndWiderOnesGetNoCandidates) {
  std::vector<std::uint8_t> im = ringimage(100, 80);
  writematching(im, 100, 80, {'O'}, {1});
  candlist l{};
  tclassif_shape(&l, im.data(), 100, 80);
  EXPECT_EQ(l.ncands, 1);
  std::vector<std::uint8_t> wide = ringimage(101, 80);
  // The list still holds the candidate from the call before, so a count of 0 shows that an
  // oversized shape also empties the list it is given.
  tclassif_shape(&l, wide.data(), 101, 80);
  EXPECT_EQ(l.ncands, 0);
  std::vector<std::uint8_t> high = ringimage(100, 81);
  tclassif_shape(&l, high.data(), 100, 81);
  EXPECT_EQ(l.ncands, 0);
}

TEST_F(OcrClassifTest, RemovingACandidateMovesTheLaterOnesUp) {
  candlist l{};
  l.ncands = 3;
  const char chars[] = {'a', 'b', 'c'};
  // A candidate is spread over parallel arrays, so a removal has to shift every one of them alike.
  // After it, 'c' must still have its own distance 20, style 1 << 2 = 4 and minimum distance 2.
  for (int j = 0; j < 3; ++j) l.ch[j] = chars[j], l.dist[j] = 10 * j, l.style[j] = 1 << j, l.mindist[j] = j;
  tclassif_removecand(&l, 1);
  ASSERT_EQ(l.ncands, 2);
  EXPECT_EQ(l.ch[1], 'c');
  EXPECT_EQ(l.dist[1], 20);
  EXPECT_EQ(l.style[1], 4);
  EXPECT_EQ(l.mindist[1], 2);
  // Index 2 was valid before the removal, but now equals ncands and is out of range.
  EXPECT_BREAKS_CHECK(tclassif_removecand(&l, 2));
}

// Fragments 0 .. n-1, each a block of width columns and rows top .. bottom - 1, one every step
// columns from column 0, and the line holding their runs.
struct fraglinefixture {
  // The global lineim points into this vector, so the fixture object must stay alive, and its runs
  // unchanged in number, for as long as the line is used.
  std::vector<vseg> runs;
  explicit fraglinefixture(int n, int step = 2, int width = 1, int top = 3, int bottom = 9) {
    fragments_clear();
    for (int k = 0; k < n; ++k) {
      int firstrun = static_cast<int>(runs.size());
      // Labels start at 1, so fragment k owns the runs labelled k + 1. The fragment's run range
      // and its right and bottom edges are half-open.
      for (int c = 0; c < width; ++c) runs.push_back(vseg{step * k + c, top, bottom, k + 1, 0});
      fragments[k] = fragment{k + 1, firstrun, static_cast<int>(runs.size()), top, bottom, step * k, step * k + width, 0, 0, 0, 0};
    }
    noffragments = n;
    // Set only after the loop, since push_back may move the vector's storage and leave an earlier
    // data() pointer dangling.
    lineim = lineimage{step * n, bottom + 3, static_cast<int>(runs.size()), runs.data()};
  }
};

TEST_F(OcrClassifTest, ALetterImageHoldsTheRunsOfItsFragments) {
  fraglinefixture line(3);
  // Letter k of a path covers fragments b[k] up to but not including b[k + 1], so n letters need n
  // + 1 bounds. Here letter 0 joins fragments 0 and 1, in columns 0 and 2, which leaves the middle
  // column of the image white.
  std::int16_t b[] = {0, 2};
  resegpath path{1, b, 0};
  ASSERT_TRUE(readline_makeletterimage(&path, 0));
  EXPECT_EQ(letterim.width, 3);
  EXPECT_EQ(letterim.height, 6);
  EXPECT_EQ(letterim.left, 0);
  EXPECT_EQ(letterim.top, 3);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(letterim.pixels[y * 3 + 0], 1);
    EXPECT_EQ(letterim.pixels[y * 3 + 1], 0);
    EXPECT_EQ(letterim.pixels[y * 3 + 2], 1);
  }
  EXPECT_BREAKS_CHECK(readline_makeletterimage(&path, 2));
}

TEST_F(OcrClassifTest, EachFragmentRangeIsClassifiedOnceAndThe801stListIsRefused) {
  // 45 fragments give 45 * 46 / 2 = 1035 ranges, more than the 800 lists the cache can hold.
  fraglinefixture line(45);
  int made = 0;
  int refused = 0;
  for (int first = 0; first < 45; ++first)
    for (int end = first + 1; end <= 45; ++end) {
      std::int16_t b[] = {static_cast<std::int16_t>(first), static_cast<std::int16_t>(end)};
      resegpath path{1, b, 0};
      // The result is 1 when a list was made, 0 when the range already had one and -1 when it was
      // refused.
      int r = candlist_insert(&path, 0);
      if (r == 1) ++made;
      if (r == -1) ++refused;
      if (r == 1) {
        EXPECT_EQ(candlist_insert(&path, 0), 0);
        candlist* l = candlist_candlist(&path, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->key, combinedfragcode(first, end));
        EXPECT_EQ(l->left, 2 * first);
        EXPECT_EQ(l->ncands, 0);  // no references loaded
      }
    }
  EXPECT_EQ(made, 800);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(candlist_noflists(), 800);
  EXPECT_EQ(candlist_fragsearch(43, 45), nullptr);  // among the last ranges tried, refused
  // A range without a list costs -1, which callers can tell apart from a list that exists but is
  // empty.
  EXPECT_EQ(candlist_costseg(43, 45), -1);
  EXPECT_EQ(candlist_costseg(0, 1), 58289);  // no candidate: the cost at 72000
  std::int16_t b[] = {0, 1};
  resegpath path{1, b, 0};
  // An empty list gives the capped relative distance, 3072 * 9 = 27648, yet its letter cost is the
  // one at 72000, not one looked up from 27648.
  EXPECT_EQ(candlist_relcostfromresegp(&path, 0, 'a'), 3072 * 9);
  EXPECT_EQ(candlist_costletter(&path, 0, 'a'), 58289);
  candlist_tidyup();
  EXPECT_EQ(candlist_noflists(), 0);
  EXPECT_EQ(candlist_fragsearch(0, 1), nullptr);
}

TEST_F(OcrClassifTest, MissingListsAndCharactersBreakACheck) {
  fraglinefixture line(4);
  std::int16_t b[] = {0, 1, 2};
  resegpath path{2, b, 0};
  EXPECT_BREAKS_CHECK(candlist_costletter(&path, 0, 'a'));
  ASSERT_EQ(candlist_insert(&path, 0), 1);
  // The pointer leads to the cached list itself, so the candidate filled in by hand is what the
  // calls below see: (500 - 400) * 9 = 900.
  candlist* l = candlist_candlist(&path, 0);
  l->ncands = 1, l->ch[0] = 'x', l->dist[0] = 500, l->mindist[0] = 400;
  EXPECT_EQ(candlist_relcostfromresegp(&path, 0, 'x'), 900);
  EXPECT_EQ(candlist_costletter(&path, 0, 'x'), candlist_costfromdist(900));
  // Once a list has candidates, asking for a character it lacks is an error, whereas an empty list
  // accepts any character and returns the greatest cost.
  EXPECT_BREAKS_CHECK(candlist_costletter(&path, 0, 'y'));
  EXPECT_BREAKS_CHECK(candlist_candlist(&path, 3));
}

}  // namespace

namespace {

// The position and scale model of a line.
class OcrPosnScalTest : public OcrClassifTest {
 protected:
  void SetUp() override {
    OcrClassifTest::SetUp();
    ocrmisc_init();
  }
  // Letters of fragments 0..n-1, one fragment each, all inserted into the cache.
  void insertletters(int n) {
    bounds.clear();
    for (int k = 0; k <= n; ++k) bounds.push_back(static_cast<std::int16_t>(k));
    // The path only points at the bounds, so it is set after the vector has stopped growing, and
    // both are members so that they outlive this call.
    path = resegpath{n, bounds.data(), 0};
    for (int k = 0; k < n; ++k) ASSERT_EQ(candlist_insert(&path, k), 1);
  }
  std::vector<std::int16_t> bounds;
  resegpath path{};
};

TEST_F(OcrPosnScalTest, ABumpAddsAboutItsWeightTimes1024AroundItsCentre) {
  // Even the widest bump, sd 9, has about 11 deviations on each side of bin 100, so practically
  // nothing is lost at the ends of the 200 bins and the total can be compared with the full
  // weight.
  for (int sd : {1, 2, 5, 9}) {
    std::vector<int> h(200, 0);
    addbump(h.data(), 100, sd, 512, 200);
    long long total = 0;
    for (int v : h) total += v;
    EXPECT_NEAR(static_cast<double>(total), 512.0 * 1024, 512.0 * 1024 * 0.03) << sd;
    EXPECT_EQ(h[99], h[101]);
    EXPECT_GT(h[100], h[101]);
  }
  std::vector<int> h(10, 0);
  addbump(h.data(), 0, 2, 0, 10);
  EXPECT_EQ(h, std::vector<int>(10, 0));
  addbump(h.data(), -1, 1, 300, 10);  // centre outside: only the tail inside is added
  EXPECT_GT(h[0], 0);
  // A spread of 0 and a weight of 1024 are both rejected for a bump, though the uniform share
  // below does accept a weight of 1024.
  EXPECT_BREAKS_CHECK(addbump(h.data(), 3, 0, 100, 10));
  EXPECT_BREAKS_CHECK(addbump(h.data(), 3, 2, 1024, 10));
  std::vector<int> u(8, 0);
  adduniform(u.data(), 1024, 8);
  EXPECT_EQ(u, std::vector<int>(8, 1024 * 1024 / 8));
}

TEST_F(OcrPosnScalTest, AFlatHistogramIsUnreliableAndASharpOneReliable) {
  std::vector<int> flat(60, 1 << 20);
  // All bins tie, and the first one wins. A peak no higher than the rest has reliability 0, a lone
  // spike the full 1000, and a neighbour half as high brings it somewhere between.
  EXPECT_EQ(findargmax(flat.data(), 60), 0);
  EXPECT_EQ(findreliability(flat.data(), 0, 0, 60), 0);
  std::vector<int> sharp(60, 0);
  sharp[30] = 1 << 20;
  EXPECT_EQ(findreliability(sharp.data(), 30, 0, 60), 1000);
  sharp[31] = 1 << 19;
  int r = findreliability(sharp.data(), 30, 0, 60);
  EXPECT_GT(r, 0);
  EXPECT_LT(r, 1000);
}

TEST_F(OcrPosnScalTest, LetterProbabilitiesShareTheBestCandidatesProbability) {
  candlist l{};
  int probs[candlist_maxcands] = {};
  // Shares are in 1024ths, and the return value is what is left for none of the candidates being
  // right.
  EXPECT_EQ(getletterprobs(&l, probs), 1024);  // no candidates: all reject
  l.ncands = 2;
  l.ch[0] = 'a', l.dist[0] = 500, l.mindist[0] = 500;
  l.ch[1] = 'o', l.dist[1] = 500, l.mindist[1] = 500;
  // Both candidates have relative distance 0, whose probability is 1014; the rest, 10, goes to
  // reject and the 1014 is split evenly into 507 each.
  EXPECT_EQ(getletterprobs(&l, probs), 1024 - 1014);
  EXPECT_EQ(probs[0], 507);
  EXPECT_EQ(probs[1], 507);
  // The two shares still add up to about 1014: roughly 717 for the nearer candidate and 297 for
  // the other.
  l.dist[1] = 600;  // 900 relative farther (1024 = 1.0): e^-0.879 = 0.415 of the best's share
  getletterprobs(&l, probs);
  EXPECT_NEAR(probs[0], 1014 / 1.415, 1.0);
  EXPECT_NEAR(probs[1], 1014 * 0.415 / 1.415, 1.0);
}

TEST_F(OcrPosnScalTest, FinalWeedingSortsAndRemovesBadScores) {
  candlist l{};
  l.ncands = 4;
  // score = (dist - mindist) * 9 + 9 * pdist
  const int dist[] = {1500, 1000, 1200, 4000};
  const int pdist[] = {0, 100, 0, 0};
  const char ch[] = {'c', 'a', 'b', 'd'};
  for (int j = 0; j < 4; ++j) l.dist[j] = dist[j], l.pdist[j] = pdist[j], l.ch[j] = ch[j], l.mindist[j] = 1000;
  weedoutclist(&l);
  // Sorted by dist + pdist: a (1100), b (1200), c (1500), d (4000). d scores 27000 > 25000;
  // c scores 4500 against a's 900: kept.
  ASSERT_EQ(l.ncands, 3);
  EXPECT_EQ(l.ch[0], 'a');
  EXPECT_EQ(l.ch[1], 'b');
  EXPECT_EQ(l.ch[2], 'c');
  l.dist[2] = 2100;  // 9900 against 900: exactly 9000 worse, kept
  weedoutclist(&l);
  EXPECT_EQ(l.ncands, 3);
  // 10800 is well under the absolute limit of 25000, so it is the distance from the best score,
  // 9900, that removes this candidate.
  l.dist[2] = 2200;  // 10800 against 900: more than 9000 worse
  weedoutclist(&l);
  EXPECT_EQ(l.ncands, 2);
}

TEST_F(OcrPosnScalTest, TheModelFindsScalesAndLevelsFromTheCandidates) {
  // Class 'x' predicts, for letters 20 high and 6 wide at text scale 40: cap height 30, en width
  // 12, baseline at the letters' bottom, x-line 12 and cap line 30 above it.
  textfile t;
  textfile::cls x = textfile::plainclass('x');
  const int k0[5] = {0, -410, 512, 1536, 2048};
  const int k1[5] = {68, 68, 68, 51, 51};
  for (int g = 0; g < 5; ++g) x.groups[g][0] = k0[g], x.groups[g][1] = k1[g], x.groups[g][2] = 0, x.groups[g][3] = 1000000;
  t.classes = {x};
  enginetest::writebytes(in("Learned/Text"), t.build());
  ASSERT_EQ(environ_guard([] { return textlref_setup(); }), nullptr);
  // Five blocks 6 columns wide, one every 10 columns, in rows 10 to 29. The file holds classes but
  // no references, so the lists come out empty and are filled by hand.
  fraglinefixture line(5, 10, 6, 10, 30);
  insertletters(5);
  for (int k = 0; k < 5; ++k) {
    candlist* l = candlist_candlist(&path, k);
    l->ncands = 1, l->ch[0] = 'x', l->dist[0] = 300, l->mindist[0] = 300;
  }
  // The measures exist only between posnscal_weedout and posnscal_linedone; asking for them
  // outside that span breaks a check.
  EXPECT_BREAKS_CHECK(posnscal_getaBht());
  posnscal_weedout(&path, 40);
  ASSERT_TRUE(posnscal_setupforline());
  EXPECT_EQ(posnscal_getaBht(), 30);
  EXPECT_EQ(posnscal_enwidth(), 12);
  EXPECT_GT(posnscal_aBhtforline().reliability, 0);
  EXPECT_GT(posnscal_enwdforline().reliability, 0);
  const psrl* p = posnscal_letterlevels();
  // With the letters' bottom at row 30 and top at row 10, the x-line is at 10 + 8 = 18 and the cap
  // line at 10 - 10 = 0.
  EXPECT_EQ(p[2].abot, 30);
  EXPECT_EQ(p[2].atop, 18);
  EXPECT_EQ(p[2].Btop, 0);
  EXPECT_GT(p[2].abotrel, 0);
  // A position far beyond the 50 columns of the line takes the level of the last letter.
  EXPECT_EQ(posnscal_getabot(10000), p[4].abot);
  EXPECT_EQ(candlist_candlist(&path, 0)->ncands, 1);  // it fits: kept
  posnscal_linedone();
  EXPECT_FALSE(posnscal_setupforline());
  EXPECT_BREAKS_CHECK(posnscal_enwidth());
}

TEST_F(OcrPosnScalTest, WithoutCandidatesTheDefaultsAreUsed) {
  textfile t;
  t.classes = {textfile::plainclass('x')};
  enginetest::writebytes(in("Learned/Text"), t.build());
  ASSERT_EQ(environ_guard([] { return textlref_setup(); }), nullptr);
  fraglinefixture line(3, 10, 6, 10, 30);
  insertletters(3);
  posnscal_weedout(&path, 40);
  EXPECT_EQ(posnscal_getaBht(), 22);
  EXPECT_EQ(posnscal_enwidth(), 18);
  // Reliability 0 marks a value as a default rather than a measurement, so a caller has to look at
  // it before trusting the height.
  EXPECT_EQ(posnscal_aBhtforline().reliability, 0);
  const psrl* p = posnscal_letterlevels();
  EXPECT_EQ(p[0].abot, 30 - 4);
  EXPECT_EQ(p[0].atop, 30 - 18);
  EXPECT_EQ(p[0].Btop, 30 - 26);
  EXPECT_EQ(p[0].abotrel, 0);
}

}  // namespace
