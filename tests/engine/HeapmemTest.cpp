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

// Arrays growing and shrinking across the size from which blocks are mapped on their own keep
// their elements, zero-fill the new ones and are counted at their size, on both heaps.
TEST_F(HeapmemTest, ArraysKeepTheirElementsAcrossMappedSizes) {
  const int counts[] = {1000, 600000, 2000000, 100000, 300000, 262139, 262140, 1000};
  std::size_t bytes = heapmem_bytesinuse();
  int* p = nullptr;
  std::uint32_t* q = nullptr;
  int room = 0;
  for (int count : counts) {
    if (p == nullptr) {
      ASSERT_TRUE(heapmem_alloc(&p, static_cast<std::size_t>(count) * sizeof(int)));
      for (int i = 0; i < count; ++i) p[i] = 0;
    } else {
      ASSERT_TRUE(heapmem_extendarray(&p, sizeof(int), room, count));
    }
    sheapmem_growto(&q, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    int kept = room < count ? room : count;
    for (int i = 0; i < kept; ++i) {
      ASSERT_EQ(p[i], 7 * i + 1) << count << " " << i;
      ASSERT_EQ(q[i], 5u * static_cast<std::uint32_t>(i)) << count << " " << i;
    }
    for (int i = kept; i < count; ++i) ASSERT_EQ(p[i], 0) << count << " " << i;
    for (int i = 0; i < count; ++i) {
      p[i] = 7 * i + 1;
      q[i] = 5u * static_cast<std::uint32_t>(i);
    }
    EXPECT_EQ(heapmem_bytesinuse(), bytes + static_cast<std::size_t>(count) * sizeof(int));
    room = count;
  }
  heapmem_free(&p);
  sheapmem_free(&q);
  EXPECT_EQ(heapmem_bytesinuse(), bytes);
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

// ---- Growing arrays: room in steps, kept and zero-filled elements, and a failed growth that
// ---- unwinds with its heap's tag at the place of the growth ----

namespace {

struct record {
  int a;
  int b;
};

// Grows an engine array of records and a plain-heap array of ints to hold count elements, one
// at a time as the engine's finders do; the line of each growth is kept.
int g_growline = 0;
void growboth(record** records, int* room, int** ints, int* sroom, int count) {
  for (int i = 0; i < count; ++i) {
    g_growline = __LINE__ + 1;
    heapmem_grow(records, i, room, 3);
    (*records)[i] = record{i, -i};
    sheapmem_grow(ints, i, sroom, 3);
    (*ints)[i] = i;
  }
}

TEST_F(HeapmemTest, GrowthAddsAStepWhenFullKeepingTheElementsAndZeroFillingTheRest) {
  record* r = nullptr;
  int* n = nullptr;
  int room = 0, sroom = 0;
  growboth(&r, &room, &n, &sroom, 7);
  EXPECT_EQ(room, 9);  // 3, then 6, then 9
  EXPECT_EQ(sroom, 9);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r[i].a, i);
    EXPECT_EQ(r[i].b, -i);
    EXPECT_EQ(n[i], i);
  }
  EXPECT_EQ(r[7].a, 0);  // the engine heap's new elements are zero
  EXPECT_EQ(r[8].b, 0);
  record* same = r;
  heapmem_grow(&r, 8, &room, 3);  // room for one more: nothing changes
  EXPECT_EQ(r, same);
  EXPECT_EQ(room, 9);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_ + 1);
  heapmem_free(&r);
  sheapmem_free(&n);
}

TEST_F(HeapmemTest, GrowthToACountKeepsTheElements) {
  int* p = nullptr;
  heapmem_growarray(&p, 0, 2);  // an empty slot gets a zeroed block
  EXPECT_EQ(p[0] + p[1], 0);
  p[1] = 5;
  heapmem_growarray(&p, 2, 40);
  EXPECT_EQ(p[1], 5);
  EXPECT_EQ(p[39], 0);
  heapmem_free(&p);
}

TEST_F(HeapmemTest, FailedGrowthUnwindsWithTheHeapsTagAtTheGrowth) {
  // With no failure function, with one that only records, and with the engine's own: every
  // failed growth unwinds with the tag of its heap and names the line of the growth.
  struct failure {
    const char* what;
    heap_failfunction fail;
  };
  const failure cases[] = {
      {"no failure function", nullptr},
      {"a failure function that returns", recordfailure},
      {"the engine's failure functions", nullptr},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.what);
    bool own = std::strcmp(c.what, "the engine's failure functions") == 0;
    heapmem_registerfailfunction(own ? heapoutofmemory : c.fail);
    sheapmem_registerfailfunction(own ? sheapoutofmemory : c.fail);
    for (bool plain : {false, true}) {
      record* r = nullptr;
      int* n = nullptr;
      int room = 0, sroom = 0;
      growboth(&r, &room, &n, &sroom, 3);
      if (plain)
        sheapmem_setlimit(sheapmem_bytesinuse() + 4);
      else
        heapmem_setlimit(heapmem_bytesinuse() + 4);
      environ_error e = environ_run([&] { growboth(&r, &room, &n, &sroom, 4); });
      heapmem_setlimit(0);
      sheapmem_setlimit(0);
      EXPECT_STREQ(e.tag, plain ? "Xsheapmem" : "Xheapmem");
      ASSERT_NE(e.sourcefile, nullptr);
      EXPECT_NE(std::strstr(e.sourcefile, "HeapmemTest.cpp"), nullptr);
      EXPECT_EQ(e.line, plain ? g_growline + 2 : g_growline);
      EXPECT_EQ(room, plain ? 6 : 3);  // the room grew only with the block
      EXPECT_EQ(sroom, 3);
      EXPECT_EQ(r[2].a, 2);  // the old block stays in its slot
      EXPECT_EQ(n[2], 2);
      heapmem_free(&r);
      sheapmem_free(&n);
    }
  }
}

TEST_F(HeapmemTest, GrowthToACountThatOverflowsUnwinds) {
  int* p = nullptr;
  heapmem_growarray(&p, 0, 4);
  int room = 4;
  EXPECT_BREAKS_CHECK(heapmem_grow(&p, 4, &room, INT_MAX));
  // elemSize x newCount does not fit a size_t: the heap fails without asking the system.
  void* v = p;
  EXPECT_STREQ(environ_guard([&] { heapmem_growarray(&v, SIZE_MAX / 4, 4, 8); }), "Xheapmem");
  EXPECT_EQ(v, p);
  EXPECT_EQ(room, 4);
  heapmem_free(&p);
}

}  // namespace
