/*
 * Checks the error channel by calling its routines and then reading what they left behind: the
 * static file and line of Exception, the log paths, captured standard output and the alerts
 * gathered by the recorder. Recording an error shows no alert, while User and ReportException show
 * one. Much of this state is global, so the fixture restores the place and the handler, and tests
 * that change other globals reset them on their last lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Code/Unicode/Utils/Error.h"
#include "host/alerts/HostAlerts.h"
#include "platform/Alerts.h"
#include "platform/WindowDrag.h"
#include "support/AlertRecorder.h"

namespace {

// Exception keeps its place and handler in statics, so whatever one test records would be seen by
// the next without this fixture.
class ErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFile_ = Exception::m_File;
    savedLine_ = Exception::m_Line;
  }
  void TearDown() override {
    Exception::m_File = savedFile_;
    Exception::m_Line = savedLine_;
    // Tests install a recorder or null here, and the abort test expects the default handler to be
    // in place when it starts.
    Exception::SetAssertionHandler(DefaultAssertionHandler);
  }
  testenv::AlertRecorder alerts_;
  const char* savedFile_ = nullptr;
  int32_t savedLine_ = 0;
};

TEST_F(ErrorTest, CheckOSErrorRecordsWhereAndCarriesOn) {
  Exception::File("elsewhere");
  Exception::Line(7);
  testing::internal::CaptureStdout();
  CheckOSError(0);
  EXPECT_STREQ(Exception::m_File, "elsewhere");
  EXPECT_EQ(Exception::m_Line, 7);
  CheckOSError(-43);
  // The recorded place lies in the Error source rather than in this test, and the number is
  // compared literally.
  EXPECT_EQ(Exception::m_Line, 298);
  EXPECT_STREQ(Exception::m_File, "Code/Unicode/Utils/Error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(alerts_.Shown().empty());  // the error channel shows nothing
}

TEST_F(ErrorTest, ThrowReturnsNormally) {
  Exception e(String(u"Bad clef"), 12);
  Exception copy = e;
  EXPECT_EQ(std::u16string(copy.Message().Text()), u"Bad clef");
  EXPECT_EQ(copy.Code(), 12);
  Exception::Throw(copy, "Score.cpp", 41);
  EXPECT_STREQ(Exception::m_File, "Score.cpp");
  EXPECT_EQ(Exception::m_Line, 41);
  Error(u"%d %s", 1, u"x");
  EXPECT_TRUE(alerts_.Shown().empty());
}

// A global, because the handler is a plain function that cannot capture a test's locals.
std::vector<std::string> g_assertions;
void RecordAssertion(const char* expression, const char* file, int line) {
  g_assertions.push_back(std::string(expression) + "|" + file + "|" + std::to_string(line));
}

TEST_F(ErrorTest, AssertionsGoToTheHandler) {
  g_assertions.clear();
  Exception::SetAssertionHandler(RecordAssertion);
  QnzAssertFailure("bars > 0", "Bars.cpp", 88);
  EXPECT_EQ(g_assertions, (std::vector<std::string>{"bars > 0|Bars.cpp|88"}));
  Exception::SetAssertionHandler(nullptr);
  QnzAssertFailure("x", "y", 1);  // no handler: nothing happens
  EXPECT_EQ(g_assertions.size(), 1u);
}

TEST_F(ErrorTest, DefaultAssertionHandlerAborts) {
  // The threadsafe style runs the dying statement in a freshly started process, not just a fork of
  // this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(Exception::g_AssertionHandler, &DefaultAssertionHandler);
  EXPECT_DEATH(QnzAssertFailure("false", "Error.cpp", 1), "");
}

TEST_F(ErrorTest, LogPathsFollowTheFolderDirectly) {
  EXPECT_EQ(g_DebugLogPath.Length(), 0);
  SetLogDirectory(u"Disc:Logs:");
  EXPECT_EQ(std::u16string(g_DebugLogPath.Text()), u"Disc:Logs:debug.log");
  EXPECT_EQ(std::u16string(g_ErrorLogPath.Text()), u"Disc:Logs:error.log");
  SetLogDirectory(u"");
  EXPECT_EQ(std::u16string(g_DebugLogPath.Text()), u"debug.log");
  g_DebugLogPath = String();
  g_ErrorLogPath = String();
}

TEST_F(ErrorTest, UserShowsAFormattedNoteAlert) {
  User(u"%d bars in %s", 3, u"Coda");
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].kind, host::AlertKind::Note);
  EXPECT_EQ(alerts_.Shown()[0].buttons, 1);
  EXPECT_EQ(alerts_.Shown()[0].text, u"3 bars in Coda");

  // The text is cut to 254 units: 300 go in, 254 are shown.
  std::u16string longText(300, u'a');
  User(u"%s", longText.c_str());
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_EQ(alerts_.Shown()[1].text, std::u16string(254, u'a'));

  ReportException(Exception(String(u"Key signature lost"), 0));
  ASSERT_EQ(alerts_.Shown().size(), 3u);
  EXPECT_EQ(alerts_.Shown()[2].text, u"Key signature lost");

  // Called off the main thread, User adds no alert, so the count stays at 3.
  std::thread other([] { User(u"from the reading task"); });
  other.join();
  EXPECT_EQ(alerts_.Shown().size(), 3u);
}

int g_surroundingCalls = 0;

TEST_F(ErrorTest, UserAlertLeavesWindowsAndDragsAlone) {
  g_surroundingCalls = 0;
  // All four hooks raise the same counter, except the second, which only returns its address.
  g_AlertSurroundings = {[] { ++g_surroundingCalls; }, []() -> void* { return &g_surroundingCalls; },
                         [](void*, bool) { ++g_surroundingCalls; }, [] { ++g_surroundingCalls; }};
  DragTesting = 1;
  Dragging = 1;
  User(u"Note");
  EXPECT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(g_surroundingCalls, 0);
  EXPECT_EQ(DragTesting, 1);
  EXPECT_EQ(Dragging, 1);
  g_AlertSurroundings = {nullptr, nullptr, nullptr, nullptr};
  DragTesting = 0;
  Dragging = 0;
}

TEST_F(ErrorTest, DebugWritesToStandardOutput) {
  testing::internal::CaptureStdout();
  Debug(u"bar %d of %s", 3, u"Largo");
  DirectDebug(u"caf\u00e9");
  DirectDebugAtInterrupt(u"never");
  Error(u"never either");
  // Debug ends its line, DirectDebug adds nothing, and the accented letter comes out as two UTF-8
  // bytes.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bar 3 of Largo\ncaf\xC3\xA9");
}

TEST_F(ErrorTest, AppearanceManagerIsPresent) { EXPECT_TRUE(AppearanceManagerExists()); }

}  // namespace
