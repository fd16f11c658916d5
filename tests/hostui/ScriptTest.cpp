#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/alerts/HostAlerts.h"
#include "host/app/HostApp.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/Windows.h"
#include "hostui/HostCoreSupport.h"
#include "support/TestEnv.h"

namespace {

// A small application: a document window from 'WIND' 500 with the test menu bar. Command 61001
// paints the window green through the drawing calls, 61002 asks an alert and records the answer,
// 61003 waits in a modal loop until dialog item 4 is clicked, 61201 sets a condition later,
// 61202 is a long step that lets the windows breathe until `breathPicture` exists.
struct App {
  WindowRef window = nullptr;
  std::vector<long> commands;
  int alertAnswer = 0;
  bool itemClicked = false;
  std::u16string typed;
  bool modalReturned = false;
  bool reading = true;
  bool realAlert = false;
  std::vector<std::pair<long, UInt32>> keys;
  std::filesystem::path breathPicture;
  bool timerFired = false, queuedCallRan = false, heldWhileBreathing = false;
  size_t commandsInStep = 0;
  struct Mouse {
    UInt32 kind;
    Point local;
    UInt32 modifiers;
    UInt32 clicks;
    double time;
  };
  std::vector<Mouse> mouse;
  int count = 0;
};

App* g_app = nullptr;

void PaintWindow(WindowRef w, RGBColor colour, const Rect& r) {
  GrafPtr old = nullptr;
  GetPort(&old);
  SetPort(GetWindowPort(w));
  RGBForeColor(&colour);
  PaintRect(&r);
  SetPort(old);
}

OSStatus AppCommands(EventHandlerCallRef, EventRef event, void*) {
  HICommand command;
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                    &command);
  long number = long(GetMenuID(command.menu.menuRef)) * 100 + command.menu.menuItemIndex;
  g_app->commands.push_back(number);
  switch (number) {
    case 61001:
      PaintWindow(g_app->window, RGBColor{0, 0xFFFF, 0}, Rect{10, 10, 50, 90});
      return noErr;
    case 61002: {
      if (g_app->realAlert) {
        g_app->alertAnswer =
            host::RunAlert(host::AlertKind::Caution, 0, u"Replace the score?", 2);
        return noErr;
      }
      int button = 0;
      // As an alert does in a scripted run: the queued answer, else its default button.
      if (!host::script::TakeAlertAnswer(&button)) button = 1;
      g_app->alertAnswer = button;
      return noErr;
    }
    case 61003:
      host::RunModalLoop([] { return g_app->itemClicked; });
      g_app->modalReturned = true;
      return noErr;
    case 61202: {
      EventLoopTimerRef timer = nullptr;
      InstallEventLoopTimer(
          GetMainEventLoop(), 0, 0,
          [](EventLoopTimerRef t, void*) {
            g_app->timerFired = true;
            RemoveEventLoopTimer(t);
          },
          nullptr, &timer);
      host::RunOnMainThread([] { g_app->queuedCallRan = true; });
      for (int i = 0; i < 5000 && !std::filesystem::exists(g_app->breathPicture); ++i) {
        host::LetWindowsBreathe();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      g_app->heldWhileBreathing = !g_app->timerFired && !g_app->queuedCallRan;
      g_app->commandsInStep = g_app->commands.size();
      return noErr;
    }
    case 61201: {
      EventLoopTimerRef timer = nullptr;
      InstallEventLoopTimer(
          GetMainEventLoop(), 0.1, 0,
          [](EventLoopTimerRef t, void*) {
            g_app->reading = false;
            RemoveEventLoopTimer(t);
          },
          nullptr, &timer);
      return noErr;
    }
  }
  return eventNotHandledErr;
}

OSStatus WindowKeys(EventHandlerCallRef, EventRef event, void*) {
  UInt32 code = 0, modifiers = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                    &modifiers);
  g_app->keys.push_back({long(code), modifiers});
  return noErr;
}

