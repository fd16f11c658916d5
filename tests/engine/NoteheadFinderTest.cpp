// The notehead search: edge models and bump sets, the edge votes of one side of a search line,
// their maxima, the pairing of left and right maxima, the width statistics and costs, and whole
// searches of drawn pages with the committed notehead patterns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/findheadsearch.h"
#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "EngineTest.h"
#include "support/TestEnv.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

constexpr int spacing = 20;

// Pieces -------------------------------------------------------------------------------------

class NoteheadPiecesTest : public EngineTest {
 protected:
  void TearDown() override {
    findhead_tidyup();
    EngineTest::TearDown();
  }
};

TEST_F(NoteheadPiecesTest, RightEdgeModelsMirrorTheLeftOnes) {
  for (int m = 0; m < nofnheadmodels; ++m) {
    const int* l = findhead_leftedgemodel(m);
    const int* r = findhead_rightedgemodel(m);
    for (int k = 0; k < 17; ++k) EXPECT_EQ(r[k], -l[16 - k]) << m << " " << k;
  }
  EXPECT_EQ(findhead_leftedgemodel(nheadmodel_solidopen)[0], 570);
  EXPECT_EQ(findhead_leftedgemodel(nheadmodel_grace)[16], 500);
  EXPECT_BREAKS_CHECK(findhead_leftedgemodel(3));
}

// A bump set with room for the largest range.
struct ownedset {
  std::vector<nheadbumprow> rows = std::vector<nheadbumprow>(80);
  nheadbumpset set{-1, 0, 80, nullptr};
  ownedset() { set.rows = rows.data(); }
};

int argmax(const nheadbumprow& row) {
  int best = 0;
  for (int k = 1; k < nheadprofilelength; ++k)
    if (row.profile[k] > row.profile[best]) best = k;
  return best - nheadprofilecentre;
}

TEST_F(NoteheadPiecesTest, BumpSetsFollowTheirModels) {
  // R: 45% of the spacing, 30% for grace heads.
  EXPECT_EQ(findhead_bumphalfrange(nheadmodel_solidopen, spacing * 1024), 9);
  EXPECT_EQ(findhead_bumphalfrange(nheadmodel_grace, spacing * 1024), 6);
  ownedset s;
  findhead_makenheadbumpset(&s.set, nheadmodel_solidopen, true, 3, spacing * 1024);
  EXPECT_EQ(s.set.stave, 3);
  EXPECT_EQ(s.set.halfrange, 9);
  // Middle row: both models at offset 0 (head model 10/1024 of a spacing): one narrow peak.
  const nheadbumprow& mid = s.set.rows[9];
  EXPECT_EQ(argmax(mid), 0);
  EXPECT_EQ(mid.checkfirst, -1);
  EXPECT_EQ(mid.checklast, 1);
  // Top row (t = -460/1024): the head model's edge lies well right of the leftmost point, so its
  // votes go several columns left; the stem model's stay at 0.
  const nheadbumprow& top = s.set.rows[0];
  const int c = -static_cast<int>(std::lround(20.0 * findhead_leftedgemodel(0)[1] / 1024));
  EXPECT_LE(top.checkfirst, c);
  EXPECT_GE(top.checklast, c);
  EXPECT_LT(top.checklast, 0);  // the check range is the head model's only
  EXPECT_GE(top.scorelast, 0);  // the score range also covers the stem model
  EXPECT_GT(top.profile[nheadprofilecentre], 0);
  // A semibreve set's second model is its own head model: one peak only, left of 0.
  ownedset b;
  findhead_makenheadbumpset(&b.set, nheadmodel_sbreve, true, 0, spacing * 1024);
  EXPECT_LT(argmax(b.set.rows[0]), -5);
  EXPECT_EQ(b.set.rows[0].profile[nheadprofilecentre], 0);
  // Right sets mirror left ones.
  ownedset r;
  findhead_makenheadbumpset(&r.set, nheadmodel_sbreve, false, 0, spacing * 1024);
  EXPECT_EQ(argmax(r.set.rows[0]), -argmax(b.set.rows[18]));
  // Too little room breaks a check.
  ownedset small;
  small.set.nofrows = 5;
  EXPECT_BREAKS_CHECK(findhead_makenheadbumpset(&small.set, nheadmodel_solidopen, true, 0, spacing * 1024));
}

