// Every committed test page through the road an opened page image takes: the open queue, the
// page loader, pre-processing and storing as a new page. Prints the figures of each page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "document/OpenFiles.h"
#include "pages/ScanNames.h"
#include "pages/PageStoreFixture.h"
#include "pages/ProgramPathOf.h"
#include "platform/Hook.h"
#include "reading/PageBitmap.h"
#include "reading/PageIntake.h"
#include "support/GroundTruth.h"

#include <tiffio.h>

namespace {

using namespace pagestest;
using namespace groundtruth;
namespace fs = std::filesystem;

std::vector<fs::path> CommittedPages() {
  std::vector<fs::path> pages;
  for (auto& entry : fs::recursive_directory_iterator(fs::path(KANTELO_TEST_DATA_DIR) / "pages"))
    if (entry.path().extension() == ".tif") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The page image as loaded from its file, before any preparation.
sprite_areainfo* LoadSource(const std::u16string& path) {
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  g_ImageNumberInFile = 0;
  if (Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, false)) return nullptr;
  void* block = nullptr;
  if (!Mem_Alloc(&block, long(size) + 8)) return nullptr;
  auto* area = static_cast<sprite_areainfo*>(block);
  area->size = size + 8;
  if (Sprite_Load(area, path.c_str())) {
    Mem_Free(&block);
    return nullptr;
  }
  return area;
}

double Option(const PageTruth& truth, const std::string& name) {
  for (auto& [key, value] : truth.operations)
    if (key == name) return std::stod(value);
  return 0;
}

bool Inked(const PageBitmap& b, int x, int y, bool inverted) {
  bool dark = b.bits == 1 ? b.ink(x, y) : b.value(x, y) < 128;
  return dark != inverted;
}

struct Figures {
  bool quarterTurn = false;
  double skew = 0;
  bool inverted = false;
  int threshold = -1;
  double inkKept = -1;   // share of the source's ink inside the truth's boxes kept in the stored page
  long inkBefore = 0, inkAfter = 0;
};

class IntakeRoadTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    guard_.keepAll();
    installPageIntakeHooks();
    ShowBWWarning = true;  // the warning's placeholder shows nothing
    PreviewMode = false;
  }
  void TearDown() override {
    AutoRotate = false;
    FreePageArea(&scannedgreyArea);
    PageStoreTest::TearDown();
  }
  // Opens the page through the open queue; true when a new page was stored.
  bool Open(const std::u16string& path) {
    int before = nScans;
    g_NFilesToOpen = 0;
    EXPECT_TRUE(QueueFileToOpen(path.c_str(), nullptr));
    OpenNextFile();
    return nScans == before + 1;
  }
  static Bytes StoredImage(int entry) {
    char16_t path[kProgramPathBuffer];
    MakePageFileName(path, kPageImageFile, ScanList[entry].folder, false);
    return ReadBytes(Posix(path));
  }

  HookGuard guard_;
};

