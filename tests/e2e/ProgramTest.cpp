// The program itself, run as a separate process without a display: scripted runs, files from the
// command line and from a second process, and the preferences kept from one run to the next.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/ProgramVersion.h"
#include "records/ScoreDocument.h"
#include "support/NiffRifxReader.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"
#include "ProgramRun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One user's world for the program: its own HOME, XDG folders and runtime folder.
class UserRun {
 public:
  explicit UserRun(const std::string& hint) : home_(testenv::MakeTempFolder(hint)) {
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
  }
  const fs::path& home() const { return home_; }
  fs::path prefs() const { return home_ / "config" / "Orvenda" / "Kantelo.prefs"; }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                     "XDG_DATA_HOME=" + (home_ / "data").string(),
                                     "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                     "XDG_RUNTIME_DIR=" + (home_ / "run").string(), "QT_QPA_PLATFORM=offscreen"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
  }

  // Starts kantelo with the arguments in the folder `home`; stderr goes to a file.
  pid_t Start(const std::vector<std::string>& args) {
    static int count = 0;
    errPath_ = home_ / ("stderr" + std::to_string(count++) + ".txt");
    std::vector<std::string> all = {KANTELO_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment();
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, home_.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, KANTELO_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The exit status, or -1 when the program did not end within `seconds` (it is then killed).
  static int Wait(pid_t pid, double seconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }

  int RunToEnd(const std::vector<std::string>& args, double seconds = 60) { return Wait(Start(args), seconds); }

  std::string Stderr() const {
    std::ifstream in(errPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path Script(const std::string& name, const std::string& steps) const {
    fs::path path = home_ / name;
    std::ofstream(path) << steps;
    return path;
  }

 private:
  fs::path home_;
  fs::path errPath_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const fs::path kExample = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";

TEST(Program, TheBundledExampleRunStartsTakesThePageSavesTheScreenAndQuits) {
  UserRun run("example");
  fs::path script = fs::path(KANTELO_SOURCE_DIR) / "examples" / "run.script";
  fs::create_directories(run.home() / "out");
  ASSERT_EQ(run.RunToEnd({"--script", script.string(), kExample.string()}), 0) << run.Stderr();
  QImage picture((run.home() / "out" / "kantelo-screen.png").c_str());
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 1280);
  EXPECT_EQ(picture.height(), 1024);
  // Shut-down wrote both preference groups.
  std::string prefs = ReadAll(run.prefs());
  EXPECT_NE(prefs.find("Auto rotate."), std::string::npos);
  EXPECT_NE(prefs.find("View Pages Pane Size X."), std::string::npos);
  // The music-pages folder was made.
  EXPECT_TRUE(fs::is_directory(run.home() / "data" / "Orvenda"));
}

TEST(Program, SettingsChangedInOneRunAreThereInTheNext) {
  UserRun run("settings");
  fs::path toggle = run.Script("toggle.script", "wait started\nmenu-command 20501\nkey cmd+Q\n");
  ASSERT_EQ(run.RunToEnd({"--script", toggle.string()}), 0) << run.Stderr();
  EXPECT_NE(ReadAll(run.prefs()).find("View toolbar.\tFalse"), std::string::npos);
  fs::path plain = run.Script("plain.script", "wait started\nkey cmd+Q\n");
  ASSERT_EQ(run.RunToEnd({"--script", plain.string()}), 0) << run.Stderr();
  EXPECT_NE(ReadAll(run.prefs()).find("View toolbar.\tFalse"), std::string::npos);
  ASSERT_EQ(run.RunToEnd({"--script", toggle.string()}), 0) << run.Stderr();
  EXPECT_NE(ReadAll(run.prefs()).find("View toolbar.\tTrue"), std::string::npos);
}

TEST(Program, AFailingStepEndsTheRunNamingItsLine) {
  UserRun run("failing");
  fs::path script = run.Script("bad.script", "wait started\n# a comment\nwait no-such-condition\nkey cmd+Q\n");
  int status = run.RunToEnd({"--script", script.string()});
  EXPECT_NE(status, 0);
  EXPECT_NE(run.Stderr().find("line 3"), std::string::npos) << run.Stderr();
}

TEST(Program, FilesFromTheCommandLineReachTheOpenQueue) {
  UserRun run("cmdline");
  fs::path script = run.Script("take.script", kAnswerBWWarning + "wait files-received timeout 30\nwait open-queue-empty timeout 60\n"
                                                  "wait pages-read timeout 120\nkey cmd+Q\n");
  EXPECT_EQ(run.RunToEnd({"--script", script.string(), kExample.string()}), 0) << run.Stderr();
}

TEST(Program, ASecondStartHandsItsFilesToTheRunningProgram) {
  UserRun run("second");
  fs::path script = run.Script("wait.script", kAnswerBWWarning + "wait files-received timeout 40\nwait open-queue-empty timeout 60\n"
                                                  "wait pages-read timeout 120\nkey cmd+Q\n");
  pid_t first = run.Start({"--script", script.string()});
  ASSERT_GT(first, 0);
  // The second start hands the file over and ends at once with 0, once the first one listens.
  int second = -1;
  for (int attempt = 0; attempt < 40; attempt++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (fs::exists(run.home() / "run" / "Orvenda" / "AppleEvents")) {
      second = run.RunToEnd({kExample.string()}, 30);
      break;
    }
  }
  EXPECT_EQ(second, 0);
  EXPECT_EQ(UserRun::Wait(first, 60), 0);
}

// Rows of the picture, from `fromRow` down, with a run of at least `length` grey ink pixels (the
// stave lines; the bluish screen background does not count).
int InkedRows(const QImage& picture, int length, int fromRow) {
  int rows = 0;
  for (int y = fromRow; y < picture.height(); y++) {
    int run = 0, best = 0;
    for (int x = 0; x < picture.width(); x++) {
      const QRgb p = picture.pixel(x, y);
      const bool ink = qGray(p) < 200 && std::abs(qRed(p) - qBlue(p)) < 12;
      run = ink ? run + 1 : 0;
      best = std::max(best, run);
    }
    rows += best >= length;
  }
  return rows;
}

// Pixels of `area` that are dark ink (symbols, digits, frames).
int DarkPixels(const QImage& picture, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); y++)
    for (int x = area.left(); x <= area.right(); x++) n += qGray(picture.pixel(x, y)) < 100;
  return n;
}

// Pixels of `area` that are strongly coloured (icons), with the colour's dominant channel: 0 red,
// 1 green, 2 blue; -1 counts every strong colour.
int ColouredPixels(const QImage& picture, const QRect& area, int channel = -1) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); y++)
    for (int x = area.left(); x <= area.right(); x++) {
      const QRgb p = picture.pixel(x, y);
      const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
      const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
      if (high - low < 80) continue;
      n += channel < 0 || c[channel] == high;
    }
  return n;
}

