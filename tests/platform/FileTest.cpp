/*
 * Drives the file layer through real files in a temporary folder, comparing what the writers leave
 * on disc with exact bytes and what the readers return with exact values. A handle is a stdio
 * stream that may also own one of a small global set of buffer slots, so many tests repeat the
 * same calls for several slot sizes, with 0 meaning no slot. Bytes in a write slot reach the disc
 * at the latest when the handle is closed, which is why files are closed before their contents are
 * compared. Failures come back as an error record whose text is matched against the program's
 * numbered messages. The slot count is shared by the whole process, and the fixture checks that it
 * is zero before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/core/MacTypes.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/PlatformTestSupport.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace platformtest;

namespace {

// The text of a numbered message; each of the file messages has one.
std::u16string Message(int number) {
  // The array is fixed, and the returned string ends at the first zero unit. A missing text fails
  // the expectation but does not stop the caller.
  char16_t text[kFileErrorTextUnits];
  UniLoadString(hInst, number, text, kFileErrorTextUnits);
  EXPECT_NE(text[0], 0) << "message " << number << " has no text";
  return text;
}

// Gives each test a folder of its own and guards the global slot count, since tests that check
// slot numbers and totals need to start from none.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The failures are reported with the program's own messages, whatever folder a test before
    // pointed the resources at.
    host::SetResourcesFolder({});
    folder_ = testenv::MakeTempFolder("file");
    // A fatal check: a slot still taken would shift the indexes and use up room that later tests
    // count on.
    ASSERT_EQ(g_NFileBuffers, 0);
  }
  // A handle opened with a slot and never closed shows up here, in the test that leaked it.
  void TearDown() override { EXPECT_EQ(g_NFileBuffers, 0) << "a test left a buffer slot behind"; }

  // Goes through the program's own path form, which the File_ routines take. Direct checks of the
  // disc use folder_ with the same leaf instead.
  std::u16string PathOf(const std::string& leaf) { return ProgramPath(folder_ / leaf); }

  fs::path folder_;
};

// Every fixed-width writer and its reader, in both byte orders.
struct ValueCase {
  const char* name;
  std::function<void(File_Handle)> write;
  // The comparison sits inside the function because the readers return different types, so the
  // loop needs only a yes or no.
  std::function<bool(File_Handle)> readMatches;
  std::vector<unsigned char> bytes;  // what the writer puts in the file
};

// The values are chosen so that a wrong width, order or sign shows: 0x1A5 must lose its top bits
// and leave 0xA5, 0xBEEF gives EF BE or BE EF, and -2.5f is 0xC0200000, stored as C0 20 00 00 by
// the R form. A new case needs its bytes listed in file order.
std::vector<ValueCase> ValueCases() {
  return {
      {"8", [](File_Handle h) { File_Write8(h, 0x1A5); },
       [](File_Handle h) { return File_Read8(h) == 0xA5; }, {0xA5}},
      {"16", [](File_Handle h) { File_Write16(h, 0xBEEF); },
       [](File_Handle h) { return File_Read16(h) == 0xBEEF; }, {0xEF, 0xBE}},
      {"16R", [](File_Handle h) { File_Write16R(h, 0xBEEF); },
       [](File_Handle h) { return File_Read16R(h) == 0xBEEF; }, {0xBE, 0xEF}},
      {"24", [](File_Handle h) { File_Write24(h, 0xC0FFEE); },
       [](File_Handle h) { return File_Read24(h) == 0xC0FFEE; }, {0xEE, 0xFF, 0xC0}},
      {"24R", [](File_Handle h) { File_Write24R(h, 0xC0FFEE); },
       [](File_Handle h) { return File_Read24R(h) == 0xC0FFEE; }, {0xC0, 0xFF, 0xEE}},
      {"32", [](File_Handle h) { File_Write32(h, -2); },
       [](File_Handle h) { return File_Read32(h) == -2; }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"32R", [](File_Handle h) { File_Write32R(h, 0x01020304); },
       [](File_Handle h) { return File_Read32R(h) == 0x01020304; }, {1, 2, 3, 4}},
      {"64", [](File_Handle h) { File_Write64(h, 0x0102030405060708LL); },
       [](File_Handle h) { return File_Read64(h) == 0x0102030405060708LL; }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"64R", [](File_Handle h) { File_Write64R(h, -3); },
       [](File_Handle h) { return File_Read64R(h) == -3; }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}},
      {"Float", [](File_Handle h) { File_WriteFloat(h, 1.0f); },
       [](File_Handle h) { return File_ReadFloat(h) == 1.0f; }, {0, 0, 0x80, 0x3F}},
      {"FloatR", [](File_Handle h) { File_WriteFloatR(h, -2.5f); },
       [](File_Handle h) { return File_ReadFloatR(h) == -2.5f; }, {0xC0, 0x20, 0, 0}},
      {"Double", [](File_Handle h) { File_WriteDouble(h, 1.0); },
       [](File_Handle h) { return File_ReadDouble(h) == 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"DoubleR", [](File_Handle h) { File_WriteDoubleR(h, 1.0); },
       [](File_Handle h) { return File_ReadDoubleR(h) == 1.0; }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"TChar", [](File_Handle h) { File_WriteTChar(h, u'\u20AC'); },
       [](File_Handle h) { return File_ReadTChar(h) == u'\u20AC'; }, {0xAC, 0x20}},
  };
}

// Every value written and read back, unbuffered and through buffer slots small enough to make
// the values straddle refills and write-outs. The 64-bit routines never use a slot, so they are
// written first, before the slot holds anything.
TEST_F(FileTest, ValuesRoundTripInBothByteOrdersWithAndWithoutSlots) {
  // One order serves the expected bytes, the writing and the reading, so the three cannot drift
  // apart.
  std::vector<ValueCase> cases = ValueCases();
  std::vector<unsigned char> expected;
  // 64-bit first (stream-only), then the rest.
  std::vector<size_t> order;
  // rfind with position 0 tests for a prefix, so this picks "64" and "64R". The second loop takes
  // the rest and keeps their table order.
  for (size_t i = 0; i < cases.size(); i++)
    if (std::string(cases[i].name).rfind("64", 0) == 0) order.push_back(i);
  for (size_t i = 0; i < cases.size(); i++)
    if (std::string(cases[i].name).rfind("64", 0) != 0) order.push_back(i);
  for (size_t i : order) expected.insert(expected.end(), cases[i].bytes.begin(), cases[i].bytes.end());

  // Sizes 1 and 3 are smaller than many of the values, 7 lets values straddle its end, and 4096
  // holds the whole file at once.
  for (int bufferSize : {0, 1, 3, 7, 4096}) {
    SCOPED_TRACE("buffer size " + std::to_string(bufferSize));
    std::u16string path = PathOf("values" + std::to_string(bufferSize));
    File_Handle out = File_Open(path.c_str(), kFileAccessWrite, false, bufferSize);
    ASSERT_NE(out, nullptr);
    for (size_t i : order) cases[i].write(out);
    // The close must come before the file is read back, because with a slot the last bytes are
    // still in memory until then.
    ASSERT_EQ(File_Close(out), nullptr);
    EXPECT_EQ(ReadFileBytes(folder_ / ("values" + std::to_string(bufferSize))), expected);

    File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    ASSERT_NE(in, nullptr);
    // With a slot the 64-bit readers would skip what the slot already took, so read them
    // without one and attach the slot afterwards.
    if (bufferSize > 0) {
      // Giving up the slot is not enough, since filling it may have moved the stream. The seek
      // makes the first 64-bit read start at byte 0.
      File_FreeBuffer(in);
      std::fseek(in, 0, SEEK_SET);
    }
    for (size_t i : order) {
      // True once per file, at the first value after the 64-bit ones. The stream then stands at
      // byte 16, past two eight-byte values, and the new slot fills from there. Later values find
      // the index already set.
      if (bufferSize > 0 && std::string(cases[i].name).rfind("64", 0) != 0 && File_BufferHandleIndex(in) < 0) {
        ASSERT_EQ(File_CreateBuffer(bufferSize, in, kFileAccessRead), 1);
      }
      EXPECT_TRUE(cases[i].readMatches(in)) << cases[i].name;
    }
    // The end may be noticed only after a read has been tried. That read gives -1 without a slot
    // and 0 through one, so both count as the end.
    EXPECT_TRUE(File_EOF(in) || File_Read8(in) <= 0);
    ASSERT_EQ(File_Close(in), nullptr);
  }
}

TEST_F(FileTest, ByteOrderOfTheReadersFollowsTheBytes) {
  // The bytes are laid out for two passes. The first takes 01 02, FF FF, then 01 02 03 84 twice,
  // where the high 84 makes the little-endian value negative. The second starts again at 0 and
  // takes 01 02 and then FF FF 01.
  WriteFileBytes(folder_ / "order", {0x01, 0x02, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x84, 0x01, 0x02, 0x03, 0x84});
  std::u16string path = PathOf("order");
  File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, 0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(File_Read16(in), 0x0201);
  EXPECT_EQ(File_Read16(in), 65535);  // not sign-extended
  EXPECT_EQ(File_Read32(in), int32_t(0x84030201u));
  EXPECT_EQ(File_Read32R(in), 0x01020384);
  // Back to the start, so that the same leading bytes are now read high byte first.
  File_Seek(in, 0);
  EXPECT_EQ(File_Read16R(in), 0x0102);
  // A 24-bit value with its top bit set stays positive, as the 16-bit one does.
  EXPECT_EQ(File_Read24R(in), 0xFFFF01);
  File_Close(in);
}

// Reading past the end never reads beyond the file: missing bytes count as zero, and the
// unbuffered byte reader gives -1.
TEST_F(FileTest, ValuesAtTheEndOfAShortFileKeepTheBytesThereAndZeros) {
  WriteFileBytes(folder_ / "short", {0x34, 0x12});
  std::u16string path = PathOf("short");
  for (int bufferSize : {0, 1, 16}) {
    SCOPED_TRACE(bufferSize);
    File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    ASSERT_NE(in, nullptr);
    // Only 34 12 are there, so the little-endian value is 34 12 00 00, which is 0x1234. The
    // missing bytes are its high ones.
    EXPECT_EQ(File_Read32(in), 0x1234);
    EXPECT_TRUE(File_EOF(in));
    EXPECT_EQ(File_Read32R(in), 0);
    File_Close(in);
    in = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    // In the reversed order the missing bytes are the low ones, so the same two bytes give
    // 0x34120000.
    EXPECT_EQ(File_Read32R(in), 0x34120000);
    EXPECT_EQ(File_ReadDouble(in), 0.0);
    File_Close(in);
  }
  File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, 0);
  EXPECT_EQ(File_Read8(in), 0x34);
  EXPECT_EQ(File_Read8(in), 0x12);
  // Here -1 tells the end apart from a real zero byte, which the wider readers cannot do.
  EXPECT_EQ(File_Read8(in), -1);
  EXPECT_EQ(SkipBytes(in, 5), 5);
  File_Close(in);

  FILE* stream = std::fopen((folder_ / "short").c_str(), "rb");
  // In these helpers w is four bytes and d is two, so the first call already meets the end of the
  // file and fills up with zeros.
  EXPECT_EQ(_fgetw(stream), 0x1234);
  std::rewind(stream);
  EXPECT_EQ(_fgetdr(stream), 0x3412);
  EXPECT_EQ(_fgetd(stream), 0);
  std::fclose(stream);
}

TEST_F(FileTest, UnderscoreHelpersUseTheirByteOrders) {
  FILE* stream = std::fopen((folder_ / "helpers").c_str(), "wb+");
  ASSERT_NE(stream, nullptr);
  // The four writes take 4, 4, 2 and 2 bytes, twelve in all. The r forms put the high byte first.
  EXPECT_EQ(_fputw(0x04030201, stream), 0);
  EXPECT_EQ(_fputwr(0x04030201, stream), 0);
  EXPECT_EQ(_fputd(0xA1B2, stream), 0);
  EXPECT_EQ(_fputdr(0xA1B2, stream), 0);
  // A stream open for both needs a seek or rewind between writing and reading. It also brings the
  // first value back under the readers.
  std::rewind(stream);
  EXPECT_EQ(_fgetw(stream), 0x04030201);
  EXPECT_EQ(_fgetwr(stream), 0x04030201);
  EXPECT_EQ(_fgetd(stream), 0xA1B2);
  EXPECT_EQ(_fgetdr(stream), 0xA1B2);
  // Closing flushes the stdio buffer, without which the comparison could see a shorter file.
  std::fclose(stream);
  EXPECT_EQ(ReadFileBytes(folder_ / "helpers"),
            (std::vector<unsigned char>{1, 2, 3, 4, 4, 3, 2, 1, 0xB2, 0xA1, 0xA1, 0xB2}));
}

TEST_F(FileTest, OpenReportsOnlyWhenAskedAndKnowsOnlyThreeAccessBytes) {
  testenv::AlertRecorder alerts;
  std::u16string missing = PathOf("missing");
  // Both calls fail alike; the third argument alone decides whether the user is told.
  EXPECT_EQ(File_Open(missing.c_str(), kFileAccessRead, false, 0), nullptr);
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(File_Open(missing.c_str(), kFileAccessRead, true, 0), nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, Message(661) + Filename_SemiPosixToPosix(missing.c_str()));

  std::u16string present = PathOf("present");
  WriteFileBytes(folder_ / "present", {'a'});
  // The file exists, so it is the access byte that makes these fail. Such a byte is refused rather
  // than treated as reading.
  for (int access : {0x00, 0x41, 0x20, 0xFF})
    EXPECT_EQ(File_Open(present.c_str(), file_access(access), false, 0), nullptr);

  // Append keeps what is there and can read it back.
  File_Handle both = File_Open(present.c_str(), kFileAccessAppend, false, 0);
  ASSERT_NE(both, nullptr);
  File_Write8(both, 'b');
  // The seek is required before reading after a write on the same stream, and it also shows that
  // the old first byte survived.
  File_Seek(both, 0);
  EXPECT_EQ(File_Read8(both), 'a');
  EXPECT_EQ(File_Read8(both), 'b');
  File_Close(both);
  EXPECT_EQ(ReadFileBytes(folder_ / "present"), (std::vector<unsigned char>{'a', 'b'}));
}

TEST_F(FileTest, ExtentKeepsThePositionAndSeekFailuresCarryTheirMessage) {
  WriteFileBytes(folder_ / "ten", std::vector<unsigned char>(10, 7));
  std::u16string path = PathOf("ten");
  File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, 0);
  // Starting at 3 rather than 0 matters: measuring the length must not leave the stream at the end
  // or at the start.
  ASSERT_EQ(File_Seek(in, 3), nullptr);
  EXPECT_EQ(File_ReadExtent(in), 10);
  EXPECT_EQ(File_ReturnPos(in), 3);
  fl_error* error = File_Seek(in, -5);
  ASSERT_NE(error, nullptr);
  // The failure carries a message but no number, so callers have to test the pointer and not
  // errnum.
  EXPECT_EQ(error->errnum, 0);
  EXPECT_EQ(std::u16string(error->errmess), Message(663));
  File_Close(in);
}

TEST_F(FileTest, LoadToGivesTheMessageOfEachFailure) {
  std::vector<unsigned char> content = {1, 2, 3, 4, 5};
  WriteFileBytes(folder_ / "five", content);
  unsigned char dest[8] = {};
  // A length no file can have, so that a failing load which touched the caller's variable would be
  // noticed.
  long length = -7;
  std::u16string five = PathOf("five");
  ASSERT_EQ(File_LoadTo(five.c_str(), dest, &length), nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::memcmp(dest, content.data(), 5), 0);

  length = -7;
  std::u16string missing = PathOf("missing");
  fl_error* error = File_LoadTo(missing.c_str(), dest, &length);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->errmess), Message(665));
  EXPECT_EQ(length, -7);

  // A folder opens, but its contents cannot be read: a short read.
  fs::create_directory(folder_ / "sub");
  std::u16string sub = PathOf("sub");
  // Opening and reading fail with different messages, 665 and 667, and in both cases the length is
  // left as it was.
  error = File_LoadTo(sub.c_str(), dest, &length);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->errmess), Message(667));
  EXPECT_EQ(length, -7);
}

TEST_F(FileTest, CopyDeleteRenameAndNewDirReportTheRealOutcome) {
  testenv::AlertRecorder alerts;
  WriteFileBytes(folder_ / "from", {9, 8, 7});
  std::u16string from = PathOf("from"), to = PathOf("to"), missing = PathOf("missing");
  EXPECT_EQ(File_Copy(from.c_str(), to.c_str()), nullptr);
  EXPECT_EQ(ReadFileBytes(folder_ / "to"), (std::vector<unsigned char>{9, 8, 7}));

  // A missing source is reported twice over: the open shows alert 661 with the path, and the copy
  // itself returns 668.
  fl_error* error = File_Copy(missing.c_str(), to.c_str());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->errmess), Message(668));
  ASSERT_EQ(alerts.Shown().size(), 1u);  // the failed open of the source
  EXPECT_EQ(alerts.Shown()[0].text, Message(661) + Filename_SemiPosixToPosix(missing.c_str()));

  // A target that cannot be created fails the copy too.
  std::u16string badTarget = PathOf("nofolder/to");
  EXPECT_NE(File_Copy(from.c_str(), badTarget.c_str()), nullptr);

  std::u16string renamed = PathOf("renamed");
  EXPECT_EQ(File_Rename(to.c_str(), renamed.c_str()), 0);
  EXPECT_TRUE(fs::exists(folder_ / "renamed"));
  // The first rename took the source away. The result is the errno value itself, not just a flag.
  EXPECT_EQ(File_Rename(to.c_str(), renamed.c_str()), ENOENT);

  EXPECT_EQ(File_Delete(renamed.c_str()), nullptr);
  error = File_Delete(renamed.c_str());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->errmess), Message(660));

  std::u16string dir = PathOf("newdir");
  EXPECT_EQ(File_NewDir(dir.c_str()), nullptr);
  EXPECT_TRUE(fs::is_directory(folder_ / "newdir"));
  // The folder must not be writable for everyone, whatever else the process's mask allows.
  EXPECT_EQ(fs::status(folder_ / "newdir").permissions() & fs::perms::others_write, fs::perms::none);
  // An existing folder counts as a failure, so a caller that only wants it to be there must ask
  // first. File_Exists answers yes for folders as well as files.
  EXPECT_NE(File_NewDir(dir.c_str()), nullptr);
  EXPECT_TRUE(File_Exists(dir.c_str()));
  EXPECT_TRUE(File_Exists(from.c_str()));
  EXPECT_FALSE(File_Exists(missing.c_str()));
}

TEST_F(FileTest, AppendCopiesPiecesAndFailsOnAShortSource) {
  std::vector<unsigned char> content(1000);
  // Multiplying by 7 runs through all 256 byte values before repeating, so a piece lost, doubled
  // or put out of order changes the result.
  for (size_t i = 0; i < content.size(); i++) content[i] = (unsigned char)(i * 7);
  WriteFileBytes(folder_ / "src", content);
  std::u16string src = PathOf("src"), dst = PathOf("dst");
  File_Handle in = File_Open(src.c_str(), kFileAccessRead, false, 0);
  File_Handle out = File_Open(dst.c_str(), kFileAccessWrite, false, 0);
  // A count of -1 copies up to the end. With pieces of 64, 1000 bytes make 15 full pieces and a
  // last one of 40, and that short last piece is no failure here.
  EXPECT_EQ(File_Append(out, in, -1, 64), 1);
  File_Close(out);
  EXPECT_EQ(ReadFileBytes(folder_ / "dst"), content);
  // Nothing left to read: a further piece cannot be had.
  out = File_Open(dst.c_str(), kFileAccessAppend, false, 0);
  EXPECT_EQ(File_Append(out, in, 10, 4), 0);
  // A piece size of 0 gives failure instead of looping without progress.
  EXPECT_EQ(File_Append(out, in, 10, 0), 0);
  File_Close(out);
  File_Close(in);
}

TEST_F(FileTest, StringsUseTheProgramsLineAndTerminatorForms) {
  std::u16string path = PathOf("strings");
  File_Handle out = File_Open(path.c_str(), kFileAccessWrite, false, 0);
  // The line writers add CR LF themselves, and the zero-ended form adds a single zero unit and no
  // line end.
  File_WriteUnicodeStr(out, u"ab");
  File_WriteAnsiStr(out, "ab");
  File_WriteZeroUnicodeStr(out, u"ab");
  File_Close(out);
  EXPECT_EQ(ReadFileBytes(folder_ / "strings"),
            (std::vector<unsigned char>{0x61, 0, 0x62, 0, 0x0D, 0, 0x0A, 0,  // UTF-16 line
                                        0x61, 0x62, 0x0D, 0x0A,              // 8-bit line
                                        0x61, 0, 0x62, 0, 0, 0}));           // zero-ended UTF-16
}

// The same readers over the same bytes, unbuffered and through slots of several sizes (odd sizes
// split UTF-16 units across refills).
TEST_F(FileTest, StringReadersAgreeWithAndWithoutSlots) {
  // Each reader must use up its own terminator, or the next one starts on the wrong byte. With
  // slots of 3, for instance, the CR unit at bytes 2 and 3 is split between two fills.
  std::vector<unsigned char> bytes = {0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0,    // "a" CR LF "b"
                                      0x63, 0, 0, 0,                        // "c" zero
                                      'x', 'y', 0,                          // "xy" zero
                                      'l', 'i', 'n', 'e', 13, 10, 'z'};     // "line" CR LF "z"
  WriteFileBytes(folder_ / "read", bytes);
  std::u16string path = PathOf("read");
  for (int bufferSize : {0, 1, 3, 5, 64}) {
    SCOPED_TRACE(bufferSize);
    File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    char16_t text[32];
    File_ReadUnicodeStr(in, text, 32);
    EXPECT_EQ(std::u16string(text), u"a");
    // Getting 'b' here proves that both the CR and the LF were taken with the line.
    EXPECT_EQ(File_Read16(in), 0x62);
    File_ReadZeroUnicodeStr(in, text, 32);
    EXPECT_EQ(std::u16string(text), u"c");
    char ansi[32];
    File_ReadZeroStr(in, ansi);
    EXPECT_STREQ(ansi, "xy");
    // Returns 0 when a line was read; the text comes back without its CR LF.
    EXPECT_EQ(File_ReadAnsiStr(in, ansi, 32), 0);
    EXPECT_STREQ(ansi, "line");
    EXPECT_EQ(File_Read8(in), 'z');
    File_ReadUnicodeStr(in, text, 32);  // at the end: empty
    EXPECT_EQ(std::u16string(text), u"");
    File_Close(in);
  }
}

TEST_F(FileTest, StringReadersStayWithinTheirLimit) {
  WriteFileBytes(folder_ / "long", {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0});
  std::u16string path = PathOf("long");
  for (int bufferSize : {0, 4}) {
    SCOPED_TRACE(bufferSize);
    File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    // The fill makes sure that a zero seen after the text was put there by the reader.
    char16_t text[4] = {u'!', u'!', u'!', u'!'};
    // The limit counts the closing zero: with 3 units there is room for "ab" only, although the
    // file holds four letters.
    File_ReadZeroUnicodeStr(in, text, 3);
    EXPECT_EQ(std::u16string(text), u"ab");
    File_Close(in);
  }
}

TEST_F(FileTest, ANinthBufferedHandleOpensUnbufferedAndSlotsStayPacked) {
  WriteFileBytes(folder_ / "data", {1, 2, 3, 4});
  std::u16string path = PathOf("data");
  std::vector<File_Handle> handles;
  // There are eight slots, so the last of these nine opens still succeeds but gets none.
  for (int i = 0; i < 9; i++) handles.push_back(File_Open(path.c_str(), kFileAccessRead, false, 2));
  EXPECT_EQ(g_NFileBuffers, 8);
  EXPECT_EQ(File_BufferHandleIndex(handles[8]), -1);
  EXPECT_EQ(File_Read32(handles[8]), 0x04030201);  // the stream itself
  EXPECT_EQ(File_BufferHandleIndex(handles[3]), 3);
  File_Close(handles[3]);
  EXPECT_EQ(g_NFileBuffers, 7);
  // Closing handle 3 moves the later slots down by one, so handle 4 now has index 3. An index must
  // therefore be looked up again after any close.
  EXPECT_EQ(File_BufferHandleIndex(handles[4]), 3);
  // Handle 7 had its slot moved and must still read its own bytes. Its slot holds 2, so a 4-byte
  // value needs more than one fill.
  EXPECT_EQ(File_Read32R(handles[7]), 0x01020304);  // refills as often as needed
  for (int i = 0; i < 9; i++)
    if (i != 3) File_Close(handles[i]);
}

TEST_F(FileTest, WriteSlotKeepsBytesUntilCloseAndReverseTransfersFlipThem) {
  std::u16string path = PathOf("slot");
  File_Handle out = File_Open(path.c_str(), kFileAccessWrite, false, 16);
  const unsigned char bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(File_WriteBytes(out, bytes, 5), nullptr);
  // The flag puts the five bytes down last to first, after the five written plainly. Ten bytes fit
  // in the slot of 16, so nothing is written out yet.
  EXPECT_EQ(File_WriteViaBuffer(out, bytes, 5, true), nullptr);
  EXPECT_EQ(fs::file_size(folder_ / "slot"), 0u);  // still in the slot
  EXPECT_EQ(File_Close(out), nullptr);
  EXPECT_EQ(ReadFileBytes(folder_ / "slot"), (std::vector<unsigned char>{1, 2, 3, 4, 5, 5, 4, 3, 2, 1}));

  File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, 3);
  unsigned char back[10] = {};
  // Ten bytes do not fit in a slot of 3, so one transfer has to carry on across several fills.
  EXPECT_EQ(File_ReadViaBuffer(in, back, 10, true), nullptr);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 10), (std::vector<unsigned char>{1, 2, 3, 4, 5, 5, 4, 3, 2, 1}));
  EXPECT_TRUE(File_EOF(in) || File_Read8(in) == 0);
  File_Close(in);

  // Without a slot the transfers say so, and the caller uses the stream.
  FILE* plain = std::fopen((folder_ / "slot").c_str(), "rb");
  unsigned char one;
  // A stream opened directly with fopen was never given a slot.
  EXPECT_NE(File_ReadViaBuffer(plain, &one, 1, false), nullptr);
  EXPECT_NE(File_WriteViaBuffer(plain, &one, 1, false), nullptr);
  std::fclose(plain);
}

// A disc that is full: the bytes waiting in a slot cannot be written, and both the transfer
// that needs the room and the close say so.
TEST_F(FileTest, BytesThatCannotBeWrittenOutAreReported) {
  // Every write to this Linux device fails for lack of space, which gives a full disc without
  // filling one.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  File_Handle out = File_Open(u":dev:full", kFileAccessWrite, false, 8192);
  ASSERT_NE(out, nullptr);
  std::vector<unsigned char> bytes(8192, 0x55);
  EXPECT_EQ(File_WriteBytes(out, bytes.data(), long(bytes.size())), nullptr);  // fits in the slot
  // The first write filled all 8192 bytes of the slot, so these ten force it to be written out,
  // and that is where the failure appears.
  fl_error* error = File_WriteBytes(out, bytes.data(), 10);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->errmess), Message(664));
  // The close fails too, but it still gives up the slot; otherwise each failed file would use one
  // up for good.
  error = File_Close(out);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(g_NFileBuffers, 0);

  // Unbuffered, the short write is reported by the write or, at the latest, by the close.
  out = File_Open(u":dev:full", kFileAccessWrite, false, 0);
  ASSERT_NE(out, nullptr);
  bool reported = File_WriteBytes(out, bytes.data(), long(bytes.size())) != nullptr;
  // The close stands first in the condition so that it runs even when the write has already
  // reported. The other way round, the short circuit would leave the handle open.
  reported = File_Close(out) != nullptr || reported;
  EXPECT_TRUE(reported);
}

TEST_F(FileTest, ReadBytesCountsWhatWasNotRead) {
  WriteFileBytes(folder_ / "three", {1, 2, 3});
  std::u16string path = PathOf("three");
  File_Handle in = File_Open(path.c_str(), kFileAccessRead, false, 0);
  unsigned char dest[8] = {};
  // The result is the shortfall: 8 asked for, 3 there, 5 missing. Zero means that everything
  // arrived.
  EXPECT_EQ(File_ReadBytes(in, dest, 8), 5);
  File_Close(in);
  in = File_Open(path.c_str(), kFileAccessRead, false, 2);
  std::memset(dest, 0, sizeof dest);
  // Three bytes through a slot of 2 need a second fill, and the last byte shows that it landed in
  // the right place.
  EXPECT_EQ(File_ReadBytes(in, dest, 3), 0);
  EXPECT_EQ(dest[2], 3);
  File_Close(in);
}

TEST_F(FileTest, GetTypeReadsTheRiscOsExtension) {
  // The type name is what follows the last slash, so "a/b/OPM" is found by its last part. It must
  // match exactly, with case, and a name without a slash, with nothing after it or with an
  // unlisted type gives 0.
  struct Case {
    const char16_t* name;
    int type;
  } cases[] = {
      {u"page/BMP", 1692}, {u"a/b/OPM", 315}, {u"x/DAT", 4093}, {u"x/bmp", 0}, {u"x/BMP.old", 0},
      {u"BMP", 0},         {u"x/", 0},        {u"x/TIF", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(File_GetType(c.name), c.type);
}

TEST_F(FileTest, SetTypeMarksTheFileWhereTheFileSystemAllows) {
  WriteFileBytes(folder_ / "page.tif", {0});
  // A probe under a separate name finds out whether attributes can be stored, without touching the
  // type that the next check expects to be unset.
  if (setxattr((folder_ / "page.tif").c_str(), "user.kantelo.probe", "x", 1, 0) != 0)
    GTEST_SKIP() << "the file system keeps no extended attributes";
  std::u16string path = PathOf("page.tif");
  // The .tif ending alone gives no type; only the mark does.
  EXPECT_EQ(File_GetMacType(path.c_str()), 0u);
  File_SetType(path.c_str(), kFileTypeTIFF);
  EXPECT_EQ(File_GetMacType(path.c_str()), FOUR_CHAR_CODE("TIFF"));
  File_SetType(path.c_str(), kFileTypePICT);
  EXPECT_EQ(File_GetMacType(path.c_str()), FOUR_CHAR_CODE("PICT"));
  char creator[4];
  // The attribute is four bytes with no closing zero, so the length is checked here and passed on
  // explicitly below.
  ASSERT_EQ(getxattr((folder_ / "page.tif").c_str(), "user.kantelo.creator", creator, 4), 4);
  EXPECT_EQ(std::string(creator, 4), "ttxt");
  // An unknown number must leave the earlier mark standing, not clear it.
  File_SetType(path.c_str(), 12345);  // not a file type of ours: unchanged
  EXPECT_EQ(File_GetMacType(path.c_str()), FOUR_CHAR_CODE("PICT"));
}

}  // namespace
