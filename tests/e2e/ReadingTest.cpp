// The whole program reading committed 300-dpi pages: the pages go through the open queue with
// automatic reading on and are read one after another into scores, each followed by a backup; a
// page of another piece first has the score saved into "Working Documents"; the last score is
// saved with the Save As command. The saved scores load and save again to the same bytes, and
// their notes per stave and bar are compared with the pieces' events files.
//
// The default run reads two pages of two pieces. With KANTELO_READING_RUN=all it reads every
// committed 300-dpi page; with KANTELO_READING_RUN=twenty it reads 21 pages of one piece into one
// score (the 21st is refused). Those two runs are registered under the label "reading-full".
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "pages/ViewPages.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "platform/Choices.h"
#include "render/RhythmChecker.h"
#include "support/GroundTruthChannels.h"
#include "NoteAgreement.h"
#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using noteagreement::Agreement;
using noteagreement::CompareWithEvents;

const fs::path kPages = fs::path(KANTELO_TEST_DATA_DIR) / "pages";

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The script that reads the pages named on the command line and saves the last score as `out`.
std::string ReadAndSave(const fs::path& out, double seconds) {
  const std::string t = std::to_string(int(seconds));
  return kAnswerBWWarning + kAnswerTooManyStavesWarning + "wait started timeout 60\nwait open-queue-empty timeout " + t +
         "\nwait pages-read timeout " + t +
         "\nwait score-menu-bar timeout 30\nanswer-file \"" + out.string() +
         "\"\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n";
}

std::string PieceOf(const fs::path& page) { return page.parent_path().filename().string(); }

