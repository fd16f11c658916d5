#include "reading/ReadingTask.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/vendrel.h"
#include "document/ManuscriptFile.h"
#include "document/OpenFiles.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "host/app/HostApp.h"
#include "pages/BatchReading.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "document/PageReadingHooks.h"
#include "document/PageStoreLinks.h"
#include "document/ScannedWindowHooks.h"
#include "pages/ViewPages.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "platform/PageImage.h"
#include "platform/Sprite.h"
#include "platform/Time.h"
#include "reading/BigSymbols.h"
#include "reading/KeptMessages.h"
#include "reading/Noteheads.h"
#include "reading/ReadingArrays.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "reading/ReadingState.h"
#include "reading/StaveBoxes.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "reading/EngineView.h"

namespace readingtask {
namespace {

// What the task leaves for the main thread, read there once the task's event has arrived.
// The read ended without a hand-over because the page could not be read (not because a stop was
// asked for): the entry is reset as not read and its mark dropped.
std::atomic<bool> g_readFailed{false};
// The page has no staves: it also gets the stave problem bit with code 0.
std::atomic<bool> g_noStaves{false};
// The score name taken from the first page (empty when the score already had pages).
char16_t g_scoreName[kScanNameUnits]{};
std::atomic<bool> g_taskFinished{true};

// The task itself; deleting it lets the thread end on its own.
NTThread* g_task = nullptr;
MPSemaphoreID g_taskQueue = nullptr;

// Shared buffer of ScoreNameOnly.
char16_t g_nameBuffer[kScanNameUnits];

size_t Length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// Runs fn on the main thread, in order with the task's events.
void Post(std::function<void()> fn) { host::RunOnMainThread(std::move(fn)); }

// The entry being read, on the main thread (ReadingPage follows sorts of the list).
ScanListEntry* EntryBeingRead() {
  const int index = ReadingPage.load();
  return index >= 0 && index < nScans ? &ScanList[index] : nullptr;
}

// A step of the task begins: the test seam sees it, then the step's first cancellation poll.
bool StepPoll(int step) {
  if (g_ReadingStepObserver) g_ReadingStepObserver(step);
  return MTcheck(unsigned(step));
}

void TaskProgress(int percent) { updateGreyBlocks(percent); }
int EngineCancel(int flag) { return MTcheck(unsigned(flag)) ? 1 : 0; }

// The read ends without a page because it could not be read.
void Fail() {
  g_readFailed = true;
  StopReading = true;
}

// Posts the stave warnings FindStaves worked out on the task; the main thread marks the page and
// tells the person what needs a word.
void PostStaveNotes(const StaveFindingNotes& notes) {
  if (!notes.flagsComputed && !notes.dodgy && !notes.cutToTwelve) return;
  Post([notes] {
    if (ScanListEntry* e = EntryBeingRead()) {
      if (notes.flagsComputed) e->flags = (e->flags & ~kStaveWarningMask) | notes.warningBits;
      if (notes.dodgy && nDodgyPages < kMaxDodgyPages) DodgyPage[nDodgyPages++] = ReadingPage.load();
    }
    ShowStaveFindingWarnings(notes);
  });
}

// The staves the task works with, shown in the scanned-page window when it shows the page.
struct StaveSnapshot {
  int32_t nStaves;
  StaveData staves[kPageMaxStaves];
  uint8_t built[kPageMaxStaves];
  uint8_t doubtful[kPageMaxStaves];
  int16_t lineY[kPageMaxStaves][kPageMaxStaveLines][kStaveLineSamples];
};

// The handwriting parameter list of the running read (main thread; the task does not use it).
std::vector<uint8_t> g_handwritingParameters;

// The last copy the task posted, with the page-list entry of the page read then (main thread).
std::shared_ptr<const StaveSnapshot> g_lastShownStaves;
int g_lastShownPage = -1;

void PostShownStaves() {
  auto snap = std::make_shared<StaveSnapshot>();
  const int page = ReadingPage.load();
  snap->nStaves = readScan.nStaves;
  std::memcpy(snap->staves, readScan.staves, sizeof snap->staves);
  std::memcpy(snap->built, readScan.staveLinesBuilt, sizeof snap->built);
  std::memcpy(snap->doubtful, readScan.staveLinesDoubtful, sizeof snap->doubtful);
  std::memcpy(snap->lineY, readScan.staveLineY, sizeof snap->lineY);
  Post([snap, page] {
    g_lastShownStaves = snap;
    g_lastShownPage = page;
    if (ReadingPage.load() != currScan || !scannedWindowExists()) return;
    openScan.nStaves = snap->nStaves;
    std::memcpy(openScan.staves, snap->staves, sizeof snap->staves);
    std::memcpy(openScan.staveLinesBuilt, snap->built, sizeof snap->built);
    std::memcpy(openScan.staveLinesDoubtful, snap->doubtful, sizeof snap->doubtful);
    std::memcpy(openScan.staveLineY, snap->lineY, sizeof snap->lineY);
    immediatelyRedrawScannedAndMainWin();
  });
}

bool StaveInsideImage(int left, int right, int top, int bottom, const readscanattr& rs) {
  return left > 0 && right < rs.imageInfo.width && top > 0 && bottom < rs.imageInfo.height;
}

// Empties the temporary stave channels.
void EmptyTemporaryChannels() {
  for (int i = 0; i < kScoreChannels; ++i) {
    DisposeManHandleT(i);
    manuscriptAreaT[i] = nullptr;
    manuscriptAreaT_H[i] = nullptr;
    manuscriptPtrT[i] = 0;
  }
}

// The finders of one stave k of the group beginning at `first`: the noteheads on the page with
// its stave lines (the tablature numbers on a tablature stave), then the big symbols on the work
// copy. False when one of them stopped or failed.
bool ReadStaveObjects(const uint8_t* image, uint8_t* work, int wordsMinus1, int lastRow, stave* staves, int& n, int k,
                      ReadingArrays& a, int first) {
  const int inGroup = staves[k].inSystem - 1;
  int32_t count = n;
  bool ok;
  if (staves[k].kind == kStaveTablature)
    ok = FindTabNumbersStep(image, wordsMinus1, lastRow, staves, n, k, a.notes, a.nNotes, inGroup, first);
  else
    ok = FindNoteheads(image, wordsMinus1, lastRow, staves, count, k, a.notes, a.nNotes, inGroup, first);
  if (staves[k].kind != kStaveTablature) n = count;
  if (!ok) return false;
  count = n;
  ok = FindBigSymbols(work, wordsMinus1, staves, count, k, a.symbols, a.nSymbols, inGroup, a.notes, a.nNotes, first);
  n = count;
  return ok;
}

// Steps 10 to 16 of the task, once the work arrays exist. Returns with the arrays freed.
void ReadPage(ReadingArrays& a, stave* staves, bool handwritten) {
  readscanattr& rs = readScan;
  sprite_header* header = Sprite_Header(rs.imageArea);
  uint8_t* image = Sprite_Pixels(rs.imageArea);
  const int wordsMinus1 = header->width;
  const int lastRow = header->height;
  const int rowBytes = (wordsMinus1 + 1) * 4;
  const int height = lastRow + 1;
  const int d = std::max(1, int(rs.scannedDpi / 100));
  int n = 0;
  bool engineUsed = false;
  uint8_t* work = nullptr;
  uint8_t* greyWork = nullptr;
  auto ending = [&] {
    // Step 16.
    StepPoll(16);
    FreeReadingArrays(a);
    Mem_Free(reinterpret_cast<void**>(&work));
    Mem_Free(reinterpret_cast<void**>(&greyWork));
    if (engineUsed) {
      g_EngineView.clear();
      onebpp_tidyup();
      DeinitialiseVendrel();
    }
    // The task's work is over before its last event is posted: the main thread may start the
    // next read as soon as that event is handled.
    if (!StopReading) {
      g_taskFinished = true;
      PostReadingEvent(kReadingEventPageReady);
    } else {
      EmptyTemporaryChannels();
      g_taskFinished = true;
      EndMultitasking();
    }
  };

  // Step 10: staves.
  if (!StepPoll(10)) return ending();
  n = std::clamp(int(rs.nStaves), 0, kPageMaxStaves);
  for (int i = 0; i < n; ++i) {
    const StaveData& s = rs.staves[i];
    if (!StaveInsideImage(s.left, s.right, s.top, s.bottom, rs)) {
      n = 0;
      break;
    }
  }
  g_MadeStaveDataInRead = false;
  if (n == 0) {
    StaveFindingNotes notes;
    int found = 0;
    const bool ok = FindStaves(reinterpret_cast<const char*>(image), wordsMinus1, lastRow, staves, &found, &rs, &notes);
    PostStaveNotes(notes);
    if (notes.engineFailed) {
      PostReadingEvent(kReadingEventEngineAssert);
      Fail();
    }
    if (!ok) {
      rs.nStaves = 0;
      FindingStaves = 0;
      if (!StopReading) g_noStaves = !notes.stopped && !notes.engineFailed && !notes.initialisationFailed;
      Fail();
      return ending();
    }
    g_MadeStaveDataInRead = true;
    n = found;
    int stored = 0;
    for (int i = 0; i < n && stored < kPageMaxStaves; ++i)
      if (StaveInsideImage(staves[i].left, staves[i].right, staves[i].top, staves[i].bottom, rs))
        StaveToStaveData(staves[i], rs.staves[stored++]);
    rs.nStaves = stored;
  } else {
    int system = -1, previous = INT32_MIN;
    for (int i = 0; i < n; ++i) {
      if (rs.staves[i].system != previous) {
        previous = rs.staves[i].system;
        ++system;
      }
      rs.staves[i].system = int16_t(system);
      StaveDataToStave(rs.staves[i], staves[i]);
      if (!rs.staveLinesBuilt[i]) CreateStaveYData(&staves[i], i, &rs);
    }
  }

  // Step 11: the page shown shows these staves.
  if (!StepPoll(11)) return ending();
  PostShownStaves();
  FindingStaves = 0;

  // Step 12.
  if (n <= 0) {
    g_noStaves = true;
    Fail();
    return ending();
  }
  n = std::min(n, kMaxPageStaves);

  // Step 13: page measures.
  if (!StepPoll(13)) return ending();
  SetSmallStaveThresholds(staves, n, d);
  FillStaveBoxes(staves, n);

  // Step 14.
  ngreyblocks = 16384;
  updateGreyBlocks(0);

  // Step 15.1: work copies.
  if (!StepPoll(15)) return ending();
  if (!Mem_Alloc(reinterpret_cast<void**>(&work), long(rowBytes) * height)) {
    KeepReadingMessage(kMsgWorkCopyNoMemory);
    return ending();
  }
  std::memcpy(work, image, size_t(rowBytes) * height);
  int greyWordsMinus1 = 0;
  if (rs.greyArea) {
    sprite_header* g = Sprite_Header(rs.greyArea);
    const long greyBytes = long(g->width + 1) * 4 * (g->height + 1);
    if (Sprite_BitsPerPixel(g->mode) == 8 && g->height == lastRow &&
        Mem_Alloc(reinterpret_cast<void**>(&greyWork), greyBytes)) {
      std::memcpy(greyWork, Sprite_Pixels(rs.greyArea), size_t(greyBytes));
      greyWordsMinus1 = g->width;
    }
  }

  // Step 15.2: stave lines.
  if (!handwritten) {
    for (int i = 0; i < n; ++i) {
      unsigned stripHeight = 0;
      const int r = RemoveStaveLines(reinterpret_cast<char*>(work), reinterpret_cast<char*>(work),
                                     reinterpret_cast<char*>(greyWork), unsigned(wordsMinus1),
                                     unsigned(greyWordsMinus1), nullptr, staves, n, unsigned(i), &stripHeight);
      if (r == kStaveStripNoMemory) {
        KeepReadingMessage(kMsgWorkCopyNoMemory);
        return ending();
      }
      if (!MTcheck(15)) return ending();
    }
  }

  // Steps 15.3 to 15.5: the engine.
  if (!StepPoll(15)) return ending();
  if (!g_VendrelUseInternalStaves && InitialiseVendrel() != 0) {
    DeinitialiseVendrel();
    KeepReadingMessage(kMsgEngineCheck);
    Fail();
    return ending();
  }
  engineUsed = true;
  if (environ_guard([&] { return onebpp_kantelobmpsetup(image, rs.imageInfo.width, height, 0); }) != nullptr) {
    PostReadingEvent(kReadingEventEngineAssert);
    Fail();
    return ending();
  }
  updateGreyBlocks(4);
  if (!g_VendrelUseInternalStaves) {
    if (VendrelUseKanteloStaves(reinterpret_cast<const vendrel_kantelostave*>(staves), &rs.staveLineY[0][0][0], n,
                                TaskProgress, EngineCancel) != 0) {
      if (environ_lasterror().tag != nullptr) PostReadingEvent(kReadingEventEngineAssert);
      Fail();
      return ending();
    }
    updateGreyBlocks(24);
  }
  if (!StepPoll(15)) return ending();
  if (VendrelReadAfterStaves(0.8f, TaskProgress, EngineCancel) != 0) {
    if (environ_lasterror().tag != nullptr) {
      PostReadingEvent(kReadingEventEngineAssert);
      Fail();
    }
    return ending();
  }
  // The finders and score assembly ask the engine's result through its view: fill it while the
  // engine's model is valid (it is emptied again before the tidy-up).
  engineview_fillfrommodel();
  SetStaveGapForOneLineStaves(staves, n);

  // Step 15.6: texts.
  if (!StepPoll(15)) return ending();
  if (!FindTextOutlinesStep(work, wordsMinus1, lastRow, staves, n, a.texts16, &a.nTexts16, a.texts256,
                            &a.nTexts256)) {
    StopReading = true;
    return ending();
  }

  // Step 15.7: the first page names the score.
  g_scoreName[0] = 0;
  if (readSession.numPages == 0) {
    char16_t leaf[kScanNameUnits];
    viewpages::CopyUnits(leaf, Str_LeafName(readSession.entry.name), kScanNameUnits);
    viewpages::CopyUnits(g_scoreName, ScoreNameOnly(leaf), kScanNameUnits);
  }

  // Step 15.8: instruments.
  if (!StepPoll(15)) return ending();
  int nInt16 = a.nTexts16, nInt256 = a.nTexts256;
  processInstrumentsStep(a.texts16, &nInt16, a.texts256, &nInt256, staves, &n);
  a.nTexts16 = nInt16;
  a.nTexts256 = nInt256;
  n = std::clamp(n, 0, kMaxPageStaves);

  // Step 15.9: progress blocks.
  SetReadingProgressBlocks(n, n > 0 ? staves[n - 1].system : 0, readSession.settings.readText, readSession.ReadSlursTies != 0,
                           readSession.settings.readArticulation);

  // Step 15.10: the staves go back into the page record.
  for (int i = 0; i < n; ++i) StaveToStaveData(staves[i], rs.staves[i]);
  rs.nStaves = n;

  // Step 15.11.
  EmptyTemporaryChannels();

  // Step 15.12: stave after stave, group after group.
  int first = 0;
  for (int k = 0; k < n; ++k) {
    if (!StepPoll(100 + k)) return ending();
    header = Sprite_Header(rs.imageArea);
    image = Sprite_Pixels(rs.imageArea);
    if (!ReadStaveObjects(image, work, wordsMinus1, lastRow, staves, n, k, a, first)) return ending();
    if (k == n - 1 || staves[k + 1].system != staves[k].system) {
      if (!StepPoll(200 + k)) return ending();
      int nNotes = a.nNotes, nSymbols = a.nSymbols, nSlurs = a.nSlurties, nHairpins = a.nHairpins;
      int n16 = a.nTexts16, n256 = a.nTexts256, nFrames = a.nGuitarFrames, nSt = n;
      const bool ok = FinishStaveGroupStep(reinterpret_cast<char*>(image), reinterpret_cast<char*>(work), wordsMinus1,
                                           lastRow, staves, &nSt, a.notes, &nNotes, a.symbols, &nSymbols, a.slurties,
                                           &nSlurs, a.hairpins, &nHairpins, a.texts16, &n16, a.texts256, &n256,
                                           a.guitarframes, &nFrames, first);
      a.nNotes = nNotes;
      a.nSymbols = nSymbols;
      a.nSlurties = nSlurs;
      a.nHairpins = nHairpins;
      a.nTexts16 = n16;
      a.nTexts256 = n256;
      a.nGuitarFrames = nFrames;
      if (!ok) return ending();
      first = k + 1;
    }
  }

  // Step 15.13.
  if (!StepPoll(15)) return ending();
  FinishPageStep();
  ending();
}

// Steps 9 and 10 of the hand-over: the page is not read.
void ResetEntryNotRead(ScanListEntry& e, bool stopRequested) {
  e.state = kScanNotRead;
  e.pageNumber = 0;
  e.flags &= ~(kScanMarkedForReading | kScanNewScoreOnName);
  if (!stopRequested) e.flags &= ~kScanSelected;
}

// Grows every channel the hand-over writes (temporary and score, with SetStaveInfo's room)
// before anything of the score changes.
bool GrowChannelsForPage() {
  for (int i = 0; i < kScoreChannels; ++i) {
    if (!MoreManMemT(i, 32)) return false;
    // The page's bytes, its end mark, and the room SetStaveInfo and the closing mark ask for.
    const int64_t room = int64_t(manuscriptPtrT[i]) + 1 + 128 + 128;
    if (room > INT32_MAX - int64_t(manuscriptPtr[i]) - 8) {
      Msgs_Report(0, kMsgNoChannelMemory);
      return false;
    }
    if (!MoreManMem(i, int32_t(room))) return false;
  }
  return true;
}

// A page on which no staves were found is named to the user by its page name.
constexpr int kMessageNoStavesOnPage = 4074;

}  // namespace

bool CopyLastShownStaves(int page, readscanattr& to) {
  if (!g_lastShownStaves || page < 0 || g_lastShownPage != page) return false;
  const StaveSnapshot& snap = *g_lastShownStaves;
  to.nStaves = snap.nStaves;
  std::memcpy(to.staves, snap.staves, sizeof snap.staves);
  std::memcpy(to.staveLinesBuilt, snap.built, sizeof snap.built);
  std::memcpy(to.staveLinesDoubtful, snap.doubtful, sizeof snap.doubtful);
  std::memcpy(to.staveLineY, snap.lineY, sizeof snap.lineY);
  return true;
}

const ScanListEntry& ReadEntryCopy() { return readSession.entry; }
const std::vector<uint8_t>& ReadHandwritingParameters() { return g_handwritingParameters; }
bool ReadingTaskFinished() { return g_taskFinished.load(); }

int ReadTargetPosition(uint32_t flags, int pages) {
  int position = 0;
  if (flags & kScanTargetPosition) position = std::min(int(flags >> kScanTargetPositionShift), pages + 1);
  return position <= 0 ? pages + 1 : position;
}

bool ReadManuscript(int page, bool) {
  if (NumPages > 19) return false;
  const ReadingSettings settings = CurrentReadingSettings();
  g_AutoPageMarginsCurrentScore = settings.autoPageMargins;
  if (g_ReadUsingHNP && !ShowHandwrittenWarningMessage()) return false;
  if (ReadingThread != 0 || page < 0 || page >= nScans) return false;
  if (ScanList[page].resolution <= 0) {
    // A damaged index can leave an entry without a resolution; its pixels cannot be measured.
    Msgs_Report(0, kMsgBadStoredResolution);
    ResetEntryNotRead(ScanList[page], false);
    return false;
  }
  ngreyblocks = 1;
  greyblockn = 0;
  ReadingPage = page;
  // The task's record holds this entry's page from now on. It is not moved when the list is sorted
  // during the read (ReadingPage follows sorts): the task alone touches its record until it ends.
  readScan.scanEntry = page;
  // The session the task works from: the page, its scale factors (the page is read at its
  // stored resolution, getScannedToRead) and the preferences as they stand now.
  readSession.page = page;
  readSession.entry = ScanList[page];
  readSession.numPages = NumPages;
  readSession.dpi = readSession.entry.resolution;
  readSession.impixtomm0_2 = 254.0 / readSession.dpi * 0.5;
  readSession.settings = settings;
  TakeReadingPreferences(readSession);
  // The handwriting style's parameter list goes with the read's settings. The engine takes no
  // configuration yet, so recognition does not depend on it.
  g_handwritingParameters.clear();
  if (g_ReadUsingHNP) {
    long length = 0;
    if (uint8_t* list = CreateHandwritingParameterList(&length)) {
      g_handwritingParameters.assign(list, list + length);
      delete[] list;
    }
  }
  readPage = ReadTargetPosition(readSession.entry.flags, NumPages);
  readScan.scoreStaves = openScan.scoreStaves;
  int32_t ox = 0, oy = 0, zx = 1, zy = 1;
  if (ScannedWindowView(&ox, &oy, &zx, &zy)) {
    readOrigx = ox;
    readOrigy = oy - 26;
    readZoomx = zx;
    readZoomy = zy;
  }
  // Preview mode is switched off here rather than on the task: it belongs to the window.
  PreviewOff(true);
  return BeginMultitasking();
}

bool BeginMultitasking() {
  ReadingGrey = 0;
  ReadingThread = 1;
  FindingStaves = 0;
  // A stop asked for before the task starts must not be lost: the flag is cleared here.
  StopReading = false;
  g_readFailed = false;
  g_noStaves = false;
  g_taskFinished = false;
  delete g_task;
  g_task = nullptr;
  g_taskQueue = MPCreateSemaphore(1, 0);
  if (g_taskQueue == nullptr) {
    Error_Report(0, u"BeginMultitasking: Could not create queue");
    Error_Report(0, u"BeginMultitasking: Could not create task");
    Error_Report(0, u"BeginMultitasking: Could not set task weight");
  } else {
    g_task = new NTThread(ReadManuscriptThread, nullptr, &g_taskQueue, false, 80);
    if (g_task->Weight() == 80) return true;
    Error_Report(0, u"BeginMultitasking: Could not create task");
    Error_Report(0, u"BeginMultitasking: Could not set task weight");
    delete g_task;
    g_task = nullptr;
  }
  // Nothing runs: the program must not believe a read is under way.
  ReadingThread = 0;
  FindingStaves = 0;
  g_taskFinished = true;
  return false;
}

long ReadManuscriptThread(void*) {
  // Step 1.
  readsome = false;
  FindingStaves = 1;
  const uint32_t flags = readSession.entry.flags;
  const bool dotted = (flags & kScanDottedStaves) != 0;
  g_ReadingDottedStavelinePaper = dotted;
  g_HNPSLRemovalTimePerc = dotted ? 20 : 50;
  const bool handwritten = (flags & kScanHandwritten) != 0;
  g_ReadingUsingHNP = false;
  auto abandon = [] {
    g_taskFinished = true;
    EndMultitasking();
    return 0L;
  };
  if (!StepPoll(1)) return abandon();

  // Step 2.
  if (!StepPoll(2)) return abandon();
  if (readSession.numPages > 19) {
    Fail();
    return abandon();
  }
  if (readSession.numPages == 0) Post([] { NotEverSaved = true; });

  // Step 3.
  if (!StepPoll(3)) return abandon();
  if (!getScannedToRead()) {
    KeepReadingMessage(kMsgUnreadablePageImage);
    Fail();
    return abandon();
  }

  // Steps 4 to 6 (the position was settled by ReadManuscript).
  if (!StepPoll(4)) return abandon();
  Mem_Compact();
  readTime = int32_t(Time_Monotonic());
  Post([] {
    if (ScanListEntry* e = EntryBeingRead()) {
      e->state = kScanBeingRead;
      e->flags &= ~(kScanAccuracyWarning | kScanReadingProblem | kScanReadNotEdited);
    }
  });
  readScan.nObjectRects = 0;
  NextTime = int32_t(Time_Monotonic()) + 5;
  MTcheck(0);

  // Step 7.
  if (!StepPoll(7)) return abandon();
  if (readScan.imageArea == nullptr || Sprite_BitsPerPixel(Sprite_Header(readScan.imageArea)->mode) != 1) {
    Fail();
    return abandon();
  }
  stave staves[kStaveFindingArray]{};
  for (stave& s : staves) s.system = 0;
  readDraw = false;

  // Step 8.
  if (!StepPoll(8)) return abandon();
  ReadingArrays arrays;
  if (!AllocateReadingArrays(arrays)) {
    FreeReadingArrays(arrays);
    KeepReadingMessage(kMsgWorkCopyNoMemory);
    Fail();
    return abandon();
  }
  ReadPage(arrays, staves, handwritten);
  return 0;
}

void EndMultitasking() {
  ReadingThread = 0;
  FindingStaves = 0;
  PostReadingEvent(kReadingEventTaskEnded);
}

void CopyReadPageToOutput() {
  ScanListEntry* e = EntryBeingRead();
  bool read = readsome && !StopReading && e != nullptr;
  const int before = NumPages;
  if (read && before >= kMaxPages) {
    // The score filled up while the page was read; nothing of the score has changed yet.
    viewpages::ReportScoreFull();
    StopReading = true;
    read = false;
  }
  if (read && !GrowChannelsForPage()) {
    // MoreManMem has shown why; nothing of the score has changed yet.
    StopReading = true;
    read = false;
  }
  if (read) {
    // Step 2.
    setSaved(false);
    NumPages += 1;
    if (NumPages == 1 || readScan.scoreStaves > openScan.scoreStaves) openScan.scoreStaves = readScan.scoreStaves;
    // Step 3.
    int32_t used[kScoreChannels];
    std::copy(manuscriptPtr, manuscriptPtr + kScoreChannels, used);
    if (!SetStaveInfo()) {
      NumPages -= 1;
      std::copy(used, used + kScoreChannels, manuscriptPtr);
      StopReading = true;
      read = false;
    }
  }
  if (read) {
    const int page = std::clamp(int(readPage), 1, NumPages);
    // Step 4: the first page sets the score's stave size and width.
    if (NumPages == 1) {
      int64_t sum = 0;
      int count = 0;
      const int nSt = std::clamp(int(readScan.nStaves), 0, kPageMaxStaves);
      for (int lines : {5, 6, 4}) {
        if (lines == 4 && count) break;
        for (int i = 0; i < nSt; ++i) {
          const StaveData& s = readScan.staves[i];
          if (s.lines == lines && s.bottom - s.top >= smallstavethreshold[lines]) {
            sum += s.bottom - s.top;
            ++count;
          }
        }
        if (count) break;
      }
      if (!count) {
        for (int i = 0; i < nSt; ++i) sum += int64_t(4 * calcStaveGapDbl(readScan.staves, nSt, unsigned(i), readScan.scannedDpi));
        count = nSt;
      }
      if (count) {
        const int size = int(double(sum) / count * readSession.impixtomm0_2);
        if (size > StaveSize) StaveSize = std::min(size, 255);
      }
      int widest = 0;
      for (int i = 0; i < nSt; ++i) widest = std::max(widest, readScan.staves[i].right - readScan.staves[i].left);
      StaveWidth = std::max(StaveWidth, int(widest * readSession.impixtomm0_2));
      // The score takes its name and version from its first page.
      CurrentScoreVersion = OutputScoreVersion;
      if (g_scoreName[0] != 0) {
        copyFilenameOnlyTo(manscrptPath, g_scoreName);
        NameScoreOutputs(g_scoreName);
      }
    }
    // Steps 5 and 6: the page goes into each channel at its position.
    for (int i = 0; i < kScoreChannels; ++i) {
      if (manuscriptAreaT[i] == nullptr) MoreManMemT(i, 32);
      manuscriptAreaT[i][manuscriptPtrT[i]++] = kEndOfPage;
      const int32_t len = manuscriptPtrT[i];
      const int32_t off = PagePtr[(page - 1) * kChannelSlots + i];
      int32_t& usedLen = manuscriptPtr[i];
      std::memmove(manuscriptArea[i] + off + len, manuscriptArea[i] + off, size_t(usedLen - off + 1));
      usedLen += len;
      std::memcpy(manuscriptArea[i] + off, manuscriptAreaT[i], size_t(len));
      for (int q = NumPages - 1; q >= page; --q)
        PagePtr[q * kChannelSlots + i] = PagePtr[(q - 1) * kChannelSlots + i] + len;
      DisposeManHandleT(i);
      manuscriptAreaT[i] = nullptr;
      manuscriptAreaT_H[i] = nullptr;
      manuscriptPtrT[i] = 0;
      manuscriptArea[i][usedLen++] = kEndOfData;
    }
    // Step 7: the page tables.
    for (int q = NumPages - 1; q >= page; --q) {
      pageids[q] = pageids[q - 1];
      ScoreId[q] = ScoreId[q - 1];
      PageList[q] = PageList[q - 1];
    }
    ScoreId[page - 1] = -1;
    pageids[page - 1] = -1;
    PageList[page - 1] = PageListEntry{uint16_t(e->folder), uint16_t(e->resolution), uint32_t(e->uniqueId)};
    // Step 10.
    setPTimeSig();
    readScan.pageWidth = int32_t(readScan.imageInfo.width * readSession.impixtomm0_2);
    readScan.pageHeight = int32_t(readScan.imageInfo.height * readSession.impixtomm0_2);
    readScan.pageOffsetX = 0;
    readScan.pageOffsetY = 0;
    if (NumPages == 1) {
      DocPageSizeX = readScan.pageWidth;
      DocPageSizeY = readScan.pageHeight;
    }
    CurrentPage = std::clamp(CurrentPage, 1, NumPages);
    if (g_MadeStaveDataInRead) storeStaveData(false, &readScan);
    storePageData(true, true, &readScan);
    // The page data file ties the page to its entry; a page without object boxes writes none, and
    // keeps the tie all the same.
    if (pageids[page - 1] == -1) pageids[page - 1] = int32_t(PageList[page - 1].pageId);
    e->state = kScanReadIntoScore;
    if (e->flags & kScanNewScoreOnName) e->flags |= kScanBeganAutoScore;
    e->flags &= ~(kScanMarkedForReading | kScanSelected | kScanTargetPosition | kScanNewScoreOnName | 0xFFFF0000u);
    e->flags |= kScanReadNotEdited;
    viewpages::CopyUnits(e->scorePath, ManFileChecked[0] != 0 ? ManFileChecked : manscrptPath, kScanScorePathUnits);
    viewpages::Viewpages_UpdatePageNumbering();
    ReadingPage = viewpages::SortViewPages(false, ReadingPage);
    makeBackup(true, true);
  } else {
    // Step 9 (the task's temporary channels go with the page).
    if (e) ResetEntryNotRead(*e, StopReading && !g_readFailed);
    EmptyTemporaryChannels();
  }
  EndMultitasking();
}

void FinishedRead() {
  // Messages raised on the task are shown now.
  for (int number : TakeReadingMessages()) Msgs_Report(0, number);
  // A read that ended without a hand-over leaves its page not read. A page that could not be read
  // also loses its mark, so the batch goes on with the next page; one without staves keeps the
  // problem for when it is next shown.
  if (ScanListEntry* e = EntryBeingRead()) {
    if (g_readFailed) {
      ResetEntryNotRead(*e, false);
      if (g_noStaves) {
        e->flags = (e->flags & ~kStaveWarningMask) | kStaveWarningNoStaves;
        ReportNotTaken(kMessageNoStavesOnPage, e->name);
      }
    } else if (e->state == kScanBeingRead) {
      e->state = kScanNotRead;
    }
  }
  EmptyTemporaryChannels();
  delete g_task;
  g_task = nullptr;
  g_taskQueue = nullptr;
  std::vector<uint8_t>().swap(g_handwritingParameters);

  isExcessiveErrors();
  if (readsome && !StopReading) {
    updateScanned();
    if (NumPages > 1) {
      if (readPage <= CurrentPage) CurrentPage += 1;
      ShowReadPageInScoreWindow(false);
    } else if (NumPages == 1) {
      dispWinSizeY = -1;
      fillPageNum();
      currScan = ReadingPage;
      loadPageData(true, true, nullptr, nullptr);
      loadScanned(ReadingPage, false, true);
      ShowReadPageInScoreWindow(true);
      if (!viewpages::AnyPagesLeftToRead()) Viewpages_ShowMessagesForPage(CurrentPage);
    }
  } else if (g_readFailed) {
    updateScanned();
  }
  updatePageIcons();
  ViewPagesPaneRedraw();
  redrawRhythmErrorWindow();
  autoReadPages(true, 0);
}

void autoReadPages(bool direct, unsigned) {
  if (direct)
    viewpages::ViewpagesTestReadNextsForReading();
  else
    PostReadingEvent(kReadingEventReadNext);
}

bool isExcessiveErrors() {
  const ReadingSettings settings = CurrentReadingSettings();
  if (!settings.showAccuracyWarning) return true;
  int total = 0, bad = 0;
  bool ownFlag = false;
  if (reportBadTimingCounts(readPage, &total, &bad, &ownFlag) && (readSession.AdvancedCorrection || ownFlag) && total != 0 &&
      bad * 100 / total > 29) {
    if (ScanListEntry* e = EntryBeingRead()) e->flags |= kScanAccuracyWarning;
    return true;
  }
  return false;
}

namespace {
bool g_handwrittenWarningShown = false;
bool g_dottedWarningShown = false;
}  // namespace

bool ShowHandwrittenWarningMessage() {
  const ReadingSettings settings = CurrentReadingSettings();
  if (!settings.handwritingStylesAutomatic && settings.showHandwrittenWarning && ReadingThread == 0 &&
      !g_handwrittenWarningShown) {
    g_handwrittenWarningShown = true;
    EndDragBeforeDialog();
    return ShowHandwrittenWarningModalDlg();
  }
  return true;
}

void ShowDottedStavesWarningMessage() {
  const ReadingSettings settings = CurrentReadingSettings();
  if (settings.showDottedStavesWarning && !g_dottedWarningShown) {
    g_dottedWarningShown = true;
    EndDragBeforeDialog();
    ShowDottedStavesWarningModalDlg();
  }
}

char16_t* ScoreNameOnly(char16_t* name) {
  viewpages::CopyUnits(g_nameBuffer, name, kScanNameUnits);
  char16_t prefix[33];
  Msgs_Lookup(kMsgDefaultPageName, prefix, 33);
  const size_t p = Length(prefix);
  if (p > 0 && std::char_traits<char16_t>::compare(name, prefix, p) == 0 && Length(name) >= p) {
    size_t end = p;
    while (g_nameBuffer[end] >= u'0' && g_nameBuffer[end] <= u'9') ++end;
    g_nameBuffer[end] = 0;
  } else {
    viewpages::CopyUnits(g_nameBuffer, LoseEndPageAndNumbers(name), kScanNameUnits);
  }
  return g_nameBuffer[0] != 0 ? g_nameBuffer : name;
}

bool getScannedToRead() {
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, readSession.entry.folder, false);
  // The loader checks the file's header, its compressed stream and its one sprite; a damaged
  // file leaves the record without an image.
  if (!LoadPageImageFile(path, &readScan.imageArea)) return false;
  Mem_Compact();
  Sprite_GetName(readScan.imageArea, readScan.spriteName, 1);
  if (Sprite_ReadInfo(readScan.imageArea, readScan.spriteName, &readScan.imageInfo) != nullptr) {
    Mem_Free(reinterpret_cast<void**>(&readScan.imageArea));
    return false;
  }
  Mem_Free(reinterpret_cast<void**>(&readScan.greyArea));
  char16_t grey[kProgramPathBuffer];
  MakeGreyImageFileName(grey, path);
  if (File_Exists(grey)) {
    const int64_t bytes = (int64_t(readScan.imageInfo.width) + 3) / 4 * 4 * readScan.imageInfo.height + 1032;
    void* block = nullptr;
    if (bytes <= 0x7FFFFFFF && Mem_Alloc(&block, long(bytes))) {
      readScan.greyArea = static_cast<sprite_areainfo*>(block);
      std::memset(readScan.greyArea, 0, sizeof(sprite_areainfo));
      readScan.greyArea->size = int32_t(bytes);
      g_ImageNumberInFile = 0;
      if (Sprite_Load(readScan.greyArea, grey) != nullptr) Mem_Free(reinterpret_cast<void**>(&readScan.greyArea));
    }
  }
  readScan.scannedDpi = readSession.entry.resolution;
  makewhiteborder(&readScan);
  int entry = ReadingPage;
  loadStaveData(&readScan, &entry);
  return true;
}

