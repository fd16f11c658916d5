/*
 * Moves page images between memory and the page folders, keeps the page list in step with those
 * files, and switches the page held in openScan. Storing runs from setDpi through storeScanned to
 * WritePageImageFile, which packs the sprite area with CompressData or falls back to a plain
 * sprite. Loading runs from loadScanned through RotateImage and getScanned to LoadPageImageFile,
 * which undoes either form. The steps share openScan, currScan and ScanList, so currScan has to
 * name the right entry before page data is read or written. File names derive from an entry's
 * folder number, not from its position in the list.
 */
#include "pages/PageFolders.h"

#include <cstring>
#include <iterator>

#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/Neighbours.h"
#include "document/OpenFiles.h"
#include "pages/PageData.h"
#include "pages/PageList.h"
#include "document/PageStoreLinks.h"
#include "platform/ReplacingFile.h"
#include "pages/StoreNewPage.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "platform/Time.h"

namespace {

constexpr int kMessageNoMemoryImage = 470;
constexpr int kMessageNoMemoryBuffer = 472;
constexpr int kMessageNoMemoryCompressed = 473;
constexpr int kMessageNoMemoryTurn = 446;
constexpr int kMessageListFull = 447;
constexpr int kMessageWriteFailed = 664;
constexpr int kSpareBytes = 1024;
// The largest sprite area a page image may expand to, leaving room for the spare bytes.
constexpr int64_t kLargestImageData = 0x7FFFFFFF - 2 * kSpareBytes;

// "Dir0001" style leaf: prefix and four hexadecimal digits.
void AppendHex(char16_t* out, int value, size_t units) {
  char16_t digits[8];
  HexIntToString(digits, value);
  AppendText(out, digits, units);
}

// Output of the compressor, refusing to pass its capacity.
struct PairWriter {
  // Borrowed from the caller; the writer neither allocates nor frees it.
  char* out;
  int capacity;
  int length = 0;
  bool Put(unsigned char a, unsigned char b) {
    // Comparing the room left, rather than length + 2, keeps the sum from overflowing near the top
    // of int.
    if (capacity - length < 2) return false;
    out[length++] = char(a);
    out[length++] = char(b);
    return true;
  }
  bool PutBytes(const char* bytes, int n) {
    if (capacity - length < n) return false;
    std::memcpy(out + length, bytes, size_t(n));
    length += n;
    return true;
  }
  // A verbatim block in pieces of at most 255 bytes.
  bool PutVerbatim(const char* bytes, int n) {
    // Each piece gets its own (count, 0) pair because the count must fit in one byte. A block of
    // 600 bytes becomes pieces of 255, 255 and 90, taking 606 bytes; a block of exactly 255 stays
    // in one piece.
    while (n > 255) {
      if (!Put(255, 0) || !PutBytes(bytes, 255)) return false;
      bytes += 255;
      n -= 255;
    }
    return Put(uint8_t(n), 0) && PutBytes(bytes, n);
  }
};

void FreeArea(sprite_areainfo** area) { Mem_Free(reinterpret_cast<void**>(area)); }

bool AllocateArea(sprite_areainfo** area, int64_t bytes, int message) {
  // Sizes arrive as 64-bit values so that sums made by callers are tested here before they are
  // narrowed to long.
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return false;
  void* block = nullptr;
  if (!Mem_Alloc2(&block, long(bytes), message, 0)) return false;
  *area = static_cast<sprite_areainfo*>(block);
  return true;
}

// Loads a sprite or TIFF file into a new area of `bytes` bytes whose size field says `size`.
bool LoadIntoNewArea(const char16_t* path, sprite_areainfo** area, int64_t bytes, int64_t size) {
  if (!AllocateArea(area, bytes, kMessageNoMemoryImage)) return false;
  std::memset(*area, 0, sizeof(sprite_areainfo));
  (*area)->size = int32_t(size);
  // A non-null result is an error. The area is then freed here, so a caller owns a block only
  // after true.
  if (Sprite_Load(*area, path) != nullptr) {
    FreeArea(area);
    return false;
  }
  return true;
}

bool LoadCompressed(File_Handle file, long extent, sprite_areainfo** area) {
  // E >= 15: the tag and U must be there; U must describe an area a sprite fits in.
  if (extent < kCompressedHeaderBytes) return false;
  // Skips the 11 tag bytes, so the next read gets U whatever position the tag test left.
  File_Seek(file, sizeof kCompressedTag);
  const int64_t u = File_Read32(file);
  // The upper limit also keeps u + kSpareBytes within an int, which the casts below rely on.
  if (u < kSpritePixelsOffset || u > kLargestImageData) return false;
  // Everything after the 15 header bytes is stream. With 10 stream bytes there are at most 5
  // pairs, so a U above 1275 is refused below.
  const long packed = extent - kCompressedHeaderBytes;
  // Each pair expands to at most 255 bytes: a U the stream cannot reach is refused before any
  // memory is taken for it.
  if (u > int64_t(packed / 2) * 255) return false;
  if (!AllocateArea(area, u + kSpareBytes, kMessageNoMemoryCompressed)) return false;
  void* buffer = nullptr;
  if (!Mem_Alloc2(&buffer, packed + kSpareBytes, kMessageNoMemoryCompressed, 0)) {
    FreeArea(area);
    return false;
  }
  bool ok = File_ReadBytes(file, buffer, packed) == 0;
  Hourglass_On();
  int written = 0;
  // The capacity passed is larger than U, so a stream that runs slightly over can still decode;
  // the comparison of written with u is what rejects it.
  ok = ok && DecompressData(static_cast<const char*>(buffer), int(packed), reinterpret_cast<char*>(*area),
                            int(u + kSpareBytes), &written);
  Hourglass_Off();
  Mem_Free(&buffer);
  Mem_Compact();
  // The stream must rebuild exactly the U bytes of one sprite area, and the sprite it holds
  // must end where U says.
  ok = ok && written == u && PageImageDataBytes(*area, u) == u;
  if (!ok) {
    FreeArea(area);
    return false;
  }
  (*area)->size = int32_t(u + kSpareBytes);  // the block's own capacity, not the stored one
  return true;
}

}  // namespace