OSStatus WindowMouse(EventHandlerCallRef, EventRef event, void*) {
  App::Mouse m{GetEventKind(event), {}, 0, 0, GetCurrentEventTime()};
  GetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, nullptr, sizeof(Point), nullptr, &m.local);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof m.modifiers, nullptr, &m.modifiers);
  GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof m.clicks, nullptr, &m.clicks);
  g_app->mouse.push_back(m);
  return noErr;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostcore::UseFixtureResources();
    g_app = &app_;
    EventTypeSpec command{kEventClassCommand, kEventCommandProcess};
    InstallApplicationEventHandler(AppCommands, 1, &command, nullptr, &handler_);
    bar_ = GetNewMBar(600);
    SetMenuBar(bar_);
    InsertMenu(GetMenu(612), hierMenu);
    DrawMenuBar();
    app_.window = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
    EventTypeSpec key{kEventClassKeyboard, kEventRawKeyDown};
    InstallWindowEventHandler(app_.window, WindowKeys, 1, &key, nullptr, nullptr);
    EventTypeSpec mouse[] = {{kEventClassMouse, kEventMouseDown},
                             {kEventClassMouse, kEventMouseUp},
                             {kEventClassMouse, kEventMouseDragged}};
    InstallWindowEventHandler(app_.window, WindowMouse, 3, mouse, nullptr, nullptr);
    ShowWindow(app_.window);
    host::script::SetDialogActions(
        [](int item) {
          if (item != 4) return false;
          g_app->itemClicked = true;
          return true;
        },
        [](int item, const std::u16string& text) {
          if (item != 3) return false;
          g_app->typed = text;
          return true;
        });
    host::script::RegisterCondition("reading-finished", [] { return !g_app->reading; });
  }
  void TearDown() override {
    // The dialog module registers its actions only once, with the first dialog made: put them
    // back, or every later dialog in this process would be out of a script's reach.
    host::RegisterDialogScriptActions();
    host::script::RegisterCondition("reading-finished", nullptr);
    host::script::RegisterCountCondition("count", nullptr);
    host::script::RegisterWindowName("test", nullptr);
    host::script::RegisterLocator("click-corner", nullptr);
    host::script::RegisterStepAction("tally", nullptr);
    RemoveEventHandler(handler_);
    ClearMenuBar();
    DisposeMenuBar(bar_);
    // Menus loaded from resources stay loaded; each test starts from the files again.
    for (int16_t id : {610, 611, 612}) DisposeMenu(GetMenu(id));
    for (WindowRef w : host::AllWindows()) DisposeWindow(w);
    g_app = nullptr;
  }
  int Run(const std::string& script, std::string* message = nullptr) {
    std::string m;
    int status = host::script::RunScriptText(script, &m);
    if (message) *message = m;
    return status;
  }

  App app_;
  EventHandlerRef handler_ = nullptr;
  MenuBarHandle bar_ = nullptr;
};

TEST_F(ScriptTest, AScriptChoosesCommandsTypesKeysAndSavesAPictureOfWhatWasDrawn) {
  std::string png = (testenv::MakeTempFolder("script") / "test window.png").string();
  std::string message;
  int status = Run(
      "# paint, then save the picture\n"
      "wait-window \"Test Document\" timeout 5\n"
      "menu-command 61001\n"
      "key cmd+S\n"
      "key shift+F5\n"
      "key x\n"
      "check-pixel front 20 20 00FF00\n"
      "check-pixel \"Test Document\" 5 5 FFFFFF\n"
      "save-picture \"Test Document\" \"" + png + "\"\n",
      &message);
  EXPECT_EQ(status, 0) << message;
  EXPECT_EQ(app_.commands, (std::vector<long>{61001, 61002}));
  // The two keys that are not menu keys reached the window.
  ASSERT_EQ(app_.keys.size(), 2u);
  EXPECT_EQ(app_.keys[0].first, 96);  // F5
  EXPECT_EQ(app_.keys[0].second, UInt32(shiftKey));
  EXPECT_EQ(app_.keys[1].first, 7);   // x
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(300, 200));
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(89, 49) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(90, 50) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(9, 30) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ScriptTest, AnswersReachTheModalPartsTheStepsOpen) {
  std::string message;
  int status = Run(
      "answer-alert 2\n"
      "menu-command 61002\n"
      "menu-command 61003   # waits in a modal loop until the item is clicked\n"
      "type-item 3 \"Allegro\"\n"
      "click-item 4\n"
      "answer-file \"/tmp/some file.tif\" kind 3\n",
      &message);
  EXPECT_EQ(status, 0) << message;
  EXPECT_EQ(app_.alertAnswer, 2);
  EXPECT_TRUE(app_.modalReturned);
  EXPECT_EQ(app_.typed, u"Allegro");
  // Answers left over at the end of a run are dropped.
  host::script::FileAnswer file;
  EXPECT_FALSE(host::script::TakeFileAnswer(&file));
  EXPECT_FALSE(host::script::Running());
}

