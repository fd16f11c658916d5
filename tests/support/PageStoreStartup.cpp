// The page store's start-up, as the shell does it when the program starts: the score document's
// page-store hooks are installed before any test runs. Linked into every suite whose code
// reaches the page store from below it (the score file, file opening, stave moves).
#include <gtest/gtest.h>

#include "pages/PageStoreProvider.h"

namespace {

class PageStoreStartup : public ::testing::Environment {
 public:
  void SetUp() override { ProvidePageStoreHooks(); }
};

[[maybe_unused]] ::testing::Environment* const kPageStoreStartup =
    ::testing::AddGlobalTestEnvironment(new PageStoreStartup);

}  // namespace
