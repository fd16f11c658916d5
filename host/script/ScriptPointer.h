// The pointer of scripted runs: presses, double presses and drags sent to a host window as Qt
// mouse events, the way the window system delivers a person's, so that the program's own handlers,
// double-press limits and drag detection decide what they mean.
#pragma once
#include <string>

#include "host/script/ScriptAnswers.h"

namespace host::script {

// A drag lasts at least this long, with a move of the pointer every kDragMoveSeconds, so that the
// program's timers and drag detection run while the button is held.
constexpr double kDragSeconds = 0.5;
constexpr double kDragMoveSeconds = 0.02;

// A press and release at the action's point (two of them for a double press, as Qt delivers
// one: press, release, double press, release). False with *error when the window is not shown
// or the point lies outside its content.
bool Click(const PointerAction& action, std::string* error);

// A move of the pointer, with no button held, to the action's point. The widget the last move
// went to is told that the pointer left it when this one goes elsewhere, as the window system
// tells a window the pointer left it.
bool Move(const PointerAction& action, std::string* error);

// A drag in steps: Start presses; Step, called as often as the caller likes, moves the pointer
// when a move is due and releases after the last one; it returns true once released.
class Drag {
 public:
  bool Start(const PointerAction& action, double now, std::string* error);
  bool Step(double now);
  bool active() const { return active_; }

 private:
  PointerAction action_;
  double start_ = 0;
  double nextMove_ = 0;
  bool active_ = false;
};

}  // namespace host::script