void MakePageFolderName(char16_t* out, int folder, bool temp) {
  // The buffer starts out empty because AppendText adds to the text already there.
  char16_t leaf[16] = {};
  AppendText(leaf, temp ? u"TDir" : u"Dir", std::size(leaf));
  // Integer division groups the pages: folder number 70 gives 70 / 32 = 2, hence the leaf
  // "Dir0002".
  AppendHex(leaf, folder / kPagesPerFolder, std::size(leaf));
  MakeDadodOdavaFileName(out, leaf);
}

void MakePageFileName(char16_t* out, PageFileKind kind, int folder, bool temp) {
  MakePageFolderName(out, folder, temp);
  AppendText(out, kind == kPageImageFile ? u":Scan" : u":Data", kProgramPathBuffer);
  // The file carries the whole folder number, not the remainder: 70 is hexadecimal 46, so the
  // image is "Dir0002:Scan0046".
  AppendHex(out, folder, kProgramPathBuffer);
}

void MakeGreyImageFileName(char16_t* out, const char16_t* imagePath) {
  // Emptied before imagePath is copied, so out and imagePath must be different buffers.
  out[0] = 0;
  AppendText(out, imagePath, kProgramPathBuffer);
  AppendText(out, u".tif", kProgramPathBuffer);
}