// Saves the two-page score of the window tests as `file` and empties the
// score in memory again; false when it cannot be written.
bool SaveTwoPageScore(const fs::path& file) {
  testenv::BuildTwoPageScore();
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  const bool saved = SaveManscrptFile(path, true, kTransferNone, false, true, 0, false);
  g_Document.clear();
  return saved;
}

// A saved two-page score given on the command line opens in the score window, drawn by the
// renderer, with its companions and menu bar; closing it puts the start menu bar back.
TEST(Program, AScoreFromTheCommandLineOpensInItsWindowDrawnAndCloses) {
  UserRun run("score");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path file = run.home() / "Sonatina.opt";
  ASSERT_TRUE(SaveTwoPageScore(file));

  fs::create_directories(run.home() / "out");
  fs::path script = run.Script("score.script",
                               "wait started timeout 60\n"
                               "wait open-queue-empty timeout 60\n"
                               "wait-window \"Kantelo - Sonatina.opt - Zoom 100%\" timeout 30\n"
                               "wait score-menu-bar timeout 10\n"
                               "wait tool-windows-placed timeout 10\n"
                               "sleep 1\n"
                               "save-picture screen out/screen.png\n"
                               "key cmd+W\n"
                               "wait start-menu-bar timeout 10\n"
                               "save-picture screen out/closed.png\n"
                               "key cmd+Q\n");
  ASSERT_EQ(run.RunToEnd({"--script", script.string(), file.string()}), 0) << run.Stderr();

  // The picture is kept in the build tree to be looked at.
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  fs::copy_file(run.home() / "out" / "screen.png", kept / "score-screen.png", fs::copy_options::overwrite_existing);
  fs::copy_file(run.home() / "out" / "closed.png", kept / "score-closed.png", fs::copy_options::overwrite_existing);
  QImage open((run.home() / "out" / "screen.png").c_str());
  QImage closed((run.home() / "out" / "closed.png").c_str());
  ASSERT_FALSE(open.isNull());
  ASSERT_FALSE(closed.isNull());
  // Page 1's four five-line staves drawn by the renderer: stave lines and nothing else run that
  // far; none once the window is closed.
  // The menu bar and the main toolbar across the top of the screen end in a full-width border,
  // so rows are counted below them.
  const int belowToolbar = 64;
  const int rows = InkedRows(open, 300, belowToolbar);
  EXPECT_GE(rows, 20);
  EXPECT_LE(rows, 60);
  EXPECT_EQ(InkedRows(closed, 300, belowToolbar), 0);
}

