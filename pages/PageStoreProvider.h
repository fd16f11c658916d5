// The page store's part of start-up: it installs the hooks through which the score document
// calls it (document/PageStoreHooks.h).
#pragma once

// Installs every page-store hook; the shell calls it once when it starts, tests that open pages
// or score files call it in their set-up.
void ProvidePageStoreHooks();