TEST_F(ScriptTest, AnAlertShownInsideAHandlerIsAnsweredByTheNextSteps) {
  host::InstallAlertPresenter();
  host::RegisterDialogScriptActions();  // in place of this fixture's stand-ins
  app_.realAlert = true;
  std::string message;
  // The alert is up while the command runs; the click comes from the step after it.
  EXPECT_EQ(Run("menu-command 61002\nclick-item 2\n", &message), 0) << message;
  EXPECT_EQ(app_.alertAnswer, 2);
  // A queued answer is taken without showing anything.
  EXPECT_EQ(Run("answer-alert 1\nmenu-command 61002\n", &message), 0) << message;
  EXPECT_EQ(app_.alertAnswer, 1);
  // A failing step while the alert is up ends the run; the alert is cancelled, not left waiting.
  EXPECT_NE(Run("menu-command 61002\nclick-item 9\n", &message), 0);
  EXPECT_EQ(app_.alertAnswer, 2);
  host::SetAlertPresenter(nullptr);
}

// Dark pixels in a rectangle of a picture.
long Ink(const QImage& image, int left, int top, int right, int bottom) {
  long n = 0;
  for (int y = std::max(top, 0); y < bottom && y < image.height(); ++y)
    for (int x = std::max(left, 0); x < right && x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++n;
  return n;
}

// The program's alert in a scripted run with no answer given beforehand: the steps that follow at
// once may look at it (the front window is the alert) and answer it; any other step or a wait has
// it take its default button, and that step runs once the alert is gone.
TEST_F(ScriptTest, AnUnansweredAlertStaysUpOnlyForStepsThatLookAtItOrAnswerIt) {
  host::InstallAlertPresenter();
  host::RegisterDialogScriptActions();
  app_.realAlert = true;
  const std::filesystem::path folder = testenv::MakeTempFolder("script-alert");
  const std::string alert = (folder / "alert.png").string(), window = (folder / "window.png").string();
  std::string message;
  ASSERT_EQ(Run("menu-command 61002\nsave-picture front \"" + alert + "\"\nanswer-alert 2\nsave-picture front \"" +
                    window + "\"\n",
                &message),
            0)
      << message;
  EXPECT_EQ(app_.alertAnswer, 2);
  const QImage shown(QString::fromStdString(alert)), after(QString::fromStdString(window));
  ASSERT_FALSE(shown.isNull());
  ASSERT_FALSE(after.isNull());
  // The alert's picture: its message in bold right of the icon, not the document window's.
  EXPECT_NE(shown.size(), QSize(300, 200));
  EXPECT_GT(Ink(shown, 60, 12, shown.width() - 16, 40), 30);
  EXPECT_EQ(after.size(), QSize(300, 200));
  EXPECT_EQ(host::AllWindows().size(), 1u);

  struct Case {
    const char* steps;
    long paintedAfter;  // the command that ran after the alert was gone (0: none)
  };
  for (const Case& c : {Case{"menu-command 61002\nmenu-command 61001\n", 61001},
                        Case{"menu-command 61002\nsleep 0.05\n", 0},
                        Case{"menu-command 61002\nwait-window \"no such window\" timeout 0.2\n", 0}}) {
    SCOPED_TRACE(c.steps);
    app_.alertAnswer = 0;
    app_.commands.clear();
    const int status = Run(c.steps, &message);
    EXPECT_EQ(app_.alertAnswer, 1);
    EXPECT_EQ(host::AllWindows().size(), 1u);
    if (c.paintedAfter) {
      EXPECT_EQ(status, 0) << message;
      EXPECT_EQ(app_.commands, (std::vector<long>{61002, c.paintedAfter}));
    }
  }
  host::SetAlertPresenter(nullptr);
}

TEST_F(ScriptTest, FileAnswersAreTakenInOrder) {
  std::string message;
  std::vector<host::script::FileAnswer> taken;
  EventLoopTimerRef timer = nullptr;
  // A stand-in for the open dialog: it takes an answer while the script runs.
  InstallEventLoopTimer(
      GetMainEventLoop(), 0, 0.01,
      [](EventLoopTimerRef, void* data) {
        host::script::FileAnswer a;
        if (host::script::TakeFileAnswer(&a))
          static_cast<std::vector<host::script::FileAnswer>*>(data)->push_back(a);
      },
      &taken, &timer);
  int status = Run(
      "answer-file \"/tmp/a.tif\" kind 3\n"
      "answer-file cancel\n"
      "sleep 0.2\n",
      &message);
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(status, 0) << message;
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].path, "/tmp/a.tif");
  EXPECT_EQ(taken[0].kind, 3);
  EXPECT_FALSE(taken[0].cancel);
  EXPECT_TRUE(taken[1].cancel);
}

