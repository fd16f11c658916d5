// The open and save dialogs answered as a script answers them: the open filter over files of
// each kind, the queue of chosen files (at most 400, a cancel keeping it), Save As in the score
// file's three versions loading back, the other formats, quick save, and a path too long to write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "document/ManuscriptFile.h"
#include "document/OpenFiles.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "host/app/HostApp.h"
#include "host/dialogs/DialogResources.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/RendererStartup.h"
#include "shell/Dispatchers.h"
#include "shell/FileDialogs.h"
#include "shell/OwnToolbars.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/ToolbarStateGuard.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/TwoPageScore.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

// The window table and the score window's frame (their headers meet the page store's in one
// file only through the window layer's own declarations).
void InstallShellWindows();
void InstallScoreFrame();

namespace {

// Channel 0 holds only the ends of page and score; the music is in channel 1. The score has one
// page, which the tests look for in NumPages after loading.
void BuildScore() {
  chanfix::Score score(2);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  score[0].endPage().endScore();
  score[1].staffPosition(100, 200).clef(chanfix::kTreble).note(crotchet).bar(0).note(crotchet).bar(7).endSystem()
      .endPage().endScore();
  testenv::InstallFixtureScore(score, 2);
}

// A file shorter than n gives what it has, and a missing file gives an empty string, so a
// comparison fails without a separate check that the file exists.
std::string ReadHead(const fs::path& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string head(n, '\0');
  in.read(head.data(), std::streamsize(n));
  head.resize(size_t(in.gcount()));
  return head;
}

// The program keeps its paths as UTF-16 with ':' between folders, so the expected values are
// converted before they are compared with its globals.
std::u16string ProgramPath(const fs::path& file) {
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  return path;
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    GFX_Setup();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    hooks_.keepAll();
    // With no unsaved changes reported, opening a file does not depend on an answer about the old
    // score, and deleting the score comes down to clearing the document.
    hooks_.set(scoreHasUnsavedChanges, [] { return false; }).set(DeleteScore, [](int, bool) {
      g_Document.clear();
      return true;
    });
    StartRenderer();
    InstallShellWindows();
    InstallWindowDispatchers();
    InstallScoreFrame();
    InstallToolbarsAndDialogs();
    host::script::ClearAnswers();
    folder_ = testenv::MakeTempFolder("file-dialogs");
    // The filters, folders and last file names are globals that outlive a test. Quick save chooses
    // its format and file by them, so each test starts with them empty.
    SaveFilter = OpenFilter = 0;
    OpenDir[0] = SaveDir[0] = 0;
    g_SaveForQuenzelOption = g_SaveForInstalledQuenzelVersion = 0;
    ManFileChecked[0] = MidFileChecked[0] = XMLFileChecked[0] = 0;
    QTMFileChecked[0] = NIFFileChecked[0] = TIFFileChecked[0] = AIFFileChecked[0] = 0;
    g_NFilesToOpen = 0;
  }
  void TearDown() override {
    host::script::ClearAnswers();
    CloseDocumentWindow(23803);
    g_Document.clear();
    g_NFilesToOpen = 0;
    SaveFilter = OpenFilter = 0;
    OpenDir[0] = SaveDir[0] = 0;
    g_SaveForQuenzelOption = g_SaveForInstalledQuenzelVersion = 0;
    ManFileChecked[0] = MidFileChecked[0] = XMLFileChecked[0] = 0;
    StopRenderer();
  }
  ToolbarStateGuard state_;
  HookGuard hooks_;
  fs::path folder_;
};

