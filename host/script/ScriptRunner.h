// Scripted runs: a list of steps carried out in place of a person, through the same event handlers
// as a person's input. One step per line; '#' starts a comment; texts may be in double quotes.
//
//   menu-command N                 choose the menu command with number N (menu id x 100 + item,
//                                  or a command id such as 53001 or 'pref')
//   key [cmd+][shift+][opt+][ctrl+]KEY   type a key (into the front window that is not a floating
//                                  tool window); letters name key
//                                  caps (cmd+S is Ctrl+S), Shift comes only from shift+
//   click-item N                   click item N of the front dialog
//   type-item N TEXT               type TEXT into edit item N of the front dialog
//   wait-dialog N [timeout S]      wait until a dialog made from 'DLOG' N is in front
//   answer-dialog N ITEM           press ITEM the next time a modal dialog made from 'DLOG' N
//                                  waits (answers queue: one press per wait)
//   choose-item N VALUE            set pop-up menu or little-arrows item N of the front dialog
//   select-row N ROW [double]      press row ROW (from 0) of the list in item N of the front dialog
//   click-at N X Y [double]        press at (X, Y) from the top-left corner of item N
//   answer-file PATH [kind K]      answer the next open or save dialog with PATH
//   answer-file cancel             cancel the next open or save dialog
//   answer-print pdf PATH [pages FIRST LAST] [paper A4|Letter]   answer the next print dialog:
//                                  print to the PDF file PATH
//   answer-print printer NAME [pages FIRST LAST]   answer it: print to the printer queue NAME
//   answer-print cancel            cancel the next print dialog
//   answer-alert N                 answer the next alert with button N
//   answer-popup ITEM              the next pop-up menu chooses its item ITEM (from 1)
//   click WINDOW X Y [MODS] [double]   press and release at local (X, Y) of a window (a title,
//                                  front, or a name a window registers: scanned); MODS is one
//                                  word of cmd+, shift+, opt+ and ctrl+ ("opt+", "cmd+shift+")
//   drag WINDOW X1 Y1 X2 Y2 [MODS] press at (X1, Y1), move to (X2, Y2) every 20 ms over half a
//                                  second, release
//   LOCATOR WORDS ...              a press or drag at the point a window's registered locator
//                                  finds (click-stave, drag-stave, drag-preview, click-entry,
//                                  move-entry, click-object, drag-object, click-keypad)
//   ACTION WORDS ...               a step a module registered that does its own work
//                                  (rescore)
//   wait CONDITION [N] [timeout S] wait until a registered condition holds (default 30 s); a
//                                  counted condition takes its count N (wait staves 5,
//                                  wait selection 1, wait beeps 2)
//   wait-window TITLE [timeout S]  wait until a visible window has this title
//   save-picture TITLE|front PNG   save the picture of a window as a PNG file (a dialog's with
//                                  its controls drawn over it)
//   save-picture screen PNG        save the menu bar and the shown windows as stacked
//   check-pixel TITLE|front X Y RRGGBB   the window's port has this colour at local (X, Y)
//   sleep S                        let the event loop run for S seconds
//   quit                           end the application event loop
//
// A failing step or a time-out ends the run: the message goes to standard error and the result
// is non-zero.
#pragma once
#include <string>

namespace host::script {

// Runs the steps of the file; 0 when all succeeded, else non-zero (and *message, when given, says
// which step failed and why). Must be called on the main thread.
int RunScript(const std::string& path, std::string* message = nullptr);
int RunScriptText(const std::string& text, std::string* message = nullptr);

// Starts the steps of the file once the application event loop is running (for `--script`): the
// steps run inside the loop, and a failure quits the loop. ScriptExitStatus then reports 0 or
// the failing status.
void StartScriptInEventLoop(const std::string& path);
int ScriptExitStatus();

// True while a run's next step looks at or answers the alert in front (save-picture, check-pixel,
// answer-alert, click-item) and the run waits for nothing else: an alert the steps did not answer
// beforehand then stays up for them. Any other step, or a wait, has it take its default button.
bool NextStepsMeetAlert();

}  // namespace host::script
