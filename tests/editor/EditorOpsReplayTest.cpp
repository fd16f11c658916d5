// The fuzz target editor_ops's steps in the normal run: its committed inputs, and sequences drawn
// from a fixed seed on each of its scores, keep the editor's tables in step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "fuzz/EditorOps.h"
#include "platform/Keyboard.h"
#include "platform/Hook.h"

namespace {

class EditorOpsReplay : public ::testing::Test {
 protected:
  void SetUp() override { hooks_.keepAll(); }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    editrectn = selrectn = -1;
    nedmults = 0;
    editBlock = nullptr;
    g_MaintainNotePitches = false;
  }
  HookGuard hooks_;
};

TEST_F(EditorOpsReplay, TheCommittedInputs) {
  const std::filesystem::path folder = std::filesystem::path(KANTELO_TEST_DATA_DIR) / "fuzz/editor_ops";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("", editorops::RunSteps(bytes.data(), bytes.size()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST_F(EditorOpsReplay, SequencesFromAFixedSeed) {
  std::mt19937 random(62);
  const int scores = 1 + int(std::size(editorops::kReadScores));
  for (int run = 0; run < 3 * scores; ++run) {
    SCOPED_TRACE(run);
    std::vector<uint8_t> bytes(4 * 41);
    for (uint8_t& b : bytes) b = uint8_t(random());
    bytes[0] = uint8_t(run % scores);
    EXPECT_EQ("", editorops::RunSteps(bytes.data(), bytes.size()));
  }
}

}  // namespace
