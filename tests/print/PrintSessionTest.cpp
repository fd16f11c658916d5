// Print sessions through the Print command's entry, to PDF files read back with the program's own
// PDF reader: the page range, what the score window shows afterwards, Escape between pages,
// documents that cannot be written, and the refusals made before the dialog opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/Neighbours.h"
#include "document/ProgressDialogHooks.h"
#include "document/ScoreMemory.h"
#include "document/StavePositions.h"
#include "host/app/HostApp.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/pdf/PdfDocument.h"
#include "host/script/ScriptAnswers.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreRenderer.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace fs = std::filesystem;

namespace {

// A score of `pages` pages of two staves, each page two systems of crotchets and barlines.
void BuildScore(int pages) {
  chanfix::Score score(3);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  for (int page = 0; page < pages; ++page) score[0].endPage();
  score[0].endScore();
  for (int c = 1; c <= 2; c++) {
    for (int page = 0; page < pages; page++) {
      score[c].staffPosition(100, c == 1 ? 200 : 330).clef(c == 1 ? chanfix::kTreble : chanfix::kBass)
          .note(crotchet).bar(0).note(crotchet).bar(0).endSystem()
          .staffPosition(100, c == 1 ? 600 : 730).note(crotchet).bar(0).note(crotchet).bar(7).endSystem().endPage();
    }
    score[c].endScore();
  }
  testenv::InstallFixtureScore(score, 3);
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? char(c) : '?');
  return out;
}

std::string Message(int number) {
  char16_t text[256];
  Msgs_Lookup(number, text, 256);
  return Narrow(text);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

host::script::PrintAnswer ToPdf(const fs::path& file, int first = 0, int last = 0) {
  host::script::PrintAnswer answer;
  answer.kind = host::script::PrintAnswer::kPdf;
  answer.target = file.string();
  answer.first = first;
  answer.last = last;
  answer.paper = "A4";
  return answer;
}

class PrintSession : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    rendertest::UseRenderer();
    host::script::ClearAnswers();
    folder_ = testenv::MakeTempFolder("print");
    savedZoom_ = CScoreRenderer::m_ZoomFactor;
    g_PageBorder[0] = g_PageBorder[1] = g_PageBorder[2] = g_PageBorder[3] = 100;
  }
  void TearDown() override {
    host::script::ClearAnswers();
    host::NoteKeyDown(host::kMacKeyEscape, false);
    ReadingThread = 0;
    g_Document.clear();
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::m_ZoomFactor = savedZoom_;
    for (int16_t& b : g_PageBorder) b = 0;
  }
  // The recorded alerts' texts, one a line.
  static std::string Alerts(const testenv::AlertRecorder& alerts) {
    std::string all;
    for (const auto& a : alerts.Shown()) all += Narrow(a.text) + "\n";
    return all;
  }
  fs::path folder_;
  double savedZoom_ = 1.33;
};

struct RangeCase {
  std::string name;
  int first, last;
  int printed;
};

class PrintRange : public PrintSession, public ::testing::WithParamInterface<RangeCase> {};

