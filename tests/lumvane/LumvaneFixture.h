// Test support for Lumvane's suite: SANE pointed at the committed test configuration, a
// music-pages folder and a preferences folder of its own for each test, Lumvane's resources, and
// the session walked back to its start.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/resources/HostResources.h"
#include "lumvane/HelperSession.h"
#include "lumvane/TwainSession.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace lumvanetest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int32_t Word(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return int32_t(v);
}

class LumvaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Lumvane");
    setenv("SANE_CONFIG_DIR", (std::string(KANTELO_TEST_DATA_DIR) + "/sane").c_str(), 1);
    const fs::path root = testenv::MakeTempFolder("lumvane");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    InitialiseProgramPaths();
    pages_ = root / "data" / "Orvenda" / "DadodOdava_v5";
    fs::create_directories(pages_ / "Transfers");
    Reset();
  }
  void TearDown() override {
    lumvane::TWTerminate();
    Reset();
    host::SetResourcesFolder({});
  }
  static void Reset() {
    using namespace lumvane;
    Initialized = DSMOpen = DSOpen = DSEnabled = DSSelected = 0;
    quit = 0;
    NoScanner = false;
    gImageInfo = TW_IMAGEINFO{};
  }
  // The texts of the alerts shown so far.
  std::vector<std::u16string> Shown() const {
    std::vector<std::u16string> texts;
    for (const auto& alert : alerts_.Shown()) texts.push_back(alert.text);
    return texts;
  }
  static std::u16string Message(int number) { return Msgs_Format(number); }
  fs::path Transfer() const { return pages_ / "Transfers" / "Scan.okts"; }

  fs::path pages_;
  testenv::AlertRecorder alerts_;
};

}  // namespace lumvanetest
