// The reading road's dialogs in whole-program runs: the black-and-white warning, kept off after
// it was unticked, and the PDF password. Each dialog's picture is saved and checked on its
// pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A dialog picture that shows something: more than one colour.
bool Drawn(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

TEST(DialogsRun, TheBlackAndWhiteWarningIsUntickedAndStaysAway) {
  ProgramRun run(testenv::MakeTempFolder("bw-warning"));
  const fs::path page = fs::path(KANTELO_TEST_DATA_DIR) / "program" / "road-black-64x64.tif";
  const fs::path before = run.home() / "bw-before.png", after = run.home() / "bw-after.png";
  const std::string open = "wait started timeout 60\nanswer-file \"" + page.string() + "\"\nmenu-command 23701\n";
  const std::string first = open + "wait-dialog 148 timeout 120\nsave-picture front \"" + before.string() +
                            "\"\nclick-item 2\nsave-picture front \"" + after.string() +
                            "\"\nclick-item 1\nwait open-queue-empty timeout 120\nwait pages-read timeout 300\n"
                            "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(first, {}, 600), 0) << run.Stderr();
  QImage shown(QString::fromStdString(before.string())), unticked(QString::fromStdString(after.string()));
  EXPECT_TRUE(Drawn(shown));
  EXPECT_EQ(shown.size(), unticked.size());
  EXPECT_NE(shown, unticked);  // the check box changed
  const std::string prefs = ReadAll(run.home() / "config" / "Orvenda" / "Kantelo.prefs");
  EXPECT_NE(prefs.find("Show BWWarning dialog.\tFalse"), std::string::npos) << prefs;
  // A second run opens the page without a warning: a warning would hold the open queue.
  const std::string second = open + "wait open-queue-empty timeout 120\nwait pages-read timeout 300\nkey cmd+Q\n";
  EXPECT_EQ(run.RunScript(second, {}, 600), 0) << run.Stderr();
}

TEST(DialogsRun, ALockedPDFAsksItsPassword) {
  ProgramRun run(testenv::MakeTempFolder("pdf-dialogs"));
  const fs::path pdf = fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "locked.pdf";
  const fs::path asked = run.home() / "password.png", typed = run.home() / "password-typed.png";
  // The document has one page: it is imported whole, without the page-range question.
  const std::string steps = "wait started timeout 60\nanswer-file \"" + pdf.string() +
                            "\"\nmenu-command 23702\nwait-dialog 182 timeout 120\n"
                            "save-picture front \"" + asked.string() + "\"\ntype-item 3 minuet\n"
                            "save-picture front \"" + typed.string() + "\"\nclick-item 1\n"
                            "wait open-queue-empty timeout 300\nwait pages-read timeout 600\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 900), 0) << run.Stderr();
  QImage empty(QString::fromStdString(asked.string())), filled(QString::fromStdString(typed.string()));
  EXPECT_TRUE(Drawn(empty));
  EXPECT_NE(empty, filled);  // the password field changed
  // The page arrived in the page store.
  EXPECT_FALSE(ReadAll(run.MusicPages() / "!Index").empty());
}

}  // namespace