// The range chosen is clamped to the score's pages; 0 to 0 is the dialog's own, all pages.
TEST_P(PrintRange, PrintsTheClampedPages) {
  const RangeCase& c = GetParam();
  BuildScore(5);
  const fs::path pdf = folder_ / "score.pdf";
  host::script::QueuePrintAnswer(ToPdf(pdf, c.first, c.last));
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  EXPECT_EQ(Alerts(alerts), "");
  ASSERT_TRUE(fs::exists(pdf));
  hostpdf::PdfDocument document(pdf.string());
  EXPECT_EQ(document.pageCount(), c.printed);
  hostpdf::PageSize size = document.pageSize(1);
  EXPECT_NEAR(size.width, 595, 1);
  EXPECT_NEAR(size.height, 842, 1);
  // Nothing is left beside the file.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

const RangeCase kRanges[] = {
    {"zero_to_99", 0, 99, 5},
    {"dialog_default", 0, 0, 5},
    {"two_to_three", 2, 3, 2},
    {"last_only", 5, 5, 1},
    {"first_past_last", 4, 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

struct ViewCase {
  std::string name;
  bool cancel;
};

class PrintLeavesTheView : public PrintSession, public ::testing::WithParamInterface<ViewCase> {};

// Printing and a cancelled dialog both leave the page shown, the zoom and the instrument
// buttons as they were; a cancel writes no file.
TEST_P(PrintLeavesTheView, AsItWas) {
  BuildScore(3);
  CurrentPage = 2;
  CScoreRenderer::SetAbsoluteZoomFactor(1.5 * DEFAULT_ZOOM_ADJUSTMENT, false);
  ninstbutts = 0;
  doStaveButts();
  const int buttons = ninstbutts;
  const int32_t firstButtonY = instbutty[0];
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  const fs::path pdf = folder_ / "view.pdf";
  if (GetParam().cancel) {
    host::script::PrintAnswer cancel;
    cancel.kind = host::script::PrintAnswer::kCancel;
    host::script::QueuePrintAnswer(cancel);
  } else {
    host::script::QueuePrintAnswer(ToPdf(pdf, 1, 3));
  }
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  EXPECT_EQ(Alerts(alerts), "");
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), zoom);
  EXPECT_FALSE(CScoreRenderer::IsPrinting());
  EXPECT_EQ(ninstbutts, buttons);
  // Entries past the button count are not buttons: the score window's drawing fills them.
  if (buttons > 0) {
    EXPECT_EQ(instbutty[0], firstButtonY);
  }
  EXPECT_EQ(fs::exists(pdf), !GetParam().cancel);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintLeavesTheView, ::testing::Values(ViewCase{"printed", false},
                                                                       ViewCase{"cancelled", true}),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

// Escape held when the first of three pages is done ends the document there: a whole PDF of
// one page, and the window back on the page it showed.
TEST_F(PrintSession, EscapeAfterTheFirstPageKeepsOnePage) {
  BuildScore(3);
  CurrentPage = 3;
  const fs::path pdf = folder_ / "escape.pdf";
  host::script::QueuePrintAnswer(ToPdf(pdf, 1, 3));
  host::NoteKeyDown(host::kMacKeyEscape, true);
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  host::NoteKeyDown(host::kMacKeyEscape, false);
  EXPECT_EQ(Alerts(alerts), "");
  ASSERT_TRUE(fs::exists(pdf));
  hostpdf::PdfDocument document(pdf.string());
  EXPECT_EQ(document.pageCount(), 1);
  EXPECT_EQ(CurrentPage, 3);
}

// What the page loop showed in the progress dialog.
std::vector<std::string> g_progress;

// The page loop shows its progress: message 744, the bar at 100 k / pages after the k-th page,
// and the dialog closed at the end.
TEST_F(PrintSession, TheProgressDialogFollowsThePages) {
  BuildScore(4);
  g_progress.clear();
  HookGuard hooks;
  hooks.set(OpenProgressDialog, [](const char16_t* text, bool, bool, bool) {
    g_progress.push_back("open " + Narrow(text));
  });
  hooks.set(UpdateProgressDialog, [](int percent) { g_progress.push_back(std::to_string(percent)); });
  hooks.set(CloseProgressDialog, [] { g_progress.push_back("close"); });
  host::script::QueuePrintAnswer(ToPdf(folder_ / "progress.pdf", 2, 4));
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  EXPECT_EQ(Alerts(alerts), "");
  const std::vector<std::string> expected = {"open " + Message(kMsgPrinting), "33", "66", "100", "close"};
  EXPECT_EQ(g_progress, expected);
}

struct FailureCase {
  std::string name;
  // The target, made in the test's folder; an earlier file is put there first when it can be.
  std::function<fs::path(const fs::path& folder)> target;
  // Why the case cannot fail here (the test then says so and passes over it), or "".
  std::function<std::string(const fs::path& target)> cannotFail;
};

class PrintFailure : public PrintSession, public ::testing::WithParamInterface<FailureCase> {};

// A document that cannot be written is reported with message 759 naming the file; no new file
// is left, an earlier file of the name is unchanged, and the view is as before.
TEST_P(PrintFailure, ReportsAndKeepsTheEarlierFile) {
  const FailureCase& c = GetParam();
  BuildScore(2);
  CurrentPage = 2;
  const fs::path scratch = folder_ / "tmp";
  fs::create_directories(scratch);
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string keptTmp = savedTmp ? savedTmp : "";
  setenv("TMPDIR", scratch.c_str(), 1);
  const fs::path target = c.target(folder_);
  const std::string why = c.cannotFail(target);
  if (!why.empty()) {
    if (savedTmp) setenv("TMPDIR", keptTmp.c_str(), 1); else unsetenv("TMPDIR");
    GTEST_SKIP() << why;
  }
  const bool earlier = fs::is_regular_file(target);
  const bool device = fs::exists(target) && !earlier;
  const std::string before = earlier ? ReadAll(target) : "";
  const fs::path parent = target.parent_path();
  size_t entriesBefore = 0;
  std::error_code ec;
  if (fs::is_directory(parent, ec) && parent != "/dev")
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); ++it) ++entriesBefore;
  host::script::QueuePrintAnswer(ToPdf(target, 1, 2));
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  if (savedTmp) setenv("TMPDIR", keptTmp.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_EQ(Alerts(alerts), Message(kMsgCannotPrint) + target.string() + "\n");
  if (earlier) EXPECT_EQ(ReadAll(target), before);
  else if (device) EXPECT_FALSE(fs::is_regular_file(target));  // the device is not replaced
  else EXPECT_FALSE(fs::exists(target));
  size_t entriesAfter = 0;
  if (fs::is_directory(parent, ec) && parent != "/dev")
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); ++it) ++entriesAfter;
  EXPECT_EQ(entriesAfter, entriesBefore);
  EXPECT_TRUE(fs::is_empty(scratch));
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_FALSE(CScoreRenderer::IsPrinting());
  // Put write permission back so that the folder can be removed.
  fs::permissions(folder_ / "locked", fs::perms::owner_all, ec);
}

