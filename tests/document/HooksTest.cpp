// The program's hooks: grouped by provider, installed per provider, safe until installed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "document/ScoreEditorHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/PageListViewHooks.h"
#include "document/PageReadingHooks.h"
#include "document/ScannedWindowHooks.h"
#include "document/PageStoreHooks.h"

namespace {

// The hooks of one provider that are still at their defaults.
std::set<std::string> AtDefault(HookProvider provider) {
  std::set<std::string> names;
  for (const HookBase* hook : RegisteredHooks()) {
    // Only names are collected, so two results can be compared as whole sets, and a failed check
    // prints the hooks that differ.
    if (hook->provider() == provider && hook->atDefault()) names.insert(hook->name());
  }
  return names;
}

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes before the installs below, so the guard is called while the hooks are still as
    // the fixture found them.
    guard_.keepAll();
    // Every hook back at its default, as in a program where no provider has started yet.
    installScoreWindowHooks({});
    installScoreEditorHooks({});
    installShellHooks({});
    installPageListViewHooks({});
    installScannedWindowHooks({});
    installPageReadingHooks({});
    installPageStoreHooks({});
  }
  HookGuard guard_;
};

TEST_F(HooksTest, EveryHookHasOneNameAndItsProvider) {
  std::map<HookProvider, int> perProvider;
  std::set<std::string> names;
  for (const HookBase* hook : RegisteredHooks()) {
    // One set serves all providers, so a name used by two different providers fails here as well;
    // `second` is false when the name was already in the set.
    EXPECT_TRUE(names.insert(hook->name()).second) << hook->name() << " is registered twice";
    ++perProvider[hook->provider()];
  }
  // The eight counts add up to 85, the figure the last check starts from; with five taken off, it
  // expects 80 listed entries. A new hook changes its provider's count and that total. A provider
  // with no hooks reads as 0 here, because `operator[]` creates the missing entry.
  EXPECT_EQ(perProvider[HookProvider::ScoreWindow], 28);
  EXPECT_EQ(perProvider[HookProvider::ScoreEditor], 6);
  EXPECT_EQ(perProvider[HookProvider::Shell], 8);
  EXPECT_EQ(perProvider[HookProvider::PageListView], 14);
  EXPECT_EQ(perProvider[HookProvider::ScannedWindow], 11);
  EXPECT_EQ(perProvider[HookProvider::PageReading], 9);
  EXPECT_EQ(perProvider[HookProvider::PageStore], 8);
  EXPECT_EQ(perProvider[HookProvider::Dialogs], 1);
  // Until the providers start, every placeholder is listed by the start-up check.
  EXPECT_EQ(HooksAtPlaceholders().size(), 85u - 5u);
}

TEST_F(HooksTest, InstallingAProviderReplacesItsHooksOnly) {
  ShellHooks shell;
  shell.scoreHasUnsavedChanges = [] { return false; };
  shell.FileSave = [](int) { return true; };
  shell.FileSaveAs = [](int) { return true; };
  shell.DeleteScore = [](int, bool) { return true; };
  shell.makeBackup = [](bool, bool) {};
  shell.setExportDefaultNames = [](const char16_t*) {};
  shell.setSaveFormatScoreFile = [] {};
  shell.copyFilenameOnlyTo = [](char16_t* destination, const char16_t*) { destination[0] = 0; };
  const std::set<std::string> windowBefore = AtDefault(HookProvider::ScoreWindow);
  installShellHooks(shell);
  // The set is empty only if every shell hook was replaced, so the table above has to fill all
  // eight entries; a ninth shell hook left null would show up here by name.
  EXPECT_EQ(AtDefault(HookProvider::Shell), std::set<std::string>{});
  EXPECT_EQ(AtDefault(HookProvider::ScoreWindow), windowBefore);
  // The placeholder answers false to this same call, so true shows that the call reaches the
  // installed function.
  EXPECT_TRUE(DeleteScore(-1, true));
  // `rfind` with position 0 tests only the start of the text: it gives 0 for an entry that begins
  // with the prefix and `npos` otherwise.
  for (const std::string& listed : HooksAtPlaceholders()) EXPECT_NE(listed.rfind("shell: ", 0), 0u) << listed;

  // A null entry keeps the default.
  ShellHooks some;
  some.FileSave = [](int) { return true; };
  installShellHooks(some);
  // `DeleteScore` was installed by the first table, so this shows that a null entry also puts the
  // default back over an earlier installation.
  EXPECT_EQ(AtDefault(HookProvider::Shell).count("DeleteScore"), 1u);
  EXPECT_EQ(AtDefault(HookProvider::Shell).count("FileSave"), 0u);
}

// Placeholders that stand for a question to the user or a deletion answer the safe way.
TEST_F(HooksTest, PlaceholdersAnswerTheSafeWay) {
  // The text starts non-empty so that the last check can tell that the placeholder cleared it.
  char16_t name[8] = u"x";
  int page = -1;
  // The hooks are called while this array is being initialised, before the loop compares anything.
  // Only the first row expects true: reporting unsaved changes makes opening another score ask
  // first.
  const struct {
    const char* what;
    bool answer;
    bool safe;
  } cases[] = {
      {"scoreHasUnsavedChanges: there are unsaved changes", scoreHasUnsavedChanges(), true},
      {"DeleteScore: refused", DeleteScore(-1, true), false},
      {"DeleteScore with a question: refused", DeleteScore(511, false), false},
      {"FileSave: not saved", FileSave(0), false},
      {"FileSaveAs: not saved", FileSaveAs(0), false},
      {"IsTempManscrpt: no temporary file to delete", IsTempManscrpt(nullptr), false},
      {"RescanReplacesPage: nothing overwritten", RescanReplacesPage(&page), false},
      {"GetCurrentFilenameFromScans: none", GetCurrentFilenameFromScans(name), false},
      {"LoadPDF: nothing imported", LoadPDF(u"D:a.pdf"), false},
      {"PreProcessImage: not prepared", PreProcessImage(2, false), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.safe) << c.what;
  EXPECT_EQ(name[0], 0);
}

}  // namespace