// Works in one pass. c and r describe the current run, while [s, e) collects earlier runs too
// short to be worth a pair. For the input x y z z z z z, x and y join the pending block, then the
// end writes (2, 0) x y and (z, 5): 6 bytes instead of 7.
bool CompressData(const char* in, int n, char* out, int* outLen) {
  PairWriter w{out, *outLen};
  if (n <= 0) {
    *outLen = 0;
    return true;
  }
  unsigned char c = uint8_t(in[0]);
  int r = 1;
  int s = 0;  // pending verbatim block [s, e)
  int e = 0;
  bool pending = false;
  // Writes the pending block, if there is one. It has to run before a run pair is written, because
  // the pending bytes come earlier in the input.
  auto flush = [&]() {
    if (!pending) return true;
    pending = false;
    return w.PutVerbatim(in + s, e - s);
  };
  for (int i = 1; i < n; ++i) {
    const unsigned char x = uint8_t(in[i]);
    if (x == c) {
      // The 256th equal byte triggers a pair for the 255 before it and becomes the first byte of a
      // new run, so a count always fits in one byte.
      if (++r == 256) {
        if (!flush() || !w.Put(c, 255)) return false;
        r = 1;
        s = e = i;
      }
    } else if (r <= 3) {
      // A short run is cheaper copied as it is.
      e = i;
      // s stays where it was, so neighbouring short runs merge into one block and share a single
      // two-byte header.
      pending = true;
      c = x;
      r = 1;
    } else {
      // Only runs of four or more reach this branch. The next verbatim block can then start at i,
      // just after the run.
      if (!flush() || !w.Put(c, uint8_t(r))) return false;
      s = e = i;
      c = x;
      r = 1;
    }
  }
  // The last run is written as a pair even when it is short. Its r is at least 1, so it cannot be
  // mistaken for the zero that marks a verbatim block.
  if (!flush() || !w.Put(c, uint8_t(r))) return false;
  *outLen = w.length;
  return true;
}

bool DecompressData(const char* in, int n, char* out, int outCapacity, int* outLen) {
  int i = 0;
  int o = 0;
  bool ok = true;
  while (i < n) {
    // Pairs are two bytes long, so a single byte left over means the stream was cut.
    if (n - i < 2) {
      ok = false;
      break;
    }
    const int a = uint8_t(in[i]);
    const int b = uint8_t(in[i + 1]);
    i += 2;
    if (b != 0) {
      if (outCapacity - o < b) {
        ok = false;
        break;
      }
      std::memset(out + o, a, size_t(b));
      o += b;
    } else {
      // Both sides are checked before copying: the input must still hold a bytes and the output
      // must have room for them. A pair (0, 0) passes and adds nothing.
      if (n - i < a || outCapacity - o < a) {
        ok = false;
        break;
      }
      std::memcpy(out + o, in + i, size_t(a));
      i += a;
      o += a;
    }
  }
  *outLen = o;
  return ok;
}

// Computes the length from the sprite header instead of trusting the area's size field, which may
// include spare room. The test of available comes first so that the header fields lie inside the
// data before they are read.
int64_t PageImageDataBytes(const sprite_areainfo* area, int64_t available) {
  if (area == nullptr || available < kSpritePixelsOffset) return -1;
  if (area->number != 1 || area->sproff != kSpriteHeaderOffset) return -1;
  const sprite_header* h = Sprite_Header(const_cast<sprite_areainfo*>(area));
  if (h->width < 0 || h->height < 0 || h->image < kSpriteImageOffset || Sprite_BitsPerPixel(h->mode) == 0)
    return -1;
  // The header holds words per row less one and rows less one. A width field of 24 and a height
  // field of 99 mean 25 x 4 x 100 = 10000 pixel bytes, added to the offset of the pixels.
  const int64_t bytes = int64_t(area->sproff) + h->image + (int64_t(h->width) + 1) * 4 * (int64_t(h->height) + 1);
  return bytes <= available ? bytes : -1;
}

bool WritePageImageFile(sprite_areainfo* area, const char16_t* path) {
  if (area == nullptr) return false;
  // A size field of zero or less gives no usable bound, so the header's own figures are then
  // accepted up to INT32_MAX.
  const int64_t size = PageImageDataBytes(area, area->size > 0 ? area->size : INT32_MAX);
  if (size < 0 || size > kLargestImageData) return false;
  void* buffer = nullptr;
  if (Mem_Alloc2(&buffer, long(size + kSpareBytes), kMessageNoMemoryBuffer, 0)) {
    Hourglass_On();
    // The capacity offered is the raw size, not the larger buffer, so CompressData gives up as
    // soon as its output would exceed the uncompressed data.
    int packed = int(size);
    const bool smaller = CompressData(reinterpret_cast<const char*>(area), int(size), static_cast<char*>(buffer), &packed);
    bool written = false;
    if (smaller) {
      ReplacingFile out;
      File_Handle file = out.Open(path, false);
      if (file != nullptr) {
        File_WriteBytes(file, kCompressedTag, sizeof kCompressedTag);
        File_Write32(file, int32_t(size));
        File_WriteBytes(file, buffer, packed);
        written = out.Commit();
      }
    }
    Mem_Free(&buffer);
    Mem_Compact();
    Hourglass_Off();
    // Once the data has compressed, the result of that write is final; a failed write does not
    // fall through to the plain form.
    if (smaller) return written;
  }
  // No room to compress, or compression would not save space: a plain sprite file.
  char16_t scratch[kProgramPathBuffer];
  // Sprite_Save takes a path and not an open handle, so the scratch file is written by name and
  // then moved over the old one.
  ReplacingFile::MakeScratchPath(path, scratch);
  if (Sprite_Save(area, scratch) != nullptr) {
    File_Delete(scratch);
    return false;
  }
  return ReplacingFile::CommitWrittenScratch(scratch, path);
}

