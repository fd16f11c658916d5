// The scan log's lines, its sessions across runs, the line reader, and the resolution and
// row-size checks of the scan road.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pages/ScanLog.h"
#include "pages/ScanNames.h"
#include "pages/ScanResolution.h"
#include "platform/Paths.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The conversion writes into a local buffer, and the return copies it into a std::string, so the
// result outlives the call.
std::string PosixOf(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

class ScanLogTest : public ::testing::Test {
 protected:
  // The data folder is set before the program paths are initialised, and the log's path is asked
  // for only after that. This order is what puts the log inside the test's own folder.
  void SetUp() override {
    fs::path data = testenv::MakeTempFolder("scanlog");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    InitialiseProgramPaths();
    char16_t path[kProgramPathBuffer];
    MakeDadodOdavaFileName(path, u"ScanLog.txt");
    log_ = PosixOf(path);
    // The folder has to exist beforehand, because the log writer skips its line when the folder is
    // missing.
    fs::create_directories(fs::path(log_).parent_path());
  }
  // Opens the file afresh on each call, so it gives what has been written so far. A missing file
  // reads as an empty string.
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string log_;
};

TEST_F(ScanLogTest, StepsAreIndentedAndNamedByDepth) {
  UpdateScanLog(-1, nullptr, nullptr);
  // Depth 3 gives six spaces, two per level. The null name in the next call repeats ScanFinished,
  // and a null message further down becomes "Last operation successful".
  UpdateScanLog(3, "ScanFinished", "Entered (hPict = %x)", 0x2a);
  UpdateScanLog(3, nullptr, " ");
  UpdateScanLog(0, "twainacquire", nullptr);
  UpdateScanLog(2, "TWAcquire", "Open DS");
  EXPECT_EQ(Log(),
            "\n*** START OF NEW LOG SESSION ***\n"
            "      ScanFinished() -> Entered (hPict = 2a)\n"
            "      ScanFinished() ->  \n"
            "twainacquire() -> Last operation successful\n"
            "    TWAcquire() -> Open DS\n");
}

TEST_F(ScanLogTest, SecondRunAppendsANewSession) {
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twainacquire", "Open dialog box");
  const std::string first = Log();
  UpdateScanLog(-1, nullptr, nullptr);
  // The null name still prints twainacquire, so the remembered name outlives the start of a new
  // session.
  UpdateScanLog(0, nullptr, "Function successful");
  EXPECT_EQ(Log(), first + "\n*** START OF NEW LOG SESSION ***\ntwainacquire() -> Function successful\n");
}

TEST_F(ScanLogTest, LongNamesAreCutAndAMissingFolderIsSkipped) {
  const std::string longName(80, 'n');
  UpdateScanLog(1, longName.c_str(), "x");
  EXPECT_EQ(Log(), "  " + std::string(63, 'n') + "() -> x\n");
  fs::remove_all(fs::path(log_).parent_path());
  UpdateScanLog(1, nullptr, "lost");  // no folder: nothing written, nothing thrown
  EXPECT_FALSE(fs::exists(log_));
}

TEST(ScanReadLineTest, StopsAtTheLineEndOrTheBuffer) {
  // The length includes the closing zero: with 4, "abcdef" stores "abc". A newline, carriage
  // return or zero byte ends the line and is stored with it.
  struct Case {
    std::string bytes;
    int length;
    std::string stored;
  } cases[] = {
      {"abcdef", 4, "abc"},  {"a\n", 4, "a\n"},  {"ab\rcd", 10, "ab\r"},
      {std::string("ab\0cd", 5), 10, std::string("ab\0", 3)}, {"", 4, ""}, {"xyz", 10, "xyz"},
  };
  fs::path folder = testenv::MakeTempFolder("readline");
  for (const Case& c : cases) {
    fs::path file = folder / "line.txt";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[16];
    // With the buffer filled beforehand, a closing zero that was not written would show up as 'Z'.
    std::memset(buffer, 'Z', sizeof buffer);
    int n = readLine(in, buffer, c.length);
    std::fclose(in);
    EXPECT_EQ(n, int(c.stored.size())) << c.bytes;
    // Built from pointer and count, so a zero byte inside the stored line is compared too.
    EXPECT_EQ(std::string(buffer, size_t(n)), c.stored) << c.bytes;
    EXPECT_EQ(buffer[n], 0) << c.bytes;
  }
}

// Refused values can lower the lowest resolution as well: 75 is not valid yet replaces 300, while
// 49 leaves it alone.
TEST(ScanResolutionTest, ValidResAcceptsMultiplesOf50From100To600) {
  struct Case {
    int dpi;
    bool valid;
    int lowestAfter;  // starting from 300
  } cases[] = {
      {100, true, 100}, {150, true, 150}, {600, true, 300}, {300, true, 300}, {650, false, 300},
      {75, false, 75},  {50, false, 50},  {49, false, 300}, {125, false, 125}, {0, false, 300},
      {1200, false, 300}, {-100, false, 300},
  };
  for (const Case& c : cases) {
    int lowest = 300;
    EXPECT_EQ(ValidRes(c.dpi, &lowest), c.valid) << c.dpi;
    EXPECT_EQ(lowest, c.lowestAfter) << c.dpi;
  }
}

// The list is unsorted on purpose, so the whole of it must be searched. When no entry is low
// enough, or the list is empty, the result is 0.
TEST(ScanResolutionTest, ValidateDpiTakesTheLargestNotAbove) {
  const int list[] = {300, 150, 600, 200};
  EXPECT_EQ(validateDpi(400, list, 4), 300);
  EXPECT_EQ(validateDpi(600, list, 4), 600);
  EXPECT_EQ(validateDpi(199, list, 4), 150);
  EXPECT_EQ(validateDpi(100, list, 4), 0);
  EXPECT_EQ(validateDpi(400, list, 0), 0);
}

// Rows are padded to 4 bytes: 13 pixels of 24 bits are 312 bits, or 39 bytes, which become 40.
// Depths of 2 and 16 bits give 0.
TEST(ScanResolutionTest, RowBytesRoundUpToWords) {
  struct Case {
    int width, bits, bytes;
  } cases[] = {
      {13, 1, 4}, {13, 4, 8}, {13, 8, 16}, {13, 24, 40}, {13, 2, 0}, {13, 16, 0},
      {32, 1, 4}, {33, 1, 8}, {1, 8, 4},   {0, 8, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(calcRowBytes(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

TEST(ScanResolutionTest, AllNumbersIsTrueOnlyForDigits) {
  // An empty string passes, so a caller that needs a number has to check for emptiness itself.
  EXPECT_TRUE(allNumbers(u""));
  EXPECT_TRUE(allNumbers(u"0123456789"));
  EXPECT_FALSE(allNumbers(u"12b"));
  EXPECT_FALSE(allNumbers(u" 1"));
  EXPECT_FALSE(allNumbers(u"\uff11"));  // a full-width digit is not 0 to 9
}

}  // namespace