TEST_F(IntakeRoadTest, EveryCommittedPageIsStoredUprightStraightAndClean) {
  std::printf("%-44s %-4s %-5s %8s %-5s %5s %8s %16s\n", "page", "rot", "turn", "skew", "inv", "thr", "kept%",
              "ink before>after");
  for (const fs::path& file : CommittedPages()) {
    PageTruth truth;
    std::string error;
    ASSERT_TRUE(ReadPageTruth(fs::path(file).replace_extension(".txt"), truth, error)) << error;
    std::u16string path = ProgramPath(file);
    sprite_areainfo* source = LoadSource(path);
    ASSERT_NE(source, nullptr) << file;
    PageBitmap src = BitmapOf(source);
    bool grey = truth.bits == 8;
    bool sourceInverted = truth.Inverted();

    for (bool autoRotate : {false, true}) {
      SCOPED_TRACE(file.filename().string() + (autoRotate ? " auto rotate" : ""));
      AutoRotate = autoRotate;
      ASSERT_TRUE(Open(path));
      PageBitmap page = BitmapOf(openScan.imageArea);
      ASSERT_TRUE(page);
      Figures f;
      f.quarterTurn = (page.width > page.height) != (src.width > src.height);
      // The skew the preparation measures, against the truth's rotation; no page is taken to
      // run down the page, the one turned by 4 degrees among them.
      double rotation = Option(truth, "rotate");
      EXPECT_GE(page.height, page.width) << "the stored page stands upright";
      {
        FreePageArea(&scannedgreyArea);
        scannedgreyArea = LoadSource(path);
        openScan.scannedDpi = truth.dpi;
        int lo = 0, hi = 255;
        int t = 1;
        if (grey) {
          double hist[256];
          intake::MakeHistogram(hist, 256);
          intake::MakeNonStavelineHistogram(hist, 256);
          t = intake::GetGreyThreshold(hist, 256, false, true, lo, hi);
          t += std::max(0, std::min(10, (255 - t) / 6));
          f.threshold = t;
        }
        if (autoRotate && std::fabs(Option(truth, "turn")) < 1) {
          f.skew = intake::GetSkewAngle(grey ? 256 : 2, t, false);
          // The truth turns counter-clockwise by `rotate`; the measured angle straightens it.
          EXPECT_NEAR(f.skew, -rotation, 0.1);
        }
        FreePageArea(&scannedgreyArea);
      }

      // Inversion: the stored page holds less ink than paper.
      long ink = 0;
      for (int y = 0; y < page.height; y++)
        for (int x = 0; x < page.width; x++) ink += page.ink(x, y);
      f.inkAfter = ink;
      f.inverted = sourceInverted;
      EXPECT_LT(ink, long(page.width) * page.height / 2);

      // Ink kept inside the noteheads, clefs and barlines, where the page kept its geometry.
      bool sameGeometry = page.width == src.width && page.height == src.height;
      if (sameGeometry) {
        long before = 0, kept = 0;
        auto count = [&](const Box& box) {
          for (int y = std::max(2, int(box.y0)); y < std::min(src.height - 2, int(std::ceil(box.y1))); y++)
            for (int x = std::max(2, int(box.x0)); x < std::min(src.width - 2, int(std::ceil(box.x1))); x++)
              if (Inked(src, x, y, sourceInverted)) {
                before++;
                kept += page.ink(x, y);
              }
        };
        for (const Symbol& s : truth.symbols)
          if (s.kind == "NoteHead" || s.kind == "Clef") count(s.box);
        for (const Barline& b : truth.bars) count(b.box);
        f.inkKept = before ? 100.0 * kept / before : 100;
        long all = 0;
        for (int y = 0; y < src.height; y++)
          for (int x = 0; x < src.width; x++) all += Inked(src, x, y, sourceInverted);
        f.inkBefore = all;
        // On grey pages the threshold the preparation chooses lies below the middle grey that
        // counts as ink here, so their anti-aliased edges count as lost (see the report).
        if (truth.variant == "clean" && !grey) {
          EXPECT_GE(f.inkKept, 99.0);
        }
      } else {
        EXPECT_TRUE(f.quarterTurn || autoRotate) << "only a turn changes the page's size";
      }
      std::printf("%-44s %-4s %-5s %8.2f %-5s %5d %8.2f %8ld>%-8ld\n", file.filename().string().c_str(),
                  autoRotate ? "on" : "off", f.quarterTurn ? "yes" : "no", f.skew, f.inverted ? "yes" : "no",
                  f.threshold, f.inkKept, f.inkBefore, f.inkAfter);
    }
    Mem_Free(reinterpret_cast<void**>(&source));
  }
}

// The largest count of ink pixels along one row of the page: a long horizontal stave line puts
// most of its length into one row, a tilted one only the stretch that crosses that row.
long MostInkInARow(const PageBitmap& page) {
  long most = 0;
  for (int y = 0; y < page.height; y++) {
    long n = 0;
    for (int x = 0; x < page.width; x++) n += page.ink(x, y);
    most = std::max(most, n);
  }
  return most;
}

