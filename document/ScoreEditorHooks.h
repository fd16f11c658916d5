// Hooks the score editor provides: its view and selection kept with each undo step, and the
// rhythm check. See platform/Hook.h.
#pragma once
#include <functional>

#include "platform/Hook.h"

struct UndoSlot;

// The editor and score window fill a slot record from their state, and restore their state
// from one (scroll bars and scrolling, edited object with its edit block, multiple selection,
// chord-note selection, keypad, redraws; `pageChanged` when the slot's page was just shown).
// The working default of capturing keeps only the page; restoring does nothing.
void captureUndoViewDefault(UndoSlot& slot);
inline Hook<void(UndoSlot& slot)> captureUndoView{HookProvider::ScoreEditor, "captureUndoView",
                                                  captureUndoViewDefault, HookDefault::Working};
inline Hook<void(const UndoSlot& slot, bool pageChanged)> restoreUndoView{
    HookProvider::ScoreEditor, "restoreUndoView", [](const UndoSlot&, bool) {}};
// The rhythm check in its asking form: true to go on (also when nothing is wrong). Without the
// check nothing is known to be wrong, and the save goes on: refusing would lose the user's work.
inline Hook<bool(bool warn)> reportBadTiming{HookProvider::ScoreEditor, "reportBadTiming",
                                             [](bool) { return true; }};
// Redraws the rhythm-error window.
inline Hook<void()> redrawRhythmErrorWindow{HookProvider::ScoreEditor, "redrawRhythmErrorWindow", [] {}};
// Forgets the bars marked with rhythm errors.
inline Hook<void()> ResetBadBars{HookProvider::ScoreEditor, "ResetBadBars", [] {}};
// Copies the bars marked with rhythm errors and the one selected; the call returned puts that
// copy back (a score taken away and put back keeps its marked bars).
inline Hook<std::function<void()>()> holdBadBars{HookProvider::ScoreEditor, "holdBadBars",
                                                 [] { return std::function<void()>([] {}); }};

// The score editor's hooks, installed together when it starts; a null entry keeps the default.
struct ScoreEditorHooks {
  void (*captureUndoView)(UndoSlot&) = nullptr;
  void (*restoreUndoView)(const UndoSlot&, bool) = nullptr;
  bool (*reportBadTiming)(bool) = nullptr;
  void (*redrawRhythmErrorWindow)() = nullptr;
  void (*ResetBadBars)() = nullptr;
  std::function<void()> (*holdBadBars)() = nullptr;
};
void installScoreEditorHooks(const ScoreEditorHooks& provided);
