// Replaceable hooks: operations that one part of the program calls and a part built later, or
// living higher up, provides.
//
// A hook is a named function pointer with a default, tagged with the part of the program that
// provides it. Each provider installs all of its hooks in one call when it starts (the
// install...Hooks function beside its hooks). Until then a placeholder default stands in: it
// does nothing or answers "nothing there", and where it stands for a question to the user or for
// a deletion it answers the safe way (refuses, or says there are unsaved changes). A few hooks
// have a working default that the provider may replace.
//
// A debug build lists at start-up the hooks still at their placeholders. Tests replace hooks
// through a HookGuard, which puts the previous functions back however the test ends.
//
// Hooks are program-lifetime globals, set and called on the main thread.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The parts of the program that provide hooks.
enum class HookProvider {
  ScoreWindow,    // the score window: page display, instrument buttons, zoom, drawn objects
  ScoreEditor,    // editing in the score window: edit state, undo view, the rhythm check
  Shell,          // the application shell: file commands, deleting the score, backups, cursor
  PageListView,   // the view-pages pane and the page-list dialog
  ScannedWindow,  // the scanned-page window, scanning and the resolution dialog
  PageReading,    // the reading task and the page-image preparation before it
  PageStore,      // the page store: the page list, page folders and page data files
  Dialogs,        // the dialogs: warnings, progress, resolution, PDF, preferences, page list
};
const char* HookProviderName(HookProvider provider);

// Whether a hook's default only stands in for its provider or does the work itself.
enum class HookDefault { Placeholder, Working };

class HookBase {
 public:
  HookBase(const HookBase&) = delete;
  HookBase& operator=(const HookBase&) = delete;

  HookProvider provider() const { return provider_; }
  const char* name() const { return name_; }
  bool placeholder() const { return kind_ == HookDefault::Placeholder; }
  bool atDefault() const { return current_ == fallback_; }

 protected:
  // Any function pointer is kept as this type and converted back to its own type to be called.
  using Erased = void (*)();
  HookBase(HookProvider provider, const char* name, Erased fallback, HookDefault kind);
  ~HookBase() = default;

  Erased current_;
  Erased fallback_;

 private:
  friend class HookGuard;
  HookProvider provider_;
  const char* name_;
  HookDefault kind_;
};

template <typename Signature>
class Hook;

template <typename Result, typename... Args>
class Hook<Result(Args...)> final : public HookBase {
 public:
  using Function = Result (*)(Args...);

  Hook(HookProvider provider, const char* name, Function fallback, HookDefault kind = HookDefault::Placeholder)
      : HookBase(provider, name, reinterpret_cast<Erased>(fallback), kind) {}

  Result operator()(Args... args) const { return get()(args...); }
  Function get() const { return reinterpret_cast<Function>(current_); }
  Function fallback() const { return reinterpret_cast<Function>(fallback_); }
  // Installs `function`; null puts the default back.
  void set(Function function) { current_ = function ? reinterpret_cast<Erased>(function) : fallback_; }
};

// Replaces hooks for its own lifetime: each set() remembers the function it replaces, and the
// destructor puts them all back, last set first.
class HookGuard {
 public:
  HookGuard() = default;
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
  ~HookGuard();

  template <typename Result, typename... Args>
  HookGuard& set(Hook<Result(Args...)>& hook, typename Hook<Result(Args...)>::Function function) {
    saved_.push_back({&hook, hook.current_});
    hook.set(function);
    return *this;
  }
  // Remembers every hook as it is now, so that hooks installed through a provider's install
  // function are put back too.
  HookGuard& keepAll();

 private:
  struct Saved {
    HookBase* hook;
    HookBase::Erased function;
  };
  std::vector<Saved> saved_;
};

// Every hook of the linked program, in the order they were made.
const std::vector<const HookBase*>& RegisteredHooks();
// "Provider: name" of each hook still at a placeholder default.
std::vector<std::string> HooksAtPlaceholders();
// Writes the list of HooksAtPlaceholders to `out`, one line each under a heading; nothing when
// every hook is installed. The debug build's start-up check.
void ReportHooksAtPlaceholders(std::FILE* out);