// A read score that cannot be saved at quit (a full disc; here a file stands where the
// "Working Documents" folder belongs, so nothing can be written there): the quit stops with the
// message naming the file, and the score stays open with its backup. The program is then ended
// by force. Started again with the way cleared, it restores the score from the backup.
TEST(Program, AScoreThatCannotBeSavedAtQuitIsKeptAndIsBackAtTheNextStart) {
  UserRun run("fulldisc");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  const fs::path music = run.home() / "data" / "Orvenda" / "DadodOdava_v5";
  fs::create_directories(music);
  const fs::path blocked = music / "Working Documents";
  std::ofstream(blocked) << "in the way";
  const fs::path refused = run.home() / "refused.png";
  fs::path first = run.Script("first.script", kAnswerBWWarning + "wait started timeout 60\nwait open-queue-empty timeout 120\n"
                                               "wait pages-read timeout 300\nwait score-menu-bar timeout 60\n"
                                               "answer-alert 1\nkey cmd+Q\nwait score-menu-bar timeout 10\n"
                                               "save-picture screen \"" + refused.string() + "\"\n"
                                               "wait start-menu-bar timeout 600\n");
  const pid_t pid = run.Start({"--script", first.string(), kExample.string()});
  ASSERT_GT(pid, 0);
  // The refused quit leaves the program running; once it has saved its picture it is killed.
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(500);
  while (!fs::exists(refused) && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const std::string said = run.Stderr();
  ASSERT_FALSE(ended) << "the program ended at the quit: " << said;
  ASSERT_TRUE(fs::exists(refused)) << said;
  std::string cannotSave;
  ASSERT_TRUE(host::MessageText(4076, cannotSave));
  const size_t alert = said.find("Kantelo: " + cannotSave);
  ASSERT_NE(alert, std::string::npos) << said;
  EXPECT_NE(said.find("Working Documents", alert), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(music / "_BackupFile_"));

  // The space freed: the next start offers the backup (message 515, answered with its first
  // button, keep) and restores it.
  fs::remove(blocked);
  const fs::path back = run.home() / "back.opt";
  fs::path second = run.Script("second.script", "wait started timeout 60\n"
                                                 "wait score-menu-bar timeout 60\nanswer-file \"" + back.string() +
                                                 "\"\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n");
  ASSERT_EQ(run.RunToEnd({"--script", second.string()}, 120), 0) << run.Stderr();
  std::string restore;
  ASSERT_TRUE(host::MessageText(515, restore));
  EXPECT_NE(run.Stderr().find("Kantelo: " + restore), std::string::npos) << run.Stderr();
  std::ifstream in(back, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ScoreDocument restored;
  ManscrptParse info;
  ASSERT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, restored, info)) << run.Stderr();
  EXPECT_EQ(restored.NumPages, 1);
  bool notes = false;
  for (int c = 1; c < kChannelEntries; c++) notes = notes || (restored.manuscriptArea[c] && restored.manuscriptPtr[c] > 8);
  EXPECT_TRUE(notes);
  for (int c = 0; c < kChannelEntries; c++) DisposeManHandle(restored, c);
}

