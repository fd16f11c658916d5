// The General MIDI soundfont lookup and the synthesizer probe: the file named by
// KANTELO_SOUNDFONT alone when set, Debian's soundfonts otherwise; a file that does not load
// counts as none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Code/Tambrel/SoundFontPath.h"
#include "host/audio/MidiPlayback.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const char* const kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class SoundFont : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KANTELO_SOUNDFONT");
    ForgetSoundFontPath();
    audio::MidiPlayback().dispose();
  }
};

TEST_F(SoundFont, TheNamedFileAloneOrDebiansSoundFonts) {
  const fs::path folder = testenv::MakeTempFolder("soundfont");
  const fs::path own = folder / "own.sf2";
  std::ofstream(own) << "RIFF";
  struct Case {
    const char* name;
    std::string setting;  // owned: a path temporary's text would not outlive the table
    std::string expected;
  } cases[] = {
      {"named and there", own.string(), own.string()},
      {"named but missing", (folder / "missing.sf2").string(), ""},
      {"named a folder", folder.string(), ""},
  };
  for (const Case& c : cases) {
    setenv("KANTELO_SOUNDFONT", c.setting.c_str(), 1);
    EXPECT_EQ(FindSoundFont(), c.expected) << c.name;
  }
  // Unset: the first of Debian's that exists (the package timgm6mb-soundfont gives one).
  unsetenv("KANTELO_SOUNDFONT");
  const std::string found = FindSoundFont();
  EXPECT_FALSE(found.empty());
  const char* const debian[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
                                kTimGM6mb, "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
  for (const char* path : debian)
    if (fs::exists(path)) {
      EXPECT_EQ(found, path);
      break;
    }
  // Looked up once: kept until forgotten.
  setenv("KANTELO_SOUNDFONT", own.c_str(), 1);
  ForgetSoundFontPath();
  EXPECT_EQ(SoundFontPath(), own.string());
  unsetenv("KANTELO_SOUNDFONT");
  EXPECT_EQ(SoundFontPath(), own.string());
  ForgetSoundFontPath();
  EXPECT_EQ(SoundFontPath(), found);
}

TEST_F(SoundFont, TheProbeNeedsASoundFontThatLoads) {
  ASSERT_TRUE(fs::exists(kTimGM6mb)) << "the package timgm6mb-soundfont is needed";
  const fs::path junk = testenv::MakeTempFolder("soundfont") / "junk.sf2";
  std::ofstream(junk) << "this is no soundfont";
  struct Case {
    std::string setting;
    bool loads;
  } cases[] = {{junk.string(), false}, {(junk.parent_path() / "missing.sf2").string(), false}, {kTimGM6mb, true}};
  for (const Case& c : cases) {
    audio::MidiPlayback().dispose();  // no synthesizer kept from the case before
    setenv("KANTELO_SOUNDFONT", c.setting.c_str(), 1);
    ForgetSoundFontPath();
    EXPECT_EQ(audio::ProbeSynthesizer(), c.loads) << c.setting;
  }
}

}  // namespace
