// Every committed clean 300-dpi test page read by the engine, its model written as a QVX file,
// read back and written again: the same bytes, and the model read back equal to the engine's in
// every field the file holds.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/vendrel.h"
#include "QvxTest.h"
#include "VendrelEntry.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// Turns each matching page under the test data folder into one run of a parameterised test. The
// page is set up as the engine's image, its staves are found and the rest is read into thescore;
// that is written to first.qvx, read into back_, compared and written again to second.qvx. The
// engine calls depend on this order, and each is asserted so that a failure stops the run there.
std::vector<std::string> cleanpages() {
  std::vector<std::string> pages;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(KANTELO_TEST_DATA_DIR) / "pages")) {
    const std::string name = e.path().filename().string();
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the 14-character suffix.
    if (name.size() > 14 && name.substr(name.size() - 14) == "-300-clean.tif")
      pages.push_back(fs::relative(e.path(), fs::path(KANTELO_TEST_DATA_DIR) / "pages").string());
  }
  // Directory iteration has no specified order; sorting keeps the order of the test instances
  // stable.
  std::sort(pages.begin(), pages.end());
  return pages;
}

class QvxPagesTest : public EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    DeinitialiseVendrel();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    EngineTest::SetUp();
    dir_ = testenv::MakeTempFolder("qvxpages");
  }
  void TearDown() override {
    mscrptio_tidyup(&back_);
    DeinitialiseVendrel();
    EngineTest::TearDown();
  }
  fs::path dir_;
  // Zeroed, so TearDown can tidy it up even when an assertion ends the test before the read.
  MScriptScore back_{};
};

TEST_P(QvxPagesTest, ThePageWrittenReadBackAndWrittenAgainIsTheSame) {
  committedpage page;
  page.load(GetParam());
  ASSERT_EQ(InitialiseVendrel(), 0);
  ASSERT_EQ(environ_guard([&] { return onebpp_kantelobmpsetup(page.bits(), page.width, page.height, 0); }), nullptr);
  ASSERT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
  ASSERT_EQ(VendrelReadAfterStaves(0.8f, nullptr, nullptr), 0);
  ASSERT_EQ(thescore.nofpages, 1);
  ASSERT_GT(thescore.pages[0].nofsystems, 0);
  ASSERT_EQ(writeqvx(&thescore, dir_ / "first.qvx"), nullptr);
  ASSERT_EQ(readqvx(&back_, dir_ / "first.qvx"), nullptr);
  EXPECT_TRUE(samefilefields(thescore, back_));
  ASSERT_EQ(writeqvx(&back_, dir_ / "second.qvx"), nullptr);
  const std::string first = readtext(dir_ / "first.qvx");
  // Unreadable files give empty strings, which would compare equal below.
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(first, readtext(dir_ / "second.qvx"));
}

INSTANTIATE_TEST_SUITE_P(CleanPages, QvxPagesTest, ::testing::ValuesIn(cleanpages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           // Test names may not contain hyphens.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