TEST_F(NoteheadPiecesTest, EdgesCoveringTooFewRowsScoreNothing) {
  ownedset s;
  findhead_makenheadbumpset(&s.set, nheadmodel_solidopen, true, 0, spacing * 1024);
  nheadsearchline line{10, 90, 0, 0, 1, 50};
  std::vector<int> total(100), check(100), one(100), onec(100);
  // Edge points along the model's outline (leftmost point at column 40) over every row: a clear
  // maximum at 40.
  std::vector<nheadedgepoint> pts;
  for (int y = -9; y <= 9; ++y) {
    int t = y * 1024 / spacing;
    int k = 0;
    while (k < 16 && headedgemodelrposns[k + 1] <= t) ++k;
    int d = findhead_leftedgemodel(0)[k];
    pts.push_back(nheadedgepoint{40 + static_cast<int>(std::lround(20.0 * d / 1024)), 3, y});
  }
  findhead_onesidescores(line, s.set, pts.data(), int(pts.size()), true, spacing * 1024, total.data(), check.data(),
                         one.data(), onec.data());
  int best = 10;
  for (int c = 10; c <= 90; ++c)
    if (total[c] > total[best]) best = c;
  EXPECT_NEAR(best, 40, 1);
  EXPECT_GT(total[best], 100);
  // Only five rows (under 30% of a spacing, 6 rows): every score is 0.
  std::vector<nheadedgepoint> few(pts.begin() + 7, pts.begin() + 12);
  findhead_onesidescores(line, s.set, few.data(), int(few.size()), true, spacing * 1024, total.data(), check.data(),
                         one.data(), onec.data());
  for (int c = 10; c <= 90; ++c) EXPECT_EQ(total[c], 0) << c;
}

TEST_F(NoteheadPiecesTest, MaximaOfTheTotals) {
  struct kase {
    const char* what;
    std::vector<int> totals;
    int n;
    std::vector<int> expected;
  };
  const std::vector<kase> cases = {
      {"a single peak", {0, 10, 50, 10, 0, 0}, 3, {0, 0, 50, 0, 0, 0}},
      {"under 20 is no maximum", {0, 5, 19, 5, 0, 0}, 3, {0, 0, 0, 0, 0, 0}},
      {"equal neighbours: only the left one", {0, 40, 40, 0, 0, 0}, 3, {0, 40, 0, 0, 0, 0}},
      {"a higher total two away, weighed by (N - j) / N", {0, 60, 0, 100, 0, 0}, 3, {0, 60, 0, 100, 0, 0}},
      {"... and with a larger N it wins", {0, 60, 0, 100, 0, 0}, 6, {0, 0, 0, 100, 0, 0}},
      {"ends of the line count as lower", {30, 0, 0, 0, 0, 30}, 3, {30, 0, 0, 0, 0, 30}},
  };
  for (const kase& k : cases) {
    std::vector<int> out(k.totals.size(), -1);
    findhead_headedgemaxima(0, int(k.totals.size()) - 1, k.totals.data(), out.data(), k.n);
    EXPECT_EQ(out, k.expected) << k.what;
  }
}

TEST_F(NoteheadPiecesTest, PairingKeepsWidthsFromMinToMaxAndStrongEdges) {
  nheadsearchline line{0, 99, 2, -3, 1, 77};
  std::vector<int> left(100, 0), right(100, 0);
  left[10] = 120;
  right[10 + 18] = 70;  // exactly min width (18) right of the left edge: paired
  right[10 + 40] = 150; // exactly max width (40) away: not paired
  nheadcandlist list{};
  findhead_pairheadedges(line, left.data(), right.data(), 18, 40, &list);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.cands[0].left, 10);
  EXPECT_EQ(list.cands[0].right, 28);
  EXPECT_EQ(list.cands[0].stave, 2);
  EXPECT_EQ(list.cands[0].pitchposn, -3);
  EXPECT_EQ(list.cands[0].row, 77 * 1024);
  // The larger must exceed 100 and the sum 180.
  struct kase {
    int l, r;
    int pairs;
  };
  for (const kase& k : std::vector<kase>{{100, 90, 0}, {101, 79, 0}, {101, 80, 1}, {30, 160, 1}}) {
    nheadcandlist l2{};
    std::vector<int> lm(100, 0), rm(100, 0);
    lm[10] = k.l;
    rm[30] = k.r;
    findhead_pairheadedges(line, lm.data(), rm.data(), 18, 40, &l2);
    EXPECT_EQ(l2.count, k.pairs) << k.l << " " << k.r;
    findhead_freecandlist(&l2);
  }
  findhead_freecandlist(&list);
}

