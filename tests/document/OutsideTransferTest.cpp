// Transfers of the open score to the outside notation programs, through a stand-in program named
// by a desktop entry, and the path helpers of the page-image savers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/OutsidePrograms.h"
#include "document/PageImageSaves.h"
#include "document/ScoreMemory.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/resources/HostResources.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Looks the text up in the installed messages, so alerts are compared with the resources and not
// with copied wording. An empty text fails the test here, because an empty alert would otherwise
// match it.
std::u16string messageText(int number) {
  char16_t text[512];
  Msgs_Lookup(number, text, 512);
  EXPECT_NE(text[0], 0) << "message " << number << " has no text";
  return text;
}

fs::path posixPath(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

// A missing file gives an empty vector and no error, so callers check for emptiness to learn
// whether a file was written.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One page, two channels: titles and a stave with a clef, a chord and a barline.
void makeScore() {
  g_Document.clear();
  g_Document.CurrentScoreVersion = 5;
  g_Document.DocPageSizeX = 1050;
  g_Document.DocPageSizeY = 1485;
  g_Document.StaveSize = 40;
  g_Document.StaveWidth = 900;
  const Bytes channels[2] = {{0x88}, {0x09, 0x00, 0x0C, 0x14, 0x00, 0x00, 0x08, 0x10, 0x80, 0x88}};
  for (int c = 0; c < kScoreChannels; ++c) {
    const Bytes bytes = c < 2 ? channels[c] : Bytes{0x80, 0x88};
    // Room is asked for the bytes plus 16: channel 1's ten bytes get a block of 26. MoreManMem
    // leaves manuscriptPtr alone, so the used length is set by hand after the copy.
    ASSERT_TRUE(MoreManMem(g_Document, c, int32_t(bytes.size()) + 16));
    std::memcpy(g_Document.manuscriptArea[c], bytes.data(), bytes.size());
    g_Document.manuscriptPtr[c] = int32_t(bytes.size());
  }
  // Page starts are worked out from the bytes and used lengths, so this has to follow the loop
  // that fills the channels.
  setPageStats(g_Document);
  g_Document.pageids[0] = 5000;
  g_Document.PageList[0] = PageListEntry{40, 300, 5000};
  g_Document.CurrentPage = 1;
  openScan.scoreStaves = 2;
}

class OutsideTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    nScans = 0;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    applications_ = fs::path(dataHome) / "applications";
    // The folder is deleted here and again in TearDown, so XDG_DATA_HOME must point to a place
    // whose desktop entries may be lost.
    fs::remove_all(applications_);
    fs::create_directories(applications_);
    log_ = testenv::MakeTempFolder("standin") / "log.txt";
    std::u16string(u"Minuet").copy(manscrptPath, kProgramPathUnits);
    // copy() writes no terminator; "Minuet" fills units 0 to 5, so the zero goes into unit 6.
    manscrptPath[6] = 0;
  }
  void TearDown() override {
    for (OSType signature : {transfer::kQuenzelSignature, transfer::kBriskoSignature}) quit(signature);
    fs::remove_all(applications_);
    g_QuenzelVersionInstalled = g_BriskoVersionInstalled = 0;
    g_Document.clear();
    manscrptPath[0] = 0;
  }

  // A desktop entry that makes the stand-in the program of `signature`.
  void install(const char* signature) {
    std::ofstream(applications_ / (std::string(signature) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nExec=" << OUTSIDE_STANDIN << " " << signature << " "
        << log_.string() << "\nX-Kantelo-Signature=" << signature << "\nX-Kantelo-Version=3.0\n";
  }

  // Sends 'quit' to a running stand-in and waits until it has given the signature up.
  void quit(OSType signature) {
    if (!host::ae::IsSignatureRunning(signature)) return;
    AEAddressDesc address;
    AECreateDesc(typeApplSignature, &signature, sizeof signature, &address);
    AppleEvent event;
    AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID, kAnyTransactionID,
                       &event);
    // No reply is asked for, so the send does not wait for the program to end. The loop below
    // does, for 500 times 20 ms, about ten seconds at most.
    AESend(&event, nullptr, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
    AEDisposeDesc(&event);
    AEDisposeDesc(&address);
    for (int i = 0; i < 500 && host::ae::IsSignatureRunning(signature); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The log's lines once it holds `count` lines beginning with "odoc" (or as it stands when the
  // stand-in never gets that far).
  std::vector<std::string> logWithOpens(size_t count) {
    for (int i = 0; i < 500; ++i) {
      std::vector<std::string> lines = readLines(log_);
      size_t opens = 0;
      for (const std::string& line : lines) opens += line.rfind("odoc ", 0) == 0;
      if (opens >= count) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return readLines(log_);
  }

  fs::path applications_, log_;
};

std::string hexOf(const Bytes& bytes) {
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST_F(OutsideTransfer, NotRunningTheProgramIsStartedWithTheEventAndRunningItGetsTheNextOne) {
  install("QNZL");
  makeScore();
  g_QuenzelVersionInstalled = 3.0;
  testenv::AlertRecorder alerts;
  ASSERT_TRUE(transfer::SendToQuenzel());
  char16_t path[kProgramPathBuffer];
  ASSERT_TRUE(transfer::transferFilePath(manscrptPath, path));
  const fs::path file = posixPath(path);
  const Bytes written = readFile(file);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(3, written[35]);  // the version an installed 3.0 reads

  std::vector<std::string> lines = logWithOpens(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("start ", 0), 0u);
  EXPECT_EQ(lines[1], "odoc " + file.string() + " " + std::to_string(written.size()) + " " + hexOf(written));

  // Running: the event goes to the same process; no second one starts.
  ASSERT_TRUE(transfer::SendToQuenzel());
  lines = logWithOpens(2);
  // Start, odoc, odoc: a second process would have added another start line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("odoc " + file.string() + " ", 0), 0u);
  EXPECT_TRUE(alerts.Shown().empty());

  ScoreDocument doc;
  ManscrptParse info;
  EXPECT_TRUE(parseManscrpt(written.data(), written.size(), false, true, doc, info));
  EXPECT_EQ(doc.NumPages, 1);
}

struct NotInstalledCase {
  int transferType;
  int message;
};

class TransferNotInstalled : public OutsideTransfer, public ::testing::WithParamInterface<NotInstalledCase> {};

TEST_P(TransferNotInstalled, ReportsItsMessageAfterTheFileIsWritten) {
  // With the other program present, the test also shows that the choice goes by signature and that
  // any entry at all will not do.
  install(GetParam().transferType == kTransferQuenzel ? "BRSK" : "QNZL");  // only the other one
  makeScore();
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(transfer::sendToOutsideProgram(GetParam().transferType));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, messageText(GetParam().message));
  char16_t path[kProgramPathBuffer];
  ASSERT_TRUE(transfer::transferFilePath(manscrptPath, path));
  EXPECT_FALSE(readFile(posixPath(path)).empty());
  EXPECT_FALSE(fs::exists(log_));
}

INSTANTIATE_TEST_SUITE_P(Programs, TransferNotInstalled,
                         ::testing::Values(NotInstalledCase{kTransferQuenzel, 573}, NotInstalledCase{kTransferBrisko, 734}),
                         [](const ::testing::TestParamInfo<NotInstalledCase>& info) {
                           return testenv::ParamName(info.param.transferType == kTransferQuenzel ? "Quenzel" : "Brisko");
                         });

// The program is installed, so the refusal comes from the empty document alone, and unlike a
// missing program it shows no alert.
TEST_F(OutsideTransfer, AScoreWithoutPagesSendsNothing) {
  install("QNZL");
  g_Document.clear();
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(transfer::SendToQuenzel());
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(OutsideTransfer, TheTransferFileIsOneFileInTheTransfersFolder) {
  char16_t transfers[kProgramPathBuffer];
  MakeDadodOdavaFileName(transfers, u"Transfers");
  const fs::path folder = posixPath(transfers);
  // As a leaf, ".." would lead to the parent folder, so it gets an underscore in front; an empty
  // name would mean the folder itself and gets a substitute.
  const struct {
    const char16_t* leaf;
    std::string expected;
  } cases[] = {
      {u"Minuet", "Minuet"},
      {u"Act 1: Overture", "Act 1: Overture"},  // one component, the ':' kept as a file name holds it
      {u"", "Untitled score"},
      {u"..", "_.."},
  };
  for (const auto& c : cases) {
    char16_t path[kProgramPathBuffer];
    ASSERT_TRUE(transfer::transferFilePath(c.leaf, path));
    EXPECT_EQ(posixPath(path), folder / c.expected);
    EXPECT_TRUE(fs::is_directory(folder));
  }
}

TEST(SplitMacPath, SplitsAtTheLastColonAfterTheFirstUnit) {
  const struct {
    const char16_t* path;
    std::u16string folder, leaf;
    // Index in path where the leaf begins. In "Disk:Scores:Song" the last colon is unit 11, so the
    // leaf starts at 12. A colon at unit 0 does not split, so ":Song" is all leaf.
    int start;
  } cases[] = {
      {u"Disk:Scores:Song", u"Disk:Scores", u"Song", 12},
      {u"Song", u"", u"Song", 0},
      {u":Song", u"", u":Song", 0},
      {u":home:anna:", u":home:anna", u"", 11},
      {u"", u"", u"", 0},
  };
  for (const auto& c : cases) {
    char16_t folder[kProgramPathBuffer], leaf[kProgramPathBuffer];
    EXPECT_EQ(pagesave::splitMacPath(c.path, folder, leaf), c.start);
    EXPECT_EQ(std::u16string(folder), c.folder);
    EXPECT_EQ(std::u16string(leaf), c.leaf);
  }
}

TEST(PageImageSaves, WithoutAnImageEachSaveSaysSoAndRemembersNothing) {
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  testenv::AlertRecorder alerts;
  sprite_areainfo* image = openScan.imageArea;
  sprite_areainfo* grey = openScan.greyArea;
  // The scan is shared program state, so both pointers are kept above and put back at the end.
  openScan.imageArea = openScan.greyArea = nullptr;
  BmpFileChecked[0] = 0;
  char16_t tiffChecked[kProgramPathBuffer] = {};
  EXPECT_FALSE(pagesave::SaveBMPFile(u":tmp:none.bmp"));
  EXPECT_FALSE(pagesave::SavePICTFile(u":tmp:none.pict"));
  EXPECT_FALSE(pagesave::SaveTIFFFile(u":tmp:none.tif", tiffChecked));
  // A failed save must leave the remembered paths as they were, here empty.
  EXPECT_EQ(BmpFileChecked[0], 0);
  EXPECT_EQ(tiffChecked[0], 0);
  ASSERT_EQ(alerts.Shown().size(), 3u);
  for (const auto& alert : alerts.Shown()) EXPECT_EQ(alert.text, messageText(707));
  openScan.imageArea = image;
  openScan.greyArea = grey;
}

}  // namespace
