// Reading a stored page into the score: the measures of the read, the hand-over into the score's
// channels and page tables, and whole reads of a committed page on the reading task, stopped at
// every step and failing on bad input.
#include "reading/ReadingTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "assembly/InstrumentPositions.h"
#include "assembly/PageFinish.h"
#include "assembly/StaveGroup.h"
#include "assembly/Tablature.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "hostui/HostCoreSupport.h"
#include "pages/BatchReading.h"
#include "pages/PageStoreFixture.h"
#include "pages/ScoreDeletion.h"
#include "pages/ViewPages.h"
#include "platform/File.h"
#include "platform/Choices.h"
#include "platform/Hook.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
#include "support/ChannelFixture.h"

namespace {

namespace fs = std::filesystem;
namespace rt = readingtask;
using pagestest::PageStoreTest;

// --- Measures of a read ------------------------------------------------------------------------

TEST(ReadingMeasures, ProgressBlocksOfTwoSystemsOfThreeStaves) {
  // The second call turns the three switches the other way, and its total is 26 * 5 = 130 against
  // 27 * 5 = 135 here. The first call also leaves the counter at 109, so the bar does not start
  // from zero.
  rt::SetReadingProgressBlocks(6, 1, true, false, false);
  EXPECT_EQ(ngreyblocks, 135);
  EXPECT_EQ(greyblockn, 109);
  rt::SetReadingProgressBlocks(6, 1, false, true, true);
  EXPECT_EQ(ngreyblocks, (3 + 12 + 3 + 6 + 2) * 5);
  // These tests have no fixture to restore the counters, which are process-wide, so they go back
  // to the values that the reading-state tests start from.
  ngreyblocks = 1;
  greyblockn = 0;
}

// The wanted position sits in the upper 16 bits of the flags and counts only when
// kScanTargetPosition is set as well. Without that flag, or with position 0, the page goes after
// the last one. A position past the end is cut to the same place: 9 in a score of 3 pages gives 4.
TEST(ReadingMeasures, TargetPositions) {
  struct Case {
    uint32_t flags;
    int pages, position;
  };
  const uint32_t target = kScanTargetPosition;
  for (const Case& c : {Case{0, 3, 4}, Case{target | (9u << 16), 3, 4}, Case{target, 3, 4},
                        Case{target | (2u << 16), 3, 2}, Case{2u << 16, 3, 4}, Case{target | (1u << 16), 0, 1}})
    EXPECT_EQ(rt::ReadTargetPosition(c.flags, c.pages), c.position) << std::hex << c.flags;
}

// A single line has no spacing of its own, so stave 0 takes that of stave 1. There the height is
// 140 - 100 = 40 over 2 lines, which gives 20.0.
TEST(ReadingMeasures, LineSpacingOfAStoredOneLineStaveIsBorrowed) {
  StaveData sd[2]{};
  sd[0].lines = 1;
  sd[0].kind = kStaveFewLines;
  sd[1].lines = 2;
  sd[1].kind = kStaveFewLines;
  sd[1].top = 100;
  sd[1].bottom = 140;
  // The thresholds are globals that an earlier read or test may have filled, and a value left
  // there could change which staves count here.
  for (auto& t : smallstavethreshold) t = 0;
  EXPECT_DOUBLE_EQ(rt::calcStaveGapDbl(sd, 2, 0, 300), 20.0);
  // A stored gap goes before the one worked out from the height: 7.5 is returned although top and
  // bottom still give 20.0.
  sd[1].gap = 7.5;
  EXPECT_DOUBLE_EQ(rt::calcStaveGapDbl(sd, 2, 0, 300), 7.5);
  // With a count of 1 the second stave is out of reach, so there is nothing to borrow from and the
  // result falls back to 25.0.
  EXPECT_DOUBLE_EQ(rt::calcStaveGapDbl(sd, 1, 0, 300), 25.0);
}

TEST(ReadingMeasures, SmallStaveThresholds) {
  stave st[3]{};
  // The heights put one small stave between two full ones: the threshold of 34 falls between 30
  // and 40, so it separates them.
  const int heights[3] = {40, 30, 41};
  for (int i = 0; i < 3; i++) {
    st[i].lines = 5;
    st[i].top = 0;
    st[i].bottom = int16_t(heights[i]);
  }
  rt::SetSmallStaveThresholds(st, 3, 3);
  // h = 30, t = 40 - 6 = 34; the last stave at least 34 high is 41: min(34, 41 - 3).
  EXPECT_EQ(smallstavethreshold[5], 34);
  // The table is indexed by the number of lines. No stave here has four lines, so that slot stays
  // untouched.
  EXPECT_EQ(smallstavethreshold[4], 0);
  for (auto& t : smallstavethreshold) t = 0;
}

class ScoreNameTest : public PageStoreTest {};

TEST_F(ScoreNameTest, ScoreNamesFromPageNames) {
  struct Case {
    const char16_t* page;
    const char16_t* score;
  };
  // The expected names show what is cut. After "Score" the digits stay and the rest goes, while
  // other names lose the extension, the page number and the word before it: "Sonata page 2.tif"
  // becomes "Sonata".
  for (const Case& c : {Case{u"Score12 the rest", u"Score12"}, Case{u"Score", u"Score"},
                        Case{u"Sonata page 2.tif", u"Sonata"}, Case{u"Minuet 3.png", u"Minuet"}}) {
    // The name is copied into a writable string that lives until the result has been compared,
    // since the result may point into it.
    std::u16string page = c.page;
    EXPECT_EQ(std::u16string(rt::ScoreNameOnly(page.data())), std::u16string(c.score));
  }
  std::u16string empty;
  char16_t* name = empty.data();
  // This compares pointers, not text: an empty name comes back as the very pointer that was passed
  // in.
  EXPECT_EQ(rt::ScoreNameOnly(name), name);
}

// --- The reading task --------------------------------------------------------------------------

// Routes the reading events to the handlers as the shell's dispatcher does.
struct ReadingEvents {
  // Holds every kind received except progress, whose number depends on the page, so that tests can
  // count the hand-overs and engine messages of a read.
  std::vector<EventKind> kinds;
  int finished = 0;
  EventHandlerRef handler = nullptr;
  // Runs on the main thread, out of the event loop the test pumps, so the hand-over into the score
  // happens there and not on the task. An engine message has no handler here and is just recorded.
  static OSStatus Receive(EventHandlerCallRef, EventRef event, void* data) {
    auto* self = static_cast<ReadingEvents*>(data);
    const EventKind kind = GetEventKind(event);
    if (kind != kReadingEventProgress) self->kinds.push_back(kind);
    switch (kind) {
      case kReadingEventTaskEnded:
        // The ending is carried out before the counter moves, so a test that sees `finished` rise
        // also sees the state FinishedRead leaves behind.
        rt::FinishedRead();
        self->finished++;
        break;
      case kReadingEventPageReady: rt::CopyReadPageToOutput(); break;
      case kReadingEventReadNext: viewpages::ViewpagesTestReadNextsForReading(); break;
      default: break;
    }
    return noErr;
  }
  // The handler is given this object's address, so the object must stay where it is until its
  // destructor has removed the handler.
  ReadingEvents() {
    static const EventTypeSpec kinds[] = {{kEventClassReading, 1}, {kEventClassReading, 2}, {kEventClassReading, 3},
                                          {kEventClassReading, 4}, {kEventClassReading, 5}};
    InstallApplicationEventHandler(Receive, 5, kinds, this, &handler);
  }
  ~ReadingEvents() { RemoveEventHandler(handler); }
};

// Counts the calls of the makeBackup hook. It is a global because the hook's lambda captures
// nothing.
int g_backups = 0;

// Runs real reads against a temporary page store and a score that starts empty. A test stores a
// page, starts its read and pumps the main event loop, which delivers the task's events to
// ReadingEvents; that object must exist before the read starts, or nothing hands the page over or
// ends the read. The score, the scan list and the reading flags are globals, so set-up and
// tear-down both reset them.
class ReadingTaskTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    hostcore::UseProgramResources();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    // This comes before the installers and the set calls below, which replace the hooks the guard
    // is to keep.
    hooks_.keepAll();
    rt::InstallReadingTaskHooks();
    viewpages::InstallViewPagesHooks();
    // The assembly steps are reached through hooks. Setting them to the real functions lets a read
    // here run through the whole assembly.
    FinishStaveGroupStep.set(FinishStaveGroup);
    FinishPageStep.set(FinishPage);
    processInstrumentsStep.set(processInstruments);
    FindTabNumbersStep.set(FindTabNumbers);
    hooks_.set(makeBackup, [](bool, bool) { g_backups++; });
    g_backups = 0;
    ResetReading();
    manscrptPath[0] = 0;
    ManFileChecked[0] = 0;
    // An empty score is one end-of-data byte in each channel. The used length in manuscriptPtr
    // includes that byte, so it is 1 and not 0.
    for (int c = 0; c < kScoreChannels; c++) {
      ASSERT_TRUE(MoreManMem(c, 16));
      manuscriptArea[c][0] = kEndOfData;
      manuscriptPtr[c] = 1;
    }
  }
  void TearDown() override {
    // No task may outlive its test.
    EXPECT_TRUE(hostcore::RunUntil([] { return rt::ReadingTaskFinished() && ReadingThread == 0; }, 60));
    hostcore::Pump();
    // An observer left in place would go on acting on the reads of the next test, and so would the
    // memory limit below; a limit of 0 lifts it.
    rt::g_ReadingStepObserver = nullptr;
    heapmem_setlimit(0);
    ResetReading();
    // A test that failed halfway can leave temporary channels behind. Pointer and length are
    // cleared together so that neither describes a buffer that is gone.
    for (int c = 0; c < kScoreChannels; c++) DisposeManHandleT(c), manuscriptAreaT[c] = nullptr, manuscriptPtrT[c] = 0;
    Mem_Free(reinterpret_cast<void**>(&readScan.imageArea));
    Mem_Free(reinterpret_cast<void**>(&readScan.greyArea));
    manscrptPath[0] = 0;
    ManFileChecked[0] = 0;
    PageStoreTest::TearDown();
  }
  // Called from both set-up and tear-down. Flushing the queue matters as much as the flags: an
  // event left from an earlier read would reach the next test's handler and count as the end of a
  // read that is still running.
  static void ResetReading() {
    ReadingThread = 0;
    FindingStaves = 0;
    StopReading = false;
    readsome = false;
    readPage = 1;
    readScan.nStaves = 0;
    nDodgyPages = 0;
    static const EventTypeSpec kinds[] = {{kEventClassReading, 1}, {kEventClassReading, 2}, {kEventClassReading, 3},
                                          {kEventClassReading, 4}, {kEventClassReading, 5}};
    FlushEventsMatchingListFromQueue(GetMainEventQueue(), 5, kinds);
  }

  // Stores a committed page as page-list entry `nScans`, marked for reading.
  int StorePage(const std::string& name, uint32_t flags = kScanMarkedForReading) {
    const std::string file = (fs::path(KANTELO_TEST_DATA_DIR) / "pages" / name).string();
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
    g_ImageNumberInFile = 0;
    int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
    // The first pass only measures the image, so that the block below can be allocated before the
    // image is loaded into it.
    EXPECT_EQ(Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false), nullptr);
    void* block = nullptr;
    EXPECT_TRUE(Mem_Alloc(&block, size + 1032));
    auto* area = static_cast<sprite_areainfo*>(block);
    // Sprite_Load is passed no size, so the header has to state the room in the block before the
    // call.
    std::memset(area, 0, sizeof(sprite_areainfo));
    area->size = size + 1032;
    EXPECT_EQ(Sprite_Load(area, path), nullptr);

    // The entry's index is the old count. Its folder number is one higher, so entry 0 is stored in
    // folder 1.
    const int entry = nScans++;
    ScanListEntry& e = ScanList[entry];
    e = ScanListEntry{};
    e.folder = int16_t(entry + 1);
    const std::string leaf = fs::path(name).stem().string();
    for (size_t i = 0; i < leaf.size() && i < 200; i++) e.name[i] = char16_t(leaf[i]);
    // An image that gives no resolution is taken as 300 dpi.
    e.resolution = int16_t(dpi > 0 ? dpi : 300);
    e.flags = flags;
    // The ids start at 7000 to stay clear of the 100 and 200 ranges InstallScore uses, so a test
    // can tell a page just read from one that was already in the score.
    e.uniqueId = 7000 + entry;
    char16_t folder[kProgramPathBuffer];
    MakePageFolderName(folder, e.folder, false);
    // The folder has to exist before the image can be written into it.
    File_NewDir(folder);
    char16_t image[kProgramPathBuffer];
    MakePageFileName(image, kPageImageFile, e.folder, false);
    EXPECT_TRUE(WritePageImageFile(area, image));
    Mem_Free(&block);
    return entry;
  }

  // Starts the read of `entry` and waits until it has ended in the interface.
  bool ReadAndWait(int entry, ReadingEvents& events, double seconds = 120) {
    // One events object may serve several reads, so the wait is for the count to rise above its
    // value before the start. The result is false when the read is refused or does not end in
    // time. A stopped or failed read also ends, so true does not mean that a page was added.
    const int before = events.finished;
    if (!rt::ReadManuscript(entry, true)) return false;
    return hostcore::RunUntil([&] { return events.finished > before && rt::ReadingTaskFinished(); }, seconds);
  }

  // Returns copies of the used bytes, end mark included. Pointers would not do for a
  // before-and-after comparison, because a channel may move when it grows.
  std::vector<std::vector<uint8_t>> Channels() const {
    std::vector<std::vector<uint8_t>> out;
    for (int c = 0; c < kScoreChannels; c++) out.emplace_back(manuscriptArea[c], manuscriptArea[c] + manuscriptPtr[c]);
    return out;
  }

  // The raw bytes of the stored file, so that a comparison notices any rewrite, even one that
  // would show the same picture.
  pagestest::Bytes StoredImage(int entry) const {
    char16_t image[kProgramPathBuffer];
    MakePageFileName(image, kPageImageFile, ScanList[entry].folder, false);
    return pagestest::ReadBytes(pagestest::Posix(image));
  }

  HookGuard hooks_;
};

