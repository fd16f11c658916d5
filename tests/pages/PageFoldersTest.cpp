// Page folders and stored page images: names, the run-length compression and its bounds,
// image files written and loaded, damaged image files refused.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PageStoreFixture.h"
#include "host/resources/HostResources.h"
#include "pages/StoreNewPage.h"
#include "platform/Msgs.h"

namespace {

using namespace pagestest;

// Walks back one colon per part, each search starting just before the colon found last, so the
// path must hold at least `parts` colons. With parts 2, a path ending in ":Dir0001:Scan0025" gives
// "Dir0001:Scan0025".
std::u16string Leaf(const char16_t* path, int parts) {
  // The last `parts` colon-separated parts of a program path.
  std::u16string p(path);
  size_t at = p.size();
  for (int i = 0; i < parts; ++i) at = p.rfind(u':', at - 1);
  return p.substr(at + 1);
}

TEST(PageFolderNames, ThirtyTwoPagesShareAFolder) {
  char16_t path[kProgramPathBuffer];
  struct Case {
    int folder;
    bool temp;
    PageFileKind kind;
    const char16_t* expected;
  };
  // The directory number is the page's folder number divided by 32, while the leaf keeps the whole
  // number, both as four hex digits. 37 is 0x25 and 37 / 32 is 1, hence Dir0001 and Scan0025; 31
  // and 32 sit on either side of a directory boundary. A temporary file differs by the T before
  // Dir, not by its leaf.
  for (const Case& c : {Case{0, false, kPageImageFile, u"Dir0000:Scan0000"}, Case{31, false, kPageImageFile, u"Dir0000:Scan001f"},
                        Case{32, false, kPageImageFile, u"Dir0001:Scan0020"}, Case{37, false, kPageImageFile, u"Dir0001:Scan0025"},
                        Case{37, false, kPageDataFile, u"Dir0001:Data0025"}, Case{37, true, kPageDataFile, u"TDir0001:Data0025"},
                        Case{4095, false, kPageDataFile, u"Dir007f:Data0fff"}}) {
    MakePageFileName(path, c.kind, c.folder, c.temp);
    EXPECT_EQ(Leaf(path, 2), c.expected);
    // Fourteen characters cover the parent folder's name and its colon, so this checks which
    // folder the numbered directories lie in.
    EXPECT_EQ(Leaf(path, 3).substr(0, 14), u"DadodOdava_v5:");
  }
  // The folder call takes a page's folder number as well, not a directory number: 64 / 32 gives
  // directory 2.
  MakePageFolderName(path, 64, true);
  EXPECT_EQ(Leaf(path, 1), u"TDir0002");
  MakeGreyImageFileName(path, u":x:Dir0000:Scan0003");
  EXPECT_EQ(std::u16string(path), u":x:Dir0000:Scan0003.tif");
}

// Runs CompressData into a buffer with 16 guard bytes of 0xEE behind the stated capacity, and
// checks the guard whether or not the call succeeds. A failed call returns an empty result, so
// callers look at `ok` to tell it from real output.
Bytes Compress(const Bytes& in, int capacity, bool* ok) {
  Bytes out(size_t(capacity) + 16, 0xEE);
  // Passed in as the room available and read back as the bytes used.
  int length = capacity;
  *ok = CompressData(reinterpret_cast<const char*>(in.data()), int(in.size()), reinterpret_cast<char*>(out.data()), &length);
  // Nothing is ever written past the capacity.
  for (size_t i = size_t(capacity); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
  out.resize(*ok ? size_t(length) : 0);
  return out;
}

TEST(PageImageCompression, KnownStreams) {
  bool ok;
  // A run is stored as its value and then its count, at most 255: 1000 zeros become three runs of
  // 255 and one of 235.
  EXPECT_EQ(Compress(Bytes(1000, 0), 1000, &ok), (Bytes{0, 255, 0, 255, 0, 255, 0, 235}));
  EXPECT_TRUE(ok);
  // A zero in the count's place marks a verbatim block, and the byte before it is then the block's
  // length: 2, 0 is followed by the bytes 1 and 2. The last byte, 3, ends the stream as a run of
  // 1. The six bytes just fit here; the same input with room for three must fail.
  EXPECT_EQ(Compress({1, 2, 3}, 6, &ok), (Bytes{2, 0, 1, 2, 3, 1}));
  EXPECT_TRUE(ok);
  Compress({1, 2, 3}, 3, &ok);
  EXPECT_FALSE(ok);
  // Four equal bytes are enough for a run, which here ends the stream with 5 as a run of 1.
  EXPECT_EQ(Compress({9, 9, 9, 9, 5}, 5, &ok), (Bytes{9, 4, 5, 1}));
  EXPECT_TRUE(ok);
  // Three equal bytes are still copied as they are.
  EXPECT_EQ(Compress({5, 5, 5, 6}, 8, &ok), (Bytes{3, 0, 5, 5, 5, 6, 1}));
  // A run of exactly 255 and one of 256 (capped at 255, the rest a new run).
  EXPECT_EQ(Compress(Bytes(255, 7), 255, &ok), (Bytes{7, 255}));
  EXPECT_EQ(Compress(Bytes(256, 7), 256, &ok), (Bytes{7, 255, 7, 1}));
}

TEST(PageImageCompression, LongVerbatimBlockIsSplitAt255) {
  Bytes in;
  // Alternating values leave no runs. The first 300 bytes go verbatim as blocks of 255 and 45,
  // each with a two-byte header, so the second header stands at 2 + 255 = 257.
  for (int i = 0; i < 301; ++i) in.push_back(uint8_t(i % 2));
  bool ok;
  const Bytes out = Compress(in, 400, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(out.size(), 2u + 255u + 2u + 45u + 2u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[257], 45);
  EXPECT_EQ(out[258], 0);
  EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 257), Bytes(in.begin(), in.begin() + 255));
  EXPECT_EQ(Bytes(out.end() - 2, out.end()), (Bytes{0, 1}));  // the last byte as a run of 1

  // A block of exactly 256 bytes: 255 of them, then 1.
  in.resize(257);
  const Bytes split = Compress(in, 400, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(split.size(), 2u + 255u + 2u + 1u + 2u);
  EXPECT_EQ(Bytes(split.begin() + 257, split.begin() + 260), (Bytes{1, 0, in[255]}));
}

// Compresses random data and expands it again, comparing the bytes and the reported length.
TEST(PageImageCompression, RoundTripsAndNeverPassesItsBounds) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    Bytes in(size_t(1 + random() % 3000));
    // Runs of every length mixed with noise.
    for (size_t i = 0; i < in.size();) {
      // Odd rounds draw runs of up to 600, which must be split at 255; even rounds stay at 5 or
      // fewer, so verbatim blocks and short runs alternate. With just three values, neighbouring
      // runs may also join.
      const size_t run = 1 + random() % (round % 2 ? 600 : 5);
      const uint8_t value = uint8_t(random() % 3);
      for (size_t k = 0; k < run && i < in.size(); ++k) in[i++] = value;
    }
    bool ok;
    const Bytes packed = Compress(in, int(in.size()) * 2 + 8, &ok);
    ASSERT_TRUE(ok);
    // Four bytes more than needed, so the reported length has to come from the stream and cannot
    // merely echo the buffer size.
    Bytes out(in.size() + 4, 0);
    int written = -1;
    ASSERT_TRUE(DecompressData(reinterpret_cast<const char*>(packed.data()), int(packed.size()),
                               reinterpret_cast<char*>(out.data()), int(out.size()), &written));
    ASSERT_EQ(written, int(in.size()));
    out.resize(in.size());
    ASSERT_EQ(out, in);
  }
}

