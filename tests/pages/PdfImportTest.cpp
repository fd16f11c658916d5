// PDF import: the committed fixture documents (tools/pdf_fixtures.py) are rendered into the
// music-pages "PDF" folder and queued after the document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/OpenFiles.h"
#include "pages/PdfImport.h"
#include "pages/PageStoreFixture.h"
#include "pages/ProgramPathOf.h"
#include "platform/Hook.h"

namespace {

using namespace pagestest;
namespace fs = std::filesystem;

class PdfImportTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    g_NFilesToOpen = 0;
  }
  void TearDown() override {
    g_NFilesToOpen = 0;
    PageStoreTest::TearDown();
  }
  // Copies the fixture under `name` into a folder of the test and queues it as the first file.
  std::u16string Document(const char* fixture, const std::string& name) {
    fs::path folder = testenv::MakeTempFolder("pdf");
    fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / fixture, folder / name);
    std::u16string path = ProgramPath(folder / name);
    g_NFilesToOpen = 0;
    QueueFileToOpen(path.c_str(), nullptr);
    return path;
  }
  std::vector<std::u16string> Queued() const {
    std::vector<std::u16string> out;
    for (int i = 1; i < g_NFilesToOpen; i++) out.emplace_back(g_FilesToOpen[i]);
    return out;
  }
  // Width, height and resolution of a rendered page file.
  static void Measure(const std::u16string& path, int* width, int* height, int* dpi, int* bits) {
    int size = 0, mode = 0;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, width, height, &mode, dpi, true), nullptr);
    *bits = mode;
  }
  bool AlertSays(const char16_t* words) const {
    for (const auto& a : alerts_.Shown())
      if (a.text.find(words) != std::u16string::npos) return true;
    return false;
  }
};

