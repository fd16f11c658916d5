#include "host/script/ScriptRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/alerts/HostAlerts.h"
#include "host/app/HostApp.h"
#include "host/dialogs/Dialogs.h"
#include "host/core/Utf8.h"
#include "host/events/CarbonEvents.h"
#include "host/events/EventsInternal.h"
#include "host/keys/KeyCodes.h"
#include "host/memory/MemoryFaults.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/PortImage.h"
#include "host/resources/ResourceText.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptInternal.h"
#include "host/script/ScriptPointer.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"

namespace host::script {

namespace {

constexpr double kDefaultTimeout = 30.0;
// How long the steps may be over while one of them still waits in a modal loop.
constexpr double kUnfinishedStepGrace = 10.0;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The words of an answer-print step after its keyword: "pdf PATH", "printer NAME" or "cancel",
// then "pages FIRST LAST" and (for a PDF) "paper A4|Letter", each at most once.
bool ReadPrintAnswer(const ResourceLine& line, PrintAnswer* answer, std::string* error) {
  const char* usage = "needs 'pdf PATH', 'printer NAME' or 'cancel', then at most 'pages FIRST LAST' and 'paper A4|Letter'";
  if (line.size() == 2 && line[1].IsWord("cancel")) {
    answer->kind = PrintAnswer::kCancel;
    return true;
  }
  if (line.size() < 3 || !(line[1].IsWord("pdf") || line[1].IsWord("printer")) || line[2].text.empty()) {
    *error = usage;
    return false;
  }
  answer->kind = line[1].IsWord("pdf") ? PrintAnswer::kPdf : PrintAnswer::kPrinter;
  answer->target = line[2].text;
  bool pages = false, paper = false;
  for (size_t i = 3; i < line.size();) {
    long first = 0, last = 0;
    if (line[i].IsWord("pages") && !pages && i + 2 < line.size() && line[i + 1].ToLong(&first) &&
        line[i + 2].ToLong(&last) && first >= 0 && last >= 0) {
      answer->first = int(first);
      answer->last = int(last);
      pages = true;
      i += 3;
    } else if (line[i].IsWord("paper") && !paper && answer->kind == PrintAnswer::kPdf && i + 1 < line.size() &&
               (line[i + 1].IsWord("A4") || line[i + 1].IsWord("Letter"))) {
      answer->paper = line[i + 1].text;
      paper = true;
      i += 2;
    } else {
      *error = usage;
      return false;
    }
  }
  return true;
}

std::string Describe(const ResourceLine& line) {
  std::string text;
  for (const ResourceField& f : line.fields) {
    if (!text.empty()) text += ' ';
    if (f.kind == ResourceField::String)
      text += '"' + f.text + '"';
    else if (f.kind == ResourceField::Code)
      text += '\'' + f.text + '\'';
    else
      text += f.text;
  }
  return text;
}

// A modal dialog in front, waiting for an answer: what it says, for the failure of a step that
// waits behind it; empty when there is none.
std::string UnansweredModalDialog() {
  DialogRef d = FrontDialog();
  if (!d || IsModelessDialog(d)) return std::string();
  const int number = DialogResourceNumber(d);
  std::u16string said;
  for (DialogItemIndex i = 1; i <= CountDITL(d); ++i) {
    DialogItemType type = 0;
    Handle handle = nullptr;
    Rect box{};
    GetDialogItem(d, i, &type, &handle, &box);
    if ((type & 0x7F) != statText) continue;
    const std::u16string text = DialogItemText16(d, i);
    if (text.empty()) continue;
    if (!said.empty()) said += u" ";
    said += text;
  }
  return "the program asks (dialog " + std::to_string(number) + ", answered by 'answer-dialog " +
         std::to_string(number) + " ITEM' before this step): " + Utf16ToUtf8(said);
}

class Runner;
// The runner whose steps are under way (null when none).
Runner* g_active = nullptr;

class Runner {
 public:
  explicit Runner(std::vector<ResourceLine> steps) : steps_(std::move(steps)) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner() {
    SetBreathingListener({});
    if (g_active == this) g_active = nullptr;
  }

