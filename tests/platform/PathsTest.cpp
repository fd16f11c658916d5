/*
 * Tests the conversions between ':'-separated UTF-16 program paths and POSIX paths, the builders
 * of folder names, and the file operations that take program paths. The conversion tests stand
 * alone. The PathsFolders tests share a fixture that points XDG_DATA_HOME and the resources folder
 * into a new temporary tree and then has InitialiseProgramPaths work out the global paths again. A
 * typical test lays out files with Touch, calls a function with a program path, and checks the
 * disk through std::filesystem. Globals and environment variables outlive a test, so the steps in
 * SetUp matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/Utf8.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/PlatformTestSupport.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace platformtest;

namespace {

std::string Utf8(const std::u16string& text) { return host::Utf16ToUtf8(text); }

// The folders are made first because std::ofstream does not create them. An existing file is
// replaced, and the temporary stream closes at the end of its statement, so the text can be read
// back as soon as the call returns.
void Touch(const fs::path& file, const std::string& text = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case runs both ways. A ':' between folders becomes '/', and a '/' inside a name becomes
// ':', so ":Users:user:Doc/1.txt" gives "/Users/user/Doc:1.txt" and the same swap brings it back.
// A closing separator is kept in both directions.
TEST(PathsConversion, ProgramPathsAndPosixPathsSwapTheirSeparators) {
  struct Case {
    const char16_t* program;
    const char* posix;
  } cases[] = {
      {u":Users:user:Doc/1.txt", "/Users/user/Doc:1.txt"},
      {u":home:anna:My Pages:", "/home/anna/My Pages/"},
      {u":", "/"},
      {u":tmp:Gr\u00FC\u00DFe \u266B:page.tif", "/tmp/Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAB/page.tif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosixPath(c.program), c.posix) << c.posix;
    char16_t back[kProgramPathBuffer];
    ASSERT_EQ(Filename_PosixToSemiPosix(c.posix, back, kProgramPathBuffer), noErr);
    EXPECT_EQ(std::u16string(back), c.program) << c.posix;
  }
  // A path not led by ':' does not arise; it is kept apart under "/volumes/".
  EXPECT_EQ(PosixPath(u"Disc:a/b"), "/volumes/Disc/a:b");
}

TEST(PathsConversion, ConversionsStayWithinTheirBuffers) {
  std::u16string longPath = u":";
  for (int i = 0; i < 600; i++) longPath += u"\u266B";  // three UTF-8 bytes each
  std::string posix = PosixPath(longPath);
  EXPECT_LE(posix.size(), size_t(kPosixPathBytes - 1));
  // The uncut result would be 1 + 600 * 3 = 1801 bytes. Whole characters after the one-byte "/"
  // give a remainder of 1; a cut after one or two bytes of a character would give 2 or 0.
  EXPECT_EQ(posix.size() % 3, 1u);  // cut between characters, after the leading "/"

  std::string longPosix(400, 'a');
  char16_t out[10];
  // The capacity of 10 counts the terminating null, so nine letters remain. Cutting is not an
  // error: the call still answers noErr.
  ASSERT_EQ(Filename_PosixToSemiPosix(longPosix.c_str(), out, 10), noErr);
  EXPECT_EQ(std::u16string(out), u"aaaaaaaaa");
  EXPECT_NE(Filename_PosixToSemiPosix("/bad\xFF", out, 10), noErr);
  EXPECT_NE(Filename_PosixToSemiPosix(nullptr, out, 10), noErr);
}

// The leaf starts after the last ':' and its extension at the last '.' in the leaf, so the dot of
// the folder "b.c" does not count. The directory keeps its closing ':' and the extension its dot,
// so the three parts join back into the path. A leaf with just a leading dot, such as ".hidden",
// is all extension.
TEST(PathsConversion, SplitPathFindsDirectoryNameAndExtensionOfTheLeaf) {
  struct Case {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
  } cases[] = {
      {u":a:b.c:d.tif", u":a:b.c:", u"d", u".tif"},
      {u":a:b.c:d", u":a:b.c:", u"d", u""},
      {u"page.opt", u"", u"page", u".opt"},
      {u":a:archive.tar.gz", u":a:", u"archive.tar", u".gz"},
      {u":a:", u":a:", u"", u""},
      {u":a:.hidden", u":a:", u"", u".hidden"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    char16_t drive[kSplitPathPartUnits] = u"x", dir[kSplitPathPartUnits], name[kSplitPathPartUnits],
             ext[kSplitPathPartUnits];
    _wsplitpath(c.path, drive, dir, name, ext);
    EXPECT_EQ(std::u16string(drive), u"");
    EXPECT_EQ(std::u16string(dir), c.dir) << Utf8(c.path);
    EXPECT_EQ(std::u16string(name), c.name) << Utf8(c.path);
    EXPECT_EQ(std::u16string(ext), c.ext) << Utf8(c.path);
  }
  char16_t ext[kSplitPathPartUnits];
  _wsplitpath(u":x:y.bmp", nullptr, nullptr, nullptr, ext);  // any output may be left out
  EXPECT_EQ(std::u16string(ext), u".bmp");

  std::u16string longLeaf = u":" + std::u16string(400, u'n');
  char16_t name[kSplitPathPartUnits];
  _wsplitpath(longLeaf.c_str(), nullptr, nullptr, name, nullptr);
  EXPECT_EQ(std::u16string(name).size(), 255u);
}

// A program path is located only when what it names exists; the location is its POSIX path.
TEST(PathsConversion, SemiPosixLocationFindsOnlyWhatExists) {
  const std::filesystem::path folder = testenv::MakeTempFolder("locate");
  std::ofstream(folder / "page one.tif") << "x";
  auto program = [](const std::filesystem::path& posix) {
    char16_t path[kProgramPathUnits];
    EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), path, kProgramPathUnits), noErr);
    return std::u16string(path);
  };
  struct Case {
    std::u16string path;
    OSErr result;
    std::string location;
  };
  // The missing file shows that the location is filled in even when the result is fnfErr, whereas
  // the empty path gives paramErr and clears the buffer.
  const Case cases[] = {{program(folder / "page one.tif"), noErr, (folder / "page one.tif").string()},
                        {program(folder), noErr, folder.string()},
                        {program(folder / "missing.tif"), fnfErr, (folder / "missing.tif").string()},
                        {u"", paramErr, ""}};
  for (const Case& c : cases) {
    char location[kPosixPathBytes] = "unchanged";
    EXPECT_EQ(GetSemiPosixLocation(location, c.path.c_str()), c.result) << c.location;
    EXPECT_EQ(std::string(location), c.location);
  }
  char location[kPosixPathBytes];
  EXPECT_EQ(GetSemiPosixLocation(location, nullptr), paramErr);
  EXPECT_EQ(GetSemiPosixLocation(nullptr, u":tmp"), paramErr);
}

TEST(PathsConversion, UnicodeToUTF8UsesOneBufferCutAtACharacter) {
  const char* first = UnicodeToUTF8(u"Gr\u00FC\u00DFe");
  // The literal is in two pieces because a hex escape takes in all the hex digits that follow, and
  // the letter e is one.
  EXPECT_STREQ(first, "Gr\xC3\xBC\xC3\x9F" "e");
  std::u16string many(300, u'\u00FC');  // 600 bytes of UTF-8
  const char* second = UnicodeToUTF8(many.c_str());
  // This compares addresses, not text: both results are the same buffer, so a caller must copy the
  // first before asking for a second.
  EXPECT_EQ(first, second);
  // At two bytes a character, 510 bytes are 255 whole characters; an odd length would mean that
  // one was split.
  EXPECT_EQ(std::strlen(second), 510u);
}

// Each test gets its own data folder and program paths made from it.
class PathsFolders : public testing::Test {
 protected:
  // XDG_DATA_HOME has to be set before InitialiseProgramPaths, which reads it. SetUp puts nothing
  // in the music-pages folder itself, so each test chooses whether it starts out filled.
  void SetUp() override {
    home_ = testenv::MakeTempFolder("paths");
    data_ = home_ / "data";
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    InitialiseProgramPaths();
    musicPages_ = data_ / "Orvenda" / "DadodOdava_v5";
    resources_ = home_ / "Resources";
    Touch(resources_ / "Default DadodOdava" / "!Index", "default index");
    Touch(resources_ / "Default DadodOdava" / "Saved" / "Example", "default example");
    host::SetResourcesFolder(resources_);
  }
  // The resources folder is a setting of the whole process; if it stayed, later tests would look
  // in this test's temporary folder.
  void TearDown() override { host::SetResourcesFolder(host::ApplicationFolder() / "Resources"); }

  std::u16string InMusicPages(const std::u16string& leaf) {
    char16_t out[kProgramPathBuffer];
    MakeDadodOdavaFileName(out, leaf.c_str());
    return out;
  }

  fs::path home_, data_, musicPages_, resources_;
};

TEST_F(PathsFolders, BuildersNameTheProgramDataAndResourceFolders) {
  EXPECT_EQ(std::u16string(DadodOdavaPath), ProgramPath(data_ / "Orvenda"));
  EXPECT_EQ(PosixPath(InMusicPages(u"!Index")), (musicPages_ / "!Index").string());
  char16_t out[kProgramPathBuffer];
  MakeBackupFileName(out);
  EXPECT_EQ(PosixPath(out), (musicPages_ / "_BackupFile_").string());
  MakeTQBackupFileName(out);
  EXPECT_EQ(PosixPath(out), (musicPages_ / "_TQBackupFile_").string());
  MakeFullFileName(out, u"kantelo");
  EXPECT_EQ(PosixPath(out), (host::ApplicationFolder() / "kantelo").string());
  MakeResourcesFileName(out, u"Messages.txt");
  EXPECT_EQ(PosixPath(out), (resources_ / "Messages.txt").string());
  std::u16string app(CurrentFilePath);
  EXPECT_EQ(app.back(), u':');

  // A leaf too long for a program path is cut, never written past the buffer.
  std::u16string leaf(400, u'z');
  // The extra unit behind the buffer holds a '#', which a write one unit too far would replace.
  // The cut path takes up kProgramPathUnits units, with its terminating null still in front of the
  // '#'.
  char16_t guarded[kProgramPathBuffer + 1];
  guarded[kProgramPathBuffer] = u'#';
  MakeDadodOdavaFileName(guarded, leaf.c_str());
  EXPECT_EQ(std::u16string(guarded).size(), size_t(kProgramPathUnits));
  EXPECT_EQ(guarded[kProgramPathBuffer], u'#');
}

TEST_F(PathsFolders, DataFolderFallsBackToTheHomeFolder) {
  unsetenv("XDG_DATA_HOME");
  std::string home = std::getenv("HOME");
  // DadodOdavaPath does not follow the environment by itself, so each change of the variable needs
  // another call before the path is checked.
  InitialiseProgramPaths();
  EXPECT_EQ(PosixPath(DadodOdavaPath), home + "/.local/share/Orvenda");
  setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
  InitialiseProgramPaths();
  EXPECT_EQ(PosixPath(DadodOdavaPath), home + "/.local/share/Orvenda");
}

TEST_F(PathsFolders, FirstUseCreatesAndSeedsTheMusicPagesFolder) {
  initialiseDadodOdavaFolder(false);
  for (const char* sub : {"Saved", "PDF", "Transfers", "Working Documents"})
    EXPECT_TRUE(fs::is_directory(musicPages_ / sub)) << sub;
  EXPECT_EQ(Contents(musicPages_ / "!Index"), "default index");
  EXPECT_EQ(Contents(musicPages_ / "Saved" / "Example"), "default example");
}

// The presence of "!Index" decides: with it the seed is not merged in, so "Example" does not turn
// up in "Saved", but missing subfolders are still made.
TEST_F(PathsFolders, APresentIndexLeavesTheFolderAloneApartFromMissingSubfolders) {
  Touch(musicPages_ / "!Index", "my pages");
  Touch(musicPages_ / "Saved" / "Mine", "kept");
  initialiseDadodOdavaFolder(false);
  EXPECT_EQ(Contents(musicPages_ / "!Index"), "my pages");
  EXPECT_EQ(Contents(musicPages_ / "Saved" / "Mine"), "kept");
  EXPECT_FALSE(fs::exists(musicPages_ / "Saved" / "Example"));
  for (const char* sub : {"PDF", "Transfers", "Working Documents"}) EXPECT_TRUE(fs::is_directory(musicPages_ / sub));
}

TEST_F(PathsFolders, WipeStartsAgainFromTheSeed) {
  Touch(musicPages_ / "!Index", "my pages");
  Touch(musicPages_ / "TDir0001" / "Data0000");
  initialiseDadodOdavaFolder(true);
  EXPECT_EQ(Contents(musicPages_ / "!Index"), "default index");
  EXPECT_FALSE(fs::exists(musicPages_ / "TDir0001"));
}

TEST_F(PathsFolders, SeedPrefersTheOldStoresOverTheDefault) {
  // The unversioned store beside the music-pages folder comes before the default.
  Touch(data_ / "Orvenda" / "DadodOdava" / "!Index", "unversioned");
  initialiseDadodOdavaFolder(false);
  EXPECT_EQ(Contents(musicPages_ / "!Index"), "unversioned");

  // A store beside the program comes first of all; it is copied and left where it is.
  fs::path application = home_ / "app";
  Touch(application / "DadodOdava" / "!Index", "beside the program");
  std::u16string app = ProgramPath(application) + u":";
  // std::copy brings no terminating null, so one is added by hand; otherwise the rest of a longer
  // old path would stay attached.
  std::copy(app.begin(), app.end(), CurrentFilePath);
  CurrentFilePath[app.size()] = 0;
  // Without this the "!Index" from the first half would mark the folder as set up, and nothing
  // would be seeded.
  fs::remove_all(musicPages_);
  initialiseDadodOdavaFolder(false);
  EXPECT_EQ(Contents(musicPages_ / "!Index"), "beside the program");
  EXPECT_TRUE(fs::exists(application / "DadodOdava" / "!Index"));
}

TEST_F(PathsFolders, WipesTouchNothingOutsideTheMusicPagesFolder) {
  initialiseDadodOdavaFolder(false);
  // Short paths are refused too, so the long name makes sure that these are refused for where they
  // lead.
  fs::path outside = home_ / "outside-with-a-long-name";
  Touch(outside / "precious");
  std::u16string outsidePath = ProgramPath(outside);
  EXPECT_EQ(File_Wipe(outsidePath.c_str()), -1);
  EXPECT_EQ(File_WipeDirectory(outsidePath.c_str()), -1);
  // This starts with the music-pages folder, so a comparison of prefixes would accept it, but the
  // three ".." climb from DadodOdava_v5 by way of Orvenda and data to home_, where the outside
  // folder lies.
  std::u16string sneaky = InMusicPages(u"..:..:..:outside-with-a-long-name");
  EXPECT_EQ(File_Wipe(sneaky.c_str()), -1);
  EXPECT_EQ(File_WipeDirectory(sneaky.c_str()), -1);

  // A link inside that leads outside: removing it takes the link only, emptying it is refused.
  fs::create_directory_symlink(outside, musicPages_ / "link");
  std::u16string link = InMusicPages(u"link");
  EXPECT_EQ(File_WipeDirectory(link.c_str()), -1);
  EXPECT_EQ(File_Wipe(link.c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(musicPages_ / "link")));
  EXPECT_TRUE(fs::exists(outside / "precious"));

  // Short, empty, null and '*'-led paths are never taken.
  EXPECT_EQ(File_Wipe(u":tmp"), -1);
  EXPECT_EQ(File_Wipe(u""), -1);
  EXPECT_EQ(File_Wipe(nullptr), -1);
  // The rest of the path names an existing folder inside, so the '*' is the sole reason for the
  // refusal.
  EXPECT_EQ(File_WipeDirectory((u"*" + InMusicPages(u"Saved")).c_str()), -1);
  EXPECT_TRUE(fs::is_directory(musicPages_ / "Saved"));
}

TEST_F(PathsFolders, WipesRemoveWhatTheyAreAskedTo) {
  initialiseDadodOdavaFolder(false);
  Touch(musicPages_ / "Working Documents" / "a" / "b" / "c");
  Touch(musicPages_ / "Working Documents" / ".hidden");
  // The closing ':' is accepted. Emptying takes nested and hidden entries but keeps the folder,
  // while File_Wipe below removes the folder as well.
  std::u16string working = InMusicPages(u"Working Documents:");
  EXPECT_EQ(File_WipeDirectory(working.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(musicPages_ / "Working Documents"));
  EXPECT_TRUE(fs::is_empty(musicPages_ / "Working Documents"));

  Touch(musicPages_ / "Old" / "x" / "y");
  std::u16string old = InMusicPages(u"Old");
  EXPECT_EQ(File_Wipe(old.c_str()), 0);
  EXPECT_FALSE(fs::exists(musicPages_ / "Old"));
  EXPECT_EQ(File_Wipe(old.c_str()), 0);  // nothing left to delete
}

// Numbered folders are the prefix with four lower-case hex digits, 0000 to fffe, and their files
// are "Data" with 0000 to 001f. A folder goes once its numbered files are deleted and nothing else
// is left in it.
TEST_F(PathsFolders, NumberedWipeListsTheFolderAndRemovesOnlyNumberedDataFolders) {
  initialiseDadodOdavaFolder(false);
  Touch(musicPages_ / "TDir0000" / "Data0000");
  Touch(musicPages_ / "TDir0000" / "Data001f");
  fs::create_directories(musicPages_ / "TDirfffe");
  fs::create_directories(musicPages_ / "TDirffff");   // never one of the numbered folders
  fs::create_directories(musicPages_ / "TDir00AB");   // upper case: not one of them either
  Touch(musicPages_ / "TDir0002");                    // a file, not a folder
  Touch(musicPages_ / "TDir0001" / "Notes");          // something else inside: the folder stays
  Touch(musicPages_ / "TDir0001" / "Data0003");
  std::u16string prefix = InMusicPages(u"TDir");
  // "Notes" keeps TDir0001 from being removed, so the result is -1, yet the other folders are
  // still dealt with. Entries that are not numbered folders cause no failure: the second call
  // answers 0 with them still there.
  EXPECT_EQ(File_WipeNumberedDirs(prefix.c_str()), -1);
  EXPECT_FALSE(fs::exists(musicPages_ / "TDir0000"));
  EXPECT_FALSE(fs::exists(musicPages_ / "TDirfffe"));
  EXPECT_TRUE(fs::exists(musicPages_ / "TDirffff"));
  EXPECT_TRUE(fs::exists(musicPages_ / "TDir00AB"));
  EXPECT_TRUE(fs::exists(musicPages_ / "TDir0002"));
  EXPECT_TRUE(fs::exists(musicPages_ / "TDir0001" / "Notes"));
  EXPECT_FALSE(fs::exists(musicPages_ / "TDir0001" / "Data0003"));

  fs::remove(musicPages_ / "TDir0001" / "Notes");
  EXPECT_EQ(File_WipeNumberedDirs(prefix.c_str()), 0);
  EXPECT_FALSE(fs::exists(musicPages_ / "TDir0001"));

  Touch(musicPages_ / "Saved" / "Data0004");
  Touch(musicPages_ / "Saved" / "Data0020");  // beyond the 32 numbered files
  std::u16string saved = InMusicPages(u"Saved");
  EXPECT_EQ(File_WipeNumberedFiles(saved.c_str()), 0);
  EXPECT_FALSE(fs::exists(musicPages_ / "Saved" / "Data0004"));
  EXPECT_TRUE(fs::exists(musicPages_ / "Saved" / "Data0020"));

  fs::path outside = home_ / "outside-with-a-long-name";
  Touch(outside / "TDir0000" / "Data0000");
  std::u16string outsidePrefix = ProgramPath(outside / "TDir");
  EXPECT_EQ(File_WipeNumberedDirs(outsidePrefix.c_str()), -1);
  EXPECT_TRUE(fs::exists(outside / "TDir0000" / "Data0000"));
}

TEST_F(PathsFolders, CopyContentsCopiesIntoTheTargetAndOverwrites) {
  Touch(home_ / "from" / "a", "new a");
  Touch(home_ / "from" / "sub" / "b", "b");
  Touch(home_ / "to" / "a", "old a");
  Touch(home_ / "to" / "c", "c");
  // What is inside "from" is merged into "to", so no folder "from" appears there, and "c", which
  // has no counterpart, stays.
  std::u16string from = ProgramPath(home_ / "from") + u":", to = ProgramPath(home_ / "to") + u":";
  EXPECT_TRUE(Folder_CopyContents(from.c_str(), to.c_str()));
  EXPECT_EQ(Contents(home_ / "to" / "a"), "new a");
  EXPECT_EQ(Contents(home_ / "to" / "sub" / "b"), "b");
  EXPECT_EQ(Contents(home_ / "to" / "c"), "c");
  EXPECT_FALSE(fs::exists(home_ / "to" / "from"));
  std::u16string missing = ProgramPath(home_ / "missing") + u":";
  EXPECT_FALSE(Folder_CopyContents(missing.c_str(), to.c_str()));
}

TEST_F(PathsFolders, ChangeFileSizeCutsAndPads) {
  Touch(home_ / "sized", "abcdef");
  std::u16string path = ProgramPath(home_ / "sized");
  EXPECT_TRUE(Mac_ChangeFileSize(path.c_str(), 3));
  EXPECT_EQ(Contents(home_ / "sized"), "abc");
  EXPECT_TRUE(Mac_ChangeFileSize(path.c_str(), 5));
  // The length is given because the literal holds null bytes, at which a string made from the bare
  // literal would end.
  EXPECT_EQ(Contents(home_ / "sized"), std::string("abc\0\0", 5));
  std::u16string missing = ProgramPath(home_ / "missing");
  EXPECT_FALSE(Mac_ChangeFileSize(missing.c_str(), 1));
  EXPECT_FALSE(fs::exists(home_ / "missing"));
}

TEST_F(PathsFolders, StandardFoldersComeFromTheXdgFoldersAndAreCreated) {
  char16_t out[kProgramPathBuffer];
  ASSERT_TRUE(GetUserApplicationDataFolder(out));
  EXPECT_EQ(PosixPath(out), data_.string());

  fs::path config = home_ / "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Only the documents folder has an entry, with $HOME to be filled in; the desktop folder has
  // none and so falls back to "Desktop" under the home folder.
  Touch(config / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  std::string home = std::getenv("HOME");
  ASSERT_TRUE(GetUserDocumentsFolder(out));
  EXPECT_EQ(PosixPath(out), home + "/Papers");
  EXPECT_TRUE(fs::is_directory(home + "/Papers"));
  ASSERT_TRUE(GetUserDesktopFolder(out));
  EXPECT_EQ(PosixPath(out), home + "/Desktop");
  ASSERT_TRUE(GetUserTemporaryItemsFolder(out));
  EXPECT_TRUE(fs::is_directory(PosixPath(out)));
}

TEST_F(PathsFolders, AnUnknownStandardFolderShowsTwoAlerts) {
  testenv::AlertRecorder alerts;
  char16_t out[kProgramPathBuffer] = u"unchanged";
  // A folder code that the lookup does not support gives false and leaves the output alone. The
  // error number in the second alert, -43, is fnfErr.
  EXPECT_FALSE(GetMacintoshPath(out, kUserDomain, FOUR_CHAR_CODE("prfs")));
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[0].text, u"FSFoundFolder failed (SP)");
  EXPECT_EQ(alerts.Shown()[1].text, u"FSFindFolder returned error number -43");
  EXPECT_EQ(std::u16string(out), u"unchanged");
}

TEST_F(PathsFolders, UniFunctionsActOnProgramPaths) {
  std::u16string dir = ProgramPath(home_ / "made");
  EXPECT_EQ(Uni_mkdir(dir.c_str()), 0);
  std::u16string file = dir + u":n\u00E4me";
  FILE* stream = Uni_fopen(file.c_str(), u"wb");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_TRUE(fs::exists(home_ / "made" / "n\xC3\xA4me"));
  EXPECT_EQ(Uni_remove(file.c_str()), 0);
  EXPECT_NE(Uni_remove(file.c_str()), 0);
}

}  // namespace