TEST_F(ScriptTest, PrintAnswersAreTakenInOrderAndBadOnesFail) {
  std::string message;
  std::vector<host::script::PrintAnswer> taken;
  EventLoopTimerRef timer = nullptr;
  // A stand-in for the print dialog: it takes an answer while the script runs.
  InstallEventLoopTimer(
      GetMainEventLoop(), 0, 0.01,
      [](EventLoopTimerRef, void* data) {
        host::script::PrintAnswer a;
        if (host::script::TakePrintAnswer(&a))
          static_cast<std::vector<host::script::PrintAnswer>*>(data)->push_back(a);
      },
      &taken, &timer);
  int status = Run(
      "answer-print pdf \"/tmp/a score.pdf\" pages 0 99 paper Letter\n"
      "answer-print printer Office\n"
      "answer-print pdf /tmp/b.pdf paper A4 pages 2 3\n"
      "answer-print cancel\n"
      "sleep 0.2\n",
      &message);
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(status, 0) << message;
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].kind, host::script::PrintAnswer::kPdf);
  EXPECT_EQ(taken[0].target, "/tmp/a score.pdf");
  EXPECT_EQ(taken[0].first, 0);
  EXPECT_EQ(taken[0].last, 99);
  EXPECT_EQ(taken[0].paper, "Letter");
  EXPECT_EQ(taken[1].kind, host::script::PrintAnswer::kPrinter);
  EXPECT_EQ(taken[1].target, "Office");
  EXPECT_EQ(taken[1].first, 0);
  EXPECT_EQ(taken[1].paper, "");
  EXPECT_EQ(taken[2].first, 2);
  EXPECT_EQ(taken[2].last, 3);
  EXPECT_EQ(taken[2].paper, "A4");
  EXPECT_EQ(taken[3].kind, host::script::PrintAnswer::kCancel);
  for (const char* bad : {"answer-print\n", "answer-print pdf\n", "answer-print fax /tmp/a.pdf\n",
                          "answer-print pdf /tmp/a.pdf pages 1\n", "answer-print pdf /tmp/a.pdf pages -1 2\n",
                          "answer-print pdf /tmp/a.pdf paper A3\n", "answer-print printer Office paper A4\n",
                          "answer-print pdf /tmp/a.pdf pages 1 2 pages 3 4\n", "answer-print cancel now\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(Run(bad, &message), 0);
  }
}

