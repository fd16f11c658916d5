// The whole program hands a read score to the outside notation program: a stand-in named by a
// desktop entry in the run's data folder receives the transfer file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "e2e/ProgramRun.h"
#include "records/ScoreDocument.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TransferRun, SendToQuenzelReachesTheStandIn) {
  const fs::path home = testenv::MakeTempFolder("transfer-run");
  const fs::path out = home / "out";
  fs::create_directories(out);
  fs::create_directories(home / "data" / "applications");
  const fs::path log = home / "standin.txt";
  // The temporary stream closes at the end of this statement, so the entry is complete on disk
  // before the program starts.
  std::ofstream(home / "data" / "applications" / "quenzel.desktop")
      << "[Desktop Entry]\nType=Application\nExec=" << OUTSIDE_STANDIN << " QNZL " << log.string()
      << "\nX-Kantelo-Signature=QNZL\nX-Kantelo-Version=3.0\n";
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  auto picture = [&](const char* name) { return "save-picture front \"" + (out / name).string() + "\"\n"; };
  // The waits keep the order: the first picture and the send command come only once the pages are
  // read and the score's menu bar is up.
  const std::string steps = kAnswerBWWarning + "answer-dialog 164 1\nwait started timeout 60\n"
                            "wait open-queue-empty timeout 600\nwait pages-read timeout 1200\n"
                            "wait score-menu-bar timeout 60\n" + picture("read.png") +
                            "menu-command 24301\n" + picture("sent.png") + "key cmd+Q\n";
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(steps, {page.string()}, 1500), 0) << run.Stderr();
  for (const char* name : {"read.png", "sent.png"}) EXPECT_TRUE(fs::exists(out / name)) << name;

  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_GE(lines.size(), 2u) << run.Stderr();
  ASSERT_EQ(lines[0].rfind("start ", 0), 0u);
  const pid_t standIn = pid_t(std::stol(lines[0].substr(6)));
  kill(standIn, SIGTERM);
  const fs::path transfers = run.MusicPages() / "Transfers";
  ASSERT_EQ(lines[1].rfind("odoc " + transfers.string() + "/", 0), 0u) << lines[1];
  // "odoc PATH SIZE HEX": the program's music-pages folder is tidied when it ends, so the bytes
  // are checked as the stand-in received them.
  const std::string rest = lines[1].substr(5);
  // The search starts past the folder and its slash, so a space in the folder's path is not taken
  // for the end of the path.
  const size_t sizeAt = rest.find(' ', transfers.string().size() + 1);
  ASSERT_NE(sizeAt, std::string::npos);
  EXPECT_EQ(rest.substr(0, sizeAt), (transfers / "piano-minuet").string());
  const size_t hexAt = rest.find(' ', sizeAt + 1);
  ASSERT_NE(hexAt, std::string::npos);
  const size_t size = std::stoul(rest.substr(sizeAt + 1, hexAt - sizeAt - 1));
  const std::string hex = rest.substr(hexAt + 1);
  // Two digits stand for each byte, so a size of 3 needs 6 digits; the loop below relies on this
  // to stay within the text.
  ASSERT_EQ(hex.size(), 2 * size);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  EXPECT_EQ(bytes[35], 3);  // written for an installed 3.0
  ScoreDocument doc;
  ManscrptParse info;
  EXPECT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, true, doc, info));
  EXPECT_GE(doc.NumPages, 1);
}

}  // namespace
