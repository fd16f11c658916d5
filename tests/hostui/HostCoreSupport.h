// Shared helpers of the window, event, menu and script tests.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>

#include "host/app/HostApp.h"
#include "host/events/CarbonEvents.h"
#include "host/resources/HostResources.h"

namespace hostcore {

// The fixture resources of these tests (WIND, MENU and MBAR files).
inline std::filesystem::path FixtureResources() {
  return std::filesystem::path(KANTELO_TEST_DATA_DIR) / "hostui" / "core";
}

inline void UseFixtureResources() {
  host::EnsureApplication();
  host::SetResourcesFolder(FixtureResources());
}

inline void UseProgramResources() {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
}

// Runs the event loop until `done` holds or `seconds` have passed; true when it held.
inline bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  host::RunModalLoop([&] { return done() || std::chrono::steady_clock::now() >= deadline; });
  return done();
}

// Lets pending posted work run.
inline void Pump() { RunCurrentEventLoop(kEventDurationNoWait); }

}  // namespace hostcore
