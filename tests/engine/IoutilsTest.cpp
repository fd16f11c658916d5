// Token and line reading of the engine's text data files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/ioutils.h"
#include "EngineTest.h"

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

// Every token (or line) a reader hands back from the text, with a buffer of size bytes, until it
// returns 0; each length must match its text.
std::vector<std::string> readall(const std::string& text, int size, int (*reader)(std::FILE*, char*, int)) {
  std::FILE* f = streamof(text);
  std::vector<std::string> out;
  std::vector<char> buf(static_cast<std::size_t>(size));
  for (int n; (n = reader(f, buf.data(), size)) != 0;) {
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf.data())));
    out.emplace_back(buf.data());
  }
  EXPECT_STREQ(buf.data(), "");
  std::fclose(f);
  return out;
}

using strings = std::vector<std::string>;

TEST(IoutilsTest, ScanTreatsAllSixWhiteSpaceCharacters) {
  EXPECT_EQ(readall("\r\n \t\v\fone\v\ftwo\r\n", 16, ioutils_scan), (strings{"one", "two"}));
}

TEST(IoutilsTest, ScanCutsALongTokenAndDropsTheCharacterAtTheCut) {
  // 'e' is dropped at the cut; the space then ends "fgh".
  EXPECT_EQ(readall("abcdefgh k", 5, ioutils_scan), (strings{"abcd", "fgh", "k"}));
}

TEST(IoutilsTest, ScanTokenOfExactlyTheRoomKeepsItsEnding) {
  EXPECT_EQ(readall("abcd efgh", 5, ioutils_scan), (strings{"abcd", "efgh"}));
}

TEST(IoutilsTest, GetlineSkipsEmptyLinesAndKeepsSpaces) {
  EXPECT_EQ(readall("\r\n\nfirst line\r\n\f  second\tline \nlast", 64, ioutils_getline),
            (strings{"first line", "  second\tline ", "last"}));
}

TEST(IoutilsTest, NoRoomOrNoStreamIsABrokenCheck) {
  char buf[4];
  EXPECT_BREAKS_CHECK(ioutils_scan(nullptr, buf, 4));
  std::FILE* f = streamof("x");
  EXPECT_BREAKS_CHECK(ioutils_scan(f, buf, 0));
  std::fclose(f);
}

}  // namespace
