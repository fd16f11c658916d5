/*
 * Checks replaceable functions that fall back to a default, the guard that restores them, and the
 * report of placeholders still in place. The hooks are globals shared by the tests, so each test
 * changes them under a HookGuard, whose destructor puts them back. The report is read both as a
 * list of names and as printed text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Hook.h"

namespace {

int Twice(int n) { return 2 * n; }

Hook<int(int)> scaleHook{HookProvider::ScoreWindow, "scaleHook", [](int n) { return n; }};
Hook<bool()> askHook{HookProvider::Shell, "askHook", [] { return false; }};
int WorkingCount() { return 7; }
// HookDefault::Working marks a default that does the real job, which keeps the hook out of the
// placeholder list even when nothing is installed.
Hook<int()> workingHook{HookProvider::PageReading, "workingHook", WorkingCount, HookDefault::Working};

// Entries have the form "provider: hook", with the provider spelled out in words.
bool Listed(const std::string& entry) {
  const std::vector<std::string> names = HooksAtPlaceholders();
  return std::find(names.begin(), names.end(), entry) != names.end();
}

TEST(HookTest, CallsGoToTheInstalledFunctionAndNullPutsTheDefaultBack) {
  HookGuard guard;
  EXPECT_EQ(scaleHook(5), 5);
  EXPECT_TRUE(scaleHook.atDefault());
  guard.set(scaleHook, Twice);
  EXPECT_EQ(scaleHook(5), 10);
  EXPECT_FALSE(scaleHook.atDefault());
  scaleHook.set(nullptr);
  EXPECT_EQ(scaleHook(5), 5);
  EXPECT_TRUE(scaleHook.atDefault());
}

TEST(HookTest, GuardPutsEveryHookBackOnEveryExit) {
  // Set twice on one hook, and left by an exception: the first function comes back.
  try {
    HookGuard guard;
    guard.set(scaleHook, Twice);
    // The guard must keep the function found before its first set; keeping the latest one would
    // bring back Twice.
    guard.set(scaleHook, [](int n) { return n * 3; });
    guard.set(askHook, [] { return true; });
    EXPECT_EQ(scaleHook(2), 6);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(scaleHook.atDefault());
  EXPECT_TRUE(askHook.atDefault());

  // Hooks installed without the guard are put back by keepAll.
  {
    HookGuard guard;
    // keepAll has to come before the direct set calls, which the guard does not see.
    guard.keepAll();
    scaleHook.set(Twice);
    askHook.set([] { return true; });
  }
  EXPECT_TRUE(scaleHook.atDefault());
  EXPECT_TRUE(askHook.atDefault());
}

TEST(HookTest, StartUpCheckListsOnlyPlaceholdersStillInPlace) {
  HookGuard guard;
  EXPECT_TRUE(Listed("score window: scaleHook"));
  EXPECT_TRUE(Listed("shell: askHook"));
  EXPECT_FALSE(Listed("page reading: workingHook"));  // a working default is not a placeholder
  guard.set(askHook, [] { return true; });
  EXPECT_FALSE(Listed("shell: askHook"));

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ReportHooksAtPlaceholders(out);
  std::rewind(out);
  std::string text;
  // `c` is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(char(c));
  std::fclose(out);
  EXPECT_NE(text.find("still at their placeholders"), std::string::npos) << text;
  EXPECT_NE(text.find("  score window: scaleHook\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("askHook"), std::string::npos) << text;
}

}  // namespace