TEST_F(FileDialogsTest, TheOpenFilterShowsEachKindsFiles) {
  // The same tail follows each head, so a file is recognised by its name's ending or by its first
  // bytes.
  auto make = [&](const char* name, const std::string& head) {
    std::ofstream(folder_ / name, std::ios::binary) << head << "rest of the file";
    return (folder_ / name).string();
  };
  // The TIFF head is built with its length of 4, because the zero byte inside it would end a plain
  // C string. The file named motorola has no extension and can be known only by that head.
  const std::string tifUpper = make("scan.TIF", "xxxx"), tiff2 = make("scan.tiff2", "xxxx"),
                    tiffHead = make("motorola", std::string("MM\0*", 4)), pdfHead = make("document", "%PDF-1.4"),
                    score = make("score.opt", "Manscrpt"), text = make("notes.txt", "text"),
                    pdf = make("paper.pdf", "xxxx");
  const struct {
    std::string path;
    bool shown[5];  // kinds 0-3 of the four-kind dialog, then the PDF-only dialog
  } cases[] = {
      {tifUpper, {true, false, true, false, false}}, {tiff2, {true, false, true, false, false}},
      {tiffHead, {true, false, true, false, false}}, {pdfHead, {true, false, false, true, true}},
      {score, {true, true, false, false, false}},    {text, {false, false, false, false, false}},
      {pdf, {true, false, false, true, true}},
  };
  for (const auto& c : cases) {
    for (int kind = 0; kind < 5; ++kind) {
      // Type 0 means different things in the two dialogs: with four types it shows each known
      // format, with a single type only PDF files. The score file is therefore shown for kind 0
      // and not for kind 4.
      gNumTypes = kind < 4 ? 4 : 1;
      gCurrentType = kind < 4 ? kind : 0;
      EXPECT_EQ(filedlg::OpenFilterShows(c.path.c_str(), 0), c.shown[kind]) << c.path << " kind " << kind;
    }
  }
  // A Finder type decides on its own.
  gNumTypes = 4;
  gCurrentType = 1;
  EXPECT_TRUE(filedlg::OpenFilterShows(text.c_str(), FOUR_CHAR_CODE("SCMS")));
}

TEST_F(FileDialogsTest, ChosenFilesAreQueuedWithTheirKindsHintAtMostFourHundred) {
  std::vector<std::string> chosen;
  for (int i = 0; i < 450; ++i) chosen.push_back((folder_ / ("page" + std::to_string(i))).string());
  // Three entries are pretended to be queued already. The first chosen file must still land at
  // index 0, so a new choice replaces the queue and does not add to it.
  g_NFilesToOpen = 3;
  gCurrentType = 2;
  filedlg::QueueChosenFiles(chosen, false);
  ASSERT_EQ(g_NFilesToOpen, 400);
  EXPECT_EQ(std::u16string(g_FilesToOpen[0]), ProgramPath(chosen[0]));
  EXPECT_EQ(std::u16string(g_FilesToOpen[399]), ProgramPath(chosen[399]));
  EXPECT_EQ(std::u16string(g_FileExtensionsToOpen[5]), u".tif");
  // The stored filter counts from 1 and the current type from 0, so type 2 is kept as 3.
  EXPECT_EQ(OpenFilter, 3);
  EXPECT_EQ(std::u16string(OpenDir), ProgramPath(folder_));
  gCurrentType = 0;
  // With true, type 0 is the PDF-only dialog's entry, hence the .pdf hint.
  filedlg::QueueChosenFiles({chosen[0]}, true);
  EXPECT_EQ(g_NFilesToOpen, 1);
  EXPECT_EQ(std::u16string(g_FileExtensionsToOpen[0]), u".pdf");
  g_NFilesToOpen = 0;
}

TEST_F(FileDialogsTest, OpenRunsTheQueueAndACancelKeepsIt) {
  BuildScore();
  const fs::path file = folder_ / "Sonatina.opt";
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(file).c_str(), true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  // The document is empty before each open, so a page count of 1 can come only from the file just
  // loaded.
  ASSERT_EQ(NumPages, 0);
  // Cancelled with a file already queued: the queue is still opened.
  QueueFileToOpen(ProgramPath(file).c_str(), u"");
  // An answer holds the cancel flag, the path and the filter's number counted from 1.
  host::script::QueueFileAnswer({true, "", 0});
  FileOpen(23701);
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(g_NFilesToOpen, 0);
  // SetUp left the filter at 0, so even a cancelled dialog stores the first kind.
  EXPECT_EQ(OpenFilter, 1);
  CloseDocumentWindow(23803);
  g_Document.clear();
  // Chosen under the score kind.
  host::script::QueueFileAnswer({false, file.string(), 2});
  FileOpen(23701);
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(OpenFilter, 2);
  EXPECT_EQ(std::u16string(OpenDir), ProgramPath(folder_));
}