// Save As NIFF from the score window: the file is written and walks back whole, and the window's
// title follows it as it follows a MusicXML export. Into a folder that does not exist the export
// reports message 661 (the program shows its numbered alerts as text on standard error) and
// writes nothing.
TEST(Program, SaveAsNiffWritesTheScoreAndAFolderThatIsNotThereIsNamedInTheSaveMessage) {
  UserRun run("niff");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path file = run.home() / "Sonatina.opt";
  ASSERT_TRUE(SaveTwoPageScore(file));
  fs::create_directories(run.home() / "out");
  fs::path script = run.Script("niff.script",
                               "wait started timeout 60\n"
                               "wait open-queue-empty timeout 60\n"
                               "wait-window \"Kantelo - Sonatina.opt - Zoom 100%\" timeout 30\n"
                               "wait score-menu-bar timeout 10\n"
                               "answer-file out/first.xml kind 6\n"
                               "answer-dialog 164 1\nmenu-command 23806\n"
                               "wait-window \"Kantelo - first - Zoom 100%\" timeout 30\n"
                               "answer-file out/score.nif kind 7\n"
                               "answer-dialog 164 1\nmenu-command 23806\n"
                               "wait-window \"Kantelo - score - Zoom 100%\" timeout 30\n"
                               "answer-file out/missing/score.nif kind 7\n"
                               "answer-alert 1\n"
                               "answer-dialog 164 1\nmenu-command 23806\n"
                               "wait-window \"Kantelo - score - Zoom 100%\" timeout 30\n"
                               "key cmd+W\n"
                               "key cmd+Q\n");
  ASSERT_EQ(run.RunToEnd({"--script", script.string(), file.string()}, 120), 0) << run.Stderr();

  const testenv::NiffWalk walk = testenv::WalkNiffFile((run.home() / "out" / "score.nif").string());
  ASSERT_TRUE(walk.ok()) << walk.error;
  EXPECT_EQ(std::count(walk.lines.begin(), walk.lines.end(), "StartPage"), 2);
  EXPECT_GT(std::count(walk.lines.begin(), walk.lines.end(), "StartStaff"), 4);
  EXPECT_FALSE(fs::exists(run.home() / "out" / "missing"));
  const std::string errors = run.Stderr();
  // The failed save says so, naming the file by the path the user gave.
  std::string cannotSave;
  ASSERT_TRUE(host::MessageText(4076, cannotSave));
  EXPECT_NE(errors.find(cannotSave + (run.home() / "out" / "missing" / "score.nif").string()), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("NIFF file could not be saved"), std::string::npos) << errors;
}

// The score window's tool windows in a separate run, for each keypad layout: View > Palette hides
// the keypad palette and shows it again, and the screen is saved both ways.
TEST(Program, AnOpenScoreShowsTheToolbarsTheButtonStripAndTheKeypadInBothLayouts) {
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* layout : {"extended", "standard"}) {
    SCOPED_TRACE(layout);
    UserRun run(std::string("keypad-") + layout);
    const fs::path file = run.home() / "Sonatina.opt";
    ASSERT_TRUE(SaveTwoPageScore(file));

    // A first run writes the preferences; the keypad layout is then chosen in them.
    fs::path quit = run.Script("quit.script", "wait started\nkey cmd+Q\n");
    ASSERT_EQ(run.RunToEnd({"--script", quit.string()}), 0) << run.Stderr();
    std::string prefs = ReadAll(run.prefs());
    const std::string key = "Use Kantelo Keypad.\t";
    const size_t at = prefs.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t end = prefs.find('\n', at);
    prefs.replace(at + key.size(), end - at - key.size(), std::string(layout) == "extended" ? "True" : "False");
    std::ofstream(run.prefs(), std::ios::trunc) << prefs;

    fs::create_directories(run.home() / "out");
    fs::path script = run.Script("keypad.script",
                                 "wait started timeout 60\n"
                                 "wait open-queue-empty timeout 60\n"
                                 "wait-window \"Kantelo - Sonatina.opt - Zoom 100%\" timeout 30\n"
                                 "wait score-menu-bar timeout 10\n"
                                 "wait tool-windows-placed timeout 10\n"
                                 "menu-command 20802\n"
                                 "sleep 1\n"
                                 "save-picture screen out/hidden.png\n"
                                 "menu-command 20802\n"
                                 "sleep 1\n"
                                 "save-picture screen out/shown.png\n"
                                 "key cmd+W\n"
                                 "key cmd+Q\n");
    ASSERT_EQ(run.RunToEnd({"--script", script.string(), file.string()}), 0) << run.Stderr();
    for (const char* name : {"hidden", "shown"})
      fs::copy_file(run.home() / "out" / (std::string(name) + ".png"),
                    kept / ("keypad-" + std::string(layout) + "-" + name + ".png"), fs::copy_options::overwrite_existing);
    QImage hidden((run.home() / "out" / "hidden.png").c_str());
    QImage shown((run.home() / "out" / "shown.png").c_str());
    ASSERT_FALSE(hidden.isNull());
    ASSERT_FALSE(shown.isNull());
    // The score window stands right of the page list docked at the left (the view-pages pane, 260
    // pixels wide unless the user moves its border).
    const int pane = 260;
    for (const QImage* picture : {&hidden, &shown}) {
      // The main toolbar under the menu bar: its coloured icons.
      EXPECT_GE(ColouredPixels(*picture, QRect(0, 22, 400, 24)), 100);
      // The score window's bar: the page display's digits, then its coloured buttons.
      EXPECT_GE(DarkPixels(*picture, QRect(pane + 40, 72, 80, 18)), 30);
      EXPECT_GE(ColouredPixels(*picture, QRect(pane + 120, 70, 420, 24), 2), 60);
      // The play and stop buttons over the top left of the score.
      EXPECT_GE(ColouredPixels(*picture, QRect(pane + 4, 96, 60, 24), 1), 20);
      EXPECT_GE(ColouredPixels(*picture, QRect(pane + 4, 96, 60, 24), 0), 20);
    }
    // The keypad palette stands at the bottom right of the screen: its symbols only when shown.
    const QRect keypad(900, 780, 360, 230);
    EXPECT_LE(DarkPixels(hidden, keypad), 10);
    EXPECT_GE(DarkPixels(shown, keypad), 300);
    // The extended layout is three times as wide as the standard one.
    const int leftOfStandard = DarkPixels(shown, QRect(900, 780, 220, 230));
    if (std::string(layout) == "extended") EXPECT_GE(leftOfStandard, 200);
    else EXPECT_LE(leftOfStandard, 10);
  }
}

}  // namespace