bool LoadPageImageFile(const char16_t* path, sprite_areainfo** area) {
  File_Handle file = File_Open(path, kFileAccessRead, true, 0);
  if (file == nullptr) return false;
  char tag[sizeof kCompressedTag] = {};
  // A file shorter than the tag fails the read and is treated as a plain sprite file.
  const bool compressed = File_ReadBytes(file, tag, sizeof tag) == 0 && std::memcmp(tag, kCompressedTag, sizeof tag) == 0;
  const long extent = File_ReadExtent(file);
  g_ImageNumberInFile = 0;
  // From here the former image is gone even if the load fails. Only a file that could not be
  // opened leaves *area untouched.
  FreeArea(area);
  if (compressed) {
    const bool ok = LoadCompressed(file, extent, area);
    File_Close(file);
    return ok;
  }
  File_Close(file);
  if (extent <= 0 || extent > kLargestImageData) return false;
  return LoadIntoNewArea(path, area, int64_t(extent) + kSpareBytes, int64_t(extent) + 8);
}

bool storeScanned(bool add) {
  int entry;
  if (add) {
    if (nScans > kScanListCapacity - 1) {
      Msgs_Report(0, kMessageListFull, kScanListCapacity);
      return false;
    }
    // The entry is filled in just past the end of the list. nScans rises only after the image is
    // written, so an early return leaves the list unchanged.
    entry = nScans;
    ScanListEntry& e = ScanList[entry];
    std::memset(&e, 0, sizeof e);
    // The lowest folder number no entry uses.
    int folder = 0;
    // Each clash restarts the scan, since an entry already passed may hold the raised number. With
    // folders 1, 0 and 3 in use, the search tries 0, then 1, and settles on 2.
    for (bool clash = true; clash;) {
      clash = false;
      for (int32_t i = 0; i < nScans; ++i) {
        if (ScanList[i].folder == folder) {
          ++folder;
          clash = true;
          break;
        }
      }
    }
    e.folder = int16_t(folder);

    if (justscanned) {
      for (int i = 0; i < kScanNameUnits - 1 && scannedFile[i] != 0; ++i) e.name[i] = scannedFile[i];
    } else {
      const char16_t* leaf = Str_LeafName(scannedFile);
      if (g_ImageNumberInFile == 0) {
        for (int i = 0; i < kScanNameUnits && leaf[i] != 0; ++i) e.name[i] = leaf[i];
      } else {
        char16_t cut[253] = {};
        for (int i = 0; i < 252 && leaf[i] != 0; ++i) cut[i] = leaf[i];
        // The image number counts from zero, so the third image of a file with leaf "Song" has
        // number 2 and is named "Song 3". The first image keeps the bare leaf.
        _Uni_sprintf(e.name, kScanNameUnits, u"%s %d", cut, int(g_ImageNumberInFile) + 1);
      }
    }
    // The copy loops may fill the whole field, so the terminator is forced.
    e.name[kScanNameUnits - 1] = 0;

    std::memcpy(bmpPath, e.name, sizeof e.name);
    bmpPath[kScanNameUnits] = 0;
    const int length = int(Uni_strlen(bmpPath));
    // Drops a dot and three characters: "page.bmp" becomes "page". The length test keeps a name
    // made of nothing but an extension.
    if (length > 4 && bmpPath[length - 4] == u'.') bmpPath[length - 4] = 0;
    std::memcpy(tiffPath, bmpPath, sizeof tiffPath);

    e.resolution = int16_t(openScan.scannedDpi);
    e.state = kScanNotRead;
    e.flags = g_AutoReadAfterScan ? (kScanMarkedForReading | kScanNewScoreOnName) : 0;
    e.uniqueId = createUniqueGlobalScanId();
  } else {
    // Replacing keeps the entry's folder, name, resolution and id; only the files change.
    entry = currScan;
    if (entry < 0 || entry >= nScans) return false;
  }

  const int folder = ScanList[entry].folder;
  char16_t path[kProgramPathBuffer];
  MakePageFolderName(path, folder, false);
  if (!File_Exists(path)) File_NewDir(path);
  MakePageFileName(path, kPageImageFile, folder, false);
  // A page whose image could not be written is not stored: a new one is not added to the list,
  // and a stored one keeps its old files.
  if (!WritePageImageFile(openScan.imageArea, path)) {
    Msgs_Report(0, kMessageWriteFailed);
    return false;
  }

  // The grey image is optional: a failure to save it is not reported and does not undo the store.
  if (openScan.greyArea != nullptr) {
    char16_t grey[kProgramPathBuffer];
    char16_t scratch[kProgramPathBuffer];
    MakeGreyImageFileName(grey, path);
    ReplacingFile::MakeScratchPath(grey, scratch);
    if (Sprite_SaveTIFF(openScan.greyArea, scratch) == nullptr)
      ReplacingFile::CommitWrittenScratch(scratch, grey);
    else
      File_Delete(scratch);
  }

  if (add) {
    ++nScans;
    ScanList[entry].scorePath[0] = 0;
    ScanList[entry].pageNumber = 0;
    updateScanned();
    currScan = nScans - 1;
    // Sorting can move the new entry, so the returned index replaces currScan; the local entry may
    // be out of date after this.
    currScan = SortViewPages(false, currScan);
  }
  RefreshPageListDialog();
  return true;
}

