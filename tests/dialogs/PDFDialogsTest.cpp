// The PDF password and page-range dialogs and the page-range syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/PDFDialogs.h"
#include "host/windows/Windows.h"
#include "pages/PdfImport.h"
#include "platform/DialogHelpers.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// Turns the zero-based flags into page numbers from 1. It scans the whole array, not just the
// document's pages, so a flag set past the last page shows up as a failure.
std::vector<int> Marked() {
  std::vector<int> pages;
  for (int k = 0; k < kPDFMostPages; ++k)
    if (g_PDFPages[k]) pages.push_back(k + 1);
  return pages;
}

// Both ends are included.
std::vector<int> Span(int first, int last) {
  std::vector<int> pages;
  for (int k = first; k <= last; ++k) pages.push_back(k);
  return pages;
}

// A missing start means page 1 and a missing end means the last page. An end past the document is
// cut back, so 1-999 of 12 pages marks 1 to 12, but a start of 0, a reversed range or a start past
// the end marks nothing. Pages beyond 400 have no flag, so 399- of 450 marks only 399 and 400.
// Numbers too large for an int follow the same rules instead of wrapping round.
TEST(PageRangeTest, PartsMarkTheirPagesWithinTheDocument) {
  struct Case {
    const char16_t* text;
    uint32_t pages;
    std::vector<int> marked;
  } cases[] = {
      {u"", 12, {}},
      {u"-", 12, Span(1, 12)},
      {u"abc", 12, {}},
      {u";;,", 12, {}},
      {u"0-2", 12, {}},
      {u"2-1", 12, {}},
      {u"1-999", 12, Span(1, 12)},
      {u"1-3, 7", 12, {1, 2, 3, 7}},
      {u"5-", 12, Span(5, 12)},
      {u"-4", 12, Span(1, 4)},
      {u"3;3", 12, {3}},
      {u"2 - 4", 12, Span(2, 4)},
      {u"99999999999-", 12, {}},
      {u"1-99999999999", 12, Span(1, 12)},
      {u"99999999999", 12, {}},
      {u"401-", 450, {}},
      {u"399-", 450, {399, 400}},
      {u"11-, 1", 12, {1, 11, 12}},
  };
  for (const Case& c : cases) {
    g_PDFNPages = c.pages;
    std::fill(std::begin(g_PDFPages), std::end(g_PDFPages), uint8_t(1));  // cleared first
    std::u16string text(c.text);
    text.push_back(0);
    PDFSetPageRangeFromString(text.data());
    EXPECT_EQ(Marked(), c.marked) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  g_PDFNPages = 0;
}

TEST(PageRangeTest, TheDefaultRangeNamesEveryPage) {
  // The text names the full page count, even above the 400 pages that can be marked.
  g_PDFNPages = 450;
  char16_t text[16];
  PDFConstructDefaultPageRange(text, 16);
  EXPECT_EQ(std::u16string(text), u"1-450");
  // The size includes the terminator, so 3 leaves room for two characters and the text is cut, not
  // overrun.
  PDFConstructDefaultPageRange(text, 3);
  EXPECT_EQ(std::u16string(text), u"1-");
  g_PDFNPages = 0;
}

// Supplies a 12-page document with a colon-separated path, whose last part the password dialog
// shows as its title.
class PDFDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    std::u16string path = u":home:anna:Scores:minuet.pdf";
    std::copy(path.begin(), path.end(), g_PDFFileName);
    // The copy above brings over only the characters, so the terminator is added by hand.
    g_PDFFileName[path.size()] = 0;
    g_PDFNPages = 12;
  }
  void TearDown() override {
    // Both dialogs are modal, so their pointers must be null again once the calls have returned,
    // whichever button ended them.
    EXPECT_EQ(pdfpasswordDlg, nullptr);
    EXPECT_EQ(pdfpagerangeDlg, nullptr);
    g_PDFFileName[0] = 0;
    g_PDFPassword[0] = 0;
    g_PDFNPages = 0;
  }
};

