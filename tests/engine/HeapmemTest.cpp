// The engine heap and the plain heap: slots, sizes, array extension, failure functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/exptniff.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/sheapmem.h"
#include "EngineTest.h"

namespace {

void** g_failslot = nullptr;
std::size_t g_failsize = 0;
int g_failcalls = 0;

void recordfailure(void** slot, std::size_t size) {
  g_failslot = slot;
  g_failsize = size;
  ++g_failcalls;
}

class HeapmemTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_failcalls = 0;
  }
};

TEST_F(HeapmemTest, SizeZeroGivesAOneByteBlock) {
  std::size_t before = heapmem_bytesinuse();
  char* p = nullptr;
  ASSERT_TRUE(heapmem_alloc(&p, 0));
  ASSERT_NE(p, nullptr);
  p[0] = 'x';
  EXPECT_EQ(heapmem_bytesinuse(), before + 1);
  heapmem_free(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(heapmem_bytesinuse(), before);
}

TEST_F(HeapmemTest, AllocIntoAFullSlotIsABrokenCheck) {
  int* p = nullptr;
  ASSERT_TRUE(heapmem_alloc(&p, 4));
  int* kept = p;
  EXPECT_BREAKS_CHECK(heapmem_alloc(&p, 4));
  EXPECT_EQ(p, kept);
  EXPECT_BREAKS_CHECK(heapmem_zalloc(&p, 4));
  heapmem_free(&p);
}

TEST_F(HeapmemTest, ZallocZeroFills) {
  unsigned char* p = nullptr;
  ASSERT_TRUE(heapmem_zalloc(&p, 1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
  heapmem_free(&p);
}

TEST_F(HeapmemTest, BlocksAreAlignedForAnyType) {
  double* d = nullptr;
  long long* l = nullptr;
  ASSERT_TRUE(heapmem_alloc(&d, 3));
  ASSERT_TRUE(heapmem_alloc(&l, 24));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(l) % alignof(std::max_align_t), 0u);
  heapmem_free(&d);
  heapmem_free(&l);
}

TEST_F(HeapmemTest, ExtendArrayShrinksKeepingTheFirstElements) {
  int* p = nullptr;
  ASSERT_TRUE(heapmem_alloc(&p, 10 * sizeof(int)));
  for (int i = 0; i < 10; ++i) p[i] = 100 + i;
  ASSERT_TRUE(heapmem_extendarray(&p, sizeof(int), 10, 4));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 100 + i);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_ + 1);
  heapmem_free(&p);
}

TEST_F(HeapmemTest, ExtendArrayGrowsZeroFillingTheNewElements) {
  int* p = nullptr;
  ASSERT_TRUE(heapmem_alloc(&p, 4 * sizeof(int)));
  for (int i = 0; i < 4; ++i) p[i] = -1 - i;
  ASSERT_TRUE(heapmem_extendarray(&p, sizeof(int), 4, 10));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], -1 - i);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(p[i], 0) << i;
  heapmem_free(&p);
}

TEST_F(HeapmemTest, ExtendArrayNeedsAFullSlotAndCounts) {
  int* p = nullptr;
  EXPECT_BREAKS_CHECK(heapmem_extendarray(&p, sizeof(int), 0, 4));
  ASSERT_TRUE(heapmem_alloc(&p, 4 * sizeof(int)));
  EXPECT_BREAKS_CHECK(heapmem_extendarray(&p, sizeof(int), -1, 4));
  heapmem_free(&p);
}

TEST_F(HeapmemTest, FreeingAnEmptySlotIsAllowed) {
  int* p = nullptr;
  heapmem_free(&p);
  sheapmem_free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(HeapmemTest, FailureCallsTheFailureFunctionAndReturnsFalse) {
  heapmem_registerfailfunction(recordfailure);
  heapmem_setlimit(heapmem_bytesinuse() + 64);
  int* p = nullptr;
  EXPECT_FALSE(heapmem_alloc(&p, 65));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_failcalls, 1);
  EXPECT_EQ(g_failsize, 65u);
  EXPECT_NE(g_failslot, nullptr);
  EXPECT_TRUE(heapmem_alloc(&p, 64));  // exactly at the ceiling
  int* q = nullptr;
  EXPECT_FALSE(heapmem_zalloc(&q, 1));
  EXPECT_EQ(g_failcalls, 2);
  heapmem_free(&p);
}

TEST_F(HeapmemTest, FailureWithoutAFailureFunctionOnlyReturnsFalse) {
  heapmem_setlimit(heapmem_bytesinuse() + 8);
  sheapmem_setlimit(sheapmem_bytesinuse() + 8);
  int* p = nullptr;
  EXPECT_FALSE(heapmem_alloc(&p, 100));
  EXPECT_FALSE(sheapmem_alloc(&p, 100));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_failcalls, 0);
}

TEST_F(HeapmemTest, FailedExtensionKeepsTheOldBlock) {
  heapmem_registerfailfunction(recordfailure);
  int* p = nullptr;
  ASSERT_TRUE(heapmem_alloc(&p, 4 * sizeof(int)));
  p[3] = 77;
  heapmem_setlimit(heapmem_bytesinuse() + 8);
  EXPECT_FALSE(heapmem_extendarray(&p, sizeof(int), 4, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[3], 77);
  heapmem_free(&p);
}

TEST_F(HeapmemTest, PlainHeapDoesNotCheckTheSlot) {
  char* p = reinterpret_cast<char*>(&g_failcalls);  // any stale value
  ASSERT_TRUE(sheapmem_alloc(&p, 10, "scratch"));
  EXPECT_NE(p, reinterpret_cast<char*>(&g_failcalls));
  sheapmem_free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(HeapmemTest, PlainHeapExtendKeepsTheContents) {
  char* p = nullptr;
  ASSERT_TRUE(sheapmem_alloc(&p, 6));
  std::memcpy(p, "hello", 6);
  ASSERT_TRUE(sheapmem_extend(&p, 100000));
  EXPECT_STREQ(p, "hello");
  ASSERT_TRUE(sheapmem_extend(&p, 3));
  EXPECT_EQ(std::memcmp(p, "hel", 3), 0);
  sheapmem_free(&p);
}

TEST_F(HeapmemTest, PlainHeapExtendOfAnEmptySlotAllocates) {
  char* p = nullptr;
  ASSERT_TRUE(sheapmem_extend(&p, 12));
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_ + 1);
  sheapmem_free(&p);
}

TEST_F(HeapmemTest, PlainHeapFailureCallsItsOwnFailureFunction) {
  sheapmem_registerfailfunction(recordfailure);
  sheapmem_setlimit(sheapmem_bytesinuse() + 16);
  char* p = nullptr;
  EXPECT_FALSE(sheapmem_alloc(&p, 17));
  EXPECT_EQ(g_failcalls, 1);
  EXPECT_EQ(g_failsize, 17u);
  ASSERT_TRUE(sheapmem_alloc(&p, 16));
  EXPECT_FALSE(sheapmem_extend(&p, 17));
  EXPECT_EQ(g_failcalls, 2);
  EXPECT_NE(p, nullptr);
  sheapmem_free(&p);
}

TEST_F(HeapmemTest, NiffWriterTidyUpRunsAnyNumberOfTimes) {
  exptniff_tidyup();
  exptniff_tidyup();
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
}

}  // namespace