  bool finished() const { return finished_; }
  int status() const { return status_; }
  const std::string& message() const { return message_; }
  std::function<void()> onFinish;

  // The program reported a problem (a file not taken, a save that failed) that no `answer-alert`
  // step expected: the run did not do what it was asked.
  bool UnansweredAlerts() const { return StopAlertsShown() - alertsAtStart_ > alertsAnswered_; }
  static std::string UnansweredAlertsMessage() {
    return "the program reported a problem: " + Utf16ToUtf8(LastStopAlertText());
  }

  // The alert in front may stay up: the next step looks at it or answers it, and no wait of an
  // earlier step is still under way.
  bool NextStepMeetsAlert() const {
    if (finished_ || wait_ != Wait::None || next_ >= steps_.size()) return false;
    const std::string& step = steps_[next_].Keyword();
    return step == "save-picture" || step == "check-pixel" || step == "answer-alert" || step == "click-item";
  }

  void Start() {
    EnsureApplication();
    g_active = this;
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
    SetBreathingListener([this] { Breathe(); });
  }

  // While a long step of the program lets the windows breathe (LetWindowsBreathe), the run goes on
  // with the steps that only look: waits for a dialog or window, pictures, pixel checks, answers
  // queued for later and sleeps. Waits for conditions and every step that acts wait until the
  // program's step is over.
  void Breathe() {
    while (!finished_) {
      if (wait_ != Wait::None) {
        bool done = false;
        if (wait_ == Wait::Window) done = FindWindowByTitle(waitArg_) != nullptr;
        else if (wait_ == Wait::Dialog) done = FrontDialogNumber() == std::atoi(waitArg_.c_str());
        else if (wait_ == Wait::Sleep) done = Now() >= deadline_;
        if (!done) return;
        wait_ = Wait::None;
      }
      if (next_ >= steps_.size() || !LooksOnly(steps_[next_])) return;
      RunNext();
    }
  }

 private:
  enum class Wait { None, Condition, Window, Dialog, Sleep, Unfinished, Drag };

  static bool LooksOnly(const ResourceLine& line) {
    const std::string& step = line.Keyword();
    return step == "wait-dialog" || step == "wait-window" || step == "save-picture" || step == "check-pixel" ||
           step == "answer-dialog" || step == "answer-alert" || step == "answer-file" || step == "answer-print" ||
           step == "answer-popup" || step == "sleep";
  }

  void RunNext() {
    const ResourceLine& line = steps_[next_++];
    const ResourceLine* outer = current_;
    current_ = &line;
    ++busy_;
    Execute(line);
    --busy_;
    current_ = outer;
  }

  void Finish(int status, const std::string& message) {
    if (finished_) return;
    finished_ = true;
    status_ = status;
    message_ = message;
    timer_.stop();
    SetBreathingListener({});
    if (status != 0) {
      std::fprintf(stderr, "Kantelo: script failed: %s\n", message.c_str());
      // Nothing waits for a person who is not there.
      AbortModalLoops();
    }
    if (onFinish) onFinish();
  }

  void Fail(const ResourceLine& line, const std::string& why) {
    Finish(1, "line " + std::to_string(line.lineNumber) + " (" + Describe(line) + "): " + why);
  }

