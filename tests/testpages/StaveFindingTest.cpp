// Stave finding on every committed test page: each page is loaded with the program's page loader
// and handed to the engine the way the application hands it over (1 bit, ink set, a white border
// of two pixels). The engine's own search must find every stave of the ground truth with its
// number of lines, its lines within one pixel of where the ground truth puts them, its spacing
// within one pixel, nothing else, and the systems as engraved; on the rotated pages the page
// skew must be within 0.1 degree of the rotation, and the braces joining staves of a system
// must be found where they are printed and nowhere else. The staves the application already
// knows go in and come back unchanged. A page of text alone has no staves.
//
// The engine itself reads only upright pages printed black on white: it does not turn a page
// and does not exchange ink and paper. Both are done here, before the engine sees the page, as
// the application's own preparation of a page: a page turned on its side or upside down is
// turned back (the user's turn commands in the scanned-page window) and a page printed white
// on black is read with ink and paper exchanged. The turned and inverted variants therefore test
// the engine on the prepared page, not any handling of turns or inversion by the engine.
// Each page prints one line of figures:
//   STAVES name found/expected extra N systems ok|wrong skew E/M degrees
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/vendrel.h"
#include "Code/Vendrel/vertsegs.h"
#include "host/resources/HostResources.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;

namespace {

// Pages are loaded and prepared as the object-finding suite prepares them.
using objectpipeline::EnginePage;
using objectpipeline::LoadTruthPage;

double LineY(const Segment& l, double x) { return l.y0 + (l.y1 - l.y0) * (x - l.x0) / (l.x1 - l.x0); }

// The engine's row of a line at a column, in pixels, unrounded.
double EngineRow(int stave, int line, int column) {
  const stavelinemodel& m = stavelinemodels[stave];
  column = std::clamp(column, m.left, m.right - 1);
  return m.rposns[line][column] / 1024.0;
}

void TidyEngine() {
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

// Whether each ground-truth stave is joined to the next by a brace: a SystemStartBrace of its
// system whose box reaches into both staves' rows.
std::vector<bool> TruthBracesToNext(const PageTruth& truth) {
  std::vector<bool> braced(truth.staves.size(), false);
  for (const Symbol& sym : truth.symbols) {
    if (sym.kind != "SystemStartBrace") continue;
    for (size_t i = 0; i + 1 < truth.staves.size(); ++i) {
      const Stave& a = truth.staves[i];
      const Stave& b = truth.staves[i + 1];
      if (a.system != sym.system || b.system != sym.system) continue;
      double aMiddle = (a.lines.front().y0 + a.lines.back().y0) / 2;
      double bMiddle = (b.lines.front().y0 + b.lines.back().y0) / 2;
      if (sym.box.y0 < aMiddle && sym.box.y1 > bMiddle) braced[i] = true;
    }
  }
  return braced;
}

// How well the engine's staves (already found) match the ground truth's.
struct Match {
  int expected = 0;
  int found = 0;   // right lines, rows and spacing within one pixel
  int extra = 0;   // engine staves matching no stave of the ground truth
  bool systemsAsEngraved = true;
  std::vector<std::string> misses;
  int braces = 0;       // braces of the ground truth
  int bracesFound = 0;  // of those, found by the engine
  int falseBraces = 0;  // engine braces where the ground truth has none
};

Match MatchStaves(const PageTruth& truth) {
  Match result;
  result.expected = int(truth.staves.size());
  int n = findstav_nofstaves();
  std::vector<int> engineOf(truth.staves.size(), -1);
  std::vector<bool> used(n, false);
  for (size_t i = 0; i < truth.staves.size(); ++i) {
    const Stave& s = truth.staves[i];
    const Segment& top = s.lines.front();
    double midx = (top.x0 + top.x1) / 2;
    // The engine stave whose top line lies nearest to the truth's top line at its middle.
    int best = -1;
    double bestDist = s.spacing / 2;
    for (int e = 0; e < n; ++e) {
      if (used[e]) continue;
      double d = std::fabs(EngineRow(e, 0, int(midx)) - LineY(top, midx));
      if (d < bestDist) {
        bestDist = d;
        best = e;
      }
    }
    std::string name = "stave " + std::to_string(s.staff) + " of system " + std::to_string(s.system);
    if (best < 0) {
      result.misses.push_back(name + ": not found");
      continue;
    }
    used[best] = true;
    engineOf[i] = best;
    std::string why;
    if (findstav_noflines(best) != int(s.lines.size()))
      why += " lines " + std::to_string(findstav_noflines(best));
    double spacing = findstav_spacingforstave(best) / 1024.0;
    if (std::fabs(spacing - s.spacing) > 1.0) why += " spacing " + std::to_string(spacing);
    if (why.empty()) {
      double worst = 0;
      for (size_t j = 0; j < s.lines.size(); ++j) {
        const Segment& l = s.lines[j];
        for (int k = 1; k <= 9; ++k) {
          double x = l.x0 + (l.x1 - l.x0) * k / 10.0;
          worst = std::max(worst, std::fabs(EngineRow(best, int(j), int(x)) - LineY(l, x + 0.5)));
        }
      }
      if (worst > 1.0) why += " rows off by " + std::to_string(worst);
    }
    if (why.empty())
      ++result.found;
    else
      result.misses.push_back(name + ":" + why);
  }
  for (int e = 0; e < n; ++e)
    if (!used[e]) ++result.extra;
  std::vector<bool> braced = TruthBracesToNext(truth);
  for (size_t i = 0; i < truth.staves.size(); ++i) {
    if (braced[i]) ++result.braces;
    if (engineOf[i] < 0) continue;
    bool engineBrace = findstav_bracetonext(engineOf[i]) != 0;
    if (braced[i] && engineBrace) ++result.bracesFound;
    if (!braced[i] && engineBrace) ++result.falseBraces;
  }
  for (size_t i = 0; i < truth.staves.size(); ++i)
    for (size_t k = i + 1; k < truth.staves.size(); ++k) {
      if (engineOf[i] < 0 || engineOf[k] < 0) continue;
      bool same = truth.staves[i].system == truth.staves[k].system;
      if (same != (findstav_systemnum(engineOf[i]) == findstav_systemnum(engineOf[k])))
        result.systemsAsEngraved = false;
    }
  return result;
}

// Skew of the ground truth's lines, degrees (positive: lines fall to the right).
double TruthSkewDegrees(const PageTruth& truth) {
  double sum = 0;
  int count = 0;
  for (const Stave& s : truth.staves)
    for (const Segment& l : s.lines) {
      sum += (l.y1 - l.y0) / (l.x1 - l.x0);
      ++count;
    }
  return std::atan(sum / count) * 180.0 / M_PI;
}

bool IsRotated(const PageTruth& truth) {
  return std::any_of(truth.operations.begin(), truth.operations.end(),
                     [](const auto& op) { return op.first == "rotate"; });
}

std::vector<std::string> PieceNames() {
  std::vector<std::string> names;
  for (const fs::path& folder : PieceFolders()) names.push_back(folder.filename().string());
  return names;
}

class StaveFindingTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    ASSERT_EQ(objectpipeline::StartEngine(), nullptr);  // the brace test reads them
    TidyEngine();
  }
  void TearDown() override { TidyEngine(); }
};