// Declared early because a test above its definition already needs a score with pages.
void InstallScore(int pages);

// StorePage takes the page name from the file name without its extension, and that becomes the
// score name the first test expects.
constexpr const char* kSmallPage = "01-scales-treble/01-scales-treble-p1-300-clean.tif";

TEST_F(ReadingTaskTest, APageIsReadIntoTheScoreWithItsBackup) {
  ReadingEvents events;
  const int entry = StorePage(kSmallPage, kScanMarkedForReading | kScanNewScoreOnName | kScanSelected);
  ASSERT_TRUE(ReadAndWait(entry, events));
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(ScanList[0].state, kScanReadIntoScore);
  // A finished read uses up its requests: the mark, the selection and the wish for a new score are
  // all gone, while the two flags checked below are set by the read.
  EXPECT_EQ(ScanList[0].flags & (kScanMarkedForReading | kScanSelected | kScanNewScoreOnName), 0u);
  EXPECT_TRUE(ScanList[0].flags & kScanBeganAutoScore);
  EXPECT_TRUE(ScanList[0].flags & kScanReadNotEdited);
  EXPECT_EQ(PageList[0].pageId, uint32_t(ScanList[0].uniqueId));
  EXPECT_EQ(g_backups, 1);
  EXPECT_EQ(std::u16string(manscrptPath), u"01-scales-treble-p1-300-clean");
  for (int c = 0; c < kScoreChannels; c++) {
    // Even a channel without music must end the page before it ends the data, so two bytes are the
    // least a one-page score can hold.
    ASSERT_GE(manuscriptPtr[c], 2);
    EXPECT_EQ(manuscriptArea[c][manuscriptPtr[c] - 1], kEndOfData);
    EXPECT_EQ(manuscriptArea[c][manuscriptPtr[c] - 2], kEndOfPage);
    EXPECT_EQ(manuscriptAreaT[c], nullptr);
  }
  EXPECT_GT(StaveSize, 0);
  EXPECT_GT(DocPageSizeX, 0);
  EXPECT_EQ(ReadingThread, 0);
}