bool getScanned(int entry, bool withData) {
  if (entry < 0 || entry >= nScans) return false;
  const ScanListEntry& e = ScanList[entry];
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageImageFile, e.folder, false);
  PreviewMode = false;
  MakeFullFileName(scannedFile, e.name);

  if (!LoadPageImageFile(path, &openScan.imageArea)) {
    imageexists = false;
    return false;
  }
  Sprite_GetName(openScan.imageArea, openScan.spriteName, 1);
  if (Sprite_ReadInfo(openScan.imageArea, openScan.spriteName, &openScan.imageInfo) != nullptr) {
    FreeArea(&openScan.imageArea);
    imageexists = false;
    return false;
  }
  imageexists = true;

  // Freed before the file test, so a page without a grey file does not keep the grey image of the
  // page shown before.
  FreeArea(&openScan.greyArea);
  char16_t grey[kProgramPathBuffer];
  MakeGreyImageFileName(grey, path);
  if (File_Exists(grey)) {
    // Rows are padded to whole words: a width of 10 takes 12 bytes, so 100 rows need 1200 bytes
    // plus the fixed 1032.
    const int64_t rowBytes = (int64_t(openScan.imageInfo.width) + 3) / 4 * 4;
    const int64_t bytes = rowBytes * openScan.imageInfo.height + 1032;
    if (bytes <= 0x7FFFFFFF) LoadIntoNewArea(grey, &openScan.greyArea, bytes, bytes);
  }

  openScan.scannedDpi = e.resolution;
  currScan = entry;
  Viewpages_ScrollToScan(entry);
  currRotation = 0;
  makewhiteborder(&openScan);
  // withData fills both flags: true reads this entry's file into the record alone, false reads the
  // data of the score page shown and also fills pagestaves.
  loadPageData(withData, withData, nullptr, nullptr);
  return true;
}

bool RotateImage(int skip, bool withData) {
  if (skip != 0) return false;
  // The image is read afresh from its stored file, which also sets currRotation back to 0.
  if (getScanned(currScan, withData)) {
    ScaleScanned();
    return true;
  }
  Msgs_Report(0, kMessageNoMemoryTurn);
  return false;
}

