/*
 * Checks the pointer and handle calls of the memory layer: sizes, contents kept across resizing,
 * and the error MemError reports after a request.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/memory/MacMemory.h"

namespace {

TEST(MacMemoryPointers, BlocksGrowAndShrinkInPlace) {
  Ptr p = NewPtr(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 10);
  std::memcpy(p, "0123456789", 10);
  SetPtrSize(p, 8 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 8 << 20);
  p[(8 << 20) - 1] = 'x';
  SetPtrSize(p, 4);
  EXPECT_EQ(GetPtrSize(p), 4);
  EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
  SetPtrSize(p, 5 << 20);  // regrown pages read as zero
  EXPECT_EQ(p[(5 << 20) - 1], 0);
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int. The refused request
  // leaves the block at its 5 MB.
  SetPtrSize(p, long(1) << 40);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetPtrSize(p), 5 << 20);
  DisposePtr(p);

  Ptr cleared = NewPtrClear(5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(cleared[i], 0);
  DisposePtr(cleared);
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);
}

TEST(MacMemoryHandles, ResizeLockAndCopy) {
  Handle h = NewHandleClear(3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 3);
  std::memcpy(*h, "abc", 3);
  SetHandleSize(h, 100000);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(std::memcmp(*h, "abc", 3), 0);

  HLock(h);
  char* fixed = *h;
  SetHandleSize(h, 50);  // shrinking a locked handle stays in place
  EXPECT_EQ(*h, fixed);
  SetHandleSize(h, 10000000);  // a locked handle cannot move to grow
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 50);
  HUnlock(h);

  // HandToHand overwrites the handle it is given with that of the new block, so it works on a
  // second variable; otherwise the original could no longer be disposed of.
  Handle copy = h;
  EXPECT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(GetHandleSize(copy), 50);
  EXPECT_EQ(std::memcmp(*copy, "abc", 3), 0);
  DisposeHandle(copy);
  DisposeHandle(h);
}

}  // namespace
