// fuzzcorpus: the fuzz targets' committed corpus in the normal test run (no clang needed).
//
//   fuzzcorpus check SOURCE-FOLDER
//       Every target of tests/fuzz (each NameFuzz.cpp) has a line in tests/fuzz/seeds.txt, every
//       line names a target, and every path of a line names at least one file: a fixture that is
//       moved or renamed would otherwise leave its target starting from nothing, unnoticed.
//   fuzzcorpus export SOURCE-FOLDER OUTPUT-FOLDER [FILE-OR-FOLDER...]
//       Replays the corpus of the target score_export (its seeds.txt files, then any files or
//       folders given, such as a fuzzing run's build-fuzz/corpus/score_export): each input that
//       loads as a score file is written as NAME.xml, NAME-written.mid and NAME-performed.mid into
//       OUTPUT-FOLDER, for tests/fuzz/export_check.py to validate. Fails when an export reports
//       one thing and leaves another, or when no input loads at all.
//
// Exit status: 0 good, 1 a check failed, 2 usage.
#include <glob.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/ScoreExport.h"
#include "host/resources/HostResources.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

struct SeedLine {
  int number = 0;
  std::string target;
  std::vector<std::string> patterns;
};

std::vector<SeedLine> ReadSeedLines(const fs::path& source) {
  std::vector<SeedLine> lines;
  std::ifstream in(source / "tests" / "fuzz" / "seeds.txt");
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::istringstream words(text);
    SeedLine line;
    line.number = number;
    if (!(words >> line.target) || line.target[0] == '#') continue;
    std::string word;
    while (words >> word)
      if (word[0] != '+') line.patterns.push_back(word);
    lines.push_back(line);
  }
  return lines;
}

// The regular files a pattern of seeds.txt names, as the shell expands it.
std::vector<fs::path> Expand(const fs::path& source, const std::string& pattern) {
  std::vector<fs::path> files;
  const std::string full = (source / pattern).string();
  glob_t found{};
  if (glob(full.c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i)
      if (fs::is_regular_file(found.gl_pathv[i])) files.emplace_back(found.gl_pathv[i]);
  globfree(&found);
  return files;
}

// BmpPageFuzz.cpp -> bmp_page, as tests/fuzz/CMakeLists.txt names the programs.
std::string TargetName(const std::string& stem) {
  std::string name = stem.substr(0, stem.size() - 4);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[i - 1]))) out += '_';
    out += char(std::tolower(c));
  }
  return out;
}

int Check(const fs::path& source) {
  std::set<std::string> targets;
  for (const auto& entry : fs::directory_iterator(source / "tests" / "fuzz")) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".cpp" && stem.size() > 4 && stem.ends_with("Fuzz")) targets.insert(TargetName(stem));
  }
  int failures = 0;
  std::set<std::string> seeded;
  for (const SeedLine& line : ReadSeedLines(source)) {
    seeded.insert(line.target);
    if (!targets.count(line.target)) {
      std::printf("seeds.txt line %d: no fuzz target %s\n", line.number, line.target.c_str());
      ++failures;
    }
    if (line.patterns.empty()) {
      std::printf("seeds.txt line %d: no files\n", line.number);
      ++failures;
    }
    for (const std::string& pattern : line.patterns)
      if (Expand(source, pattern).empty()) {
        std::printf("seeds.txt line %d: %s names no file\n", line.number, pattern.c_str());
        ++failures;
      }
  }
  for (const std::string& target : targets)
    if (!seeded.count(target)) {
      std::printf("fuzz target %s has no line in seeds.txt\n", target.c_str());
      ++failures;
    }
  std::printf("%zu targets, %d problems\n", targets.size(), failures);
  return failures == 0 ? 0 : 1;
}

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Export(const fs::path& source, const fs::path& output, const std::vector<fs::path>& more) {
  std::vector<fs::path> inputs;
  for (const SeedLine& line : ReadSeedLines(source))
    if (line.target == "score_export")
      for (const std::string& pattern : line.patterns)
        for (const fs::path& file : Expand(source, pattern)) inputs.push_back(file);
  for (const fs::path& given : more) {
    if (fs::is_directory(given)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(given))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.push_back(given);
    }
  }
  testenv::Install();
  testenv::AlertRecorder alerts;
  host::SetResourcesFolder(source / "Resources");
  std::error_code ec;
  fs::create_directories(output, ec);
  int loaded = 0, failures = 0, index = 0;
  std::map<std::string, int> written;
  for (const fs::path& input : inputs) {
    std::string stem = input.filename().string();
    for (char& c : stem)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    char number[16];
    std::snprintf(number, sizeof number, "%04d-", index++);
    const fuzz::ExportedFiles files(output / (number + stem));
    const std::vector<uint8_t> bytes = ReadAll(input);
    const fuzz::ExportResult result = fuzz::ExportScore(bytes.data(), bytes.size(), files);
    alerts.Clear();
    if (!result.loaded) continue;
    ++loaded;
    written["MusicXML"] += result.xml;
    written["MIDI in written order"] += result.written;
    written["MIDI in performance order"] += result.performed;
    if (!result.fault.empty()) {
      std::printf("%s: %s\n", input.string().c_str(), result.fault.c_str());
      ++failures;
    }
  }
  std::printf("%zu inputs, %d loaded as scores", inputs.size(), loaded);
  for (const auto& [kind, count] : written) std::printf(", %d written as %s", count, kind.c_str());
  std::printf("\n");
  testenv::Remove();
  if (loaded == 0) {
    std::printf("no input of the corpus loads as a score: nothing was exported\n");
    return 1;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return Check(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "export") == 0)
    return Export(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
  std::fprintf(stderr, "usage: %s check SOURCE-FOLDER\n       %s export SOURCE-FOLDER OUTPUT-FOLDER [FILE-OR-FOLDER...]\n",
               argv[0], argv[0]);
  return 2;
}