TEST_F(ScriptTest, WaitingOnAConditionEndsWhenItHolds) {
  std::string message;
  EXPECT_EQ(Run("menu-command 61201\nwait reading-finished timeout 10\nmenu-command 61001\n",
                &message),
            0)
      << message;
  EXPECT_FALSE(app_.reading);
  EXPECT_EQ(app_.commands.back(), 61001);
}

// A long step of the program lets the windows breathe: the run takes meanwhile the steps that
// look (a wait for a window, a picture), not the command after them; the program's timer and a
// call queued for the main thread wait until the step is over.
TEST_F(ScriptTest, WhileTheWindowsBreatheOnlyTheStepsThatLookRun) {
  app_.breathPicture = testenv::MakeTempFolder("breath") / "breath.png";
  std::string message;
  EXPECT_EQ(Run("menu-command 61202\nwait-window \"Test Document\" timeout 5\nsave-picture front \"" +
                    app_.breathPicture.string() + "\"\nmenu-command 61001\n",
                &message),
            0)
      << message;
  EXPECT_TRUE(std::filesystem::exists(app_.breathPicture));
  EXPECT_TRUE(app_.heldWhileBreathing);
  EXPECT_EQ(app_.commandsInStep, 1u);
  EXPECT_EQ(app_.commands, (std::vector<long>{61202, 61001}));
  for (int i = 0; i < 1000 && !(app_.timerFired && app_.queuedCallRan); ++i) RunCurrentEventLoop(0.005);
  EXPECT_TRUE(app_.timerFired);
  EXPECT_TRUE(app_.queuedCallRan);
}

TEST_F(ScriptTest, ClicksAndDragsArriveAsAPersonsPressesWithTheirModifiers) {
  std::string message;
  ASSERT_EQ(Run("click \"Test Document\" 30 40 opt+ double\n"
                "click front 5 6\n"
                "drag front 10 20 110 70 cmd+shift+\n",
                &message),
            0)
      << message;
  const auto& m = app_.mouse;
  // A double press as Qt delivers it: press, release, second press, release.
  ASSERT_GE(m.size(), 8u);
  const UInt32 kinds[] = {kEventMouseDown, kEventMouseUp, kEventMouseDown, kEventMouseUp};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m[i].kind, kinds[i]) << i;
    EXPECT_EQ(m[i].local.h, 30);
    EXPECT_EQ(m[i].local.v, 40);
    EXPECT_EQ(m[i].modifiers, UInt32(optionKey));
  }
  EXPECT_EQ(m[0].clicks, 1u);
  EXPECT_EQ(m[2].clicks, 2u);
  EXPECT_EQ(m[4].kind, UInt32(kEventMouseDown));
  EXPECT_EQ(m[4].local.h, 5);
  EXPECT_EQ(m[4].modifiers, 0u);
  EXPECT_EQ(m[5].kind, UInt32(kEventMouseUp));
  // The drag: a press at its start, moves along the line to its end, a release there, the
  // button held for half a second at least.
  const App::Mouse& down = m[6];
  const App::Mouse& up = m.back();
  EXPECT_EQ(down.kind, UInt32(kEventMouseDown));
  EXPECT_EQ(down.local.h, 10);
  EXPECT_EQ(down.local.v, 20);
  EXPECT_EQ(down.modifiers, UInt32(cmdKey | shiftKey));
  EXPECT_EQ(up.kind, UInt32(kEventMouseUp));
  EXPECT_EQ(up.local.h, 110);
  EXPECT_EQ(up.local.v, 70);
  EXPECT_GE(up.time - down.time, 0.5);
  ASSERT_GE(m.size(), 9u);  // a move at least, however slowly the loop runs
  int lastX = 10;
  for (size_t i = 7; i + 1 < m.size(); ++i) {
    EXPECT_EQ(m[i].kind, UInt32(kEventMouseDragged)) << i;
    EXPECT_GE(m[i].local.h, lastX);
    EXPECT_LE(std::abs(2 * (m[i].local.v - 20) - (m[i].local.h - 10)), 2);  // on the line (rounded)
    EXPECT_EQ(m[i].modifiers, UInt32(cmdKey | shiftKey));
    lastX = m[i].local.h;
  }
  EXPECT_EQ(lastX, 110);
  // The keys were let go with the button.
  EXPECT_EQ(GetCurrentKeyModifiers() & (cmdKey | shiftKey | optionKey), 0u);
}