TEST_F(NoteheadPiecesTest, CandidateListsGrowByFourThousand) {
  nheadcandlist list{};
  for (int i = 0; i < 9000; ++i) findhead_appendcand(&list, nheadcand{0, 0, i, i + 1, 0, 0, 0});
  EXPECT_EQ(list.count, 9000);
  EXPECT_EQ(list.room, 12000);
  EXPECT_EQ(list.cands[8999].left, 8999);
  findhead_freecandlist(&list);
}

TEST_F(NoteheadPiecesTest, SortingPutsAcceptedFirstAndDropsTheRejected) {
  nheadcandlist list{};
  findhead_appendcand(&list, nheadcand{1, 0, 5, 20, 0, 900, 0});
  findhead_appendcand(&list, nheadcand{0, 2, 5, 20, 0, nheadrejected, 0});
  findhead_appendcand(&list, nheadcand{0, 2, 5, 19, 0, 1000, 0});
  findhead_appendcand(&list, nheadcand{0, -1, 8, 20, 0, 1100, 0});
  findhead_sortnheadcandarray(&list);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.cands[0].pitchposn, -1);
  EXPECT_EQ(list.cands[1].right, 19);
  EXPECT_EQ(list.cands[2].stave, 1);
  findhead_freecandlist(&list);
}

TEST_F(NoteheadPiecesTest, WidthStatisticsFromTheHistogram) {
  // A narrow peak of 800 at bin 40: lo = hi = 40, A = 4 x 800 / 32 = 100: too weak.
  std::vector<int> bins(97, 0);
  bins[40] = 800;
  nheadwidthinfo w = findhead_widthinfofromhistogram(bins.data());
  EXPECT_EQ(w.typical, 80);
  EXPECT_EQ(w.weight, 0);
  // Strong and narrow: A = (4 x 3000 + 3 x 1600 x 2) / 32 = 675; lo 39, hi 41, x = 1 - 6/40.
  bins[40] = 3000;
  bins[39] = bins[41] = 1600;
  w = findhead_widthinfofromhistogram(bins.data());
  EXPECT_EQ(w.typical, 80);
  EXPECT_EQ(w.weight, static_cast<int>((1 - 6.0 / 40) * (675 - 200)));
  // Too scattered (x <= 0): weight 0.
  bins[20] = bins[70] = 2000;
  EXPECT_EQ(findhead_widthinfofromhistogram(bins.data()).weight, 0);
  // Nothing at all.
  std::vector<int> none(97, 0);
  EXPECT_EQ(findhead_widthinfofromhistogram(none.data()).weight, 0);
}

class NoteheadWidthTest : public StaveTest {};

TEST_F(NoteheadWidthTest, WidthCostsGrowWithTheSquareOfTheDistanceFromTheTypicalWidth) {
  // Spacing 20 (stave 0 of a one-stave page): relative width = 320 x width / 200, f = 200 x that.
  bitmap b(400, 300);
  b.set(290, 390);
  ASSERT_EQ(setuppage(b), nullptr);
  addflatmodel(100 * 1024, spacing * 1024, 5, 20, 380);
  nheadcandlist list{};
  struct kase {
    int width;
    int added;
  };
  // Typical 8000 (width 25), low 6400, high 10000 at weight 400.
  // Width 20 gives f = 6400 (q = 1), 30 gives 9600 (q = 0.8), 22 gives 7000 (q = 0.625), 35
  // gives 11200 (q = 1.6).
  const std::vector<kase> cases = {{25, 0}, {20, 400}, {30, 256}, {22, 156}, {35, 1024}};
  for (const kase& k : cases) findhead_appendcand(&list, nheadcand{0, 0, 100, 100 + k.width, 0, 1000, 0});
  findhead_addnheadwidthcosts(&list, 400, 6400, 8000, 10000);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(list.cands[i].distance, 1000 + cases[i].added) << cases[i].width;
  EXPECT_EQ(list.widthcosttotal, 400);
  findhead_addnheadwidthcosts(&list, 100, 6400, 8000, 10000);
  EXPECT_EQ(list.widthcosttotal, 500);
  findhead_freecandlist(&list);
}