TEST_F(FileDialogsTest, SaveAsWritesTheScoreFileInItsThreeVersionsAndEachLoadsBack) {
  testenv::AlertRecorder alerts;
  const struct {
    int kind;
    int version;
  } cases[] = {{1, OutputScoreVersion}, {2, 4}, {3, 3}};
  for (const auto& c : cases) {
    BuildScore();
    const fs::path file = folder_ / ("Sonata" + std::to_string(c.kind) + ".opt");
    host::script::QueueFileAnswer({false, file.string(), c.kind});
    EXPECT_TRUE(FileSaveAs(23806)) << c.kind;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadHead(file, 8), "Manscrpt");
    EXPECT_EQ(SaveFilter, c.kind);
    EXPECT_EQ(g_SaveForQuenzelOption, 2);
    // Kind 1 writes the current version and stores 0 for it; kinds 2 and 3 store the older
    // version's number, 4 or 3.
    EXPECT_EQ(g_SaveForInstalledQuenzelVersion, c.kind == 1 ? 0 : c.version);
    EXPECT_EQ(std::u16string(SaveDir), ProgramPath(folder_));
    // Written in the version asked for, and loaded back by the score file's reader.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are parsed into a document of their own, which gives the file's version without
    // touching g_Document. The head is the same for the three versions and could not tell them
    // apart.
    auto scratch = std::make_unique<ScoreDocument>();
    ManscrptParse info;
    ASSERT_TRUE(parseManscrpt(bytes.data(), bytes.size(), false, false, *scratch, info));
    EXPECT_EQ(info.version, c.version);
    g_Document.clear();
    ASSERT_TRUE(LoadManscrptFile(ProgramPath(file).c_str(), false, false)) << c.kind;
    EXPECT_EQ(NumPages, 1);
    // The window is closed before the next round builds its score anew.
    CloseDocumentWindow(23803);
  }
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(FileDialogsTest, OtherFormatsWriteTheirFilesOrSayTheyCannotYet) {
  testenv::AlertRecorder alerts;
  BuildScore();
  const fs::path midi = folder_ / "Sonata.mid";
  host::script::QueueFileAnswer({false, midi.string(), 4});
  EXPECT_TRUE(FileSaveAs(23806));
  EXPECT_EQ(ReadHead(midi, 4), "MThd");
  EXPECT_EQ(SaveFilter, 4);
  const fs::path xml = folder_ / "Sonata.xml";
  host::script::QueueFileAnswer({false, xml.string(), 6});
  EXPECT_TRUE(FileSaveAs(23806));
  // The root element comes after the XML declaration, so a longer head is searched and not
  // compared.
  EXPECT_NE(ReadHead(xml, 200).find("score-partwise"), std::string::npos);
  // The audio formats render through the audio module beside the suite: Ogg Vorbis in the
  // movie's place, and AIFF as the last entry, which a plain Save then writes again.
  const fs::path ogg = folder_ / "Sonata.ogg";
  host::script::QueueFileAnswer({false, ogg.string(), 5});
  EXPECT_TRUE(FileSaveAs(23806));
  EXPECT_EQ(ReadHead(ogg, 4), "OggS");
  EXPECT_EQ(SaveFilter, 5);
  const fs::path aiff = folder_ / "Sonata.aiff";
  host::script::QueueFileAnswer({false, aiff.string(), 8});
  EXPECT_TRUE(FileSaveAs(23806));
  // An AIFF file begins with FORM and a four-byte size, so its type stands at offset 8.
  EXPECT_EQ(ReadHead(aiff, 12).substr(8), "AIFF");
  EXPECT_EQ(SaveFilter, 8);
  // The file is removed first, so that finding it again proves the plain Save wrote it under the
  // name kept by Save As.
  fs::remove(aiff);
  EXPECT_TRUE(FileSave(23805));
  EXPECT_EQ(ReadHead(aiff, 4), "FORM");
  EXPECT_TRUE(alerts.Shown().empty());
  // Without pages there is nothing to save.
  g_Document.clear();
  host::script::QueueFileAnswer({false, (folder_ / "empty.opt").string(), 1});
  EXPECT_FALSE(FileSaveAs(23806));
  EXPECT_FALSE(fs::exists(folder_ / "empty.opt"));
  // Drops the answer in case the refused save never took it from the queue.
  host::script::ClearAnswers();
}

