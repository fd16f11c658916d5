// Alerts: the presenter behind the program's alerts, nested inside an event handler, answered by
// a script or by a person (a real dialog); resource alerts with ParamText; standard alerts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "host/alerts/HostAlerts.h"
#include "host/app/HostApp.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "HostUiTestSupport.h"

namespace {

constexpr EventClass kTestClass = FOUR_CHAR_CODE("test");

// Carries the arguments of one alert into the handler and the pressed button back out. The result
// starts at -1, so a handler that never ran cannot be mistaken for one that got button 1 or 2.
struct AlertCall {
  host::AlertKind kind = host::AlertKind::Stop;
  int alertId = 0;
  std::u16string text;
  int buttons = 1;
  int result = -1;
};

// An application handler that shows an alert while it handles its event, as the program's
// command handlers do.
OSStatus AlertingHandler(EventHandlerCallRef, EventRef, void* data) {
  auto* call = static_cast<AlertCall*>(data);
  call->result = host::RunAlert(call->kind, call->alertId, call->text, call->buttons);
  return noErr;
}

// Sends one event through a handler installed just for it. The handler holds a pointer to the
// caller's AlertCall, so it is removed before returning. Sending is synchronous: the alert has
// been answered by the time the result is read.
int SendAlertingEvent(AlertCall& call) {
  EventTypeSpec spec{kTestClass, 1};
  EventHandlerRef handler = nullptr;
  EXPECT_EQ(InstallApplicationEventHandler(AlertingHandler, 1, &spec, &call, &handler), noErr);
  EventRef event = nullptr;
  CreateEvent(nullptr, kTestClass, 1, GetCurrentEventTime(), 0, &event);
  SendEventToEventTarget(event, GetApplicationEventTarget());
  ReleaseEvent(event);
  RemoveEventHandler(handler);
  return call.result;
}

// The visible modal window whose title is `title`, once it shows.
QWidget* AlertWindow() {
  // Null means that no alert is up, which the tests also use to check that one has closed or was
  // never shown.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowModality() != Qt::NonModal) return w;
  return nullptr;
}

// The message the alert window shows (its last label with text).
QString ShownText(QWidget* window) {
  QString text;
  // Labels without text, such as one holding a picture, must not replace the message found so far.
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty()) text = label->text();
  return text;
}

QPushButton* ButtonNamed(QWidget* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostui::UseProgramResources();
    host::InstallAlertPresenter();
    // An answer left in the queue by an earlier test would be taken by the next alert, so the
    // queue is emptied both before and after a test.
    host::script::ClearAnswers();
  }
  void TearDown() override {
    host::SetAlertPresenter(nullptr);
    host::script::ClearAnswers();
  }
};

TEST_F(AlertsTest, AnAlertInsideAHandlerTakesTheScriptedButton) {
  host::script::QueueAlertAnswer(2);
  AlertCall call{host::AlertKind::Caution, 130, u"Replace the score?", 2};
  EXPECT_EQ(SendAlertingEvent(call), 2);
  EXPECT_EQ(AlertWindow(), nullptr);  // nothing was shown
}

TEST_F(AlertsTest, AnAnswerQueuedWhileTheAlertShowsEndsIt) {
  // A zero timer fires when an event loop next runs, which here is the one the alert runs while it
  // waits. The window is therefore already up when the lambda looks for it.
  QTimer::singleShot(0, qApp, [] {
    ASSERT_NE(AlertWindow(), nullptr);
    host::script::QueueAlertAnswer(1);
  });
  AlertCall call{host::AlertKind::Stop, 132, u"The page could not be read.", 1};
  EXPECT_EQ(SendAlertingEvent(call), 1);
  EXPECT_EQ(AlertWindow(), nullptr);  // and the alert went away
}

