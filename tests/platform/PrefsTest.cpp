/*
 * Checks that preference values keep their type and text from one run to the next, and pins down
 * the tab-separated file that holds them. SetUp gives each test an empty configuration folder.
 * Prefs_Forget stands for a restart: it drops the values held in memory, so the next read has to
 * come from the file. Store plants a file written by hand and is followed by Prefs_Forget, or
 * values already loaded would hide the new text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Prefs.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test has a configuration folder of its own and starts as a new run of the program.
class Prefs : public testing::Test {
 protected:
  // The folder is set before Prefs_Forget and OpenOMKey, so that whatever is loaded next comes
  // from this test's folder and not from the one before.
  void SetUp() override {
    config_ = testenv::MakeTempFolder("prefs");
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    Prefs_Forget();
    OpenOMKey(u"General settings", 0);
  }
  void TearDown() override { Prefs_Forget(); }

  // Spelled out here rather than taken from Prefs_FilePath, so that it can serve to check that
  // function.
  fs::path File() const { return config_ / "Orvenda" / "Kantelo.prefs"; }

  // Writes the preferences file as another run would have left it.
  void Store(const std::string& text) {
    fs::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary) << text;
  }

  fs::path config_;
};

TEST_F(Prefs, ValuesWrittenInOneRunAreReadInTheNext) {
  EXPECT_EQ(Prefs_FilePath(), File().string());
  SetRegString(nullptr, u"Auto rotate", u"False", true);
  SetRegInt(nullptr, u"Scanner resolution", 600, true);
  // The lowest value has no positive counterpart in 32 bits, so reading the digits first and
  // negating afterwards would overflow.
  SetRegInt(nullptr, u"Lowest", INT32_MIN, true);
  SetRegString(nullptr, u"Open folder", u":home:anna:Noten \u266B", true);
  // A tab separates fields, a newline ends a line and a backslash starts an escape, so the name
  // and the value both have to be escaped to come back whole.
  SetRegString(nullptr, u"Odd\ttext", u"back\\slash\nnew line\r\ttab", true);
  ASSERT_TRUE(fs::exists(File()));

  Prefs_Forget();  // a new run
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Auto rotate", u"True", true)), u"False");
  EXPECT_EQ(ReadRegInt(nullptr, u"Scanner resolution", 300, true), 600);
  EXPECT_EQ(ReadRegInt(nullptr, u"Lowest", 0, true), INT32_MIN);
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Open folder", u"", true)), u":home:anna:Noten \u266B");
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Odd\ttext", u"", true)), u"back\\slash\nnew line\r\ttab");
}

TEST_F(Prefs, KeysAreTheValueNameAndAFullStop) {
  SetRegString(nullptr, u"Auto rotate", u"True", true);
  SetRegInt(nullptr, u"Instrument language", 2, false);
  // After the first line, each line holds the type letter, the key and the value with tabs between
  // them. The last argument, true in one call and false in the other, makes no difference to what
  // is stored.
  EXPECT_EQ(Contents(File()),
            "Kantelo preferences 1\n"
            "s\tAuto rotate.\tTrue\n"
            "i\tInstrument language.\t2\n");
  // A file written by hand under the same keys is read the same way.
  Store("Kantelo preferences 1\ns\tSplash screen.\tFalse\ni\tScanner pixel type.\t-4\n");
  Prefs_Forget();
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Splash screen", u"True", true)), u"False");
  EXPECT_EQ(ReadRegInt(nullptr, u"Scanner pixel type", 1, true), -4);
  EXPECT_EQ(ReadRegInt(nullptr, u"Splash screen.", 1, true), 1);  // its key would be "Splash screen.."
}

TEST_F(Prefs, MissingValuesAndAMissingFileGiveTheDefaults) {
  const char16_t* fallback = u"True";
  // Both sides are pointers, so this checks that the caller's own default comes back and not a
  // copy of it.
  EXPECT_EQ(ReadRegString(nullptr, u"Quick Prefs", fallback, true), fallback);
  EXPECT_EQ(ReadRegInt(nullptr, u"Scanning interface", 2, true), 2);
  EXPECT_FALSE(fs::exists(File()));  // reading writes nothing
}

TEST_F(Prefs, ADamagedFileGivesTheDefaults) {
  const std::string damaged[] = {
      std::string("\x89PNG\r\n\x1a\n\0\0\0", 11),
      "s\tAuto rotate.\tFalse\n",  // no first line: not our file
      "Kantelo preferences 2\ns\tAuto rotate.\tFalse\n",
  };
  for (const std::string& text : damaged) {
    Store(text);
    Prefs_Forget();
    EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Auto rotate", u"True", true)), u"True");
  }
  // Lines that do not parse are passed over; the good ones still count.
  Store("Kantelo preferences 1\n"
        "i\tScanner resolution.\t12abc\n"
        "i\tBig.\t99999999999\n"
        "s\tBroken escape.\tend\\\n"
        "s\tBad bytes.\t\xff\xfe\n"
        "x\tUnknown type.\t1\n"
        "s\tToo\tmany.\tfields\n"
        "s\tAuto rotate.\tFalse\n"
        "truncated li");
  Prefs_Forget();
  // A number must fill its whole field, so "12abc" is not read as 12. 99999999999 is beyond the
  // 32-bit limit of 2147483647, and gives the default rather than a cut-off value.
  EXPECT_EQ(ReadRegInt(nullptr, u"Scanner resolution", 300, true), 300);
  EXPECT_EQ(ReadRegInt(nullptr, u"Big", 7, true), 7);
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Broken escape", u"d", true)), u"d");
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Bad bytes", u"d", true)), u"d");
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Auto rotate", u"True", true)), u"False");
  // Setting a value writes a clean file again.
  SetRegInt(nullptr, u"Scanner resolution", 400, true);
  // rfind with position 0 matches only at the very start, so this asks whether the file begins
  // with the right first line.
  EXPECT_EQ(Contents(File()).rfind("Kantelo preferences 1\n", 0), 0u);
  EXPECT_EQ(Contents(File()).find("12abc"), std::string::npos);
}

TEST_F(Prefs, EachTypeIsReadOnlyByItsOwnCall) {
  SetRegInt(nullptr, u"Number", 5, true);
  SetRegString(nullptr, u"Text", u"5", true);
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Number", u"none", true)), u"none");
  EXPECT_EQ(ReadRegInt(nullptr, u"Text", -1, true), -1);
  SetRegString(nullptr, u"Number", u"now text", true);  // a new value replaces the old type
  EXPECT_EQ(ReadRegInt(nullptr, u"Number", -1, true), -1);
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Number", u"", true)), u"now text");
}

TEST_F(Prefs, StringResultsShareOneBufferOfAtMost511Units) {
  SetRegString(nullptr, u"First", u"one", true);
  SetRegString(nullptr, u"Second", u"two", true);
  const char16_t* first = ReadRegString(nullptr, u"First", u"", true);
  const char16_t* second = ReadRegString(nullptr, u"Second", u"", true);
  // The addresses are equal, so the second read has overwritten the first result; a caller who
  // needs both must copy in between.
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(first), u"two");

  SetRegString(nullptr, u"Long", std::u16string(700, u'w').c_str(), true);
  Prefs_Forget();
  EXPECT_EQ(std::u16string(ReadRegString(nullptr, u"Long", u"", true)), std::u16string(511, u'w'));
}

TEST_F(Prefs, WritingLeavesOnlyTheWholeFileBehind) {
  for (int i = 0; i < 20; i++) SetRegInt(nullptr, u"Counter", i, true);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(File().parent_path())) {
    (void)entry;
    files++;
  }
  // Twenty writes leave one file in the folder, so no temporary file stays behind after a write.
  EXPECT_EQ(files, 1);
  Prefs_Forget();
  EXPECT_EQ(ReadRegInt(nullptr, u"Counter", -1, true), 19);
}

TEST_F(Prefs, AFileThatCannotBeWrittenKeepsTheValuesForThisRun) {
  // A file stands where the preferences folder belongs, so nothing can be written.
  std::ofstream(config_ / "Orvenda") << "in the way";
  // The failed write is not reported here; the value is held in memory and so is lost at the next
  // Prefs_Forget.
  SetRegInt(nullptr, u"Kept", 2, true);
  EXPECT_EQ(ReadRegInt(nullptr, u"Kept", 0, true), 2);
  EXPECT_EQ(Contents(config_ / "Orvenda"), "in the way");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(config_)) {
    (void)entry;
    files++;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(Prefs, BinaryValuesAreNotKeptAndOpenOMKeyAlwaysSucceeds) {
  unsigned char data[4] = {1, 2, 3, 4};
  // Binary values are accepted but dropped: not even an empty preferences file appears, and
  // reading them back creates none.
  SetRegBytes(nullptr, u"Blob", data, 4, true);
  int32_t size = 4;
  ReadRegBytes(nullptr, u"Blob", data, &size, true);
  GetRegistryData();
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_TRUE(OpenOMKey(u"Global settings", 1));
  EXPECT_EQ(regSuffix[0], 0);
}

}  // namespace