class StaveFindingPieceTest : public StaveFindingTest, public testing::WithParamInterface<std::string> {
 protected:
  std::vector<fs::path> Pages() const {
    std::vector<fs::path> files;
    for (const fs::path& p : PageTruthFiles())
      if (p.parent_path().filename() == GetParam()) files.push_back(p);
    return files;
  }
};

}  // namespace

TEST_P(StaveFindingPieceTest, EveryStaveIsFoundWithItsLinesSpacingAndSystem) {
  std::vector<fs::path> pages = Pages();
  ASSERT_FALSE(pages.empty());
  for (const fs::path& truthPath : pages) {
    SCOPED_TRACE(truthPath.filename().string());
    PageTruth truth;
    std::string error;
    ASSERT_TRUE(ReadPageTruth(truthPath, truth, error)) << error;
    EnginePage page;
    ASSERT_TRUE(LoadTruthPage(truthPath, truth, page, error)) << error;
    ASSERT_EQ(objectpipeline::HandOverPage(page), nullptr);

    std::vector<int> progress;
    static std::vector<int>* sink;
    sink = &progress;
    int result = VendrelFindFiveLineStaves(true, [](int p) { sink->push_back(p); }, [](int) { return 1; });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(progress, (std::vector<int>{0, 10, 25, 75, 85, 95, 100}));

    Match m = MatchStaves(truth);
    double skew = std::atan(findskew_calcfromstaves() / 1024.0) * 180.0 / M_PI;
    double truthSkew = TruthSkewDegrees(truth);
    std::printf("STAVES %s %d/%d extra %d systems %s skew %.3f/%.3f degrees braces %d/%d false %d\n",
                truth.image.c_str(), m.found, m.expected, m.extra, m.systemsAsEngraved ? "ok" : "wrong", skew,
                truthSkew, m.bracesFound, m.braces, m.falseBraces);
    for (const std::string& miss : m.misses) ADD_FAILURE() << miss;
    EXPECT_EQ(m.found, m.expected);
    EXPECT_EQ(m.extra, 0);
    EXPECT_TRUE(m.systemsAsEngraved);
    EXPECT_EQ(m.bracesFound, m.braces) << "braces joining staves found";
    EXPECT_EQ(m.falseBraces, 0) << "braces where there are none";
    if (IsRotated(truth)) {
      EXPECT_NEAR(skew, truthSkew, 0.1);
    }
    TidyEngine();
  }
}