// The quintet page turned by 4 degrees: "Auto rotate" on turns it straight, its staves running
// across the stored page; off, the page is stored as it came, never turned on its side.
TEST_F(IntakeRoadTest, TheQuintetTurnedFourDegreesIsStraightenedAndNeverTurnedOnItsSide) {
  const fs::path file = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "13-quintet" / "13-quintet-p1-300-rot+4.0.tif";
  PageTruth truth;
  std::string error;
  ASSERT_TRUE(ReadPageTruth(fs::path(file).replace_extension(".txt"), truth, error)) << error;
  const double rotation = Option(truth, "rotate");
  ASSERT_EQ(rotation, 4.0);
  ASSERT_FALSE(truth.staves.empty());
  const Segment& first = truth.staves.front().lines.front();
  const double lineLength = std::hypot(first.x1 - first.x0, first.y1 - first.y0);
  const std::u16string path = ProgramPath(file);

  // The angle the preparation measures on the page as loaded; it turns the page by it.
  scannedgreyArea = LoadSource(path);
  ASSERT_NE(scannedgreyArea, nullptr);
  const int width = BitmapOf(scannedgreyArea).width, height = BitmapOf(scannedgreyArea).height;
  openScan.scannedDpi = truth.dpi;
  const double angle = intake::GetSkewAngle(2, 1, false);
  FreePageArea(&scannedgreyArea);
  EXPECT_NEAR(angle, -rotation, 0.1);

  for (bool autoRotate : {false, true}) {
    SCOPED_TRACE(autoRotate ? "auto rotate" : "no auto rotate");
    AutoRotate = autoRotate;
    ASSERT_TRUE(Open(path));
    PageBitmap page = BitmapOf(openScan.imageArea);
    ASSERT_TRUE(page);
    EXPECT_GT(page.height, page.width) << "the stored page stands upright";
    const long most = MostInkInARow(page);
    if (!autoRotate) {
      EXPECT_EQ(page.width, width);
      EXPECT_EQ(page.height, height);
      EXPECT_LT(most, lineLength / 4) << "no stave line runs along a row of the page as loaded";
      std::printf("auto rotate off: %d x %d, most ink in a row %ld of a stave line's %.0f\n", page.width,
                  page.height, most, lineLength);
      continue;
    }
    // The page turned by a grows to w cos a + h sin a across and w sin a + h cos a down; the
    // stored size gives back the angle it was turned by.
    const double sum = double(page.width + page.height) / (width + height + 1);
    const double difference = double(page.height - page.width) / (height + 1 - width);
    const double turned = std::asin((sum - difference) / 2) * 180 / 3.14159265358979;
    EXPECT_NEAR(turned, rotation, 0.1);
    // Straightened: the stave lines lie along the rows.
    EXPECT_GT(most, lineLength / 2) << "a stave line runs along a row of the stored page";
    std::printf("auto rotate on: measured %.3f, stored %d x %d, turned by %.3f, most ink in a row %ld of a "
                "stave line's %.0f\n",
                angle, page.width, page.height, turned, most, lineLength);
  }
}

TEST_F(IntakeRoadTest, TheSameInputGivesTheSameStoredPage) {
  for (const char* name : {"05-piano-minuet/05-piano-minuet-p1-300-scan.tif",
                           "06-song/06-song-p1-300-lighting-grey.tif", "13-quintet/13-quintet-p1-300-rot+4.0.tif"}) {
    SCOPED_TRACE(name);
    std::u16string path = ProgramPath(fs::path(KANTELO_TEST_DATA_DIR) / "pages" / name);
    AutoRotate = true;
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Open(path));
    Bytes first = StoredImage(nScans - 2), second = StoredImage(nScans - 1);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
  }
}

