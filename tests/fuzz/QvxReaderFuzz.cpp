// The engine's QVX reader: each input is read as a QVX file. One that reads goes through the
// preparation for output (rationalisation and attachment) and is written again; the engine heap
// holds nothing of it afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Code/Vendrel/attach.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscrutil.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static const std::filesystem::path input = fuzz::TempPath("qvx/input.qvx");
  static const std::filesystem::path output = fuzz::TempPath("qvx/output.qvx");
  static const bool ready = [] {
    heapmem_registerfailfunction(heapoutofmemory);
    return intmath_init() == nullptr;
  }();
  if (!ready) std::abort();
  fuzz::WriteFile(input, data, size);
  const int blocks = heapmem_blocksinuse();
  MScriptScore score{};
  errortag tag = environ_guard([&] { return mscrptio_inputscore(&score, input.c_str()); });
  // A file that fails leaves an empty score.
  if (tag != nullptr && (score.pages != nullptr || score.nofpages != 0)) std::abort();
  if (tag == nullptr) {
    environ_guard([&]() -> errortag {
      bool added = false;
      errortag t = mscrutil_rationalisescore(&score, &added);
      if (t != nullptr && std::strcmp(t, "Xbadstvjoin") != 0) return t;
      attach_all(&score);
      filelocation location{};
      std::strncpy(location.path, output.c_str(), sizeof location.path - 1);
      return mscrptio_outputscore(&score, &location);
    });
  }
  environ_guard([&] { mscrptio_tidyup(&score); });
  if (heapmem_blocksinuse() != blocks) std::abort();
  return 0;
}