std::vector<fs::path> Committed300DpiPages() {
  std::vector<fs::path> pages;
  for (const auto& piece : fs::directory_iterator(kPages))
    if (piece.is_directory())
      for (const auto& f : fs::directory_iterator(piece.path())) {
        const std::string name = f.path().filename().string();
        if (f.path().extension() == ".tif" && name.find("-300-") != std::string::npos) pages.push_back(f.path());
      }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// --- The runs --------------------------------------------------------------------------------------

struct ReadRun {
  fs::path home;
  fs::path out;
  bool backupSeen = false;
  std::set<std::string> workingDocuments;
};

// Reads `pages` in one run; fails the test when the run does not end well.
void ReadPages(const std::vector<fs::path>& pages, ReadRun& r, double seconds) {
  r.home = testenv::MakeTempFolder("reading");
  r.out = r.home / "score.opt";
  ProgramRun run(r.home);
  std::vector<std::string> files;
  for (const fs::path& p : pages) files.push_back(p.string());
  const fs::path backup = run.MusicPages() / "_BackupFile_";
  const int status = run.RunScript(ReadAndSave(r.out, seconds), files, seconds + 120,
                                   [&] { r.backupSeen = r.backupSeen || fs::exists(backup); });
  ASSERT_EQ(status, 0) << run.Stderr();
  if (fs::is_directory(run.MusicPages() / "Working Documents"))
    for (const auto& f : fs::directory_iterator(run.MusicPages() / "Working Documents"))
      r.workingDocuments.insert(f.path().filename().string());
}

// The notes of `page` as read in run `r` against its page of the piece's events. The score a page
// began is named after the page: the longest saved name the page's name begins with; the score of
// `last` is the one saved at the end.
Agreement AgreementOf(const fs::path& page, const ReadRun& r, const fs::path& last) {
  const fs::path working = r.home / "data" / "Orvenda" / "DadodOdava_v5" / "Working Documents";
  const std::string stem = page.stem().string();
  fs::path file;
  size_t longest = 0;
  for (const std::string& name : r.workingDocuments) {
    const std::string scoreName = fs::path(name).stem().string();
    if (stem.rfind(scoreName, 0) == 0 && scoreName.size() > longest) {
      longest = scoreName.size();
      file = working / name;
    }
  }
  if (file.empty() || page == last) file = r.out;
  // The page of the piece: "-pN-" in the page's name.
  int piecePage = 1;
  for (size_t at = stem.find("-p"); at != std::string::npos; at = stem.find("-p", at + 1))
    if (at + 2 < stem.size() && std::isdigit(static_cast<unsigned char>(stem[at + 2]))) {
      piecePage = std::atoi(stem.c_str() + at + 2);
      break;
    }
  return CompareWithEvents(file, PieceOf(page), std::max(1, piecePage) - 1);
}

TEST(Reading, PagesAreReadIntoScoresSavedAndComparedWithTheirEvents) {
  const char* which = std::getenv("KANTELO_READING_RUN");
  const std::string mode = which ? which : "";
  std::vector<fs::path> pages;
  if (mode == "all") {
    pages = Committed300DpiPages();
  } else if (mode == "twenty") {
    // 21 pages of one piece: the score takes 20, the 21st is refused and unmarked.
    const fs::path page = kPages / "01-scales-treble" / "01-scales-treble-p1-300-clean.tif";
    const fs::path folder = testenv::MakeTempFolder("twenty");
    for (int i = 1; i <= 21; i++) {
      pages.push_back(folder / ("Scales p" + std::to_string(i) + ".tif"));
      fs::copy_file(page, pages.back());
    }
  } else {
    pages = {kPages / "01-scales-treble" / "01-scales-treble-p1-300-clean.tif",
             kPages / "05-piano-minuet" / "05-piano-minuet-p1-300-clean.tif"};
  }
  ReadRun r;
  ReadPages(pages, r, 300.0 * double(pages.size()));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(r.backupSeen);
  ASSERT_TRUE(fs::exists(r.out));

  // Save, load and save again: the same bytes.
  {
    ProgramRun again(r.home);
    const fs::path resaved = r.home / "resaved.opt";
    const std::string steps = "wait started timeout 60\nwait open-queue-empty timeout 60\nwait score-menu-bar timeout 30\n"
                              "answer-file \"" + resaved.string() + "\"\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n";
    ASSERT_EQ(again.RunScript(steps, {r.out.string()}, 120), 0) << again.Stderr();
    EXPECT_EQ(Bytes(resaved), Bytes(r.out));
  }

  ScoreDocument saved;
  ManscrptParse info;
  const std::vector<uint8_t> bytes = Bytes(r.out);
  ASSERT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, saved, info));
  if (mode.empty()) {
    // The minuet's marks reach its chords: staccato and fermata (mark codes 5 and 1), accent,
    // strong accent and tenuto (articulation bits 0 to 2), each as the page prints it; and its two
    // crescendo and two diminuendo wedges stand in front of their chords, below the upper stave's
    // middle (no bit 7 in their y bytes). Its repeat barlines keep their kinds on both staves: the
    // end repeats of bar 16 and of the last bar, the start repeat after bar 18.
    int marks[8] = {}, bits[7] = {}, crescendos = 0, diminuendos = 0, wedgesBelow = 0, barlines[8] = {};
    const int h = textHeaderSize(saved.CurrentScoreVersion);
    for (int c = 1; c < kChannelEntries; c++) {
      if (!saved.manuscriptArea[c]) continue;
      ChannelWalker w(saved.manuscriptArea[c], saved.manuscriptPtr[c], saved.CurrentScoreVersion);
      while (!w.atEnd()) {
        const uint8_t* o = w.object();
        if (objectClass(o[0]) == kClassNote) {
          ++marks[noteMark(o) & 7];
          for (int b = 0; b < 7; b++) bits[b] += (o[3] >> b) & 1;
        }
        const int sub = objectSubtype(o[0]);
        if (objectClass(o[0]) == kClassBarline && sub < 8) ++barlines[sub];
        if (objectClass(o[0]) == kClassText && (sub == kTextCrescendo || sub == kTextDiminuendo)) {
          ++(sub == kTextCrescendo ? crescendos : diminuendos);
          wedgesBelow += w.objectLength() >= h + 7 && c == 1 && !(o[h + 2] & 0x80) && !(o[h + 5] & 0x80);
        }
        if (!w.next()) break;
      }
    }
    EXPECT_EQ(marks[5], 7) << "staccatos";
    EXPECT_EQ(marks[1], 4) << "fermatas";
    EXPECT_EQ(bits[0], 1) << "accents";
    EXPECT_EQ(bits[1], 3) << "strong accents";
    EXPECT_EQ(bits[2], 3) << "tenutos";
    EXPECT_EQ(crescendos, 2);
    EXPECT_EQ(diminuendos, 2);
    EXPECT_EQ(wedgesBelow, 4);
    EXPECT_EQ(barlines[2], 2) << "start repeats";
    EXPECT_EQ(barlines[3], 4) << "end repeats";
    EXPECT_EQ(barlines[4], 0) << "end and start repeats";
  }
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(saved, c);

  if (mode == "twenty") {
    EXPECT_EQ(saved.NumPages, 20);
    return;
  }
  // A page whose name differs from the page before by more than its last number began a new
  // score, and the score before went into "Working Documents".
  bool newScores = false;
  for (size_t i = 1; i < pages.size(); i++) {
    const std::u16string a = pages[i - 1].filename().u16string(), b = pages[i].filename().u16string();
    newScores |= viewpages::ViewPages_CompareDigitlessNames(a.c_str(), b.c_str()) != 0;
  }
  EXPECT_EQ(!r.workingDocuments.empty(), newScores);

  // Notes per stave and bar against the events file, per page read: each page is page 1 of its
  // own score here, compared with its page of the piece.
  for (const fs::path& p : pages) {
    const std::string stem = p.stem().string();
    const Agreement a = AgreementOf(p, r, pages.back());
    std::printf("%-40s notes read %4d, in the events %4d, precision %.3f, recall %.3f\n", stem.c_str(), a.read, a.truth,
                a.precision(), a.recall());
    RecordProperty(stem + ".precision", std::to_string(a.precision()));
    RecordProperty(stem + ".recall", std::to_string(a.recall()));
    if (mode.empty()) {
      EXPECT_GT(a.read, 0) << stem;
      EXPECT_GT(a.recall(), 0.15) << stem;
    }
  }
}

