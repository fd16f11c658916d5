/*
 * Checks blocks held through an anchor, a pointer variable whose address is passed to each call,
 * so that a call can set it or clear it to null. Blocks with a known byte pattern are grown,
 * shrunk, opened in the middle and handed over, then compared by size and content. The same
 * hand-over is checked for Memory Manager handles, and a pair of cached names is checked for
 * release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/memory/MacMemory.h"
#include "platform/Mem.h"

namespace {

// Each byte holds its own index (modulo 256), so a shifted or lost byte shows up in a comparison.
// The caller frees the block.
void* FilledBlock(long size) {
  void* anchor = nullptr;
  EXPECT_TRUE(Mem_Alloc(&anchor, size));
  for (long i = 0; i < size; ++i) static_cast<unsigned char*>(anchor)[i] = static_cast<unsigned char>(i);
  return anchor;
}

TEST(MemBlocks, EmptyAnchors) {
  void* anchor = nullptr;
  EXPECT_EQ(Mem_Size(&anchor), 0);
  Mem_Free(&anchor);
  EXPECT_EQ(anchor, nullptr);
  EXPECT_FALSE(Mem_Extend(&anchor, 10));

  // A null source must leave the destination untouched; the made-up address is only compared,
  // never dereferenced.
  void* destination = reinterpret_cast<void*>(0x1234);
  Mem_MoveAnchor(&anchor, &destination);
  EXPECT_EQ(destination, reinterpret_cast<void*>(0x1234));
  EXPECT_TRUE(Mem_CheckHeap());
}

TEST(MemBlocks, ExtendKeepsTheAddressAndTheContent) {
  void* anchor = FilledBlock(100);
  void* before = anchor;
  EXPECT_TRUE(Mem_Extend(&anchor, 1 << 20));
  EXPECT_EQ(anchor, before);
  EXPECT_EQ(Mem_Size(&anchor), 100 + (1 << 20));
  EXPECT_EQ(static_cast<unsigned char*>(anchor)[99], 99);
  // Mem_Extend takes a change in size, Mem_ReAlloc the new total: 100 + 1048576 - 1048576 - 60
  // leaves 40, then 64 is set outright.
  EXPECT_TRUE(Mem_Extend(&anchor, -(1 << 20) - 60));
  EXPECT_EQ(Mem_Size(&anchor), 40);
  EXPECT_TRUE(Mem_ReAlloc(&anchor, 64));
  EXPECT_EQ(Mem_Size(&anchor), 64);
  EXPECT_EQ(static_cast<unsigned char*>(anchor)[39], 39);
  // Growth beyond what the block can reach in place fails and leaves it as it was.
  EXPECT_FALSE(Mem_Extend(&anchor, long(1) << 45));
  EXPECT_EQ(Mem_Size(&anchor), 64);
  EXPECT_EQ(anchor, before);
  Mem_Free(&anchor);
  EXPECT_EQ(anchor, nullptr);
}

TEST(MemBlocks, MidExtendOpensAGap) {
  void* anchor = FilledBlock(10);
  // Bytes 4 and 5 become the gap. Their content is not checked, only that the old bytes 4 to 9 now
  // start at offset 6.
  ASSERT_TRUE(Mem_MidExtend(&anchor, 4, 2));
  ASSERT_EQ(Mem_Size(&anchor), 12);
  auto* b = static_cast<unsigned char*>(anchor);
  const unsigned char head[] = {0, 1, 2, 3};
  const unsigned char tail[] = {4, 5, 6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(b, head, 4), 0);
  EXPECT_EQ(std::memcmp(b + 6, tail, 6), 0);
  Mem_Free(&anchor);

  // At or past the end the block only grows.
  for (long at : {10L, 25L}) {
    anchor = FilledBlock(10);
    ASSERT_TRUE(Mem_MidExtend(&anchor, at, 3));
    EXPECT_EQ(Mem_Size(&anchor), 13);
    EXPECT_EQ(static_cast<unsigned char*>(anchor)[9], 9);
    Mem_Free(&anchor);
  }

  // A negative amount closes the bytes just below the position.
  anchor = FilledBlock(10);
  // Position 6 with -2 removes bytes 4 and 5, so 6 to 9 move down behind 3.
  ASSERT_TRUE(Mem_MidExtend(&anchor, 6, -2));
  const unsigned char closed[] = {0, 1, 2, 3, 6, 7, 8, 9};
  EXPECT_EQ(Mem_Size(&anchor), 8);
  EXPECT_EQ(std::memcmp(anchor, closed, 8), 0);
  Mem_Free(&anchor);
}

TEST(MemBlocks, MoveAnchorHandsTheBlockOver) {
  void* from = FilledBlock(16);
  void* block = from;
  void* to = nullptr;
  Mem_MoveAnchor(&from, &to);
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(to, block);
  Mem_Free(&to);
}

TEST(MemHandles, MoveAnchorCopiesIntoALockedHandle) {
  Handle source = NewHandle(5);
  std::memcpy(*source, "notes", 5);
  Handle from = source;
  Handle to = nullptr;
  EXPECT_EQ(MemH_MoveAnchor(&from, &to), 0);
  EXPECT_EQ(from, nullptr);
  ASSERT_NE(to, nullptr);
  EXPECT_TRUE(HIsLocked(to));
  EXPECT_EQ(GetHandleSize(to), 5);
  EXPECT_EQ(std::memcmp(*to, "notes", 5), 0);
  DisposeHandle(to);

  Handle empty = nullptr;
  EXPECT_EQ(MemH_MoveAnchor(&empty, &to), 0);
  EXPECT_EQ(MemH_MoveAnchor(nullptr, &to), 0);
}

TEST(MemInstrumentNames, DeleteNamesFreesBoth) {
  CCachedInstrumentName names;
  names.m_FullName = new char16_t[8]();
  names.m_Abbreviation = new char16_t[4]();
  names.DeleteNames();
  EXPECT_EQ(names.m_FullName, nullptr);
  EXPECT_EQ(names.m_Abbreviation, nullptr);
  names.m_FullName = new char16_t[3]();  // freed by the destructor (the sanitizer build checks)
}

}  // namespace
