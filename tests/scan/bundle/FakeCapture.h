// A scanning component for tests: the 20 functions answer from a table the test fills through
// FakeCaptureTable(), and record what they were asked. Built twice: as "FakeCapture.bundle" and,
// without "GetImageName", as "FakeCaptureNoName.bundle".
#pragma once
#include <cstdint>

struct FakeCaptureAnswers {
  int initialise = 1;
  int nScanners = 1;
  char names[4][256] = {"fake:0"};
  int open = 1;
  int depths[4] = {8, 1};
  int nDepths = 2;
  int resolutions[32] = {100, 200, 300, 400, 600};
  int nResolutions = 5;
  uint32_t width = 8500, height = 11000;
  int feeder = 0;
  int prepare = 1;
  int perform = 0;            // PerformScan's answer
  char folder[80] = "";       // GetImageLocation's folder
  char imageName[256] = "";   // GetImageName's leaf
  char errorText[256] = "";   // GetScanErrorText
  int throwIn = 0;            // 1: OpenScanner throws, 2: PerformScan throws, 3: GetScannerList1 throws
  // What the program asked.
  int opened = 0, finalised = 0, initialised = 0;
  char openedName[256] = "";
  int preparedDpi = 0, preparedBits = 0, preparedWhole = 0;
  int region[4] = {};  // left, right, top, bottom
};

// The table the fake answers from (exported as "FakeCaptureTable").
using FakeCaptureTableFunction = FakeCaptureAnswers* (*)();
