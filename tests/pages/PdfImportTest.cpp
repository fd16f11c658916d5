// PDF import: the committed fixture documents (tools/pdf_fixtures.py) are rendered into the
// music-pages "PDF" folder and queued after the document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/OpenFiles.h"
#include "host/pdf/PdfDocument.h"
#include "pages/PdfImport.h"
#include "pages/PageStoreFixture.h"
#include "pages/ProgramPathOf.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "platform/Hook.h"
#include "platform/PageImage.h"

namespace {

using namespace pagestest;
namespace fs = std::filesystem;

// Runs LoadPDFFile on fixture documents and looks at what it leaves in the queue of files to open,
// in the "PDF" folder and among the alerts. Document puts a copy of a fixture at place 0 of the
// queue, LoadPDFFile adds the rendered pages after it, and Queued lists what stands from place 1
// on. The queue is a set of globals, emptied around each test and again by each call of Document,
// so one test can run through several cases. The dialogs are replaced through hooks where a case
// needs an answer. Further tests call the resolution rule and the renderer directly, without the
// queue.
class PdfImportTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    g_NFilesToOpen = 0;
  }
  // The queue is not part of what ResetStore clears, so it is emptied here before the base class
  // does its own cleaning.
  void TearDown() override {
    g_NFilesToOpen = 0;
    PageStoreTest::TearDown();
  }
  // Copies the fixture under `name` into a folder of the test and queues it as the first file.
  std::u16string Document(const char* fixture, const std::string& name) {
    // copy_file throws if the target exists, so cases that use the same name twice depend on
    // getting a new folder from this call.
    fs::path folder = testenv::MakeTempFolder("pdf");
    fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / fixture, folder / name);
    std::u16string path = ProgramPath(folder / name);
    // Emptying the queue first is what puts the document at place 0, where the tests and Queued
    // expect it.
    g_NFilesToOpen = 0;
    QueueFileToOpen(path.c_str(), nullptr);
    return path;
  }
  std::vector<std::u16string> Queued() const {
    std::vector<std::u16string> out;
    // Place 0 is the document itself, so counting starts at 1.
    for (int i = 1; i < g_NFilesToOpen; i++) out.emplace_back(g_FilesToOpen[i]);
    return out;
  }
  // Width, height and resolution of a rendered page file.
  static void Measure(const std::u16string& path, int* width, int* height, int* dpi, int* bits) {
    int size = 0, mode = 0;
    // A failed ASSERT leaves this function but not the test that called it; the caller then goes
    // on with the values it passed in and fails on those as well.
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, width, height, &mode, dpi, true), nullptr);
    *bits = mode;
  }
  // Looks for the words anywhere in the text of each alert shown so far, so a test with several
  // cases has to clear the alerts between them.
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
  // The limits are 3506 x 4962 pixels, and the side that exceeds its limit by the larger factor
  // decides. A page of 1224 x 1584 points would be 5100 x 6600 pixels at 300 dpi; the factors are
  // 1.45 and 1.33, so the width wins and the result is about 206 dpi.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    double dpi = PDFRenderResolution(c.width, c.height, 1);
    EXPECT_NEAR(dpi, c.dpi, 1e-9);
    // Whole pixels are counted. The small addition lets a product that rounding leaves just under
    // a whole number count as that number.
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
  // The extension kept beside the queued page is that of the source document, although the file
  // itself is a TIFF.
  EXPECT_EQ(std::u16string(g_FileExtensionsToOpen[1]), u".pdf");
  EXPECT_TRUE(IsRenderedPdfPage(queued[0].c_str()));
  int width = 0, height = 0, dpi = 0, bits = 0;
  Measure(queued[0], &width, &height, &dpi, &bits);
  // A page of 612 x 792 points is 8.5 x 11 inches, which at 300 dpi gives 2550 x 3300 pixels.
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
    // The tabloid page would be 3300 x 5100 pixels at 300 dpi; scaled by 4962 / 5100 its width
    // becomes 3210. The check allows one pixel either way for rounding.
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

// Takes the place of the page range dialog. Places in g_PDFPages count from 0, so setting place 1
// chooses page 2; returning true accepts the choice.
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
  // The queue holds 400 files including the document. With 399 there is room for one page, with
  // 400 for none, and the import still reports success.
  for (int held : {399, 400}) {
    SCOPED_TRACE(held);
    Document("letter.pdf", "Letter.pdf");
    std::u16string self = g_FilesToOpen[0];
    while (g_NFilesToOpen < held) QueueFileToOpen(u":nowhere:x.tif", nullptr);
    ASSERT_TRUE(LoadPDFFile(self.c_str()));
    EXPECT_EQ(g_NFilesToOpen, held == 399 ? 400 : 400);
    // The page goes in directly after the document, ahead of the files already waiting, so place 1
    // tells whether it was taken. With a full queue a filler still stands there.
    EXPECT_EQ(std::u16string(g_FilesToOpen[1]).ends_with(u".pdf.tif"), held == 399);
  }
}