double calcStaveGapDbl(const StaveData* sd, int count, unsigned i, int resolution) {
  const StaveData& s = sd[i];
  if (s.kind != kStaveFewLines && s.lines >= 2) return double(s.bottom - s.top) / (s.lines - 1);
  for (int k = 0; k < count; ++k)
    if (sd[k].lines == 5 && sd[k].bottom - sd[k].top >= smallstavethreshold[5]) return (sd[k].bottom - sd[k].top) / 4.0;
  for (int k = 0; k < count; ++k)
    if (sd[k].gap >= 1.0) return sd[k].gap;
  for (int k = 0; k < count; ++k)
    if (sd[k].lines >= 2) {
      const double h = sd[k].bottom - sd[k].top;
      return sd[k].lines == 2 ? h * 0.5 : h / (sd[k].lines - 1);
    }
  return resolution / 12.0;
}

void SetReadingProgressBlocks(int staves, int lastSystem, bool readText, bool readSlurs, bool readArticulation) {
  int b = 3 * lastSystem + 2 * staves + (readText ? 12 : 3);
  if (readSlurs) b += staves;
  if (readArticulation) b += lastSystem + 1;
  const int32_t blocks = int32_t(float(b) * 5.0f);
  ngreyblocks = blocks;
  greyblockn = int32_t(float(blocks) * 0.8f + 1.0f);
}