  void Tick() {
    if (finished_) return;
    if (Breathing()) return Breathe();
    if (wait_ != Wait::None) {
      // One reading of the clock serves the sleep and the time limit, so that a sleep, whose end
      // is its time limit, ends rather than timing out when the clock passes it between readings.
      const double now = Now();
      bool done = false;
      if (wait_ == Wait::Condition) done = TestCondition(waitArg_, nullptr);
      if (wait_ == Wait::Window) done = FindWindowByTitle(waitArg_) != nullptr;
      if (wait_ == Wait::Dialog) done = FrontDialogNumber() == std::atoi(waitArg_.c_str());
      if (wait_ == Wait::Sleep) done = now >= deadline_;
      if (wait_ == Wait::Unfinished) done = busy_ == 0;
      if (wait_ == Wait::Drag) done = drag_.Step(Now());
      // A condition that can no longer come true as meant fails the step even where it holds
      // trivially (no page left to read because none was taken); so does a modal dialog that
      // asks something while the step waits, since no later step runs to answer it.
      std::string failure = wait_ == Wait::Condition ? ConditionFailure(waitArg_) : std::string();
      if (failure.empty() && wait_ == Wait::Condition) failure = UnansweredModalDialog();
      if (!failure.empty()) {
        wait_ = Wait::None;
        Fail(*waitLine_, failure);
        return;
      } else if (done) {
        wait_ = Wait::None;
      } else if (now >= deadline_) {
        Wait what = wait_;
        wait_ = Wait::None;
        if (what == Wait::Unfinished)
          Fail(*waitLine_, "the script ended while this step still waited (a modal window is open)");
        else
        {
          std::ostringstream text;
          text << "timed out after " << timeout_ << " s";
          Fail(*waitLine_, text.str());
        }
        return;
      } else {
        return;
      }
    }
    if (next_ >= steps_.size()) {
      if (busy_ == 0) {
        if (UnansweredAlerts())
          Finish(3, UnansweredAlertsMessage());
        else
          Finish(0, std::string());
      } else {
        wait_ = Wait::Unfinished;
        waitLine_ = current_;
        timeout_ = kUnfinishedStepGrace;
        deadline_ = Now() + timeout_;
      }
      return;
    }
    // The step runs from a call of its own: a step that opens a modal loop then leaves this
    // timer free to run the next steps inside that loop (a timer never re-enters its own call).
    if (stepScheduled_) return;
    stepScheduled_ = true;
    QTimer::singleShot(0, &timer_, [this] {
      stepScheduled_ = false;
      if (finished_ || wait_ != Wait::None || next_ >= steps_.size()) return;
      if (Breathing() && !LooksOnly(steps_[next_])) return;
      RunNext();
    });
  }

  bool ReadTimeout(const ResourceLine& line, size_t from, double* seconds) {
    *seconds = kDefaultTimeout;
    if (line.size() == from) return true;
    if (line.size() != from + 2 || !line[from].IsWord("timeout")) return false;
    char* end = nullptr;
    double v = std::strtod(line[from + 1].text.c_str(), &end);
    if (!end || *end || v < 0) return false;
    *seconds = v;
    return true;
  }

  WindowRef WindowNamed(const std::string& name) {
    if (name == "front") {
      WindowRef w = FrontNonFloatingWindow();
      return w ? w : FrontWindow();
    }
    if (WindowRef w = NamedWindow(name)) return w;
    return FindWindowByTitle(name);
  }

  void StartWait(const ResourceLine& line, Wait what, const std::string& arg, double seconds) {
    wait_ = what;
    waitArg_ = arg;
    waitLine_ = &line;
    timeout_ = seconds;
    deadline_ = Now() + seconds;
  }