// The first name is cut after 21 characters. Quotes, backslashes and colons become underscores; a
// colon separates folders in the program's paths, so one left in the name would point to another
// place.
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

// These are globals because the functions set as hooks take no arguments; the test sets both
// before each case and reads the count afterwards.
int passwordsAsked = 0;
const char16_t* answer = u"";
bool TypePassword() {
  passwordsAsked++;
  // The unit is copied before it is tested, so the terminating zero reaches g_PDFPassword too and
  // an empty answer still clears its first unit.
  for (int i = 0;; i++) {
    g_PDFPassword[i] = answer[i];
    if (!answer[i]) break;
  }
  return true;
}
bool CancelPassword() {
  passwordsAsked++;
  return false;
}

// A wrong password is asked for again, and as TypePassword repeats the same answer, the third
// refusal ends the attempt with one message. Cancelling ends it at once and silently, since the
// user already knows why nothing opened.
TEST_F(PdfImportTest, LockedDocumentNeedsItsPassword) {
  enum Dialog { kNotBuilt, kCancelled, kTyped };
  struct Case {
    Dialog dialog;
    const char16_t* typed;
    bool result;
    int asked;
    size_t pages;
    const char16_t* message;  // null: nothing is said
  } cases[] = {
      // Until the dialog is built the password question says why the document is not opened.
      {kNotBuilt, nullptr, false, 0, 0, u"Locked.pdf is protected by a password"},
      {kCancelled, nullptr, false, 1, 0, nullptr},
      {kTyped, u"wrong", false, 3, 0, u"password was refused"},
      {kTyped, u"minuet", true, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.dialog));
    HookGuard guard;
    // For kNotBuilt no hook is set, so the program's own function runs and the count stays 0.
    if (c.dialog == kCancelled) guard.set(ShowPDFPasswordModalDlg, &CancelPassword);
    if (c.dialog == kTyped) guard.set(ShowPDFPasswordModalDlg, &TypePassword);
    answer = c.typed ? c.typed : u"";
    // The count and the alerts outlive a case, so both are cleared before the next one.
    passwordsAsked = 0;
    alerts_.Clear();
    Document("locked.pdf", "Locked.pdf");
    EXPECT_EQ(LoadPDFFile(g_FilesToOpen[0]), c.result);
    EXPECT_EQ(passwordsAsked, c.asked);
    EXPECT_EQ(Queued().size(), c.pages);
    if (c.message) {
      EXPECT_EQ(alerts_.Shown().size(), 1u);
      EXPECT_TRUE(AlertSays(c.message));
    } else {
      EXPECT_TRUE(alerts_.Shown().empty());
    }
    // The password does not stay in memory.
    for (char16_t unit : g_PDFPassword) ASSERT_EQ(unit, 0);
  }
}

TEST_F(PdfImportTest, ADocumentWithoutPagesIsRefusedWithAMessage) {
  // No page tree; an empty one; an empty one that claims five pages.
  for (const char* fixture : {"pdf-no-pages.pdf", "pdf-zero-pages.pdf", "pdf-count-lies.pdf"}) {
    SCOPED_TRACE(fixture);
    alerts_.Clear();
    Document(fixture, "Empty.pdf");
    // A document without pages gives false, unlike one whose pages were left out or whose drawing
    // was stopped, which gives true with nothing queued.
    EXPECT_FALSE(LoadPDFFile(g_FilesToOpen[0]));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(g_NFilesToOpen, 1);
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    EXPECT_TRUE(AlertSays(u"Empty.pdf has no pages"));
  }
}