TEST(PageImageCompression, DamagedStreamsAreRefusedWithinTheBuffer) {
  struct Case {
    const char* label;
    Bytes stream;
    int capacity;
  };
  // Each stream breaks one rule: runs of 255 and 10 need 265 bytes where 260 are free; a block of
  // 5 does not fit in 4; a block announces 9 bytes but 2 follow; a value, 7, has no count after
  // it.
  for (const Case& c : {Case{"run past the buffer", {0, 255, 0, 10}, 260}, Case{"verbatim past the buffer", {5, 0, 1, 2, 3, 4, 5}, 4},
                        Case{"verbatim past the input", {9, 0, 1, 2}, 100}, Case{"half a pair", {1, 1, 7}, 100}}) {
    Bytes out(size_t(c.capacity) + 8, 0xEE);
    int written = -1;
    EXPECT_FALSE(DecompressData(reinterpret_cast<const char*>(c.stream.data()), int(c.stream.size()),
                                reinterpret_cast<char*>(out.data()), c.capacity, &written))
        << c.label;
    // The count must stay within the buffer on failure too.
    EXPECT_LE(written, c.capacity) << c.label;
    for (size_t i = size_t(c.capacity); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.label;
  }
}

// Gives the image tests a path whose folder exists on disc and a page to store. Tests that keep a
// sample page in a local pointer free it themselves; others hand it over through
// openScan.imageArea.
class PageImageFileTest : public PageStoreTest {
 protected:
  std::u16string ImagePath(int folder) {
    char16_t path[kProgramPathBuffer];
    MakePageFolderName(path, folder, false);
    // Creates the page's folder, so that a write failing later in a test is due to what that test
    // set up.
    std::filesystem::create_directories(Posix(path));
    MakePageFileName(path, kPageImageFile, folder, false);
    return path;
  }
  // A page of a few strokes: mostly white, so it compresses.
  static sprite_areainfo* SamplePage() {
    sprite_areainfo* area = MakePageArea(203, 97);
    unsigned char* pixels = Sprite_Pixels(area);
    const int rowBytes = int(Sprite_RowBytes(203, 1));
    // Ten strokes, at rows 10 to 82, drawn one bit per pixel with the leftmost pixel in the lowest
    // bit of its byte. Row starts are found with Sprite_RowBytes because a row may be longer than
    // its pixels need.
    for (int y = 10; y < 90; y += 8)
      for (int x = 3; x < 200; ++x) pixels[y * rowBytes + x / 8] |= uint8_t(1 << (x % 8));
    return area;
  }
};

TEST_F(PageImageFileTest, CompressedImageIsWrittenAndLoadedBack) {
  sprite_areainfo* area = SamplePage();
  const std::u16string path = ImagePath(5);
  ASSERT_TRUE(WritePageImageFile(area, path.c_str()));
  const Bytes file = ReadBytes(Posix(path.c_str()));
  ASSERT_GE(file.size(), 15u);
  // The file starts with an eleven-byte tag, its closing zero included, then U, the expanded
  // length, in four little-endian bytes. The packed stream therefore starts at byte 15.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 11), std::string("Compressed\0", 11));
  const int64_t u = PageImageDataBytes(area, area->size);
  EXPECT_EQ(int64_t(file[11] | file[12] << 8 | file[13] << 16 | file[14] << 24), u);
  EXPECT_LT(file.size(), size_t(u));

  sprite_areainfo* loaded = nullptr;
  ASSERT_TRUE(LoadPageImageFile(path.c_str(), &loaded));
  // The first four bytes hold the area's size and are left out, since the loaded area is given a
  // size of U + 1024, as checked next.
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(loaded) + 4, reinterpret_cast<char*>(area) + 4, size_t(u - 4)), 0);
  EXPECT_EQ(loaded->size, u + 1024);
  FreeArea(loaded);
  FreeArea(area);
}

