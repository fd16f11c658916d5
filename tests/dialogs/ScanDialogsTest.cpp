// The resolution dialog (its preset button, what it accepts and refuses in and out of preview
// mode) and the scan-next prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dialogs/DialogFrame.h"
#include "dialogs/ScanDialogs.h"
#include "document/OpenFiles.h"
#include "document/PageStoreHooks.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// Counts calls of the pagestore::setDpi hook since SetUp. It sits at namespace scope so that the
// hook's lambda can reach it without a capture.
int g_applied = 0;

// Widens byte by byte, so it is right for ASCII text only, which is what the typed cases hold.
std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class ScanDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    g_applied = 0;
    guard_.set(pagestore::setDpi, [] { ++g_applied; });
    // A colon-separated path: the title test expects only its last part, old-print.tif, to be
    // shown.
    std::u16string file = u":home:anna:Pages:old-print.tif";
    // The range runs one unit past the last letter so that the terminating zero is copied too.
    std::copy(file.begin(), file.end() + 1, scannedFile);
  }
  void TearDown() override {
    // Each test must have its resolution dialog closed again by the time it ends; the globals
    // below outlive a test and are put back for the next one.
    EXPECT_EQ(dpiDlg, nullptr);
    PreviewMode = false;
    previewDpi = 0;
    scannedFile[0] = 0;
  }
  HookGuard guard_;
};

// A resolution close to a preset checks that preset's button while the field keeps the exact
// number: 302 checks item 4 and still reads 302. 250 is near none, so item 6 ("other") is checked,
// and only then is the field active.
TEST_F(ScanDialogsTest, TheCurrentResolutionPresetsItsButton) {
  struct Case {
    int dpi;
    int checked;
    bool fieldEnabled;
    std::u16string field;
  } cases[] = {
      {300, 4, false, u"300"}, {302, 4, false, u"302"}, {196, 3, false, u"196"}, {404, 5, false, u"404"},
      {250, 6, true, u"250"},  {72, 4, false, u"300"},  // 149 or less becomes 300
  };
  for (const Case& c : cases) {
    openScan.scannedDpi = c.dpi;
    int checked = 0;
    bool enabled = false;
    std::u16string field, title, prompt;
    dialogtest::Pressed seen;
    // Set up before the dialog is shown, because ShowDpiModalDlg returns only when the dialog is
    // gone; everything to be compared is copied out while it is still open.
    dialogtest::PressLater({1}, &seen, [&](DialogRef d) {
      // With no button checked, checked stays 0, which matches no case and so fails the test.
      for (int item = 3; item <= 6; ++item)
        if (IsDlgButtonChecked(d, item)) checked = item;
      enabled = IsControlActive(GetDlgItem(d, 7));
      char16_t text[256];
      UniGetDlgItemText(d, 7, text, 256);
      field = text;
      UniGetDlgItemText(d, 2, text, 256);
      prompt = text;
      CFStringRef cf = nullptr;
      CopyWindowTitleAsCFString(GetDialogWindow(d), &cf);
      UniChar units[128] = {};
      // At most 127 units are taken, to stay within the buffer of 128; a missing title counts as
      // length 0.
      CFIndex n = cf ? std::min<CFIndex>(CFStringGetLength(cf), 127) : 0;
      if (cf) CFStringGetCharacters(cf, CFRange{0, n}, units);
      // The length is passed because CFStringGetCharacters writes no terminating zero.
      title.assign(reinterpret_cast<const char16_t*>(units), size_t(n));
      if (cf) CFRelease(cf);
    });
    // 520 is the number of the message expected as the prompt in item 2.
    dlg::ShowDpiModalDlg(520);
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(seen.dialog, kDpiDialog);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(enabled, c.fieldEnabled);
    EXPECT_EQ(field, c.field);
    char16_t message[256];
    Msgs_Lookup(520, message, 256);
    EXPECT_EQ(prompt, message);
    EXPECT_EQ(title, u"Page image “old-print.tif”");  // the leaf name of the image opened
  }
}

// Outside preview mode 150 and 600 are the accepted ends, with 149 and 601 refused; in preview
// mode numbers down to 1 are accepted and 601 is still refused. A refusal shows one alert, calls
// no hook and leaves the page's resolution as it was.
TEST_F(ScanDialogsTest, TypedResolutionsAreAcceptedOrRefusedWith567) {
  struct Case {
    const char* typed;
    bool preview;
    bool applied;
    int dpi;  // the page's resolution afterwards
  } cases[] = {
      {"601", false, false, 250}, {"600", false, true, 600}, {"150", false, true, 150},
      {"149", false, false, 250}, {"", false, false, 250},    {"0", false, false, 250},
      {"-5", false, false, 250},  {"abc", false, false, 250}, {"100", true, true, 100},
      {"1", true, true, 1},       {"0", true, false, 250},    {"-5", true, false, 250},
      {"", true, false, 250},     {"abc", true, false, 250},  {"601", true, false, 250},
  };
  testenv::AlertRecorder alerts;
  char16_t refused[256];
  Msgs_Lookup(kMessageResolutionRefused, refused, 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.preview ? " preview" : ""));
    // No case types 250, so a resolution still at 250 afterwards can only mean that nothing was
    // applied.
    openScan.scannedDpi = 250;
    PreviewMode = c.preview;
    previewDpi = 0;
    g_applied = 0;
    alerts.Clear();
    dialogtest::Pressed seen;
    std::u16string typed = Utf16(c.typed);
    // The text is typed before item 1 is pressed, so OK judges the typed text and not the preset
    // 250.
    dialogtest::PressLater({1}, &seen, [typed](DialogRef) { host::TypeDialogItem(7, typed); });
    dlg::ShowDpiModalDlg(0);
    EXPECT_EQ(g_applied, c.applied ? 1 : 0);
    EXPECT_EQ(openScan.scannedDpi, c.dpi);
    // previewDpi takes the number only when it was accepted in preview mode; "600" outside preview
    // leaves it 0.
    EXPECT_EQ(previewDpi, c.applied && c.preview ? c.dpi : 0);
    // Stops the test on a wrong count, since the text check below reads the first alert and must
    // not do so on an empty list.
    ASSERT_EQ(alerts.Shown().size(), c.applied ? 0u : 1u);
    if (!c.applied) {
      EXPECT_EQ(alerts.Shown()[0].text, std::u16string(refused));
    }
  }
}

