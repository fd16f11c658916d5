// Locations of the engine's data files below "Resources/Vendrel" in the application folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Checks how data file locations are built, opened, read and removed, against a real folder tree
// made afresh for each test. SetUp creates the engine's subfolders, names the application folder
// and then starts the environment with the engine folder derived from it. The location functions
// return pointers to records that they reuse, so a test must copy or compare a path before it
// calls the same function again.
class GetfpathTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = testenv::MakeTempFolder("app");
    engine_ = app_ / "Resources" / "Vendrel";
    // The folders have to exist, because a location in a missing folder comes out empty; the files
    // themselves need not.
    for (const char* sub :
         {"Learned", "Langs/English", "Langs/German", "User", "Res", "Scrap", "DataTabs"})
      fs::create_directories(engine_ / sub);
    // This comes before environ_init, whose argument is derived from the application folder.
    getfpath_setappfolder(app_.c_str());
    ASSERT_EQ(environ_guard([] { EXPECT_TRUE(environ_init(getfpath_appenginefolder())); }),
              nullptr);
  }
  std::string in(const char* rel) { return (engine_ / rel).string(); }
  // Binary mode and a std::string with its own length keep every byte as given.
  void write(const char* rel, const std::string& bytes) {
    std::ofstream out(engine_ / rel, std::ios::binary);
    out << bytes;
  }
  fs::path app_;
  fs::path engine_;
};

TEST_F(GetfpathTest, EngineFolderIsResourcesVendrelBelowTheApplication) {
  EXPECT_EQ(std::string(getfpath_appenginefolder()->path), engine_.string());
  // A trailing slash must not end up doubled in the path.
  getfpath_setappfolder((app_.string() + "/").c_str());
  EXPECT_EQ(std::string(getfpath_appenginefolder()->path), engine_.string());
  // Without an application folder the result is a null pointer, unlike the empty record given for
  // a missing folder.
  getfpath_setappfolder(nullptr);
  EXPECT_EQ(getfpath_appenginefolder(), nullptr);
}

TEST_F(GetfpathTest, FolderLayout) {
  struct Case {
    const filelocation* loc;
    const char* rel;
  } cases[] = {
      {getfpath_nhlearned(true), "Learned/nhOLD"},
      {getfpath_textlearned(), "Learned/Text"},
      {getfpath_sylngram("English"), "Langs/English/sylngram.bin"},
      {getfpath_userdict(), "User/dict.txt"},
      {getfpath_vendrelmessages(), "Res/TagMsgs.txt"},
      {getfpath_tempvendrelconfig(), "Scrap/OMRcfg.ini"},
      {getfpath_tempvendreloutput(), "Scrap/OMRout.qvx"},
      {getfpath_tempvendrelimage(), "Scrap/OMRin.bmp"},
      {getfpath_vdisttab(), "DataTabs/vdisttab"},
      {getfpath_magangs(), "DataTabs/magangs"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.loc->path), in(c.rel)) << c.rel;
  // This stands outside the table because it reuses the record that the table's nhlearned(true)
  // entry points to.
  EXPECT_EQ(std::string(getfpath_nhlearned(false)->path), in("Learned/nhSTD"));
}

TEST_F(GetfpathTest, LearnedSymbolFilesOldAndStandard) {
  EXPECT_EQ(std::string(getfpath_fsslearned(true)->path), in("Learned/fssOLD"));
  EXPECT_EQ(std::string(getfpath_fsslearned(false)->path), in("Learned/fssSTD"));
}

TEST_F(GetfpathTest, EachFunctionReusesItsOwnRecord) {
  const filelocation* first = getfpath_langdata("English");
  const filelocation* second = getfpath_langdata("German");
  // As the record is the same, first now shows the German path too.
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string(second->path), in("Langs/German/langdata.txt"));
  EXPECT_NE(static_cast<const void*>(getfpath_sylngram("German")),
            static_cast<const void*>(second));
}

TEST_F(GetfpathTest, MissingFolderGivesAnEmptyLocationThatNoOpenAccepts) {
  const filelocation* loc = getfpath_langdata("French");  // no Langs/French folder
  EXPECT_EQ(loc->path[0], 0);
  EXPECT_EQ(getfpath_fopen(loc, "rb"), nullptr);
  // The folder was there at SetUp; its removal is noticed because the location is worked out again
  // on each call.
  fs::remove_all(engine_ / "Learned");
  EXPECT_EQ(getfpath_fsslearned(true)->path[0], 0);
}

TEST_F(GetfpathTest, NamesCannotLeaveTheirFolder) {
  // Several of these would lead to folders that do exist, such as "../English" back to
  // Langs/English, so the empty path comes from refusing the name and not from a missing folder.
  for (const char* bad : {"..", ".", "", "../English", "English/../../User"}) {
    EXPECT_EQ(getfpath_langdata(bad)->path[0], 0) << bad;
  }
  EXPECT_EQ(getfpath_langdata(nullptr)->path[0], 0);
  filelocation out;
  pathfromdirfile(&out, getfpath_appenginefolder(), nullptr);
  // The whole buffer is cleared, not just its first byte.
  for (char c : out.path) ASSERT_EQ(c, 0);
}

TEST_F(GetfpathTest, OpenReadsTheFileAndFollowsLinks) {
  write("Learned/fssOLD", std::string("\x01\x02\x03\x04\xff\xff\xff\x7f", 8));
  // The bytes are written to fssOLD but read through fssSTD, so the open has to follow the link.
  fs::create_symlink(engine_ / "Learned" / "fssOLD", engine_ / "Learned" / "fssSTD");
  std::FILE* f = getfpath_fopen(getfpath_fsslearned(false), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(getfpath_fgetw(f), 0x04030201);
  EXPECT_EQ(getfpath_fgetw(f), 0x7fffffff);
  // Reading exactly 8 bytes does not set the end-of-file flag; only the third read, which runs
  // past them, does.
  EXPECT_FALSE(std::feof(f));
  getfpath_fgetw(f);
  EXPECT_TRUE(std::feof(f));  // callers check the stream
  std::fclose(f);
  // Here the folder exists and the path is filled in, but there is no such file, so the open
  // itself fails.
  EXPECT_EQ(getfpath_fopen(getfpath_nhlearned(true), "rb"), nullptr);  // not there
}

TEST_F(GetfpathTest, FgetwIsLittleEndianForNegativeValues) {
  // Lowest byte first this is 0xfffffffe, which as a signed 32-bit value is -2.
  write("User/dict.txt", std::string("\xfe\xff\xff\xff", 4));
  std::FILE* f = getfpath_fopen(getfpath_userdict(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(getfpath_fgetw(f), -2);
  std::fclose(f);
}

TEST_F(GetfpathTest, RemoveDeletesTheFile) {
  write("Scrap/OMRout.qvx", "x");
  EXPECT_EQ(getfpath_remove(getfpath_tempvendreloutput()), 0);
  EXPECT_FALSE(fs::exists(engine_ / "Scrap" / "OMRout.qvx"));
  // Removing a file that is already gone reports failure with a non-zero result.
  EXPECT_NE(getfpath_remove(getfpath_tempvendreloutput()), 0);
}

TEST_F(GetfpathTest, EngineFolderMissingGivesEmptyLocations) {
  fs::remove_all(engine_);
  EXPECT_EQ(getfpath_userdict()->path[0], 0);
  EXPECT_EQ(getfpath_fopen(getfpath_userdict(), "rb"), nullptr);
}

}  // namespace
