// The engine's environment: error tags, the error log, and how a broken internal check or an
// exhausted heap unwinds to the entry point's guard without ending the thread or leaking blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/sheapmem.h"
#include "support/TestEnv.h"
#include "EngineTest.h"

namespace {

// A small engine module of the kind every finder is: blocks in pointer slots, freed by its
// tidy-up, which may run any number of times.
int* toy_table = nullptr;
char* toy_names = nullptr;
int toy_count = 0;

void toy_tidyup() {
  heapmem_free(&toy_table);
  sheapmem_free(&toy_names);
  toy_count = 0;
}

class EnvironTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    heapmem_registerfailfunction(heapoutofmemory);
    sheapmem_registerfailfunction(sheapoutofmemory);
  }
  void TearDown() override {
    toy_tidyup();
    EngineTest::TearDown();
  }
};

TEST_F(EnvironTest, GuardHandsBackTheStepsOwnResult) {
  EXPECT_EQ(environ_guard([] { return errortag(nullptr); }), nullptr);
  EXPECT_STREQ(environ_guard([]() -> errortag { return "Xnostaves"; }), "Xnostaves");
  int ran = 0;
  EXPECT_EQ(environ_guard([&] { ++ran; }), nullptr);
  EXPECT_EQ(ran, 1);
}

TEST_F(EnvironTest, BrokenCheckUnwindsToTheGuardAndSkipsTheRestOfTheStep) {
  bool after = false;
  errortag tag = environ_guard([&] {
    KT_INSIST(1 + 1 == 3);
    after = true;
  });
  EXPECT_STREQ(tag, "Xinsist");
  EXPECT_FALSE(after);
}

TEST_F(EnvironTest, BrokenCheckCarriesWhereItFailed) {
  try {
    environ_kt_insist("findstav.cpp", 120);
    FAIL() << "environ_kt_insist returned";
  } catch (const environ_unwind& e) {
    EXPECT_STREQ(e.tag(), "Xinsist");
    EXPECT_STREQ(e.sourcefile(), "findstav.cpp");
    EXPECT_EQ(e.line(), 120);
  }
}

TEST_F(EnvironTest, BrokenCheckOnAnotherThreadLeavesThatThreadRunning) {
  errortag tag = nullptr;
  bool carriedOn = false;
  std::thread reader([&] {
    tag = environ_guard([] { environ_kt_insist(__FILE__, __LINE__); });
    carriedOn = true;  // the thread was not ended
  });
  reader.join();
  EXPECT_STREQ(tag, "Xinsist");
  EXPECT_TRUE(carriedOn);
}

TEST_F(EnvironTest, BlocksHeldWhenACheckBreaksAreFreedByTheTidyUp) {
  errortag tag = environ_guard([] {
    EXPECT_TRUE(heapmem_zalloc(&toy_table, 100 * sizeof(int)));
    EXPECT_TRUE(sheapmem_alloc(&toy_names, 64, "toynames"));
    toy_count = 100;
    KT_INSIST(toy_count < 10);
  });
  EXPECT_STREQ(tag, "Xinsist");
  EXPECT_EQ(heapmem_blocksinuse(), blocks_ + 1);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_ + 1);
  toy_tidyup();
  toy_tidyup();  // a second tidy-up finds nothing to free
  EXPECT_EQ(toy_table, nullptr);
  EXPECT_EQ(toy_names, nullptr);
  EXPECT_EQ(toy_count, 0);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
}

TEST_F(EnvironTest, ExhaustedEngineHeapUnwindsWithItsTag) {
  heapmem_setlimit(heapmem_bytesinuse() + 1000);
  bool after = false;
  int* second = nullptr;
  errortag tag = environ_guard([&] {
    EXPECT_TRUE(heapmem_alloc(&toy_table, 800));
    heapmem_alloc(&second, 800);  // passes the ceiling
    after = true;
  });
  EXPECT_STREQ(tag, "Xheapmem");
  EXPECT_FALSE(after);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(toy_table, nullptr);  // kept in its slot until the tidy-up
}

TEST_F(EnvironTest, ExhaustedPlainHeapUnwindsWithItsTag) {
  sheapmem_setlimit(sheapmem_bytesinuse() + 100);
  errortag tag = environ_guard([] {
    EXPECT_TRUE(sheapmem_alloc(&toy_names, 50));
    sheapmem_extend(&toy_names, 5000);
  });
  EXPECT_STREQ(tag, "Xsheapmem");
  EXPECT_NE(toy_names, nullptr);  // the old block stays valid in its slot
}

TEST_F(EnvironTest, AnArraySizeThatOverflowsUnwindsLikeAnExhaustedHeap) {
  // elemSize * newCount does not fit a size_t: the heap fails without asking the system.
  errortag tag = environ_guard([] {
    EXPECT_TRUE(heapmem_alloc(&toy_table, 16));
    heapmem_extendarray(&toy_table, SIZE_MAX / 4, 1, 8);
  });
  EXPECT_STREQ(tag, "Xheapmem");
  EXPECT_NE(toy_table, nullptr);  // the old block stays in its slot
}

TEST_F(EnvironTest, StandardAllocationFailureCountsAsExhaustedHeap) {
  errortag tag = environ_guard([] { throw std::bad_alloc(); });
  EXPECT_STREQ(tag, "Xheapmem");
}

TEST_F(EnvironTest, EveryTagHasTheSameCode) {
  EXPECT_EQ(tagtocode("Xnostaves"), static_cast<int>(0x80000000u));
  EXPECT_EQ(tagtocode("Xheapmem"), tagtocode("Xrdomrdat"));
}

TEST_F(EnvironTest, ErrorLogAppendsTheTagsCode) {
  auto folder = testenv::MakeTempFolder("errlog");
  std::string path = (folder / "errors.log").string();
  environ_logerror(path.c_str(), "unknown", "Xnostaves");
  environ_logerror(path.c_str(), "unknown", "Xheapmem");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "error number -2147483648\n\nerror number -2147483648\n\n");
}

TEST_F(EnvironTest, ErrorLogThatCannotBeOpenedIsIgnored) {
  auto folder = testenv::MakeTempFolder("errlog-missing");
  std::string path = (folder / "no" / "such" / "errors.log").string();
  environ_logerror(path.c_str(), "unknown", "Xnostaves");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(EnvironTest, InitRegistersTheEngineFolderAndRefusesNone) {
  auto folder = testenv::MakeTempFolder("envinit");
  std::filesystem::create_directories(folder / "Resources" / "Vendrel" / "Learned");
  getfpath_setappfolder(folder.c_str());
  bool ok = false;
  EXPECT_EQ(environ_guard([&] { ok = environ_init(getfpath_appenginefolder()); }), nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::string(getfpath_fsslearned(false)->path),
            (folder / "Resources" / "Vendrel" / "Learned" / "fssSTD").string());
  EXPECT_BREAKS_CHECK(environ_init(nullptr));
}

TEST_F(EnvironTest, LibraryCheckUnwindsToo) {
  EXPECT_BREAKS_CHECK(environ_sdk_insist());
}

}  // namespace