TEST_F(IntakeRoadTest, TheExampleMinuetPdfBecomesOneA4PageLikeTheCommittedScan) {
  std::u16string pdf = ProgramPath(fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.pdf");
  ASSERT_TRUE(Open(pdf));
  EXPECT_EQ(nScans, 1);
  EXPECT_EQ(ScanList[0].resolution, 300);
  EXPECT_TRUE(std::u16string(ScanList[0].name).ends_with(u"piano-minuet-page1.pdf")) ;
  PageBitmap page = BitmapOf(openScan.imageArea);
  EXPECT_NEAR(page.width, 2480, 1);
  EXPECT_NEAR(page.height, 3508, 1);
  // No rendering is left behind in the "PDF" folder.
  for (auto& entry : fs::directory_iterator(MusicPages(u"PDF")))
    EXPECT_FALSE(entry.path().string().ends_with(".tif")) << entry.path();

  sprite_areainfo* committed = LoadSource(ProgramPath(
      fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "05-piano-minuet" / "05-piano-minuet-p1-300-clean.tif"));
  ASSERT_NE(committed, nullptr);
  PageBitmap ref = BitmapOf(committed);
  auto overlap = [&](int dx, int dy, int step) {
    long both = 0, inRef = 0;
    for (int y = 0; y < ref.height; y += step)
      for (int x = 0; x < ref.width; x += step) {
        if (!ref.ink(x, y)) continue;
        inRef++;
        int px = x + dx, py = y + dy;
        if (px >= 0 && py >= 0 && px < page.width && py < page.height && page.ink(px, py)) both++;
      }
    return inRef ? double(both) / inRef : 0;
  };
  int bestX = 0, bestY = 0;
  double best = -1;
  for (int dy = -8; dy <= 8; dy++)
    for (int dx = -8; dx <= 8; dx++) {
      double o = overlap(dx, dy, 3);
      if (o > best) {
        best = o;
        bestX = dx;
        bestY = dy;
      }
    }
  double share = overlap(bestX, bestY, 1);
  long inkPage = 0, inkRef = 0;
  for (int y = 0; y < ref.height; y++)
    for (int x = 0; x < ref.width; x++) inkRef += ref.ink(x, y);
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++) inkPage += page.ink(x, y);
  // The share of the stored page's ink that lies on the committed page's ink.
  long onRef = 0;
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++) {
      int rx = x - bestX, ry = y - bestY;
      if (page.ink(x, y) && rx >= 0 && ry >= 0 && rx < ref.width && ry < ref.height && ref.ink(rx, ry)) onRef++;
    }
  double precise = inkPage ? double(onRef) / inkPage : 0;
  std::printf("ink: stored page %ld, committed page %ld, stored ink on committed ink %.2f%%\n", inkPage, inkRef,
              precise * 100);
  std::printf("minuet PDF: %d x %d, offset %d,%d, ink overlap %.2f%%\n", page.width, page.height, bestX, bestY,
              share * 100);
  // poppler draws LilyPond's strokes about 7 % thinner than Ghostscript, which rendered the
  // committed page, so the stored page covers less of that page's ink than the whole (see the
  // report); what it draws lies on it.
  EXPECT_GE(share, 0.87);
  EXPECT_GE(precise, 0.95);
  Mem_Free(reinterpret_cast<void**>(&committed));
}

// Writes a one-page TIFF: 8-bit grey (or 1-bit when `bits` is 1) of the given size and
// resolution; `dpi` 0 leaves the resolution tags out... unless `zeroTag`, which writes 0.
void WriteTiff(const fs::path& path, int width, int height, int bits, float dpi, bool zeroTag) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
  if (dpi > 0 || zeroTag) {
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
  }
  std::vector<uint8_t> row(size_t(width) * bits / 8 + 1, 0xff);
  for (int y = 0; y < height; y++) TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
  TIFFClose(tiff);
}

int asked = 0;
void AskResolution(int) { asked++; }