  void Execute(const ResourceLine& line) {
    const std::string& step = line.Keyword();
    long number = 0;
    if (step == "menu-command") {
      if (line.size() != 2 || !line[1].ToLong(&number)) return Fail(line, "needs a command number");
      std::string error;
      if (!ChooseMenuCommand(number, &error)) return Fail(line, error);
    } else if (step == "key") {
      if (line.size() != 2) return Fail(line, "needs one key, such as cmd+S");
      std::string error;
      if (!TypeKey(line[1].text, &error)) return Fail(line, error);
    } else if (step == "click-item") {
      if (line.size() != 2 || !line[1].ToLong(&number)) return Fail(line, "needs an item number");
      if (!ClickDialogItem(int(number)))
        return Fail(line, "no dialog in front with an item " + std::to_string(number) + " to click");
    } else if (step == "type-item") {
      if (line.size() != 3 || !line[1].ToLong(&number))
        return Fail(line, "needs an item number and a text");
      std::u16string text = QString::fromStdString(line[2].text).toStdU16String();
      if (!TypeDialogItem(int(number), text))
        return Fail(line, "no dialog in front with an edit item " + std::to_string(number));
    } else if (step == "wait-dialog") {
      double seconds = 0;
      if (line.size() < 2 || !line[1].ToLong(&number) || !ReadTimeout(line, 2, &seconds))
        return Fail(line, "needs a dialog number and at most 'timeout SECONDS'");
      StartWait(line, Wait::Dialog, std::to_string(number), seconds);
    } else if (step == "answer-dialog") {
      long item = 0;
      if (line.size() != 3 || !line[1].ToLong(&number) || !line[2].ToLong(&item) || item < 1)
        return Fail(line, "needs a dialog number and an item number");
      QueueDialogAnswer(int(number), int(item));
    } else if (step == "choose-item") {
      long value = 0;
      if (line.size() != 3 || !line[1].ToLong(&number) || !line[2].ToLong(&value))
        return Fail(line, "needs an item number and a value");
      if (!ChooseDialogItem(int(number), int(value)))
        return Fail(line, "no dialog in front with a valued control as item " + std::to_string(number));
    } else if (step == "select-row") {
      long row = 0;
      bool twice = line.size() == 4 && line[3].IsWord("double");
      if ((line.size() != 3 && !twice) || !line[1].ToLong(&number) || !line[2].ToLong(&row) || row < 0)
        return Fail(line, "needs an item number, a row and at most 'double'");
      if (!SelectDialogRow(int(number), int(row), twice))
        return Fail(line, "no dialog in front with a list in item " + std::to_string(number) + " holding that row");
    } else if (step == "click-at") {
      long x = 0, y = 0;
      bool twice = line.size() == 5 && line[4].IsWord("double");
      if ((line.size() != 4 && !twice) || !line[1].ToLong(&number) || !line[2].ToLong(&x) || !line[3].ToLong(&y))
        return Fail(line, "needs an item number, x, y and at most 'double'");
      if (!ClickDialogAt(int(number), int(x), int(y), twice))
        return Fail(line, "no dialog in front with the point inside item " + std::to_string(number));
    } else if (step == "answer-file") {
      FileAnswer answer;
      if (line.size() == 2 && line[1].IsWord("cancel")) {
        answer.cancel = true;
      } else if (line.size() == 2 || (line.size() == 4 && line[2].IsWord("kind") &&
                                      line[3].ToLong(&number))) {
        answer.path = line[1].text;
        if (line.size() == 4) answer.kind = int(number);
      } else {
        return Fail(line, "needs a path (and 'kind K'), or 'cancel'");
      }
      QueueFileAnswer(answer);
    } else if (step == "answer-print") {
      PrintAnswer answer;
      std::string error;
      if (!ReadPrintAnswer(line, &answer, &error)) return Fail(line, error);
      QueuePrintAnswer(answer);
    } else if (step == "answer-alert") {
      if (line.size() != 2 || !line[1].ToLong(&number) || number < 1)
        return Fail(line, "needs a button number");
      QueueAlertAnswer(int(number));
      ++alertsAnswered_;
    } else if (step == "answer-popup") {
      if (line.size() != 2 || !line[1].ToLong(&number) || number < 1)
        return Fail(line, "needs an item number (from 1)");
      QueuePopUpAnswer(int(number));
    } else if (step == "wait") {
      double seconds = 0;
      // A counted condition takes its count after the name ("staves 5").
      std::string condition = line.size() >= 2 ? line[1].text : std::string();
      size_t from = 2;
      if (line.size() >= 3 && line[2].ToLong(&number) && number >= 0) {
        condition += " " + std::to_string(number);
        from = 3;
      }
      if (line.size() < 2 || !ReadTimeout(line, from, &seconds))
        return Fail(line, "needs a condition (and its count) and at most 'timeout SECONDS'");
      bool known = false;
      TestCondition(condition, &known);
      if (!known) return Fail(line, "no condition named '" + condition + "'");
      StartWait(line, Wait::Condition, condition, seconds);
    } else if (step == "wait-window") {
      double seconds = 0;
      if (line.size() < 2 || !ReadTimeout(line, 2, &seconds))
        return Fail(line, "needs a window title and at most 'timeout SECONDS'");
      StartWait(line, Wait::Window, line[1].text, seconds);
    } else if (step == "save-picture") {
      if (line.size() != 3) return Fail(line, "needs a window title (or front, or screen) and a PNG path");
      if (line[1].IsWord("screen")) {
        if (!SaveScreenPicture(line[2].text)) return Fail(line, "cannot write the picture to " + line[2].text);
        return;
      }
      WindowRef w = WindowNamed(line[1].text);
      if (!w) return Fail(line, "no window '" + line[1].text + "'");
      // While the windows breathe only a dialog is drawn afresh: other windows' handlers are the
      // program's.
      if (!Breathing() || GetDialogFromWindow(w)) UpdateWindowNow(w);
      // A dialog's items are controls: its picture shows them over its port.
      bool saved = GetDialogFromWindow(w) ? SaveWindowWithControls(w, line[2].text) : SaveWindowPicture(w, line[2].text);
      if (!saved) return Fail(line, "cannot write the picture to " + line[2].text);
    } else if (step == "check-pixel") {
      long x = 0, y = 0;
      std::string colour = line.size() == 5 ? line[4].text : std::string();
      bool hex = colour.size() == 6 && std::all_of(colour.begin(), colour.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                 });
      if (line.size() != 5 || !line[2].ToLong(&x) || !line[3].ToLong(&y) || !hex)
        return Fail(line, "needs a window, x, y and a colour RRGGBB");
      WindowRef w = WindowNamed(line[1].text);
      if (!w) return Fail(line, "no window '" + line[1].text + "'");
      if (!Breathing() || GetDialogFromWindow(w)) UpdateWindowNow(w);
      const QImage& image = PortImage(GetWindowPort(w));
      if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return Fail(line, "the point lies outside the window");
      unsigned long wanted = std::strtoul(colour.c_str(), nullptr, 16);
      unsigned long found = image.pixel(int(x), int(y)) & 0xFFFFFFu;
      if (found != wanted) {
        char text[64];
        std::snprintf(text, sizeof text, "the pixel is %06lX, not %06lX", found, wanted);
        return Fail(line, text);
      }
    } else if (step == "fail-allocations") {
      if (line.size() != 2 || !line[1].ToLong(&number) || number < 0) return Fail(line, "needs a size in bytes");
      FailPointerBlocksOfSize(number);
    } else if (step == "sleep") {
      char* end = nullptr;
      double seconds = line.size() == 2 ? std::strtod(line[1].text.c_str(), &end) : -1;
      if (line.size() != 2 || !end || *end || seconds < 0) return Fail(line, "needs seconds");
      StartWait(line, Wait::Sleep, std::string(), seconds);
    } else if (step == "quit") {
      if (line.size() != 1) return Fail(line, "takes nothing");
      QuitApplicationEventLoop();
      Finish(0, std::string());
    } else if (step == "click") {
      PointerAction action;
      std::string error;
      if (line.size() < 4 || !line[2].ToLong(&number)) return Fail(line, "needs a window, x and y");
      action.x = int(number);
      if (!line[3].ToLong(&number)) return Fail(line, "needs a window, x and y");
      action.y = int(number);
      if (!ReadPressEnd(line, 4, true, &action, &error)) return Fail(line, error);
      action.window = WindowNamed(line[1].text);
      if (!action.window) return Fail(line, "no window '" + line[1].text + "'");
      if (!Click(action, &error)) return Fail(line, error);
    } else if (step == "move") {
      PointerAction action;
      std::string error;
      if (line.size() < 4 || !line[2].ToLong(&number)) return Fail(line, "needs a window, x and y");
      action.x = int(number);
      if (!line[3].ToLong(&number)) return Fail(line, "needs a window, x and y");
      action.y = int(number);
      if (!ReadPressEnd(line, 4, false, &action, &error)) return Fail(line, error);
      action.move = true;
      action.window = WindowNamed(line[1].text);
      if (!action.window) return Fail(line, "no window '" + line[1].text + "'");
      RunPointer(line, action);
    } else if (step == "drag") {
      PointerAction action;
      long v[4] = {};
      std::string error;
      if (line.size() < 6) return Fail(line, "needs a window, x1, y1, x2 and y2");
      for (int i = 0; i < 4; ++i)
        if (!line[2 + size_t(i)].ToLong(&v[i])) return Fail(line, "needs a window, x1, y1, x2 and y2");
      action.x = int(v[0]);
      action.y = int(v[1]);
      action.toX = int(v[2]);
      action.toY = int(v[3]);
      action.drag = true;
      if (!ReadPressEnd(line, 6, false, &action, &error)) return Fail(line, error);
      action.window = WindowNamed(line[1].text);
      if (!action.window) return Fail(line, "no window '" + line[1].text + "'");
      RunPointer(line, action);
    } else if (Locator locate = FindLocator(step)) {
      std::vector<std::string> words;
      for (size_t i = 1; i < line.size(); ++i) words.push_back(line[i].text);
      PointerAction action;
      std::string error;
      if (!locate(words, &action, &error)) return Fail(line, error);
      RunPointer(line, action);
    } else if (StepAction act = FindStepAction(step)) {
      std::vector<std::string> words;
      for (size_t i = 1; i < line.size(); ++i) words.push_back(line[i].text);
      std::string error;
      if (!act(words, &error)) return Fail(line, error);
    } else {
      Fail(line, "unknown step '" + (step.empty() ? line[0].text : step) + "'");
    }
  }

