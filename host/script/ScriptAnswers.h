// Answers queued by a script run for the next modal parts of the interface (alerts, open and save
// dialogs) and the actions a script uses on the front dialog. The alert, dialog and file-dialog
// modules consult these so that a scripted run never waits for a person.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/core/HostTypes.h"

namespace host::script {

bool Running();  // a script run is in progress

// The next alert: true and *button (1-based) when the script queued an answer (consumed).
bool TakeAlertAnswer(int* button);
void QueueAlertAnswer(int button);

// The next open or save dialog: a path (UTF-8) and a kind (0 keeps the dialog's own), or cancel.
struct FileAnswer {
  bool cancel = false;
  std::string path;
  int kind = 0;
};
bool TakeFileAnswer(FileAnswer* out);
void QueueFileAnswer(const FileAnswer& answer);

// The next print dialog: print to a PDF file or to a printer (a queue's name), or cancel. A range
// of 0 to 0 keeps the dialog's own; an empty paper keeps the page format's.
struct PrintAnswer {
  enum Kind { kPdf, kPrinter, kCancel };
  Kind kind = kCancel;
  std::string target;  // the PDF's path (UTF-8) or the printer's name
  int first = 0, last = 0;
  std::string paper;   // "A4" or "Letter"
};
bool TakePrintAnswer(PrintAnswer* out);
void QueuePrintAnswer(const PrintAnswer& answer);

// The dialog module registers how a script clicks an item of the front dialog and types text into
// one; both return false when there is no such dialog or item.
void SetDialogActions(std::function<bool(int item)> click,
                      std::function<bool(int item, const std::u16string& text)> type);
bool ClickDialogItem(int item);
bool TypeDialogItem(int item, const std::u16string& text);

// The further actions on the front dialog, registered by the dialog module like the two above.
struct MoreDialogActions {
  // The 'DLOG' number of the dialog in front (0 when there is none).
  std::function<int()> frontDialog;
  // Sets a pop-up menu, little-arrows or other valued control of item `item` to `value` and
  // reports the item as pressed.
  std::function<bool(int item, int value)> chooseItem;
  // A press at (x, y) from the top-left corner of item `item`, double when `twice`.
  std::function<bool(int item, int x, int y, bool twice)> clickAt;
  // A press on row `row` (from 0) of the list lying in item `item`.
  std::function<bool(int item, int row, bool twice)> selectRow;
};
void SetMoreDialogActions(const MoreDialogActions& actions);
int FrontDialogNumber();
bool ChooseDialogItem(int item, int value);
bool ClickDialogAt(int item, int x, int y, bool twice);
bool SelectDialogRow(int item, int row, bool twice);

// Answers for modal dialogs made from 'DLOG' `dialog`: true and *item when the script queued one
// (consumed). Each time such a dialog waits in ModalDialog it takes the next answer as a press on
// that item, so "2 then 1" unticks a warning's check box and closes it.
bool TakeDialogAnswer(int dialog, int* item);
void QueueDialogAnswer(int dialog, int item);

// Named conditions a script can wait for ("reading-finished", "window-open" ...); the modules that
// know the state register them. Registering a name again replaces the test; null removes it.
void RegisterCondition(const std::string& name, std::function<bool()> test);
// The condition's current value; false in *known when no condition has that name.
bool TestCondition(const std::string& name, bool* known);
// A condition may also know when it can no longer come true (every page given was refused, say):
// `why` then returns the reason, and a step waiting for it fails at once with that reason instead
// of waiting for its time-out. An empty reason means it may still come true.
void RegisterConditionFailure(const std::string& name, std::function<std::string()> why);
std::string ConditionFailure(const std::string& name);

// Conditions with a count, waited for as "NAME N" (`wait staves 5`): they hold when the count
// the module reports equals N.
void RegisterCountCondition(const std::string& name, std::function<int()> count);

// Windows a script names by a word ("scanned"): the module that owns the window registers it; the
// function returns null while the window is not open.
void RegisterWindowName(const std::string& name, std::function<WindowRef()> window);
// The window registered under `name`; null when none is, or it is not open.
WindowRef NamedWindow(const std::string& name);

// A press of the pointer's main button at (x, y) of a window's content (its local coordinates);
// for a drag the pointer then moves to (toX, toY) before the release.
struct PointerAction {
  WindowRef window = nullptr;
  int x = 0, y = 0;
  bool drag = false;
  int toX = 0, toY = 0;
  uint32_t modifiers = 0;  // Mac modifier bits held throughout (cmdKey, shiftKey, optionKey, controlKey)
  bool twice = false;      // a double press
  bool move = false;       // only a move of the pointer to (x, y), no press
};
// Locators: steps a window defines by the points they press ("click-stave 2 left"). Given the
// step's words after its keyword, the locator sets the action, or returns false with *error
// saying why (a bad word, nothing there).
using Locator = std::function<bool(const std::vector<std::string>& words, PointerAction* action, std::string* error)>;
void RegisterLocator(const std::string& step, Locator locator);
// The locator of step `step`; null when no window registered one.
Locator FindLocator(const std::string& step);
// Actions: steps the module that owns the work defines ("rescore 1:12 2:1 page 4"). Given the
// step's words after its keyword, the action does the work and returns true, or returns false
// with *error saying why (a bad word, nothing to act on).
using StepAction = std::function<bool(const std::vector<std::string>& words, std::string* error)>;
void RegisterStepAction(const std::string& step, StepAction action);
// The action of step `step`; null when no module registered one.
StepAction FindStepAction(const std::string& step);
// Reads a modifier word made of "cmd+", "shift+", "opt+" and "ctrl+" ("opt+", "cmd+shift+") into
// Mac modifier bits; false when the word is not one.
bool ParseModifierWord(const std::string& word, uint32_t* modifiers);
// Reads the end of a press step from words[at]: an optional modifier word, then an optional
// "double", into the action; false with *error naming the first word left and the step's form
// `usage` when any word is left over.
bool ParsePressEnd(const std::vector<std::string>& words, size_t at, PointerAction* action, const std::string& usage,
                   std::string* error);

// Drops every queued answer (the runner does this at the start and the end of a run).
void ClearAnswers();

}  // namespace host::script
