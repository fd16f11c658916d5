/*
 * Exercises the host's resource lookup and its replaceable alert presenter. The fixture tests
 * write a tab-separated catalogue, or files under rsrc, into a temporary folder, point the host at
 * it and read back through MessageText or GetResourceBytes. The resources folder and the presenter
 * are process-wide settings, so the tests put them back: teardown passes an empty path, and the
 * alert test ends with a null presenter.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/alerts/HostAlerts.h"
#include "host/resources/HostResources.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

class HostResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testenv::MakeTempFolder("resources");
    host::SetResourcesFolder(folder_);
  }
  void TearDown() override { host::SetResourcesFolder({}); }

  void WriteCatalogue(const std::string& text) {
    std::ofstream(folder_ / "Messages.txt", std::ios::binary) << text;
    host::SetResourcesFolder(folder_);  // forget what was read before
  }

  fs::path folder_;
};

TEST_F(HostResourcesTest, CatalogueLinesAndEscapes) {
  // Lines whose key is not a whole number are skipped, so x12 must not turn up as 12.
  WriteCatalogue(
      "# comment line\n"
      "640\tThe page could not be read.\r\n"
      "641\tTwo\\nlines with a \\\\ and a\\ttab\n"
      "x12\tnot a number\n"
      "\tno number\n"
      "642\t\n"
      "-3\tnegative\n");
  std::string text;
  ASSERT_TRUE(host::MessageText(640, text));
  EXPECT_EQ(text, "The page could not be read.");
  ASSERT_TRUE(host::MessageText(641, text));
  EXPECT_EQ(text, "Two\nlines with a \\ and a\ttab");
  // An empty text is still an entry: the call succeeds, unlike for an absent number.
  ASSERT_TRUE(host::MessageText(642, text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(host::MessageText(-3, text));
  EXPECT_FALSE(host::MessageText(12, text));
  EXPECT_FALSE(host::MessageText(9999, text));
}

TEST_F(HostResourcesTest, StringResourcesAreLengthPrefixedAndCutAtACharacter) {
  // 254 letters and a two-byte character make 256 bytes, one more than a length byte can count.
  // The whole character is dropped, which leaves length 254 and 255 bytes with the prefix.
  std::string longText(254, 'a');
  longText += "\xC3\xA9";  // an e-acute that would straddle byte 255
  WriteCatalogue("1\tNote \xE2\x99\xA9 here\n2\t" + longText + "\n");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("STR "), 1, bytes));
  ASSERT_EQ(bytes[0], 13);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.end()), "Note \xE2\x99\xA9 here");
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("STR "), 2, bytes));
  EXPECT_EQ(bytes[0], 254);
  EXPECT_EQ(bytes.size(), 255u);
  EXPECT_FALSE(host::GetResourceBytes(FOUR_CHAR_CODE("STR "), 3, bytes));
}

TEST_F(HostResourcesTest, OtherTypesComeFromFilesByTypeAndNumber) {
  fs::create_directories(folder_ / "rsrc" / "PICT");
  // The explicit length is needed because the data starts with a zero byte, where a C string would
  // end.
  std::ofstream(folder_ / "rsrc" / "PICT" / "128", std::ios::binary) << std::string("\x00\x01\x02", 3);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("PICT"), 128, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_FALSE(host::GetResourceBytes(FOUR_CHAR_CODE("PICT"), 129, bytes));
}

TEST(HostResources, TheProgramsOwnCatalogueSitsBesideIt) {
  EXPECT_EQ(host::ResourcesFolder(), host::ApplicationFolder() / "Resources");
  EXPECT_TRUE(fs::exists(host::ResourcesFolder() / "Messages.txt"));
}

std::u16string g_lastAlert;
int RecordingPresenter(host::AlertKind, int alertId, const std::u16string& text, int buttons) {
  g_lastAlert = text;
  // The text presenter answers 1 to this same alert, so a 2 proves that this function was asked.
  return alertId == 130 && buttons == 2 ? 2 : 1;
}

TEST(HostAlerts, PresenterCanBeReplacedAndRestored) {
  EXPECT_EQ(host::RunAlert(host::AlertKind::Stop, 132, u"plain", 1), 1);  // text presenter
  host::SetAlertPresenter(RecordingPresenter);
  EXPECT_EQ(host::RunAlert(host::AlertKind::Caution, 130, u"Save changes?", 2), 2);
  EXPECT_EQ(g_lastAlert, u"Save changes?");
  host::SetAlertPresenter(nullptr);
  EXPECT_EQ(host::RunAlert(host::AlertKind::Caution, 130, u"again", 2), 1);
  EXPECT_EQ(g_lastAlert, u"Save changes?");
}

}  // namespace
