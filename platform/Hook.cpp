/*
 * Keeps a list of hooks, which each HookBase joins as it is constructed, and answers questions
 * from it: which hooks still run a placeholder default, and what each one holds now so that a
 * HookGuard can put it back. Hooks are kept by address and are not taken off the list, so a hook
 * has to outlive every use of it.
 */
#include "platform/Hook.h"

namespace {

// A function-local static is built on first use, so global hooks in other source files can
// register during start-up whatever order they are initialised in.
std::vector<const HookBase*>& Registry() {
  static std::vector<const HookBase*> hooks;
  return hooks;
}

}  // namespace

const char* HookProviderName(HookProvider provider) {
  switch (provider) {
    case HookProvider::ScoreWindow: return "score window";
    case HookProvider::ScoreEditor: return "score editor";
    case HookProvider::Shell: return "shell";
    case HookProvider::PageListView: return "page list view";
    case HookProvider::ScannedWindow: return "scanned-page window";
    case HookProvider::PageReading: return "page reading";
    case HookProvider::PageStore: return "page store";
    case HookProvider::Dialogs: return "dialogs";
  }
  return "?";
}

HookBase::HookBase(HookProvider provider, const char* name, Erased fallback, HookDefault kind)
    : current_(fallback), fallback_(fallback), provider_(provider), name_(name), kind_(kind) {
  Registry().push_back(this);
}

HookGuard::~HookGuard() {
  // When one hook was saved twice, the reverse order writes its oldest function last, so that one
  // stays.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) it->hook->current_ = it->function;
}

HookGuard& HookGuard::keepAll() {
  for (const HookBase* hook : Registry()) {
    auto* changeable = const_cast<HookBase*>(hook);
    saved_.push_back({changeable, changeable->current_});
  }
  return *this;
}

const std::vector<const HookBase*>& RegisteredHooks() { return Registry(); }

std::vector<std::string> HooksAtPlaceholders() {
  std::vector<std::string> names;
  for (const HookBase* hook : Registry()) {
    if (hook->placeholder() && hook->atDefault())
      names.push_back(std::string(HookProviderName(hook->provider())) + ": " + hook->name());
  }
  return names;
}

void ReportHooksAtPlaceholders(std::FILE* out) {
  const std::vector<std::string> names = HooksAtPlaceholders();
  if (names.empty()) return;
  std::fprintf(out, "Kantelo: %zu hooks are still at their placeholders:\n", names.size());
  for (const std::string& name : names) std::fprintf(out, "  %s\n", name.c_str());
}
