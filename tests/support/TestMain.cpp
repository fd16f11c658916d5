/*
 * Runs the GoogleTest tests between testenv::Install and testenv::Remove.
 */
#include <gtest/gtest.h>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testenv::Install();
  int result = RUN_ALL_TESTS();
  testenv::Remove();
  return result;
}