// The application's staves (here the ground truth's, as the application would measure them on
// a clean page) go in and come back in the same order, with the same lines, rows and systems.
TEST_P(StaveFindingPieceTest, TheApplicationsStavesComeBackAsHandedIn) {
  for (const fs::path& truthPath : Pages()) {
    PageTruth truth;
    std::string error;
    ASSERT_TRUE(ReadPageTruth(truthPath, truth, error)) << error;
    if (truth.variant != "clean" || truth.bits != 1) continue;
    SCOPED_TRACE(truthPath.filename().string());
    EnginePage page;
    ASSERT_TRUE(LoadTruthPage(truthPath, truth, page, error)) << error;
    ASSERT_EQ(objectpipeline::HandOverPage(page), nullptr);

    int count = int(truth.staves.size());
    std::vector<vendrel_kantelostave> staves(count);
    std::vector<int16_t> offsets(size_t(count) * vendrel_offsetsperstave, 0);
    for (int i = 0; i < count; ++i) {
      const Stave& s = truth.staves[i];
      vendrel_kantelostave& k = staves[i];
      k = vendrel_kantelostave{};
      k.left = int16_t(std::lround(s.lines.front().x0));
      k.right = int16_t(std::lround(s.lines.front().x1));
      k.top = int16_t(std::lround(s.lines.front().y0));
      k.bottom = int16_t(std::lround(s.lines.back().y0));
      k.lines = int16_t(s.lines.size());
      k.system = int16_t(s.system - 1);
      for (size_t j = 0; j < s.lines.size(); ++j)
        for (int q = 0; q < vendrel_offsetsamples; ++q) {
          double x = k.left + (k.right - k.left) * q / double(vendrel_offsetsamples);
          offsets[size_t(i) * vendrel_offsetsperstave + j * vendrel_offsetsamples + q] =
              int16_t(std::lround(LineY(s.lines[j], x)) - k.top);
        }
    }
    std::vector<int> progress;
    static std::vector<int>* sink;
    sink = &progress;
    int result = VendrelUseKanteloStaves(staves.data(), offsets.data(), count, [](int p) { sink->push_back(p); },
                                         [](int) { return 0; });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(progress, (std::vector<int>{30, 50, 60, 70, 80, 90, 100}));
    ASSERT_EQ(findstav_nofstaves(), count);
    for (int i = 0; i < count; ++i) {
      const Stave& s = truth.staves[i];
      EXPECT_EQ(findstav_noflines(i), int(s.lines.size())) << "stave " << i;
      EXPECT_EQ(findstav_systemnum(i), s.system - 1) << "stave " << i;
      EXPECT_NEAR(findstav_spacingforstave(i) / 1024.0, s.spacing, 1.0) << "stave " << i;
      for (size_t j = 0; j < s.lines.size(); ++j) {
        double x = (s.lines[j].x0 + s.lines[j].x1) / 2;
        EXPECT_NEAR(EngineRow(i, int(j), int(x)), LineY(s.lines[j], x + 0.5), 1.0) << "stave " << i << " line " << j;
      }
    }
    TidyEngine();
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, StaveFindingPieceTest, testing::ValuesIn(PieceNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A page of text alone: lines of words in a book face's proportions, some underlined, no stave.
TEST_F(StaveFindingTest, APageOfTextHasNoStaves) {
  EnginePage page;
  page.Reset(2480, 1754);
  std::mt19937 random(12345);
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) page.Set(x, y);
  };
  for (int line = 0; line < 30; ++line) {
    int base = 160 + line * 48;
    int x = 200;
    while (x < 2200) {
      int letters = 2 + int(random() % 8);
      int wordStart = x;
      for (int k = 0; k < letters; ++k) {
        int h = random() % 3 == 0 ? 30 : 20;
        fill(x, base - h, x + 3, base);                    // stem
        if (random() % 2) fill(x, base - h, x + 12, base - h + 3);  // top bar
        if (random() % 2) fill(x, base - 3, x + 12, base);          // foot
        if (random() % 2) fill(x + 9, base - 20, x + 12, base);     // second stem
        x += 16;
      }
      if (random() % 9 == 0) fill(wordStart, base + 4, x - 4, base + 6);  // underline
      x += 14;
    }
  }
  ASSERT_EQ(objectpipeline::HandOverPage(page), nullptr);
  EXPECT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 9999);
  EXPECT_EQ(findstav_nofstaves(), 0);

  // The tag itself: the same steps as the entry point.
  TidyEngine();
  ASSERT_EQ(objectpipeline::HandOverPage(page), nullptr);
  errortag tag = environ_guard([]() -> errortag {
    if (findstav_lookatbareparts(nullptr) != 0) return "stopped";
    for (int n : {5, 6}) {
      findstav_findmergelineelements(n);
      findstav_makemodels(n);
      findstav_refinemodels(n);
    }
    findstav_finishfor56();
    return findstav_finishjob();
  });
  EXPECT_STREQ(tag, "Xnostaves");
}