TEST_F(AlertsTest, WithoutAScriptAPersonAnswersARealDialog) {
  QString shownText;
  QTimer::singleShot(0, qApp, [&shownText] {
    QWidget* window = AlertWindow();
    ASSERT_NE(window, nullptr);
    shownText = ShownText(window);
    QPushButton* cancel = ButtonNamed(window, "Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(ButtonNamed(window, "OK"), nullptr);
    cancel->click();
  });
  AlertCall call{host::AlertKind::Caution, 130, u"Überschreiben?", 2};
  EXPECT_EQ(SendAlertingEvent(call), 2);
  // The literal is split because a hex escape takes in every hex digit that follows, and the b of
  // the next word is one. C3 9C is the UTF-8 form of the capital U-umlaut.
  EXPECT_EQ(shownText, QString::fromUtf8("\xC3\x9C" "berschreiben?"));
}

TEST_F(AlertsTest, ALongMessageMakesTheAlertTallerInsteadOfBeingCut) {
  std::u16string longText;
  // 40 times 24 characters make 960, far above the 100 by which the lambda tells the message label
  // from the others.
  for (int i = 0; i < 40; ++i) longText += u"A rather long sentence. ";
  int windowHeight = 0, labelHeight = 0, labelNeeds = 0;
  QTimer::singleShot(0, qApp, [&] {
    QWidget* window = AlertWindow();
    ASSERT_NE(window, nullptr);
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->text().size() > 100) {
        labelHeight = label->height();
        // The height the wrapped text needs at the width the label really has. The numbers are
        // copied out because the window is gone once the alert has been answered.
        labelNeeds = label->heightForWidth(label->width());
        QPushButton* ok = ButtonNamed(window, "OK");
        ASSERT_NE(ok, nullptr);
        // The button has to start no higher than the label's bottom edge, so the longer text
        // pushes it down instead of running beneath it.
        EXPECT_GE(ok->geometry().top(), label->geometry().bottom());
      }
    windowHeight = window->height();
    host::script::QueueAlertAnswer(1);
  });
  AlertCall call{host::AlertKind::Stop, 129, longText, 1};
  EXPECT_EQ(SendAlertingEvent(call), 1);
  EXPECT_GE(labelHeight, labelNeeds);
  EXPECT_GT(windowHeight, 140);
}

TEST_F(AlertsTest, AnAlertWithoutALayoutStillShowsItsText) {
  QString shownText;
  QTimer::singleShot(0, qApp, [&shownText] {
    QWidget* window = AlertWindow();
    ASSERT_NE(window, nullptr);
    shownText = ShownText(window);
    ButtonNamed(window, "OK")->click();
  });
  // Calls the dialog presenter directly with alert number 0, for which there is no layout to take
  // the buttons and the text from.
  EXPECT_EQ(host::DialogAlertPresenter(host::AlertKind::Note, 0, u"Note this.", 1), 1);
  EXPECT_EQ(shownText, "Note this.");
}

TEST_F(AlertsTest, ResourceAlertsUseParamText) {
  hostui::UseTestResources("ui");
  host::ParamText16(u"keep going", u"", u"", u"");
  QString shownText;
  QTimer::singleShot(0, qApp, [&shownText] {
    QWidget* window = AlertWindow();
    ASSERT_NE(window, nullptr);
    shownText = ShownText(window);
    ButtonNamed(window, "No")->click();
  });
  // No is the second button, so clicking it gives 2. The text shows the first parameter inserted
  // into the alert's own wording.
  EXPECT_EQ(NoteAlert(300, nullptr), 2);
  EXPECT_EQ(shownText, "Question: keep going");
  host::script::QueueAlertAnswer(1);
  EXPECT_EQ(CautionAlert(300, nullptr), 1);
}

TEST_F(AlertsTest, StandardAlertsNumberTheirButtons) {
  // A Pascal string: the first byte is the length, 5, and the characters follow.
  Str255 error = {5, 'S', 'a', 'v', 'e', '?'};
  AlertStdAlertParamRec param;
  param.cancelText = kAlertDefaultCancelText;
  param.otherText = kAlertDefaultOtherText;
  param.cancelButton = kAlertStdAlertCancelButton;
  QTimer::singleShot(0, qApp, [] {
    QWidget* window = AlertWindow();
    ASSERT_NE(window, nullptr);
    QPushButton* other = ButtonNamed(window, "Don't Save");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(ButtonNamed(window, "Cancel"), nullptr);
    other->click();
  });
  SInt16 hit = 0;
  ASSERT_EQ(StandardAlert(kAlertCautionAlert, error, nullptr, &param, &hit), noErr);
  // The result names the role of the button and not its place in the window: Don't Save is the
  // "other" button.
  EXPECT_EQ(hit, kAlertStdAlertOtherButton);

  DialogRef alert = nullptr;
  // Without a parameter record the alert has its OK button, and the scripted answer 1 comes back
  // as that item.
  ASSERT_EQ(CreateStandardAlert(kAlertStopAlert, nullptr, nullptr, nullptr, &alert), noErr);
  host::script::QueueAlertAnswer(1);
  DialogItemIndex item = 0;
  ASSERT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
  EXPECT_EQ(item, kAlertStdAlertOKButton);
  EXPECT_FALSE(IsValidDialog(alert));  // run and disposed of
}

}  // namespace