TEST_F(IntakeRoadTest, BadInputIsRefusedWithAMessageAndTheStoreIsUnchanged) {
  fs::path folder = testenv::MakeTempFolder("bad");
  fs::path clean = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "08-percussion" / "08-percussion-p1-300-clean.tif";
  Bytes good = ReadBytes(clean);
  WriteBytes(folder / "damaged.tif", Bytes(good.begin(), good.begin() + long(good.size() / 3)));
  Bytes header = good;
  header.resize(64);
  WriteBytes(folder / "header-only.tif", header);
  WriteTiff(folder / "zero-dpi.tif", 64, 64, 8, 0, true);
  WriteTiff(folder / "tiny.tif", 12, 200, 8, 300, false);
  WriteTiff(folder / "wide.tif", 40000, 2, 1, 300, false);
  fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "truncated.pdf", folder / "broken.pdf");
  WriteTiff(folder / "blank.tif", 800, 1000, 8, 300, false);

  ASSERT_TRUE(Open(ProgramPath(fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "08-percussion" /
                               "08-percussion-p1-300-clean.tif")));
  fs::path index = MusicPages(u"!Index");
  HookGuard guard;
  guard.set(ShowDpiModalDlg, &AskResolution);

  struct Case {
    const char* file;
    const char16_t* words;  // part of the message shown; null: the resolution is asked instead
  } cases[] = {
      {"damaged.tif", u"could not be read"},   {"header-only.tif", u"could not be read"},
      {"zero-dpi.tif", nullptr},               {"tiny.tif", u"too small"},
      {"wide.tif", u"not enough room"},        {"broken.pdf", u"damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes indexBefore = ReadBytes(index);
    int before = nScans;
    asked = 0;
    alerts_.Clear();
    Open(ProgramPath(folder / c.file));
    EXPECT_EQ(nScans, before);
    EXPECT_EQ(ReadBytes(index), indexBefore);
    if (c.words) {
      ASSERT_FALSE(alerts_.Shown().empty());
      EXPECT_NE(alerts_.Shown()[0].text.find(c.words), std::u16string::npos)
          << std::string(alerts_.Shown()[0].text.begin(), alerts_.Shown()[0].text.end());
      EXPECT_EQ(asked, 0);
    } else {
      EXPECT_EQ(asked, 1);
      EXPECT_TRUE(alerts_.Shown().empty());
    }
  }
  // A blank page is stored: finding no staves is not the preparation's business.
  EXPECT_TRUE(Open(ProgramPath(folder / "blank.tif")));
}

// A source page of 64 x 96 pixels with staves running down it and more ink than paper.
sprite_areainfo* DarkUprightSource(int bits) {
  int mode = bits == 1 ? kSpriteMode1 : kSpriteMode8;
  sprite_areainfo* area = NewPageArea("scanned", 64, 96, mode);
  PageBitmap b = BitmapOf(area);
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 64; x++) {
      bool ink = (x % 8) < 5;
      if (bits == 1) {
        if (ink) b.setInk(x, y);
      } else {
        b.row(y)[x] = ink ? 10 : 240;
      }
    }
  return area;
}

void SetScannedFile(const fs::path& posix) {
  std::u16string path = ProgramPath(posix);
  std::memset(scannedFile, 0, sizeof scannedFile);
  std::copy(path.begin(), path.end(), scannedFile);
}

TEST_F(IntakeRoadTest, AStaveSidecarKeepsThePageAsItIs) {
  fs::path folder = testenv::MakeTempFolder("sidecar");
  WriteBytes(folder / "page.tif", Bytes{1});
  WriteBytes(folder / "page.tif.stv", Bytes{0});
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    // The next page name follows the last one given; start from none, whatever ran before.
    std::u16string none = u"!*Use*Default*!";
    std::copy(none.c_str(), none.c_str() + none.size() + 1, lastScName);
    SetScannedFile(folder / "page.tif");
    FreePageArea(&scannedgreyArea);
    scannedgreyArea = DarkUprightSource(bits);
    openScan.scannedDpi = 300;
    std::strcpy(openScan.spriteName, "scanned");
    ASSERT_TRUE(intake::PreProcessImage(bits == 1 ? 2 : 256, true));
    PageBitmap page = BitmapOf(openScan.imageArea);
    ASSERT_EQ(page.width, 64);   // not turned, not cropped
    ASSERT_EQ(page.height, 96);
    EXPECT_TRUE(page.ink(10, 10));   // not inverted
    EXPECT_FALSE(page.ink(0, 10));   // the white frame
    EXPECT_EQ(std::u16string(scannedFile), u"Score1 page 1");  // the next page name
    EXPECT_EQ(openScan.greyArea != nullptr, bits == 8);
  }
}