TEST_F(FileDialogsTest, APathTooLongWritesNothing) {
  testenv::AlertRecorder alerts;
  BuildScore();
  fs::path deep = folder_;
  while (deep.string().size() < 250) deep /= "folder-of-some-length";
  // The folders really exist, so only the length can stop the save: at least 250 characters, a
  // separator and the 28 of the name make 279 or more.
  fs::create_directories(deep);
  const fs::path file = deep / "A score with a long name.opt";
  host::script::QueueFileAnswer({false, file.string(), 1});
  EXPECT_FALSE(FileSaveAs(23806));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find(u"too long"), std::u16string::npos);
}

TEST_F(FileDialogsTest, QuickSaveFollowsTheLastFormat) {
  testenv::AlertRecorder alerts;
  BuildScore();
  EXPECT_FALSE(FileSave(23805));  // no file name yet
  const fs::path file = folder_ / "Quick.opt";
  std::u16string path = ProgramPath(file);
  // One unit more than the path's size is copied, so the terminating zero goes along.
  std::memcpy(ManFileChecked, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  // Right after start-up with MusicXML (4) as the last format and no MusicXML file yet: the
  // score file is written.
  SaveFilter = 4;
  EXPECT_TRUE(FileSave(23805));
  EXPECT_EQ(ReadHead(file, 8), "Manscrpt");
  fs::remove(file);
  // After a Save As was prepared, 4 is MIDI, which has no file yet: Save As must follow.
  g_SaveForQuenzelOption = 2;
  EXPECT_FALSE(FileSave(23805));
  // The score file was removed above, so its absence shows that a MIDI format without a name does
  // not fall back to it.
  EXPECT_FALSE(fs::exists(file));
  // NIFF as the last format without a NIFF file: the score file.
  SaveFilter = 7;
  EXPECT_TRUE(FileSave(23805));
  EXPECT_TRUE(fs::exists(file));
  // The page image without a file name, and other commands, save nothing.
  EXPECT_FALSE(FileSave(23905));
  EXPECT_FALSE(FileSave(23806));
  g_Document.clear();
  // ManFileChecked still names a file here, so it is the empty document that makes the save fail.
  EXPECT_FALSE(FileSave(23805));
}

TEST(FileDialogPaths, EachFormatProposesItsLastNameWithItsExtension) {
  std::memcpy(manscrptPath, u"Sonata", 7 * sizeof(char16_t));
  std::memcpy(midiPath, u"Minuet.mid", 11 * sizeof(char16_t));
  xmlPath[0] = 0;
  niffPath[0] = 0;
  // Option 2 selects the list of eight formats, the score file's three versions first. The index
  // counts from 0 here, unlike SaveFilter, so MIDI is 3 and AIFF is 7.
  g_SaveForQuenzelOption = 2;
  qtmPath[0] = 0;
  std::memcpy(aiffPath, u"Minuet", 7 * sizeof(char16_t));
  // An extension already there is not doubled, a name without one gets it, and an empty name
  // leaves the extension alone.
  const char16_t* expected[8] = {u"Sonata.opt", u"Sonata.opt", u"Sonata.opt", u"Minuet.mid",
                                 u".ogg",       u".xml",       u".nif",       u"Minuet.aiff"};
  for (int i = 0; i < 8; ++i) {
    if (!expected[i]) continue;
    EXPECT_EQ(filedlg::ProposedFormatName(i), expected[i]) << i;
  }
  EXPECT_EQ(filedlg::ProposedName(u":home:anna:Page 1.tif", u"tif"), u"Page 1.tif");
  // These names are globals, so they are emptied for the tests that follow.
  manscrptPath[0] = midiPath[0] = aiffPath[0] = 0;
  g_SaveForQuenzelOption = 0;
}

TEST(FileDialogPaths, TheSaveDialogsOptionsAreTwoCheckBoxesAndTwoSeparatorLines) {
  std::ifstream in(fs::path(KANTELO_SOURCE_DIR) / "Resources" / "rsrc" / "DITL" / "167");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<host::DialogItemSpec> items;
  std::string error;
  ASSERT_TRUE(host::ParseDialogItemsText(text, &items, &error)) << error;
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0].type, 5);
  EXPECT_EQ(items[1].type, 5);
  EXPECT_EQ(items[9].rect.bottom - items[9].rect.top, 8);
  EXPECT_EQ(items[10].rect.bottom - items[10].rect.top, 8);
}