TEST_F(PageImageFileTest, ImageThatDoesNotShrinkIsStoredAsAPlainSpriteFile) {
  // Noise: no runs, so the pairs would only add bytes.
  sprite_areainfo* area = MakePageArea(512, 256);
  std::mt19937 random(5);
  unsigned char* pixels = Sprite_Pixels(area);
  // 512 pixels at one bit each make rows of 64 bytes, 256 of them.
  for (int i = 0; i < 64 * 256; ++i) pixels[i] = uint8_t(random());
  const std::u16string path = ImagePath(0);
  ASSERT_TRUE(WritePageImageFile(area, path.c_str()));
  const Bytes file = ReadBytes(Posix(path.c_str()));
  ASSERT_GE(file.size(), 2u);
  // Without the tag, the loader has to take its path for plain sprite files.
  EXPECT_NE(std::string(file.begin(), file.begin() + 10), "Compressed");

  sprite_areainfo* loaded = nullptr;
  ASSERT_TRUE(LoadPageImageFile(path.c_str(), &loaded));
  sprite_info info;
  ASSERT_EQ(Sprite_ReadInfo(loaded, "scanned", &info), nullptr);
  EXPECT_EQ(info.width, 512);
  EXPECT_EQ(info.height, 256);
  EXPECT_EQ(std::memcmp(Sprite_Pixels(loaded), pixels, 64 * 256), 0);

  // Read back, the page is written again byte for byte.
  const std::u16string again = ImagePath(2);
  ASSERT_TRUE(WritePageImageFile(loaded, again.c_str()));
  EXPECT_EQ(ReadBytes(Posix(again.c_str())), file);
  FreeArea(loaded);
  FreeArea(area);
}