TEST_F(ScriptTest, WindowsNamedAndLocatorsRegisteredByTheProgramTakePresses) {
  host::script::RegisterWindowName("test", [] { return g_app->window; });
  host::script::RegisterLocator(
      "click-corner", [](const std::vector<std::string>& words, host::script::PointerAction* action, std::string* error) {
        if (words.size() != 1 || (words[0] != "left" && words[0] != "right")) {
          *error = "needs left or right";
          return false;
        }
        action->window = g_app->window;
        action->x = words[0] == "left" ? 1 : 298;
        action->y = 2;
        return true;
      });
  std::string message;
  EXPECT_EQ(Run("click test 7 8\nclick-corner right\n", &message), 0) << message;
  ASSERT_EQ(app_.mouse.size(), 4u);
  EXPECT_EQ(app_.mouse[0].local.h, 7);
  EXPECT_EQ(app_.mouse[2].local.h, 298);
  EXPECT_EQ(app_.mouse[2].local.v, 2);
  EXPECT_NE(Run("click-corner middle\n", &message), 0);
  EXPECT_NE(message.find("needs left or right"), std::string::npos) << message;
}

TEST_F(ScriptTest, AStepActionRegisteredByTheProgramGetsItsWordsAndItsRefusalFailsTheRun) {
  std::vector<std::vector<std::string>> heard;
  host::script::RegisterStepAction("tally", [&](const std::vector<std::string>& words, std::string* error) {
    heard.push_back(words);
    if (words.empty()) {
      *error = "needs a word";
      return false;
    }
    return true;
  });
  std::string message;
  EXPECT_EQ(Run("tally 1:12 \"two words\"\ntally page\n", &message), 0) << message;
  EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"1:12", "two words"}, {"page"}}));
  EXPECT_NE(Run("tally\ntally after\n", &message), 0);
  EXPECT_NE(message.find("line 1"), std::string::npos) << message;
  EXPECT_NE(message.find("needs a word"), std::string::npos) << message;
  // The run ended at the refusal.
  EXPECT_EQ(heard.size(), 3u);
  host::script::RegisterStepAction("tally", nullptr);
  EXPECT_NE(Run("tally 1\n", &message), 0);
  EXPECT_NE(message.find("unknown step 'tally'"), std::string::npos) << message;
}

TEST_F(ScriptTest, APopUpMenuTakesTheAnswersQueuedBeforeItInOrder) {
  // A step of the program that pops up a menu, as a press in a window would.
  std::vector<SInt32> chosen;
  host::script::RegisterStepAction("tally", [&](const std::vector<std::string>&, std::string*) {
    chosen.push_back(PopUpMenuSelect(GetMenu(612), 100, 100, 1));
    return true;
  });
  std::string message;
  EXPECT_EQ(Run("answer-popup 2\nanswer-popup 1\ntally\ntally\ntally\n", &message), 0) << message;
  EXPECT_EQ(chosen, (std::vector<SInt32>{(612 << 16) | 2, (612 << 16) | 1, 0}));
  // An answer no pop-up took is dropped with the run that queued it.
  EXPECT_EQ(Run("answer-popup 3\n", &message), 0) << message;
  EXPECT_EQ(Run("tally\n", &message), 0) << message;
  EXPECT_EQ(chosen.back(), 0);
  for (const char* bad : {"answer-popup 0\n", "answer-popup two\n", "answer-popup\n"}) {
    EXPECT_NE(Run(bad, &message), 0) << bad;
    EXPECT_NE(message.find("needs an item number"), std::string::npos) << message;
  }
  host::script::RegisterStepAction("tally", nullptr);
}