// The read works from the preferences as they were when it was asked for, and writes none of the
// main thread's globals: the preferences dialog may change any of them while the page is read.
TEST_F(ReadingTaskTest, TheReadKeepsThePreferencesOfItsStartAndWritesNoneOfTheMainThreads) {
  // The initialisers take the present values when the object is made, and the destructor puts them
  // back even when an ASSERT leaves the test early.
  struct Saved {
    uint8_t advanced = AdvancedCorrection, bracket = BracketTuplets, one = OneVoice, slurs = ReadSlursTies;
    int32_t accuracy = Accuracy;
    uint8_t tempo = ReadTextType[7];
    double scale = impixtomm0_2;
    ~Saved() {
      AdvancedCorrection = advanced, BracketTuplets = bracket, OneVoice = one, ReadSlursTies = slurs;
      Accuracy = accuracy, ReadTextType[7] = tempo, impixtomm0_2 = scale;
    }
  } saved;
  AdvancedCorrection = 1, BracketTuplets = 1, OneVoice = 0, ReadSlursTies = 1, Accuracy = 4, ReadTextType[7] = 0;
  // Chosen to differ from the read's own scale, 127 / 300 or about 0.423, so that a write from the
  // task would show.
  impixtomm0_2 = 0.25;  // the main thread's own page
  ReadingEvents events;
  const int entry = StorePage(kSmallPage, kScanMarkedForReading | kScanNewScoreOnName);
  ASSERT_TRUE(rt::ReadManuscript(entry, true));
  // The person changes every reading preference while the page is read.
  AdvancedCorrection = 0, BracketTuplets = 0, OneVoice = 1, ReadSlursTies = 0, Accuracy = 1;
  ASSERT_TRUE(hostcore::RunUntil([&] { return events.finished > 0 && rt::ReadingTaskFinished(); }, 120));
  EXPECT_EQ(NumPages, 1);
  // The session must still hold the values set before the start, although the globals were changed
  // as soon as ReadManuscript returned.
  EXPECT_EQ(readSession.page, entry);
  EXPECT_EQ(readSession.AdvancedCorrection, 1);
  EXPECT_EQ(readSession.BracketTuplets, 1);
  EXPECT_EQ(readSession.OneVoice, 0);
  EXPECT_EQ(readSession.ReadSlursTies, 1);
  EXPECT_EQ(readSession.Accuracy, 4);
  EXPECT_EQ(readSession.dpi, 300);
  EXPECT_DOUBLE_EQ(readSession.impixtomm0_2, 127.0 / 300.0);
  // The other direction: the main thread's globals keep what this test gave them, before or after
  // the start.
  EXPECT_EQ(impixtomm0_2, 0.25);
  EXPECT_EQ(ReadTextType[7], 0);
  EXPECT_EQ(AdvancedCorrection, 0);
  EXPECT_EQ(OneVoice, 1);
}

