// The committed learned symbol patterns (Resources/Vendrel/Learned) against the committed test
// pages: none of these pages, pieces or resolutions was used to make the patterns. Every
// symbol of a page's ground truth is cut as the engine's classifiers see it and read with the
// engine's classifiers; no class group's share read right may drop below the committed baseline
// (tests/data/pages/BASELINE.md). The files themselves must load and hold a pattern for every
// symbol type the recogniser asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/vendrel.h"
#include "training/SymbolCutter.h"
#include "host/resources/HostResources.h"
#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;
using namespace symbolcutter;

namespace {

class LearnedPatternsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(intmath_init(), nullptr);
    vendreltidyup();
    objectpipeline::LearnedAppFolder() = KANTELO_SOURCE_DIR;
    ASSERT_EQ(objectpipeline::StartEngine(), nullptr);
  }
  void TearDown() override { vendreltidyup(); }
};

// Every symbol type the recogniser asks for, except those the engraved training music cannot
// give: key signatures of no accidental (nothing to see), the pppp dynamic and key signatures of
// six or seven sharps and seven flats (wider than the recogniser's limit of six spacings).
std::vector<int> RequiredTypes() {
  std::vector<int> types;
  auto range = [&](int a, int b) {
    for (int t = a; t <= b; ++t) types.push_back(t);
  };
  range(40, 46);    // rests
  range(700, 706);  // rests with one, two and three dots
  range(710, 716);
  range(720, 726);
  range(50, 51);    // breve and semibreve heads
  range(61, 64);    // flags
  range(71, 74);
  range(80, 82);    // clefs
  range(90, 96);    // accidentals
  range(100, 110);  // expressions
  range(120, 122);
  range(130, 135);  // coda, segno, endings
  types.push_back(140);
  types.push_back(150);
  range(160, 162);  // pedal
  range(170, 174);  // ornaments
  range(301, 316);  // dynamics
  range(352, 356);  // tuplet numbers
  for (int t : {402, 403, 404, 405, 406, 407, 408, 409, 412, 416}) types.push_back(t);
  range(490, 491);
  range(501, 505);  // key signatures
  range(511, 516);
  types.push_back(800);
  return types;
}

TEST_F(LearnedPatternsTest, HoldEveryTypeTheRecogniserAsksFor) {
  std::set<int> fss;
  for (int i = 0; i < muslref_nofmain(); ++i) fss.insert(muslref_fsscodeofmref(i));
  for (int t : RequiredTypes()) EXPECT_TRUE(fss.count(t)) << "no pattern of type " << t;
  // Class codes number the distinct types in ascending order.
  std::vector<int> distinct(fss.begin(), fss.end());
  for (int i = 0; i < muslref_nofmain(); ++i) {
    int t = muslref_fsscodeofmref(i);
    EXPECT_EQ(muslref_classofmref(i), int(std::lower_bound(distinct.begin(), distinct.end(), t) - distinct.begin()));
  }
  // Noteheads: solid, open and semibreve heads in the plain category, grace heads in theirs.
  std::set<std::pair<int, int>> heads;
  for (int i = 0; i < muslref_nofnhrefs(); ++i) heads.insert({muslref_nhtypeofnhref(i), muslref_categoryofnhref(i)});
  for (auto want : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {4, 3}})
    EXPECT_TRUE(heads.count(want)) << "no notehead pattern of head type " << want.first << " in category "
                                   << want.second;
}

TEST_F(LearnedPatternsTest, OldAndStandardFilesAreTheSame) {
  fs::path dir = fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel" / "Learned";
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytes(dir / "fssOLD"), bytes(dir / "fssSTD"));
  EXPECT_EQ(bytes(dir / "nhOLD"), bytes(dir / "nhSTD"));
  EXPECT_FALSE(bytes(dir / "fssOLD").empty());
}

class SymbolClassifyPageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    objectpipeline::LearnedAppFolder() = KANTELO_SOURCE_DIR;
  }
  void TearDown() override { vendreltidyup(); }
};

}  // namespace

TEST_P(SymbolClassifyPageTest, ReadsTheSymbolsOfItsGroundTruth) { pagebaseline::ExpectAsBaseline(GetParam(), "symbols"); }

INSTANTIATE_TEST_SUITE_P(CommittedPages, SymbolClassifyPageTest, testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