TEST_F(ScanDialogsTest, AButtonGivesItsResolutionAndTheFieldChoosesOther) {
  openScan.scannedDpi = 300;
  dialogtest::Pressed seen;
  bool otherChecked = false;
  dialogtest::PressLater({5}, &seen);  // 400 dpi, then OK below
  // OK is pressed only once the first press is done and item 5 is seen checked, so the result
  // comes from the button and not from the 300 the dialog opened with.
  dialogtest::ActWhen([&seen] { return seen.done && dpiDlg && IsDlgButtonChecked(dpiDlg, 5); },
                      [] { host::PressDialogItem(dpiDlg, 1); });
  dlg::ShowDpiModalDlg(0);
  EXPECT_EQ(openScan.scannedDpi, 400);
  // Typing in the field checks "other".
  dialogtest::PressLater({}, &seen, [](DialogRef) { host::TypeDialogItem(7, u"350"); });
  // The page stands at 400 from the first half, so a check on item 6 comes from the typing and not
  // from the preset.
  dialogtest::ActWhen([&seen] { return seen.done && dpiDlg && IsDlgButtonChecked(dpiDlg, 6); }, [&otherChecked] {
    otherChecked = IsDlgButtonChecked(dpiDlg, 6);
    host::PressDialogItem(dpiDlg, 1);
  });
  dlg::ShowDpiModalDlg(0);
  EXPECT_TRUE(otherChecked);
  EXPECT_EQ(openScan.scannedDpi, 350);
}

// g_ScanningPage counts from 0 while the button counts from 1: at page 0 the button reads "Scan
// Page 2", and pressing it moves the number to 1. Item 2 ends the run by setting it to -1.
TEST_F(ScanDialogsTest, TheScanNextPromptNamesTheNextPage) {
  g_ScanningPage = 0;
  std::u16string title;
  dialogtest::Pressed seen;
  dialogtest::PressLater({1}, &seen, [&title](DialogRef d) {
    CFStringRef text = nullptr;
    CopyControlTitleAsCFString(GetDlgItem(d, 1), &text);
    UniChar units[64] = {};
    // Leaves the last of the 64 units unused; a null title gives an empty string.
    CFIndex n = text ? std::min<CFIndex>(CFStringGetLength(text), 63) : 0;
    if (text) CFStringGetCharacters(text, CFRange{0, n}, units);
    title.assign(reinterpret_cast<const char16_t*>(units), size_t(n));
    if (text) CFRelease(text);
  });
  dlg::ShowScanNextModalDlg();
  EXPECT_EQ(seen.dialog, kScanNextDialog);
  EXPECT_EQ(title, u"Scan Page 2");
  EXPECT_EQ(g_ScanningPage, 1);
  dialogtest::PressLater({2}, &seen);
  dlg::ShowScanNextModalDlg();
  EXPECT_EQ(g_ScanningPage, -1);
  EXPECT_EQ(warningDlg, nullptr);
}

// The size passed, 212, includes the terminating zero, so 300 typed letters come back as 211. An
// empty name is accepted and replaces the preset.
TEST_F(ScanDialogsTest, TheNameDialogIsPresetAndGivesTheNameTyped) {
  struct Case {
    std::u16string typed, name;
  } cases[] = {{u"Etude", u"Etude"}, {u"", u""}, {std::u16string(300, u'x'), std::u16string(211, u'x')}};
  for (const Case& c : cases) {
    char16_t name[212] = u"Sonata 2";
    std::u16string preset;
    dialogtest::Pressed seen;
    // The preset is read first and then overwritten, both before item 1 is pressed.
    dialogtest::PressLater({1}, &seen, [&preset, &c](DialogRef d) {
      char16_t text[64] = {};
      UniGetDlgItemText(d, 3, text, 64);
      preset = text;
      UniSetDlgItemText(d, 3, c.typed.c_str());
    });
    dlg::AskScanNameModalDlg(name, 212);
    EXPECT_EQ(seen.dialog, kScanNameDialog);
    EXPECT_EQ(preset, u"Sonata 2");
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(scannameDlg, nullptr);
  }
}

// scanDlg must be null again when OpenScanDlg returns, so that no later check of it finds a dialog
// that has closed.
TEST_F(ScanDialogsTest, TheScanDialogClosesWhenItsProcedureRefuses) {
  OpenScanDlg();
  EXPECT_EQ(scanDlg, nullptr);
}

}  // namespace