TEST_F(ReadingTaskTest, WithHandwritingOnTheReadHoldsTheStylesParameterListUntilItEnds) {
  // Static because the hook's lambda captures nothing, and set again below because a static keeps
  // its count when the test is repeated in one process.
  static int made = 0;
  made = 0;
  hooks_.set(CreateHandwritingParameterList, [](long* length) {
    // The array passes to the caller with its length; the test keeps no pointer to it and does not
    // free it.
    ++made;
    *length = 5;
    return new uint8_t[5]{'%', '\r', '\n', 'x', 'y'};
  });
  // Answers the warning with yes, so that no dialog holds up the read.
  hooks_.set(ShowHandwrittenWarningModalDlg, [] { return true; });
  struct Saved {
    uint8_t handwritten = g_ReadUsingHNP;
    ~Saved() { g_ReadUsingHNP = handwritten; }
  } saved;
  ReadingEvents events;
  // Handwriting off: no list is made.
  g_ReadUsingHNP = 0;
  ASSERT_TRUE(ReadAndWait(StorePage(kSmallPage), events));
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(rt::ReadHandwritingParameters().empty());
  // Handwriting on: the list goes with the read and is freed when it ends.
  g_ReadUsingHNP = 1;
  const int entry = StorePage(kSmallPage);
  ASSERT_TRUE(rt::ReadManuscript(entry, true));
  // The list already exists when ReadManuscript returns, so it is made at the start of the read
  // and not later on the task.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(rt::ReadHandwritingParameters(), (std::vector<uint8_t>{'%', '\r', '\n', 'x', 'y'}));
  // The earlier read with handwriting off has already counted one ending, so this one is the
  // second.
  ASSERT_TRUE(hostcore::RunUntil([&] { return events.finished > 1 && rt::ReadingTaskFinished(); }, 120));
  EXPECT_TRUE(rt::ReadHandwritingParameters().empty());
}