// Types `text` into field 3 of the front dialog and presses `item`; notes the dialog's title and
// the field's first text.
struct Answer {
  std::u16string title;
  std::u16string initial;
};
// Call this before the dialog is shown: the modal call does not return until a button is pressed,
// and the queued function does its work in the meantime. The text is captured by value, but answer
// and seen are pointers that must stay valid until then.
void AnswerLater(const std::u16string& text, int item, Answer* answer, dialogtest::Pressed* seen) {
  dialogtest::PressLater({item}, seen, [text, answer](DialogRef d) {
    char16_t field[300];
    UniGetDlgItemText(d, 3, field, 300);
    answer->initial = field;
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(GetDialogWindow(d), &title);
    UniChar buffer[128] = {};
    // A missing title counts as length 0 and gives an empty string; a longer one is cut to 127
    // characters in both the copy and the assignment.
    CFIndex n = title ? CFStringGetLength(title) : 0;
    if (title) CFStringGetCharacters(title, CFRange{0, std::min<CFIndex>(n, 127)}, buffer);
    answer->title.assign(reinterpret_cast<const char16_t*>(buffer), size_t(std::min<CFIndex>(n, 127)));
    // The Copy call hands over a reference that the caller must release.
    if (title) CFRelease(title);
    // Typed last, since the field's initial text has to be read before it is replaced.
    host::TypeDialogItem(3, text);
  });
}

TEST_F(PDFDialogsTest, ThePasswordIsKeptOnOKOnly) {
  std::u16string before = u"old";
  std::copy(before.begin(), before.end() + 1, g_PDFPassword);
  Answer answer;
  dialogtest::Pressed seen;
  // Item 5 dismisses the dialog without accepting, so the call returns false and the stored
  // password survives.
  AnswerLater(u"wrong", 5, &answer, &seen);
  EXPECT_FALSE(dlg::ShowPDFPasswordModalDlg());
  EXPECT_EQ(seen.dialog, 182);
  EXPECT_EQ(answer.title, u"minuet.pdf");
  // The field opens blank although a password is already stored.
  EXPECT_EQ(answer.initial, u"");
  EXPECT_EQ(std::u16string(g_PDFPassword), u"old");
  AnswerLater(u"minuet", 1, &answer, &seen);
  EXPECT_TRUE(dlg::ShowPDFPasswordModalDlg());
  EXPECT_EQ(std::u16string(g_PDFPassword), u"minuet");
}

TEST_F(PDFDialogsTest, ThePageRangeSetsTheFlagsOnOKOnly) {
  std::fill(std::begin(g_PDFPages), std::end(g_PDFPages), uint8_t(0));
  // Index 5 is page 6, which lies outside the typed 1-3, so a cancelled dialog that still changed
  // the flags would be noticed.
  g_PDFPages[5] = 1;
  Answer answer;
  dialogtest::Pressed seen;
  AnswerLater(u"1-3", 5, &answer, &seen);
  EXPECT_FALSE(dlg::ShowPDFPageRangeModalDlg());
  EXPECT_EQ(seen.dialog, 141);
  EXPECT_EQ(answer.initial, u"1-12");
  EXPECT_EQ(Marked(), std::vector<int>{6});
  // Accepting replaces the earlier marks rather than adding to them: page 6 is gone afterwards.
  AnswerLater(u"2-3, 12", 1, &answer, &seen);
  EXPECT_TRUE(dlg::ShowPDFPageRangeModalDlg());
  EXPECT_EQ(Marked(), (std::vector<int>{2, 3, 12}));
  AnswerLater(u"", 1, &answer, &seen);  // an empty field marks nothing and still answers OK
  EXPECT_TRUE(dlg::ShowPDFPageRangeModalDlg());
  EXPECT_TRUE(Marked().empty());
}

}  // namespace
