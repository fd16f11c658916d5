// The editor's commands that the menus, the keypad and the score window reach through their
// hooks, gathered for the code that connects them at start-up (whose hooks carry the same names).
#pragma once
#include <cstdint>

struct EditorCommands {
  void (*CreateBarline)(int type);
  void (*CreateMajKeysig)(int index);
  void (*CreateMinKeysig)(int index);
  void (*CreateRest)(int bars);
  void (*CreateStaffText)(int kind);
  void (*CreateSystemText)(int kind);
  void (*CreateLine)(int type);
  void (*CreateFingering)();
  void (*CreateChordSymbol)();
  void (*CreateChordDiagram)();
  void (*PlaceObject)();
};
const EditorCommands& editorCommands();