// Every reading preference the person can change, as one value to save, set and compare.
struct ReadingPreferences {
  uint8_t advanced, bracket, one, slurs, text, types[16], articulation, small, crossStaff, multiRests, keysigs,
      percussion, handwritten, rotate;
  int32_t accuracy;
  static ReadingPreferences Now() {
    // The values are given by position and must follow the order of the declaration. A new
    // preference needs its place here as well as in Set and Flipped, or the test no longer covers
    // it.
    ReadingPreferences p{AdvancedCorrection, BracketTuplets, OneVoice, ReadSlursTies, ReadText, {}, ReadArticulation,
                         ReadSmallNotes, g_ReadCrossStaffNotes, g_UseVendrelForMultiRests, g_UseVendrelKeysigs,
                         g_UseVendrelForPercussionStaves, g_ReadUsingHNP, AutoRotate, Accuracy};
    std::copy(std::begin(ReadTextType), std::end(ReadTextType), p.types);
    return p;
  }
  void Set() const {
    AdvancedCorrection = advanced, BracketTuplets = bracket, OneVoice = one, ReadSlursTies = slurs, ReadText = text;
    std::copy(std::begin(types), std::end(types), ReadTextType);
    ReadArticulation = articulation, ReadSmallNotes = small, g_ReadCrossStaffNotes = crossStaff;
    g_UseVendrelForMultiRests = multiRests, g_UseVendrelKeysigs = keysigs;
    g_UseVendrelForPercussionStaves = percussion, g_ReadUsingHNP = handwritten, AutoRotate = rotate;
    Accuracy = accuracy;
  }
  // Every switch turned over, the accuracy moved to another of its four settings.
  ReadingPreferences Flipped() const {
    ReadingPreferences p = *this;
    for (uint8_t* b : {&p.advanced, &p.bracket, &p.one, &p.slurs, &p.text, &p.articulation, &p.small, &p.crossStaff,
                       &p.multiRests, &p.keysigs, &p.percussion, &p.handwritten, &p.rotate})
      *b = !*b;
    for (uint8_t& t : p.types) t = !t;
    // The result stays within 1 to 4 and always differs from the old setting: 4 gives 0 + 1 = 1,
    // and 1 gives 1 + 1 = 2.
    p.accuracy = accuracy % 4 + 1;
    return p;
  }
};

// The main thread changes every reading preference over and over while the page is read (as the
// preferences dialog may): the read gives the score it gives when nothing changes. Under
// ThreadSanitizer a preference read live on the task is reported here.
TEST_F(ReadingTaskTest, EveryReadingPreferenceChangedDuringTheReadLeavesTheScoreAsUnchanged) {
  const ReadingPreferences saved = ReadingPreferences::Now();
  struct Restore {
    const ReadingPreferences& p;
    ~Restore() { p.Set(); }
  } restore{saved};
  ReadingPreferences start = saved;
  // Fixed starting values make the result independent of the preferences the process happens to
  // have. Handwriting starts off, so the read needs neither its parameter list nor its warning.
  start.advanced = 1, start.bracket = 1, start.one = 0, start.slurs = 1, start.accuracy = 4, start.handwritten = 0;
  ReadingEvents events;
  auto emptyScore = [] {
    for (int c = 0; c < kScoreChannels; c++) {
      manuscriptArea[c][0] = kEndOfData;
      manuscriptPtr[c] = 1;
    }
    NumPages = 0;
    manscrptPath[0] = 0;
    ManFileChecked[0] = 0;
  };
  // The same page is read three times, into emptied channels each time. Emptying the channels
  // does not undo all a read leaves behind (a score's settings taken from its first page), so
  // the first read is not compared: the second and third start alike.
  const int entry = StorePage(kSmallPage, kScanMarkedForReading | kScanNewScoreOnName);
  std::vector<std::vector<uint8_t>> scores[2];
  // The numbers are indexes into `scores`. The second read overwrites the result of the first, and
  // the third runs with the changes.
  for (int read : {0, 0, 1}) {
    const bool changing = read == 1;
    SCOPED_TRACE(changing ? "preferences changing" : "preferences left alone");
    emptyScore();
    start.Set();
    // The previous read left the entry as read and took its mark away, so both are set back before
    // the page can be read again.
    ScanList[entry].state = kScanNotRead;
    ScanList[entry].flags = kScanMarkedForReading | kScanNewScoreOnName;
    ASSERT_TRUE(rt::ReadManuscript(entry, true));
    int changes = 0;
    // RunUntil calls this test again and again on the main thread while the task works. Each call
    // swaps the whole set, starting with the flipped one, since `changes` is 0 at the first call.
    ASSERT_TRUE(hostcore::RunUntil(
        [&] {
          if (changing) ((changes++ % 2) ? start : start.Flipped()).Set();
          return events.finished > 0 && rt::ReadingTaskFinished();
        },
        120));
    events.finished = 0;
    if (changing) {
      // Two changes are the least that put both sets in place during the read; with fewer the
      // comparison would prove little.
      EXPECT_GT(changes, 1);
    }
    ASSERT_EQ(NumPages, 1);
    scores[changing] = Channels();
  }
  EXPECT_EQ(scores[1], scores[0]);
}

TEST_F(ReadingTaskTest, AStopAtAnyStepLeavesTheScoreAndFilesAsTheyWere) {
  ReadingEvents events;
  // The batch reader would start the stopped page again at once: here the test starts each read.
  hooks_.set(StartPageRead, [](int) { return true; });
  const int entry = StorePage(kSmallPage);
  const auto image = StoredImage(entry);
  const auto channels = Channels();
  // The observer captures nothing, so the step to stop at and the sign that it was reached are
  // statics.
  static int stopAt;
  static bool stopSeen;
  for (int step : {1, 2, 3, 4, 7, 8, 10, 11, 13, 15, 100, 200, 16}) {
    stopAt = step;
    stopSeen = false;
    // Sets the stop the first time the chosen step comes by. `stopSeen` then proves that the read
    // really got that far, since a step that is not reached would otherwise pass unnoticed.
    rt::g_ReadingStepObserver = [](int s) {
      if (s == stopAt && !stopSeen) {
        stopSeen = true;
        StopReading = true;
      }
    };
    ASSERT_TRUE(ReadAndWait(entry, events)) << "step " << step;
    EXPECT_TRUE(stopSeen) << step;
    EXPECT_EQ(NumPages, 0) << step;
    EXPECT_EQ(Channels(), channels) << step;
    EXPECT_EQ(ScanList[entry].state, kScanNotRead) << step;
    // A stopped page keeps its mark and can be read later, unlike a page whose read failed, which
    // loses it.
    EXPECT_TRUE(ScanList[entry].flags & kScanMarkedForReading) << step;
    for (int c = 0; c < kScoreChannels; c++) EXPECT_EQ(manuscriptAreaT[c], nullptr) << step;
    EXPECT_EQ(StoredImage(entry), image) << step;
    EXPECT_EQ(g_backups, 0);
  }
  // The next read works.
  rt::g_ReadingStepObserver = nullptr;
  // The test does not clear StopReading itself, so this read also shows that a stop does not
  // outlast the read it ended.
  ASSERT_TRUE(ReadAndWait(entry, events));
  EXPECT_EQ(NumPages, 1);
}

