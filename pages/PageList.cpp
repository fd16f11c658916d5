#include "pages/PageList.h"

#include <ctime>
#include <cstring>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "records/ScoreDocument.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "document/PageStoreLinks.h"
#include "platform/ReplacingFile.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"

namespace {

constexpr int32_t kIndexTag = 0x0FFFFFFE;        // followed by a version byte
constexpr int32_t kIndexTagVersion2 = 0x0FFFFFFF;  // the old version-2 form without a version byte
constexpr int kIndexVersion = 4;
constexpr int kIndexFileType = 0xFFD;
// The largest folder number an entry can have (folder numbers are kept in 16 signed bits).
constexpr int32_t kLargestFolder = 0x7FFF;
constexpr int kMessageListFull = 447;
constexpr int kMessageRemovePage = 514;
constexpr int kMessageWriteFailed = 664;

// Bytes of one entry in the index file of each version.
constexpr long kEntryBytesV1 = 4 + 40 + 4 + 1 + 4 + 4;
constexpr long kEntryBytesV2 = 4 + 80 + 4 + 1 + 4 + 4;
constexpr long kEntryTailBytes = 16 + 8 + 2 * kIndexScorePathUnits + 2;  // reserved .. page number
constexpr long kEntryBytesV3 = kEntryBytesV2 + kEntryTailBytes;
constexpr long kEntryBytesV4 = 4 + 2 * kScanNameUnits + 4 + 1 + 4 + 4 + kEntryTailBytes;

long EntryBytes(int version) {
  switch (version) {
    case 1: return kEntryBytesV1;
    case 2: return kEntryBytesV2;
    case 3: return kEntryBytesV3;
    default: return kEntryBytesV4;
  }
}

// Flags that never survive a restart: marked for reading, selected, and the two bits of an
// automatically started score.
constexpr uint32_t kFlagsClearedOnLoad =
    kScanMarkedForReading | kScanSelected | kScanNewScoreOnName | kScanBeganAutoScore;

// Reads one entry. False for an entry whose folder number lies outside 0 .. 32767: a page's files
// are named by that number, so such an entry could name another page's files.
bool ReadEntry(File_Handle file, int version, ScanListEntry& e) {
  std::memset(&e, 0, sizeof e);
  const int32_t folder = File_Read32(file);
  e.folder = int16_t(folder);
  if (version == 1) {
    // 40 bytes of 8-bit text in the system's character set.
    char bytes[41];
    File_ReadBytes(file, bytes, 40);
    bytes[40] = 0;
    const char16_t* wide = AnsiToUnicodeAlways(bytes);
    for (int i = 0; wide != nullptr && wide[i] != 0 && i < 80; ++i) e.name[i] = wide[i];
  } else {
    const int units = version >= 4 ? kScanNameUnits : 40;
    for (int i = 0; i < units; ++i) e.name[i] = char16_t(File_Read16R(file));
  }
  e.name[kScanNameUnits - 1] = 0;
  e.resolution = int16_t(File_Read32(file));
  e.state = int8_t(File_Read8(file));
  uint32_t flags = uint32_t(File_Read32(file));
  e.uniqueId = File_Read32(file);
  if (version >= 3) {
    File_ReadBytes(file, e.reserved, sizeof e.reserved);
    e.removalTime = File_Read64(file);
    for (int i = 0; i < kIndexScorePathUnits; ++i) e.scorePath[i] = char16_t(File_Read16(file));
    e.pageNumber = int16_t(File_Read16(file));
  }
  flags &= ~kFlagsClearedOnLoad;
  if (version <= 2) flags &= 0xFF;
  e.flags = flags;
  return folder >= 0 && folder <= kLargestFolder;
}

void WriteEntry(File_Handle file, const ScanListEntry& e) {
  File_Write32(file, e.folder);
  for (int i = 0; i < kScanNameUnits; ++i) File_Write16R(file, e.name[i]);
  File_Write32(file, e.resolution);
  File_Write8(file, uint8_t(e.state));
  File_Write32(file, int32_t(e.flags));
  File_Write32(file, e.uniqueId);
  File_WriteBytes(file, e.reserved, sizeof e.reserved);
  File_Write64(file, e.removalTime);
  for (int i = 0; i < kIndexScorePathUnits; ++i) File_Write16(file, e.scorePath[i]);
  File_Write16(file, uint16_t(e.pageNumber));
}

// Reads the index into the list. False when the file is no index: shorter than its header, a
// negative count, or the tag followed by a version byte below 2. Entries that would share page
// files with another are left out (`refused` says so): a folder number outside 0 .. 32767, or
// one an earlier entry has. Removing one page can then never delete another page's files.
bool ReadIndex(File_Handle file, bool& refused) {
  refused = false;
  const long extent = File_ReadExtent(file);
  if (extent < 8) return false;
  const int32_t first = File_Read32(file);
  int version;
  int32_t count;
  long header;
  if (first == kIndexTagVersion2) {
    version = 2;
    count = File_Read32(file);
    header = 12;
  } else if (first == kIndexTag) {
    // Version bytes above the current one are read as the current form.
    version = File_Read8(file);
    if (version < 2) return false;
    if (version > kIndexVersion) version = kIndexVersion;
    count = File_Read32(file);
    header = 13;
  } else {
    version = 1;
    count = first;
    header = 8;
  }
  if (extent < header || count < 0) return false;
  topId = File_Read32(file);

  // An index cut short keeps the entries it holds whole; one holding more pages than the list
  // takes keeps the first 4096 and says so.
  const long whole = (extent - header) / EntryBytes(version);
  if (count > whole) count = int32_t(whole);
  if (count > kScanListCapacity) {
    Msgs_Report(0, kMessageListFull, kScanListCapacity);
    count = kScanListCapacity;
  }
  std::vector<bool> taken(size_t(kLargestFolder) + 1, false);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    ScanListEntry& e = ScanList[kept];
    if (!ReadEntry(file, version, e) || taken[size_t(e.folder)]) {
      refused = true;
      continue;
    }
    taken[size_t(e.folder)] = true;
    ++kept;
  }
  if (kept < kScanListCapacity) std::memset(&ScanList[kept], 0, sizeof(ScanListEntry));
  nScans = kept;
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0; }

