// Shared set-up of the score editor's object dialog tests: the program's resources and a read
// score (tests/data/document/read/) installed as the open score, one page shown with its page
// data and drawn blind, so that each dialog's OK commits through the editor's own operations.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/EditorCommandHooks.h"
#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "editor/EditorFixture.h"
#include "pages/PageData.h"
#include "pages/PageStoreProvider.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace dialogtest {

class EditorDialogTest : public editortest::EditorPage {
 protected:
  using Bytes = std::vector<uint8_t>;

  void SetUp() override {
    EditorPage::SetUp();
    // The page store as start-up connects it (put back with every other hook afterwards).
    ProvidePageStoreHooks();
    dialogtest::UseProgramResources();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    Kbd_SetKeySource([](int) { return false; });
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
    textEditOpened_ = 0;
    hooks_.set(OpenTextEditDlg, [] { ++textEditOpened_; });
    placeobject = g_PastingObject = g_QuickEdit = false;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    placeobject = g_PastingObject = g_QuickEdit = false;
    EditorPage::TearDown();
  }

  // Loads the committed read score `name` and shows page `page`.
  void LoadRead(const std::string& name, int page = 1) {
    const std::string file = std::string(KANTELO_TEST_DATA_DIR) + "/document/read/" + name + ".opt";
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(noErr, Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer));
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
    Show(page);
  }
  void Show(int page) {
    CurrentPage = page;
    openScan.nObjectRects = 0;
    loadPageData(false, false, nullptr, nullptr);
    editorpages::DrawPageBlind(page);
  }
  // Selects row `row` as the edit position.
  static void Select(int row) {
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
  }
  static Bytes RowBytes(int row) {
    const uint8_t* o = ObjectOf(row);
    return Bytes(o, o + getnumbytes(o));
  }
  // Every stave channel's bytes.
  Bytes AllChannels() const {
    Bytes all;
    for (int c = 0; c < Channels(); ++c) {
      const Bytes b = Channel(c);
      all.insert(all.end(), b.begin(), b.end());
      all.push_back(0xEE);
    }
    return all;
  }

  static inline int textEditOpened_ = 0;
};

}  // namespace dialogtest