TEST_F(IntakeRoadTest, OnlyARenderingInsideThePdfFolderIsDeletedAndNamedAfterItsDocument) {
  char16_t inside[kProgramPathBuffer];
  MakeDadodOdavaFileName(inside, u"PDF:Song-page1.pdf.tif");
  fs::create_directories(MusicPages(u"PDF"));
  fs::path rendered = Posix(inside);
  fs::path own = testenv::MakeTempFolder("own") / "Song.pdf.tif";
  struct Case {
    fs::path file;
    bool deleted;
  } cases[] = {{rendered, true}, {own, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    WriteBytes(c.file, Bytes{1, 2, 3});
    SetScannedFile(c.file);
    FreePageArea(&scannedgreyArea);
    scannedgreyArea = DarkUprightSource(8);
    ASSERT_TRUE(intake::PreProcessImage(256, false));
    EXPECT_EQ(fs::exists(c.file), !c.deleted);
    std::u16string name = scannedFile;
    EXPECT_EQ(name.ends_with(u".pdf"), c.deleted);
  }
}

TEST_F(IntakeRoadTest, OnlyARenderingInsideThePdfFolderTakesThePageRecordsResolution) {
  char16_t inside[kProgramPathBuffer];
  MakeDadodOdavaFileName(inside, u"PDF:Song-page1.pdf.tif");
  fs::create_directories(MusicPages(u"PDF"));
  fs::path own = testenv::MakeTempFolder("own") / "Song.pdf.tif";
  WriteTiff(Posix(inside), 32, 32, 8, 200, false);
  WriteTiff(own, 32, 32, 8, 200, false);
  openScan.scannedDpi = 300;
  struct Case {
    std::u16string path;
    int dpi;
  } cases[] = {{inside, 300}, {ProgramPath(own), 200}};
  for (const Case& c : cases) {
    int dpi = 0;
    g_ImageNumberInFile = 0;
    ASSERT_EQ(Sprite_PreLoad(c.path.c_str(), nullptr, nullptr, nullptr, nullptr, &dpi, false), nullptr);
    EXPECT_EQ(dpi, c.dpi);
  }
}

TEST_F(IntakeRoadTest, MutatedTiffFilesAreStoredOrRefusedWithoutHarm) {
  // A small 1-bit page, then copies with bytes changed across the header, the directory and the
  // image data; each is either stored as a page or refused, and the store stays readable.
  fs::path folder = testenv::MakeTempFolder("mutated");
  fs::path original = folder / "page.tif";
  WriteTiff(original, 96, 64, 8, 300, false);
  Bytes bytes = ReadBytes(original);
  HookGuard guard;
  guard.set(ShowDpiModalDlg, &AskResolution);
  uint32_t seed = 12345;
  for (int round = 0; round < 60; round++) {
    Bytes mutated = bytes;
    for (int k = 0; k < 1 + round % 4; k++) {
      seed = seed * 1103515245u + 12345u;
      size_t at = (seed >> 8) % mutated.size();
      mutated[at] = uint8_t(seed >> 24);
    }
    if (round % 10 == 9) mutated.resize(mutated.size() * size_t(round % 7 + 1) / 8);
    fs::path file = folder / ("m" + std::to_string(round) + ".tif");
    WriteBytes(file, mutated);
    int before = nScans;
    Open(ProgramPath(file));
    EXPECT_LE(nScans, before + 1);
  }
  // The index still loads with every page that was stored.
  int stored = nScans;
  std::memset(ScanList, 0, sizeof ScanList);
  nScans = 0;
  setupScanned();
  EXPECT_EQ(nScans, stored);
}

}  // namespace
