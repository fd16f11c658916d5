// The text-types dialog: a check box per text type on the preferences' working copy, the
// languages whose data is installed in the pop-up (sorted, none when nothing is installed), and
// the web page about languages.
#include <gtest/gtest.h>

#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembly/TextTypes.h"
#include "dialogs/DialogFrame.h"
#include "host/controls/ControlWidget.h"
#include "dialogs/PreferencesDlg.h"
#include "dialogs/TextTypesDlg.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The last address handed to the web page hook; SetUp empties it, so a match shows that the
// running test opened the page.
std::u16string g_opened;

class TextTypesDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    g_opened.clear();
    // Records the address instead of opening a page.
    hooks_.set(OpenWebPageHook, [](const char16_t* url) { g_opened = url; });
    // Both languages are globals that outlive a test, so they are reset before and after each one.
    Language = instLang = 0;
  }
  void TearDown() override {
    // Tests may end with the dialog open; it is closed here while the resources it was opened with
    // are still in place.
    if (texttypesDlg) TexttypesDlgOK(nullptr);
    dialogtest::UseProgramResources();
    Language = instLang = 0;
  }
  // A resources folder with the program's messages and layouts and the language data of `langs`.
  void UseLanguages(const std::vector<std::string>& langs) {
    // Messages and layouts are links to the source tree, so only the set of languages differs from
    // the real resources. The data files hold a single letter: these tests need them to exist, not
    // to be readable as language data.
    const fs::path root = testenv::MakeTempFolder("langs");
    const fs::path real = fs::path(KANTELO_SOURCE_DIR) / "Resources";
    fs::create_directory_symlink(real / "rsrc", root / "rsrc");
    fs::create_symlink(real / "Messages.txt", root / "Messages.txt");
    for (const std::string& lang : langs) {
      fs::create_directories(root / "Vendrel" / "Langs" / lang);
      std::ofstream(root / "Vendrel" / "Langs" / lang / "langdata.txt") << "x";
    }
    host::SetResourcesFolder(root);
  }
  // Looked up anew on each call, so it needs an open dialog.
  static ControlRef Popup() { return GetDlgItem(texttypesDlg, 20); }
  HookGuard hooks_;
};

TEST_F(TextTypesDlgTest, EachTextTypeHasItsCheckBoxOnTheWorkingCopy) {
  // Indexed by text type; 0 marks a type without a check box (4, 10, 11 and 14). Items don't
  // follow type order throughout: type 6 has item 9 and type 7 has item 8.
  const int items[16] = {3, 4, 5, 6, 0, 7, 9, 8, 12, 18, 0, 0, 10, 11, 0, 19};
  for (int type = 0; type < 16; ++type) EXPECT_EQ(TextTypeItem(type), items[type]) << type;
  // Turns on types 0, 3, 6, 9, 12 and 15, so a box tied to the wrong type is likely to show the
  // wrong state.
  for (int type = 0; type < 16; ++type) ReadTextTypeT[type] = uint8_t(type % 3 == 0);
  dlg::OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, nullptr);
  EXPECT_EQ(host::DialogResourceNumber(texttypesDlg), kTextTypesDialog);
  for (int type = 0; type < 16; ++type) {
    if (items[type] == 0) continue;
    EXPECT_EQ(IsDlgButtonChecked(texttypesDlg, items[type]), type % 3 == 0) << type;
  }
  // Type 8 starts off, since 8 % 3 is 2. Pressing its box twice must bring back all 16 entries,
  // which also shows that no other type was touched.
  uint8_t before[16];
  std::copy(ReadTextTypeT, ReadTextTypeT + 16, before);
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 12));  // type 8
  EXPECT_EQ(ReadTextTypeT[8], 1);
  EXPECT_TRUE(IsDlgButtonChecked(texttypesDlg, 12));
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 12));
  EXPECT_TRUE(std::equal(before, before + 16, ReadTextTypeT));
  // Type 15 starts on, so one press clears it; the array changes at once, before OK.
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 19));  // type 15
  EXPECT_EQ(ReadTextTypeT[15], 0);
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 1));
  EXPECT_EQ(texttypesDlg, nullptr);
}

// The pop-up's value is a position counted from 1 in the language order, not a language number.
// With the order 0, 1, 4, language 4 shows as value 3, and choosing value 2 sets language 1.
TEST_F(TextTypesDlgTest, OffersTheInstalledLanguagesSortedAndSetsBothLanguages) {
  UseLanguages({"Italian", "German", "English"});
  Language = 4;
  dlg::OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, nullptr);
  EXPECT_EQ(TextTypesLanguageOrder(), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(GetControl32BitMaximum(Popup()), 3);
  EXPECT_EQ(GetControl32BitValue(Popup()), 3);
  // The pop-up shows the names its menu was filled with.
  auto* combo = qobject_cast<QComboBox*>(host::ControlWidget(Popup()));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0).toStdString(), "English");
  EXPECT_EQ(combo->itemText(2).toStdString(), "Italian");
  // Qt counts entries from 0, so the control's value 3 is index 2 here.
  EXPECT_EQ(combo->currentIndex(), 2);
  ASSERT_TRUE(host::ChooseDialogValue(texttypesDlg, 20, 2));
  EXPECT_EQ(Language, 1);
  EXPECT_EQ(instLang, 1);
}

// Language 4 is set although its data is absent, and it must survive both opening the dialog and
// using its controls.
TEST_F(TextTypesDlgTest, WithNoLanguageInstalledThePopupIsEmptyAndChangesNothing) {
  UseLanguages({});
  Language = instLang = 4;
  dlg::OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, nullptr);
  EXPECT_TRUE(TextTypesLanguageOrder().empty());
  // The result isn't checked, as an empty pop-up has no entry to choose; what matters is that
  // neither language changes.
  host::ChooseDialogValue(texttypesDlg, 20, 1);
  host::PressDialogItem(texttypesDlg, 23);
  EXPECT_EQ(Language, 4);
  EXPECT_EQ(instLang, 4);
}

// Runs on the program's own resources from SetUp, without UseLanguages, so it depends on which
// language data the source tree holds: language 0 alone.
TEST_F(TextTypesDlgTest, TheCommittedLanguageDataOffersEnglish) {
  dlg::OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, nullptr);
  EXPECT_EQ(TextTypesLanguageOrder(), (std::vector<int>{0}));
  EXPECT_EQ(g_DRSLanguageAvailable[0], 1);
  ASSERT_TRUE(host::PressDialogItem(texttypesDlg, 22));
  EXPECT_EQ(g_opened, u"https://www.orvenda.example/kantelo/languages");
}

}  // namespace