TEST_F(PdfImportTest, APageWithAPictureLargerThanAnyPageIsLeftOutWithAMessage) {
  // A Letter page drawing a 100000 x 100000 picture of a few bytes.
  Document("pdf-image-huge.pdf", "Huge picture.pdf");
  // Leaving out a page does not make the import fail: the result is true, and the message is the
  // sign that something is missing.
  EXPECT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
  EXPECT_TRUE(Queued().empty());
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_TRUE(AlertSays(u"Page 1 of the PDF document was left out: it holds a picture of 100000 × 100000 pixels"));
  // Nothing rendered is left behind.
  int files = 0;
  for (auto& entry : fs::directory_iterator(MusicPages(u"PDF"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 0);
}

// The renderer itself: what a page may cost is bounded before it is drawn, and drawing stops
// when asked.
class PdfRenderTest : public PdfImportTest {
 protected:
  std::string Fixture(const char* name) { return (fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / name).string(); }
  // The path is in a temporary folder asked for anew in each case, so that a file found there can
  // be taken as the result of that rendering.
  std::string Output() { return (testenv::MakeTempFolder("render") / "page.tif").string(); }
};

// The bound applies to the longer side and is inclusive: a Letter page 3300 pixels high passes
// with 3300 and is refused with 3299. At 1e6 dpi the same page would be 8.5 and 11 million pixels,
// and the result reports that size without a file being made.
TEST_F(PdfRenderTest, PagesAndPicturesBeyondTheBoundAreRefusedUndrawn) {
  struct Case {
    const char* fixture;
    double dpi;
    long long largestSide;
    hostpdf::RenderResult::Outcome outcome;
    // The size reported with a refusal: that of the page for kPageTooLarge, that of the picture
    // for kPictureTooLarge. It is not compared for pages that are rendered.
    long long width, height;
  } cases[] = {
      {"letter.pdf", 300, kLargestPageSide, hostpdf::RenderResult::kRendered, 0, 0},
      {"letter.pdf", 300, 3299, hostpdf::RenderResult::kPageTooLarge, 2550, 3300},
      {"letter.pdf", 300, 3300, hostpdf::RenderResult::kRendered, 0, 0},
      {"letter.pdf", 1e6, kLargestPageSide, hostpdf::RenderResult::kPageTooLarge, 8500000, 11000000},
      {"pdf-image-huge.pdf", 300, kLargestPageSide, hostpdf::RenderResult::kPictureTooLarge, 100000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " at " << c.dpi << " within " << c.largestSide);
    hostpdf::PdfDocument document(Fixture(c.fixture));
    std::string out = Output();
    int asked = 0;
    // The callback is the question whether to stop; false lets the drawing go on, so a missing
    // file here is due to the bounds alone.
    hostpdf::RenderResult drawn = document.renderGreyTiff(1, c.dpi, out, c.largestSide, [&] {
      asked++;
      return false;
    });
    EXPECT_EQ(drawn.outcome, c.outcome);
    EXPECT_EQ(fs::exists(out), c.outcome == hostpdf::RenderResult::kRendered);
    if (c.outcome == hostpdf::RenderResult::kPageTooLarge) {
      EXPECT_EQ(asked, 0);  // refused before drawing
    }
    if (c.outcome != hostpdf::RenderResult::kRendered) {
      EXPECT_EQ(drawn.width, c.width);
      EXPECT_EQ(drawn.height, c.height);
    }
  }
}

TEST_F(PdfRenderTest, DrawingAPageStopsWhenAsked) {
  // 2000 strokes: the question is put while the page is drawn, not only once it is done.
  hostpdf::PdfDocument document(Fixture("lines.pdf"));
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    std::string out = Output();
    int asked = 0;
    hostpdf::RenderResult drawn = document.renderGreyTiff(1, 300, out, kLargestPageSide, [&] {
      asked++;
      return stop;
    });
    EXPECT_EQ(drawn.outcome, stop ? hostpdf::RenderResult::kStopped : hostpdf::RenderResult::kRendered);
    EXPECT_EQ(fs::exists(out), !stop);
    if (stop) {
      // The first true has to end the drawing, so the question is not put a second time.
      EXPECT_EQ(asked, 1);
    } else {
      EXPECT_GE(asked, 1);
    }
  }
}

TEST_F(PdfImportTest, EscapeHeldStopsTheDrawingAndQueuesNothing) {
  Document("lines.pdf", "Lines.pdf");
  // The key is set as held before the call because the import runs to its end inside LoadPDFFile.
  // It is released before the checks, which is why the result is kept in a variable: a key left
  // down would stop the drawing in later tests.
  host::NoteKeyDown(host::kMacKeyEscape, true);
  bool result = LoadPDFFile(g_FilesToOpen[0]);
  host::NoteKeyDown(host::kMacKeyEscape, false);
  EXPECT_TRUE(result);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(alerts_.Shown().empty());
  // The stopped page was not written.
  int files = 0;
  for (auto& entry : fs::directory_iterator(MusicPages(u"PDF"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 0);
}

TEST_F(PdfImportTest, DamagedDocumentIsReportedAndNothingIsQueued) {
  // The index is noted before the import, whether it exists or not, because a failed import must
  // neither create nor change it.
  fs::path index = MusicPages(u"!Index");
  bool hadIndex = fs::exists(index);
  Bytes before = hadIndex ? ReadBytes(index) : Bytes{};
  Document("truncated.pdf", "Broken.pdf");
  // Damage is reported through the message; the return value is true here.
  EXPECT_TRUE(LoadPDFFile(g_FilesToOpen[0]));
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(AlertSays(u"damaged"));
  EXPECT_EQ(fs::exists(index), hadIndex);
  if (hadIndex) {
    EXPECT_EQ(ReadBytes(index), before);
  }
}

// A rendered page is known by its path alone: it must lie directly in the "PDF" folder of the
// music pages and end in ".pdf" plus an image extension. A missing ".pdf", another folder or a
// deeper one is enough to say no.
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