// A page whose image file cannot be written (here its scratch file's name is taken by a folder)
// is reported with message 664: a new page is not added, and a stored one keeps its old file.
TEST_F(PageImageFileTest, PageWhoseImageCannotBeWrittenIsNotStored) {
  openScan.imageArea = SamplePage();
  openScan.scannedDpi = 300;
  const std::u16string image = ImagePath(0);
  // The list is empty, so the new page will take folder 0; a directory at that image's scratch
  // path makes the write fail.
  std::filesystem::create_directories(Posix(image.c_str()) + "~new");
  EXPECT_FALSE(storeScanned(true));
  EXPECT_EQ(nScans, 0);
  char16_t text[256];
  Msgs_Lookup(664, text, 256);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(text));

  // With the obstacle gone the same page is stored, which shows that the failed attempt left
  // openScan fit for another try.
  std::filesystem::remove(Posix(image.c_str()) + "~new");
  ASSERT_TRUE(storeScanned(true));
  ASSERT_EQ(nScans, 1);
  const Bytes stored = ReadBytes(Posix(image.c_str()));
  std::filesystem::create_directories(Posix(image.c_str()) + "~new");
  // storeScanned(false) writes over the current entry instead of adding one, so currScan must name
  // the stored page.
  currScan = 0;
  EXPECT_FALSE(storeScanned(false));
  EXPECT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(nScans, 1);
  EXPECT_EQ(ReadBytes(Posix(image.c_str())), stored);
}