namespace {

// The entry's name without a 4-character extension, as the default export names.
void SetExportNames(const char16_t* name) {
  int n = 0;
  while (name[n] != 0 && n < kScanNameUnits) {
    bmpPath[n] = name[n];
    ++n;
  }
  bmpPath[n] = 0;
  if (n > 4 && bmpPath[n - 4] == u'.') bmpPath[n - 4] = 0;
  std::memcpy(tiffPath, bmpPath, sizeof tiffPath);
}

// The placeholder's sprite name: 12 bytes filling the name field.
constexpr char kWaitSpriteName[kSpriteNameBytes] = {'w', 'a', 'i', 't', 'i', 'm', 'a', 'g', 'e', '!', char(0xC2), char(0xA3)};

}  // namespace

bool loadScanned(int entry, bool later, bool withData) {
  if (entry < 0 || entry >= nScans) return false;
  const ScanListEntry& e = ScanList[entry];
  if (later) {
    currScan = entry;
    std::memcpy(scannedFile, e.name, sizeof e.name);
    scannedFile[kScanNameUnits] = 0;
    openScan.scannedDpi = e.resolution;
    loadPageData(withData, withData, nullptr, nullptr);
    // The placeholder and the handler are set up only once. Further requests while the load is
    // waiting just replace the entry and restart the time below.
    if (!LSHOn) {
      if (!getWaitScanned()) return false;
      ScaleScanned();
      ClaimLoadScannedHandler();
      LSHOn = true;
    }
    loadScannedTime = Time_Monotonic();
    currRotation = 0;
    lSscann = entry;
    lSUseScanStaves = withData;
    currScan = entry;
    return true;
  }
  currRotation = 0;
  currScan = entry;
  SetExportNames(e.name);
  // The null arguments mean openScan and currScan, so currScan must be set before this call.
  loadStaveData(nullptr, nullptr);
  return RotateImage(0, withData);
}

bool getWaitScanned() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, u"WaitImage.tif");
  g_ImageNumberInFile = 0;
  int size = 0;
  // This first pass only asks how large the area must be, so a failure here leaves the image in
  // openScan in place.
  if (const sp_error* error = Sprite_PreLoad(path, &size, nullptr, nullptr, nullptr, nullptr, false)) {
    Error_Report(0, error->errmess);
    imageexists = false;
    return false;
  }
  // LoadIntoNewArea overwrites the pointer without freeing what it held, so the old block has to
  // go first.
  FreeArea(&openScan.imageArea);
  if (!LoadIntoNewArea(path, &openScan.imageArea, int64_t(size) + kSpareBytes, int64_t(size) + 8)) {
    imageexists = false;
    return false;
  }
  // The name marks the placeholder; it fills the 12-byte field, which then has no terminator.
  std::memcpy(Sprite_Header(openScan.imageArea)->name, kWaitSpriteName, sizeof kWaitSpriteName);
  Sprite_GetName(openScan.imageArea, openScan.spriteName, 1);
  Sprite_ReadInfo(openScan.imageArea, openScan.spriteName, &openScan.imageInfo);
  currStave = -1;
  return true;
}

void setDpi() {
  Hourglass_On();
  if (!justscanned && !LoadMainSprite(g_FilesToOpen[0])) {
    Hourglass_Off();
    return;
  }
  if (!PreviewMode) {
    int shownBefore = -1;
    const bool replacing = RescanReplacesPage(&shownBefore);
    // storeScanned(false) writes over currScan, so it must point at the page being replaced before
    // the call.
    if (replacing) currScan = shownBefore;
    // A page that could not be stored leaves the list, and the staves of the page shown before,
    // as they were.
    if (storeScanned(!replacing)) {
      if (PageOnDottedPaper() && currScan >= 0 && currScan < nScans) {
        ScanList[currScan].flags |= kScanDottedStaves;
        // storeScanned wrote the index before this flag was set, so a second write is needed to
        // keep it.
        updateScanned();
      }
      // Storing zero staves replaces the data file, so staves read from an earlier image do not
      // stay with the new one.
      openScan.nStaves = 0;
      storeStaveData(false, nullptr);
      ClearInOutput();
    }
  }
  Hourglass_Off();
  // A preview is not stored; it is only opened.
  if (PreviewMode) openImage(true);
}
