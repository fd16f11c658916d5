// Hooks the application shell provides: the file commands and the questions they ask, deleting
// the open score, backups and export names. See platform/Hook.h.
//
// The placeholders that stand for a question to the user or a deletion answer the safe way:
// there are unsaved changes, nothing was saved, the score was not deleted.
#pragma once
#include "platform/Hook.h"

// The open score has changes that are not saved in its file. The placeholder says there are,
// so that nothing is thrown away without asking.
inline Hook<bool()> scoreHasUnsavedChanges{HookProvider::Shell, "scoreHasUnsavedChanges", [] { return true; }};
// The shell's Save command (to the remembered path of the save format) and Save As (asks); true
// when the score was saved.
inline Hook<bool(int command)> FileSave{HookProvider::Shell, "FileSave", [](int) { return false; }};
inline Hook<bool(int command)> FileSaveAs{HookProvider::Shell, "FileSaveAs", [](int) { return false; }};
// Deletes the open score (message -1: without asking); true when it was deleted or there was
// none. The placeholder refuses: the open score stays.
inline Hook<bool(int message, bool resetUndo)> DeleteScore{HookProvider::Shell, "DeleteScore",
                                                           [](int, bool) { return false; }};
// Writes the crash-recovery backup of the score (`forced`: whatever the time since the last).
inline Hook<void(bool forced, bool keepPageData)> makeBackup{HookProvider::Shell, "makeBackup", [](bool, bool) {}};
// Puts a leaf name into the default names of the MIDI, MusicXML, NIFF, wave, movie and AIFF exports.
inline Hook<void(const char16_t* leaf)> setExportDefaultNames{HookProvider::Shell, "setExportDefaultNames",
                                                              [](const char16_t*) {}};
// Makes the score file the save format (SaveFilter).
inline Hook<void()> setSaveFormatScoreFile{HookProvider::Shell, "setSaveFormatScoreFile", [] {}};
// The leaf name of a path without an extension of one to four characters.
void copyFilenameOnlyToDefault(char16_t* destination, const char16_t* path);
inline Hook<void(char16_t* destination, const char16_t* path)> copyFilenameOnlyTo{
    HookProvider::Shell, "copyFilenameOnlyTo", copyFilenameOnlyToDefault, HookDefault::Working};

// The shell's hooks, installed together when it starts; a null entry keeps the default.
struct ShellHooks {
  bool (*scoreHasUnsavedChanges)() = nullptr;
  bool (*FileSave)(int) = nullptr;
  bool (*FileSaveAs)(int) = nullptr;
  bool (*DeleteScore)(int, bool) = nullptr;
  void (*makeBackup)(bool, bool) = nullptr;
  void (*setExportDefaultNames)(const char16_t*) = nullptr;
  void (*setSaveFormatScoreFile)() = nullptr;
  void (*copyFilenameOnlyTo)(char16_t*, const char16_t*) = nullptr;
};
void installShellHooks(const ShellHooks& provided);