  // The words after a pointer step's point: a modifier word ("opt+", "cmd+shift+") and, where
  // `twice` allows it, "double".
  static bool ReadPressEnd(const ResourceLine& line, size_t from, bool twice, PointerAction* action,
                           std::string* error) {
    size_t at = from;
    if (at < line.size() && ParseModifierWord(line[at].text, &action->modifiers)) ++at;
    if (twice && at < line.size() && line[at].IsWord("double")) {
      action->twice = true;
      ++at;
    }
    if (at == line.size()) return true;
    *error = "does not know '" + line[at].text + "' (modifiers are written cmd+, shift+, opt+ and ctrl+ in one word" +
             std::string(twice ? ", followed by 'double'" : "") + ")";
    return false;
  }

  // A press (and release) at once, or a drag that the following ticks carry out.
  void RunPointer(const ResourceLine& line, const PointerAction& action) {
    std::string error;
    if (action.move) {
      if (!Move(action, &error)) Fail(line, error);
      return;
    }
    if (!action.drag) {
      if (!Click(action, &error)) Fail(line, error);
      return;
    }
    if (!drag_.Start(action, Now(), &error)) return Fail(line, error);
    // The drag's own length, and a margin for a loop that runs slowly, bound the wait.
    StartWait(line, Wait::Drag, std::string(), kDragSeconds + kDefaultTimeout);
  }