TEST_F(ReadingTaskTest, UnmarkingThePageBeingReadCancelsItsRead) {
  ReadingEvents events;
  const int entry = StorePage(kSmallPage);
  // The user unmarks the page on the main thread while the task finds its staves.
  rt::g_ReadingStepObserver = [](int s) {
    // The task waits here until the main thread has done the unmarking, so the cancellation falls
    // at a known step. The main thread can serve it because the test is pumping events in
    // ReadAndWait. The wait also keeps `done` alive while the other thread uses it by reference.
    if (s != 10) return;
    std::promise<void> done;
    host::RunOnMainThread([&] {
      ScanList[0].flags &= ~kScanMarkedForReading;
      // Clearing the flag alone tells the task nothing; this call lets the batch reader notice
      // that the page being read is no longer wanted.
      viewpages::ViewpagesTestReadNextsForReading();
      done.set_value();
    });
    done.get_future().wait();
  };
  ASSERT_TRUE(ReadAndWait(entry, events));
  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(ScanList[entry].state, kScanNotRead);
  // Only the task-ended event: nothing was handed over.
  EXPECT_EQ(std::count(events.kinds.begin(), events.kinds.end(), kReadingEventPageReady), 0);
}

TEST_F(ReadingTaskTest, BadPagesAreResetAndTheBatchGoesOn) {
  ReadingEvents events;
  // Here the batch reader gets the real start function, so it can go from one page to the next
  // without the test.
  hooks_.set(StartPageRead, [](int e) { return rt::ReadManuscript(e, true); });
  // A page without music, a damaged stored image, then a good page.
  const int blank = StorePage(kSmallPage);
  {
    sprite_areainfo* area = pagestest::MakePageArea(800, 600);
    char16_t image[kProgramPathBuffer];
    MakePageFileName(image, kPageImageFile, ScanList[blank].folder, false);
    ASSERT_TRUE(WritePageImageFile(area, image));
    pagestest::FreeArea(area);
  }
  const int damaged = StorePage(kSmallPage);
  {
    char16_t image[kProgramPathBuffer];
    MakePageFileName(image, kPageImageFile, ScanList[damaged].folder, false);
    pagestest::Bytes bytes = StoredImage(damaged);
    // Keeps the first third of the file, so the image starts properly and breaks off.
    bytes.resize(bytes.size() / 3);
    pagestest::WriteBytes(pagestest::Posix(image), bytes);
  }
  const int good = StorePage(kSmallPage);
  // One call sets the batch going. The reads after the first are started by the read-next events
  // that ReadingEvents passes on.
  viewpages::ViewpagesTestReadNextsForReading();
  // Of the three pages only the good one can raise NumPages, so the wait covers both failures
  // before it.
  ASSERT_TRUE(hostcore::RunUntil([] { return NumPages == 1 && ReadingThread == 0 && rt::ReadingTaskFinished(); }, 120));
  EXPECT_EQ(ScanList[blank].state, kScanNotRead);
  // A failed page must lose its mark, or the batch would take it up again instead of going on.
  EXPECT_FALSE(ScanList[blank].flags & kScanMarkedForReading);
  EXPECT_EQ(ScanList[blank].flags & kStaveWarningMask, kStaveWarningNoStaves);
  EXPECT_EQ(ScanList[damaged].state, kScanNotRead);
  EXPECT_FALSE(ScanList[damaged].flags & kScanMarkedForReading);
  EXPECT_EQ(ScanList[good].state, kScanReadIntoScore);
  // The damaged image was reported when its read ended.
  bool reported = false;
  // Looks for the text among all alerts shown, so other messages may appear beside it.
  for (const auto& a : alerts_.Shown()) reported |= a.text.find(u"cannot be read") != std::u16string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(ReadingTaskTest, AnEngineCheckEndsTheReadWithItsMessage) {
  ReadingEvents events;
  const int entry = StorePage(kSmallPage);
  // The third poll of step 15 comes just before the engine's reading after the staves.
  static int polls;
  polls = 0;
  // The count moves only at step 15, and comparing with 3 sets the limit a single time. With the
  // limit at 1 the engine's next allocations fail.
  rt::g_ReadingStepObserver = [](int s) {
    if (s == 15 && ++polls == 3) heapmem_setlimit(1);
  };
  ASSERT_TRUE(ReadAndWait(entry, events));
  // Lifted at once, so that the checks and the second read have memory again.
  heapmem_setlimit(0);
  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(std::count(events.kinds.begin(), events.kinds.end(), kReadingEventEngineAssert), 1);
  EXPECT_EQ(ScanList[entry].state, kScanNotRead);
  EXPECT_FALSE(ScanList[entry].flags & kScanMarkedForReading);
  rt::g_ReadingStepObserver = nullptr;
  // The failed read took the mark away, so the page is marked again before the retry.
  ScanList[entry].flags |= kScanMarkedForReading;
  ASSERT_TRUE(ReadAndWait(entry, events));
  EXPECT_EQ(NumPages, 1);
}

// A page of fourteen staves stored without staves: the task finds them and keeps twelve, and the
// main thread shows the too-many-staves warning once while its flag is set.
TEST_F(ReadingTaskTest, APageCutToTwelveStavesWarnsFromTheMainThread) {
  static int shown;
  static bool offMainThread;
  hooks_.set(ShowProStavesWarningModalDlg, [] {
    ++shown;
    offMainThread |= !host::IsMainThread();
  });
  const uint8_t kept = ShowProStavesWarning;
  // With the flag at 1 the warning is due once, with 0 not at all, which is why `shown` is
  // compared with the flag itself. Each round stores the page as a new entry, so the second read
  // adds to the score of the first.
  for (uint8_t flag : {1, 0}) {
    SCOPED_TRACE(int(flag));
    ReadingEvents events;
    shown = 0;
    offMainThread = false;
    ShowProStavesWarning = flag;
    const int entry = StorePage("14-piano-etude/14-piano-etude-p1-300-clean.tif");
    ASSERT_TRUE(ReadAndWait(entry, events, 300));
    // Lets a warning that is still queued after the end of the read appear before it is counted.
    hostcore::Pump();
    EXPECT_EQ(ScanList[entry].state, kScanReadIntoScore);
    EXPECT_EQ(shown, flag);
    EXPECT_FALSE(offMainThread);
  }
  ShowProStavesWarning = kept;
}

TEST_F(ReadingTaskTest, DeletingAPageDuringAReadMovesItsPosition) {
  ReadingEvents events;
  InstallScore(3);
  std::u16string(u"Suite").copy(manscrptPath, 6);
  const int entry = StorePage(kSmallPage);
  // The user deletes page 2 of 3 while the task finds the staves; the read appends at 4, then 3.
  rt::g_ReadingStepObserver = [](int s) {
    // As in the unmarking test, the task is held at step 10 until the main thread has finished, so
    // the deletion surely falls within the read.
    if (s != 10) return;
    std::promise<void> done;
    host::RunOnMainThread([&] {
      CurrentPage = 2;
      scoredeletion::DeletePage(true, false);
      done.set_value();
    });
    done.get_future().wait();
  };
  ASSERT_TRUE(ReadAndWait(entry, events));
  // Three pages less the deleted one plus the new one. Ids 100 and 102 have closed up, and the
  // page read stands third, not at the fourth place it had when the read began.
  EXPECT_EQ(NumPages, 3);
  EXPECT_EQ(pageids[0], 100);
  EXPECT_EQ(pageids[1], 102);
  EXPECT_EQ(PageList[2].pageId, uint32_t(ScanList[entry].uniqueId));
  EXPECT_EQ(ScanList[entry].pageNumber, 3);
  EXPECT_EQ(ScanList[entry].state, kScanReadIntoScore);
}

// --- The hand-over -----------------------------------------------------------------------------

// A score of `pages` pages whose page p holds one system of p crotchets in each stave channel.
void InstallScore(int pages) {
  chanfix::Score score(3);
  for (int c = 0; c < 3; c++) {
    for (int p = 1; p <= pages; p++) {
      // Channel 0 gets page ends and no stave, so its pages are shorter than those of the stave
      // channels.
      if (c > 0) {
        score[c].staffPosition(100, 200).clef(chanfix::kTreble);
        // Each page has one note more than the page before, so their lengths differ and a wrong
        // page offset shows up in the bytes.
        for (int n = 0; n < p; n++) score[c].note(chanfix::Note(chanfix::kQuarter, {{4}}));
        score[c].bar(0).endSystem();
      }
      score[c].endPage();
    }
    score[c].endScore();
  }
  g_Document.clear();
  score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  // The remaining channels are one end-of-page byte for each page and then the end of data. With 3
  // pages that is 4 bytes, and page 2 starts at offset 1.
  for (int c = 3; c < kScoreChannels; c++) {
    ASSERT_TRUE(MoreManMem(c, 64));
    for (int p = 0; p < pages; p++) manuscriptArea[c][p] = kEndOfPage;
    manuscriptArea[c][pages] = kEndOfData;
    manuscriptPtr[c] = pages + 1;
    for (int p = 1; p <= pages; p++) PagePtr[(p - 1) * kChannelSlots + c] = p - 1;
  }
  for (int p = 0; p < pages; p++) {
    // Page ids and score ids come from separate ranges, so a table shifted wrongly or mixed up
    // with another is recognised by its numbers.
    pageids[p] = 100 + p;
    ScoreId[p] = 200 + p;
    PageList[p] = PageListEntry{uint16_t(p + 1), 300, uint32_t(100 + p)};
  }
  CurrentPage = 1;
}

// Tests the hand-over without running a task: PrepareReadPage sets the globals as a finished read
// would leave them, and the test then calls CopyReadPageToOutput itself.
class HandOverTest : public ReadingTaskTest {
 protected:
  // The page being read: entry 0, its temporary channels holding `marker` in every channel.
  void PrepareReadPage(int position, uint8_t marker) {
    ScanListEntry& e = ScanList[nScans];
    e = ScanListEntry{};
    e.folder = int16_t(nScans + 1);
    e.resolution = 300;
    e.state = kScanBeingRead;
    e.flags = kScanMarkedForReading;
    e.uniqueId = 9000;
    ReadingPage = nScans++;
    readPage = position;
    std::u16string(u"Test").copy(manscrptPath, 5);
    char16_t folder[kProgramPathBuffer];
    MakePageFolderName(folder, e.folder, false);
    File_NewDir(folder);
    // Says that the read produced something; the last test clears it to get the opposite case.
    readsome = true;
    ReadingThread = 1;
    readScan.scannedDpi = 300;
    // An A4 page at 300 dpi.
    readScan.imageInfo.width = 2480;
    readScan.imageInfo.height = 3508;
    for (int c = 0; c < kScoreChannels; c++) {
      // The two bytes have no end-of-page mark. The hand-over adds it, so the page takes up three
      // bytes in the score.
      ASSERT_TRUE(MoreManMemT(c, 8));
      manuscriptAreaT[c][0] = marker;
      manuscriptAreaT[c][1] = 0x80;
      manuscriptPtrT[c] = 2;
    }
  }
};

TEST_F(HandOverTest, APageInsideTheScoreShiftsTheLaterPages) {
  InstallScore(3);
  const auto before = Channels();
  // Pages count from 1 here, so row 0 stays unused.
  int32_t starts[4][kScoreChannels];
  for (int p = 1; p <= 3; p++)
    for (int c = 0; c < kScoreChannels; c++) starts[p][c] = PagePtr[(p - 1) * kChannelSlots + c];
  PrepareReadPage(2, 0x55);
  rt::CopyReadPageToOutput();
  ASSERT_EQ(NumPages, 4);
  for (int c = 0; c < kScoreChannels; c++) {
    // The new page goes in where page 2 began, and everything from there on moves by three bytes.
    // In channel 3, for example, page 2 began at 1 and page 3 at 2; afterwards the new page is at
    // 1 and the old ones at 4 and 5.
    const int32_t off = starts[2][c];
    std::vector<uint8_t> expected(before[size_t(c)].begin(), before[size_t(c)].begin() + off);
    expected.insert(expected.end(), {0x55, 0x80, kEndOfPage});
    expected.insert(expected.end(), before[size_t(c)].begin() + off, before[size_t(c)].end());
    EXPECT_EQ(Channels()[size_t(c)], expected) << c;
    EXPECT_EQ(PagePtr[1 * kChannelSlots + c], off) << c;
    EXPECT_EQ(PagePtr[2 * kChannelSlots + c], starts[2][c] + 3) << c;
    EXPECT_EQ(PagePtr[3 * kChannelSlots + c], starts[3][c] + 3) << c;
  }
  // The tables move with the bytes: page 1 stays, and the old pages 2 and 3 are found one place
  // later, at indexes 2 and 3.
  EXPECT_EQ(pageids[0], 100);
  EXPECT_EQ(pageids[2], 101);
  EXPECT_EQ(pageids[3], 102);
  EXPECT_EQ(ScoreId[3], 202);
  EXPECT_EQ(PageList[2].pageId, 101u);
  EXPECT_EQ(PageList[1].pageId, 9000u);
  EXPECT_EQ(ScanList[0].state, kScanReadIntoScore);
}

TEST_F(HandOverTest, NineteenPagesTakeATwentieth) {
  InstallScore(19);
  PrepareReadPage(99, 0x55);
  // Position 99 is cut to one past the last page, 19 + 1 = 20, before the hand-over uses it.
  readPage = rt::ReadTargetPosition(kScanTargetPosition | (99u << 16), NumPages);
  rt::CopyReadPageToOutput();
  EXPECT_EQ(NumPages, 20);
  EXPECT_EQ(PageList[19].pageId, 9000u);
  // A 21st is refused without a message.
  const int entry = nScans;
  ScanList[nScans++] = ScanList[0];
  // Cleared so that the refusal below cannot come from a read still counted as running.
  ReadingThread = 0;
  EXPECT_FALSE(rt::ReadManuscript(entry, true));
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(HandOverTest, ChannelsThatCannotGrowLeaveTheScoreAsItWas) {
  InstallScore(2);
  const auto before = Channels();
  PrepareReadPage(1, 0x55);
  // A temporary channel too long to be given its spare room.
  manuscriptPtrT[5] = INT32_MAX - 20;
  rt::CopyReadPageToOutput();
  // Set back at once so that no later step works with the false length.
  manuscriptPtrT[5] = 0;
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(Channels(), before);
  EXPECT_EQ(ScanList[0].state, kScanNotRead);
  EXPECT_FALSE(ScanList[0].flags & kScanMarkedForReading);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  for (int c = 0; c < kScoreChannels; c++) EXPECT_EQ(manuscriptAreaT[c], nullptr);
}

TEST_F(HandOverTest, NothingReadResetsTheEntry) {
  InstallScore(1);
  const auto before = Channels();
  PrepareReadPage(2, 0x55);
  // The temporary channels still hold bytes, but this flag decides that there is nothing to hand
  // over.
  readsome = false;
  ScanList[0].flags |= kScanSelected | kScanNewScoreOnName;
  rt::CopyReadPageToOutput();
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(Channels(), before);
  EXPECT_EQ(ScanList[0].state, kScanNotRead);
  // All three flags are gone, the selection and the new-score request along with the mark.
  EXPECT_EQ(ScanList[0].flags, 0u);
}

}  // namespace