namespace {

// A white greyscale TIFF of `width` x `height` samples of `bits` bits at `dpi` dots per inch.
void WriteWhiteTiff(const fs::path& path, uint32_t width, uint32_t height, int bits, float dpi) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row(size_t(width) * size_t(bits / 8), 0xFF);
  for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
  TIFFClose(tiff);
}

// The text of message `number` with its "%s" replaced by `name`.
std::string MessageNaming(int number, const std::string& name) {
  std::string text;
  EXPECT_TRUE(host::MessageText(number, text)) << number;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

// What a user meets at the edges of the reading road: each file the program does not take, and each
// failing step, is said in the program's words, naming the file as the user gave it, and the run
// ends at once with a status that is not 0.
TEST(Program, EveryPageTheRoadDoesNotTakeIsNamedAndTheRunFailsAtOnce) {
  UserRun run("edges");
  const fs::path files = run.home() / "files";
  fs::create_directories(files / "a folder");
  QImage page(200, 120, QImage::Format_Grayscale8);
  page.fill(255);
  ASSERT_TRUE(page.save(QString::fromStdString((files / "page.png").string())));
  ASSERT_TRUE(page.save(QString::fromStdString((files / "page.jpg").string())));
  WriteWhiteTiff(files / "grey16.tif", 300, 200, 16, 300);
  WriteWhiteTiff(files / "dpi68.tif", 300, 200, 8, 68);
  {
    std::ofstream noise(files / "noise.tif", std::ios::binary);
    for (int i = 0; i < 4096; ++i) noise.put(char((i * 7919 + 13) % 251));
  }
  const std::string read = ReadAll(fs::path(KANTELO_SOURCE_DIR) / "examples" / "read.script");
  const fs::path readScript = run.Script("read.script", read);
  fs::path noFolder = run.Script("nofolder.script", "wait started timeout 60\nwait open-queue-empty timeout 600\n"
                                                    "wait pages-read timeout 600\nwait score-menu-bar timeout 60\n"
                                                    "answer-file missing/score.opt\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n");
  fs::path unknownStep = run.Script("unknown.script", "wait started timeout 60\nfrobnicate 3\nkey cmd+Q\n");

  struct Case {
    const char* what;
    fs::path script;
    fs::path file;  // empty: none
    int status;
    std::string said;
  } cases[] = {
      {"a PNG page", readScript, files / "page.png", 1, MessageNaming(4070, (files / "page.png").string())},
      {"a JPEG page", readScript, files / "page.jpg", 1, MessageNaming(4070, (files / "page.jpg").string())},
      {"a missing file", readScript, files / "gone.tif", 1, MessageNaming(4071, (files / "gone.tif").string())},
      {"a folder", readScript, files / "a folder", 1, MessageNaming(4072, (files / "a folder").string())},
      {"a page without staves", readScript, fs::path(KANTELO_TEST_DATA_DIR) / "program" / "road-black-64x64.tif", 1,
       MessageNaming(4074, "road-black-64x64.tif")},
      {"16-bit samples", readScript, files / "grey16.tif", 1, MessageNaming(4075, "")},
      // The resolution question waits for an answer the script does not give.
      {"a page tagged 68 dpi", readScript, files / "dpi68.tif", 1, "the program asks (dialog 150"},
      {"random bytes named .tif", readScript, files / "noise.tif", 1, MessageNaming(725, "")},
      {"a save into a folder that is not there", noFolder, kExample, 3,
       MessageNaming(4076, "") + (run.home() / "missing" / "score.opt").string()},
      {"an unknown step", unknownStep, {}, 1, "unknown step 'frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--script", c.script.string()};
    if (!c.file.empty()) args.push_back(c.file.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.RunToEnd(args, 120), c.status) << run.Stderr();
    // Nothing waited for a time-out (the shortest wait of the scripts is 60 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50)) << run.Stderr();
    EXPECT_NE(run.Stderr().find(c.said), std::string::npos) << run.Stderr();
    EXPECT_EQ(run.Stderr().find("timed out"), std::string::npos) << run.Stderr();
  }
}

// The command line's own answers: help and version on standard output with status 0, an unknown
// option named, and no run without a display unless it is scripted; a scripted run after the
// refused one works (the refused start left nothing running).
TEST(Program, TheCommandLineAnswersHelpVersionAndARunWithoutADisplay) {
  UserRun run("command-line");
  auto output = [&](const std::vector<std::string>& args, int* status) {
    const fs::path out = run.home() / "stdout.txt";
    std::vector<std::string> all = args;
    pid_t pid = -1;
    {
      std::vector<std::string> argv_ = {KANTELO_PROGRAM};
      argv_.insert(argv_.end(), all.begin(), all.end());
      std::vector<char*> argv;
      for (std::string& a : argv_) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::vector<std::string> env = run.Environment();
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, 2, (run.home() / "stderr.txt").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (posix_spawn(&pid, KANTELO_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
    }
    *status = UserRun::Wait(pid, 30);
    return std::make_pair(ReadAll(out), ReadAll(run.home() / "stderr.txt"));
  };
  int status = -1;
  for (const char* help : {"--help", "-h"}) {
    const auto [out, err] = output({help}, &status);
    EXPECT_EQ(status, 0) << help;
    EXPECT_NE(out.find("Usage: kantelo"), std::string::npos) << out;
    EXPECT_NE(out.find("answer-file"), std::string::npos) << out;
    EXPECT_TRUE(err.empty()) << err;
  }
  {
    const auto [out, err] = output({"--version"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string("Kantelo ") + ProgramVersion() + "\n");
  }
  {
    const auto [out, err] = output({"--frobnicate"}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("unknown option '--frobnicate'"), std::string::npos) << err;
  }
  {
    // Offscreen and no script: nobody could see the program or end it.
    const auto [out, err] = output({kExample.string()}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
  }
  fs::path quit = run.Script("quit.script", "wait started timeout 60\nkey cmd+Q\n");
  EXPECT_EQ(run.RunToEnd({"--script", quit.string()}), 0) << run.Stderr();
}

// Save As MusicXML writes what the developer tool writes from the same score: the parts are the
// channels in use, and a tempo mark's note sign is a note, never a stray "~".
TEST(Program, SaveAsMusicXMLEqualsTheExportOfTheSavedScore) {
  for (const char* name : {"piano-minuet.tif", "song-page.tif"}) {
    SCOPED_TRACE(name);
    UserRun run(std::string("saveas-") + name);
    const fs::path opt = run.home() / "score.opt", xml = run.home() / "score.xml", tool = run.home() / "tool.xml";
    fs::path script = run.Script("saveas.script", "answer-dialog 148 1\nwait started timeout 60\n"
                                                  "wait open-queue-empty timeout 600\nwait pages-read timeout 1200\n"
                                                  "wait score-menu-bar timeout 60\nanswer-file \"" + opt.string() +
                                                  "\"\nanswer-dialog 164 1\nmenu-command 23806\nanswer-file \"" + xml.string() +
                                                  "\" kind 6\nanswer-dialog 164 1\nmenu-command 23806\nkey cmd+Q\n");
    const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / name;
    ASSERT_EQ(run.RunToEnd({"--script", script.string(), page.string()}, 600), 0) << run.Stderr();
    ASSERT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, opt.string(), tool.string()}), 0);
    const std::string saved = ReadAll(xml), exported = ReadAll(tool);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, exported);
    EXPECT_EQ(saved.find('~'), std::string::npos);
    EXPECT_NE(saved.find("<score-part"), std::string::npos);
  }
}
