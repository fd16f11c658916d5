/*
 * Holds what a script run has prepared for the interface: queues of answers that alerts and
 * dialogs take oldest first, and tables of functions that other modules register under a name. The
 * script's side calls the Queue functions and the modal code calls the matching Take functions,
 * which return false at once when nothing is queued. Registering a name again replaces its
 * function, and registering an empty function removes it. Lookups in the name tables copy the
 * function under the lock and leave calling it until the lock is released. ClearAnswers empties
 * the queues but leaves the registrations in place.
 */
#include "host/script/ScriptAnswers.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "host/events/CarbonEvents.h"
#include "host/script/ScriptInternal.h"

namespace host::script {

namespace {

// Guards the answer queues and the name tables. It is not recursive, so no registered function is
// called while it is held; such a function may therefore queue an answer or register a name
// itself.
std::mutex g_lock;
std::deque<int> g_alertAnswers;
std::deque<FileAnswer> g_fileAnswers;
std::deque<PrintAnswer> g_printAnswers;
std::function<bool(int)> g_click;
std::function<bool(int, const std::u16string&)> g_type;
std::map<std::string, std::function<bool()>> g_conditions;
MoreDialogActions g_more;
// Keyed by dialog number, with a queue for each, so an answer meant for one dialog is not taken by
// another that opens first.
std::map<int, std::deque<int>> g_dialogAnswers;
std::map<std::string, std::function<std::string()>> g_failures;
std::map<std::string, std::function<int()>> g_counts;
std::map<std::string, std::function<WindowRef()>> g_windowNames;
std::map<std::string, Locator> g_locators;
std::map<std::string, StepAction> g_actions;
bool g_running = false;

}  // namespace

bool Running() { return g_running; }
void SetRunning(bool running) { g_running = running; }

namespace {

// Takes the oldest queued answer; false when none is queued.
template <typename T>
bool TakeFront(std::deque<T>& queue, T* out) {
  // The test and the removal share one hold of the lock, so two callers cannot take the same
  // answer. With a null `out` the answer is still removed.
  std::lock_guard<std::mutex> guard(g_lock);
  if (queue.empty()) return false;
  if (out) *out = queue.front();
  queue.pop_front();
  return true;
}

template <typename T>
void PushBack(std::deque<T>& queue, const T& answer) {
  std::lock_guard<std::mutex> guard(g_lock);
  queue.push_back(answer);
}

}  // namespace

bool TakeAlertAnswer(int* button) { return TakeFront(g_alertAnswers, button); }
void QueueAlertAnswer(int button) { PushBack(g_alertAnswers, button); }
bool TakeFileAnswer(FileAnswer* out) { return TakeFront(g_fileAnswers, out); }
void QueueFileAnswer(const FileAnswer& answer) { PushBack(g_fileAnswers, answer); }
bool TakePrintAnswer(PrintAnswer* out) { return TakeFront(g_printAnswers, out); }
void QueuePrintAnswer(const PrintAnswer& answer) { PushBack(g_printAnswers, answer); }

void SetDialogActions(std::function<bool(int item)> click,
                      std::function<bool(int item, const std::u16string& text)> type) {
  g_click = std::move(click);
  g_type = std::move(type);
}

bool ClickDialogItem(int item) {
  // A copy is called, so the function stays alive even if SetDialogActions replaces it during the
  // click.
  auto click = g_click;
  return click && click(item);
}

bool TypeDialogItem(int item, const std::u16string& text) {
  auto type = g_type;
  return type && type(item, text);
}

// Replaces all four actions together; one left empty in `actions` makes its function below return
// false, or 0 for the front dialog's number.
void SetMoreDialogActions(const MoreDialogActions& actions) { g_more = actions; }

int FrontDialogNumber() {
  auto front = g_more.frontDialog;
  return front ? front() : 0;
}

bool ChooseDialogItem(int item, int value) {
  auto choose = g_more.chooseItem;
  return choose && choose(item, value);
}

bool ClickDialogAt(int item, int x, int y, bool twice) {
  auto click = g_more.clickAt;
  return click && click(item, x, y, twice);
}

bool SelectDialogRow(int item, int row, bool twice) {
  auto select = g_more.selectRow;
  return select && select(item, row, twice);
}

bool TakeDialogAnswer(int dialog, int* item) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_dialogAnswers.find(dialog);
  if (it == g_dialogAnswers.end() || it->second.empty()) return false;
  *item = it->second.front();
  it->second.pop_front();
  // Drops the entry once its last answer is gone, so the map keeps only dialogs that still have
  // answers waiting.
  if (it->second.empty()) g_dialogAnswers.erase(it);
  return true;
}

void QueueDialogAnswer(int dialog, int item) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_dialogAnswers[dialog].push_back(item);
}

void RegisterCondition(const std::string& name, std::function<bool()> test) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (test)
    g_conditions[name] = std::move(test);
  else
    g_conditions.erase(name);
}

void RegisterCountCondition(const std::string& name, std::function<int()> count) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (count)
    g_counts[name] = std::move(count);
  else
    g_counts.erase(name);
}

