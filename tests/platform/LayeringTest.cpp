// The layers point one way: every include of every source file of the tree is checked against
// the layer table layers.txt at the top of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Compares the include lines of a source tree with rules read from its layers.txt and lists each
// breach as text. ReadLayerTable turns the file into a LayerTable, LayeringViolations walks the
// tree, resolves quoted includes to files and uses LayerOf to compare the layer indices of both
// ends. Table errors and breaches share one list, in the order table, files, stale pending
// entries, and an empty list means success. One test runs this on the real tree; the others plant
// small trees and compare the whole list, so wording and order both matter.
struct LayerTable {
  std::vector<std::string> layerNames;                  // lowest first
  std::vector<std::pair<std::string, int>> folders;     // folder, layer index
  std::set<int> alone;                                  // layers that include only themselves
  std::vector<std::pair<std::string, std::vector<std::string>>> system;  // prefix, folders
  std::vector<std::string> search;                      // further include roots
  // The header is a path from the top of the tree for a quoted include, or the name with its
  // brackets, such as <QWidget>, for an angled one.
  std::set<std::pair<std::string, std::string>> pending;  // file, header
};

// Reads the table; a line it does not understand goes to `errors`.
LayerTable ReadLayerTable(const fs::path& path, std::vector<std::string>& errors) {
  // Lines are read once from top to bottom, so a layer must be declared before an "alone" line
  // names it. An unreadable file leaves the table empty, and then every source file is reported as
  // lying in no folder.
  LayerTable table;
  std::ifstream in(path);
  if (!in) errors.push_back(path.string() + ": cannot be read");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    std::vector<std::string> rest;
    for (std::string word; words >> word;) rest.push_back(word);
    // Gives the position in layerNames, which is also the layer's height: a larger index is a
    // higher layer. -1 means not declared so far.
    const auto layerIndex = [&](const std::string& name) {
      const auto at = std::find(table.layerNames.begin(), table.layerNames.end(), name);
      return at == table.layerNames.end() ? -1 : int(at - table.layerNames.begin());
    };
    const std::string where = "layers.txt:" + std::to_string(number) + ": ";
    // A layer name that is already known fails this test and ends in the "not understood" branch,
    // so a layer cannot be extended by a second line.
    if (keyword == "layer" && rest.size() >= 2 && layerIndex(rest[0]) < 0) {
      table.layerNames.push_back(rest[0]);
      // The layer has just been appended, so size - 1 is its index. As the third layer, "layer top
      // top top/inner" gives both folders index 2.
      for (size_t i = 1; i < rest.size(); ++i) table.folders.push_back({rest[i], int(table.layerNames.size()) - 1});
    } else if (keyword == "alone" && rest.size() == 1 && layerIndex(rest[0]) >= 0) {
      table.alone.insert(layerIndex(rest[0]));
    } else if (keyword == "system" && rest.size() >= 2) {
      table.system.push_back({rest[0], std::vector<std::string>(rest.begin() + 1, rest.end())});
    } else if (keyword == "search" && !rest.empty()) {
      table.search.insert(table.search.end(), rest.begin(), rest.end());
    } else if (keyword == "pending" && rest.size() == 2) {
      table.pending.insert({rest[0], rest[1]});
    } else {
      errors.push_back(where + "not understood: " + line);
    }
  }
  return table;
}

