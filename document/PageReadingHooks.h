// Hooks page reading provides: starting the reading task, the page it reads, its list of pages
// with stave warnings, and the preparation of a page image before reading. See platform/Hook.h.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

struct readscanattr;

// Starts reading the pages marked for reading (true), or posts the read-pages event (false).
inline Hook<void(bool now)> autoReadPages{HookProvider::PageReading, "autoReadPages", [](bool) {}};
// The 1-based score position the page being read is inserted at.
inline Hook<int()> CurrentReadPage{HookProvider::PageReading, "CurrentReadPage", [] { return 1; }};
// Page-list entry `index` left the list: the list of pages with stave warnings drops it and
// renumbers the later ones.
inline Hook<void(int index)> DodgyPagesScanRemoved{HookProvider::PageReading, "DodgyPagesScanRemoved", [](int) {}};
// Forgets every page with a stave warning.
inline Hook<void()> ClearDodgyPages{HookProvider::PageReading, "ClearDodgyPages", [] {}};
// How many pages have a stave warning, and the page-list entry of the index-th of them (-1 when
// there is no such page).
inline Hook<int()> DodgyPageCount{HookProvider::PageReading, "DodgyPageCount", [] { return 0; }};
inline Hook<int(int index)> DodgyPageAt{HookProvider::PageReading, "DodgyPageAt", [](int) { return -1; }};
// Clears the 2-pixel frame around the record's 1-bit page image.
inline Hook<void(readscanattr* attr)> makewhiteborder{HookProvider::PageReading, "makewhiteborder",
                                                      [](readscanattr*) {}};
// The first byte of the page's 1-bit image and the bytes of one row; false when there is none.
inline Hook<bool(const uint8_t** data, int* rowBytes, int* width, int* height)> GetImagePtr{
    HookProvider::PageReading, "GetImagePtr", [](const uint8_t**, int*, int*, int*) { return false; }};
// Prepares the page image for reading; colours 2 .. 256. False when it was not prepared.
inline Hook<bool(int colours, bool flag)> PreProcessImage{HookProvider::PageReading, "PreProcessImage",
                                                          [](int, bool) { return false; }};

// Page reading's hooks, installed together when it starts; a null entry keeps the default.
struct PageReadingHooks {
  void (*autoReadPages)(bool) = nullptr;
  int (*CurrentReadPage)() = nullptr;
  void (*DodgyPagesScanRemoved)(int) = nullptr;
  void (*ClearDodgyPages)() = nullptr;
  int (*DodgyPageCount)() = nullptr;
  int (*DodgyPageAt)(int) = nullptr;
  void (*makewhiteborder)(readscanattr*) = nullptr;
  bool (*GetImagePtr)(const uint8_t**, int*, int*, int*) = nullptr;
  bool (*PreProcessImage)(int, bool) = nullptr;
};
void installPageReadingHooks(const PageReadingHooks& provided);