TEST(PdfRenderResolutionTest, OversizedPagesAreScaledToFitAnA3SheetAtTheBaseResolution) {
  struct Case {
    double width, height, dpi;
  } cases[] = {
      {612, 792, 300},                       // Letter
      {595, 842, 300},                       // A4
      {841, 1190, 300},                      // A3 fits
      {792, 1224, 300.0 / (5100.0 / 4962)},  // tabloid: too high
      {1224, 1584, 300.0 / (5100.0 / 3506)}, // below the limits in points, still rendered to fit
      {5000, 5000, 300.0 / (5000.0 / 72 * 300 / 3506)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    double dpi = PDFRenderResolution(c.width, c.height, 1);
    EXPECT_NEAR(dpi, c.dpi, 1e-9);
    EXPECT_LE(std::floor(c.width / 72 * dpi + 1e-9), 3506);
    EXPECT_LE(std::floor(c.height / 72 * dpi + 1e-9), 4962);
  }
}

TEST_F(PdfImportTest, OnePageIsRenderedAt300DpiAndQueuedAfterTheDocument) {
  Document("letter.pdf", "Letter.pdf");
  ASSERT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
  auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].ends_with(u"PDF:Letter-page1.pdf.tif"));
  EXPECT_EQ(std::u16string(g_FileExtensionsToOpen[1]), u".pdf");
  EXPECT_TRUE(IsRenderedPdfPage(queued[0].c_str()));
  int width = 0, height = 0, dpi = 0, bits = 0;
  Measure(queued[0], &width, &height, &dpi, &bits);
  EXPECT_EQ(width, 2550);
  EXPECT_EQ(height, 3300);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(openScan.scannedDpi, 300);
  // Only the named page is left in the folder: the copy and the first rendering are gone.
  int files = 0;
  for (auto& entry : fs::directory_iterator(MusicPages(u"PDF"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(PdfImportTest, OversizedPagesFitTheLimits) {
  struct Case {
    const char* fixture;
    int width, height;
  } cases[] = {{"tabloid.pdf", int(792 / 72.0 * 300 * 4962 / 5100.0), 4962}, {"huge.pdf", 3506, 3506}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Document(c.fixture, c.fixture);
    ASSERT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
    ASSERT_EQ(Queued().size(), 1u);
    int width = 0, height = 0, dpi = 0, bits = 0;
    Measure(Queued()[0], &width, &height, &dpi, &bits);
    EXPECT_NEAR(width, c.width, 1);
    EXPECT_NEAR(height, c.height, 1);
  }
}

bool ChooseSecondPage() {
  g_PDFPages[1] = 1;
  return true;
}

TEST_F(PdfImportTest, ALongDocumentOffersItsFirst400Pages) {
  HookGuard guard;
  guard.set(ShowPDFPageRangeModalDlg, &ChooseSecondPage);
  Document("pages-450.pdf", "Long.pdf");
  ASSERT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
  EXPECT_EQ(g_PDFNPages, 400u);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_TRUE(Queued()[0].ends_with(u"Long-page2.pdf.tif"));
}

TEST_F(PdfImportTest, AFullQueueTakesNoMorePages) {
  for (int held : {399, 400}) {
    SCOPED_TRACE(held);
    Document("letter.pdf", "Letter.pdf");
    std::u16string self = g_FilesToOpen[0];
    while (g_NFilesToOpen < held) QueueFileToOpen(u":nowhere:x.tif", nullptr);
    ASSERT_TRUE(LoadPDFFile(self.c_str()));
    EXPECT_EQ(g_NFilesToOpen, held == 399 ? 400 : 400);
    EXPECT_EQ(std::u16string(g_FilesToOpen[1]).ends_with(u".pdf.tif"), held == 399);
  }
}

TEST_F(PdfImportTest, TheDocumentNameIsCutAndMadeSafeForPaths) {
  struct Case {
    std::string file;
    std::u16string page;
  } cases[] = {
      {"A rather long document name.pdf", u"PDF:A rather long documen-page1.pdf.tif"},
      {"it's \"x\" a\\b.pdf", u"PDF:it_s _x_ a_b-page1.pdf.tif"},
      {"Sonata:2.pdf", u"PDF:Sonata_2-page1.pdf.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Document("letter.pdf", c.file);
    ASSERT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
    auto queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].ends_with(c.page)) << std::string(queued[0].begin(), queued[0].end());
  }
}

int passwordsAsked = 0;
const char16_t* answer = u"";
bool TypePassword() {
  passwordsAsked++;
  for (int i = 0;; i++) {
    g_PDFPassword[i] = answer[i];
    if (!answer[i]) break;
  }
  return true;
}

TEST_F(PdfImportTest, LockedDocumentNeedsItsPassword) {
  struct Case {
    const char16_t* typed;  // null: the dialog is cancelled
    bool result;
    int asked;
    size_t pages;
    bool refusedMessage;
  } cases[] = {
      {nullptr, false, 0, 0, false},
      {u"wrong", false, 3, 0, true},
      {u"minuet", true, 1, 1, false},
  };
  for (const Case& c : cases) {
    HookGuard guard;
    if (c.typed) guard.set(ShowPDFPasswordModalDlg, &TypePassword);
    answer = c.typed ? c.typed : u"";
    passwordsAsked = 0;
    alerts_.Clear();
    Document("locked.pdf", "Locked.pdf");
    EXPECT_EQ(LoadPDFFile(g_FilesToOpen[0]), c.result);
    EXPECT_EQ(passwordsAsked, c.asked);
    EXPECT_EQ(Queued().size(), c.pages);
    EXPECT_EQ(AlertSays(u"password was refused"), c.refusedMessage);
    if (!c.refusedMessage) {
      EXPECT_TRUE(alerts_.Shown().empty());
    }
    // The password does not stay in memory.
    for (char16_t unit : g_PDFPassword) ASSERT_EQ(unit, 0);
  }
}

TEST_F(PdfImportTest, DamagedDocumentIsReportedAndNothingIsQueued) {
  fs::path index = MusicPages(u"!Index");
  bool hadIndex = fs::exists(index);
  Bytes before = hadIndex ? ReadBytes(index) : Bytes{};
  Document("truncated.pdf", "Broken.pdf");
  EXPECT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(AlertSays(u"damaged"));
  EXPECT_EQ(fs::exists(index), hadIndex);
  if (hadIndex) {
    EXPECT_EQ(ReadBytes(index), before);
  }
}

TEST_F(PdfImportTest, RenderedPagesAreRecognisedOnlyInsideThePdfFolder) {
  char16_t inside[kProgramPathBuffer];
  MakeDadodOdavaFileName(inside, u"PDF:Song-page1.pdf.tif");
  EXPECT_TRUE(IsRenderedPdfPage(inside));
  MakeDadodOdavaFileName(inside, u"PDF:Song-page1.pdf.bmp");
  EXPECT_TRUE(IsRenderedPdfPage(inside));
  MakeDadodOdavaFileName(inside, u"PDF:Song-page1.tif");
  EXPECT_FALSE(IsRenderedPdfPage(inside));
  MakeDadodOdavaFileName(inside, u"Song-page1.pdf.tif");
  EXPECT_FALSE(IsRenderedPdfPage(inside));
  EXPECT_FALSE(IsRenderedPdfPage(u":home:anna:scores:Song.pdf.tif"));
  MakeDadodOdavaFileName(inside, u"PDF:deeper:Song.pdf.tif");
  EXPECT_FALSE(IsRenderedPdfPage(inside));
}

}  // namespace