// The quintet page turned by 4 degrees, straightened as it is taken in ("Auto rotate" is on in a
// fresh program), reads as well as the clean page: precision and recall within 0.03 of its own.
TEST(Reading, TheQuintetTurnedFourDegreesReadsLikeTheCleanPage) {
  const std::vector<fs::path> pages = {kPages / "13-quintet" / "13-quintet-p1-300-clean.tif",
                                       kPages / "13-quintet" / "13-quintet-p1-300-rot+4.0.tif"};
  ReadRun r;
  ReadPages(pages, r, 300.0 * double(pages.size()));
  if (HasFatalFailure()) return;
  const Agreement clean = AgreementOf(pages[0], r, pages.back());
  const Agreement turned = AgreementOf(pages[1], r, pages.back());
  std::printf("clean page: %d notes read of %d, precision %.3f, recall %.3f; turned page: %d of %d, precision %.3f, "
              "recall %.3f\n",
              clean.read, clean.truth, clean.precision(), clean.recall(), turned.read, turned.truth, turned.precision(),
              turned.recall());
  ASSERT_GT(clean.read, 0);
  EXPECT_NEAR(turned.precision(), clean.precision(), 0.03);
  EXPECT_NEAR(turned.recall(), clean.recall(), 0.03);
}


// The bars of page 1 of the saved score `file` and those whose voices do not fill them, as the
// rhythm checker counts them for the reading task once the page is read.
struct TimingCounts {
  bool ok = false;
  int bars = 0, faulty = 0;
  bool timeSig = false;
};