namespace {

// "NAME N": the name and the count; false when `text` is not of that form.
bool SplitCount(const std::string& text, std::string* name, int* n) {
  // Splits at the first space: "staves 5" gives "staves" and 5, while "a b 5" is refused because
  // "b 5" is not all digits.
  const size_t space = text.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 >= text.size()) return false;
  const std::string digits = text.substr(space + 1);
  // Nine digits at most keep the number within a 32-bit int (999999999 is below 2147483647), so
  // std::stoi cannot throw for range. A sign is refused too.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  *name = text.substr(0, space);
  *n = std::stoi(digits);
  return true;
}

}  // namespace

// The form of the text picks the table: "staves 5" is looked up only among the counts, as
// "staves", and "staves" alone only among the plain conditions. An unknown name gives false, and
// *known tells that apart from a condition that does not hold yet.
bool TestCondition(const std::string& name, bool* known) {
  std::string counted;
  int wanted = 0;
  if (SplitCount(name, &counted, &wanted)) {
    std::function<int()> count;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      auto it = g_counts.find(counted);
      if (it != g_counts.end()) count = it->second;
    }
    if (known) *known = bool(count);
    return count && count() == wanted;
  }
  std::function<bool()> test;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_conditions.find(name);
    if (it != g_conditions.end()) test = it->second;
  }
  if (known) *known = bool(test);
  return test && test();
}

void RegisterWindowName(const std::string& name, std::function<WindowRef()> window) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (window)
    g_windowNames[name] = std::move(window);
  else
    g_windowNames.erase(name);
}

WindowRef NamedWindow(const std::string& name) {
  std::function<WindowRef()> window;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_windowNames.find(name);
    if (it != g_windowNames.end()) window = it->second;
  }
  return window ? window() : nullptr;
}

void RegisterLocator(const std::string& step, Locator locator) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (locator)
    g_locators[step] = std::move(locator);
  else
    g_locators.erase(step);
}

Locator FindLocator(const std::string& step) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_locators.find(step);
  return it != g_locators.end() ? it->second : Locator();
}

void RegisterStepAction(const std::string& step, StepAction action) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (action)
    g_actions[step] = std::move(action);
  else
    g_actions.erase(step);
}

StepAction FindStepAction(const std::string& step) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_actions.find(step);
  return it != g_actions.end() ? it->second : StepAction();
}

// Eats one prefix after another from the front: "cmd+shift+" matches at 0, then at 4, and ends at
// 10, the word's length. Each prefix needs its plus sign, so "cmd" fails. *modifiers is written
// only on success.
bool ParseModifierWord(const std::string& word, uint32_t* modifiers) {
  static constexpr struct {
    const char* prefix;
    uint32_t modifier;
  } kPrefixes[] = {{"cmd+", cmdKey}, {"shift+", shiftKey}, {"opt+", optionKey}, {"ctrl+", controlKey}};
  uint32_t found = 0;
  size_t at = 0;
  while (at < word.size()) {
    bool taken = false;
    for (const auto& p : kPrefixes) {
      const size_t n = std::strlen(p.prefix);
      if (word.compare(at, n, p.prefix) == 0) {
        found |= p.modifier;
        at += n;
        taken = true;
        break;
      }
    }
    if (!taken) return false;
  }
  // An empty word skips the loop and is refused here.
  if (found == 0) return false;
  *modifiers = found;
  return true;
}

// `at` must not exceed words.size(). The order is fixed: "opt+ double" is accepted, but "double
// opt+" stops at "opt+" with an error, by which time action->twice is already set.
bool ParsePressEnd(const std::vector<std::string>& words, size_t at, PointerAction* action, const std::string& usage,
                   std::string* error) {
  // A word that is no modifier leaves `at` and the modifiers as they were, so the same word is
  // tried next as "double".
  if (at < words.size() && ParseModifierWord(words[at], &action->modifiers)) ++at;
  if (at < words.size() && words[at] == "double") {
    action->twice = true;
    ++at;
  }
  if (at == words.size()) return true;
  *error = "does not know '" + words[at] + "' (" + usage + ")";
  return false;
}

void RegisterConditionFailure(const std::string& name, std::function<std::string()> why) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (why)
    g_failures[name] = std::move(why);
  else
    g_failures.erase(name);
}

// Returns an empty string both when no function is registered for the name and when the function
// sees no reason yet, so a caller can treat the two alike.
std::string ConditionFailure(const std::string& name) {
  std::function<std::string()> why;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_failures.find(name);
    if (it != g_failures.end()) why = it->second;
  }
  return why ? why() : std::string();
}

void ClearAnswers() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_alertAnswers.clear();
    g_fileAnswers.clear();
    g_printAnswers.clear();
    g_dialogAnswers.clear();
  }
  // Pop-up menus are chosen on the main thread only; their answers are dropped with the rest.
  ClearPopUpAnswers();
}

size_t PendingAlertAnswers() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_alertAnswers.size();
}

size_t PendingFileAnswers() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_fileAnswers.size();
}

}  // namespace host::script
