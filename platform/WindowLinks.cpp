/*
 * Keeps four tables of function pointers through which window code calls its providers without
 * linking to them. Each table starts as a copy of a constant set of defaults, an install call
 * overwrites it entry by entry, and the accessors hand out the live table. Callers can therefore
 * call an entry without testing it for null, before or after installation. The tables have no
 * lock.
 */
#include "platform/WindowLinks.h"

namespace {

// Returning eventNotHandledErr lets Carbon pass the event on to the next handler.
OSStatus NotHandled(EventHandlerCallRef, EventRef, void*) { return eventNotHandledErr; }

const ShellWindowLinks kShellWindowDefaults = {[] {}, [] {}, [] {}, [] {}, [] {}};
// Entries are positional and must follow the field order of ShellEventLinks. DoActivate answers
// true by default, unlike the two tests after it, which answer false.
const ShellEventLinks kShellEventDefaults = {
    NotHandled,
    NotHandled,
    NotHandled,
    [](WindowRef, bool) { return true; },
    [](DialogRef) { return false; },
    [] { return false; },
    [](WindowRef, int) { return -1; },
    [](WindowRef, int, bool) {},
};
const PageStoreWindowLinks kPageStoreDefaults = {NotHandled};
const RendererWindowLinks kRendererDefaults = {[] { return 0; }};

// Defined after the defaults because initialisation within a file runs in order of definition.
ShellWindowLinks g_shellWindows = kShellWindowDefaults;
ShellEventLinks g_shellEvents = kShellEventDefaults;
PageStoreWindowLinks g_pageStore = kPageStoreDefaults;
RendererWindowLinks g_renderer = kRendererDefaults;

// An entry left null keeps its default.
template <typename F>
void Take(F& slot, F given, F fallback) {
  // The fallback replaces whatever the slot held: installing a handler and later a null leaves the
  // default, not the earlier handler.
  slot = given ? given : fallback;
}

}  // namespace

void InstallShellWindowLinks(const ShellWindowLinks& l) {
  const ShellWindowLinks& d = kShellWindowDefaults;
  Take(g_shellWindows.CreateScanned, l.CreateScanned, d.CreateScanned);
  Take(g_shellWindows.CreateOutput, l.CreateOutput, d.CreateOutput);
  Take(g_shellWindows.CreatePaletteWin, l.CreatePaletteWin, d.CreatePaletteWin);
  Take(g_shellWindows.CreateDetailWin, l.CreateDetailWin, d.CreateDetailWin);
  Take(g_shellWindows.CreateRhythmErrorWin, l.CreateRhythmErrorWin, d.CreateRhythmErrorWin);
}

void InstallShellEventLinks(const ShellEventLinks& l) {
  const ShellEventLinks& d = kShellEventDefaults;
  Take(g_shellEvents.Event_Dispatcher_Output, l.Event_Dispatcher_Output, d.Event_Dispatcher_Output);
  Take(g_shellEvents.Event_Dispatcher_Scanned, l.Event_Dispatcher_Scanned, d.Event_Dispatcher_Scanned);
  Take(g_shellEvents.Event_Dispatcher_Toolbar, l.Event_Dispatcher_Toolbar, d.Event_Dispatcher_Toolbar);
  Take(g_shellEvents.DoActivate, l.DoActivate, d.DoActivate);
  Take(g_shellEvents.oneOfMyDialogs, l.oneOfMyDialogs, d.oneOfMyDialogs);
  Take(g_shellEvents.isFrontProcess2, l.isFrontProcess2, d.isFrontProcess2);
  Take(g_shellEvents.FindTBButton, l.FindTBButton, d.FindTBButton);
  Take(g_shellEvents.SetTBStatus, l.SetTBStatus, d.SetTBStatus);
}

void InstallPageStoreWindowLinks(const PageStoreWindowLinks& l) {
  Take(g_pageStore.Event_Dispatcher_ViewPages, l.Event_Dispatcher_ViewPages,
       kPageStoreDefaults.Event_Dispatcher_ViewPages);
}

void InstallRendererWindowLinks(const RendererWindowLinks& l) {
  Take(g_renderer.GetScanWinHeight, l.GetScanWinHeight, kRendererDefaults.GetScanWinHeight);
}

// The reference is to the live table, so a caller that keeps it sees later installs, while a
// copied entry goes stale.
const ShellWindowLinks& ShellWindows() { return g_shellWindows; }
const ShellEventLinks& ShellEvents() { return g_shellEvents; }
const PageStoreWindowLinks& PageStoreWindows() { return g_pageStore; }
const RendererWindowLinks& RendererWindows() { return g_renderer; }