// Damages one good file in chosen ways, then at random. A refused load must return false and, in
// the chosen cases, leave the pointer null.
TEST_F(PageImageFileTest, DamagedCompressedImagesFailTheLoadCleanly) {
  sprite_areainfo* area = SamplePage();
  const std::u16string path = ImagePath(1);
  ASSERT_TRUE(WritePageImageFile(area, path.c_str()));
  const Bytes good = ReadBytes(Posix(path.c_str()));
  const std::string posix = Posix(path.c_str());
  FreeArea(area);

  struct Case {
    const char* label;
    Bytes bytes;
  };
  Bytes shortU = good;
  shortU[11] = uint8_t(shortU[11] - 1);  // U one byte smaller than the stream expands to
  Bytes hugeU = good;
  // Byte 14 is the top byte of U, so this claims an expanded length of about 2 GB for a small
  // stream.
  hugeU[14] = 0x7F;
  Bytes tiny = good;
  tiny[11] = 8;
  tiny[12] = tiny[13] = tiny[14] = 0;
  // The cuts fall inside the header and inside the stream. Taking away exactly one pair leaves a
  // stream that is well formed but expands to fewer bytes than U states.
  for (const Case& c : {Case{"tag only", Bytes(good.begin(), good.begin() + 11)}, Case{"header cut", Bytes(good.begin(), good.begin() + 14)},
                        Case{"stream cut", Bytes(good.begin(), good.end() - 3)},
                        Case{"last pair gone", Bytes(good.begin(), good.end() - 2)}, Case{"U too small", shortU},
                        Case{"U huge", hugeU}, Case{"U below a header", tiny}}) {
    WriteBytes(posix, c.bytes);
    sprite_areainfo* loaded = nullptr;
    EXPECT_FALSE(LoadPageImageFile(path.c_str(), &loaded)) << c.label;
    EXPECT_EQ(loaded, nullptr) << c.label;
  }

  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = good;
    if (round % 3 == 0) bad.resize(random() % good.size());
    else
      for (int k = 0; k < 1 + round % 4; ++k) bad[11 + random() % (bad.size() - 11)] = uint8_t(random());
    WriteBytes(posix, bad);
    sprite_areainfo* loaded = nullptr;
    if (LoadPageImageFile(path.c_str(), &loaded)) {
      // Whatever loads is one whole sprite inside its block.
      ASSERT_NE(loaded, nullptr);
      ASSERT_GT(PageImageDataBytes(loaded, loaded->size), 0);
    }
    FreeArea(loaded);
  }
}

TEST_F(PageImageFileTest, NewPagesTakeTheLowestFreeFolderAndAreLoadedBack) {
  // Folders 0, 1 and 3 are taken, so the first new page must fill the gap at 2 and the next one
  // goes to 4.
  for (int folder : {0, 1, 3}) {
    ScanListEntry& e = ScanList[nScans++];
    e.folder = int16_t(folder);
    e.uniqueId = folder + 100;
  }
  openScan.imageArea = SamplePage();
  openScan.scannedDpi = 300;
  const std::u16string file = u":tmp:Partita.tif";
  std::memcpy(scannedFile, file.c_str(), (file.size() + 1) * sizeof(char16_t));
  // The image number counts from 0, so 2 gives the name the suffix " 3". The name then no longer
  // ends in its extension, and bmpPath keeps it whole.
  g_ImageNumberInFile = 2;
  storeScanned(true);
  g_ImageNumberInFile = 0;
  ASSERT_EQ(nScans, 4);
  const ScanListEntry& e = ScanList[3];
  EXPECT_EQ(e.folder, 2);
  EXPECT_EQ(std::u16string(e.name), u"Partita.tif 3");
  EXPECT_EQ(e.resolution, 300);
  EXPECT_EQ(e.flags, 0u);
  EXPECT_EQ(currScan, 3);
  EXPECT_EQ(std::u16string(bmpPath), u"Partita.tif 3");
  // The first image of its file keeps the leaf name; the export names lose the extension.
  storeScanned(true);
  ASSERT_EQ(nScans, 5);
  EXPECT_EQ(std::u16string(ScanList[4].name), u"Partita.tif");
  EXPECT_EQ(ScanList[4].folder, 4);
  EXPECT_EQ(std::u16string(bmpPath), u"Partita");
  EXPECT_EQ(std::u16string(tiffPath), u"Partita");

  // The index holds the new entries.
  ResetStore();
  // Reads the list back from disc after the reset, so the entries seen below come from the stored
  // index and not from memory.
  setupScanned();
  ASSERT_EQ(nScans, 5);
  EXPECT_EQ(ScanList[3].folder, 2);

  ASSERT_TRUE(getScanned(3, false));
  EXPECT_TRUE(imageexists);
  EXPECT_EQ(currScan, 3);
  EXPECT_EQ(openScan.scannedDpi, 300);
  EXPECT_STREQ(openScan.spriteName, "scanned");
  EXPECT_EQ(openScan.imageInfo.width, 203);
  EXPECT_EQ(openScan.imageInfo.height, 97);

  // A page whose image file is gone cannot be shown.
  EXPECT_FALSE(getScanned(0, false));
  EXPECT_FALSE(imageexists);
}

