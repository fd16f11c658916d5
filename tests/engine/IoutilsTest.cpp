// Token and line reading of the engine's text data files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/ioutils.h"

namespace {

std::FILE* streamof(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

TEST(IoutilsTest, ScanSkipsWhiteSpaceAndLeavesTheEndingCharacter) {
  std::FILE* f = streamof("  abc\tdef");
  char buf[16];
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(std::fgetc(f), '\t');
  std::ungetc('\t', f);
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
}

TEST(IoutilsTest, ScanTreatsAllSixWhiteSpaceCharacters) {
  std::FILE* f = streamof("\r\n \t\v\fone\v\ftwo\r\n");
  char buf[16];
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "one");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 0);
  std::fclose(f);
}

TEST(IoutilsTest, ScanCutsALongTokenAndDropsTheCharacterAtTheCut) {
  std::FILE* f = streamof("abcdefgh k");
  char buf[5];
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 3);  // 'e' was dropped; the space ends "fgh"
  EXPECT_STREQ(buf, "fgh");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "k");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 0);
  std::fclose(f);
}

TEST(IoutilsTest, ScanTokenOfExactlyTheRoomKeepsItsEnding) {
  std::FILE* f = streamof("abcd efgh");
  char buf[5];
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(ioutils_scan(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "efgh");
  std::fclose(f);
}

TEST(IoutilsTest, GetlineSkipsEmptyLinesAndKeepsSpaces) {
  std::FILE* f = streamof("\r\n\nfirst line\r\n\f  second\tline \nlast");
  char buf[64];
  EXPECT_EQ(ioutils_getline(f, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "first line");
  EXPECT_EQ(ioutils_getline(f, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "  second\tline ");
  EXPECT_EQ(ioutils_getline(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(ioutils_getline(f, buf, sizeof buf), 0);
  std::fclose(f);
}

TEST(IoutilsTest, NoRoomOrNoStreamIsABrokenCheck) {
  char buf[4];
  EXPECT_STREQ(environ_guard([&] { ioutils_scan(nullptr, buf, 4); }), "Xinsist");
  std::FILE* f = streamof("x");
  EXPECT_STREQ(environ_guard([&] { ioutils_scan(f, buf, 0); }), "Xinsist");
  std::fclose(f);
}

}  // namespace
