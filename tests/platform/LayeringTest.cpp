// The libraries are layered one way: a lower layer includes nothing from the layers above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The project-relative includes of every source file in `folder` that name one of `above`.
std::vector<std::string> IncludesFrom(const std::string& folder, const std::vector<std::string>& above) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::path(KANTELO_SOURCE_DIR) / folder)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include \"", 0) != 0) continue;
      for (const auto& layer : above) {
        if (line.compare(10, layer.size() + 1, layer + "/") == 0)
          found.push_back(entry.path().filename().string() + ": " + line);
      }
    }
  }
  return found;
}

TEST(LayeringTest, LowerLayersIncludeNothingFromAbove) {
  const struct {
    const char* folder;
    std::vector<std::string> above;
  } layers[] = {
      {"platform", {"records", "document", "pages", "reading", "shell", "dialogs", "Code/FileExporting"}},
      {"records", {"document", "pages", "reading", "shell", "dialogs", "Code/FileExporting"}},
  };
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.folder);
    EXPECT_EQ(IncludesFrom(layer.folder, layer.above), std::vector<std::string>{});
  }
}

}  // namespace