TEST_F(ScriptTest, ACountedConditionHoldsAtItsCount) {
  host::script::RegisterCountCondition("count", [] { return ++g_app->count; });
  std::string message;
  EXPECT_EQ(Run("wait count 5 timeout 10\n", &message), 0) << message;
  EXPECT_EQ(app_.count, 5);
}

TEST_F(ScriptTest, FailingStepsEndTheRunWithAClearMessage) {
  struct Case {
    std::string script;
    std::string message;  // part of the message
  };
  const Case cases[] = {
      {"wait reading-finished timeout 0.2\nmenu-command 61001\n",
       "line 1 (wait reading-finished timeout 0.2): timed out"},
      {"wait-window \"Nowhere\" timeout 0.1\n", "line 1 (wait-window \"Nowhere\" timeout 0.1): timed out"},
      {"menu-command 61005\n", "menu command 61005 is disabled"},
      {"# first\nmenu-command 99901\n", "line 2 (menu-command 99901): menu command 99901: no such item"},
      {"click-item 9\n", "no dialog in front with an item 9"},
      {"wait nothing-like-this\n", "no condition named 'nothing-like-this'"},
      {"fly away\n", "unknown step 'fly'"},
      {"key cmd+nokey\n", "unknown key 'nokey'"},
      {"check-pixel front 20 20 00FF00\n", "the pixel is FFFFFF, not 00FF00"},
      {"check-pixel front 20 20 white!\n", "needs a window, x, y and a colour RRGGBB"},
      {"save-picture \"Nowhere\" /tmp/x.png\n", "no window 'Nowhere'"},
      {"menu-command \"61001\n", "unterminated string"},
      {"click front 300 20\n", "the point (300, 20) lies outside the window's 300 x 200 pixels"},
      {"click front 10 20 alt+\n", "does not know 'alt+'"},
      {"drag front 10 20 30 40 double\n", "does not know 'double'"},
      {"click Nowhere 10 20\n", "no window 'Nowhere'"},
      {"drag front 10 20 30\n", "needs a window, x1, y1, x2 and y2"},
      {"wait staves 3\n", "no condition named 'staves 3'"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_NE(Run(c.script, &message), 0) << c.script;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.script << " -> " << message;
  }
  // The step after a failing one never runs.
  EXPECT_TRUE(app_.commands.empty());
}

TEST_F(ScriptTest, AFailureEndsModalLoopsThatWaitForAPerson) {
  std::string message;
  EXPECT_NE(Run("menu-command 61003\nclick-item 7\n", &message), 0);
  EXPECT_NE(message.find("item 7"), std::string::npos) << message;
  EXPECT_TRUE(app_.modalReturned);
  EXPECT_FALSE(app_.itemClicked);
}

TEST_F(ScriptTest, ARunInTheApplicationLoopEndsItWithItsStatus) {
  struct Case {
    const char* steps;
    bool succeeds;
    std::vector<long> commands;  // what ran before the loop ended
  };
  const Case cases[] = {
      {"menu-command 61001\nquit\nmenu-command 61002\n", true, {61001}},  // quit ends it
      {"menu-command 61005\nquit\n", false, {}},                          // so does a failure
  };
  for (const Case& c : cases) {
    app_.commands.clear();
    std::string path = (testenv::MakeTempFolder("loop") / "steps.txt").string();
    std::ofstream(path) << c.steps;
    host::script::StartScriptInEventLoop(path);
    RunApplicationEventLoop();
    EXPECT_EQ(host::script::ScriptExitStatus() == 0, c.succeeds) << c.steps;
    EXPECT_EQ(app_.commands, c.commands) << c.steps;
  }
  EXPECT_NE(host::script::RunScript("/nonexistent/steps.txt"), 0);
}

}  // namespace