void SetSmallStaveThresholds(const stave* staves, int n, int d) {
  for (int lines = 0; lines <= 6; ++lines) {
    int h = INT32_MAX;
    for (int i = 0; i < n; ++i)
      if (staves[i].lines == lines) h = std::min(h, staves[i].bottom - staves[i].top);
    if (h == INT32_MAX) {
      smallstavethreshold[lines] = 0;
      continue;
    }
    const int t = h * 4 / 3 - 2 * d;
    int last = -1;
    for (int i = 0; i < n; ++i)
      if (staves[i].lines == lines && staves[i].bottom - staves[i].top >= t) last = i;
    smallstavethreshold[lines] = last >= 0 ? std::min(t, staves[last].bottom - staves[last].top - d) : h - d;
  }
}

void EndReadingForQuit(double seconds) {
  const uint32_t end = NTTimeMS() + uint32_t(seconds * 1000);
  if (!g_taskFinished) {
    StopReading = true;
    while (!g_taskFinished && int32_t(end - NTTimeMS()) > 0) NTSleep(10);
  }
  if (g_taskFinished) {
    // The task marks its work finished a moment before it posts its last event and returns: the
    // program must not go on to end while the thread still touches the event queue.
    if (g_task) {
      const int32_t left = int32_t(end - NTTimeMS());
      g_task->WaitForEnd(uint32_t(std::max(left, int32_t(1000))));
    }
    delete g_task;
    g_task = nullptr;
    EmptyTemporaryChannels();
    ReadingThread = 0;
  }
}

bool AllMarkedPagesRead() {
  return ReadingThread == 0 && g_taskFinished &&
         (!viewpages::AnyPagesLeftToRead() || viewpages::BatchStoppedAtRefusal());
}

void InstallReadingTaskHooks() {
  ::autoReadPages.set([](bool now) { autoReadPages(now, 0); });
  ::CurrentReadPage.set([] { return int(readPage); });
  StartPageRead.set([](int entry) { return ReadManuscript(entry, true); });
  ResolutionAdvice.set([](char16_t* text) { return !checkResolution(text, nullptr, 0); });
}

}  // namespace readingtask