  // Types one key into the front window, through the same path as a key typed on the keyboard:
  // menu key equivalents first, then the control or window that has the focus.
  bool TypeKey(const std::string& spec, std::string* error) {
    std::string rest = spec;
    UInt32 macModifiers = TakeKeyModifiers(&rest);
    int qtKey = 0;
    std::u16string text;
    bool keypad = false;
    if (!ParseKeyName(rest, &qtKey, &text, &keypad)) {
      *error = "unknown key '" + rest + "'";
      return false;
    }
    if (rest.size() == 1 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
      // Letters name keys, as on the key caps: Shift comes only from "shift+".
      char16_t c = char16_t(rest[0]);
      text = std::u16string(1, (macModifiers & shiftKey) ? char16_t(std::toupper(c))
                                                          : char16_t(std::tolower(c)));
    }
    Qt::KeyboardModifiers mods(QtModifiersFromMac(macModifiers));
    if (keypad) mods |= Qt::KeypadModifier;
    // Keys go where the user focus is: the front window that is not a floating tool window
    // (a palette shown in front of the document keeps no keys), as the window system sends them.
    WindowRef front = FrontNonFloatingWindow();
    if (!front) front = FrontWindow();
    QWidget* target = QApplication::focusWidget();
    if (!target || WindowFromWidget(target) == nullptr || WindowFromWidget(target) != front)
      target = front ? WindowContentWidget(front) : nullptr;
    NoteModifiers(macModifiers);
    bool delivered = false;
    if (target) {
      QString qtext = QString::fromStdU16String(text);
      QKeyEvent press(QEvent::KeyPress, qtKey, mods, qtext);
      QCoreApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, qtKey, mods, qtext);
      QCoreApplication::sendEvent(target, &release);
      delivered = true;
    } else {
      MacKeyStroke stroke = MacKeyFromQt(qtKey, text, keypad, (macModifiers & shiftKey) != 0);
      delivered = MatchMenuKey(stroke.virtualKey, stroke.unicode, macModifiers);
    }
    NoteModifiers(0);
    if (!delivered) *error = "no window to take the key and no menu item answers it";
    return delivered;
  }