// Whole searches -------------------------------------------------------------------------------

// A stave of spacing 20 (lines 2 pixels thick, top line at row 100) on a 600 x 400 page, heads
// drawn as slanted filled or open ovals, with the committed learned patterns loaded.
class NoteheadFinderTest : public LineObjectTest {
 protected:
  static constexpr int top = 100;
  void SetUp() override {
    LineObjectTest::SetUp();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    ASSERT_EQ(InitialiseVendrel(), 0);
  }
  void TearDown() override {
    DeinitialiseVendrel();
    LineObjectTest::TearDown();
  }
  static double rowof(int position) { return top + 1 + (position + 4) * spacing / 2.0; }
  // A solid head at a stave position (0 the middle line, positive downwards) centred on a column.
  static void drawhead(bitmap& b, int position, int centre) {
    const double a = 13.5, e = 9.0, angle = -0.35;
    const double cy = rowof(position);
    for (int r = int(cy) - 14; r <= int(cy) + 14; ++r)
      for (int c = centre - 16; c <= centre + 16; ++c) {
        double x = c + 0.5 - centre, y = r + 0.5 - cy;
        double u = x * std::cos(angle) + y * std::sin(angle), v = -x * std::sin(angle) + y * std::cos(angle);
        double q = (u * u) / (a * a) + (v * v) / (e * e);
        if (q <= 1) b.set(r, c);
      }
  }
  static void drawledger(bitmap& b, int position, int left, int right) {
    int row = static_cast<int>(rowof(position));
    b.fill(row, left, row + 2, right);
  }
  void find(bitmap& b) {
    drawstave(b, top, 20, 580, 5, spacing, 2);
    page(b);
    addflatmodel(top * 1024 + 512, spacing * 1024, 5, 20, 580);
    findledg_find();
    errortag tag = environ_guard([] { findhead_find(); });
    ASSERT_EQ(tag, nullptr);
  }
  // The stored heads near a column: (position, type) pairs.
  static std::vector<std::pair<int, int>> headsat(int centre) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < findhead_nofnoteheads(); ++i) {
      int mid = (findhead_getleftposn(i) + findhead_getrightposn(i)) / 2;
      if (std::abs(mid - centre) > 6) continue;
      int row = 0, stave = 0, pos = 0;
      findhead_getvertposn(i, &row, &stave, &pos);
      v.emplace_back(pos, findhead_getnotetype(i));
    }
    return v;
  }
  static bool has(const std::vector<std::pair<int, int>>& v, int pos, int type) {
    return std::find(v.begin(), v.end(), std::make_pair(pos, type)) != v.end();
  }
};