// The shared buffer of the two name helpers.
char16_t g_NameBuffer[kScanNameUnits * 2];

int CopyToNameBuffer(const char16_t* name) {
  int n = 0;
  while (name != nullptr && name[n] != 0 && n < int(std::size(g_NameBuffer)) - 1) {
    g_NameBuffer[n] = name[n];
    ++n;
  }
  g_NameBuffer[n] = 0;
  return n;
}

bool EndsWithIgnoringCase(const char16_t* text, int length, const char16_t* ending, int endingLength) {
  if (endingLength <= 0 || endingLength > length) return false;
  return _Uni_stricmp(text + length - endingLength, ending) == 0;
}

}  // namespace

void MakeIndexFileName(char16_t* out) { MakeDadodOdavaFileName(out, u"!Index"); }

void setupScanned() {
  nScans = 0;
  char16_t path[kProgramPathBuffer];
  MakeIndexFileName(path);
  if (!File_Exists(path)) updateScanned();
  File_Handle file = File_Open(path, kFileAccessRead, true, 0);
  if (file == nullptr) return;
  bool refused = false;
  const bool read = ReadIndex(file, refused);
  File_Close(file);
  if (!read || refused) {
    // Keep the damaged index beside the new one instead of letting the next write replace it.
    if (!read) nScans = 0;
    char16_t kept[kProgramPathBuffer];
    MakeDadodOdavaFileName(kept, u"!Index.damaged");
    File_Copy(path, kept);
  }
  Viewpages_DeleteOldRemovedScans();
  SetViewPagesExtent();
}

void updateScanned() {
  char16_t path[kProgramPathBuffer];
  MakeIndexFileName(path);
  ReplacingFile out;
  File_Handle file = out.Open(path, true);
  if (file == nullptr) return;
  File_Write32(file, kIndexTag);
  File_Write8(file, kIndexVersion);
  File_Write32(file, nScans);
  File_Write32(file, topId);
  for (int32_t i = 0; i < nScans && i < kScanListCapacity; ++i) WriteEntry(file, ScanList[i]);
  if (!out.Commit()) {
    Msgs_Report(0, kMessageWriteFailed);
    return;
  }
  File_SetType(path, kIndexFileType);
  updateSelPageIcons();
}