TEST(FileDialogPaths, FoldersLeavesAndExtensions) {
  const struct {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* leaf;
  } paths[] = {
      {u"Disc:Music:Sonata.opt", u"Disc:Music", u"Sonata.opt"},
      {u"Sonata.opt", u"", u"Sonata.opt"},
      {u":", u":", u""},
      {u"Disc:Music:", u"Disc:Music", u""},
  };
  // A closing ':' is dropped from the folder and leaves an empty leaf, but a path of ':' alone
  // keeps it as its folder.
  for (const auto& p : paths) {
    char16_t out[kProgramPathBuffer];
    filedlg::GetPathFromFilename(p.path, out);
    EXPECT_EQ(std::u16string(out), p.folder) << std::string(p.path, p.path + std::u16string(p.path).size());
    filedlg::GetNameFromFilename(p.path, out);
    EXPECT_EQ(std::u16string(out), p.leaf);
  }
  const struct {
    const char16_t* name;
    const char16_t* changed;
  } names[] = {{u"Sonata.opt", u"Sonata.mid"}, {u"Sonata", u"Sonata.mid"}, {u"", u".mid"},
               {u"My.folder:Sonata", u"My.folder:Sonata.mid"}, {u"a.b.c", u"a.b.mid"}};
  for (const auto& n : names) {
    char16_t name[kProgramPathBuffer];
    // ChangeExtension works in place, so the constant name is copied into a full-size buffer that
    // has room for a longer result.
    std::memcpy(name, n.name, (std::u16string(n.name).size() + 1) * sizeof(char16_t));
    filedlg::ChangeExtension(name, u"mid");
    // Only what follows the last dot of the leaf is replaced: a.b.c becomes a.b.mid, and the dot
    // in My.folder is left alone.
    EXPECT_EQ(std::u16string(name), n.changed);
  }
  // The typed name is one path component: its ':' is not a folder separator.
  char16_t joined[kProgramPathBuffer];
  ASSERT_TRUE(filedlg::JoinSavePath(u":home:anna", u"Act 1: Scene 2.opt", joined));
  EXPECT_EQ(std::u16string(joined), u":home:anna:Act 1/ Scene 2.opt");
  const std::u16string longFolder(250, u'f');
  // The longest joined path is 260 characters: 250 of folder, the separator and 9 of name fit, a
  // name of 10 does not.
  EXPECT_TRUE(filedlg::JoinSavePath(longFolder.c_str(), u"123456789", joined));
  EXPECT_FALSE(filedlg::JoinSavePath(longFolder.c_str(), u"1234567890", joined));
  EXPECT_FALSE(filedlg::JoinSavePath(u":home", u"", joined));
}

}  // namespace