const FailureCase kFailures[] = {
    {"folder_not_writable",
     [](const fs::path& folder) {
       fs::path locked = folder / "locked";
       fs::create_directories(locked);
       std::ofstream(locked / "score.pdf") << "earlier";
       fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
       return locked / "score.pdf";
     },
     [](const fs::path& target) {
       return access(target.parent_path().c_str(), W_OK) == 0
                  ? std::string("this user may write into a folder without write permission (root)")
                  : std::string();
     }},
    {"missing_folder", [](const fs::path& folder) { return folder / "missing" / "score.pdf"; },
     [](const fs::path&) { return std::string(); }},
    {"full_device", [](const fs::path&) { return fs::path("/dev/full"); },
     [](const fs::path& target) {
       return fs::exists(target) ? std::string() : std::string("there is no /dev/full here");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

struct RefusalCase {
  std::string name;
  std::function<void()> arrange;
  int message;
};

class PrintRefusal : public PrintSession, public ::testing::WithParamInterface<RefusalCase> {};

// Refused with its message before the dialog opens: the queued answer is still waiting.
TEST_P(PrintRefusal, BeforeTheDialog) {
  BuildScore(2);
  GetParam().arrange();
  const fs::path pdf = folder_ / "refused.pdf";
  host::script::QueuePrintAnswer(ToPdf(pdf));
  testenv::AlertRecorder alerts;
  CPrintManager::OnPrint();
  EXPECT_EQ(Alerts(alerts), Message(GetParam().message) + "\n");
  EXPECT_FALSE(fs::exists(pdf));
  host::script::PrintAnswer left;
  EXPECT_TRUE(host::script::TakePrintAnswer(&left));
}

const RefusalCase kRefusals[] = {
    {"margins_leave_no_drawing_area", [] { g_PageBorder[1] = g_PageBorder[3] = 1200; }, kMsgPageNotPrintable},
    {"no_stave_size", [] { StaveSize = 0; }, kMsgPageNotPrintable},
    {"no_page_size", [] { openScan.pageWidth = 0; }, kMsgPageNotPrintable},
    {"page_being_read", [] { ReadingThread = 1; }, kMsgPrintWhileReading},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

}  // namespace