bool InFolder(const std::string& path, const std::string& folder) {
  // The slash after the folder name is required: "base" holds "base/Up.cpp" but not
  // "baseline/Up.cpp". The length test comes first so that the index stays inside the path.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The layer of a path relative to the top of the tree (the longest folder that holds it), or -1.
int LayerOf(const LayerTable& table, const std::string& path) {
  int layer = -1;
  size_t longest = 0;
  for (const auto& [folder, index] : table.folders) {
    // The longest match wins whatever the order of the table, so a subfolder can belong to another
    // layer than its parent.
    if (InFolder(path, folder) && folder.size() > longest) {
      longest = folder.size();
      layer = index;
    }
  }
  return layer;
}

bool IsSourceFile(const fs::path& path) {
  static const std::set<std::string> kinds = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  return kinds.count(path.extension().string()) != 0;
}

// Every include of every source file below `root` that the table does not allow, as
// "file:line: what is wrong"; also each table line that is wrong and each pending entry that no
// longer matches an include.
std::vector<std::string> LayeringViolations(const fs::path& root) {
  std::vector<std::string> found;
  const LayerTable table = ReadLayerTable(root / "layers.txt", found);
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // Hidden folders are skipped at any depth, build folders only directly below the root; a
    // deeper folder whose name starts with "build" is still checked.
    if (it->is_directory() && (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSourceFile(it->path()))
      files.push_back(it->path().lexically_relative(root).generic_string());
  }
  // Directory iteration has no specified order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  // Both patterns are anchored to the line start, so an include behind // does not count, while
  // blanks before and after the # are accepted.
  static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
  static const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
  std::set<std::pair<std::string, std::string>> pendingSeen;
  for (const std::string& file : files) {
    const int layer = LayerOf(table, file);
    // Without a layer of its own the file has nothing to be compared with, so it gets one finding
    // and its includes are not read.
    if (layer < 0) {
      found.push_back(file + ": not in a folder of layers.txt");
      continue;
    }
    std::ifstream in(root / file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string at = file + ":" + std::to_string(number) + ": ";
      std::smatch match;
      if (std::regex_search(line, match, angled)) {
        const std::string header = match[1];
        // Each matching prefix is judged by itself, and a header that matches none, such as
        // <vector>, is allowed everywhere.
        for (const auto& [prefix, allowed] : table.system) {
          if (header.rfind(prefix, 0) != 0) continue;
          const bool ok = std::any_of(allowed.begin(), allowed.end(),
                                      [&](const std::string& folder) { return InFolder(file, folder); });
          const std::pair<std::string, std::string> key{file, "<" + header + ">"};
          if (!ok && table.pending.count(key)) {
            pendingSeen.insert(key);
          } else if (!ok) {
            std::string folders;
            for (const std::string& folder : allowed) folders += (folders.empty() ? "" : ", ") + folder + "/";
            found.push_back(at + "includes <" + header + ">, which only " + folders + " may");
          }
        }
        continue;
      }
      if (!std::regex_search(line, match, quoted)) continue;
      const std::string written = match[1];
      // Tried in order: the including file's folder, the top of the tree, then the search folders.
      // "Helper.h" in base/Local.cpp is looked for as base/Helper.h, Helper.h and extra/Helper.h.
      std::vector<fs::path> candidates = {fs::path(file).parent_path() / written, fs::path(written)};
      for (const std::string& folder : table.search) candidates.push_back(fs::path(folder) / written);
      std::string target;
      for (const fs::path& candidate : candidates) {
        // Removes the dots, so that "top/inner/../Top.h" becomes "top/Top.h" and can be matched
        // with folders and pending entries. A path that still starts with "../" leaves the tree
        // and is passed over.
        const std::string normal = candidate.lexically_normal().generic_string();
        if (normal.rfind("../", 0) != 0 && fs::is_regular_file(root / normal)) {
          target = normal;
          break;
        }
      }
      if (target.empty()) {
        found.push_back(at + "includes \"" + written + "\", which is not in the tree");
        continue;
      }
      const int targetLayer = LayerOf(table, target);
      // With base 0, engine 1 and top 2, base including top is upward (2 > 0). Engine including
      // base is not, but engine is "alone", so any other layer counts as outside.
      const bool upward = targetLayer > layer;
      const bool outside = table.alone.count(layer) && targetLayer != layer;
      if (targetLayer < 0 || (!upward && !outside)) continue;  // an unlisted target is reported as a file
      const std::pair<std::string, std::string> key{file, target};
      // Reached only for a forbidden include. A pending entry whose include has become allowed is
      // therefore never marked as seen and is reported below as stale.
      if (table.pending.count(key)) {
        pendingSeen.insert(key);
        continue;
      }
      found.push_back(at + "includes " + target + " of layer " + table.layerNames[size_t(targetLayer)] +
                      (upward ? ", above its own layer " : " from outside its layer ") +
                      table.layerNames[size_t(layer)]);
    }
  }
  for (const auto& entry : table.pending) {
    if (!pendingSeen.count(entry))
      found.push_back("layers.txt: pending " + entry.first + " " + entry.second + " matches no include");
  }
  return found;
}

TEST(LayeringTest, EveryIncludeOfTheTreeFollowsTheLayerTable) {
  EXPECT_EQ(LayeringViolations(KANTELO_SOURCE_DIR), std::vector<std::string>{});
}

// A small tree with a fault of every kind the check knows.
TEST(LayeringTest, PlantedFaultsAreNamedWithFileAndLine) {
  const fs::path root = testenv::MakeTempFolder("layers");
  const auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  };
  // The second pending line names a header that base/Known.h does not include, to provoke the
  // stale-entry report; the first one excuses a real upward include.
  write("layers.txt",
        "# lowest first\n"
        "layer base base\n"
        "layer engine engine\n"
        "alone engine\n"
        "layer top top top/inner\n"
        "system Q base\n"
        "search extra\n"
        "pending base/Known.h top/Top.h\n"
        "pending base/Known.h top/Gone.h\n");
  write("base/Base.h", "#pragma once\n#include <QString>\n#include <vector>\n");
  write("base/Known.h", "#include \"top/Top.h\"\n");
  write("base/Up.cpp", "#include \"base/Base.h\"\n// a comment\n  #  include \"top/Top.h\"\n");
  write("base/Local.cpp", "#include \"Base.h\"\n#include \"Helper.h\"\n");
  write("extra/Helper.h", "#pragma once\n");
  write("engine/Engine.cpp", "#include \"engine/Engine.h\"\n#include \"base/Base.h\"\n");
  write("engine/Engine.h", "#pragma once\n");
  write("top/Top.h", "#include \"engine/Engine.h\"\n#include \"base/Base.h\"\n#include \"Missing.h\"\n");
  write("top/inner/Inner.cpp", "#include <QWidget>\n#include \"../Top.h\"\n");
  write("build/Ignored.cpp", "#include \"top/Top.h\"\n");
  write("elsewhere/Loose.cpp", "\n");
  write("top/notes.txt", "#include \"nowhere.h\"\n");

  // Files come in path order and their findings in line order. base/Known.h, build/Ignored.cpp and
  // top/notes.txt must not appear: excused, skipped as a build folder, and not a source file.
  EXPECT_EQ(LayeringViolations(root),
            (std::vector<std::string>{
                "base/Up.cpp:3: includes top/Top.h of layer top, above its own layer base",
                "elsewhere/Loose.cpp: not in a folder of layers.txt",
                "engine/Engine.cpp:2: includes base/Base.h of layer base from outside its layer engine",
                "extra/Helper.h: not in a folder of layers.txt",
                "top/Top.h:3: includes \"Missing.h\", which is not in the tree",
                "top/inner/Inner.cpp:1: includes <QWidget>, which only base/ may",
                "layers.txt: pending base/Known.h top/Gone.h matches no include",
            }));
}

TEST(LayeringTest, TableLinesItDoesNotUnderstandAreReported) {
  const fs::path root = testenv::MakeTempFolder("layers-table");
  // The tree holds no source files, so the findings come from the table alone.
  std::ofstream(root / "layers.txt") << "layer base base\nlayer base again\nalone nowhere\nbelow base\n";
  EXPECT_EQ(LayeringViolations(root),
            (std::vector<std::string>{"layers.txt:2: not understood: layer base again",
                                      "layers.txt:3: not understood: alone nowhere",
                                      "layers.txt:4: not understood: below base"}));
}

}  // namespace
