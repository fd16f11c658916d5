// Test support for the scanning suite: a scanning component loaded by path and its functions
// bound by name, SANE pointed at the committed configuration (the test and pnm backends only),
// and a music-pages folder of its own for each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/CFBundle.h"
#include "host/core/FileSpec.h"
#include "platform/Paths.h"
#include "support/TestEnv.h"

namespace scantest {

namespace fs = std::filesystem;

inline fs::path BinFolder() { return fs::path(KANTELO_BUILD_DIR) / "bin"; }

// SANE reads only tests/data/sane: no trailing colon, so no system configuration and no USB or
// network device is looked for.
inline void UseTestScanners() {
  const std::string config = std::string(KANTELO_TEST_DATA_DIR) + "/sane";
  setenv("SANE_CONFIG_DIR", config.c_str(), 1);
}

// A fresh data folder: the music-pages folder made, its path returned.
inline fs::path FreshMusicPages(const std::string& hint) {
  fs::path data = testenv::MakeTempFolder(hint);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  InitialiseProgramPaths();
  fs::path pages = data / "Orvenda" / "DadodOdava_v5";
  fs::create_directories(pages);
  return pages;
}

inline void WriteScannerOptions(const fs::path& musicPages, const std::string& lines) {
  std::ofstream(musicPages / "Scanner options.txt", std::ios::trunc) << lines;
}

// The component's functions, bound by name from a loaded bundle.
struct Capture {
  CFBundleRef bundle = nullptr;
  int (*Initialise)() = nullptr;
  void (*Finalise)() = nullptr;
  int (*GetScannerList1)(char (*)[256], int) = nullptr;
  int (*OpenScanner)(const char*) = nullptr;
  int (*GetColourDepthsSupported1)(int*, int) = nullptr;
  int (*GetResolutionsSupported1)(int*, int) = nullptr;
  uint32_t (*GetPageWidth)() = nullptr;
  uint32_t (*GetPageHeight)() = nullptr;
  int (*HasAutoDocumentFeeder)() = nullptr;
  int (*PrepareForScan)(int, int, int) = nullptr;
  int (*PrepareForScanOfRegion)(int, int, int, int, int, int, int) = nullptr;
  int (*PerformScan)() = nullptr;
  void (*GetImageLocation)(FSRef*) = nullptr;
  const char* (*GetImageName)() = nullptr;
  const char* (*GetScanErrorText)() = nullptr;

  template <typename F>
  void Bind(F* slot, const char* name) {
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(name),
                                               CFIndex(std::char_traits<char>::length(name)), kCFStringEncodingUTF8, false);
    *slot = reinterpret_cast<F>(CFBundleGetFunctionPointerForName(bundle, text));
    CFRelease(text);
  }

  explicit Capture(const fs::path& file) {
    const std::string path = file.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const uint8_t*>(path.data()),
                                                           CFIndex(path.size()), false);
    bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    if (!bundle || !CFBundleLoadExecutable(bundle)) return;
    Bind(&Initialise, "Initialise");
    Bind(&Finalise, "Finalise");
    Bind(&GetScannerList1, "GetScannerList1");
    Bind(&OpenScanner, "OpenScanner");
    Bind(&GetColourDepthsSupported1, "GetColourDepthsSupported1");
    Bind(&GetResolutionsSupported1, "GetResolutionsSupported1");
    Bind(&GetPageWidth, "GetPageWidth");
    Bind(&GetPageHeight, "GetPageHeight");
    Bind(&HasAutoDocumentFeeder, "HasAutoDocumentFeeder");
    Bind(&PrepareForScan, "PrepareForScan");
    Bind(&PrepareForScanOfRegion, "PrepareForScanOfRegion");
    Bind(&PerformScan, "PerformScan");
    Bind(&GetImageLocation, "GetImageLocation");
    Bind(&GetImageName, "GetImageName");
    Bind(&GetScanErrorText, "GetScanErrorText");
  }
  ~Capture() {
    if (bundle) {
      CFBundleUnloadExecutable(bundle);
      CFRelease(bundle);
    }
  }
  bool bound() const { return PerformScan && GetImageName && Initialise; }

  // The path of the image the last scan wrote.
  std::string ImagePath() const {
    FSRef ref;
    GetImageLocation(&ref);
    std::string folder;
    if (host::PathFromFSRef(ref, &folder) != noErr) return {};
    return folder + "/" + GetImageName();
  }
};

}  // namespace scantest