TEST_F(NoteheadFinderTest, HeadsOnLinesInSpacesAndOnLedgerLines) {
  bitmap b(600, 400);
  struct head {
    int position;
    int centre;
  };
  const std::vector<head> heads = {{0, 100}, {-3, 160}, {2, 220}, {-6, 280}, {7, 340}, {-7, 400}, {6, 460}};
  for (const head& h : heads) drawhead(b, h.position, h.centre);
  // Ledger lines for the heads beyond the stave.
  drawledger(b, -6, 262, 299);
  drawledger(b, 6, 322, 359);
  drawledger(b, -6, 382, 419);
  drawledger(b, 6, 442, 479);
  find(b);
  ASSERT_GE(findledg_nofllines(), 4);
  for (const head& h : heads) EXPECT_TRUE(has(headsat(h.centre), h.position, 0)) << h.position;
  // Nothing where there is no head.
  EXPECT_TRUE(headsat(520).empty());
  // Every stored head has both points in the index.
  for (int i = 0; i < findhead_nofnoteheads(); ++i) {
    EXPECT_EQ(points(4, findhead_getleftposn(i), findhead_getrposn(i), findhead_getleftposn(i) + 1,
                     findhead_getrposn(i) + 1)
                  .empty(),
              false);
  }
  // Each ledger line gives a search line at its own position and row and one a position further
  // out, half a spacing further from the stave, over the ledger's columns.
  std::vector<nheadsearchline> ledgerlines;
  for (int i = 0; i < findhead_nofsearchlines(); ++i)
    if (findhead_searchline(i).ledger) ledgerlines.push_back(findhead_searchline(i));
  ASSERT_EQ(ledgerlines.size(), 2u * findledg_nofllines());
  for (std::size_t k = 0; k < ledgerlines.size(); k += 2) {
    const nheadsearchline& on = ledgerlines[k];
    const nheadsearchline& out = ledgerlines[k + 1];
    EXPECT_EQ(out.left, on.left);
    EXPECT_EQ(out.right, on.right);
    if (on.pitchposn < 0) {
      EXPECT_EQ(out.pitchposn, on.pitchposn - 1);
      EXPECT_EQ(out.fixedrow, on.fixedrow - spacing / 2);
    } else {
      EXPECT_EQ(out.pitchposn, on.pitchposn + 1);
      EXPECT_EQ(out.fixedrow, on.fixedrow + spacing / 2);
    }
  }
  // Stave search lines: positions -5 to 5, from 200% of the spacing right of the stave's start.
  const nheadsearchline& first = findhead_searchline(0);
  EXPECT_EQ(first.pitchposn, -5);
  EXPECT_EQ(first.left, 20 + 2 * spacing);
  EXPECT_EQ(findhead_searchline(10).pitchposn, 5);
  EXPECT_EQ(findhead_searchlinerow(findhead_searchline(1), 300), top + 1);  // the top line
  // Too few heads for width statistics: no width costs anywhere (no fallback either).
  for (int type : {0, 1, 2}) EXPECT_EQ(findhead_getwidthcosttotal(type), 0) << type;
  EXPECT_EQ(findhead_lastwidthinfo(0).weight, 0);
}

TEST_F(NoteheadFinderTest, AChordWithASecondHasHeadsOnBothSidesOfItsStem) {
  bitmap b(600, 400);
  // A second: heads on both sides of the stem.
  drawhead(b, 0, 300);
  drawhead(b, -1, 325);
  b.fill(rowof(-1) - 60, 312, rowof(0), 314);
  find(b);
  EXPECT_TRUE(has(headsat(300), 0, 0));
  EXPECT_TRUE(has(headsat(325), -1, 0));
}

// The first half of the search hands over every candidate the whole search classifies, unclassified,
// and the image cut of a candidate is the box the classifier looks at.
TEST_F(NoteheadFinderTest, CandidatesAloneAreTheOnesTheSearchClassifies) {
  bitmap b(600, 400);
  drawhead(b, 0, 100);
  drawhead(b, -3, 200);
  drawhead(b, -6, 300);
  drawledger(b, -6, 282, 319);
  find(b);
  struct stored {
    int left, right, row, stave, position, type;
  };
  std::vector<stored> heads;
  for (int i = 0; i < findhead_nofnoteheads(); ++i) {
    stored h{findhead_getleftposn(i), findhead_getrightposn(i), 0, 0, 0, findhead_getnotetype(i)};
    findhead_getvertposn(i, &h.row, &h.stave, &h.position);
    heads.push_back(h);
  }
  ASSERT_GE(heads.size(), 3u);
  ASSERT_EQ(environ_guard([] { findhead_findcandidates(); }), nullptr);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < findhead_candlist(k).count; ++i) EXPECT_EQ(findhead_candlist(k).cands[i].distance, 0);
  for (const stored& h : heads) {
    ASSERT_GE(h.type, 0);
    ASSERT_LE(h.type, 2);
    const nheadcandlist& list = findhead_candlist(h.type);
    const nheadcand* found = nullptr;
    for (int i = 0; i < list.count && found == nullptr; ++i) {
      const nheadcand& c = list.cands[i];
      if (c.left == h.left && c.right == h.right && c.stave == h.stave && c.pitchposn == h.position &&
          c.row / 1024 == h.row)
        found = &c;
    }
    ASSERT_NE(found, nullptr) << h.position;
    nheadimagebox box{}, cut{};
    ASSERT_TRUE(findhead_nheadimagebox(h.type, found->row, found->left, found->right, spacing * 1024, &box));
    std::vector<std::uint8_t> image(nheadimagemaxpixels, 7);
    ASSERT_TRUE(findhead_nheadimage(h.type, found->stave, found->row, found->left, found->right, &cut, image.data()));
    EXPECT_EQ(cut.top, box.top);
    EXPECT_EQ(cut.left, box.left);
    EXPECT_EQ(cut.width, box.width);
    EXPECT_EQ(cut.height, box.height);
    std::vector<std::uint8_t> expected(std::size_t(box.width) * box.height);
    onebpp_getarea8bpp(expected.data(), box.top, box.left, box.height, box.width);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin())) << h.position;
  }
  // A box over the classifier's size cuts nothing.
  std::vector<std::uint8_t> image(nheadimagemaxpixels, 7);
  nheadimagebox big{};
  EXPECT_FALSE(findhead_nheadimage(0, 0, int(rowof(0) * 1024), 60, 540, &big, image.data()));
  EXPECT_EQ(image[0], 7);
}

