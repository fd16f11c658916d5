// Runs the whole program as a user would, in a home of its own: its own HOME, XDG folders and
// runtime folder, offscreen, with a script of steps in place of a person. Standard error is kept
// for the test to read; a sanitizer run hands its settings on to the program.
#pragma once

#include <QImage>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Answers to the black-and-white warning that opening a 1-bit page shows: untick its show-again
// box, then OK, so that the later pages of the run show it no more.
inline const std::string kAnswerBWWarning = "answer-dialog 148 2\nanswer-dialog 148 1\n";
// The same for the too-many-staves warning that a page of more than 12 staves shows.
inline const std::string kAnswerTooManyStavesWarning = "answer-dialog 173 2\nanswer-dialog 173 1\n";

namespace programrun {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A script of examples/ (`script` relative to it) with its pictures and files written under `out`
// instead of out/.
inline std::string ExampleSteps(const std::filesystem::path& script, const std::filesystem::path& out) {
  std::string steps = ReadAll(std::filesystem::path(KANTELO_SOURCE_DIR) / "examples" / script);
  for (size_t at = steps.find(" out/"); at != std::string::npos; at = steps.find(" out/", at + 1))
    steps.replace(at + 1, 4, out.string() + "/");
  return steps;
}

// examples/read.script with its files under `out` and the score saved as `out`/`name` instead of
// out/score.opt.
inline std::string ReadSteps(const std::filesystem::path& out, const std::string& name) {
  std::string steps = ExampleSteps("read.script", out);
  const std::string saved = (out / "score.opt").string(), now = (out / name).string();
  for (size_t at = steps.find(saved); at != std::string::npos; at = steps.find(saved, at + now.size()))
    steps.replace(at, saved.size(), now);
  return steps;
}

// The objects of a score file as `optdump --objects` lists them, without their offsets (which
// move with every object before them), channel by channel; the listing is written into `folder`.
inline std::map<int, std::vector<std::string>> ObjectListing(const std::filesystem::path& file,
                                                             const std::filesystem::path& folder) {
  const std::filesystem::path listing = folder / (file.filename().string() + ".objects.txt");
  const std::string command = std::string(OPTDUMP_PROGRAM) + " --objects '" + file.string() + "' > '" +
                              listing.string() + "'";
  std::map<int, std::vector<std::string>> objects;
  if (std::system(command.c_str()) != 0) return objects;
  std::ifstream in(listing);
  std::string line;
  int channel = -1;
  while (std::getline(in, line)) {
    int c = 0;
    if (std::sscanf(line.c_str(), " channel %d", &c) == 1) channel = c;
    unsigned offset = 0;
    int used = 0;
    if (channel >= 0 && std::sscanf(line.c_str(), " %u: %n", &offset, &used) == 1 && used > 0)
      objects[channel].push_back(line.substr(size_t(used)));
  }
  return objects;
}

// The two committed clean 300-dpi pages of 14-piano-etude copied into `folder` as "Etude p1.tif"
// and "Etude p2.tif": names that differ only in their page numbers, so that they read as one score
// (the committed names differ in more than their last number). Their paths, in page order.
inline std::vector<std::string> EtudePages(const std::filesystem::path& folder) {
  const std::filesystem::path pages = std::filesystem::path(KANTELO_TEST_DATA_DIR) / "pages" / "14-piano-etude";
  std::vector<std::string> copies;
  for (int page : {1, 2}) {
    const std::filesystem::path copy = folder / ("Etude p" + std::to_string(page) + ".tif");
    std::filesystem::copy_file(pages / ("14-piano-etude-p" + std::to_string(page) + "-300-clean.tif"), copy);
    copies.push_back(copy.string());
  }
  return copies;
}

// A picture the run saved, also kept under build/e2e-pictures.
inline QImage KeptPicture(const std::filesystem::path& file) {
  const std::filesystem::path kept = std::filesystem::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  std::filesystem::create_directories(kept);
  if (std::filesystem::exists(file))
    std::filesystem::copy_file(file, kept / file.filename(), std::filesystem::copy_options::overwrite_existing);
  return QImage(QString::fromStdString(file.string()));
}

}  // namespace programrun

class ProgramRun {
 public:
  explicit ProgramRun(const std::filesystem::path& home) : home_(home) {
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
  }
  const std::filesystem::path& home() const { return home_; }
  // One more variable of the program's environment ("NAME=VALUE"), such as SANE's configuration.
  void AddEnvironment(const std::string& entry) { extraEnv_.push_back(entry); }
  std::filesystem::path MusicPages() const { return home_ / "data" / "Orvenda" / "DadodOdava_v5"; }

  // Starts the program with `steps` as its script and `files` after it; `whileRunning` is called
  // every 50 ms until it ends. The exit status, or -1 when it did not end within `seconds` (it is
  // then killed).
  int RunScript(const std::string& steps, const std::vector<std::string>& files, double seconds,
                const std::function<void()>& whileRunning = {}) {
    const std::filesystem::path script = home_ / "steps.script";
    std::ofstream(script) << steps;
    std::vector<std::string> args = {KANTELO_PROGRAM, "--script", script.string()};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> env = {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                     "XDG_DATA_HOME=" + (home_ / "data").string(),
                                     "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                     "XDG_RUNTIME_DIR=" + (home_ / "run").string(), "QT_QPA_PLATFORM=offscreen"};
    env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
    // The sanitizers' options, and the SANE configuration a test run names (the sanitizer's runs
    // name the committed one), pass on to the program.
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "SANE_CONFIG_DIR"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    errPath_ = home_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, KANTELO_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (whileRunning) whileRunning();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }

  std::string Stderr() const {
    std::stringstream text;
    text << std::ifstream(errPath_).rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path home_;
  std::filesystem::path errPath_;
  std::vector<std::string> extraEnv_;
};
