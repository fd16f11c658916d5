// Printing to a CUPS queue (label "cups"): the two-stave score's pages go to the queue named by
// KANTELO_TEST_PRINTER (default: the first queue lpstat lists). Without CUPS or without a queue
// the test is skipped with the reason. When KANTELO_TEST_CUPS_PDF_DIR names the folder a
// cups-pdf queue writes into, the PDF the queue writes is read back with pdfinfo: two A4 pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/app/HostApp.h"
#include "host/script/ScriptAnswers.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs a program (no shell) with its standard output into `out`; its exit status, or -1 when it
// could not be started.
int RunInto(const std::vector<std::string>& arguments, const fs::path& out) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<fs::path> PdfsIn(const fs::path& folder) {
  std::set<fs::path> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
    if (it->path().extension() == ".pdf") found.insert(it->path());
  return found;
}

TEST(PrintCups, TheScoreGoesToTheQueue) {
  const fs::path folder = testenv::MakeTempFolder("cups");
  const int listed = RunInto({"lpstat", "-e"}, folder / "queues.txt");
  if (listed < 0) GTEST_SKIP() << "lpstat is not installed: no CUPS here";
  std::istringstream queues(ReadText(folder / "queues.txt"));
  std::string queue;
  std::getline(queues, queue);
  if (const char* chosen = std::getenv("KANTELO_TEST_PRINTER"); chosen && *chosen) queue = chosen;
  if (listed != 0 || queue.empty()) GTEST_SKIP() << "lpstat finds no printer queue";
  host::EnsureApplication();
  rendertest::UseRenderer();
  testenv::BuildTwoPageScore();
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  const char* pdfFolder = std::getenv("KANTELO_TEST_CUPS_PDF_DIR");
  const std::set<fs::path> before = pdfFolder ? PdfsIn(pdfFolder) : std::set<fs::path>();
  host::script::PrintAnswer answer;
  answer.kind = host::script::PrintAnswer::kPrinter;
  answer.target = queue;
  answer.first = 1;
  answer.last = 2;
  host::script::QueuePrintAnswer(answer);
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  EXPECT_TRUE(alerts.Shown().empty()) << "printing to " << queue << " was refused";
  g_Document.clear();
  if (!pdfFolder) return;
  // cups-pdf writes the job's PDF a little after the job is sent.
  fs::path written;
  for (int i = 0; i < 600 && written.empty(); ++i) {
    for (const fs::path& p : PdfsIn(pdfFolder))
      if (!before.count(p)) written = p;
    if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(written.empty()) << "no new PDF in " << pdfFolder;
  // The file appears while it is being written: it is whole once pdfinfo reads it.
  int status = -1;
  for (int i = 0; i < 600 && status != 0; ++i) {
    status = RunInto({"pdfinfo", written.string()}, folder / "pdfinfo.txt");
    if (status != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(status, 0) << written << " is not a whole PDF";
  const std::string info = ReadText(folder / "pdfinfo.txt");
  std::printf("%s: %s\n", written.c_str(), info.c_str());
  const size_t at = info.find("\nPages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(at + 7)), 2) << info;
}

}  // namespace