TimingCounts CountBadTiming(const fs::path& file) {
  TimingCounts counts;
  const std::vector<uint8_t> bytes = Bytes(file);
  ManscrptParse info;
  g_Document.clear();
  if (bytes.empty() || !parseManscrpt(bytes.data(), bytes.size(), false, false, g_Document, info)) return counts;
  openScan.scoreStaves = info.channels;
  const uint8_t showWarning = ShowBTWarning;
  ShowBTWarning = 1;
  auto positions = std::make_unique<BadTimingPos[]>(kMaxBadBars);
  counts.ok = rhythm::reportBadTiming(false, &counts.bars, &counts.faulty, &counts.timeSig, 1, positions.get());
  ShowBTWarning = showWarning;
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(g_Document, c);
  g_Document.clear();
  return counts;
}

// Each committed 300-dpi clean page read alone: after the read the reading task asks the rhythm
// checker for the page's bars and faulty bars, and a page with more than 29 % faulty bars gets
// the accuracy flag on its page-list entry, which shows the accuracy warning (dialog 169) as the
// page comes up in the score window. A run that answers no dialog 169 ends well exactly when the
// page has 29 % or fewer; the counts are taken again from the saved score.
TEST(Reading, APageWithManyFaultyBarsGetsTheAccuracyFlagAfterItsRead) {
  // The clean 300-dpi pages on either side of the limit: two read with most bars faulty, two with
  // a sixth of them, one with none (every page takes a whole read, so not all are read here).
  std::vector<fs::path> pages;
  for (const fs::path& p : Committed300DpiPages()) {
    const std::string stem = p.stem().string();
    if (stem.size() <= 10 || stem.substr(stem.size() - 10) != "-300-clean") continue;
    for (const char* piece : {"01-scales-treble-p1", "06-song-p1", "07-guitar-p1", "08-percussion-p1", "13-quintet-p1"})
      if (stem.rfind(piece, 0) == 0) pages.push_back(p);
  }
  ASSERT_EQ(pages.size(), 5u);
  int flagged = 0, unflagged = 0;
  for (const fs::path& page : pages) {
    const std::string stem = page.stem().string();
    const fs::path home = testenv::MakeTempFolder("timing");
    const fs::path out = home / "score.opt";
    const std::string save = "wait score-menu-bar timeout 30\nanswer-file \"" + out.string() +
                             "\"\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n";
    const std::string answers = kAnswerBWWarning + kAnswerTooManyStavesWarning;
    const std::string read = "wait started timeout 60\nwait open-queue-empty timeout 300\nwait pages-read timeout 300\n";
    // First without an answer to the accuracy warning.
    ProgramRun run(home);
    const int status = run.RunScript(answers + read + save, {page.string()}, 420);
    const bool warned = status != 0 && run.Stderr().find("(dialog 169") != std::string::npos;
    ASSERT_TRUE(status == 0 || warned) << stem << ": " << run.Stderr();
    if (warned) {
      // Again with the warning closed (its box left ticked), to keep the score.
      ProgramRun again(home / "again");
      ASSERT_EQ(again.RunScript(answers + "answer-dialog 169 2\n" + read + save, {page.string()}, 420), 0)
          << stem << ": " << again.Stderr();
    }
    const TimingCounts counts = CountBadTiming(out);
    ASSERT_TRUE(counts.ok) << stem;
    const bool over = counts.bars > 0 && counts.faulty * 100 / counts.bars > 29;
    std::printf("%-34s bars %3d, faulty %3d (%3d %%)%s\n", stem.c_str(), counts.bars, counts.faulty,
                counts.bars ? counts.faulty * 100 / counts.bars : 0, warned ? ", accuracy flag" : "");
    RecordProperty(stem + ".bars", std::to_string(counts.bars));
    RecordProperty(stem + ".faulty", std::to_string(counts.faulty));
    EXPECT_EQ(over, warned) << stem;
    (warned ? flagged : unflagged) += 1;
  }
  std::printf("%d pages flagged, %d not\n", flagged, unflagged);
}

}  // namespace
