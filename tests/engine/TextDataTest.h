// Shared set-up of the suites for the letter recogniser's data files: an application folder of
// its own with "Resources/Vendrel", the committed language data and user dictionary copied into
// it (so a case may damage its copies), and the engine folder registered.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/spell.h"
#include "Code/Vendrel/textlref.h"
#include "Code/Vendrel/userdict.h"
#include "engine/EngineTest.h"
#include "support/TestEnv.h"

namespace enginetest {

namespace fs = std::filesystem;

// The committed engine data folder of the source tree.
inline fs::path committedengine() { return fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel"; }

inline std::string readbytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writebytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class TextDataTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app_ = testenv::MakeTempFolder("textdata");
    engine_ = app_ / "Resources" / "Vendrel";
    for (const char* sub : {"Learned", "Langs/English", "User"}) fs::create_directories(engine_ / sub);
    for (const char* file : {"Langs/English/langdata.txt", "Langs/English/sylngram.bin", "User/dict.txt"})
      fs::copy_file(committedengine() / file, engine_ / file);
    getfpath_setappfolder(app_.c_str());
    ASSERT_EQ(environ_guard([] { EXPECT_TRUE(environ_init(getfpath_appenginefolder())); }), nullptr);
  }
  void TearDown() override {
    textlref_tidyup();
    userdict_tidyup();
    EngineTest::TearDown();
  }

  fs::path in(const char* rel) const { return engine_ / rel; }
  std::string langdata() const { return readbytes(in("Langs/English/langdata.txt")); }
  void setlangdata(const std::string& text) { writebytes(in("Langs/English/langdata.txt"), text); }
  void setdict(const std::string& text) { writebytes(in("User/dict.txt"), text); }
  // spell_init("English") under the guard: its tag, or the tag of a broken check.
  errortag initspelling() {
    return environ_guard([] { return spell_init("English"); });
  }

  fs::path app_;
  fs::path engine_;
};

}  // namespace enginetest
