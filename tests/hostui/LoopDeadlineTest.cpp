// Every event loop a test runs gets a deadline: a loop nothing ends (a dialog waiting for a click
// that never comes) fails the test that ran it and returns, instead of hanging the whole process.
#include <gtest/gtest.h>

#include "host/app/HostApp.h"
#include "host/events/CarbonEvents.h"

namespace {

constexpr double kLoopDeadlineSeconds = 30;

void ReportLoopPastDeadline() {
  ADD_FAILURE() << "an event loop ran for " << kLoopDeadlineSeconds << " s without ending";
}

class LoopDeadlineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    host::SetTestLoopDeadline(kLoopDeadlineSeconds, ReportLoopPastDeadline);
  }
  void TearDown() override { host::SetTestLoopDeadline(0, nullptr); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new LoopDeadlineEnvironment);

// The deadline ends a loop whose condition never holds, and reports it once.
TEST(LoopDeadlineTest, ALoopNothingEndsReturnsAtTheDeadline) {
  host::EnsureApplication();
  int expired = 0;
  host::SetTestLoopDeadline(0.2, [&] { ++expired; });
  int polls = 0;
  host::RunModalLoop([&] {
    ++polls;
    return false;
  });
  EXPECT_EQ(expired, 1);
  EXPECT_GT(polls, 1);
  EXPECT_EQ(host::ModalDepth(), 0);
  // A loop that ends by itself reports nothing.
  host::RunModalLoop([&] { return true; });
  EXPECT_EQ(expired, 1);
  host::SetTestLoopDeadline(kLoopDeadlineSeconds, ReportLoopPastDeadline);
}

}  // namespace
