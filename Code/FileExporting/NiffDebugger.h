// Empty bases of the symbol manager, its states, the events and the exporters' lists. They offer
// debug output that does nothing, so the classes built on them carry no data for it.
#pragma once

class CNiffDebuggerDummy {
 public:
  void EnableDebugInfo(bool /*enable*/) {}
  bool DebugOutputEnabled() const { return false; }
  void OutputDebugMessage(const char* /*message*/) const {}
  void OutputDebugInfo() const {}
};

class CNiffSymbolManagerDebugger : public CNiffDebuggerDummy {};
class CNiffStringTableDebugger : public CNiffDebuggerDummy {};
class CKTLyricListDebugger : public CNiffDebuggerDummy {};