int32_t createUniqueGlobalScanId() {
  for (;;) {
    const int64_t seconds = Time_DateInSeconds();
    const int32_t id = int32_t(uint32_t((uint64_t(seconds) << 6) + uint64_t(std::clock() % 64)));
    bool used = false;
    for (int k = 1; k <= NumPages && k <= kMaxPages && !used; ++k)
      used = pageids[k - 1] == id || int32_t(PageList[k - 1].pageId) == id;
    for (int32_t i = 0; i < nScans && !used; ++i) used = ScanList[i].uniqueId == id;
    if (!used) return id;
  }
}

void clearReadnextFlags() {
  if (g_AutoReadAfterScan) {
    for (int32_t i = 0; i < nScans; ++i) ScanList[i].flags &= ~(kScanMarkedForReading | kScanNewScoreOnName);
    updateScanned();
    RefreshPageListDialog();
  }
  ClearDodgyPages();
}

int removeScanned(int index, bool ask) {
  if (index < 0 || index >= nScans) return 0;
  if (ask && Msgs_ReportErrorR(kMessageRemovePage) != 1) return 0;

  const int folder = ScanList[index].folder;
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, folder, false);
  File_Delete(path);
  char16_t grey[kProgramPathBuffer];
  MakeGreyImageFileName(grey, path);
  if (File_Exists(grey)) File_Delete(grey);
  MakePageFileName(path, kPageDataFile, folder, false);
  if (File_Exists(path)) File_Delete(path);

  std::memmove(&ScanList[index], &ScanList[index + 1], sizeof(ScanListEntry) * size_t(nScans - index - 1));
  --nScans;
  std::memset(&ScanList[nScans], 0, sizeof(ScanListEntry));

  DodgyPagesScanRemoved(index);

  const bool wasShown = index == currScan;
  const bool before = currScan >= 0 && index < currScan;
  // The page shown keeps being shown: its index follows it down the list.
  if (before) --currScan;
  ScoreWindowScanRemoved(index, wasShown, before);

  if (wasShown) {
    Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
    Mem_Free(reinterpret_cast<void**>(&openScan.greyArea));
    CloseScannedWindow();
    imageexists = false;
    currScan = -1;
  }
  return 1;
}

char16_t* LoseEndNumbers(const char16_t* name) {
  int n = CopyToNameBuffer(name);
  while (n > 0 && (IsBlank(g_NameBuffer[n - 1]) || IsDigit(g_NameBuffer[n - 1]))) g_NameBuffer[--n] = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = g_NameBuffer[i];
    if (c == u':' || c == u'/' || c == u'"' || c == u'\'' || c == u'\\') g_NameBuffer[i] = u'_';
  }
  return g_NameBuffer;
}

char16_t* LoseEndPageAndNumbers(const char16_t* name) {
  int n = CopyToNameBuffer(name);
  for (int i = 1; i < n; ++i) {
    if (g_NameBuffer[i] == u'.') {
      n = i;
      g_NameBuffer[n] = 0;
      break;
    }
  }
  while (n > 1 && (IsBlank(g_NameBuffer[n - 1]) || IsDigit(g_NameBuffer[n - 1]) || g_NameBuffer[n - 1] == u'_'))
    g_NameBuffer[--n] = 0;

  char16_t longWord[64];
  char16_t shortWord[32];
  Msgs_Lookup(1200, longWord, 64);
  Msgs_Lookup(1201, shortWord, 32);
  const int longLength = int(Uni_strlen(longWord));
  const int shortLength = int(Uni_strlen(shortWord));
  if (n > longLength + 1 && EndsWithIgnoringCase(g_NameBuffer, n, longWord, longLength)) {
    n -= longLength;
    g_NameBuffer[n] = 0;
  } else if (n > shortLength + 1 && EndsWithIgnoringCase(g_NameBuffer, n, shortWord, shortLength)) {
    n -= shortLength;
    g_NameBuffer[n] = 0;
  }

  while (n > 1) {
    const char16_t c = g_NameBuffer[n - 1];
    if (!(IsBlank(c) || c == u',' || c == u'.' || c == u':' || c == u'_')) break;
    g_NameBuffer[--n] = 0;
  }
  return g_NameBuffer;
}
