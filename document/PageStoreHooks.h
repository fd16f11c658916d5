// Hooks the page store (pages/) provides to the score document below it: the score file reads
// the page list and writes page data files, opening a page stores it, and moving staves stores
// the page's data again. See platform/Hook.h.
//
// The page store's own functions have the same names in the global namespace (pages/PageList.h,
// pages/PageFolders.h, pages/PageData.h, pages/StoreNewPage.h); the hooks are kept apart from
// them in namespace pagestore. Until the page store installs them (pages/PageStoreProvider.h,
// at start-up) nothing is stored: no file is written, a page name keeps its numbers and a page
// path is empty.
#pragma once
#include "platform/Hook.h"
#include "records/PageStoreState.h"

struct readscanattr;

namespace pagestore {

// Sets Pnbeats and Pbeattype from the score before the page shown.
inline Hook<void()> setPTimeSig{HookProvider::PageStore, "setPTimeSig", [] {}};
// The program path of a page folder and of a page's image or data file.
inline Hook<void(char16_t* out, int folder, bool temp)> MakePageFolderName{
    HookProvider::PageStore, "MakePageFolderName", [](char16_t* out, int, bool) { out[0] = 0; }};
inline Hook<void(char16_t* out, PageFileKind kind, int folder, bool temp)> MakePageFileName{
    HookProvider::PageStore, "MakePageFileName", [](char16_t* out, PageFileKind, int, bool) { out[0] = 0; }};
// The name without trailing blanks and digits, path characters replaced by '_' (the placeholder
// gives the name as it is).
inline Hook<char16_t*(const char16_t* name)> LoseEndNumbers{
    HookProvider::PageStore, "LoseEndNumbers", [](const char16_t* name) { return const_cast<char16_t*>(name); }};
// Writes the whole page list to "!Index".
inline Hook<void()> updateScanned{HookProvider::PageStore, "updateScanned", [] {}};
// Writes the staves of a page into its data file, and the whole data file of a score page.
inline Hook<void(bool temp, readscanattr* rs)> storeStaveData{HookProvider::PageStore, "storeStaveData",
                                                               [](bool, readscanattr*) {}};
inline Hook<void(bool newId, bool temp, readscanattr* rs)> storePageData{
    HookProvider::PageStore, "storePageData", [](bool, bool, readscanattr*) {}};
// Stores a newly opened page once its image and resolution are settled.
inline Hook<void()> setDpi{HookProvider::PageStore, "setDpi", [] {}};

}  // namespace pagestore

// The page store's hooks, installed together when it starts; a null entry keeps the default.
struct PageStoreHooks {
  void (*setPTimeSig)() = nullptr;
  void (*MakePageFolderName)(char16_t*, int, bool) = nullptr;
  void (*MakePageFileName)(char16_t*, PageFileKind, int, bool) = nullptr;
  char16_t* (*LoseEndNumbers)(const char16_t*) = nullptr;
  void (*updateScanned)() = nullptr;
  void (*storeStaveData)(bool, readscanattr*) = nullptr;
  void (*storePageData)(bool, bool, readscanattr*) = nullptr;
  void (*setDpi)() = nullptr;
};
void installPageStoreHooks(const PageStoreHooks& provided);