// An application folder whose notehead patterns are a given subset of the committed ones.
class NoteheadPatternSetTest : public LineObjectTest {
 protected:
  void SetUp() override {
    LineObjectTest::SetUp();
    app_ = testenv::MakeTempFolder("noteheadpatterns");
    fs::create_directories(app_ / "Resources" / "Vendrel" / "Learned");
  }
  void TearDown() override {
    muslref_tidyup();
    findledg_tidyup();
    LineObjectTest::TearDown();
  }
  // Writes the learned files, keeping only the notehead patterns whose head type keep accepts.
  template <class Keep>
  void writepatterns(Keep keep) {
    fs::path from = fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel" / "Learned";
    fs::path to = app_ / "Resources" / "Vendrel" / "Learned";
    for (const char* name : {"fssOLD", "fssSTD"}) fs::copy_file(from / name, to / name);
    for (const char* name : {"nhOLD", "nhSTD"}) {
      std::ifstream in(from / name, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string kept;
      int n = 0;
      for (std::size_t at = 4; at + 204 <= bytes.size(); at += 204)
        if (keep(static_cast<unsigned char>(bytes[at]))) {
          kept += bytes.substr(at, 204);
          ++n;
        }
      std::string out(4, '\0');
      for (int k = 0; k < 4; ++k) out[k] = static_cast<char>((n >> (8 * k)) & 255);
      std::ofstream(to / name, std::ios::binary) << out << kept;
    }
    getfpath_setappfolder(app_.c_str());
    ASSERT_EQ(environ_guard([] {
                EXPECT_TRUE(environ_init(getfpath_appenginefolder()));
                edgefeat_init();
                return muslref_init();
              }),
              nullptr);
  }
  errortag search() {
    bitmap b(400, 300);
    drawstave(b, 100, 20, 380, 5, spacing, 2);
    b.fill(125, 150, 137, 170);  // something a head search looks at
    page(b);
    addflatmodel(100 * 1024 + 512, spacing * 1024, 5, 20, 380);
    return environ_guard([] {
      findledg_find();
      findhead_find();
    });
  }
  fs::path app_;
};

TEST_F(NoteheadPatternSetTest, NoPatternsBreakACheckInsteadOfEndingTheProgram) {
  // A learned file with no record does not load at all; with nothing loaded the search has no
  // pattern to compare a candidate with.
  writepatterns([](int) { return true; });
  muslref_tidyup();
  ASSERT_EQ(muslref_nofnhrefs(), 0);
  EXPECT_STREQ(search(), environ_insisttag);
  // The engine tidies up as after any failure.
  findhead_tidyup();
  EXPECT_EQ(findhead_nofnoteheads(), 0);
}

TEST_F(NoteheadPatternSetTest, APatternSetWithoutGraceHeadsBreaksACheck) {
  writepatterns([](int type) { return type != 4; });
  ASSERT_GT(muslref_nofnhrefs(), 0);
  EXPECT_STREQ(search(), environ_insisttag);
}

TEST_F(NoteheadPatternSetTest, AFullPatternSetSearchesWithoutFailing) {
  writepatterns([](int) { return true; });
  EXPECT_EQ(search(), nullptr);
}

}  // namespace
