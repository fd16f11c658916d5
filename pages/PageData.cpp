/*
 * Keeps the staves, stave-line samples, object boxes, score id and page size of a page in a data
 * file in that page's folder. A load parses the whole file into a PageDataContents and then copies
 * it to a reading record, and for a score page also to pagestaves; a save writes the current
 * layout to a ReplacingFile and ends with Commit. A temporary data file hides the permanent one on
 * every load. Record staves include the page offset while pagestaves do not, so each must be
 * written with the matching offset. The last function is separate and searches the score's
 * channels for the time signature in force before the current page.
 */
#include "pages/PageData.h"
#include "pages/PageDataParse.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "records/ScoreDocument.h"
#include "document/EditorState.h"
#include "document/StaveChannel.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "document/PageStoreLinks.h"
#include "platform/ReplacingFile.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "records/ReadingRecords.h"
#include "records/ReadingFlags.h"

namespace {

constexpr int kMessageWriteFailed = 664;
constexpr int32_t kLowDiscSpace = 4 * 1024 * 1024;
// A page-list entry with this folder value has no folder; the functions that work from a page's
// link give up on it before building a path.
constexpr uint16_t kNoFolder = 0xFFFF;
// Samples per stave line in a version 4 file; later versions hold kStaveLineSamples.
constexpr int kSamplesVersion4 = 256;
// No genuine data file comes near this; anything larger is not read.
constexpr long kLargestDataFile = 64L * 1024 * 1024;

// A bounds-checked reader over the bytes of a data file. Reading past the end marks the reader
// failed and yields zeros, so a damaged file is noticed once, at the end of parsing.
class ByteCursor {
 public:
  ByteCursor(const unsigned char* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  bool Ok() const { return m_ok; }
  bool Take(size_t n) {
    // The test subtracts instead of adding n to m_pos, so a huge n cannot wrap round. m_pos never
    // passes m_size, so the difference cannot go below zero.
    if (!m_ok || m_size - m_pos < n) {
      m_ok = false;
      return false;
    }
    m_pos += n;
    return true;
  }
  void Skip(uint64_t n) {
    // n is compared in 64 bits before the cast, because a count from a damaged file, times 16, can
    // exceed a 32-bit size_t and would be cut to a small skip.
    if (n > m_size) m_ok = false;
    else Take(size_t(n));
  }
  uint8_t U8() { return Take(1) ? m_bytes[m_pos - 1] : 0; }
  int32_t I32() {
    if (!Take(4)) return 0;
    const unsigned char* p = m_bytes + m_pos - 4;
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // overflow a signed int. The lowest byte comes first.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
  // Only the stave-line samples are stored high byte first; the other numbers in the file are low
  // byte first.
  int16_t S16BigEndian() {
    if (!Take(2)) return 0;
    const unsigned char* p = m_bytes + m_pos - 2;
    return int16_t(uint16_t(p[0] << 8 | p[1]));
  }
  double F64() {
    if (!Take(8)) return 0.0;
    uint64_t bits = 0;
    // Goes from the last byte to the first, so the most significant byte ends up on top whatever
    // the byte order of the machine.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | m_bytes[m_pos - 8 + size_t(i)];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const unsigned char* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

}  // namespace

// d must be freshly made: a file with no staves leaves staveCount untouched, and hasTail is set
// but never cleared. On false d may be partly filled and must be thrown away.
bool ParsePageData(const std::vector<unsigned char>& bytes, PageDataContents& d) {
  ByteCursor in(bytes.data(), bytes.size());
  const int32_t first = in.I32();
  // The low byte is the stave count and the next byte the version: 0x060A means ten staves in
  // version 6. A version newer than this code knows is refused, since its layout cannot be
  // followed.
  const int count = first & 0xFF;
  d.version = (first >> 8) & 0xFF;
  if (!in.Ok() || d.version > kPageDataVersion) return false;
  const int v = d.version;

  for (int i = 0; i < count; ++i) {
    StaveData s{};
    // Every position is a 32-bit word in the file but is kept in 16 bits. The order of these reads
    // is the file format and must match WriteStaves.
    s.left = int16_t(in.I32());
    s.right = int16_t(in.I32());
    s.top = int16_t(in.I32());
    s.bottom = int16_t(in.I32());
    s.slope = int16_t(in.I32());
    s.system = int16_t(in.I32());
    s.lines = int16_t(in.I32());
    s.thickness = int16_t(in.I32());
    s.centreX = int16_t(in.I32());
    s.centreTop = int16_t(in.I32());
    s.rightTop = int16_t(in.I32());
    s.kind = v >= 1 ? uint16_t(in.I32()) : 0;
    s.gap = v >= 3 ? in.F64() : 0.0;
    s.innerRight = -1;
    s.innerLeft = -1;
    // The line count drives the sample loops and indexes lineY, so it is checked before either. A
    // read past the end yields 0 lines and is refused here as well.
    if (s.lines < 1 || s.lines > kPageMaxStaveLines) return false;
    // The count byte can reach 255. Staves beyond the table are still read through, with their
    // samples skipped, so that the boxes after them are found at the right place.
    const bool keep = i < kMaxPageStaves;
    uint8_t present = 0;
    uint8_t doubtful = 0;
    int samples = 0;
    if (v >= 4) {
      // The two flags are single bytes in versions 4 and 5 and 32-bit words from version 6 on; the
      // wrong width would shift everything that follows.
      present = (v >= 6 ? in.I32() : in.U8()) != 0;
      if (present) {
        doubtful = (v >= 6 ? in.I32() : in.U8()) != 0;
        samples = v == 4 ? kSamplesVersion4 : kStaveLineSamples;
        for (int j = 0; j < s.lines; ++j) {
          if (!keep) {
            in.Skip(uint64_t(samples) * 2);
            continue;
          }
          for (int k = 0; k < samples; ++k) d.lineY[i][j][k] = in.S16BigEndian();
        }
      }
    }
    if (v >= 6) {
      s.innerRight = int16_t(in.I32());
      s.innerLeft = int16_t(in.I32());
    }
    if (!in.Ok()) return false;
    if (keep) {
      d.staves[i] = s;
      d.built[i] = present;
      d.doubtful[i] = doubtful;
      d.samples[i] = samples;
      d.staveCount = i + 1;
    }
  }

  // Boxes beyond the table are skipped, so the fields after them are read where they are.
  const int32_t m = in.I32();
  // A negative count would pass the limit below and turn into an enormous skip.
  if (!in.Ok() || m < 0) return false;
  d.boxCount = m < kPageMaxObjectRects ? m : kPageMaxObjectRects;
  for (int i = 0; i < d.boxCount; ++i)
    for (int k = 0; k < 4; ++k) d.boxes[i][k] = int16_t(in.I32());
  in.Skip(uint64_t(m - d.boxCount) * 16);
  d.scoreId = in.I32();
  if (v >= 2) {
    // Values are unsigned thousandths: a stored 2500 becomes 2.5. ValueInThousandths does the
    // reverse on saving.
    for (int i = 0; i < d.boxCount; ++i) d.values[i] = float(uint32_t(in.I32())) / 1000.0f;
    in.Skip(uint64_t(m - d.boxCount) * 4);
    d.pageWidth = in.I32();
    d.pageHeight = in.I32();
    d.offsetX = in.I32();
    d.offsetY = in.I32();
    d.hasTail = true;
  }
  // One check is enough for all the reads since the box count, because a failed cursor stays
  // failed.
  return in.Ok();
}

namespace {

// The outcomes are kept apart for loadPageData: with no file it returns early, a damaged file
// empties the page, and an unopened one leaves the staves already in the record. loadStaveData
// treats everything but kRead as no staves.
enum class ReadResult { kMissing, kUnopened, kDamaged, kRead };

// Reads the temporary data file of `folder` when it exists, else the permanent one.
ReadResult ReadPageDataFile(int folder, bool report, PageDataContents& d) {
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, folder, true);
  if (!File_Exists(path)) {
    MakePageFileName(path, kPageDataFile, folder, false);
    if (!File_Exists(path)) return ReadResult::kMissing;
  }
  File_Handle file = File_Open(path, kFileAccessRead, report, 0);
  if (file == nullptr) return ReadResult::kUnopened;
  const long extent = File_ReadExtent(file);
  std::vector<unsigned char> bytes;
  // At least the 4 bytes of the first word are needed, and the upper limit keeps a damaged extent
  // from causing a huge allocation.
  bool read = extent >= 4 && extent <= kLargestDataFile;
  if (read) {
    bytes.resize(size_t(extent));
    read = File_ReadBytes(file, bytes.data(), extent) == 0;
  }
  File_Close(file);
  if (!read || !ParsePageData(bytes, d)) return ReadResult::kDamaged;
  return ReadResult::kRead;
}

// A 16-bit page position shifted by a file's 32-bit page offset. The record keeps 16 bits, as it
// does for every position read from the file: the sum is taken in 64 bits and cut to 16, so that
// a damaged offset near the 32-bit limits gives a wrong position instead of an overflow.
int16_t Shifted(int16_t position, int32_t offset) { return int16_t(int64_t(position) + offset); }

// Puts the parsed staves into the record, shifted by the page offset. Line samples that the
// file did not hold (version 4 holds 256 per line) stay as they were.
void PutStaves(const PageDataContents& d, readscanattr* rs) {
  // Files older than version 2 have no tail and so no offset; their staves are taken as stored.
  const int32_t dx = d.hasTail ? d.offsetX : 0;
  const int32_t dy = d.hasTail ? d.offsetY : 0;
  for (int i = 0; i < d.staveCount; ++i) {
    StaveData s = d.staves[i];
    s.left = Shifted(s.left, dx);
    s.right = Shifted(s.right, dx);
    s.centreX = Shifted(s.centreX, dx);
    s.top = Shifted(s.top, dy);
    s.bottom = Shifted(s.bottom, dy);
    s.centreTop = Shifted(s.centreTop, dy);
    rs->staves[i] = s;
    rs->staveLinesBuilt[i] = d.built[i];
    rs->staveLinesDoubtful[i] = d.doubtful[i];
    for (int j = 0; j < s.lines; ++j)
      std::memcpy(rs->staveLineY[i][j], d.lineY[i][j], sizeof(int16_t) * size_t(d.samples[i]));
  }
  rs->nStaves = d.staveCount;
  if (d.hasTail) {
    rs->pageOffsetX = d.offsetX;
    rs->pageOffsetY = d.offsetY;
  }
}

// The stave part of the current version.
void WriteStaves(File_Handle file, const StaveData* staves, int count, const readscanattr* rs) {
  if (count < 0) count = 0;
  if (count > kPageMaxStaves) count = kPageMaxStaves;
  // Count and version share one word, so the count must stay below 256: ten staves in version 6
  // give 6 * 256 + 10 = 1546.
  File_Write32(file, kPageDataVersion * 256 + count);
  for (int i = 0; i < count; ++i) {
    const StaveData& s = staves[i];
    for (int value : {int(s.left), int(s.right), int(s.top), int(s.bottom), int(s.slope), int(s.system), int(s.lines),
                      int(s.thickness), int(s.centreX), int(s.centreTop), int(s.rightTop), int(s.kind)})
      File_Write32(file, value);
    File_WriteDouble(file, s.gap);
    // A table is only written for a stave whose line count the table can hold.
    const bool present = rs->staveLinesBuilt[i] != 0 && s.lines >= 1 && s.lines <= kPageMaxStaveLines;
    File_Write32(file, present ? 1 : 0);
    if (present) {
      File_Write32(file, rs->staveLinesDoubtful[i] != 0 ? 1 : 0);
      for (int j = 0; j < s.lines; ++j)
        for (int k = 0; k < kStaveLineSamples; ++k) File_Write16R(file, uint16_t(rs->staveLineY[i][j][k]));
    }
    File_Write32(file, s.innerRight);
    File_Write32(file, s.innerLeft);
  }
}

// Creates the folder of a data file when it is missing.
void EnsureFolder(int folder, bool temp) {
  char16_t path[kProgramPathBuffer];
  MakePageFolderName(path, folder, temp);
  if (!File_Exists(path)) File_NewDir(path);
}

// Score pages count from 1 and the tables from 0; this check must come before any [page - 1].
bool ValidScorePage(int page) { return page >= 1 && page <= kMaxPages; }

// Cuts rather than rounds, so 2.3456 is stored as 2345. Negative values and NaN become 0 and large
// ones stop at the 32-bit maximum, because converting a double outside the range of uint32_t is
// undefined.
uint32_t ValueInThousandths(float value) {
  const double scaled = std::trunc(double(value) * 1000.0);
  if (!(scaled > 0.0)) return 0;  // also NaN
  if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(scaled);
}

bool Commit(ReplacingFile& out) {
  if (out.Commit()) return true;
  Msgs_Report(0, kMessageWriteFailed);
  return false;
}

}  // namespace

// A null rs stands for the page shown (openScan, entry currScan); otherwise the entry is the page
// being read. Only staves are saved: the file gets no boxes, so loadPageData makes a page loaded
// from it uneditable.
void storeStaveData(bool temp, readscanattr* rs) {
  const bool shown = rs == nullptr;
  if (shown) rs = &openScan;
  const int entry = shown ? currScan : int(ReadingPage);
  if (entry < 0 || entry >= nScans) return;
  const ScanListEntry& e = ScanList[entry];

  char16_t tempPath[kProgramPathBuffer];
  char16_t permPath[kProgramPathBuffer];
  MakePageFileName(tempPath, kPageDataFile, e.folder, true);
  MakePageFileName(permPath, kPageDataFile, e.folder, false);
  if (temp) {
    EnsureFolder(e.folder, true);
  } else if (rs == &openScan) {
    // A temporary file no score page of the open score stands for would hide the new staves.
    const bool ownPage = NumPages > 0 && ValidScorePage(CurrentPage) && e.uniqueId == pageids[CurrentPage - 1];
    // ReadPageDataFile prefers the temporary file, so one left here would be loaded in place of
    // the permanent file about to be written.
    if (!ownPage && File_Exists(tempPath)) File_Delete(tempPath);
  }

  ReplacingFile out;
  File_Handle file = out.Open(temp ? tempPath : permPath, true);
  if (file == nullptr) return;
  WriteStaves(file, rs->staves, rs->nStaves, rs);
  // A box count of zero, which also means that no box values follow the score id.
  File_Write32(file, 0);
  int32_t scoreId = 0;
  if (rs == &openScan) {
    // Finds the score page standing for this entry; 0 means none, as pages count from 1. With
    // pageids 7 and 9 and an entry id of 9, k is 2 and ScoreId[1] is written. Without a match the
    // current page's id is used.
    int k = 0;
    for (int p = 1; p <= NumPages && p <= kMaxPages && k == 0; ++p)
      if (pageids[p - 1] == e.uniqueId) k = p;
    if (k != 0) scoreId = ScoreId[k - 1];
    else if (ValidScorePage(CurrentPage)) scoreId = ScoreId[CurrentPage - 1];
  }
  File_Write32(file, scoreId);
  // Page width, height and the two offsets. The offsets must be zero because the record's staves
  // already include the shift; a real offset would move them again on the next load.
  for (int i = 0; i < 4; ++i) File_Write32(file, 0);
  Commit(out);
}

// Fills only the stave part of the record and leaves the score page's own state alone. Any failure
// gives zero staves.
void loadStaveData(readscanattr* rs, int* entry) {
  if (rs == nullptr) rs = &openScan;
  const int index = entry == nullptr ? currScan : *entry;
  if (index < 0 || index >= nScans) {
    rs->nStaves = 0;
    return;
  }
  auto d = std::make_unique<PageDataContents>();
  if (ReadPageDataFile(ScanList[index].folder, false, *d) != ReadResult::kRead) {
    rs->nStaves = 0;
    return;
  }
  PutStaves(*d, rs);
}

void storePageData(bool newId, bool temp, readscanattr* rs) {
  const bool shown = rs == nullptr;
  if (shown) rs = &openScan;
  const int page = shown ? CurrentPage : CurrentReadPage();
  if (!ValidScorePage(page)) return;
  const PageListEntry& link = PageList[page - 1];
  // With no boxes nothing is written and an existing file stays as it is. loadPageData clears the
  // boxes of a page it makes uneditable, so such a page is not saved over its file.
  if (rs->nObjectRects == 0 || link.folder == kNoFolder) return;

  char16_t path[kProgramPathBuffer];
  if (temp) EnsureFolder(link.folder, true);
  // The room is measured on the folder written to: a data file not written yet has no disc to
  // ask, which would read as a full disc.
  MakePageFolderName(path, link.folder, temp);
  WarnWhenDiscIsLow(path, kLowDiscSpace);
  MakePageFileName(path, kPageDataFile, link.folder, temp);

  ReplacingFile out;
  File_Handle file = out.Open(path, true);
  if (file == nullptr) return;
  // The shown page is written from pagestaves, which lack the page offset, together with that
  // offset below. A page being read is written from its record with offset 0.
  if (shown) WriteStaves(file, pagestaves, pagenstaves, rs);
  else WriteStaves(file, rs->staves, rs->nStaves, rs);

  int m = rs->nObjectRects;
  if (m < 0) m = 0;
  if (m > kPageMaxObjectRects) m = kPageMaxObjectRects;
  File_Write32(file, m);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < 4; ++k) File_Write32(file, rs->objectRects[i][k]);

  // Looks for the score page that already carries this link's page id and falls back to the page
  // itself, so the score id is taken from, or renewed in, the right slot.
  int k = page;
  for (int p = 1; p <= NumPages && p <= kMaxPages; ++p) {
    if (uint32_t(pageids[p - 1]) == link.pageId) {
      k = p;
      break;
    }
  }
  // The new id goes both into ScoreId and into the file; loadPageData compares the two to decide
  // whether the page can be edited.
  if (newId) ScoreId[k - 1] = createUniqueGlobalScanId();
  File_Write32(file, ScoreId[k - 1]);
  for (int i = 0; i < m; ++i) File_Write32(file, int32_t(ValueInThousandths(rs->objectValues[i])));
  File_Write32(file, rs->pageWidth);
  File_Write32(file, rs->pageHeight);
  File_Write32(file, shown ? rs->pageOffsetX : 0);
  File_Write32(file, shown ? rs->pageOffsetY : 0);
  if (!Commit(out)) return;
  File_SetType(path, kPageDataFileType);
  // Done only after the file is in place, so a failed write does not tie the score page to this
  // page id.
  if (newId) pageids[k - 1] = int32_t(link.pageId);
}

// Tells only that a temporary or permanent file exists; it may still turn out to be damaged when
// loaded.
bool pageDataKept(int page) {
  if (page < 1 || page > NumPages || !ValidScorePage(page)) return false;
  const int folder = PageList[page - 1].folder;
  if (folder == kNoFolder) return false;
  char16_t path[kProgramPathBuffer];
  for (bool temp : {true, false}) {
    MakePageFileName(path, kPageDataFile, folder, temp);
    if (File_Exists(path)) return true;
  }
  return false;
}

// byEntry takes the folder from the page list entry, otherwise from the current score page.
// recordOnly leaves pagestaves and the zoom alone when a file is found. Null rs and entry mean
// openScan and currScan.
void loadPageData(bool byEntry, bool recordOnly, readscanattr* rs, int* entry) {
  if (rs == nullptr) rs = &openScan;
  if (entry == nullptr) entry = &currScan;
  const bool shown = rs == &openScan;
  int folder;
  if (byEntry) {
    if (*entry < 0 || *entry >= nScans) return;
    folder = ScanList[*entry].folder;
  } else {
    if (!ValidScorePage(CurrentPage) || PageList[CurrentPage - 1].folder == kNoFolder) return;
    folder = PageList[CurrentPage - 1].folder;
  }

  // Set before reading, because a file without a tail does not overwrite them.
  rs->pageWidth = DocPageSizeX;
  rs->pageHeight = DocPageSizeY;
  rs->pageOffsetX = 0;
  rs->pageOffsetY = 0;

  auto d = std::make_unique<PageDataContents>();
  const ReadResult result = ReadPageDataFile(folder, true, *d);
  if (result == ReadResult::kMissing) {
    rs->nStaves = 0;
    rs->nObjectRects = 0;
    if (shown) {
      uneditable = true;
      pagenstaves = 0;
      selrectn = -1;
      dispWinSizeY = -1;
      setOutputSize(false);
    }
    return;
  }

  bool idMatches = false;
  if (result == ReadResult::kRead) {
    PutStaves(*d, rs);
    // The score page's own staves are kept as stored, without the page offset: they are
    // written back with that offset, so shifting them here would move them on every save.
    if (!recordOnly) {
      pagenstaves = d->staveCount;
      for (int i = 0; i < pagenstaves; ++i) pagestaves[i] = d->staves[i];
    }
    rs->nObjectRects = int16_t(d->boxCount);
    std::memcpy(rs->objectRects, d->boxes, sizeof(int16_t) * 4 * size_t(d->boxCount));
    for (int i = 0; i < d->boxCount; ++i) rs->objectValues[i] = d->hasTail ? d->values[i] : 0.0f;
    if (d->hasTail) {
      rs->pageWidth = d->pageWidth;
      rs->pageHeight = d->pageHeight;
    }
    // The boxes belong to the current score page only if the file carries that page's score id.
    idMatches = ValidScorePage(CurrentPage) && d->scoreId == ScoreId[CurrentPage - 1];
  } else if (result == ReadResult::kDamaged) {
    // A damaged file is an empty page: nothing of it is used.
    rs->nStaves = 0;
    rs->nObjectRects = 0;
    if (!recordOnly) pagenstaves = 0;
  }

  if (shown && !byEntry) {
    rs->scannedDpi = int16_t(PageList[CurrentPage - 1].value);
    // Without an image the entry is set to -1 through the pointer, so the caller's variable, or
    // currScan by default, changes too.
    if (!imageexists) {
      std::strcpy(rs->spriteName, "NoScan");
      *entry = -1;
    }
  }
  if (!recordOnly) {
    // The zoom is inverse to the stave size in pixels: 300 dpi with a StaveSize of 70 gives about
    // 82.7, hence a zoom of about 14.5. With no staves or a zero resolution it is 100, which
    // avoids dividing by zero.
    const double perStave = rs->scannedDpi / 254.0 * StaveSize;
    outimageZoom = pagenstaves != 0 && perStave > 0.0 ? 1200.0 / perStave : 100.0;
  }
  if (shown) {
    // Editing needs a matching id, boxes and staves together. Otherwise the boxes and the
    // selection are dropped, so that no selection points at a box that is gone.
    if (idMatches && rs->nObjectRects != 0 && pagenstaves != 0) {
      uneditable = false;
    } else {
      rs->nObjectRects = 0;
      selrectn = -1;
      uneditable = true;
    }
    dispWinSizeY = -1;
    setOutputSize(false);
  }
}

// Walks each channel from the start of the score to the current page and keeps the time signature
// furthest along. Both results stay -1 on the first page or when none is found.
void setPTimeSig() {
  Pnbeats = -1;
  Pbeattype = -1;
  if (CurrentPage <= 1 || CurrentPage > kMaxPages || openScan.scoreStaves <= 1) return;
  int bestJ = -1;
  int bestC = -1;
  for (int i = 1; i <= openScan.scoreStaves - 1 && i < kScoreChannels; ++i) {
    const uint8_t* channel = manuscriptArea[i];
    if (channel == nullptr) continue;
    int32_t end = g_Document.pageStart(CurrentPage, i);
    // The page start is held to the channel's filled length, so the walk does not run into unused
    // bytes.
    if (end > manuscriptPtr[i]) end = manuscriptPtr[i];
    int j = 0;
    int c = 0;
    for (int32_t at = 0; at < end;) {
      const uint8_t* o = channel + at;
      const int32_t length = objectLengthWithin(o, end - at, CurrentScoreVersion);
      // A length of zero or less would never advance, so the rest of this channel is given up.
      if (length <= 0) break;
      if (o[0] == kEndOfSystem) {
        ++j;
        c = 0;
      } else if (objectClass(o[0]) == kClassBarline) {
        if ((o[0] & 0x50) == 0) ++c;
      } else if (objectClass(o[0]) == kClassTimeSig && length >= 2 && (o[1] & 0x80) == 0) {
        // Positions compare by system, then by barlines within it: system 2 after 3 barlines beats
        // system 2 after 1, whichever channel holds it. On a tie the one met later wins, so a
        // second signature at the same spot replaces the first.
        if (j > bestJ || (j == bestJ && c >= bestC)) {
          // The beats are the upper five bits of the first byte, and the beat type is the low
          // three bits of the second.
          Pnbeats = o[0] >> 3;
          Pbeattype = o[1] & 7;
          bestJ = j;
          bestC = c;
        }
      }
      at += length;
    }
  }
}