  std::vector<ResourceLine> steps_;
  size_t next_ = 0;
  int busy_ = 0;
  bool stepScheduled_ = false;
  // Stop alerts before the first step, and `answer-alert` steps run: alerts beyond those answered
  // end the run with a failure.
  int alertsAtStart_ = StopAlertsShown();
  int alertsAnswered_ = 0;
  const ResourceLine* current_ = nullptr;
  bool finished_ = false;
  int status_ = 0;
  std::string message_;
  Wait wait_ = Wait::None;
  std::string waitArg_;
  const ResourceLine* waitLine_ = nullptr;
  double timeout_ = 0;
  double deadline_ = 0;
  Drag drag_;
  QTimer timer_;
};

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

int g_exitStatus = 0;
// The runner of the `--script` run, kept to the end (its steps may still be on the stack).
Runner* g_runner = nullptr;

}  // namespace

int RunScriptText(const std::string& text, std::string* message) {
  EnsureApplication();
  std::vector<ResourceLine> steps;
  std::string error;
  if (!ParseResourceText(text, &steps, &error)) {
    if (message) *message = "script " + error;
    std::fprintf(stderr, "Kantelo: script failed: %s\n", error.c_str());
    return 2;
  }
  ClearAnswers();
  SetRunning(true);
  auto runner = std::make_unique<Runner>(std::move(steps));
  runner->Start();
  Runner* r = runner.get();
  RunModalLoop([r] { return r->finished(); });
  // Every loop above this one has unwound: modal loops may run again.
  EndModalAbort();
  SetRunning(false);
  ClearAnswers();
  // A quit step ends the application loop; without one running, the request must not linger.
  if (internal::AppLoopDepth() == 0) internal::ClearQuitRequest();
  int status = r->finished() ? r->status() : 1;
  if (message) *message = r->finished() ? r->message() : "the script was ended by a quit request";
  return status;
}

int RunScript(const std::string& path, std::string* message) {
  std::string text;
  if (!ReadFile(path, &text)) {
    if (message) *message = "cannot read the script " + path;
    std::fprintf(stderr, "Kantelo: cannot read the script %s\n", path.c_str());
    return 2;
  }
  return RunScriptText(text, message);
}

void StartScriptInEventLoop(const std::string& path) {
  EnsureApplication();
  std::string text;
  std::vector<ResourceLine> steps;
  std::string error;
  if (!ReadFile(path, &text)) error = "cannot read the script " + path;
  else if (!ParseResourceText(text, &steps, &error)) error = "script " + error;
  if (!error.empty()) {
    std::fprintf(stderr, "Kantelo: %s\n", error.c_str());
    g_exitStatus = 2;
    QuitApplicationEventLoop();
    return;
  }
  ClearAnswers();
  SetRunning(true);
  auto* runner = new Runner(std::move(steps));
  g_runner = runner;
  runner->onFinish = [runner] {
    g_exitStatus = runner->status();
    SetRunning(false);
    if (runner->status() != 0) QuitApplicationEventLoop();
    // The runner stays: frames of its steps may still be on the stack in nested loops.
  };
  // The steps begin once the event loop runs.
  QTimer::singleShot(0, [runner] { runner->Start(); });
}

bool NextStepsMeetAlert() { return g_active && g_active->NextStepMeetsAlert(); }

int ScriptExitStatus() {
  // A run whose steps quit the program (`key cmd+Q`) ends without the runner's last check.
  if (g_exitStatus == 0 && g_runner && g_runner->UnansweredAlerts()) {
    std::fprintf(stderr, "Kantelo: script failed: %s\n", Runner::UnansweredAlertsMessage().c_str());
    g_exitStatus = 3;
  }
  return g_exitStatus;
}

}  // namespace host::script