TEST_F(PageImageFileTest, FullListRefusesNewPages) {
  nScans = kScanListCapacity;
  openScan.imageArea = SamplePage();
  storeScanned(true);
  EXPECT_EQ(nScans, kScanListCapacity);
  EXPECT_EQ(alerts_.Shown().size(), 1u);
}

TEST_F(PageImageFileTest, AutomaticReadingMarksNewPagesAndLongNamesAreCut) {
  g_AutoReadAfterScan = true;
  justscanned = true;
  openScan.imageArea = SamplePage();
  std::u16string name(300, u'n');
  // Copies 260 characters and ends them by hand; the entry's name must come out cut to 255.
  std::memcpy(scannedFile, name.c_str(), 260 * sizeof(char16_t));
  scannedFile[260] = 0;
  storeScanned(true);
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(ScanList[0].flags, kScanMarkedForReading | kScanNewScoreOnName);
  EXPECT_EQ(std::u16string(ScanList[0].name).size(), 255u);
}

}  // namespace

namespace {

using namespace pagestest;

class NewPageTest : public PageImageFileTest {
 protected:
  HookGuard hooks_;
};

// Follows a scanned page through setDpi, which stores its image and data file, then through a
// rescan and a reload.
TEST_F(NewPageTest, ScannedPageIsStoredWithAnEmptyStaveTableAndShownAgain) {
  justscanned = true;
  const std::u16string name = u"Scan of Etude.tif";
  std::memcpy(scannedFile, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  openScan.imageArea = SamplePage();
  openScan.scannedDpi = 400;
  // A count left from an earlier page; it must not reach the new page's data file.
  openScan.nStaves = 4;
  hooks_.set(PageOnDottedPaper, [] { return true; });
  setDpi();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(currScan, 0);
  EXPECT_EQ(ScanList[0].flags, kScanDottedStaves);
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, 0, false);
  const Bytes data = ReadBytes(Posix(path));
  ASSERT_GE(data.size(), 4u);
  // The file opens with version * 256 + staves in little-endian order, so the stave count comes
  // first and the version second.
  EXPECT_EQ(data[0], 0);  // no staves
  EXPECT_EQ(data[1], 6);  // current version

  // A rescan replaces the page shown instead of adding one.
  FreeArea(openScan.imageArea);
  openScan.imageArea = MakePageArea(50, 40);
  // The hook names entry 0 as the page to replace, so the list must not grow.
  hooks_.set(RescanReplacesPage, [](int* page) {
    *page = 0;
    return true;
  });
  setDpi();
  EXPECT_EQ(nScans, 1);

  ASSERT_TRUE(loadScanned(0, false, false));
  // The width of 50 shows that the entry's image file was replaced, while the name and the 400 dpi
  // stay.
  EXPECT_EQ(openScan.imageInfo.width, 50);
  EXPECT_EQ(std::u16string(bmpPath), u"Scan of Etude");
  EXPECT_EQ(openScan.scannedDpi, 400);
}

// A new page that cannot be stored leaves the page shown before it, and that page's staves, as
// they were.
TEST_F(NewPageTest, PageThatCannotBeStoredKeepsTheStavesOfThePageBefore) {
  justscanned = true;
  const std::u16string name = u"Scan.tif";
  std::memcpy(scannedFile, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  openScan.imageArea = SamplePage();
  openScan.scannedDpi = 300;
  openScan.nStaves = 0;
  setDpi();
  ASSERT_EQ(nScans, 1);
  // The first page gets staves of its own.
  openScan.nStaves = 1;
  openScan.staves[0] = StaveData{10, 20, 300, 60, 0, 0, 5, 2, 150, 20, 20, 0, 0.0, -1, -1};
  openScan.staveLinesBuilt[0] = 0;
  storeStaveData(false, nullptr);
  char16_t data[kProgramPathBuffer];
  MakePageFileName(data, kPageDataFile, 0, false);
  const Bytes staves = ReadBytes(Posix(data));
  ASSERT_GT(staves.size(), 4u);
  ASSERT_EQ(staves[0], 1);

  // The next new page would take folder 1, so its image write is blocked. currScan stays on page
  // 0; if setDpi still wrote its empty stave table after the failure, it would land in that page's
  // data file.
  std::filesystem::create_directories(Posix(ImagePath(1).c_str()) + "~new");
  setDpi();
  EXPECT_EQ(nScans, 1);
  EXPECT_EQ(currScan, 0);
  EXPECT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(ReadBytes(Posix(data)), staves);
}

TEST_F(NewPageTest, DelayedLoadShowsThePlaceholder) {
  ScanListEntry& e = ScanList[nScans++];
  e.folder = 0;
  e.resolution = 150;
  const std::filesystem::path resources = host::ResourcesFolder();
  const std::filesystem::path own = testenv::MakeTempFolder("resources");
  // An empty folder stands in for the resources, so the first attempt finds no placeholder image.
  host::SetResourcesFolder(own);

  // Without the placeholder nothing is shown.
  LSHOn = false;
  imageexists = true;
  EXPECT_FALSE(loadScanned(0, true, false));
  EXPECT_FALSE(imageexists);
  EXPECT_FALSE(LSHOn);
  EXPECT_EQ(alerts_.Shown().size(), 1u);

  sprite_areainfo* wait = MakePageArea(120, 30);
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix((own / "WaitImage.tif").c_str(), path, kProgramPathBuffer);
  ASSERT_EQ(Sprite_SaveTIFF(wait, path), nullptr);
  FreeArea(wait);
  // Shows the placeholder at once and notes in lSscann which entry is awaited; the last argument
  // ends up in lSUseScanStaves. No image file exists for the entry, so success shows that the page
  // itself was not needed.
  ASSERT_TRUE(loadScanned(0, true, true));
  EXPECT_TRUE(LSHOn);
  EXPECT_EQ(lSscann, 0);
  EXPECT_TRUE(lSUseScanStaves);
  EXPECT_EQ(currScan, 0);
  // The resolution comes from the list entry, not from the placeholder.
  EXPECT_EQ(openScan.scannedDpi, 150);
  // The name fills its field; the sprite's geometry after it is untouched.
  EXPECT_EQ(std::string(openScan.spriteName), "waitimage!\xC2\xA3");
  EXPECT_EQ(openScan.imageInfo.width, 120);
  EXPECT_EQ(openScan.imageInfo.height, 30);
  // The resources folder and LSHOn are shared by the whole program, so they are put back for later
  // tests.
  host::SetResourcesFolder(resources);
  LSHOn = false;
}

// The fuzz target page_decompress starts from the committed streams of tests/data/fuzz (made by
// tools/fuzz_seeds.py): two little-endian bytes of output capacity, then a stream that must
// rebuild exactly that many bytes.
TEST(PageImageCompression, CommittedFuzzSeedsRebuildTheirWholeOutput) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "fuzz" /
                                                               "page_decompress")) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes seed = ReadBytes(entry.path());
    ASSERT_GE(seed.size(), 2u);
    // For example, the bytes 0x2C and 0x01 give 44 + 256 = 300.
    const int capacity = seed[0] | seed[1] << 8;
    // The spare byte keeps the buffer from being empty when the capacity is 0. DecompressData is
    // still told the exact capacity, so a stream that makes too much fails and one that makes too
    // little shows in `written`.
    Bytes out(size_t(capacity) + 1);
    int written = 0;
    EXPECT_TRUE(DecompressData(reinterpret_cast<const char*>(seed.data() + 2), int(seed.size() - 2),
                               reinterpret_cast<char*>(out.data()), capacity, &written));
    EXPECT_EQ(written, capacity);
    seeds++;
  }
  // Keeps the test from passing when the seed folder is empty.
  EXPECT_GE(seeds, 2);
}

}  // namespace
